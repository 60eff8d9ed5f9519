// The goal-tag modules' JSON: {"events": [...]} with one {goal_index, tag}
// object per stored tag, in stored order, and nothing else.

#include <gtest/gtest.h>

#include <vector>

#include <nlohmann/json.hpp>

#include "stats/calculators/goal_tag.hpp"
#include "stats/output/goal_tag_module.hpp"
#include "lumen_tally/stats/output/module_registry.hpp"

namespace lumen_tally::goal_tag_module_test {
namespace {

// Compares the module's JSON as text, so an extra, missing or reordered member fails the test just
// as a wrong value does. Tags are passed straight in as a list, with no group to fold them into.
// The second test asks the module registry for each goal-tag name.
TEST(GoalTagModule, EventsInStoredOrderAndNothingElse) {
  const Result<Json> empty = goal_tag_module_json({});
  ASSERT_TRUE(empty) << to_string(empty.error());
  EXPECT_EQ(empty->dump(), R"({"events":[]})");

  // The goal with the higher index is stored first, so output sorted by goal index would fail.
  GoalTagEvent later;
  later.goal_index = 3;
  later.tag.kind = GoalTagKind::BumpGoal;
  later.tag.metadata.confidence = 0.5f;
  later.tag.metadata.performer = GoalTagPerformer::Teammate;
  later.tag.metadata.related_events = {{GoalTagEventStream::Bump, 7}};
  GoalTagEvent earlier;
  earlier.goal_index = 1;
  // The metadata is left at its defaults: the expected text then has confidence 1.0 and neither a
  // performer nor related events.
  earlier.tag.kind = GoalTagKind::BumpGoal;
  const std::vector<GoalTagEvent> events{later, earlier};
  const Result<Json> module = goal_tag_module_json(events);
  ASSERT_TRUE(module) << to_string(module.error());
  // Keys are alphabetical within each object, so index precedes stream. The adjacent raw strings
  // join into one text.
  EXPECT_EQ(module->dump(),
            R"({"events":[{"goal_index":3,"tag":{"kind":"bump_goal","metadata":{"confidence":0.5,)"
            R"("performer":"teammate","related_events":[{"index":7,"stream":"bump"}]}}},)"
            R"({"goal_index":1,"tag":{"kind":"bump_goal","metadata":{"confidence":1.0}}}]})");
}

TEST(GoalTagModule, AllNineteenInTheDefaultList) {
  for (std::string_view name :
       {"aerial_goal", "high_aerial_goal", "long_distance_goal", "own_half_goal", "empty_net_goal",
        "counter_attack_goal", "sustained_pressure_goal", "kickoff_goal", "flick_goal", "ceiling_shot_goal",
        "double_tap_goal", "one_timer_goal", "passing_goal", "air_dribble_goal", "flip_reset_goal",
        "flip_into_ball_goal", "bump_goal", "demo_goal", "half_volley_goal"}) {
    // The name is printed on failure, and the loop goes on to the remaining names.
    EXPECT_TRUE(builtin_module_available(name)) << name;
  }
}

}  // namespace
}  // namespace lumen_tally::goal_tag_module_test
