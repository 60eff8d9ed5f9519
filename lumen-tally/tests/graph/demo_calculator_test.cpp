// The demolition calculator on hand-built frames: detailed records preferred
// over the per-frame pairs, the 9-frame repeat rule, teams as last seen, and
// its timeline points.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/demo.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"

namespace lumen_tally {
namespace demo_calculator_test {

using trovine::PlayerId;
using trovine::Vector3f;

PlayerId steam(std::uint64_t id) { return trovine::pid::Steam{id}; }

struct DemoScene {
  DemoCalculator calculator;
  FrameInfo info;
  PlayerFrameState players;
  FrameEventsState events;

  void player(std::uint64_t id, bool team_zero) {
    PlayerFrame p;
    p.player_id = steam(id);
    p.is_team_0 = team_zero;
    players.players.push_back(p);
  }
  void record(std::uint64_t attacker, std::uint64_t victim, std::uint64_t frame) {
    DemolishRecord r;
    r.attacker = steam(attacker);
    r.victim = steam(victim);
    r.frame = frame;
    r.time = static_cast<float>(frame) / 30.0f;
    r.attacker_position = Vector3f{1, 2, 3};
    r.victim_position = Vector3f{4, 5, 6};
    events.demolishes.push_back(r);
  }
  void pair(std::uint64_t attacker, std::uint64_t victim) {
    events.demolish_pairs.push_back(DemolishPair{steam(attacker), steam(victim)});
  }
  // Runs frame `frame` and clears the frame's events.
  void step(std::uint64_t frame) {
    info.frame_number = frame;
    info.time = static_cast<float>(frame) / 30.0f;
    assign_player_slots(players);
    calculator.update_frame(info, players, events);
    events = FrameEventsState{};
  }
};

TEST(DemoCalculator, RepeatRuleOnDetailedRecords) {
  struct Case {
    std::uint64_t second_frame;
    std::vector<std::uint64_t> expected_frames;
  };
  const Case cases[] = {
      {105, {100}},       // within 9 frames: the same demolition
      {108, {100}},       // the last suppressed frame
      {109, {100, 109}},  // 9 frames later: a new one
      {95, {100}},        // an earlier frame counts as no gap
  };
  for (const Case& c : cases) {
    DemoScene s;
    s.record(1, 2, 100);
    s.step(100);
    s.record(1, 2, c.second_frame);
    s.step(c.second_frame + 1);
    std::vector<std::uint64_t> frames;
    for (const DemolitionEvent& e : s.calculator.events) frames.push_back(e.frame);
    EXPECT_EQ(frames, c.expected_frames) << "second report at " << c.second_frame;
  }
}

TEST(DemoCalculator, EveryFrameReportRefreshesTheSuppression) {
  DemoScene s;
  for (std::uint64_t f = 100; f < 140; f += 5) {
    s.record(1, 2, f);
    s.step(f);
  }
  ASSERT_EQ(s.calculator.events.size(), 1u);
  // The reverse pair is a different demolition.
  s.record(2, 1, 141);
  s.step(141);
  EXPECT_EQ(s.calculator.events.size(), 2u);
}

TEST(DemoCalculator, PairsGiveOneEventOnTheirFirstFrameOnly) {
  DemoScene s;
  s.player(1, true);
  s.player(2, false);
  s.pair(1, 2);
  s.step(10);
  s.pair(1, 2);
  s.step(11);
  s.pair(1, 2);
  s.step(12);
  ASSERT_EQ(s.calculator.events.size(), 1u);
  const DemolitionEvent& e = s.calculator.events[0];
  EXPECT_EQ(e.frame, 10u);
  EXPECT_FLOAT_EQ(e.time, 10.0f / 30.0f);
  EXPECT_EQ(e.attacker, steam(1));
  EXPECT_EQ(e.victim, steam(2));
  EXPECT_EQ(e.attacker_is_team_0, std::optional<bool>(true));
  EXPECT_EQ(e.victim_is_team_0, std::optional<bool>(false));
  EXPECT_FALSE(e.attacker_position.has_value());
  EXPECT_FALSE(e.victim_position.has_value());
  // Absent for a frame, then back after the repeat window: a new demolition.
  s.step(13);
  s.pair(1, 2);
  s.step(30);
  EXPECT_EQ(s.calculator.events.size(), 2u);
}

TEST(DemoCalculator, DetailedRecordsWinOverPairsAndStillSetThePreviousPairs) {
  DemoScene s;
  s.record(1, 2, 50);
  s.pair(1, 2);
  s.pair(3, 4);  // listed beside a detailed record: not reported this frame
  s.step(50);
  ASSERT_EQ(s.calculator.events.size(), 1u);
  EXPECT_EQ(s.calculator.events[0].attacker_position, (Vector3f{1, 2, 3}));
  EXPECT_EQ(s.calculator.events[0].victim_position, (Vector3f{4, 5, 6}));
  // Next frame (3, 4) was a previous pair, so it gives nothing; (1, 2) too.
  s.pair(1, 2);
  s.pair(3, 4);
  s.step(51);
  EXPECT_EQ(s.calculator.events.size(), 1u);
}

TEST(DemoCalculator, TeamsAreTheLastSeenAndAbsentForUnknownPlayers) {
  DemoScene s;
  s.player(1, true);
  s.step(1);
  s.players.players.clear();
  s.player(1, false);  // switched team
  s.record(1, 9, 5);
  s.step(5);
  ASSERT_EQ(s.calculator.events.size(), 1u);
  EXPECT_EQ(s.calculator.events[0].attacker_is_team_0, std::optional<bool>(false));
  EXPECT_EQ(s.calculator.events[0].victim_is_team_0, std::nullopt);
  // Never cleared: the player is remembered after leaving the frame.
  s.players.players.clear();
  s.step(6);
  const std::uint32_t slot = s.players.find_slot(steam(1));
  ASSERT_LT(slot, s.calculator.team_by_slot.size());
  EXPECT_EQ(s.calculator.team_by_slot[slot], std::optional<bool>(false));
}

}  // namespace demo_calculator_test
}  // namespace lumen_tally
