// The builtin module names, the default list and the dispatcher's errors.

#include <string>

#include <gtest/gtest.h>

#include "lumen_tally/stats/analysis_graph.hpp"
#include "lumen_tally/stats/output/module_registry.hpp"

namespace lumen_tally {
namespace {

TEST(ModuleRegistry, DefaultListIsTheTableWithoutExpectedGoals) {
  const std::vector<std::string_view>& list = default_stats_modules();
  EXPECT_EQ(&list, &default_stats_modules());
  ASSERT_EQ(list.size(), 57u);
  std::size_t at = 0;
  for (std::string_view name : kBuiltinStatsModules) {
    EXPECT_TRUE(builtin_module_available(name)) << name;
    if (name == "expected_goals") continue;
    EXPECT_EQ(list[at++], name);
  }
  EXPECT_EQ(list.front(), "core");
  EXPECT_EQ(list.back(), "demo");
  EXPECT_FALSE(builtin_module_available("flip_impulse_"));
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

}  // namespace
}  // namespace lumen_tally
