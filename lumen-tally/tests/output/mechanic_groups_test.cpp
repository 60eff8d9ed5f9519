// The module records' car-mechanic groups: confidence bands per mechanic, the
// quality figures with a non-finite confidence, the movement records and
// the powerslide durations.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "stats/calculators/movement.hpp"
#include "stats/calculators/powerslide.hpp"
#include "stats/nodes/mechanic_groups.hpp"

namespace lumen_tally {
namespace mechanic_groups_test {

using trovine::PlayerId;

PlayerId groups_steam(std::uint64_t id) { return trovine::pid::Steam{id}; }

TEST(MechanicGroups, ConfidenceBandsAndQuality) {
  // 0.76 is high for wavedashes and speed flips, standard for half flips.
  WavedashGroup wavedash;
  HalfFlipGroup half_flip;
  mechanic_group_add_event(wavedash, groups_steam(1), 10, 1.0f, 0.76f, kWavedashHighConfidence, 12, 1.5f);
  mechanic_group_add_event(half_flip, groups_steam(1), 10, 1.0f, 0.76f, kHalfFlipHighConfidence, 12, 1.5f);
  EXPECT_EQ(wavedash.players.at(groups_steam(1)).high_confidence_count, 1u);
  EXPECT_EQ(half_flip.players.at(groups_steam(1)).high_confidence_count, 0u);
  const WavedashStats& first = wavedash.players.at(groups_steam(1));
  EXPECT_EQ(first.frames_since_last_wavedash, 2u);
  EXPECT_FLOAT_EQ(*first.time_since_last_wavedash, 0.5f);
  EXPECT_TRUE(first.is_last_wavedash);

  // Non-finite confidences are counted (as standard) but leave the
  // record's best and cumulative quality finite.
  SpeedFlipGroup speed_flip;
  mechanic_group_add_event(speed_flip, groups_steam(1), 20, 2.0f, 0.8f, kSpeedFlipHighConfidence, 20, 2.0f);
  mechanic_group_add_event(speed_flip, groups_steam(1), 40, 3.0f, std::nanf(""), kSpeedFlipHighConfidence, 40, 3.0f);
  mechanic_group_add_event(speed_flip, groups_steam(1), 60, 4.0f, std::numeric_limits<float>::infinity(),
                           kSpeedFlipHighConfidence, 60, 4.0f);
  mechanic_group_add_event(speed_flip, groups_steam(2), 80, 5.0f, 0.75f, kSpeedFlipHighConfidence, 80, 5.0f);
  const SpeedFlipStats& one = speed_flip.players.at(groups_steam(1));
  EXPECT_EQ(one.count, 3u);
  EXPECT_EQ(one.high_confidence_count, 2u);  // 0.8 and +inf
  EXPECT_FLOAT_EQ(one.best_quality, 0.8f);
  EXPECT_FLOAT_EQ(one.cumulative_quality, 0.8f);
  EXPECT_FALSE(one.is_last_speed_flip);  // the later event of player 2 took the flag
  EXPECT_TRUE(speed_flip.players.at(groups_steam(2)).is_last_speed_flip);
  EXPECT_EQ(speed_flip.players.at(groups_steam(2)).high_confidence_count, 1u);
}

MovementEvent groups_segment(std::uint64_t id, std::uint64_t frame, const char* speed_band, const char* height_band,
                             float dt) {
  MovementEvent e;
  e.player = groups_steam(id);
  e.frame = frame;
  e.is_team_0 = id < 10;
  e.dt = dt;
  e.speed = 1500.0f;
  e.distance = 750.0f * dt;
  e.speed_band = speed_band;
  e.height_band = height_band;
  return e;
}

TEST(MechanicGroups, MovementSegmentsFillTheBandTimesOfPlayerAndTeam) {
  MovementGroup group;
  movement_group_add_segment(group, groups_segment(1, 1, "boost", "low_air", 0.5f));
  movement_group_add_segment(group, groups_segment(1, 20, "Boost", "ground", 0.25f));
  const MovementStats& player = group.players.at(groups_steam(1));
  EXPECT_FLOAT_EQ(player.tracked_time, 0.75f);
  EXPECT_FLOAT_EQ(player.time_boost_speed, 0.5f);
  EXPECT_FLOAT_EQ(player.time_slow_speed, 0.25f);  // an unknown text counts as slow
  EXPECT_FLOAT_EQ(player.time_low_air, 0.5f);
  EXPECT_FLOAT_EQ(player.time_on_ground, 0.25f);
  EXPECT_FLOAT_EQ(player.speed_integral, 1500.0f * 0.75f);
  EXPECT_EQ(player.labeled_tracked_time.entries.size(), 2u);
  EXPECT_EQ(group.team_zero, player);
  EXPECT_EQ(group.team_one, MovementStats{});
}

TEST(MechanicGroups, PowerslideCountsPressesAndHeldTimeInPlay) {
  PowerslideWork work;
  PowerslideGroup group;
  PowerslideEvent on;
  on.player = groups_steam(1);
  on.is_team_0 = true;
  on.active = true;
  PowerslideEvent off = on;
  off.active = false;
  // Pressed before play: sliding, nothing counted.
  powerslide_group_update(work, group, 0.016f, std::vector<PowerslideEvent>{on}, false);
  EXPECT_EQ(group.players.at(groups_steam(1)).press_count, 0u);
  // In play: held frames add time, no press.
  powerslide_group_update(work, group, 0.016f, {}, true);
  powerslide_group_update(work, group, 0.016f, {}, true);
  // Off and on again in one frame: the press and its step count.
  powerslide_group_update(work, group, 0.016f, std::vector<PowerslideEvent>{off, on}, true);
  powerslide_group_update(work, group, 0.016f, std::vector<PowerslideEvent>{off}, true);
  powerslide_group_update(work, group, 0.016f, {}, true);
  const PowerslideStats& player = group.players.at(groups_steam(1));
  EXPECT_EQ(player.press_count, 1u);
  EXPECT_FLOAT_EQ(player.total_duration, 0.048f);
  EXPECT_EQ(group.team_zero, player);
}

}  // namespace mechanic_groups_test
}  // namespace lumen_tally
