// State timelines, the rotation roles with their sticky first man, the
// positioning path split, closest-to-ball tracker and depth roles, and the
// module record groups rebuilt from the spans.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/player_state_timeline.hpp"
#include "stats/calculators/positioning.hpp"
#include "stats/calculators/rotation.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/output/rotation_module.hpp"

namespace lumen_tally {
namespace {

using trovine::PlayerId;
using trovine::Vector3f;

const PlayerId kPosEpic = PlayerId::epic("a");
const PlayerId kPosSteam1 = PlayerId::steam(1);
const PlayerId kPosSteam2 = PlayerId::steam(2);
const PlayerId kPosSteam3 = PlayerId::steam(3);

TEST(PlayerStateTimeline, ExtendDisplaceAndCloseAllInPlayerOrder) {
  PlayerStateTimeline<FieldHalfState> t;
  t.record_state(kPosSteam1, FieldHalfState::Defensive, 0.0f, 0.1f, 1, 0.1f, Vector3f{1, 2, 3}, true);
  t.record_state(kPosSteam1, FieldHalfState::Defensive, 0.1f, 0.2f, 2, 0.1f, std::nullopt, true);
  // Same state: one span, its duration the sum of the pieces, the last position.
  ASSERT_EQ(t.open.size(), 1u);
  const auto& span = t.open.at(kPosSteam1);
  EXPECT_EQ(span.frame, 1u);
  EXPECT_EQ(span.end_frame, 2u);
  EXPECT_EQ(span.duration, 0.1f + 0.1f);
  EXPECT_FALSE(span.player_position.has_value());
  // Another state displaces it as it stood.
  t.record_state(kPosSteam1, FieldHalfState::Offensive, 0.2f, 0.3f, 3, 0.1f, std::nullopt, true);
  ASSERT_EQ(t.finished.size(), 1u);
  EXPECT_EQ(t.finished[0].end_time, 0.2f);
  t.record_state(kPosEpic, FieldHalfState::Offensive, 0.2f, 0.3f, 3, 0.1f, std::nullopt, false);
  // Open spans listed after each player's closed ones, players in order (Epic first).
  const auto ordered = t.ordered_state_events();
  ASSERT_EQ(ordered.size(), 3u);
  EXPECT_EQ(ordered[0].event->player, kPosEpic);
  EXPECT_FALSE(ordered[0].finalized);
  EXPECT_TRUE(ordered[1].finalized);
  EXPECT_FALSE(ordered[2].finalized);
  t.close_all_states();
  EXPECT_TRUE(t.open.empty());
  ASSERT_EQ(t.finished.size(), 3u);
  EXPECT_EQ(t.finished[1].player, kPosEpic);
  EXPECT_EQ(t.finished[2].player, kPosSteam1);
  t.close_state(kPosSteam1);  // nothing open: no change
  EXPECT_EQ(t.finished.size(), 3u);
}

// The slot calls remember each slot's open span; whatever else touches the
// timeline in between (player calls, closing all, a copy) they must give the
// spans the player calls give.
TEST(PlayerStateTimeline, SlotCallsMatchPlayerCallsAcrossClosesAndCopies) {
  struct Step {
    int op;  // 0 record by slot, 1 close by slot, 2 record by player, 3 close by player, 4 close all, 5 copy
    std::uint32_t slot;
    FieldHalfState state;
  };
  const PlayerId ids[] = {kPosSteam1, kPosEpic};
  const std::vector<Step> steps = {
      {0, 0, FieldHalfState::Defensive}, {0, 1, FieldHalfState::Offensive}, {0, 0, FieldHalfState::Defensive},
      {1, 1, {}},                        {1, 1, {}},                        {0, 1, FieldHalfState::Defensive},
      {3, 0, {}},                        {0, 0, FieldHalfState::Offensive}, {2, 0, FieldHalfState::Defensive},
      {0, 0, FieldHalfState::Defensive}, {4, 0, {}},                        {0, 0, FieldHalfState::Offensive},
      {5, 0, {}},                        {0, 0, FieldHalfState::Offensive}, {0, 1, FieldHalfState::Offensive},
      {1, 0, {}},                        {0, 0, FieldHalfState::Defensive},
      // Closing all twice, then slot closes and records of the closed slots.
      {4, 0, {}},                        {4, 0, {}},                        {1, 1, {}},
      {0, 1, FieldHalfState::Offensive}, {0, 0, FieldHalfState::Defensive}, {3, 1, {}},
      {0, 1, FieldHalfState::Defensive},
  };
  PlayerStateTimeline<FieldHalfState> by_slot;
  PlayerStateTimeline<FieldHalfState> by_player;
  std::uint64_t frame = 0;
  for (const Step& step : steps) {
    ++frame;
    const float t0 = static_cast<float>(frame);
    const PlayerId& id = ids[step.slot];
    switch (step.op) {
      case 0:
        by_slot.record_state(step.slot, id, step.state, t0, t0 + 1, frame, 1.0f, std::nullopt, true);
        break;
      case 1:
        by_slot.close_state(step.slot, id);
        break;
      case 2:
        by_slot.record_state(id, step.state, t0, t0 + 1, frame, 1.0f, std::nullopt, true);
        break;
      case 3:
        by_slot.close_state(id);
        break;
      case 4:
        by_slot.close_all_states();
        by_player.close_all_states();
        continue;
      case 5: {
        // The copy carries on; the original (whose spans it points into) goes away.
        PlayerStateTimeline<FieldHalfState> copy = by_slot;
        by_slot = PlayerStateTimeline<FieldHalfState>{};
        by_slot = copy;
        continue;
      }
    }
    if (step.op == 0 || step.op == 2) {
      by_player.record_state(id, step.state, t0, t0 + 1, frame, 1.0f, std::nullopt, true);
    } else {
      by_player.close_state(id);
    }
  }
  EXPECT_EQ(by_slot.finished, by_player.finished);
  EXPECT_EQ(by_slot.open_in_player_order(), by_player.open_in_player_order());
}

// A rotation frame script: 3v3, team one far away, players placed by their
// horizontal distance to the ball at the origin.
struct RotationScript {
  RotationCalculator calculator;
  FrameInfo info;
  GameplayState gameplay;
  BallFrameState ball;
  PlayerFrameState players;
  FrameEventsState events;
  LivePlayState live{true, LivePlayPhase::Live};

