#include "shell/body_failure_kind.hpp"

#include <array>
#include <cstdint>

namespace corvane::shell {
namespace {

enum class Part : std::uint8_t { Start, End };

struct Template {
  Part part;
  std::string_view text;
  ErrorKind kind;
};

// The bodies' templates by the fixed text that starts or ends them (a
// template that starts with a quoted path is known by its end: a quoted
// passage holds no double quote, so nothing inside it can end the text).
// Checked in order; the first match decides.
constexpr std::array kTemplates{
    // The replay folder's resolution.
    Template{Part::Start, "configured replay folder ", ErrorKind::NotFound},
    Template{Part::Start, "CORVANE_REPLAYS_DIR is set but ", ErrorKind::NotFound},
    Template{Part::Start, "couldn't resolve HOME", ErrorKind::NotFound},
    Template{Part::Start, "Rocket League replays folder not found at ", ErrorKind::NotFound},
    // A path the page chose that the command refuses.
    Template{Part::End, " isn't a folder", ErrorKind::InvalidArgument},
    Template{Part::End, " isn't a replay in the replays folder", ErrorKind::InvalidArgument},
    Template{Part::Start, "invalid path: ", ErrorKind::InvalidArgument},
    // A file that reads but isn't a replay.
    Template{Part::End, " isn't a .replay file", ErrorKind::NotAReplay},
    Template{Part::Start, "couldn't parse replay ", ErrorKind::NotAReplay},
    Template{Part::End, " has no Id", ErrorKind::NotAReplay},
    // A replay that parses but whose statistics fail.
    Template{Part::Start, "couldn't compute stats for ", ErrorKind::Analysis},
    Template{Part::Start, "couldn't convert the stats of ", ErrorKind::Analysis},
    // A parsed header that can't be written back is the program's fault.
    Template{Part::Start, "couldn't serialize ", ErrorKind::Internal},
};

}  // namespace

ErrorKind body_failure_kind(std::string_view text) noexcept {
  for (const Template& t : kTemplates) {
    if (t.part == Part::Start ? text.starts_with(t.text) : text.ends_with(t.text)) return t.kind;
  }
  // The other templates of the bodies ("couldn't read file", "couldn't copy",
  // "couldn't delete", "couldn't watch", "couldn't write file", ...) name a
  // system call that failed.
  return text.starts_with("couldn't ") ? ErrorKind::Io : ErrorKind::Internal;
}

}  // namespace corvane::shell
