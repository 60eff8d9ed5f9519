// The goal-context node: tags joined onto copies of the goals in kind-name
// and confidence order, tags of missing goals dropped, one Confirmed
// "goal_context" event per goal, and the error of a missing calculator.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/calculators/goal_tags.hpp"
#include "lumen_tally/stats/calculators/match_stats.hpp"
#include "lumen_tally/stats/nodes/goal_context.hpp"

namespace lumen_tally::goal_context_test {
namespace {

using trovine::PlayerId;

GoalContextEvent gc_goal(float time, std::uint64_t frame, std::optional<PlayerId> scorer) {
  GoalContextEvent goal;
  goal.time = time;
  goal.frame = frame;
  goal.scorer = scorer;
  goal.scoring_team_is_team_0 = true;
  goal.ball_position = GoalContextPosition{1.0f, 2.0f, 3.0f};
  return goal;
}

GoalTagEvent gc_tag(std::uint64_t goal, GoalTagKind kind, float confidence) {
  GoalTagEvent e;
  e.goal_index = goal;
  e.tag.kind = kind;
  e.tag.metadata.confidence = confidence;
  return e;
}

std::vector<std::pair<GoalTagKind, float>> gc_kinds(const GoalContextEvent& goal) {
  std::vector<std::pair<GoalTagKind, float>> out;
  for (const GoalTag& t : goal.tags) out.emplace_back(t.kind, t.metadata.confidence);
  return out;
}

TEST(GoalContextTags, OrderedByKindNameThenConfidence) {
  const std::vector<GoalContextEvent> goals{gc_goal(10.0f, 300, PlayerId::steam(1)), gc_goal(20.0f, 600, std::nullopt)};
  std::array<std::vector<GoalTagEvent>, kGoalTagKindCount> lists;
  using K = GoalTagKind;
  lists[static_cast<std::size_t>(K::SustainedPressureGoal)] = {gc_tag(0, K::SustainedPressureGoal, 1.0f)};
  lists[static_cast<std::size_t>(K::BumpGoal)] = {gc_tag(0, K::BumpGoal, 0.3f), gc_tag(0, K::BumpGoal, 0.9f),
                                                  gc_tag(0, K::BumpGoal, 0.3f), gc_tag(1, K::BumpGoal, 0.5f)};
  lists[static_cast<std::size_t>(K::AerialGoal)] = {gc_tag(1, K::AerialGoal, 1.0f), gc_tag(2, K::AerialGoal, 1.0f)};
  lists[static_cast<std::size_t>(K::KickoffGoal)] = {gc_tag(0, K::KickoffGoal, 1.0f)};
  lists[static_cast<std::size_t>(K::HighAerialGoal)] = {gc_tag(0, K::HighAerialGoal, 1.0f)};
  lists[static_cast<std::size_t>(K::HalfVolleyGoal)] = {gc_tag(0, K::HalfVolleyGoal, 1.0f)};
  // Two equal confidences keep the calculator's order: mark them apart.
  lists[static_cast<std::size_t>(K::BumpGoal)][2].tag.metadata.details.push_back({"second", "yes"});
  std::array<std::span<const GoalTagEvent>, kGoalTagKindCount> spans;
  for (std::size_t i = 0; i < lists.size(); ++i) spans[i] = lists[i];

  const std::vector<GoalContextEvent> tagged = tag_goals(goals, spans);
  ASSERT_EQ(tagged.size(), 2u);
  const std::vector<std::pair<GoalTagKind, float>> first{{K::BumpGoal, 0.9f},      {K::BumpGoal, 0.3f},
                                                         {K::BumpGoal, 0.3f},      {K::HalfVolleyGoal, 1.0f},
                                                         {K::HighAerialGoal, 1.0f}, {K::KickoffGoal, 1.0f},
                                                         {K::SustainedPressureGoal, 1.0f}};
  EXPECT_EQ(gc_kinds(tagged[0]), first);
  EXPECT_TRUE(tagged[0].tags[1].metadata.details.empty());
  EXPECT_FALSE(tagged[0].tags[2].metadata.details.empty());
  // The tag of goal index 2 (past the end) is dropped; goal 1 keeps its own.
  EXPECT_EQ(gc_kinds(tagged[1]), (std::vector<std::pair<GoalTagKind, float>>{{K::AerialGoal, 1.0f}, {K::BumpGoal, 0.5f}}));
  // The goals themselves are unchanged but for the tags.
  GoalContextEvent untagged = tagged[1];
  untagged.tags.clear();
  EXPECT_EQ(untagged, goals[1]);
  EXPECT_TRUE(tag_goals({}, spans).empty());
}

// A context with the match statistics and all 19 calculators, each empty.
struct GcWorld {
  MatchStatsCalculator match_stats = match_stats_calculator_new();
  AerialGoalCalculator aerial;
  HighAerialGoalCalculator high_aerial;
  LongDistanceGoalCalculator long_distance;
  OwnHalfGoalCalculator own_half;
  EmptyNetGoalCalculator empty_net;
  CounterAttackGoalCalculator counter_attack;
  SustainedPressureGoalCalculator sustained_pressure;
  KickoffGoalCalculator kickoff;
  FlickGoalCalculator flick;
  CeilingShotGoalCalculator ceiling_shot;
  DoubleTapGoalCalculator double_tap;
  OneTimerGoalCalculator one_timer;
  PassingGoalCalculator passing;
  AirDribbleGoalCalculator air_dribble;
  FlipResetGoalCalculator flip_reset;
  FlipIntoBallGoalCalculator flip_into_ball;
  BumpGoalCalculator bump;
  DemoGoalCalculator demo;
  HalfVolleyGoalCalculator half_volley;

