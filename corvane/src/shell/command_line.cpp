/*
 * Turns the program's arguments into a CommandLine without running anything itself.
 * parse_command_line looks at the first argument, and mode_alone or one_command checks the rest; a
 * mistake comes back from usage_error as a sentence. For a mistyped option or command,
 * unknown_text asks closest_name for a suggestion, which rests on edit_distance. The command names
 * come from command_handler, so the help, the check and the suggestions share one list.
 */
#include "shell/command_line.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "shell/command_handler.hpp"

namespace corvane::shell {
namespace {

// Candidates for suggestions only; parse_command_line compares the options itself, so a new option
// has to be added in both places.
constexpr std::array<std::string_view, 5> kOptions{"--automation", "--command", "--help", "--version", "-h"};

constexpr std::string_view kUsage =
    "usage: corvane                             open the window\n"
    "       corvane --command NAME [JSON-ARGS]  run one command without a window:\n"
    "                                           its JSON answer on standard output\n"
    "                                           (exit code 0), or the error on\n"
    "                                           standard error (exit code 1)\n"
    "       corvane --version                   print the version\n"
    "       corvane --help                      print this help\n"
    "       corvane --automation                open the window for WebDriver\n"
    "example: corvane --command compute_metrics '{\"path\": \"match.replay\"}'\n";

// Edits from `a` to `b`: insertions, deletions, substitutions and swaps of
// two neighbours, one each.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  // d[i][j] is the distance between the first i bytes of `a` and the first j of `b`; row and
  // column 0 stand for an empty side.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // A swap of neighbours costs one edit: "hlep" to "help" is 1 here, where two substitutions
      // would make 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

std::string quoted(std::string_view text) { return "`" + std::string(text) + "`"; }

// "SUBJECT `WORD`" and, when WORD looks like a misspelling of one of
// `names`, the one meant.
std::string unknown_text(std::string_view subject, std::string_view word, std::span<const std::string_view> names) {
  std::string text = std::string(subject) + " " + quoted(word);
  if (auto meant = closest_name(word, names)) text += " (did you mean " + quoted(*meant) + "?)";
  return text;
}

CommandLine usage_error(std::string error) {
  CommandLine line;
  line.mode = RunMode::UsageError;
  line.error = std::move(error);
  return line;
}

CommandLine mode_alone(RunMode mode, std::span<const std::string_view> args) {
  if (args.size() > 1) return usage_error(std::string(args[0]) + " takes no arguments");
  CommandLine line;
  line.mode = mode;
  return line;
}

// args[0] is --command itself, so two entries are a name alone and three add the JSON.
CommandLine one_command(std::span<const std::string_view> args) {
  if (args.size() < 2) return usage_error("--command needs a command name");
  if (args.size() > 3) return usage_error("unexpected argument " + quoted(args[3]) + " after the JSON arguments");
  const std::string_view name = args[1];
  if (!match_command(name)) return usage_error(unknown_command_text(name));
  CommandLine line;
  line.mode = RunMode::Command;
  line.command = name;
  if (args.size() == 3) {
    line.args_json = args[2];
    // Tested now, so broken JSON is a usage error before a command starts. An empty third argument
    // fails as well, which leaves an empty args_json to mean that none was given.
    if (nlohmann::json::parse(line.args_json, nullptr, false).is_discarded()) {
      return usage_error("the arguments of " + line.command + " are not valid JSON: " + line.args_json);
    }
  }
  return line;
}

}  // namespace

std::optional<std::string_view> closest_name(std::string_view word, std::span<const std::string_view> names) {
  std::optional<std::string_view> best;
  std::size_t best_distance = 3;  // more than two edits is no longer a slip
  bool tie = false;
  for (const std::string_view name : names) {
    const std::size_t distance = edit_distance(word, name);
    if (distance < best_distance) {
      best = name;
      best_distance = distance;
      // A closer name cancels a tie among farther ones.
      tie = false;
    } else if (distance == best_distance) {
      tie = true;
    }
  }
  // Distance 0 is no misspelling. The last test wants edits below half the word's length: "-x" is
  // one edit from "-h", but 2 * 1 >= 2, so nothing is suggested.
  if (!best || tie || best_distance == 0 || 2 * best_distance >= word.size()) return std::nullopt;
  return best;
}

std::vector<std::string_view> sorted_command_names() {
  std::vector<std::string_view> names = command_names();
  std::sort(names.begin(), names.end());
  return names;
}

std::string unknown_command_text(std::string_view name) {
  const std::vector<std::string_view> names = sorted_command_names();
  return unknown_text("unknown command", name, names);
}

std::string usage_text() {
  std::string text(kUsage);
  // The command names, wrapped below 80 columns.
  std::string line = "commands:";
  for (const std::string_view name : sorted_command_names()) {
    // Counts the space before the name, so a line holds at most 79 characters. The next line
    // starts with blanks as wide as "commands:", which aligns the names.
    if (line.size() + 1 + name.size() > 79) {
      text += line + "\n";
      line = "         ";
    }
    line += " ";
    line += name;
  }
  return text + line + "\n";
}

CommandLine parse_command_line(std::span<const std::string_view> args) {
  if (args.empty()) return CommandLine{};
  const std::string_view first = args[0];
  if (first == "--automation") return mode_alone(RunMode::Window, args);
  if (first == "--version") return mode_alone(RunMode::Version, args);
  if (first == "--help" || first == "-h") return mode_alone(RunMode::Help, args);
  if (first == "--command") return one_command(args);
  // Comes after the known options, so only unknown ones get here.
  if (first.starts_with("-")) return usage_error(unknown_text("unknown option", first, kOptions));
  return usage_error("unexpected argument " + quoted(first));
}

}  // namespace corvane::shell
