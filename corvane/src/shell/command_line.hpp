#pragma once
// The program's command line, read before anything else starts: a mistyped
// option or command name is a usage error that names what was meant, and
// never falls through to the window.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::shell {

enum class RunMode {
  Window,      // no arguments (or --automation): the window
  Version,     // --version
  Help,        // --help, -h
  Command,     // --command NAME [JSON-ARGS]: one command without a window
  UsageError,  // anything else: `error`, the usage, exit code 2
};

struct CommandLine {
  RunMode mode = RunMode::Window;
  std::string command;    // Command: a known command name
  std::string args_json;  // Command: the arguments, valid JSON text (empty: none)
  std::string error;      // UsageError: one sentence, without the program's prefix
};

// `args` are the arguments after the program's name.
CommandLine parse_command_line(std::span<const std::string_view> args);

// The usage and the command names, as --help prints them.
std::string usage_text();

// The name of `names` that `word` most likely misspells: the single closest
// within two edits (a swap of neighbours counts as one), fewer edits than
// half the word's length; nothing when there is none or a tie.
std::optional<std::string_view> closest_name(std::string_view word, std::span<const std::string_view> names);

// Every command name, sorted.
std::vector<std::string_view> sorted_command_names();

// "unknown command `NAME`", with the likely one when there is one.
std::string unknown_command_text(std::string_view name);

}  // namespace corvane::shell
