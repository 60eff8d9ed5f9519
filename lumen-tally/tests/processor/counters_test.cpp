// Shots, saves and assists from the players' match counters, and the shot
// details the processor hands to the ball-flight prediction.

#include <gtest/gtest.h>

#include <cmath>

#include "lumen_tally/processor/frame_processor.hpp"
#include "processor_harness.hpp"
#include "replay_builder.hpp"

namespace lumen_tally {
namespace {

using testing::ReplayBuilder;
using trovine::PlayerId;
namespace attr = trovine::attr;

constexpr std::string_view kShots = "TAGame.PRI_TA:MatchShots";
constexpr std::string_view kSaves = "TAGame.PRI_TA:MatchSaves";

// Team 0 player 20 (Steam 1), created in frame 0, car 30; ball 5.
ReplayBuilder counter_replay() {
  ReplayBuilder b = ReplayBuilder::standard();
  b.frame(0.0f, 0.0f)
      .team(10)
      .player(20, PlayerId::steam(1), 10)
      .car(30, 20)
      .rigid_body(30, testing::rigid_body_at({0.0f, 4000.0f, 17.0f}, trovine::Vector3f{0.0f, 100.0f, 0.0f}))
      .ball(5);
  return b;
}

TEST(UpdateMatchCounterEvents, OneRecordPerUnitOfRise) {
  struct Case {
    const char* name;
    bool first_value_in_creation_frame;
    std::vector<trovine::AttributeValue> values;  // one update per frame after frame 0
    std::vector<std::size_t> records;             // records of each of those frames
  };
  const Case cases[] = {
      {"2 to 3", false, {attr::Int{2}, attr::Int{3}}, {2, 1}},
      {"0 to 3 in one update", false, {attr::Int{0}, attr::Int{3}}, {0, 3}},
      {"a fall moves the base", false, {attr::Int{3}, attr::Int{1}, attr::Int{2}}, {3, 0, 1}},
      {"first sight on the new actor is only the base", true, {attr::Int{3}}, {1}},
      {"first sight of 1000", false, {attr::Int{1000}}, {256}},
      {"not an Int", false, {attr::Float{3.0f}, attr::Int{1}}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayBuilder b = counter_replay();
    if (c.first_value_in_creation_frame) b.frame_at(0).update(20, kSaves, attr::Int{2});
    for (const trovine::AttributeValue& v : c.values) b.frame().update(20, kSaves, v);
    const trovine::ParsedReplay replay = b.build();
    FrameProcessor p(replay);
    ASSERT_TRUE(testing::run_frames(p, 0, 0).has_value());
    EXPECT_TRUE(p.player_stat_events.empty());
    std::size_t total = 0;
    for (std::size_t i = 0; i < c.records.size(); ++i) {
      ASSERT_TRUE(testing::run_frames(p, i + 1, i + 1).has_value());
      EXPECT_EQ(p.current_frame_player_stat_events.size(), c.records[i]) << "frame " << i + 1;
      total += c.records[i];
    }
    EXPECT_EQ(p.player_stat_events.size(), total);
    for (const PlayerStatEvent& e : p.player_stat_events) {
      EXPECT_EQ(e.kind, PlayerStatKind::Save);
      EXPECT_EQ(e.player, PlayerId::steam(1));
      EXPECT_TRUE(e.is_team_0);
      EXPECT_EQ(e.player_position, (trovine::Vector3f{0.0f, 4000.0f, 17.0f}));
      EXPECT_EQ(e.shot, std::nullopt);
    }
  }
}

TEST(UpdateMatchCounterEvents, ShotsCarryDetailsOnlyWhenTheBallCanBeRead) {
  ReplayBuilder b = counter_replay();
  b.frame(1.0f, 1.0f).update(20, kShots, attr::Int{1});  // the ball has no rigid body yet
  b.frame(2.0f, 1.0f)
      .rigid_body(5, testing::rigid_body_at({0.0f, 4500.0f, 93.0f}, trovine::Vector3f{0.0f, 2000.0f, 0.0f}))
      .update(20, kShots, attr::Int{2});
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p).has_value());
  ASSERT_EQ(p.player_stat_events.size(), 2u);
  EXPECT_EQ(p.player_stat_events[0].shot, std::nullopt);
  const std::optional<ShotDetails>& shot = p.player_stat_events[1].shot;
  ASSERT_TRUE(shot.has_value());
  EXPECT_EQ(shot->ball_location, (trovine::Vector3f{0.0f, 4500.0f, 93.0f}));
  // The car's body was replicated 2 s before the shot (moving at 100 along
  // y): it is sampled at the shot frame's time.
  EXPECT_EQ(shot->shooter_car_location, (trovine::Vector3f{0.0f, 4200.0f, 17.0f}));
  EXPECT_EQ(shot->shooter_car_speed, 100.0f);
  EXPECT_EQ(shot->shooter_car_ball_distance, std::sqrt(300.0f * 300.0f + 76.0f * 76.0f));
  EXPECT_EQ(shot->distance_to_goal_line, 620.0f);
  EXPECT_EQ(shot->goal_alignment, 1.0f);
}

// The four outcomes of a shot's flight, each from a ball state put into the
// replay and read back by the processor at the shot frame (team 0 attacks
// the goal at y = +5120). Older replays store locations and velocities in
// other units; the last case checks that the prediction starts from the
// normalised body.
TEST(BuildShotDetails, PredictsTheFlightFromTheProcessorsState) {
  struct Crossing {
    std::uint8_t kind;  // 1 on target
    bool from_free_flight;
  };
  struct Case {
    const char* name;
    std::optional<std::int32_t> net_version;
    trovine::Vector3f location;
    trovine::Vector3f velocity;
    std::optional<Crossing> crossing;
    std::optional<std::uint8_t> outcome;
  };
  const Case cases[] = {
      {"straight in", 10, {0.0f, 4000.0f, 93.0f}, {0.0f, 2000.0f, 0.0f}, Crossing{1, false}, kFlightEntersGoal},
      {"over the crossbar", 10, {0.0f, 3500.0f, 900.0f}, {0.0f, 2000.0f, 300.0f}, Crossing{0, false},
       kFlightHitsBackWall},
      // The post turns the ball back; only the collision-free flight crosses.
      {"off the post", 10, {967.755f, 4000.0f, 300.0f}, {0.0f, 2000.0f, 0.0f}, Crossing{1, true},
       kFlightHitsPostOrCrossbar},
      {"moving away", 10, {0.0f, 0.0f, 93.0f}, {0.0f, -500.0f, 0.0f}, std::nullopt, std::nullopt},
      {"straight in, legacy units", std::nullopt, {0.0f, 40.0f, 0.93f}, {0.0f, 200.0f, 0.0f}, Crossing{1, false},
       kFlightEntersGoal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayBuilder b = counter_replay();
    b.net_version(c.net_version);
    b.frame(1.0f, 1.0f).rigid_body(5, testing::rigid_body_at(c.location, c.velocity)).update(20, kShots, attr::Int{1});
    const trovine::ParsedReplay replay = b.build();
    FrameProcessor p(replay);
    ASSERT_TRUE(testing::run_frames(p).has_value());
    ASSERT_EQ(p.player_stat_events.size(), 1u);
    const std::optional<ShotDetails>& shot = p.player_stat_events[0].shot;
    ASSERT_TRUE(shot.has_value());
    const float scale = c.net_version ? 1.0f : 100.0f;
    EXPECT_EQ(shot->ball_location, (trovine::Vector3f{c.location.x * scale, c.location.y * scale, c.location.z * scale}));
    ASSERT_EQ(shot->goal_line_crossing.has_value(), c.crossing.has_value());
    if (c.crossing) {
      EXPECT_EQ(shot->goal_line_crossing->kind, c.crossing->kind);
      EXPECT_EQ(shot->goal_line_crossing->from_free_flight, c.crossing->from_free_flight);
      EXPECT_EQ(shot->goal_line_crossing->y, 5120.0f);
    }
    ASSERT_EQ(shot->flight_outcome.has_value(), c.outcome.has_value());
    if (c.outcome) {
      EXPECT_EQ(shot->flight_outcome->kind, *c.outcome);
    }
  }
}

}  // namespace
}  // namespace lumen_tally
