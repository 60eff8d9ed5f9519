// The rush, territorial-pressure, ball-zone, possession, loose-possession,
// controlled-play and player-possession calculators on hand-built frames.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "lumen_tally/processor/touch_record.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/ball_zone.hpp"
#include "stats/calculators/controlled_play.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/loose_possession.hpp"
#include "stats/calculators/player_possession.hpp"
#include "stats/calculators/possession.hpp"
#include "stats/calculators/possession_state.hpp"
#include "stats/calculators/rush.hpp"
#include "stats/calculators/territorial_pressure.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"

namespace lumen_tally {
namespace possession_family_test {

using trovine::PlayerId;
using trovine::Vector3f;

// A frame interval exact in binary, so that sums of intervals are exact.
constexpr float kDt = 1.0f / 32.0f;

PlayerId steam(std::uint64_t id) { return trovine::pid::Steam{id}; }

// The finish steps of these nodes read no state.
const AnalysisContext kNoStates;

// Sets the location alone; the rest of the body keeps its defaults, so these scenes describe
// positions and no motion.
trovine::RigidBody body_at(float x, float y, float z) {
  trovine::RigidBody body;
  body.location = Vector3f{x, y, z};
  return body;
}

// Cars differ only in y, the axis along which the teams attack. Team zero attacks towards +y and
// team one towards -y.
PlayerFrame car(std::uint64_t id, bool team_zero, float y) {
  PlayerFrame p;
  p.player_id = steam(id);
  p.is_team_0 = team_zero;
  p.rigid_body = body_at(0.0f, y, 17.0f);
  return p;
}

// Frame and time are given separately and nothing ties them together, so a caller has to keep them
// consistent with the frame in which it hands over the touch.
TouchRecord touch_of(std::uint64_t id, bool team_zero, std::uint64_t frame, float time) {
  TouchRecord t;
  t.player = steam(id);
  t.is_team_0 = team_zero;
  t.frame = frame;
  t.time = time;
  return t;
}

// ---- Rushes

struct RushScene {
  // The inputs live in the scene and go to the calculator again on each step, so a change made by
  // a test, such as a moved ball or a demolition, stays in force until it is replaced.
  RushCalculator calculator;
  FrameInfo info;
  GameplayState gameplay;
  BallFrameState ball;
  PlayerFrameState players;
  FrameEventsState events;
  PossessionState possession;
  LivePlayState live{true, LivePlayPhase::Live};

