// The access table: what the page may call from the window "main", and the
// opener's scope.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "corvane/gui/access_table.hpp"

namespace {

using corvane::shell::AccessTable;

TEST(GuiAccessTable, HoldsThePermittedCommandsOncePerNameWithOneLocalGrant) {
  const auto& allowed = AccessTable::compiled().allowed();
  // The sum of the counts per plugin below, so a command added or removed changes both, and also
  // the count in the configuration test.
  EXPECT_EQ(allowed.size(), 122u);
  auto by_name = [](const auto& a, const auto& b) { return a.name < b.name; };
  EXPECT_TRUE(std::is_sorted(allowed.begin(), allowed.end(), by_name));
  // Comparing neighbours finds every duplicate only because the names are sorted, as checked just
  // before.
  EXPECT_EQ(std::adjacent_find(allowed.begin(), allowed.end(), [](auto& a, auto& b) { return a.name == b.name; }),
            allowed.end());
  std::map<std::string, int> per_plugin;
  for (const auto& entry : allowed) {
    // Stops the test here, since front() on an empty list would be undefined.
    ASSERT_EQ(entry.grants.size(), 1u) << entry.name;
    const auto& grant = entry.grants.front();
    EXPECT_TRUE(grant.local);
    EXPECT_EQ(grant.window_patterns, std::vector<std::string>{"main"});
    EXPECT_TRUE(grant.webview_patterns.empty());
    // Holds for the opener's commands too: their scope is asked for by plugin name, through
    // scope_allows.
    EXPECT_FALSE(grant.scope_id) << entry.name;
    auto bar = entry.name.find('|');
    // Takes the plugin's name between "plugin:", 7 characters, and the bar. In
    // "plugin:window|title" the bar is at 13, so 6 characters from position 7 give "window". A new
    // map entry starts at zero.
    per_plugin[entry.name.substr(7, bar - 7)]++;
  }
  const std::map<std::string, int> expected{
      {"app", 8},    {"dialog", 3}, {"event", 4},   {"image", 5},   {"menu", 22},     {"opener", 2},
      {"path", 8},   {"process", 2}, {"resources", 1}, {"sentry", 2}, {"store", 14},   {"tray", 12},
      {"updater", 4}, {"webview", 4}, {"window", 28}, {"window-state", 3}};
  // Comparing whole maps also fails on a plugin that isn't expected at all, not just on a wrong
  // count.
  EXPECT_EQ(per_plugin, expected);
}

TEST(GuiAccessTable, RefusesWhatTheGrantLeavesOut) {
  const auto& table = AccessTable::compiled();
  struct Case {
    std::string_view command;
    std::string_view label;
    bool allowed;
  };
  // A command must match by its full name, so "plugin:store|load|x" doesn't pass as "load", and a
  // permitted command is still refused from a window with another or an empty label.
  const std::vector<Case> cases{
      {"plugin:window|title", "main", true},     {"plugin:store|load", "main", true},
      {"plugin:opener|open_url", "main", true},  {"plugin:window|set_title", "main", false},
      {"plugin:opener|open_path", "main", false}, {"plugin:dialog|ask", "main", false},
      {"plugin:fs|read_file", "main", false},    {"plugin:store|load", "second", false},
      {"plugin:store|load", "", false},          {"plugin:store|load|x", "main", false},
      {"plugin:", "main", false},
  };
  for (const auto& c : cases) {
    // An empty result means permitted; otherwise it holds the message, which is the same whether
    // the command or the window was at fault.
    auto refusal = table.refusal(c.command, c.label);
    EXPECT_EQ(!refusal, c.allowed) << c.command << " from " << c.label;
    if (refusal) {
      EXPECT_EQ(*refusal, "Command " + std::string(c.command) + " not allowed by ACL");
    }
  }
  // The same command and window pass in the first cases; only the page not being local makes the
  // difference, as the grants are for local pages.
  EXPECT_TRUE(table.refusal("plugin:store|load", "main", /*local_page=*/false));
  for (const auto& name : table.known_refused()) EXPECT_TRUE(table.refusal(name, "main")) << name;
}

TEST(GuiAccessTable, ApplicationCommandsAreNeverLookedUp) {
  const std::vector<std::string_view> app_commands{
      "list_replays",   "parse_replay",       "import_replay",      "delete_replay",       "dump_replay_header",
      "save_json_file", "replay_folder",      "set_replay_folder",  "set_auto_save",       "compute_metrics",
      "cached_metrics", "cached_metrics_ids", "metrics_cache_info", "clear_metrics_cache", "crash_reporting_enabled"};
  // These names lack the "plugin:" prefix and get no refusal under any window label, so the table
  // doesn't limit them.
  for (auto name : app_commands) EXPECT_FALSE(AccessTable::compiled().refusal(name, "any label")) << name;
}

TEST(GuiAccessTable, OpenerScopeAdmitsWebMailAndPhoneAddressesOnly) {
  // The scheme is compared with its case and from the first character, so capitals or a leading
  // space are enough for a refusal.
  const std::vector<std::pair<std::string_view, bool>> cases{
      {"https://example.com/privacy", true}, {"http://example.com", true},     {"mailto:a@b.c", true},
      {"tel:123", true},                     {"file:///etc/passwd", false},    {"javascript:alert(1)", false},
      {"HTTPS://example.com", false},        {" https://example.com", false},  {"", false},
  };
  for (const auto& [url, allowed] : cases) {
    EXPECT_EQ(AccessTable::compiled().scope_allows("opener", url), allowed) << url;
  }
  // A plugin without a scope admits nothing, not even an address the opener would take.
  EXPECT_FALSE(AccessTable::compiled().scope_allows("store", "https://example.com"));
}

TEST(GuiAccessTable, GlobPatterns) {
  using corvane::shell::glob_matches;
  // A pattern must cover the whole text. A star takes any run, also an empty one; a question mark
  // takes exactly one character, so "m?in" fits "main" with "a" in its place.
  const std::vector<std::tuple<std::string_view, std::string_view, bool>> cases{
      {"main", "main", true}, {"main", "mainx", false}, {"main", "mai", false},   {"*", "", true},
      {"ma*", "main", true},  {"*in", "main", true},    {"m?in", "main", true},   {"*a*a*", "banana", true},
      {"*x*", "banana", false}, {"", "", true},         {"", "a", false},
  };
  for (const auto& [pattern, text, match] : cases) {
    EXPECT_EQ(glob_matches(pattern, text), match) << pattern << " " << text;
  }
}

}  // namespace
