// The whiff group's rules and the whiff module's JSON.

#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "lumen_tally/stats/calculators/whiff.hpp"
#include "stats/output/whiff_module.hpp"

namespace lumen_tally::whiff_module_test {
namespace {

trovine::PlayerId steam(std::uint64_t id) { return trovine::PlayerId(trovine::pid::Steam{id}); }

// Every event is by the same player at frame 300 and 10.0 seconds. Confidence, the disrupting
// player and the position stay unset, which the JSON test needs for its left-out members.
WhiffEvent whiff_test_event(WhiffEventKind kind, float distance, bool aerial = false, bool dodge = false) {
  WhiffEvent e;
  e.kind = kind;
  e.player = steam(7);
  e.time = 10.0f;
  e.frame = 300;
  e.closest_approach_distance = distance;
  e.aerial = aerial;
  e.dodge_active = dodge;
  return e;
}

TEST(WhiffGroup, KindsCountAsTheirRulesSay) {
  WhiffGroup group;
  whiff_group_add_event(group, whiff_test_event(WhiffEventKind::DisruptedAttempt, 50.0f, true), 310, 10.5f);
  // The later events are for the same player, so they update this record and the reference shows
  // their effect.
  const WhiffStats& r = group.players.at(steam(7));
  EXPECT_EQ(r.disrupted_attempt_count, 1u);
  EXPECT_EQ(r.aerial_disrupted_attempt_count, 1u);
  EXPECT_EQ(r.whiff_count, 0u);
  EXPECT_FALSE(r.last_whiff_time);
  EXPECT_FALSE(group.last_player);

  // A whiff counts as either aerial or grounded, 1 + 1 = 2 here, and the dodge count is kept apart
  // from that split.
  whiff_group_add_event(group, whiff_test_event(WhiffEventKind::Whiff, 120.0f, true, true), 310, 10.5f);
  whiff_group_add_event(group, whiff_test_event(WhiffEventKind::Whiff, NAN), 320, 11.0f);
  whiff_group_add_event(group, whiff_test_event(WhiffEventKind::BeatenToBall, 10.0f), 320, 11.0f);
  EXPECT_EQ(r.whiff_count, 2u);
  EXPECT_EQ(r.aerial_whiff_count, 1u);
  EXPECT_EQ(r.grounded_whiff_count, 1u);
  EXPECT_EQ(r.dodge_whiff_count, 1u);
  EXPECT_EQ(r.beaten_to_ball_count, 1u);
  // The disrupted attempt at 50 and the beaten one at 10 were closer, but only whiffs compete for
  // the best distance.
  EXPECT_EQ(r.best_closest_approach_distance, 120.0f);  // the NaN keeps it
  EXPECT_TRUE(std::isnan(*r.last_closest_approach_distance));
  EXPECT_EQ(r.last_whiff_frame, 300u);
  // The last whiff was at frame 300 and was added as seen from frame 320, hence 20.
  EXPECT_EQ(r.frames_since_last_whiff, 20u);
  EXPECT_TRUE(r.is_last_whiff);
  EXPECT_EQ(group.last_player, steam(7));
}

TEST(WhiffModuleJson, OptionalMembersAndKinds) {
  WhiffEvent plain = whiff_test_event(WhiffEventKind::Whiff, 100.0f);
  WhiffEvent disrupted = whiff_test_event(WhiffEventKind::DisruptedAttempt, 80.0f);
  // A confidence that is set but NaN keeps its member and is written as null, while the plain
  // event's unset one leaves no member.
  disrupted.confidence = NAN;
  disrupted.disrupted_by = steam(9);
  WhiffEvent beaten = whiff_test_event(WhiffEventKind::BeatenToBall, 80.0f);
  const WhiffEvent events[] = {plain, disrupted, beaten};
  WhiffGroup group;
  // Only the plain whiff enters the group, though the module gets three events: the player stats
  // come from the group and not from the event list.
  whiff_group_add_event(group, plain, 300, 10.0f);
  Result<Json> module = whiff_module_json(sorted_whiff_player_stats(group.players), events);
  ASSERT_TRUE(module);
  const Json& list = (*module)["events"];
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["kind"], "whiff");
  EXPECT_EQ(list[0]["resolution_reason"], "attempt_classified");
  EXPECT_FALSE(list[0].contains("disrupted_by"));
  EXPECT_FALSE(list[0].contains("confidence"));
  EXPECT_FALSE(list[0].contains("player_position"));
  EXPECT_EQ(list[1]["kind"], "disrupted_attempt");
  EXPECT_TRUE(list[1].contains("confidence"));
  EXPECT_TRUE(list[1]["confidence"].is_null());
  EXPECT_TRUE(list[1].contains("disrupted_by"));
  EXPECT_EQ(list[2]["kind"], "beaten_to_ball");
  const Json& stats = (*module)["player_stats"][0]["stats"];
  EXPECT_EQ(stats["whiff_count"], 1);
  EXPECT_TRUE(stats.contains("labeled_whiff_counts"));
  EXPECT_EQ(stats.size(), 16u);

  Result<Json> empty = whiff_module_json({}, {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE((*empty)["events"].empty());
  // empty() is also true for a JSON null, so is_array is what shows that a list is written without
  // players.
  EXPECT_TRUE((*empty)["player_stats"].is_array());
}

}  // namespace
}  // namespace lumen_tally::whiff_module_test