  // The calculator drops a rush while the ball has not been hit since the kickoff, so the scene
  // starts with the hit already made.
  RushScene() { gameplay.ball_has_been_hit = true; }
  // Frame n at n * kDt with the given team in possession after it.
  void step(std::uint64_t n, std::optional<bool> team) {
    info.frame_number = n;
    info.time = static_cast<float>(n) * kDt;
    // The old team must be saved before the new one overwrites it. In the other order both fields
    // would be equal on every step and no change of possession could be seen.
    possession.previous_team_is_team_0 = possession.current_team_is_team_0;
    possession.current_team_is_team_0 = team;
    calculator.update_frame(info, gameplay, ball, players, events, possession, live);
  }
};

TEST(RushCalculator, ShapesOfHandBuiltRushes) {
  struct Case {
    const char* what;
    bool team_zero;
    float ball_y;
    std::vector<PlayerFrame> cars;
    std::optional<RushShape> shape;
  };
  // The cases pin three limits from both sides. The ball must be at least 128 on the attackers'
  // own side of halfway. An attacker may trail the ball by up to 900: 3900 against 3000 counts,
  // -2901 against -2000 is 901 and does not. A defender must be at least 150 ahead of the ball:
  // 2850 against 3000 counts, 2851 is only 149 ahead and does not.
  const Case cases[] = {
      {"2 v 1", true, -2000.0f, {car(1, true, -2500), car(2, true, -1000), car(9, false, 500)}, RushShape{2, 1}},
      {"ball too close to halfway", true, -100.0f,
       {car(1, true, -2500), car(2, true, -1000), car(9, false, 500)}, std::nullopt},
      {"ball exactly at the limit", true, -128.0f,
       {car(1, true, -500), car(2, true, -1000), car(9, false, 500)}, RushShape{2, 1}},
      {"attacker too far behind", true, -2000.0f,
       {car(1, true, -2901), car(2, true, -1000), car(9, false, 500)}, std::nullopt},
      {"defender level with the ball", true, -2000.0f,
       {car(1, true, -2500), car(2, true, -1000), car(9, false, -1900)}, std::nullopt},
      {"3 v 2", true, -2000.0f,
       {car(1, true, -2500), car(2, true, -1000), car(3, true, -2000), car(8, false, 0), car(9, false, -1850)},
       RushShape{3, 2}},
      {"2 v 3", true, -3000.0f,
       {car(1, true, -3500), car(2, true, -2000), car(7, false, 0), car(8, false, 500), car(9, false, 3000)},
       RushShape{2, 3}},
      {"four and five cap at 3 v 3", true, -2000.0f,
       {car(1, true, -2500), car(2, true, -1000), car(3, true, -2000), car(4, true, 0), car(5, false, 0),
        car(6, false, 100), car(7, false, 200), car(8, false, 300), car(9, false, 400)},
       RushShape{3, 3}},
      {"team one attacks towards -y", false, 3000.0f,
       {car(1, false, 3900), car(2, false, 1000), car(9, true, 2850)}, RushShape{2, 1}},
      {"team one: defender just too deep", false, 3000.0f,
       {car(1, false, 3900), car(2, false, 1000), car(9, true, 2851)}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new calculator for each case, with an empty event state, so the shape depends on the
    // positions alone.
    RushCalculator calculator;
    BallFrameState ball{body_at(0.0f, c.ball_y, 93.0f)};
    PlayerFrameState players{c.cars};
    EXPECT_EQ(calculator.shape_for(c.team_zero, ball, players, FrameEventsState{}), c.shape);
  }
}

TEST(RushCalculator, RecordedOnceAfterThreeQuartersOfASecond) {
  RushScene s;
  s.ball.ball = body_at(0.0f, -2000.0f, 93.0f);
  s.players.players = {car(1, true, -2500), car(2, true, -1000), car(9, false, 500)};
  // Team one holds the ball first, so the next step is a real change of possession, which is what
  // starts the rush.
  s.step(0, false);
  s.step(1, true);  // team zero wins the ball: the rush starts
  ASSERT_TRUE(s.calculator.active_rush);
  for (std::uint64_t n = 2; n <= 100; ++n) s.step(n, true);  // holds for over 3 s
  // Fatal, because the next line reads the first event.
  ASSERT_EQ(s.calculator.events.size(), 1u);
  const RushEvent& rush = s.calculator.events[0];
  EXPECT_EQ(rush.start_frame, 1u);
  // 24 intervals of 1/32 s after frame 1 make exactly 0.75 s; at frame 24 it was still 0.71875 s.
  // The recorded copy keeps this end frame while the active rush goes on being extended.
  EXPECT_EQ(rush.end_frame, 25u);  // the first frame 0.75 s or more after the start
  EXPECT_TRUE(rush.is_team_0);
  EXPECT_EQ(rush.attackers, 2u);
  EXPECT_EQ(rush.defenders, 1u);
  // The active rush went on past its recording, without a second event.
  EXPECT_EQ(s.calculator.active_rush->rush.end_frame, 100u);
}

TEST(RushCalculator, BrokenShapesAndEndsDropTheRush) {
  // Leaves a rush that has run from frame 1 to frame 15, which is 14/32 = 0.4375 s. It is active
  // but too young to be recorded, so each block below can end it in a different way.
  const auto start = [](RushScene& s) {
    s.ball.ball = body_at(0.0f, -2000.0f, 93.0f);
    s.players.players = {car(1, true, -2500), car(2, true, -1000), car(9, false, 500)};
    s.step(0, false);
    s.step(1, true);
    for (std::uint64_t n = 2; n <= 15; ++n) s.step(n, true);  // under 0.5 s
    ASSERT_TRUE(s.calculator.active_rush);
  };
  {
    RushScene s;
    start(s);
    s.ball.ball = body_at(0.0f, -50.0f, 93.0f);  // past the limit
    s.step(16, true);
    // Frame 40 is 39/32, about 1.22 s, after the start. A rush that had survived the bad ball
    // position would have been recorded by then, so the empty list shows that it was dropped.
    for (std::uint64_t n = 17; n <= 40; ++n) s.step(n, true);
    EXPECT_TRUE(s.calculator.events.empty());
  }
  {
    RushScene s;
    start(s);
    s.events.demolish_pairs = {DemolishPair{steam(9), steam(2)}};  // an attacker destroyed
    s.step(16, true);
    EXPECT_FALSE(s.calculator.active_rush);
  }
  {
    RushScene s;
    start(s);
    s.step(16, std::nullopt);  // nobody in possession
    EXPECT_FALSE(s.calculator.active_rush);
  }
  {
    RushScene s;
    start(s);
    s.gameplay.ball_has_been_hit = false;  // kickoff reset
    s.step(16, true);
    EXPECT_FALSE(s.calculator.active_rush);
  }
  {
    RushScene s;
    start(s);
    // Finishing does not promote a rush that is still too short: it is cleared and leaves no
    // event.
    EXPECT_TRUE(s.calculator.finish(kNoStates));
    EXPECT_FALSE(s.calculator.active_rush);
    EXPECT_TRUE(s.calculator.events.empty());
  }
}

// ---- Territorial pressure

struct PressureScene {
  // The frame counter runs on across calls of hold and is raised before each update, so the first
  // frame is number 1 and the end frames below are plain sums of the frame counts.
  TerritorialPressureCalculator calculator;
  std::uint64_t frame = 0;
  // `frames` live frames of kDt with the ball at y.
  void hold(float y, int frames, std::optional<bool> possession = std::nullopt, bool live = true) {
    for (int i = 0; i < frames; ++i) {
      ++frame;
      calculator.update_frame(frame, static_cast<float>(frame) * kDt, kDt, live, y, possession);
    }
  }
};

TEST(TerritorialPressure, SessionOpensHoldsAndIsRelieved) {
  PressureScene s;
  // At y = 1000 the ball is in team zero's attacking half but short of the third, which begins
  // beyond 2300. 63 frames are 1.96875 s, just under the 2 s that such a session needs.
  s.hold(1000.0f, 63);
  EXPECT_FALSE(s.calculator.active_session);
  ASSERT_TRUE(s.calculator.candidate);
  s.hold(1000.0f, 1);  // 64 frames: 2.0 s
  ASSERT_TRUE(s.calculator.active_session);
  // The session takes over the candidate's start and its collected time, so it begins at frame 1
  // and not at frame 64, where it was confirmed.
  EXPECT_EQ(s.calculator.active_session->start_frame, 1u);
  EXPECT_EQ(s.calculator.active_session->offensive_half_time, 2.0f);
  EXPECT_EQ(s.calculator.active_session->offensive_third_time, 0.0f);
  s.hold(0.0f, 64);     // 2 s in the neutral band
  // Without this frame the time away would add up to 64 + 95 = 159 frames, almost 5 s, and the
  // session would already have been relieved.
  s.hold(1000.0f, 1);   // back in the zone: relief timers restart
  s.hold(-500.0f, 95);  // just under 3 s away
  EXPECT_TRUE(s.calculator.active_session);
  // The 96th frame away makes 3.0 s. It is frame 64 + 64 + 1 + 96 = 225, which becomes the end
  // frame.
  s.hold(-500.0f, 1);
  ASSERT_EQ(s.calculator.sessions.size(), 1u);
  const TerritorialPressureSession& session = s.calculator.sessions[0];
  EXPECT_EQ(session.end_reason, PressureEndReason::Relieved);
  EXPECT_EQ(session.end_frame, 225u);
  EXPECT_TRUE(session.team_is_team_0);
  EXPECT_EQ(session.duration, 225.0f * kDt);  // the relief frames included
  // Only the 64 opening frames and the single frame of return count as time in the half, while the
  // duration covers all 225.
  EXPECT_EQ(session.offensive_half_time, 65.0f * kDt);
}

TEST(TerritorialPressure, OpeningAndEndingRules) {
  {  // deep in the third: a session after 0.75 s
    PressureScene s;
    // Negative y is team one's attacking side, and -3000 lies beyond the third line at -2300, so
    // the shorter opening time applies.
    s.hold(-3000.0f, 23);
    EXPECT_FALSE(s.calculator.active_session);
    s.hold(-3000.0f, 1);  // 24 frames: 0.75 s
    ASSERT_TRUE(s.calculator.active_session);
    EXPECT_FALSE(s.calculator.active_session->team_is_team_0);
  }
  {  // the band edge clears the candidate
    PressureScene s;
    s.hold(1000.0f, 50);
    s.hold(200.0f, 1);
    EXPECT_FALSE(s.calculator.candidate);
    // A candidate that had survived the band frame would hold 50 + 63 frames here, about 3.5 s,
    // and would have opened a session.
    s.hold(1000.0f, 63);
    EXPECT_FALSE(s.calculator.active_session);
  }
  {  // the defending team's possession relieves after 1.25 s
    PressureScene s;
    s.hold(1000.0f, 64);
    // 39 frames are 1.21875 s and the 40th makes 1.25 s. Without team one's possession the same
    // ball position would need 96 frames to end the session.
    s.hold(-500.0f, 39, false);
    EXPECT_TRUE(s.calculator.active_session);
    s.hold(-500.0f, 1, false);
    ASSERT_EQ(s.calculator.sessions.size(), 1u);
    EXPECT_EQ(s.calculator.sessions[0].end_reason, PressureEndReason::Relieved);
  }
  {  // play stops: stoppage, without that frame's dt
    PressureScene s;
    s.hold(1000.0f, 64);
    s.hold(1000.0f, 1, std::nullopt, false);
    ASSERT_EQ(s.calculator.sessions.size(), 1u);
    EXPECT_EQ(s.calculator.sessions[0].end_reason, PressureEndReason::Stoppage);
    EXPECT_EQ(s.calculator.sessions[0].duration, 2.0f);
  }
  {  // a missing ball, then the replay's end for the next session
    PressureScene s;
    s.hold(1000.0f, 64);
    // hold takes a plain float for the ball's position and cannot pass a missing ball, so this
    // frame is counted and sent by hand.
    ++s.frame;
    s.calculator.update_frame(s.frame, static_cast<float>(s.frame) * kDt, kDt, true, std::nullopt, std::nullopt);
    s.hold(-3000.0f, 30);
    ASSERT_TRUE(s.calculator.active_session);
    // Taken while the second session is still open: the list shows that session as it would be
    // closed at the replay's end. The comparison after finish checks that the preview and the real
    // closing agree.
    const std::vector<TerritorialPressureSession> with_open = s.calculator.sessions_with_open();
    ASSERT_EQ(with_open.size(), 2u);
    EXPECT_EQ(with_open[1].end_reason, PressureEndReason::ReplayEnd);
    EXPECT_TRUE(s.calculator.finish(kNoStates));
    ASSERT_EQ(s.calculator.sessions.size(), 2u);
    EXPECT_EQ(s.calculator.sessions[0].end_reason, PressureEndReason::BallMissing);
    EXPECT_EQ(s.calculator.sessions[1], with_open[1]);
  }
}

// ---- Ball half and third

TEST(BallZones, ZoneBoundaries) {
  struct Case {
    float y;
    std::string_view half;
    std::string_view third;
  };
  // Both limits belong to the neutral zone: 200 and 2300 still count as inside, and 0.01 more
  // leaves it. Half and third are judged separately, so a ball at 2300 is on team one's side and
  // in the neutral third at once.
  const Case cases[] = {
      {200.0f, "neutral", "neutral_third"},          {200.01f, "team_one_side", "neutral_third"},
      {-200.01f, "team_zero_side", "neutral_third"}, {2300.0f, "team_one_side", "neutral_third"},
      {-2300.01f, "team_zero_side", "team_zero_third"}, {2300.01f, "team_one_side", "team_one_third"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ball_half_label(ball_half_zone(c.y)), c.half) << c.y;
    EXPECT_EQ(ball_third_label(ball_third_zone(c.y)), c.third) << c.y;
  }
}

TEST(BallZones, SpansTileTheFrames) {
  BallHalfCalculator half;
  const LivePlayState live{true, LivePlayPhase::Live};
  const LivePlayState dead{false, LivePlayPhase::PostGoal};
  // The time follows the frame number while dt is given apart from it, which lets a test repeat a
  // frame with a dt of 0.
  const auto frame = [](std::uint64_t n, float dt) { return FrameInfo{std::nullopt, n, static_cast<float>(n), dt}; };
  const BallFrameState left{body_at(0, -1000, 93)};
  const BallFrameState right{body_at(0, 1000, 93)};
  half.update_frame(frame(0, 0.0f), left, live);  // the first frame opens a span, even with dt 0
  half.update_frame(frame(1, 1.0f), left, live);
  half.update_frame(frame(1, 0.0f), left, live);  // a repeated frame changes nothing
  half.update_frame(frame(2, 1.0f), right, live);
  half.update_frame(frame(3, 1.0f), BallFrameState{}, live);  // no ball: inactive
  half.update_frame(frame(4, 1.0f), right, dead);             // still inactive: not extended
  EXPECT_TRUE(half.finish(kNoStates));
  // Frames 0 and 1 form the left span, frame 2 the right one and frame 3 the inactive one. The
  // dead frame 4 opens nothing and does not move the end of the inactive span.
  ASSERT_EQ(half.events.size(), 3u);
  EXPECT_EQ(half.events[0].zone, "team_zero_side");
  EXPECT_EQ(half.events[0].end_frame, 1u);
  EXPECT_EQ(half.events[0].duration, 1.0f);
  EXPECT_EQ(half.events[1].zone, "team_one_side");
  EXPECT_EQ(half.events[1].duration, 1.0f);
  EXPECT_FALSE(half.events[2].active);
  EXPECT_EQ(half.events[2].zone, "neutral");
  EXPECT_EQ(half.events[2].end_frame, 3u);
  EXPECT_EQ(half.events[2].duration, 0.0f);
}

// ---- Possession

TEST(PossessionCalculator, SpansOfSegmentsAndStoppages) {
  PossessionCalculator calculator;
  const auto info = [](std::uint64_t n) { return FrameInfo{std::nullopt, n, static_cast<float>(n), 1.0f}; };
  PossessionState state;
  // Two frames without live play open one inactive span and extend it. Its length is the 1 s from
  // frame 0 to frame 1.
  calculator.update_frame(info(0), state, false);
  calculator.update_frame(info(1), state, false);
  state.active_segment = ActivePossessionSegment{steam(1), 2, 2.0f, PossessionTeam::TeamZero};
  calculator.update_frame(info(2), state, true);
  calculator.update_frame(info(3), state, true);
  // Two segments closed at the stoppage, in the tracker's order.
  state.active_segment.reset();
  // The first segment runs from 2.0 to 4.0 s. The second starts at 4.0 and ends at 3.5, so a plain
  // subtraction would give -0.5 s; its event has to report 0.
  state.completed_segments = {PossessionSegment{steam(1), 2, 4, 2.0f, 4.0f, PossessionTeam::TeamZero},
                              PossessionSegment{std::nullopt, 4, 5, 4.0f, 3.5f, PossessionTeam::Neutral}};
  calculator.update_frame(info(5), state, false);
  EXPECT_EQ(calculator.frame_segments.size(), 2u);
  EXPECT_TRUE(calculator.finish(kNoStates));
  // One update has to close the active span, add both completed segments in order and open the
  // stoppage after them, which with the opening stoppage makes four events.
  ASSERT_EQ(calculator.events.size(), 4u);
  EXPECT_FALSE(calculator.events[0].active);  // frames 0 to 1
  EXPECT_EQ(calculator.events[0].duration, 1.0f);
  EXPECT_EQ(calculator.events[1].possession_state, PossessionTeam::TeamZero);
  EXPECT_EQ(calculator.events[1].player_id, std::optional<PlayerId>(steam(1)));
  EXPECT_EQ(calculator.events[2].duration, 0.0f);  // ends before it starts
  EXPECT_FALSE(calculator.events[3].active);       // the stoppage opened at frame 5
  EXPECT_EQ(calculator.events[3].frame, 5u);
}

// ---- Loose possession

TEST(LoosePossession, TransferIsBackdatedToTheChallenge) {
  LoosePossessionCalculator calculator;
  std::uint64_t frame = 0;
  // The counter rises before the update, so the frame numbers written into the touches have to
  // follow the order of the calls: the second call carries a touch of frame 2.
  const auto step = [&](float time, std::vector<TouchRecord> touches, bool live = true) {
    ++frame;
    calculator.update_frame(frame, time, touches, live);
  };
  step(9.0f, {});                                 // the stretch starts neutral
  step(10.0f, {touch_of(1, true, 2, 10.0f)});     // team zero holds
  step(10.5f, {touch_of(2, true, 3, 10.5f)});     // a pass between teammates
  step(11.0f, {touch_of(9, false, 4, 11.0f)});    // team one challenges
  // The answer comes 1.0 s after the challenge at 11.0, inside the 1.5 s window, so team zero's
  // span goes on and that challenge leaves no trace in the events.
  step(12.0f, {touch_of(1, true, 5, 12.0f)});     // answered: no segment closes
  step(13.0f, {touch_of(9, false, 6, 13.0f)});    // challenged again
  // Here the wait since 13.0 is exactly 1.5 s; the next step makes it 1.6 s, past the window.
  step(14.5f, {});
  step(14.6f, {});                                // unanswered for more than 1.5 s
  step(16.0f, {}, false);                         // play stops
  EXPECT_TRUE(calculator.finish(kNoStates));
  // The spans are neutral from 9 to 10, team zero from 10 to 13, team one from 13 to 16, and the
  // stoppage. The pass at 10.5 splits nothing, because the ball stays with the same team.
  ASSERT_EQ(calculator.events.size(), 4u);
  EXPECT_EQ(calculator.events[0].possession_state, PossessionTeam::Neutral);
  EXPECT_EQ(calculator.events[0].end_time, 10.0f);
  EXPECT_EQ(calculator.events[1].possession_state, PossessionTeam::TeamZero);
  EXPECT_EQ(calculator.events[1].time, 10.0f);
  EXPECT_EQ(calculator.events[1].end_time, 13.0f);  // set back to the challenge
  EXPECT_EQ(calculator.events[1].player_id, std::optional<PlayerId>(steam(1)));
  EXPECT_EQ(calculator.events[2].possession_state, PossessionTeam::TeamOne);
  EXPECT_EQ(calculator.events[2].time, 13.0f);
  EXPECT_EQ(calculator.events[2].end_time, 16.0f);
  EXPECT_FALSE(calculator.events[3].active);
}

// ---- Controlled play

struct ControlScene {
  ControlledPlayCalculator calculator;
  BallFrameState ball{body_at(0, 0, 93)};
  PlayerFrameState players;
  // Frames of kDt from `from` to `to` (frame numbers), touches at given frames.
  void run(std::uint64_t from, std::uint64_t to, const std::vector<TouchRecord>& touches, float car_distance) {
    // Both ends are included. Touches are picked by their own frame number, so one whose frame
    // lies outside the range is never delivered.
    for (std::uint64_t n = from; n <= to; ++n) {
      const float t = static_cast<float>(n) * kDt;
      ball.ball = body_at(0, static_cast<float>(n) * 10.0f, 93);
      // Ball and car move together, so the gap in y stays at car_distance for the whole run and
      // the car is either close throughout or never.
      players.players = {car(1, true, static_cast<float>(n) * 10.0f - car_distance)};
      std::vector<TouchRecord> now;
      for (const TouchRecord& touch : touches) {
        if (touch.frame == n) now.push_back(touch);
      }
      calculator.update_frame(FrameInfo{std::nullopt, n, t, kDt}, ball, players, now, true);
    }
  }
};

TEST(ControlledPlay, QualifyingChainEndsAtAnotherPlayersTouch) {
  ControlScene s;
  // The touches at frames 0 and 40 are 40/32 = 1.25 s apart. The opponent's touch at frame 64, or
  // 2.0 s, closes the chain, so the event exists without a call to finish.
  s.run(0, 64, {touch_of(1, true, 0, 0.0f), touch_of(1, true, 40, 1.25f), touch_of(9, false, 64, 2.0f)}, 100.0f);
  ASSERT_EQ(s.calculator.events.size(), 1u);
  const ControlledPlayEvent& e = s.calculator.events[0];
  EXPECT_EQ(e.touch_count, 2u);
  EXPECT_EQ(e.duration, 2.0f);  // ended at the other player's touch
  EXPECT_EQ(e.last_touch_time - e.first_touch_time, 1.25f);
  EXPECT_EQ(e.close_duration, 2.0f);
  // 64 steps of 10 from frame 0 to frame 64; the first frame has no earlier position to measure
  // from.
  EXPECT_EQ(e.total_advance_distance, 640.0f);  // the ball moved 10 uu forward per frame
}

TEST(ControlledPlay, SequencesThatDoNotQualify) {
  struct Case {
    const char* what;
    std::vector<TouchRecord> touches;
    float car_distance;
  };
  // Each case lacks one thing that the qualifying chain has. The last keeps the touch times of 0
  // and 1.25 s and changes only the distance, from 100 to 800.
  const Case cases[] = {
      {"one touch", {touch_of(1, true, 0, 0.0f)}, 100.0f},
      {"second touch inside the spacing", {touch_of(1, true, 0, 0.0f), touch_of(1, true, 3, 0.1f)}, 100.0f},
      {"touches half a second apart", {touch_of(1, true, 0, 0.0f), touch_of(1, true, 16, 0.5f)}, 100.0f},
      {"car never close", {touch_of(1, true, 0, 0.0f), touch_of(1, true, 40, 1.25f)}, 800.0f},
  };
  for (const Case& c : cases) {
    ControlScene s;
    s.run(0, 120, c.touches, c.car_distance);
    // No other player touches the ball here, so the sequence may still be open after frame 120 and
    // has to be closed before the list is judged.
    EXPECT_TRUE(s.calculator.finish(kNoStates));
    EXPECT_TRUE(s.calculator.events.empty()) << c.what;
  }
}

// ---- Player possession

TEST(PlayerPossession, ShortLossIsBridgedAndNotCounted) {
  PlayerPossessionCalculator calculator;
  PossessionState possession;
  const BallFrameState ball{body_at(0, 0, 93)};
  const PlayerFrameState players{{car(1, true, -200)}};
  // Ball and car stand still, 200 apart in y, so the only things that change between frames are
  // who controls the ball and the touches.
  const auto step = [&](std::uint64_t n, bool controlled, std::vector<TouchRecord> touches) {
    possession.current_possessor = controlled ? std::optional<PlayerId>(steam(1)) : std::nullopt;
    possession.current_team_is_team_0 = controlled ? std::optional<bool>(true) : std::nullopt;
    calculator.update_frame(FrameInfo{std::nullopt, n, static_cast<float>(n) * kDt, kDt}, ball, players, possession,
                            touches, true);
  };
  step(1, true, {touch_of(1, true, 1, kDt)});
  for (std::uint64_t n = 2; n <= 30; ++n) step(n, true, {});
  // These 45 frames stay under the 2 s for which a paused span is kept, so control regained at
  // frame 76 continues the old span.
  for (std::uint64_t n = 31; n <= 75; ++n) step(n, false, {});  // 1.5 s without control
  for (std::uint64_t n = 76; n <= 90; ++n) step(n, true, {});
  step(91, true, {touch_of(1, true, 91, 91 * kDt)});
  EXPECT_TRUE(calculator.finish(kNoStates));
  ASSERT_EQ(calculator.events.size(), 1u);
  const PlayerPossessionEvent& e = calculator.events[0];
  EXPECT_EQ(e.touch_count, 2u);
  // Frame 1 brings its whole interval into the span, so the start is set one frame back, to where
  // that interval began.
  EXPECT_EQ(e.start_frame, 0u);
  // 30 frames before the gap and 16 after it make 46, or 1.4375 s. The 45 frames without control
  // are in neither the duration nor the close time.
  EXPECT_EQ(e.duration, 46.0f * kDt);  // frames 1-30 and 76-91
  EXPECT_EQ(e.close_time, 46.0f * kDt);
  EXPECT_TRUE(e.sustained_control);
  EXPECT_EQ(e.start_field_third, std::optional<std::string_view>("neutral_third"));
}

TEST(PlayerPossession, SpansWithOneTouchOrAnExpiredPause) {
  PlayerPossessionCalculator calculator;
  PossessionState possession;
  const BallFrameState ball{body_at(0, 0, 93)};
  const PlayerFrameState players{{car(1, true, -200)}};
  const auto step = [&](std::uint64_t n, bool controlled, std::vector<TouchRecord> touches) {
    possession.current_possessor = controlled ? std::optional<PlayerId>(steam(1)) : std::nullopt;
    calculator.update_frame(FrameInfo{std::nullopt, n, static_cast<float>(n) * kDt, kDt}, ball, players, possession,
                            touches, true);
  };
  // The two touches are only 0.1 s apart and count as one, which leaves the span short of the
  // second touch it needs to be kept.
  step(1, true, {touch_of(1, true, 1, kDt), touch_of(1, true, 1, kDt + 0.1f)});  // the second merges
  // Nine frames, about 0.28 s, are well inside the allowed pause, so the span waits and is not
  // closed yet.
  for (std::uint64_t n = 2; n <= 10; ++n) step(n, false, {});
  EXPECT_TRUE(calculator.paused_span);
  // By frame 80 control has been gone for 79/32, about 2.47 s. The pause has run out, so the span
  // is closed without a call to finish, and with its single touch it leaves no event.
  for (std::uint64_t n = 11; n <= 80; ++n) step(n, false, {});  // more than 2 s: finalized and dropped
  EXPECT_FALSE(calculator.paused_span);
  EXPECT_TRUE(calculator.events.empty());
}

}  // namespace possession_family_test
}  // namespace lumen_tally
