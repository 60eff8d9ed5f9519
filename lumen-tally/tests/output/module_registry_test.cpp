// The builtin module names, the default list and the dispatcher's errors.

#include <algorithm>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lumen_tally/stats/analysis_graph.hpp"
#include "lumen_tally/stats/output/module_registry.hpp"

namespace lumen_tally {
namespace {

// Checks the table of builtin stats modules through the functions that read it: name lookup, the
// default list, dispatch and list parsing. Several tests walk kStatsModules and
// kStatsModuleAliases themselves, so a new row is covered without an edit here, while refused
// spellings are written out by hand. The dispatch tests use a graph with no nodes, which separates
// two errors: a name that is not known gives UnknownStatsModuleName, a known one gives
// CallbackError because its state is absent.
TEST(ModuleRegistry, NamesAreUniqueAndAliasesNameAModule) {
  // One set takes module names and aliases together, so an alias that repeats a module's name
  // fails just as a duplicate within one table does.
  std::set<std::string_view> names;
  for (const StatsModuleInfo& module : kStatsModules) EXPECT_TRUE(names.insert(module.name).second) << module.name;
  for (const StatsModuleAlias& alias : kStatsModuleAliases) {
    EXPECT_TRUE(names.insert(alias.alias).second) << alias.alias;
    EXPECT_LT(stats_module_index(alias.module), kStatsModules.size()) << alias.module;
  }
  for (std::string_view name : names) EXPECT_TRUE(builtin_module_available(name)) << name;
  EXPECT_FALSE(builtin_module_available("flip_impulse_"));
}

TEST(ModuleRegistry, DefaultListIsTheMarkedModulesInRegistryOrder) {
  const std::vector<std::string_view>& list = default_stats_modules();
  // Addresses are compared, not contents: repeated calls must return the same vector.
  EXPECT_EQ(&list, &default_stats_modules());
  std::vector<std::string_view> marked;
  for (const StatsModuleInfo& module : kStatsModules) {
    if ((module.flags & kDefaultModule) != 0) marked.push_back(module.name);
  }
  EXPECT_EQ(list, marked);
  // The threat model is costly; a run computes it only when asked.
  EXPECT_EQ(std::find(list.begin(), list.end(), "expected_goals"), list.end());
}

TEST(ModuleRegistry, UnknownNamesMatchExactly) {
  const AnalysisGraph graph;
  for (std::string_view name : {"Core", "core ", "", "flip_impulses", "expected_goal"}) {
    auto value = builtin_module_dispatch(name, graph);
    ASSERT_FALSE(value.has_value()) << name;
    const auto* kind = value.error().get<error_kind::UnknownStatsModuleName>();
    ASSERT_NE(kind, nullptr) << name;
    EXPECT_EQ(kind->text, name);
  }
}

TEST(ModuleRegistry, MissingStateNamesTheModuleAsRequested) {
  const AnalysisGraph graph;
  for (std::string_view name : {"core", "touch", "flip_reset", "flip_impulse", "expected_goals", "aerial_goal"}) {
    auto value = builtin_module_dispatch(name, graph);
    ASSERT_FALSE(value.has_value()) << name;
    const auto* kind = value.error().get<error_kind::CallbackError>();
    ASSERT_NE(kind, nullptr) << name;
    EXPECT_EQ(kind->text, "missing analysis-node state for builtin stats module '" + std::string(name) + "'");
  }
}

TEST(ModuleRegistry, ModuleListsKeepTheirOrderAndRefuseWhatIsNotAModule) {
  auto chosen = parse_stats_module_list("expected_goals,core,flip_impulse");
  ASSERT_TRUE(chosen) << chosen.error();
  EXPECT_EQ(*chosen, (std::vector<std::string_view>{"expected_goals", "core", "flip_impulse"}));
  // The names are the registry's texts, not views into the argument.
  const std::string argument = "touch";
  auto single = parse_stats_module_list(argument);
  ASSERT_TRUE(single);
  // "touch" starts at the argument's first byte, so a view into the argument would have this same
  // pointer.
  EXPECT_NE(single->front().data(), argument.data());

  struct Case {
    const char* list;
    const char* names;
  };
  for (const Case& c : {Case{"core,Touch", "unknown stats module 'Touch'"},
                        Case{"core,,touch", "empty stats module name in 'core,,touch'"},
                        Case{"", "empty stats module name in ''"}, Case{"core,", "empty stats module name in 'core,'"},
                        Case{"touch,core,touch", "stats module 'touch' is named twice"}}) {
    auto refused = parse_stats_module_list(c.list);
    ASSERT_FALSE(refused) << c.list;
    // rfind with position 0 can match only at the start, so this is a prefix test and leaves the
    // rest of the message free.
    EXPECT_EQ(refused.error().rfind(c.names, 0), 0u) << refused.error();
    // Every valid name is listed.
    for (std::string_view name : kBuiltinStatsModules) {
      // The leading space matters: the refused name stands in quotes, so 'touch' there cannot pass
      // for its place in the list of valid names.
      EXPECT_NE(refused.error().find(" " + std::string(name)), std::string::npos) << name;
    }
  }
}

}  // namespace
}  // namespace lumen_tally
