/*
 * Exercises parse_command_line, closest_name and usage_text by direct calls, without starting the
 * program. The first two tests walk tables whose rows are independent of each other, and a failed
 * expectation doesn't keep later rows from running. Suggestions are covered twice: inside the
 * parser's full error texts, and through closest_name with a fixed name list. The last test takes
 * its names from command_names(), so a newly added command must also appear in the usage text.
 */
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "shell/command_handler.hpp"
#include "shell/command_line.hpp"

namespace corvane::shell {
namespace {

TEST(CommandLine, ModesAndUsageErrors) {
  struct Case {
    // The program's own name is left out, so an empty list means a start without arguments, which
    // opens the window.
    std::vector<std::string_view> args;
    RunMode mode;
    std::string_view detail;  // Command: the name; UsageError: the error
    // Rows that leave this out still check it: outside usage errors the parsed args_json must then
    // be empty.
    std::string_view args_json = "";
  };
  const Case cases[] = {
      {{}, RunMode::Window, ""},
      {{"--automation"}, RunMode::Window, ""},
      {{"--version"}, RunMode::Version, ""},
      {{"--help"}, RunMode::Help, ""},
      {{"-h"}, RunMode::Help, ""},
      {{"--command", "replay_folder"}, RunMode::Command, "replay_folder"},
      {{"--command", "compute_metrics", R"({"path":"a.replay"})"}, RunMode::Command, "compute_metrics",
       R"({"path":"a.replay"})"},
      {{"--comand", "replay_folder"}, RunMode::UsageError, "unknown option `--comand` (did you mean `--command`?)"},
      {{"--verison"}, RunMode::UsageError, "unknown option `--verison` (did you mean `--version`?)"},
      {{"-version"}, RunMode::UsageError, "unknown option `-version` (did you mean `--version`?)"},
      {{"--frobnicate"}, RunMode::UsageError, "unknown option `--frobnicate`"},
      {{"-v"}, RunMode::UsageError, "unknown option `-v`"},
      {{"--command=replay_folder"}, RunMode::UsageError, "unknown option `--command=replay_folder`"},
      {{"match.replay"}, RunMode::UsageError, "unexpected argument `match.replay`"},
      {{"--version", "--help"}, RunMode::UsageError, "--version takes no arguments"},
      {{"--automation", "x"}, RunMode::UsageError, "--automation takes no arguments"},
      {{"--command"}, RunMode::UsageError, "--command needs a command name"},
      {{"--command", "replay_foldr"}, RunMode::UsageError,
       "unknown command `replay_foldr` (did you mean `replay_folder`?)"},
      {{"--command", "Crash_reporting_enabled"}, RunMode::UsageError,
       "unknown command `Crash_reporting_enabled` (did you mean `crash_reporting_enabled`?)"},
      {{"--command", "no_such_command"}, RunMode::UsageError, "unknown command `no_such_command`"},
      {{"--command", "compute_metrics", R"({"path":)"}, RunMode::UsageError,
       R"(the arguments of compute_metrics are not valid JSON: {"path":)"},
      {{"--command", "replay_folder", "{}", "x"}, RunMode::UsageError,
       "unexpected argument `x` after the JSON arguments"},
  };
  for (const auto& c : cases) {
    // Reading args[0] of the empty row would be undefined behaviour, hence the "(none)" label.
    const std::string label = c.args.empty() ? "(none)" : std::string(c.args[0]) + " ...";
    const CommandLine line = parse_command_line(c.args);
    EXPECT_EQ(line.mode, c.mode) << label;
    // For a usage error only the text is compared; command and args_json are left unchecked.
    if (c.mode == RunMode::UsageError) {
      EXPECT_EQ(line.error, c.detail) << label;
    } else {
      EXPECT_EQ(line.error, "") << label;
      EXPECT_EQ(line.command, c.detail) << label;
      EXPECT_EQ(line.args_json, c.args_json) << label;
    }
  }
}

TEST(CommandLine, ClosestNameIsOnlyASlipOfOneOrTwoEdits) {
  // The tie row needs both cached_metrics and cached_metrics_ids: from "cached_metrics_i",
  // dropping "_i" gives the first and adding "ds" gives the second, two edits each.
  const std::vector<std::string_view> names{"list_replays",   "parse_replay",       "replay_folder", "--help", "-h",
                                            "cached_metrics", "cached_metrics_ids"};
  struct Case {
    std::string_view word;
    std::string_view meant;  // empty: no suggestion
  };
  const Case cases[] = {
      {"list_replay", "list_replays"},    // one left out
      {"lsit_replays", "list_replays"},   // neighbours swapped: one edit
      {"replay_fodler", "replay_folder"},
      {"parse_repaly", "parse_replay"},
      {"pars_replya", "parse_replay"},    // two edits
      {"prs_rplya", ""},                  // three
      {"list_replays", ""},               // the name itself is no slip
      {"--hepl", "--help"},
      {"-v", ""},                         // one edit, but half of a two-letter word
      {"---h", ""},                       // two edits of a four-letter word
      {"cached_metrics_i", ""},           // two from each of two names: a tie
      {"", ""},
  };
  for (const auto& c : cases) {
    const auto meant = closest_name(c.word, names);
    // An absent suggestion becomes "", which can't be mistaken for a match because no entry of
    // names is empty.
    EXPECT_EQ(meant.value_or(""), c.meant) << c.word;
  }
}

TEST(CommandLine, UsageListsEveryCommandOnceWithinEightyColumns) {
  const std::string usage = usage_text();
  for (const std::string_view name : command_names()) {
    std::size_t found = 0;
    // Counts whole words only: in "cached_metrics_ids" the name "cached_metrics" is followed by
    // '_', so that hit is skipped. A name directly after a line break isn't counted either, since
    // `starts` accepts only a space or the start of the text.
    for (std::size_t at = usage.find(name); at != std::string::npos; at = usage.find(name, at + 1)) {
      const bool starts = at == 0 || usage[at - 1] == ' ';
      const std::size_t end = at + name.size();
      const bool ends = end == usage.size() || usage[end] == ' ' || usage[end] == '\n';
      if (starts && ends) ++found;
    }
    // compute_metrics is in the example too.
    EXPECT_EQ(found, name == "compute_metrics" ? 2u : 1u) << name;
  }
  std::size_t line_start = 0;
  while (line_start < usage.size()) {
    const std::size_t line_end = usage.find('\n', line_start);
    // This must stop the test: with npos, line_end + 1 wraps to 0 and the loop would start over
    // forever.
    ASSERT_NE(line_end, std::string::npos) << "the usage ends in a line break";
    // The length excludes the line break and is counted in bytes, so 79 passes and 80 fails.
    EXPECT_LT(line_end - line_start, 80u) << usage.substr(line_start, line_end - line_start);
    line_start = line_end + 1;
  }
}

}  // namespace
}  // namespace corvane::shell
