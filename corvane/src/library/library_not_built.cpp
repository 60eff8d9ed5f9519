// Placeholder bodies of the replay-library commands until the library exists.
#include "corvane/library/library_commands.hpp"

namespace corvane::library {
namespace {
// The error text of the commands below that return an Outcome; replay_folder_info_json spells it
// out again, so the two change together.
constexpr const char* kNotBuilt = "the replay library is not available in this build";
}

// Drops the setting. This function is also defined in replay_folder.cpp, so a program can link
// only one of the two files.
void set_configured_replay_folder(std::optional<std::string>) {}
std::string replay_folder_info_json() {
  // The same three keys as the real reply, with a null path and the reason as the error, so a
  // reader of the JSON needs no special case.
  return R"({"custom":false,"error":"the replay library is not available in this build","path":null})";
}
Outcome<void> apply_replay_folder(std::optional<std::string>) { return trovine::unexpected(std::string(kNotBuilt)); }
// Starts nothing and leaves both arguments untouched.
Outcome<void> start_replay_watcher(std::shared_ptr<shell::AppHandle>, shell::WatcherState&) {
  return trovine::unexpected(std::string(kNotBuilt));
}
Outcome<std::string> list_replays_job() { return trovine::unexpected(std::string(kNotBuilt)); }
Outcome<std::string> parse_replay_job(const std::string&) { return trovine::unexpected(std::string(kNotBuilt)); }
Outcome<std::string> import_replay_job(const std::string&) { return trovine::unexpected(std::string(kNotBuilt)); }
Outcome<void> delete_replay_job(const std::string&) { return trovine::unexpected(std::string(kNotBuilt)); }
Outcome<std::string> dump_replay_header_job(const std::string&) { return trovine::unexpected(std::string(kNotBuilt)); }
Outcome<bool> save_json_file_job(shell::AppHandle&, const std::string&, const std::string&) {
  return trovine::unexpected(std::string(kNotBuilt));
}

}  // namespace corvane::library
