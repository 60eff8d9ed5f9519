#pragma once
// The interface's files, compiled into the program as Brotli streams, and the
// provider the shell serves them through.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace corvane::shell {

// A content-security-policy source for a script (or style): "'sha256-" + the
// base64 SHA-256 of the exact bytes + "'".
struct ScriptHash {
  std::string_view source;
  bool style = false;
};

// One embedded file: its key (the path below the page's origin, beginning with
// "/") and its bytes as one Brotli stream.
// Brotli streams carry no checksum, so the generator also records the decoded
// size and `asset_hash` of the decoded bytes; `get` checks them when the size
// is not 0 (hand-built tables may leave both out).
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> body;
  std::size_t decoded_size = 0;
  std::uint64_t decoded_hash = 0;
};

// The hashes that apply to one page (by its key) on top of the global ones.
struct PageHashes {
  std::string_view page;
  std::span<const ScriptHash> hashes;
};

// Marks a slot of `AssetTable::key_slots` that holds no entry.
inline constexpr std::uint16_t kNoAssetSlot = 0xFFFF;

// FNV-1a over the bytes from a seeded start, folded: the key hash of the
// generated lookup (the asset generator picks the seed that gives every key of
// the table a slot of its own) and, with seed 0, the check of decoded bytes.
constexpr std::uint64_t asset_hash(std::string_view bytes, std::uint64_t seed) noexcept {
  std::uint64_t h = 14695981039346656037ull ^ (seed * 0x9E3779B97F4A7C15ull);
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h ^ (h >> 29);
}

struct AssetTable {
  std::span<const AssetEntry> entries;
  std::span<const ScriptHash> global_hashes;
  std::span<const PageHashes> page_hashes;
  // Optional perfect-hash lookup: a power-of-two number of slots, each the
  // index of the entry whose key hashes there (with `key_hash_seed`) or
  // kNoAssetSlot. Tables without it are searched entry by entry.
  std::uint64_t key_hash_seed = 0;
  std::span<const std::uint16_t> key_slots = {};
};

// The table generated from the interface's build output.
const AssetTable& embedded_asset_table();

class AssetProvider {
 public:
  explicit AssetProvider(const AssetTable& table);

  // The shell's set-up hook; nothing to do for an embedded table.
  void prepare() {}
  // The decoded bytes of the entry whose key equals `key` byte for byte; none
  // when there is no such entry or its stream doesn't decode.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  // Every entry with its stored (compressed) body.
  std::span<const AssetEntry> entries() const;
  // The global hashes, then those of `page_key`.
  std::vector<ScriptHash> page_hashes(std::string_view page_key) const;

 private:
  const AssetTable* table_;
};

}  // namespace corvane::shell
