// The "goal_context" node: the goal-tag calculators' anchor in the graph.

#include "stats/nodes/goal_context.hpp"

#include <memory>
#include <span>
#include <vector>

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/goal_tags.hpp"
#include "stats/node_inputs.hpp"
#include "stats/state_ids/match_stats_calculator.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {

// The match stats, then the goal tags in kind order, the kickoff tag last.
using GoalContextInputs =
    NodeInputs<MatchStatsCalculator, AerialGoalCalculator, HighAerialGoalCalculator, LongDistanceGoalCalculator,
               OwnHalfGoalCalculator, EmptyNetGoalCalculator, CounterAttackGoalCalculator,
               SustainedPressureGoalCalculator, FlickGoalCalculator, CeilingShotGoalCalculator, DoubleTapGoalCalculator,
               OneTimerGoalCalculator, PassingGoalCalculator, AirDribbleGoalCalculator, FlipResetGoalCalculator,
               FlipIntoBallGoalCalculator, BumpGoalCalculator, DemoGoalCalculator, HalfVolleyGoalCalculator,
               KickoffGoalCalculator>;

// Takes its place in the graph through its dependency list alone, so the alias above decides which
// calculators come with it. A goal-tag calculator added there should be matched in
// kGoalTagKindCount, which leaves out the match stats entry.
class GoalContextNode final : public MemberStateNode<GoalContextState> {
 public:
  std::span<const NodeOutput> outputs() const override {
    // Static because the returned span only points at the array; a plain local would be gone once
    // the call returns.
    static const std::array kOutputs{
        node_output("goal_context", "GoalContextNode", "MatchStatsCalculator", EventStreamDeclaration{2, 0.0f, "goal_context"}, "goal_context")};
    return kOutputs;
  }
  std::vector<NodeDependency> dependencies() const override { return GoalContextInputs::dependencies(); }
  Status evaluate(const AnalysisContext&) override { return {}; }
};

}  // namespace

// The class is local to this file, so this specialization is how other code gets the node, asking
// by its state type.
template <>
std::unique_ptr<AnalysisNode> make_provider_node<GoalContextState>() {
  return std::make_unique<GoalContextNode>();
}

}  // namespace lumen_tally
