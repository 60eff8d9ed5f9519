// The passing-play and ball-control groups of the module records and their JSON:
// the builders' sums and maxima, the kind-split of the carry group, and the
// module objects with their left-out positions and origins.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "stats/calculators/ball_carry.hpp"
#include "stats/calculators/center.hpp"
#include "stats/calculators/half_volley.hpp"
#include "stats/calculators/pass.hpp"
#include "stats/output/ball_carry_module.hpp"
#include "stats/output/module_record_builders.hpp"
#include "stats/output/passing_play_modules.hpp"

namespace lumen_tally {
namespace passing_play_modules_test {

using trovine::PlayerId;
using trovine::Vector3f;

// Feeds hand-made pass, center, half-volley and carry events to the group builders, then renders
// groups and event lists as module JSON. A group_add_event call folds one event into the player
// and team records of its group. The module_json calls take the group and a separate event list,
// so stats come from the one and event objects from the other, and some tests list events that
// were never added to the group. Object sizes are asserted, so a new JSON member means new counts
// here.
PlayerId passing_module_player(std::uint64_t id) { return trovine::pid::Steam{id}; }

TEST(PassingPlayGroups, CenterAndHalfVolleyRecords) {
  CenterGroup centers;
  CenterEvent c;
  c.player = passing_module_player(1);
  c.is_team_0 = true;
  c.frame = 100;
  c.time = 10.0f;
  c.ball_travel_distance = 900.0f;
  c.ball_advance_distance = 400.0f;
  c.lateral_centering_distance = 600.0f;
  // The last two arguments are the current frame and time, against which the "since" values are
  // measured: 110 - 100 gives the 10 frames expected below.
  center_group_add_event(centers, c, 110, 10.5f);
  c.ball_travel_distance = std::numeric_limits<float>::quiet_NaN();
  center_group_add_event(centers, c, 110, 10.5f);
  const CenterPlayerStats& player = centers.players.at(passing_module_player(1));
  EXPECT_EQ(player.count, 2u);
  EXPECT_EQ(player.longest_center_distance, 900.0f);  // NaN keeps the maximum
  EXPECT_EQ(player.last_center_frame, 100u);
  EXPECT_EQ(player.frames_since_last_center, 10u);
  EXPECT_EQ(centers.team_zero.count, 2u);
  // Only the travel distance of the second event is NaN; its lateral distance is still 600, so the
  // team sum is 600 + 600.
  EXPECT_EQ(centers.team_zero.total_lateral_centering_distance, 1200.0f);
  EXPECT_EQ(centers.team_one.count, 0u);

  HalfVolleyGroup volleys;
  HalfVolleyEvent h;
  h.player = passing_module_player(2);
  h.frame = 50;  // later than the current frame: frames since is 0
  h.time = 5.0f;
  h.ball_speed = 1500.0f;
  // The event lies ahead of the current frame and time, 50 against 40 and 5.0 against 4.0. Both
  // differences must stop at 0; an unsigned 40 - 50 would wrap to a huge frame count.
  half_volley_group_add_event(volleys, h, 40, 4.0f);
  EXPECT_EQ(volleys.players.at(passing_module_player(2)).frames_since_last_half_volley, 0u);
  EXPECT_EQ(volleys.players.at(passing_module_player(2)).time_since_last_half_volley, 0.0f);
  // The event leaves is_team_0 at its default, which files it under team one.
  EXPECT_EQ(volleys.team_one.fastest_ball_speed, 1500.0f);
  EXPECT_EQ(volleys.last_player, passing_module_player(2));
}

TEST(PassingPlayGroups, CarriesAndAirDribblesLandInTheirOwnRecords) {
  BallCarryGroup group;
  BallCarryEvent carry;
  carry.player_id = passing_module_player(1);
  carry.is_team_0 = true;
  carry.duration = 2.0f;
  carry.average_speed = 800.0f;
  // The kind is left at its default here, and that default must count as a carry.
  ball_carry_group_add_event(group, carry);
  BallCarryEvent dribble = carry;
  dribble.kind = BallCarryKind::AirDribble;
  dribble.touch_count = 4;
  dribble.air_dribble_origin = AirDribbleOrigin::WallToAir;
  ball_carry_group_add_event(group, dribble);
  dribble.air_dribble_origin.reset();  // counted in the sums, not in count
  ball_carry_group_add_event(group, dribble);

  EXPECT_EQ(group.carry_team_zero.carry_count, 1u);
  EXPECT_EQ(group.carry_players.at(passing_module_player(1)).longest_carry_time, 2.0f);
  const AirDribbleStats& air = group.air_dribble_players.at(passing_module_player(1));
  // Two air dribbles went in but only the first had an origin, so count and wall_to_air_count stay
  // at 1. The sums take both: 4 + 4 touches and 2.0 + 2.0 seconds.
  EXPECT_EQ(air.count, 1u);
  EXPECT_EQ(air.wall_to_air_count, 1u);
  EXPECT_EQ(air.ground_to_air_count, 0u);
  EXPECT_EQ(air.total_touch_count, 8u);
  EXPECT_EQ(air.max_touch_count, 4u);
  EXPECT_EQ(air.total_time, 4.0f);
  EXPECT_EQ(group.air_dribble_team_zero.count, 1u);
  EXPECT_EQ(group.carry_team_one.carry_count, 0u);
}

TEST(PassingPlayModules, EventObjectsLeaveOutAbsentPositions) {
  PassGroup passes;
  PassEvent pass;
  pass.passer = passing_module_player(1);
  pass.receiver = passing_module_player(2);
  pass.passer_position = Vector3f{1, 2, 3};
  pass.pass_kind = PassKind::FiftyFiftyBackboard;
  pass_group_add_event(passes, pass, 10, 1.0f);
  PassEvent no_positions = pass;
  no_positions.passer_position.reset();
  // Only the first pass was added to the group, yet both are listed, so two event objects appear
  // beside stats for a single pass.
  const PassEvent list[] = {pass, no_positions};
  Result<Json> module = pass_module_json(passes, list);
  ASSERT_TRUE(module.has_value());
  const Json& events = (*module)["events"];
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].size(), 14u);
  EXPECT_FALSE(events[0].contains("receiver_position"));
  EXPECT_EQ(events[0]["passer_position"], Json::array({1.0, 2.0, 3.0}));
  EXPECT_EQ(events[0]["pass_kind"], "fifty_fifty_backboard");
  // One member fewer than the first event: an absent position drops its key and is not written as
  // null.
  EXPECT_EQ(events[1].size(), 13u);
  EXPECT_EQ((*module)["team_zero"].size(), 4u);
  EXPECT_FALSE((*module)["team_zero"].contains("received_pass_count"));
  // Players come out sorted, so the passer, Steam 1, is at index 0 and the receiver, Steam 2, at
  // index 1.
  const Json& receiver = (*module)["player_stats"][1];
  EXPECT_EQ(receiver["stats"]["received_pass_count"], 1);
  // The receiver has completed no pass of its own. Its record still has the key, with null for the
  // missing time.
  EXPECT_TRUE(receiver["stats"]["last_completed_pass_time"].is_null());
  EXPECT_EQ(receiver["stats"].size(), 10u);

