// The goal-context node: what it depends on, in order, is the match
// statistics and the 19 goal-tag calculators, so a graph built from it holds
// every goal-tag calculator that the goal-tag modules read.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/goal_tags.hpp"
#include "stats/calculators/match_stats.hpp"
#include "lumen_tally/stats/frame_input.hpp"
#include "stats/nodes/goal_context.hpp"

namespace lumen_tally::goal_context_test {
namespace {

// Kind order, the kickoff tag last.
const std::vector<std::string_view> kExpected = {
    state_type_name_v<MatchStatsCalculator>,        state_type_name_v<AerialGoalCalculator>,
    state_type_name_v<HighAerialGoalCalculator>,    state_type_name_v<LongDistanceGoalCalculator>,
    state_type_name_v<OwnHalfGoalCalculator>,       state_type_name_v<EmptyNetGoalCalculator>,
    state_type_name_v<CounterAttackGoalCalculator>, state_type_name_v<SustainedPressureGoalCalculator>,
    state_type_name_v<FlickGoalCalculator>,         state_type_name_v<CeilingShotGoalCalculator>,
    state_type_name_v<DoubleTapGoalCalculator>,     state_type_name_v<OneTimerGoalCalculator>,
    state_type_name_v<PassingGoalCalculator>,       state_type_name_v<AirDribbleGoalCalculator>,
    state_type_name_v<FlipResetGoalCalculator>,     state_type_name_v<FlipIntoBallGoalCalculator>,
    state_type_name_v<BumpGoalCalculator>,          state_type_name_v<DemoGoalCalculator>,
    state_type_name_v<HalfVolleyGoalCalculator>,    state_type_name_v<KickoffGoalCalculator>,
};

// Vector equality covers order as well as membership, so a calculator that is added, dropped or
// moved in the node's dependencies fails here. The dependencies are read from the bare node,
// before it belongs to a graph.
TEST(GoalContextNode, DependsOnTheMatchStatisticsAndEveryGoalTag) {
  const std::unique_ptr<AnalysisNode> node = make_provider_node<GoalContextState>();
  EXPECT_EQ(node->name(), "goal_context");
  std::vector<std::string_view> names;
  for (const NodeDependency& d : node->dependencies()) names.push_back(d.state_type_name);
  EXPECT_EQ(names, kExpected);
  // Ties the handwritten list to the tag count: 19 tag kinds plus the match statistics give 20
  // names. A new kind added without extending kExpected is caught here even if the node forgot it
  // too.
  EXPECT_EQ(names.size(), kGoalTagKindCount + 1);
}

TEST(GoalContextNode, AGraphBuiltFromItHoldsEveryGoalTagCalculator) {
  AnalysisGraph graph = analysis_graph_new();
  // The frame input is declared as coming from outside the graph. The goal-context node is the one
  // node added by hand, so the other nodes found below were brought in by the build from declared
  // dependencies.
  graph.declare_input_state<FrameInput>();
  graph.add_node(make_provider_node<GoalContextState>());
  ASSERT_TRUE(graph.build_analysis_graph());
  std::vector<std::string_view> held;
  for (std::size_t i = 0; i < graph.node_count(); ++i) held.push_back(graph.node(i).state_type_name());
  // Looks for presence alone, because the graph also holds nodes that the calculators themselves
  // need, and those may stand between the expected ones.
  for (std::string_view name : kExpected) {
    EXPECT_NE(std::find(held.begin(), held.end(), name), held.end()) << name;
  }
  EXPECT_EQ(held.back(), state_type_name_v<GoalContextState>);  // after everything it depends on
}

}  // namespace
}  // namespace lumen_tally::goal_context_test
