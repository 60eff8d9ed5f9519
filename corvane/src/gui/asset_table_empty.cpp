// Placeholder asset table and provider until the interface's files are embedded.
#include "corvane/shell/asset_provider.hpp"

namespace corvane::shell {

const AssetTable& embedded_asset_table() {
  static const AssetTable table{};
  return table;
}

AssetProvider::AssetProvider(const AssetTable& table) : table_(&table) {}
std::optional<std::vector<std::uint8_t>> AssetProvider::get(std::string_view) const { return std::nullopt; }
std::span<const AssetEntry> AssetProvider::entries() const { return table_->entries; }
std::vector<ScriptHash> AssetProvider::page_hashes(std::string_view) const { return {}; }

}  // namespace corvane::shell
