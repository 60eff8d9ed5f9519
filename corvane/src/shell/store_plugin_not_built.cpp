// Placeholder store until the store files exist.
#include "corvane/shell/store_plugin.hpp"

namespace corvane::shell {

struct StorePlugin::Impl {};

StorePlugin::StorePlugin(std::filesystem::path) {}
StorePlugin::~StorePlugin() = default;

trovine::Result<std::string, std::string> StorePlugin::call(std::string_view, std::string_view) {
  return trovine::unexpected(std::string("the store is not available in this build"));
}

}  // namespace corvane::shell
