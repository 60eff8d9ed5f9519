#pragma once
// The one form in which a failed request reaches the page: what kind of
// failure it is, for code that acts on it, and the text the user reads.
// Every reply channel rejects with it; the window's bridge sends it as the
// JSON object {"kind": "<kind id>", "message": "<text>"}, and the headless
// driver prints the message alone.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "trovine/result.hpp"

namespace corvane {

// The kinds, each sent as its stable id (in parentheses). The page's
// CommandErrorKind (ui/src/lib/bridge.ts) lists the same ids.
enum class ErrorKind : std::uint8_t {
  InvalidArgument,  // (invalid_argument) an argument is missing, mistyped or refused
  UnknownCommand,   // (unknown_command) no command or plugin command has the name
  Denied,           // (denied) the permission table refuses the call
  NotFound,         // (not_found) the replay folder can't be found
  NotAReplay,       // (not_a_replay) the file isn't a replay, or its header doesn't parse
  Io,               // (io) the system refused a read, write, copy, delete, watch or dialog
  Analysis,         // (analysis) a replay that parses can't be analysed or converted
  Internal,         // (internal) the program itself failed (a fault, a missing state)
};

constexpr std::string_view error_kind_id(ErrorKind kind) noexcept {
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
  return "internal";
}

struct CommandError {
  ErrorKind kind = ErrorKind::Internal;
  std::string message;

  friend bool operator==(const CommandError&, const CommandError&) = default;
};

// The failed result of a body, made where it fails: return
// failure(ErrorKind::Io, "couldn't ...").
inline trovine::Unexpected<CommandError> failure(ErrorKind kind, std::string message) {
  return trovine::Unexpected<CommandError>(CommandError{kind, std::move(message)});
}

}  // namespace corvane
