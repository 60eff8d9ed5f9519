#pragma once
// The interface's files, compiled into the program as Brotli streams, and the
// provider the shell serves them through.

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
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> body;
};

// The hashes that apply to one page (by its key) on top of the global ones.
struct PageHashes {
  std::string_view page;
  std::span<const ScriptHash> hashes;
};

struct AssetTable {
  std::span<const AssetEntry> entries;
  std::span<const ScriptHash> global_hashes;
  std::span<const PageHashes> page_hashes;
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