  CenterGroup centers;
  CenterEvent center;
  center.player = passing_module_player(3);
  // A position that is present but not finite differs from an absent one: the array stays, and
  // just the infinite component becomes null.
  center.start_ball_position = Vector3f{std::numeric_limits<float>::infinity(), 0, 0};
  const CenterEvent center_list[] = {center};
  Result<Json> center_module = center_module_json(centers, center_list);
  ASSERT_TRUE(center_module.has_value());
  const Json& center_event = (*center_module)["events"][0];
  EXPECT_EQ(center_event.size(), 12u);
  EXPECT_TRUE(center_event["start_ball_position"][0].is_null());
}

TEST(PassingPlayModules, CarryEventsWithAndWithoutOrigin) {
  BallCarryGroup group;
  BallCarryEvent carry;
  carry.player_id = passing_module_player(1);
  BallCarryEvent dribble = carry;
  dribble.kind = BallCarryKind::AirDribble;
  dribble.air_dribble_origin = AirDribbleOrigin::WallToAir;
  const BallCarryEvent list[] = {carry, dribble};
  Result<Json> module = ball_carry_module_json(group, list);
  ASSERT_TRUE(module.has_value());
  const Json& events = (*module)["events"];
  EXPECT_EQ(events[0].size(), 17u);
  EXPECT_EQ(events[0]["kind"], "carry");
  // One more than the carry's 17 members: the origin key exists only when the event has an origin.
  EXPECT_EQ(events[1].size(), 18u);
  EXPECT_EQ(events[1]["kind"], "air_dribble");
  EXPECT_EQ(events[1]["air_dribble_origin"], "wall_to_air");
  EXPECT_EQ((*module)["team_zero"].size(), 10u);  // no labelled counts yet
  // Neither event was added to the group, so the player list is empty even though two events are
  // listed.
  EXPECT_TRUE((*module)["player_stats"].empty());
}

}  // namespace passing_play_modules_test
}  // namespace lumen_tally