  RotationScript() {
    gameplay.team_zero_player_count = 3;
    gameplay.team_one_player_count = 0;
    ball.ball = trovine::RigidBody{};
  }
  void place(const std::vector<std::pair<PlayerId, float>>& at) {
    players.players.clear();
    for (const auto& [id, x] : at) {
      PlayerFrame p;
      p.player_id = id;
      p.is_team_0 = true;
      trovine::RigidBody body;
      body.location = Vector3f{x, 0, 17};
      p.rigid_body = body;
      players.players.push_back(p);
    }
  }
  void step(float dt = 0.1f) {
    info.frame_number += 1;
    info.dt = dt;
    info.time += dt;
    assign_player_slots(players);
    calculator.update_frame(info, gameplay, ball, players, events, live);
  }
  PlayerRotationRole role_of(const PlayerId& p) const { return calculator.role_of(players.find_slot(p)); }
  RotationRole role(const PlayerId& p) const { return role_of(p).role; }
};

TEST(RotationCalculator, StickyFirstManSwitchesAfterTheChallengeTime) {
  RotationScript s;
  s.place({{kPosSteam1, 500}, {kPosSteam2, 900}, {kPosSteam3, 2000}});
  s.step();
  EXPECT_EQ(s.role(kPosSteam1), RotationRole::FirstMan);
  EXPECT_EQ(s.role(kPosSteam2), RotationRole::SecondMan);
  EXPECT_EQ(s.role(kPosSteam3), RotationRole::ThirdMan);
  EXPECT_TRUE(s.calculator.first_man_changes.empty());  // a start records no change
  // Player 2 clearly nearest (300 vs 700): challenger, not yet first man.
  s.place({{kPosSteam1, 700}, {kPosSteam2, 300}, {kPosSteam3, 2000}});
  for (int i = 0; i < 3; ++i) {
    s.step();
    EXPECT_EQ(s.role(kPosSteam1), RotationRole::FirstMan) << i;
    EXPECT_EQ(s.role(kPosSteam2), RotationRole::SecondMan) << i;
  }
  s.step();  // 0.4 s >= 0.35 s
  EXPECT_EQ(s.role(kPosSteam2), RotationRole::FirstMan);
  EXPECT_EQ(s.role(kPosSteam1), RotationRole::SecondMan);
  ASSERT_EQ(s.calculator.first_man_changes.size(), 1u);
  EXPECT_EQ(s.calculator.first_man_changes[0].previous_first_man, kPosSteam1);
  EXPECT_EQ(s.calculator.first_man_changes[0].next_first_man, kPosSteam2);
  // Within 250 uu of each other: everyone ambiguous, the holder kept.
  s.place({{kPosSteam1, 800}, {kPosSteam2, 1000}, {kPosSteam3, 2000}});
  s.step();
  EXPECT_EQ(s.role(kPosSteam1), RotationRole::Ambiguous);
  EXPECT_EQ(s.role(kPosSteam3), RotationRole::Ambiguous);
  EXPECT_EQ(s.calculator.team_zero_first_man.holder, kPosSteam2);
  // A goal frame while live: not counted, spans closed, trackers reset.
  s.events.goals.resize(1);
  s.step();
  s.events.goals.clear();
  EXPECT_TRUE(s.calculator.role_timeline.open.empty());
  EXPECT_FALSE(s.calculator.team_zero_first_man.holder.has_value());

  const RotationGroup group = rotation_group_rebuild(s.calculator);
  EXPECT_EQ(group.team_zero.first_man_changes_for_team, 1u);
  EXPECT_EQ(group.team_zero.rotation_count, 1u);
  EXPECT_EQ(group.players.at(kPosSteam1).lost_first_man_count, 1u);
  EXPECT_EQ(group.players.at(kPosSteam2).became_first_man_count, 1u);
  EXPECT_EQ(group.players.at(kPosSteam1).current_role_state, RotationRole::Ambiguous);
}

TEST(RotationCalculator, IncompleteTeamsAndDemolitionsGiveNoRoles) {
  RotationScript s;
  s.place({{kPosSteam1, 500}, {kPosSteam2, 900}, {kPosSteam3, 2000}});
  s.step();
  ASSERT_EQ(s.calculator.role_timeline.open.size(), 3u);
  // A demolished member: the team's spans close and roles become unknown,
  // play depth kept.
  s.events.demolish_pairs.push_back(DemolishPair{kPosEpic, kPosSteam3});
  s.step();
  s.events.demolish_pairs.clear();
  EXPECT_TRUE(s.calculator.role_timeline.open.empty());
  EXPECT_EQ(s.role(kPosSteam1), RotationRole::Unknown);
  EXPECT_EQ(s.role_of(kPosSteam1).play_depth, PlayDepth::LevelWithPlay);
  // Two of three expected: still no roles.
  s.place({{kPosSteam1, 500}, {kPosSteam2, 900}});
  s.step();
  EXPECT_TRUE(s.calculator.role_timeline.open.empty());
  // dt 0 changes nothing.
  s.place({{kPosSteam1, 500}, {kPosSteam2, 900}, {kPosSteam3, 2000}});
  s.step(0.0f);
  EXPECT_TRUE(s.calculator.role_timeline.open.empty());
  // Complete again: roles again; then a member demolished again: closed and
  // unknown again.
  s.step();
  ASSERT_EQ(s.calculator.role_timeline.open.size(), 3u);
  EXPECT_EQ(s.role(kPosSteam1), RotationRole::FirstMan);
  s.events.demolish_pairs.push_back(DemolishPair{kPosEpic, kPosSteam2});
  s.step();
  s.events.demolish_pairs.clear();
  EXPECT_TRUE(s.calculator.role_timeline.open.empty());
  EXPECT_EQ(s.role(kPosSteam1), RotationRole::Unknown);
  EXPECT_EQ(s.role(kPosSteam3), RotationRole::Unknown);
}

TEST(RotationGroup, FirstManSpansCloserThanTheGapAreOneStint) {
  struct Case {
    float second_start;
    float longest;
    std::uint32_t stints;
  };
  for (const Case& c : {Case{12.2f, 2.0f + 0.8f, 1}, Case{12.5f, 2.0f, 2}}) {
    RotationGroup group = rotation_group_new(0.35f);
    RotationRoleEvent a;
    a.player = kPosSteam1;
    a.state = RotationRole::FirstMan;
    a.time = 10.0f;
    a.end_time = 12.0f;
    a.duration = 2.0f;
    RotationRoleEvent b = a;
    b.time = c.second_start;
    b.end_time = 13.0f;
    b.duration = 0.8f;
    rotation_group_add_role_event(group, a);
    rotation_group_add_role_event(group, b);
    const RotationPlayerStats& r = group.players.at(kPosSteam1);
    EXPECT_EQ(r.first_man_stint_count, c.stints) << c.second_start;
    EXPECT_FLOAT_EQ(r.longest_first_man_stint_time, c.longest) << c.second_start;
    EXPECT_FLOAT_EQ(r.time_first_man, 2.8f);
  }
}

TEST(PositioningPathSpans, SplitWhereThePathCrossesABoundary) {
  const float half[] = {0.0f};
  const float thirds[] = {-2300.0f, 2300.0f};
  ZoneSpans h = path_zone_spans(-100.0f, 300.0f, half);
  ASSERT_EQ(h.count, 2);
  EXPECT_EQ(h.zone[0], 0);
  EXPECT_FLOAT_EQ(h.fraction[0], 0.25f);
  EXPECT_FLOAT_EQ(h.fraction[1], 0.75f);
  // Both third boundaries in one frame, going down: three spans summing to 1.
  ZoneSpans t = path_zone_spans(3000.0f, -3000.0f, thirds);
  ASSERT_EQ(t.count, 3);
  EXPECT_EQ(t.zone[0], 2);
  EXPECT_EQ(t.zone[1], 1);
  EXPECT_EQ(t.zone[2], 0);
  EXPECT_FLOAT_EQ(t.fraction[0] + t.fraction[1] + t.fraction[2], 1.0f);
  // On a boundary and not moving: one span in the upper zone.
  ZoneSpans still = path_zone_spans(2300.0f, 2300.0f, thirds);
  ASSERT_EQ(still.count, 1);
  EXPECT_EQ(still.zone[0], 2);
  // A path from a non-number (zone 0) walks up and ends.
  ZoneSpans nan_start = path_zone_spans(std::numeric_limits<float>::quiet_NaN(), 3000.0f, thirds);
  EXPECT_EQ(nan_start.zone[nan_start.count - 1], 2);
}

TEST(PositioningClosestTracker, HolderKeptWithinTheMarginAndReplacedAfterTheTime) {
  ClosestToBallTracker tracker;
  std::vector<ClosestCandidate> c = {{&kPosSteam1, 1000.0f}, {&kPosSteam2, 1200.0f}};
  EXPECT_EQ(update_closest_tracker(tracker, c, 0.1f, 100.0f, 0.2f), 0u);
  c[1].distance = 901.0f;  // closer by 99: no challenge
  EXPECT_EQ(update_closest_tracker(tracker, c, 0.1f, 100.0f, 0.2f), 0u);
  EXPECT_FALSE(tracker.challenger.has_value());
  c[1].distance = 800.0f;
  EXPECT_EQ(update_closest_tracker(tracker, c, 0.1f, 100.0f, 0.2f), 0u);
  EXPECT_EQ(update_closest_tracker(tracker, c, 0.1f, 100.0f, 0.2f), 1u);
  EXPECT_EQ(tracker.holder, kPosSteam2);
  c[0].distance = c[1].distance = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(update_closest_tracker(tracker, c, 0.1f, 100.0f, 0.2f).has_value());
  EXPECT_EQ(tracker.holder, kPosSteam2);
}

// A positioning frame script: team zero's players at given depths (y), the
// ball at the centre.
struct PositioningScript {
  PositioningCalculator calculator;
  FrameInfo info;
  GameplayState gameplay;
  BallFrameState ball;
  PlayerFrameState players;
  FrameEventsState events;

