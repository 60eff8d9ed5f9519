// The provider over the embedded asset table: exact-key lookup and Brotli
// decoding on every request (nothing is cached).
#include "corvane/shell/asset_provider.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace corvane::shell {

namespace {

// Decoding goes in steps of this many input and output bytes.
constexpr std::size_t kDecodeStep = 4096;
// No embedded file comes near this; a stream that claims more is damaged.
constexpr std::size_t kMaxDecodedBytes = std::size_t{512} << 20;

struct DecoderFree {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

// The whole file, or none when the stream is damaged, ends early, is followed
// by stray bytes or decodes to more than kMaxDecodedBytes.
std::optional<std::vector<std::uint8_t>> decode_brotli(std::span<const std::uint8_t> stored) {
  std::unique_ptr<BrotliDecoderState, DecoderFree> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(stored.size());
  std::size_t fed = 0;
  std::size_t avail_in = 0;
  const std::uint8_t* next_in = stored.data();
  while (true) {
    if (avail_in == 0 && fed < stored.size()) {
      avail_in = std::min(kDecodeStep, stored.size() - fed);
      next_in = stored.data() + fed;
      fed += avail_in;
    }
    const std::size_t used = out.size();
    if (used > kMaxDecodedBytes) return std::nullopt;
    out.resize(used + kDecodeStep);
    std::size_t avail_out = kDecodeStep;
    std::uint8_t* next_out = out.data() + used;
    const auto result = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.resize(used + (kDecodeStep - avail_out));
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (avail_in != 0 || fed != stored.size()) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (fed == stored.size()) return std::nullopt;  // the stream ends early
        break;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

}  // namespace

AssetProvider::AssetProvider(const AssetTable& table) : table_(&table) {}

std::optional<std::vector<std::uint8_t>> AssetProvider::get(std::string_view key) const {
  const AssetEntry* found = nullptr;
  const auto& slots = table_->key_slots;
  // A slot table whose size is a power of two: one hash, one comparison.
  if (!slots.empty() && (slots.size() & (slots.size() - 1)) == 0) {
    const std::uint16_t index = slots[asset_hash(key, table_->key_hash_seed) & (slots.size() - 1)];
    if (index != kNoAssetSlot && index < table_->entries.size() && table_->entries[index].key == key) {
      found = &table_->entries[index];
    }
  } else {
    for (const auto& entry : table_->entries) {
      if (entry.key == key) {
        found = &entry;
        break;
      }
    }
  }
  if (!found) return std::nullopt;
  auto bytes = decode_brotli(found->body);
  if (bytes && found->decoded_size != 0 &&
      (bytes->size() != found->decoded_size ||
       asset_hash({reinterpret_cast<const char*>(bytes->data()), bytes->size()}, 0) != found->decoded_hash)) {
    return std::nullopt;
  }
  return bytes;
}

std::span<const AssetEntry> AssetProvider::entries() const { return table_->entries; }

std::vector<ScriptHash> AssetProvider::page_hashes(std::string_view page_key) const {
  std::vector<ScriptHash> out(table_->global_hashes.begin(), table_->global_hashes.end());
  for (const auto& page : table_->page_hashes) {
    if (page.page == page_key) {
      out.insert(out.end(), page.hashes.begin(), page.hashes.end());
      break;
    }
  }
  return out;
}

}  // namespace corvane::shell