  AnalysisContext context(bool with_kickoff = true) const {
    AnalysisContext c;
    c.state_map_insert(state_type_id_v<MatchStatsCalculator>, StateRef::of(match_stats));
    const auto add = [&](const auto& calculator) { c.state_map_insert(calculator.state_type_id(), calculator.state()); };
    add(aerial), add(high_aerial), add(long_distance), add(own_half), add(empty_net), add(counter_attack);
    add(sustained_pressure), add(flick), add(ceiling_shot), add(double_tap), add(one_timer), add(passing);
    add(air_dribble), add(flip_reset), add(flip_into_ball), add(bump), add(demo), add(half_volley);
    if (with_kickoff) add(kickoff);
    return c;
  }
};

TEST(GoalContextNode, OneConfirmedEventPerGoal) {
  const std::unique_ptr<AnalysisNode> node = make_provider_node<GoalContextState>();
  ASSERT_EQ(node->name(), "goal_context");
  const std::vector<NodeDependency> deps = node->dependencies();
  ASSERT_EQ(deps.size(), 20u);
  EXPECT_EQ(deps.front().state_type_name, "lumen_tally::stats::calculators::match_stats::MatchStatsCalculator");
  EXPECT_EQ(deps[1].state_type_name, "lumen_tally::stats::calculators::goal_tags::AerialGoalCalculator");
  EXPECT_EQ(deps.back().state_type_name, "lumen_tally::stats::calculators::goal_tags::KickoffGoalCalculator");

  GcWorld world;
  {
    const Result<std::vector<TimelineEventEntry>> none = node->project_timeline_events(world.context());
    ASSERT_TRUE(none) << to_string(none.error());
    EXPECT_TRUE(none->empty());
  }
  world.match_stats.goals = {gc_goal(10.0f, 300, PlayerId::steam(1)), gc_goal(10.0f, 300, std::nullopt)};
  world.demo.events = {gc_tag(1, GoalTagKind::DemoGoal, 1.0f)};
  const Result<std::vector<TimelineEventEntry>> entries = node->project_timeline_events(world.context());
  ASSERT_TRUE(entries) << to_string(entries.error());
  ASSERT_EQ(entries->size(), 2u);
  const TimelineEventRecord& first = (*entries)[0].record;
  const TimelineEventRecord& second = (*entries)[1].record;
  EXPECT_EQ(first.kind, "goal_context");
  EXPECT_EQ(first.status, TimelineEventStatus::Confirmed);
  EXPECT_EQ(first.player, PlayerId::steam(1));
  EXPECT_FALSE(second.player);
  EXPECT_NE(first.id, second.id);
  EXPECT_EQ(first.is_team_0, true);
  EXPECT_EQ(first.ball_position, (trovine::Vector3f{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(first.timing, (TimelineEventTiming{TimelineAt{10.0f, 300}}));
  const GoalContextEvent* tagged = (*entries)[1].payload.get<GoalContextEvent>();
  ASSERT_NE(tagged, nullptr);
  ASSERT_EQ(tagged->tags.size(), 1u);
  EXPECT_EQ(tagged->tags[0].kind, GoalTagKind::DemoGoal);
  EXPECT_TRUE((*entries)[0].payload.get<GoalContextEvent>()->tags.empty());
  // The stored goals stay untagged.
  EXPECT_TRUE(world.match_stats.goals[1].tags.empty());
}

TEST(GoalContextNode, MissingKickoffCalculatorNamesIt) {
  const std::unique_ptr<AnalysisNode> node = make_provider_node<GoalContextState>();
  GcWorld world;
  const Result<std::vector<TimelineEventEntry>> entries = node->project_timeline_events(world.context(false));
  ASSERT_FALSE(entries);
  EXPECT_EQ(to_string(entries.error()).find("analysis node graph error: Missing state "
                                            "lumen_tally::stats::calculators::goal_tags::KickoffGoalCalculator in "
                                            "analysis context") == std::string::npos,
            false)
      << to_string(entries.error());
}

}  // namespace
}  // namespace lumen_tally::goal_context_test
