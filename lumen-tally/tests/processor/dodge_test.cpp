// Hit-team touch records and dodge-refresh events.

#include <gtest/gtest.h>

#include "lumen_tally/processor/frame_processor.hpp"
#include "processor_harness.hpp"
#include "replay_builder.hpp"

namespace lumen_tally {
namespace {

using testing::ReplayBuilder;
using trovine::PlayerId;
namespace attr = trovine::attr;
// These tests check how the frame processor turns ball, weld and dodge-counter updates into touch
// records and dodge-refresh events. Each scripts a small replay with the builder, feeds chosen
// frames to a FrameProcessor and reads its event lists. The current-frame lists hold what the last
// processed frame produced, while touch_events and dodge_refresh_events accumulate over the run.
// The processor carries weld holders and counter values from frame to frame, so frames have to be
// run in order from 0.
constexpr std::optional<std::uint8_t> no_hit = std::nullopt;

TEST(UpdateHitTeamTouches, OneTeamRecordPerHitTeamByteOfZeroOrOne) {
  ReplayBuilder b = ReplayBuilder::standard();
  b.frame(0.0f, 0.0f).ball(5);
  // Of the four updates only Byte 1 and the final Byte 0 give records, in the order sent: team
  // one, then team zero. Byte 2 names neither team, and the Int 0 carries a valid number in the
  // wrong attribute type.
  b.frame(0.5f, 0.5f)
      .update(5, names::kHitTeamNum, attr::Byte{1})
      .update(5, names::kHitTeamNum, attr::Byte{2})
      .update(5, names::kHitTeamNum, attr::Int{0})
      .update(5, names::kHitTeamNum, attr::Byte{0});
  b.frame(1.0f, 0.5f);
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p, 0, 1).has_value());
  ASSERT_EQ(p.current_frame_touch_events.size(), 2u);
  // Frame 0 produced no touch, so after frame 1 the per-frame list and the accumulated list must
  // match.
  EXPECT_EQ(p.current_frame_touch_events, p.touch_events);
  EXPECT_FALSE(p.touch_events[0].is_team_0);
  EXPECT_TRUE(p.touch_events[1].is_team_0);
  EXPECT_EQ(p.touch_events[1].frame, 1u);
  EXPECT_EQ(p.touch_events[1].time, 0.5f);
  EXPECT_EQ(p.touch_events[1].player, std::nullopt);
  // A frame without a hit-team update must clear the per-frame list but leave the accumulated one
  // at two.
  ASSERT_TRUE(testing::run_frames(p, 2, 2).has_value());
  EXPECT_TRUE(p.current_frame_touch_events.empty());
  EXPECT_EQ(p.touch_events.size(), 2u);
}

// Player steam 1 of team zero drives car 30, whose weld pickup is actor 42;
// steam 2 and 3 of team one drive cars 31 and 32, with pickups 40 and 41;
// the ball is actor 5.
ReplayBuilder weld_scene() {
  constexpr std::string_view kWeldPickup = "Archetypes.SpecialPickups.SpecialPickup_Football";
  ReplayBuilder b = ReplayBuilder::standard();
  b.frame(0.0f, 0.0f)
      .one_and_two_players()
      .car(30, 20)
      .car(31, 21)
      .car(32, 22)
      .ball(5)
      .spawn(40, kWeldPickup)
      .update(40, names::kComponentVehicle, testing::active_actor(31))
      .spawn(41, kWeldPickup)
      .update(41, names::kComponentVehicle, testing::active_actor(32))
      .spawn(42, kWeldPickup)
      .update(42, names::kComponentVehicle, testing::active_actor(30));
  return b;
}

