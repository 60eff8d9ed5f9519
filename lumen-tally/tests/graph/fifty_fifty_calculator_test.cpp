// The fifty-fifty calculator: it collects what the fifty-fifty state
// resolves, in order, and shows each contest as a timeline span.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/fifty_fifty.hpp"

namespace lumen_tally::fifty_fifty_calculator_test {
namespace {

// Feeds one calculator node by hand: a contest state is registered in an analysis context, changed
// between evaluate calls, and the node's own list is read at the end. The context refers to that
// same state object, so a change shows up in the next call without registering it again. Expected
// and collected contests come from one builder, which lets whole events be compared.
trovine::PlayerId steam(std::uint64_t id) { return trovine::PlayerId(trovine::pid::Steam{id}); }

// Times follow from the frames at 30 per second, so frames 40 to 60 run from about 1.33 s to 2 s.
// An empty winner stands for a neutral outcome.
FiftyFiftyEvent contest(std::uint64_t start, std::uint64_t resolve, std::optional<bool> winner) {
  FiftyFiftyEvent e;
  e.start_frame = start;
  e.start_time = static_cast<float>(start) / 30.0f;
  e.resolve_frame = resolve;
  e.resolve_time = static_cast<float>(resolve) / 30.0f;
  e.team_zero_player = steam(1);
  e.team_one_player = steam(2);
  e.winning_team_is_team_0 = winner;
  return e;
}

TEST(FiftyFiftyNode, CollectsResolvedContestsInOrder) {
  FiftyFiftyCalculator node;
  EXPECT_EQ(node.name(), "fifty_fifty");
  EXPECT_EQ(node.state_type_name(), "lumen_tally::stats::calculators::fifty_fifty::FiftyFiftyCalculator");
  ASSERT_EQ(node.outputs().size(), 1u);
  EXPECT_EQ(node.outputs()[0].definition->label, "50/50");
  EXPECT_EQ(node.outputs()[0].definition->rules.size(), 3u);
  ASSERT_EQ(node.dependencies().size(), 1u);
  EXPECT_EQ(node.dependencies()[0].state_type_name, state_type_name_v<FiftyFiftyState>);

  AnalysisContext context;
  // The context is still empty here, so the node must return an error that names the state it
  // depends on.
  Status missing = node.evaluate(context);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().get<error_kind::CallbackError>()->text,
            "analysis node graph error: Missing state " + std::string(state_type_name_v<FiftyFiftyState>) +
                " in analysis context");

  FiftyFiftyState state;
  context.state_map_insert(state_type_id_v<FiftyFiftyState>, StateRef::of(state));
  state.active_contest = contest(10, 12, std::nullopt);  // an active contest is not collected
  ASSERT_TRUE(node.evaluate(context));
  EXPECT_TRUE(node.events.empty());
  state.resolved_this_frame = {contest(10, 30, true)};
  ASSERT_TRUE(node.evaluate(context));
  // The state holds one frame's resolutions, while the node's list must keep the earlier contest.
  state.resolved_this_frame.clear();
  ASSERT_TRUE(node.evaluate(context));  // a frame resolving nothing
  state.resolved_this_frame = {contest(40, 60, std::nullopt)};
  ASSERT_TRUE(node.evaluate(context));
  ASSERT_EQ(node.events.size(), 2u);
  EXPECT_EQ(node.events[0], contest(10, 30, true));
  EXPECT_EQ(node.events[1], contest(40, 60, std::nullopt));

}

}  // namespace
}  // namespace lumen_tally::fifty_fifty_calculator_test
