// The projection's car-mechanic groups: confidence bands per mechanic, the
// quality figures with a non-finite confidence, the movement snapshot and
// the powerslide durations.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "lumen_tally/stats/calculators/movement.hpp"
#include "lumen_tally/stats/calculators/powerslide.hpp"
#include "lumen_tally/stats/nodes/mechanic_groups.hpp"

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

TEST(MechanicGroups, MovementSnapshotCountsEverySegmentOnce) {
  MovementBase base;
  MovementGroup published;
  std::vector<MovementEvent> finished{groups_segment(1, 1, "boost", "low_air", 0.5f)};
  const MovementEvent open = groups_segment(1, 20, "Boost", "ground", 0.25f);
  const std::vector<const MovementEvent*> open_now{&open};
  build_movement_snapshot(base, finished, open_now, published);
  build_movement_snapshot(base, finished, open_now, published);
  const MovementStats& player = published.players.at(groups_steam(1));
  EXPECT_FLOAT_EQ(player.tracked_time, 0.75f);
  EXPECT_FLOAT_EQ(player.time_boost_speed, 0.5f);
  EXPECT_FLOAT_EQ(player.time_slow_speed, 0.25f);  // an unknown text counts as slow
  EXPECT_FLOAT_EQ(player.time_low_air, 0.5f);
  EXPECT_FLOAT_EQ(player.time_on_ground, 0.25f);
  EXPECT_FLOAT_EQ(player.speed_integral, 1500.0f * 0.75f);
  EXPECT_EQ(player.labeled_tracked_time.entries.size(), 2u);
  EXPECT_FLOAT_EQ(published.team_zero.tracked_time, 0.75f);
  EXPECT_FLOAT_EQ(base.group.players.at(groups_steam(1)).tracked_time, 0.5f);  // open segments stay out of the base
}

// Frame after frame the published group equals a snapshot made afresh from
// the same segments, though only the records that may differ are brought
// back to the base: a player whose base grew, whose open segment ended, or
// whose segment ended without reaching the base (the record is dropped).
TEST(MechanicGroups, MovementSnapshotFollowsEveryFrameAsAFreshOne) {
  struct Frame {
    std::vector<MovementEvent> newly_finished;
    std::vector<MovementEvent> open;
  };
  const std::vector<Frame> frames{
      {{}, {groups_segment(1, 1, "boost", "ground", 0.1f), groups_segment(2, 1, "slow", "ground", 0.1f)}},
      {{}, {groups_segment(1, 1, "boost", "ground", 0.2f), groups_segment(2, 1, "slow", "ground", 0.2f),
            groups_segment(11, 2, "supersonic", "high_air", 0.1f)}},
      // Player 1's segment closes into the base; player 2's is gone unclosed.
      {{groups_segment(1, 1, "boost", "ground", 0.3f)}, {groups_segment(11, 2, "supersonic", "high_air", 0.2f)}},
      {{}, {groups_segment(1, 4, "slow", "low_air", 0.1f), groups_segment(11, 2, "supersonic", "high_air", 0.3f)}},
      // Player 11's closes; nothing open.
      {{groups_segment(11, 2, "supersonic", "high_air", 0.4f)}, {}},
      {{}, {}},
  };
  MovementBase base;
  MovementGroup published;
  std::vector<MovementEvent> finished;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    finished.insert(finished.end(), frames[i].newly_finished.begin(), frames[i].newly_finished.end());
    std::vector<const MovementEvent*> open;
    for (const MovementEvent& segment : frames[i].open) open.push_back(&segment);
    build_movement_snapshot(base, finished, open, published);
    MovementBase fresh_base;
    MovementGroup fresh;
    build_movement_snapshot(fresh_base, finished, open, fresh);
    EXPECT_EQ(published.players, fresh.players);
    EXPECT_EQ(published.team_zero, fresh.team_zero);
    EXPECT_EQ(published.team_one, fresh.team_one);
  }
  EXPECT_FALSE(published.players.contains(groups_steam(2)));
}

// A record rebuilt call after call in place (its label list kept, its shape
// remembered) equals a copy of the base with the segments added: while the
// base gains label sets, the segments change bands, add sets the base lacks,
// repeat a set, or are gone.
TEST(MechanicGroups, MovementRebuildInPlaceEqualsACopyPlusTheSegments) {
  struct Call {
    std::vector<MovementEvent> into_base;  // folded before the rebuild
    std::vector<MovementEvent> segments;
  };
  const std::vector<Call> calls{
      {{}, {groups_segment(1, 1, "slow", "ground", 0.1f)}},
      {{}, {groups_segment(1, 1, "slow", "ground", 0.2f)}},
      {{groups_segment(1, 1, "slow", "ground", 0.2f)}, {groups_segment(1, 3, "boost", "ground", 0.1f)}},
      {{}, {groups_segment(1, 3, "boost", "ground", 0.2f), groups_segment(2, 3, "boost", "ground", 0.3f)}},
      {{}, {groups_segment(1, 3, "boost", "high_air", 0.2f), groups_segment(2, 3, "slow", "ground", 0.3f)}},
      {{groups_segment(1, 3, "supersonic", "low_air", 0.5f)}, {groups_segment(2, 5, "slow", "ground", 0.4f)}},
      {{}, {}},
      {{}, {groups_segment(2, 6, "supersonic", "low_air", 0.1f)}},
      {{}, {groups_segment(2, 6, "supersonic", "low_air", 0.2f)}},
  };
  MovementStats base;
  MovementStats rebuilt;
  MovementRebuildShape shape;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    for (const MovementEvent& segment : calls[i].into_base) movement_stats_add_segment(base, segment);
    std::vector<const MovementEvent*> segments;
    for (const MovementEvent& segment : calls[i].segments) segments.push_back(&segment);
    movement_stats_rebuild(rebuilt, &base, segments, &shape);
    MovementStats want = base;
    for (const MovementEvent* segment : segments) movement_stats_add_segment(want, *segment);
    EXPECT_EQ(rebuilt, want);
    MovementStats from_nothing;
    movement_stats_rebuild(from_nothing, nullptr, segments);
    MovementStats zero_plus;
    for (const MovementEvent* segment : segments) movement_stats_add_segment(zero_plus, *segment);
    EXPECT_EQ(from_nothing, zero_plus);
  }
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
