// dump_replay_header: the parsed replay without its network frames, as JSON.
#include <nlohmann/json.hpp>

#include "corvane/library/library_commands.hpp"
#include "corvane/library/replay_names.hpp"
#include "corvane/library/replay_summary.hpp"
#include "trovine/json.hpp"

namespace corvane::library {

Outcome<std::string> dump_replay_header_job(const std::string& path) {
  auto header = read_replay_file_header(path);
  if (!header) return trovine::unexpected(std::move(header.error()).command_error());
  try {
    // Objects keep their keys in byte order; text that is not UTF-8 fails the dump.
    return trovine::replay_to_json(*header).dump();
  } catch (const nlohmann::json::exception& error) {
    // A header that parsed always writes back: failing here is the program's fault.
    return failure(ErrorKind::Internal,
                          "couldn't serialize the header of " + in_quotes(path) + ": " + error.what());
  }
}

}  // namespace corvane::library