// Some game modes weld the ball to a car's pickup; the game then stops
// sending the ball's body, so the record names the car's player.
TEST(UpdateHitTeamTouches, NamesThePlayerWhoseCarHoldsTheBall) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::int32_t, bool>> welds;  // pickup actor, holds the ball
    std::uint8_t hit_team;
    std::optional<PlayerId> expected;
  };
  // A player is named only if exactly one car of the hitting team holds the ball. With pickups 40
  // and 41 both claiming it for team one, the record stays but its player is empty.
  const Case cases[] = {
      {"team one's car holds it", {{40, true}}, 1, PlayerId::steam(2)},
      {"the other team's hit", {{40, true}}, 0, std::nullopt},
      {"released again", {{40, false}}, 1, std::nullopt},
      {"two cars of the team claim it", {{40, true}, {41, true}}, 1, std::nullopt},
      {"no weld at all", {}, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReplayBuilder b = weld_scene();
    // This frame is added even when the case has no welds, so the hit falls in frame 2 for every
    // case.
    testing::FrameBuilder weld = b.frame();
    for (const auto& [pickup, holds] : c.welds) {
      weld.update(pickup, names::kWeldedBall, holds ? testing::active_actor(5) : testing::active_actor(-1, false));
    }
    // The hit comes one frame after the weld, so the player has to be found from weld state kept
    // from the earlier frame.
    b.frame().update(5, names::kHitTeamNum, attr::Byte{c.hit_team});
    const trovine::ParsedReplay replay = b.build();
    FrameProcessor p(replay);
    ASSERT_TRUE(testing::run_frames(p, 0, 2).has_value());
    ASSERT_EQ(p.current_frame_touch_events.size(), 1u);
    EXPECT_EQ(p.current_frame_touch_events[0].is_team_0, c.hit_team == 0);
    EXPECT_EQ(p.current_frame_touch_events[0].player, c.expected);
  }
}

