#pragma once
// The key-value store the page keeps its settings and rating index in: JSON
// files in the application's per-user config folder, read and written through
// the plugin commands `plugin:store|<command>`.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "corvane/errors/command_error.hpp"
#include "trovine/result.hpp"

namespace corvane::shell {

class StorePlugin {
 public:
  explicit StorePlugin(std::filesystem::path folder);
  ~StorePlugin();
  StorePlugin(const StorePlugin&) = delete;
  StorePlugin& operator=(const StorePlugin&) = delete;

  // One call: the command name after "plugin:store|" and its JSON arguments;
  // the JSON text of the result, or the error: Io for the store's file,
  // InvalidArgument for what the call asked of the store. Safe from any thread.
  trovine::Result<std::string, CommandError> call(std::string_view command, std::string_view args_json);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::shell
