// State timelines, the rotation roles with their sticky first man, the
// positioning path split, closest-to-ball tracker and depth roles, and the
// projection groups rebuilt from the spans.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/calculators/frame_components.hpp"
#include "lumen_tally/stats/calculators/live_play.hpp"
#include "lumen_tally/stats/calculators/player_slots.hpp"
#include "lumen_tally/stats/calculators/player_state_timeline.hpp"
#include "lumen_tally/stats/calculators/positioning.hpp"
#include "lumen_tally/stats/calculators/rotation.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "lumen_tally/stats/output/rotation_module.hpp"
#include "lumen_tally/stats/timeline_event.hpp"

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

TEST(PlayerSlots, SlotsLastTheMatchAndRanksFollowPlayerOrder) {
  calculators_detail::PlayerSlots slots;
  const auto frame_of = [](std::vector<PlayerId> ids) {
    std::vector<PlayerFrame> players(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) players[i].player_id = ids[i];
    return players;
  };
  const auto first = slots.assign(frame_of({kPosSteam2, kPosSteam1}));
  EXPECT_EQ(std::vector<std::uint32_t>(first.begin(), first.end()), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_LT(slots.rank(1), slots.rank(0));
  // Reordered, one left and a new player met: the old slots stay, the ranks
  // renumber in debug-text order (the Epic id first).
  const auto second = slots.assign(frame_of({kPosSteam1, kPosEpic}));
  EXPECT_EQ(std::vector<std::uint32_t>(second.begin(), second.end()), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(slots.rank(2), 0u);
  EXPECT_EQ(slots.rank(1), 1u);
  EXPECT_EQ(slots.rank(0), 2u);
  EXPECT_EQ(slots.find(kPosSteam3), calculators_detail::PlayerSlots::kNone);
  // Ids of one kind and number but other text never share a slot.
  EXPECT_NE(slots.slot_of(PlayerId::epic("b")), slots.find(kPosEpic));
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
    calculator.update_frame(info, gameplay, ball, players, events, live);
  }
  RotationRole role(const PlayerId& p) const { return calculator.role_of(p).role; }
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
  EXPECT_EQ(s.calculator.role_of(kPosSteam1).play_depth, PlayDepth::LevelWithPlay);
  // Two of three expected: still no roles.
  s.place({{kPosSteam1, 500}, {kPosSteam2, 900}});
  s.step();
  EXPECT_TRUE(s.calculator.role_timeline.open.empty());
  // dt 0 changes nothing.
  s.place({{kPosSteam1, 500}, {kPosSteam2, 900}, {kPosSteam3, 2000}});
  s.step(0.0f);
  EXPECT_TRUE(s.calculator.role_timeline.open.empty());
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

// The timeline lists each stream by player, a player's closed spans in
// closing order before its open one, as ordered_state_events orders them;
// a player first met in a later stream takes its place among the others.
TEST(PositioningCalculator, TimelineSpansComeInTheStreamsPlayerOrder) {
  PositioningCalculator c;
  const auto span = [](const PlayerId& player, std::uint64_t frame) {
    FieldThirdEvent e;
    e.player = player;
    e.frame = frame;
    e.end_frame = frame;
    return e;
  };
  for (const auto& [player, frame] : std::vector<std::pair<PlayerId, std::uint64_t>>{
           {kPosSteam2, 1}, {kPosEpic, 2}, {kPosSteam1, 3}, {kPosSteam2, 4}, {kPosSteam1, 5}, {kPosEpic, 6}}) {
    c.field_third.finished.push_back(span(player, frame));
  }
  c.field_third.open.emplace(kPosSteam1, span(kPosSteam1, 7));
  c.field_third.open.emplace(kPosEpic, span(kPosEpic, 8));
  // Steam 3 appears only here, after Steam 1 and 2 in player order.
  BallDepthEvent depth;
  for (const auto& [player, frame] : std::vector<std::pair<PlayerId, std::uint64_t>>{
           {kPosSteam3, 1}, {kPosSteam1, 2}, {kPosSteam3, 3}, {kPosEpic, 4}}) {
    depth.player = player;
    depth.frame = frame;
    c.ball_depth.finished.push_back(depth);
  }
  depth.player = kPosSteam2;
  depth.frame = 5;
  c.ball_depth.open.emplace(kPosSteam2, depth);

  const Result<std::vector<TimelineEventEntry>> entries = c.project_timeline_events(AnalysisContext{});
  ASSERT_TRUE(entries.has_value());
  const auto listed = [&](std::string_view kind) {
    std::vector<std::pair<std::uint64_t, bool>> out;
    for (const TimelineEventEntry& e : *entries) {
      if (e.record.kind != kind) continue;
      out.emplace_back(std::get<TimelineRange>(e.record.timing).start_frame,
                       e.record.status == TimelineEventStatus::Finalized);
    }
    return out;
  };
  const auto expected = [](const auto& ordered) {
    std::vector<std::pair<std::uint64_t, bool>> out;
    for (const auto& item : ordered) out.emplace_back(item.event->frame, item.finalized);
    return out;
  };
  EXPECT_EQ(listed("field_third"), expected(c.field_third.ordered_state_events()));
  EXPECT_EQ(listed("ball_depth"), expected(c.ball_depth.ordered_state_events()));
  // Epic first, then Steam 1, 2, 3.
  EXPECT_EQ(listed("ball_depth"), (std::vector<std::pair<std::uint64_t, bool>>{
                                      {4, true}, {2, true}, {5, false}, {1, true}, {3, true}}));
}

}  // namespace
}  // namespace lumen_tally