// A car that takes the welded ball straight from another car's weld touched
// it, though no byte update shows that when the two are teammates.
TEST(UpdateHitTeamTouches, ATakeoverOfTheWeldIsTheTakersTouch) {
  struct Step {
    std::vector<std::pair<std::int32_t, bool>> welds;  // pickup actor, holds the ball
    // Initialisation is positional, so a case that states its expected records fills this slot
    // first, with no_hit if no byte is sent. A step that leaves out the records expects none.
    std::optional<std::uint8_t> hit_team = std::nullopt;
    // The frame's records: player and team zero.
    std::vector<std::pair<std::optional<PlayerId>, bool>> want = {};
  };
  const PlayerId zero = PlayerId::steam(1), one = PlayerId::steam(2), teammate = PlayerId::steam(3);
  // A takeover needs an earlier holder: the first grab, a resent weld and a grab after a release
  // give no record. A byte update in the takeover frame must not add a second one. With two takers
  // at once nothing is recorded until 41 lets go, which leaves 42 as the one taker, although 40
  // never sent a release.
  const struct {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"a teammate takes it, the holder's release in the same frame",
       {{{{40, true}}}, {{{40, false}, {41, true}}, no_hit, {{teammate, false}}}, {{{41, false}}}}},
      {"a teammate takes it, the release a frame later",
       {{{{40, true}}}, {{{41, true}}, no_hit, {{teammate, false}}}, {{{40, false}}}, {{{41, false}}}}},
      {"the grab of a free ball, a resent weld, a release",
       {{{{40, true}}}, {{{40, true}}}, {{{40, false}}}, {{{41, true}}}}},
      {"the other team takes it with a byte update naming them",
       {{{{40, true}}}, {{{40, false}, {42, true}}, std::uint8_t{0}, {{zero, true}}}}},
      {"the other team takes it with no byte update",
       {{{{40, true}}}, {{{40, false}, {42, true}}, no_hit, {{zero, true}}}}},
      {"two takers at once",
       {{{{40, true}}}, {{{41, true}, {42, true}}}, {{{41, false}}, no_hit, {{zero, true}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReplayBuilder b = weld_scene();
    for (const Step& step : c.steps) {
      testing::FrameBuilder f = b.frame();
      for (const auto& [pickup, holds] : step.welds) {
        f.update(pickup, names::kWeldedBall, holds ? testing::active_actor(5) : testing::active_actor(-1, false));
      }
      if (step.hit_team) f.update(5, names::kHitTeamNum, attr::Byte{*step.hit_team});
    }
    const trovine::ParsedReplay replay = b.build();
    FrameProcessor p(replay);
    // Frame 0 only sets the scene, so step k is replayed as frame k + 1.
    ASSERT_TRUE(testing::run_frames(p, 0, 0).has_value());
    for (std::size_t k = 0; k < c.steps.size(); ++k) {
      SCOPED_TRACE(k);
      ASSERT_TRUE(testing::run_frames(p, k + 1, k + 1).has_value());
      std::vector<std::pair<std::optional<PlayerId>, bool>> got;
      for (const TouchRecord& r : p.current_frame_touch_events) {
        EXPECT_EQ(r.frame, k + 1);
        got.emplace_back(r.player, r.is_team_0);
      }
      // Comparing the whole list also catches surplus records, such as a duplicate for one
      // takeover.
      EXPECT_EQ(got, c.steps[k].want);
    }
  }
}

TEST(UpdateDodgeRefreshes, OneEventPerUnitOfRiseFromTheLastValue) {
  ReplayBuilder b = ReplayBuilder::standard();
  b.frame(0.0f, 0.0f)
      .team(10, testing::kTeam1)
      .player(20, PlayerId::steam(1), 10)
      .car(30, 20)
      .rigid_body(30, testing::rigid_body_at({1.0f, 2.0f, 3.0f}));
  const std::int32_t values[] = {3, 5, 0, 1, 1001};
  // Each value gets its own frame, so 3 arrives in frame 1 and 1001 in frame 5.
  for (std::int32_t v : values) b.frame().update(30, names::kDodgesRefreshedCounter, attr::Int{v});
  // A car without a player is skipped.
  b.frame().spawn(31, testing::kCarObject).update(31, names::kDodgesRefreshedCounter, attr::Int{9});
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);

  // The first value, 3, is only a baseline. The rise to 5 gives events 4 and 5; the fall to 0
  // gives none but becomes the new baseline, so the next 1 counts as one rise. The entry for frame
  // 5 is a placeholder, as that frame is checked separately in the loop.
  const std::vector<std::vector<std::int32_t>> expected_per_frame = {{}, {}, {4, 5}, {}, {1}, {}, {}};
  for (std::size_t frame = 0; frame < expected_per_frame.size(); ++frame) {
    SCOPED_TRACE(frame);
    ASSERT_TRUE(testing::run_frames(p, frame, frame).has_value());
    std::vector<std::int32_t> counters;
    for (const DodgeRefreshEvent& e : p.current_frame_dodge_refresh_events) counters.push_back(e.counter_value);
    if (frame == 5) {
      // A jump of 1000 gives 256 events ending at the new value.
      ASSERT_EQ(counters.size(), 256u);
      // The cap drops the oldest values of the rise: from 1 to 1001 the events run from 746 to
      // 1001.
      EXPECT_EQ(counters.front(), 1001 - 255);
      EXPECT_EQ(counters.back(), 1001);
      continue;
    }
    EXPECT_EQ(counters, expected_per_frame[frame]);
  }
  ASSERT_EQ(p.dodge_refresh_events.size(), 2u + 1u + 256u);
  // The event for value 4 in frame 2 takes its position from the body sent back in frame 0, the
  // last one known for the car.
  const DodgeRefreshEvent& first = p.dodge_refresh_events[0];
  EXPECT_EQ(first.player, PlayerId::steam(1));
  EXPECT_EQ(first.player_position, (trovine::Vector3f{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(first.frame, 2u);
  EXPECT_FALSE(first.is_team_0);
}

TEST(CounterIncrease, SaturatesAndLimitsToTheRecordCap) {
  EXPECT_EQ(counter_increase(2, 3), 1);
  EXPECT_EQ(counter_increase(3, 1), 0);
  EXPECT_EQ(counter_increase(0, 1000), 256);
  // The true difference, 4294967295, does not fit in 32 signed bits, so a plain int subtraction
  // would overflow before the cap could apply.
  EXPECT_EQ(counter_increase(INT32_MIN, INT32_MAX), 256);
  EXPECT_EQ(counter_increase(INT32_MAX, INT32_MIN), 0);
}

}  // namespace
}  // namespace lumen_tally