  PositioningScript() { ball.ball = trovine::RigidBody{}; }
  void place(const std::vector<std::pair<PlayerId, float>>& depths) {
    players.players.clear();
    for (const auto& [id, y] : depths) {
      PlayerFrame p;
      p.player_id = id;
      p.is_team_0 = true;
      trovine::RigidBody body;
      body.location = Vector3f{0, y, 17};
      p.rigid_body = body;
      players.players.push_back(p);
    }
    gameplay.team_zero_player_count = depths.size();
  }
  void step(bool live = true, float dt = 0.1f) {
    info.frame_number += 1;
    info.dt = dt;
    info.time += dt;
    assign_player_slots(players);
    calculator.update_frame(info, gameplay, ball, players, events, std::nullopt, live);
  }
  std::uint8_t role(const PlayerId& p) const {
    for (const PositioningFrameSample& s : calculator.frame_samples()) {
      if (s.player == p) return s.depth_role;
    }
    return 254;
  }
};

TEST(PositioningCalculator, DepthRolesFromTheTeamsDepthSpread) {
  PositioningScript s;
  s.place({{kPosSteam1, -2000}, {kPosSteam2, -1000}, {kPosSteam3, 0}});
  s.step();
  EXPECT_EQ(s.role(kPosSteam1), static_cast<std::uint8_t>(DepthRole::MostBack));
  EXPECT_EQ(s.role(kPosSteam2), static_cast<std::uint8_t>(DepthRole::Mid));
  EXPECT_EQ(s.role(kPosSteam3), static_cast<std::uint8_t>(DepthRole::MostForward));
  s.place({{kPosSteam1, -2000}, {kPosSteam2, -1000}, {kPosSteam3, 0}, {kPosEpic, -500}});
  s.step();
  EXPECT_EQ(s.role(kPosSteam2), static_cast<std::uint8_t>(DepthRole::Other));
  EXPECT_EQ(s.role(kPosEpic), static_cast<std::uint8_t>(DepthRole::Other));
  // Fewer entries than the team's count: nobody has teammates.
  s.place({{kPosSteam1, -2000}, {kPosSteam2, -1000}});
  s.gameplay.team_zero_player_count = 3;
  s.step();
  EXPECT_EQ(s.role(kPosSteam1), static_cast<std::uint8_t>(DepthRole::NoTeammates));
}

// The distance sums are kept by slot from a player's first tracked frame: a
// player listed without a car before them names no sums, and the sums stay
// with their player through a reordered list.
TEST(PositioningCalculator, DistanceSumsBelongToTheTrackedPlayersSlots) {
  PositioningScript s;
  s.place({{kPosSteam1, -2000}, {kPosSteam2, -1000}});
  s.players.players[0].rigid_body.reset();
  s.step();
  s.place({{kPosSteam2, -1000}, {kPosSteam1, -2000}});
  s.players.players[1].rigid_body.reset();
  s.step(true, 0.5f);
  ASSERT_EQ(s.calculator.distance_sums.size(), 2u);
  EXPECT_FALSE(s.calculator.distance_sums[s.players.find_slot(kPosSteam1)].player.has_value());
  const auto& tracked = s.calculator.distance_sums[s.players.find_slot(kPosSteam2)];
  EXPECT_EQ(tracked.player, kPosSteam2);
  EXPECT_NEAR(tracked.sums.sum_distance_to_ball, std::sqrt(1000.0f * 1000.0f + 17.0f * 17.0f) * 0.6f, 0.1f);
}

// A player listed twice is not its own teammate: each member sums the
// distances to the members of other players, over the count of members less
// one, and the player's sample keeps what its last entry was given.
TEST(PositioningCalculator, TeammateDistancesLeaveOutThePlayersOwnEntries) {
  PositioningScript s;
  const auto car = [](const PlayerId& id, Vector3f at) {
    PlayerFrame p;
    p.player_id = id;
    p.is_team_0 = true;
    trovine::RigidBody body;
    body.location = at;
    p.rigid_body = body;
    return p;
  };
  s.players.players = {car(kPosSteam1, {0, 0, 0}), car(kPosSteam2, {300, 400, 0}), car(kPosSteam1, {300, 1400, 0})};
  s.gameplay.team_zero_player_count = 2;
  s.step();
  std::optional<float> first;
  std::optional<float> second;
  for (const PositioningFrameSample& sample : s.calculator.frame_samples()) {
    if (sample.player == kPosSteam1) first = sample.teammate_distance;
    if (sample.player == kPosSteam2) second = sample.teammate_distance;
  }
  EXPECT_EQ(first, 1000.0f / 2.0f);
  EXPECT_EQ(second, (500.0f + 1000.0f) / 2.0f);
}

// Frame by frame, the closest-to-ball marks are those of three trackers
// (all cars, each team's) updated by update_closest_tracker over the frame's
// candidates, and a tracked car's possession is whether it is the possessor's:
// through holders demolished or leaving, a stop of play, a reordered list,
// a possessor who joins the list only after taking the ball, and a mark
// handed over from outside.
TEST(PositioningCalculator, ClosestMarksAndPossessionFollowTheFrameByFrameRules) {
  struct Car {
    PlayerId id;
    bool team_zero = true;
  };
  const PlayerId kLate = PlayerId::steam(9);
  std::vector<Car> cars = {{kPosSteam1, true}, {kPosSteam2, true}, {kPosEpic, true},
                           {kPosSteam3, false}, {PlayerId::steam(4), false}};
  PositioningCalculator c;
  ClosestToBallTracker all, zero, one;
  FrameInfo info;
  GameplayState gameplay;
  gameplay.team_zero_player_count = 3;
  gameplay.team_one_player_count = 3;
  BallFrameState ball;
  ball.ball = trovine::RigidBody{};
  std::uint32_t seed = 12345;
  const auto next = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  std::size_t switches = 0;
  std::optional<PlayerId> last_holder;
  // One state for the run, so that the players keep their slots.
  PlayerFrameState players;
  for (int frame = 0; frame < 60; ++frame) {
    if (frame == 30) cars.push_back({kLate, false});  // joins while possessing
    if (frame == 40) std::swap(cars[0], cars[3]);     // the list reordered
    const bool live = frame != 20;
    std::optional<PlayerId> possessor;
    if (frame >= 10 && frame < 25) possessor = cars[1].id;
    if (frame >= 25) possessor = kLate;
    players.players.clear();
    FrameEventsState events;
    for (std::size_t i = 0; i < cars.size(); ++i) {
      PlayerFrame p;
      p.player_id = cars[i].id;
      p.is_team_0 = cars[i].team_zero;
      if (!(i == 2 && frame >= 45 && frame < 50)) {  // a car without a body for a while
        trovine::RigidBody body;
        body.location = Vector3f{2000.0f * next() - 1000.0f, 2000.0f * next() - 1000.0f, 300.0f * next()};
        p.rigid_body = body;
      }
      players.players.push_back(p);
    }
    if (frame % 7 == 3) events.demolish_pairs.push_back(DemolishPair{cars[3].id, cars[frame % 3].id});
    if (frame == 35) {
      // The mark handed to another player from outside, in both.
      const auto other = std::find_if(cars.begin(), cars.end(), [&](const Car& car) {
        return car.team_zero && !(zero.holder && *zero.holder == car.id);
      });
      ASSERT_NE(other, cars.end());
      zero.holder = other->id;
      c.team_zero_closest = zero;
    }
    info.frame_number += 1;
    info.dt = 0.1f;
    info.time += 0.1f;
    assign_player_slots(players);
    c.update_frame(info, gameplay, ball, players, events, possessor, live);
    if (!live) {
      all.reset();
      zero.reset();
      one.reset();
      continue;
    }
    // The reference: candidates by entry, from the frame as given.
    const auto demolished = [&](const PlayerFrame& p) {
      for (const DemolishPair& pair : events.demolish_pairs) {
        if (pair.victim == p.player_id) return true;
      }
      return false;
    };
    const auto distance = [&](const PlayerFrame& p) {
      const Vector3f& a = p.rigid_body->location;
      const Vector3f& b = ball.ball->location;
      const float dx = a.x - b.x;
      const float dy = a.y - b.y;
      const float dz = a.z - b.z;
      return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    std::map<std::string, std::pair<bool, bool>> expected;  // team, absolute
    std::map<std::string, std::uint8_t> expected_possession;
    std::vector<ClosestCandidate> everyone;
    for (const PlayerFrame& p : players.players) {
      expected[trovine::player_id_debug(p.player_id)] = {false, false};
      if (demolished(p) || !p.rigid_body) continue;
      everyone.push_back({&p.player_id, distance(p)});
      expected_possession[trovine::player_id_debug(p.player_id)] = !possessor ? 2 : *possessor == p.player_id ? 0 : 1;
    }
    if (const auto k = update_closest_tracker(all, everyone, info.dt, c.closest_switch_margin, c.closest_switch_time)) {
      expected[trovine::player_id_debug(*everyone[*k].player)].second = true;
    } else {
      all.reset();
    }
    for (const bool team_zero : {true, false}) {
      ClosestToBallTracker& tracker = team_zero ? zero : one;
      std::vector<ClosestCandidate> team;
      for (const PlayerFrame& p : players.players) {
        if (p.is_team_0 != team_zero || demolished(p) || !p.rigid_body) continue;
        team.push_back({&p.player_id, distance(p)});
      }
      if (team.empty()) {
        tracker.reset();
        continue;
      }
      if (const auto k = update_closest_tracker(tracker, team, info.dt, c.closest_switch_margin, c.closest_switch_time)) {
        expected[trovine::player_id_debug(*team[*k].player)].first = true;
      }
    }
    if (zero.holder != last_holder) ++switches;
    last_holder = zero.holder;
    for (const PositioningFrameSample& sample : c.frame_samples()) {
      const std::string key = trovine::player_id_debug(sample.player);
      EXPECT_EQ(sample.closest_to_ball_team, expected[key].first) << "frame " << frame << " " << key;
      EXPECT_EQ(sample.closest_to_ball_absolute, expected[key].second) << "frame " << frame << " " << key;
      if (sample.activity == 0) {
        EXPECT_EQ(sample.possession, expected_possession[key]) << "frame " << frame << " " << key;
      }
    }
    EXPECT_EQ(c.absolute_closest, all) << "frame " << frame;
    EXPECT_EQ(c.team_zero_closest, zero) << "frame " << frame;
    EXPECT_EQ(c.team_one_closest, one) << "frame " << frame;
  }
  EXPECT_GT(switches, 3u);  // the script does move the mark around
}

// A sample shows only what its frame gave it: whatever a player's tracked
// frame set is gone once the player has no car, or is demolished.
TEST(PositioningCalculator, SamplesHoldOnlyTheirOwnFramesValues) {
  PositioningScript s;
  s.place({{kPosSteam1, -2400}, {kPosSteam2, 0}});
  s.step();
  s.step();
  const auto sample_of = [&](const PlayerId& p) {
    for (const PositioningFrameSample& sample : s.calculator.frame_samples()) {
      if (sample.player == p) return sample;
    }
    ADD_FAILURE() << "no sample";
    return PositioningFrameSample{};
  };
  const auto expect_cleared = [&](const PositioningFrameSample& sample, std::uint8_t activity) {
    EXPECT_EQ(sample.activity, activity);
    EXPECT_FALSE(sample.distance_to_ball.has_value());
    EXPECT_FALSE(sample.teammate_distance.has_value());
    EXPECT_EQ(sample.third_segments.count, 0);
    EXPECT_EQ(sample.half_segments.count, 0);
    EXPECT_EQ(sample.depth_segments.count, 0);
    EXPECT_EQ(sample.depth_role, 255);
    EXPECT_FALSE(sample.closest_to_ball_team || sample.closest_to_ball_absolute || sample.farthest_from_ball);
    EXPECT_EQ(sample.possession, 2);
  };
  ASSERT_EQ(sample_of(kPosSteam1).activity, 0);
  ASSERT_TRUE(sample_of(kPosSteam1).distance_to_ball.has_value());
  // The same list, Steam 1 without a car: untracked.
  s.players.players[0].rigid_body.reset();
  s.step();
  expect_cleared(sample_of(kPosSteam1), 2);
  EXPECT_FALSE(sample_of(kPosSteam1).position.has_value());
  s.step();
  expect_cleared(sample_of(kPosSteam1), 2);
  // Back with a car, then demolished with it.
  s.place({{kPosSteam1, -2400}, {kPosSteam2, 0}});
  s.step();
  ASSERT_EQ(sample_of(kPosSteam1).activity, 0);
  s.events.demolish_pairs.push_back(DemolishPair{kPosSteam2, kPosSteam1});
  s.step();
  s.events.demolish_pairs.clear();
  expect_cleared(sample_of(kPosSteam1), 1);
  EXPECT_TRUE(sample_of(kPosSteam1).position.has_value());
  s.step();
  EXPECT_EQ(sample_of(kPosSteam1).activity, 0);
  EXPECT_TRUE(sample_of(kPosSteam1).distance_to_ball.has_value());
}

TEST(PositioningCalculator, StreamsCloseOutsideLivePlayAndTimesAddUp) {
  PositioningScript s;
  s.place({{kPosSteam1, -2400}, {kPosSteam2, 0}});
  s.step(true, 0.0f);  // first frame: only the locations are stored
  EXPECT_TRUE(s.calculator.activity.open.empty());
  s.step();
  s.place({{kPosSteam1, -2200}, {kPosSteam2, 0}});  // crosses into the neutral third
  s.step();
  ASSERT_EQ(s.calculator.field_third.finished.size(), 1u);
  const FieldThirdEvent& defensive = s.calculator.field_third.finished[0];
  EXPECT_EQ(defensive.state, FieldThirdState::Defensive);
  EXPECT_FLOAT_EQ(defensive.duration, 0.1f + 0.05f);
  s.step(false);  // play stops: everything closes
  EXPECT_TRUE(s.calculator.activity.open.empty());
  EXPECT_TRUE(s.calculator.field_third.open.empty());
  float third = 0.0f;
  float tracked = 0.0f;
  for (const auto& e : s.calculator.field_third.finished) {
    if (e.player == kPosSteam1) third += e.duration;
  }
  for (const auto& e : s.calculator.activity.finished) {
    if (e.player == kPosSteam1) tracked += e.duration;
  }
  EXPECT_NEAR(third, tracked, 1e-6f);
  EXPECT_NEAR(tracked, 0.2f, 1e-6f);
}

}  // namespace
}  // namespace lumen_tally
