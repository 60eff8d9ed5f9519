/*
 * Turns a command's error into a JSON object holding the fixed id of its kind and its message.
 */
#include "corvane/shell/command_error.hpp"

#include <nlohmann/json.hpp>

namespace corvane::shell {

std::string_view error_kind_id(ErrorKind kind) noexcept {
  switch (kind) {
    case ErrorKind::InvalidArgument: return "invalid_argument";
    case ErrorKind::UnknownCommand: return "unknown_command";
    case ErrorKind::Denied: return "denied";
    case ErrorKind::NotFound: return "not_found";
    case ErrorKind::NotAReplay: return "not_a_replay";
    case ErrorKind::Io: return "io";
    case ErrorKind::Analysis: return "analysis";
    case ErrorKind::Internal: return "internal";
  }
  // Reached only by a value that is none of the enumerators, such as a cast integer.
  return "internal";
}

std::string command_error_json(const CommandError& error) {
  const nlohmann::json value{{"kind", error_kind_id(error.kind)}, {"message", error.message}};
  // Bytes that aren't UTF-8 become U+FFFD; the default handler would throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace corvane::shell
