#pragma once
// The optional ".env" file read at start: variables that are not set already
// in the process environment are taken from it.
//
// Only two folders are searched, in this order: the per-user config folder of
// the application and the folder of the executable. The file must be a
// regular file owned by the user and writable by nobody else; a file that
// fails these checks is ignored. Variables that steer network proxies,
// certificate checks or the dynamic loader are never taken from it.

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvane::shell {

// Where the assignments go: `get` reads a variable (none when absent or not
// valid UTF-8), `set` sets one.
struct EnvTarget {
  std::function<std::optional<std::string>(const std::string&)> get;
  std::function<void(const std::string&, const std::string&)> set;
};

// The process environment as a target.
EnvTarget process_env_target();

// True for the names a ".env" file may never set: proxy variables in any
// letter case, certificate and TLS switches, loader variables.
bool env_name_refused(std::string_view name);

// Applies the assignments of an environment-file text, in order: a variable
// that `target` already holds is left alone, as is a refused name. Reading
// stops at the first line that can't be read (bad syntax, text that is not
// UTF-8); the assignments before it stay.
struct EnvTextOutcome {
  std::size_t applied = 0;     // variables set in `target`
  bool stopped_early = false;  // a line couldn't be read
};
EnvTextOutcome apply_env_text(std::string_view text, const EnvTarget& target);

// Looks in each folder in turn for a ".env" regular file and applies the
// first one that is found and passes the ownership checks (a ".env" that is
// a folder doesn't count and the search goes on). Returns the file applied.
std::optional<std::filesystem::path> load_env_file_from(std::span<const std::filesystem::path> folders,
                                                        const EnvTarget& target);

// The start-up step: the config folder, then the executable's folder, into
// the process environment.
void load_env_file();

}  // namespace corvane::shell
