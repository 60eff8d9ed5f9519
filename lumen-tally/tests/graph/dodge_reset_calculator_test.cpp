// The dodge reset calculator on hand-built frames: the on-ball test, each of
// the seven outcomes of the pending-reset ledger, the use rules around the
// dodge start, inferred resets, the trim of the resolved queue, its timeline
// entries and a missing input.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/dodge_reset.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/touch_state.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"

namespace lumen_tally {
namespace dodge_reset_calculator_test {

using trovine::PlayerId;
using trovine::Vector3f;

PlayerId steam(std::uint64_t id) { return trovine::pid::Steam{id}; }

// Frames 1/32 s apart, so times are exact.
float reset_time_of(std::uint64_t frame) { return static_cast<float>(frame) / 32.0f; }

// One player in the air over or under the ball; records are queued for a
// frame and handed over when that frame runs.
struct ResetScene {
  DodgeResetCalculator calculator;
  FrameInfo info;
  BallFrameState ball;
  PlayerFrameState players;
  FrameEventsState events;
  TouchState touches;
  // Persists from frame to frame because run() leaves it alone, so every scene is in live play
  // until a script replaces it.
  LivePlayState live{true, LivePlayPhase::Live};

  // The player has to be in the list with a rigid body before car_at() runs, since car() indexes
  // element 0 and car_at() writes through the body. The identity rotation makes the car upright.
  // With the counter flag set, touches alone open no reset, so tests of inferred resets must turn
  // it off.
  ResetScene() {
    PlayerFrame p;
    p.player_id = steam(1);
    p.is_team_0 = true;
    p.rigid_body = trovine::RigidBody{};
    p.rigid_body->rotation = trovine::Quaternion{0, 0, 0, 1};
    players.players.push_back(p);
    events.dodge_refresh_counter_available = true;
    car_at(300.0f);
  }
  PlayerFrame& car() { return players.players[0]; }
  // The car at this height with the ball 100 under it (on the ball).
  void car_at(float z) {
    car().rigid_body->location = Vector3f{0, 0, z};
    // A fresh body replaces the old one, so this also works when the scene has no ball and undoes
    // an earlier ball_far().
    ball.ball = trovine::RigidBody{};
    ball.ball->location = Vector3f{0, 0, z - 100.0f};
  }
  // Needs a ball to be present, and lasts until the next car_at(), which moves the ball back under
  // the car.
  void ball_far() { ball.ball->location = Vector3f{1000, 0, 500}; }
  // Stays set over later frames until changed. It is separate from the flag on a touch record,
  // which lets a script combine a dodging car with a plain touch.
  void dodging(bool active) { car().dodge_active = active; }
  void refresh(std::uint64_t frame) {
    DodgeRefreshRecord r;
    r.player = steam(1);
    // Copied when the record is queued, so the car must be placed before this call rather than
    // between it and run().
    r.player_position = car().rigid_body->location;
    r.frame = frame;
    r.time = reset_time_of(frame);
    // One more than the resets recorded so far: the first refresh of a scene carries 1, which
    // stays distinct from the 0 of an inferred reset.
    r.counter_value = static_cast<std::int32_t>(calculator.dodge_reset_events.size() + 1);
    r.is_team_0 = true;
    events.dodge_refreshes.push_back(r);
  }
  void touch(std::uint64_t frame, bool dodge_active) {
    TouchRecord t;
    t.touch_id = frame;
    t.player = steam(1);
    t.player_position = car().rigid_body->location;
    // The small gap and a ball straight below in the car's own coordinates make this a touch from
    // which a reset can be inferred. The negative cases of the inferred-reset test each spoil one
    // of these fields.
    t.contact_gap = 3.0f;
    t.local_ball_position = Vector3f{0, 0, -100};
    t.frame = frame;
    t.time = reset_time_of(frame);
    t.is_team_0 = true;
    t.dodge_active = dodge_active;
    touches.touches.push_back(t);
  }
  void goal() { events.goals.push_back(GoalRecord{}); }
  void run(std::uint64_t frame) {
    info.frame_number = frame;
    info.time = reset_time_of(frame);
    // Slots are assigned before the calculator sees the players, again on each frame, so a script
    // may change the player list between runs.
    assign_player_slots(players);
    calculator.update_frame(DodgeResetFrameInputs{info, ball, players, events, touches, live});
    // Replacing the events below would put the counter flag back to its default, so it is carried
    // over. Records last one frame, while the flag, the ball, the players and the live state hold
    // for the whole scene.
    const bool counter = events.dodge_refresh_counter_available;
    events = FrameEventsState{};
    events.dodge_refresh_counter_available = counter;
    touches.touches.clear();
  }
  // Runs every frame from `from` to `to` inclusive without records.
  void run_through(std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t f = from; f <= to; ++f) run(f);
  }
};

// The reset opened at frame 64 (t = 2.0) by an on-ball refresh.
void open_reset_at_64(ResetScene& s) {
  // This is the first event of the scene, so tests find it at index 0 of dodge_reset_events, and
  // scripts continue from frame 65.
  s.refresh(64);
  s.run(64);
}

TEST(DodgeResetCalculator, OnBallClassification) {
  struct Case {
    const char* what;
    Vector3f ball;
    float car_z;
    trovine::Quaternion rotation;
    bool on_ball;
  };
  const trovine::Quaternion upright{0, 0, 0, 1};
  const trovine::Quaternion upside_down{1, 0, 0, 0};  // half turn about x
  // Each row sits near one limit and meets the others. The ball 141 above the car is within the
  // 180 distance, so only its direction rules it out, and the same positions pass once the car is
  // turned over. In the height rows the ball is 71 and 4 away, so distance cannot be the cause.
  const Case cases[] = {
      {"ball 100 under the car", {0, 0, 200}, 300, upright, true},
      {"ball at 180 exactly", {0, 180, 300}, 300, upright, true},
      {"ball 181 away", {0, 181, 300}, 300, upright, false},
      {"ball above the car by 141", {0, 0, 441}, 300, upright, false},
      {"ball above an upside-down car is under it", {0, 0, 441}, 300, upside_down, true},
      {"ball below 80", {0, 0, 79}, 150, upright, false},
      {"car below 95", {0, 0, 90}, 94, upright, false},
      {"zero rotation counts as upright", {0, 0, 441}, 300, trovine::Quaternion{0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    ResetScene s;
    // Car and ball are placed separately because car_at() would put the ball 100 below the car.
    // This comes before refresh(), which copies the car's position.
    s.car().rigid_body->location = Vector3f{0, 0, c.car_z};
    s.car().rigid_body->rotation = c.rotation;
    s.ball.ball->location = c.ball;
    s.refresh(10);
    s.run(10);
    ASSERT_EQ(s.calculator.dodge_reset_events.size(), 1u) << c.what;
    EXPECT_EQ(s.calculator.dodge_reset_events[0].on_ball, c.on_ball) << c.what;
    // An off-ball refresh is still listed as an event but opens no pending reset; only an on-ball
    // one enters the ledger.
    EXPECT_EQ(s.calculator.pending_reset_of(steam(1)) != nullptr, c.on_ball) << c.what;
  }
  // No ball at all: off the ball.
  ResetScene s;
  s.ball.ball.reset();
  s.refresh(10);
  s.run(10);
  EXPECT_FALSE(s.calculator.dodge_reset_events[0].on_ball);
}

// Each outcome of the ledger from a reset opened at frame 64: the script
// runs from frame 65 on; then the reset's outcome, resolution frame and
// whether a flip reset was confirmed.
TEST(DodgeResetCalculator, LedgerOutcomes) {
  struct Case {
    const char* what;
    std::function<void(ResetScene&)> script;
    // Empty means that the reset is still pending after the script; resolved_at is then not
    // checked.
    std::optional<FlipResetOutcome> outcome;
    std::uint64_t resolved_at;
    bool used;
  };
  const Case cases[] = {
      {"dodge then dodge-active touch",
       [](ResetScene& s) {
         // The dodge starts at frame 80 (2.5 s) and the touch comes at frame 85 (2.65625 s), so
         // the time to use is 0.65625 s, counted from the reset at 2.0 s and not from the dodge.
         s.run_through(65, 79);
         s.dodging(true);
         s.run(80);
         s.touch(85, true);
         s.run(85);
       },
       FlipResetOutcome::Used, 85, true},
      {"dodge start exactly 2 s after the reset still uses it",
       [](ResetScene& s) {
         // Frame 128 is 4.0 s, exactly 2 s after the reset, so the limit itself still counts.
         // Dodge start and touch share this frame, which shows that the start is noted before the
         // touch is judged.
         s.run_through(65, 127);
         s.dodging(true);
         s.touch(128, true);
         s.run(128);
       },
       FlipResetOutcome::Used, 128, true},
      {"dodge start more than 2 s after the reset expires it",
       [](ResetScene& s) {
         // One frame later than the row above: 129 / 32 = 4.03125 s, 2.03125 s after the reset.
         // The touch on the same frame can no longer use it.
         s.run_through(65, 128);
         s.dodging(true);
         s.touch(129, true);
         s.run(129);
       },
       FlipResetOutcome::Expired, 129, false},
      {"a second on-ball refresh supersedes it",
       [](ResetScene& s) {
         // The new refresh opens a reset of its own, so the scene ends with two events; the checks
         // below look at the first.
         s.run_through(65, 69);
         s.refresh(70);
         s.run(70);
       },
       FlipResetOutcome::Superseded, 70, false},
      {"landing",
       [](ResetScene& s) {
         s.run_through(65, 89);
         s.car_at(80.0f);
         s.run(90);
       },
       FlipResetOutcome::Landed, 90, false},
      {"a goal",
       [](ResetScene& s) {
         s.goal();
         s.run(70);
       },
       FlipResetOutcome::GoalScored, 70, false},
      {"play stops",
       [](ResetScene& s) {
         s.live = LivePlayState{false, LivePlayPhase::PostGoal};
         s.run(70);
       },
       FlipResetOutcome::PlayEnded, 70, false},
      {"the replay ends",
       [](ResetScene& s) {
         // finish_replay() receives no frame, so the resolution carries the last frame that was
         // run, 75.
         s.run_through(65, 75);
         s.calculator.finish_replay();
       },
       FlipResetOutcome::ReplayEnded, 75, false},
      {"touch without any dodge start stays pending",
       [](ResetScene& s) {
         s.run_through(65, 79);
         s.touch(80, false);
         s.run(80);
       },
       std::nullopt, 0, false},
      {"dodge and plain touch within 0.05 s are the contact that gave the reset",
       [](ResetScene& s) {
         // Frame 65 is 0.03125 s after the reset. The reset is neither used nor dropped, so a
         // later dodge could still use it.
         s.dodging(true);
         s.touch(65, false);
         s.run(65);
       },
       std::nullopt, 0, false},
      {"plain touch 0.375 s after a one-frame dodge does not count",
       [](ResetScene& s) {
         // The car is dodging on frame 80 only, so the touch at frame 92 is 12 / 32 = 0.375 s
         // after both the dodge start and the last dodge-active frame.
         s.run_through(65, 79);
         s.dodging(true);
         s.run(80);
         s.dodging(false);
         s.run_through(81, 91);
         s.touch(92, false);
         s.run(92);
       },
       std::nullopt, 0, false},
      {"plain touch 0.375 s after the dodge counts within 0.25 s of the last dodge-active frame",
       [](ResetScene& s) {
         // The touch is again 0.375 s after the dodge start, but the dodge lasts through frame 86,
         // which leaves 6 / 32 = 0.1875 s to the touch. The last active frame decides, not the
         // start.
         s.run_through(65, 79);
         s.dodging(true);
         s.run_through(80, 86);
         s.dodging(false);
         s.run_through(87, 91);
         s.touch(92, false);
         s.run(92);
       },
       FlipResetOutcome::Used, 92, true},
      {"dodge-active touch 0.3 s after the dodge start",
       [](ResetScene& s) {
         s.run_through(65, 79);
         s.dodging(true);
         s.run_through(80, 89);
         s.touch(90, true);  // 0.3125 s
         s.run(90);
       },
       FlipResetOutcome::Used, 90, true},
  };
  for (const Case& c : cases) {
    ResetScene s;
    open_reset_at_64(s);
    c.script(s);
    const DodgeResetCalculator& calc = s.calculator;
    ASSERT_FALSE(calc.dodge_reset_events.empty()) << c.what;
    // Events are appended in order, so index 0 is the reset of frame 64 even when the script has
    // added another.
    const DodgeResetEvent& reset = calc.dodge_reset_events[0];
    EXPECT_TRUE(reset.on_ball) << c.what;
    EXPECT_EQ(reset.outcome, c.outcome) << c.what;
    EXPECT_EQ(reset.used, c.used) << c.what;
    EXPECT_EQ(calc.flip_reset_events.size(), c.used ? 1u : 0u) << c.what;
    // A reset without an outcome must still be pending and must not appear in the resolved list.
    if (!c.outcome) {
      EXPECT_NE(calc.pending_reset_of(steam(1)), nullptr) << c.what;
      EXPECT_TRUE(calc.resolved_resets.empty()) << c.what;
      continue;
    }
    ASSERT_FALSE(calc.resolved_resets.empty()) << c.what;
    const ResolvedFlipReset& resolved = calc.resolved_resets[0];
    EXPECT_EQ(resolved.outcome, *c.outcome) << c.what;
    EXPECT_EQ(resolved.frame, c.resolved_at) << c.what;
    EXPECT_EQ(resolved.reset_frame, 64u) << c.what;
    EXPECT_EQ(resolved.time_to_use.has_value(), c.used) << c.what;
    if (c.used) {
      // 2.0 is the time of frame 64. All times are multiples of 1/32 and are represented exactly,
      // so the comparisons below need no tolerance.
      const float expected = reset_time_of(c.resolved_at) - 2.0f;
      EXPECT_EQ(resolved.time_to_use, expected) << c.what;
      EXPECT_EQ(reset.time_to_use, expected) << c.what;
      const FlipResetEvent& use = calc.flip_reset_events[0];
      EXPECT_EQ(use.frame, c.resolved_at) << c.what;
      EXPECT_EQ(use.reset_frame, 64u) << c.what;
      EXPECT_EQ(use.time_since_reset, expected) << c.what;
      // The value of the refresh that opened the reset, carried through the ledger to the use.
      EXPECT_EQ(use.counter_value, 1) << c.what;
    } else {
      EXPECT_FALSE(reset.time_to_use.has_value()) << c.what;
    }
  }
}

// The order within a frame shows in the outcomes: with refreshes handled first, the old reset
// would be superseded and the goal would close the new one.
TEST(DodgeResetCalculator, GoalResolvesBeforeTheFramesRefreshes) {
  ResetScene s;
  open_reset_at_64(s);
  s.goal();
  s.refresh(70);
  s.run(70);
  const DodgeResetCalculator& calc = s.calculator;
  ASSERT_EQ(calc.dodge_reset_events.size(), 2u);
  EXPECT_EQ(calc.dodge_reset_events[0].outcome, FlipResetOutcome::GoalScored);
  EXPECT_FALSE(calc.dodge_reset_events[1].outcome.has_value());
  const PendingFlipReset* pending = calc.pending_reset_of(steam(1));
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(pending->reset_frame, 70u);
  // The pending entry points back to its event by index, which is how a later outcome reaches the
  // right one.
  EXPECT_EQ(pending->event_index, 1u);
}

TEST(DodgeResetCalculator, OffBallRefreshNeverGetsAnOutcome) {
  ResetScene s;
  s.ball_far();
  s.refresh(10);
  s.run(10);
  // A goal and the end of the replay would each resolve a pending reset, so an empty resolved list
  // shows that none was opened.
  s.goal();
  s.run(11);
  s.calculator.finish_replay();
  ASSERT_EQ(s.calculator.dodge_reset_events.size(), 1u);
  EXPECT_FALSE(s.calculator.dodge_reset_events[0].on_ball);
  EXPECT_FALSE(s.calculator.dodge_reset_events[0].outcome.has_value());
  EXPECT_TRUE(s.calculator.resolved_resets.empty());
}

TEST(DodgeResetCalculator, InferredResetOnlyWithoutTheCounter) {
  for (const bool counter : {false, true}) {
    ResetScene s;
    // Set once per scene; run() keeps it for the later frames.
    s.events.dodge_refresh_counter_available = counter;
    s.touch(40, false);
    s.run(40);
    // With the counter available the same touch gives nothing, as resets then come from refresh
    // records alone.
    if (counter) {
      EXPECT_TRUE(s.calculator.dodge_reset_events.empty());
      continue;
    }
    ASSERT_EQ(s.calculator.dodge_reset_events.size(), 1u);
    const DodgeResetEvent& e = s.calculator.dodge_reset_events[0];
    EXPECT_TRUE(e.on_ball);
    // No counter was read, so the value is 0, and the later use reports the same.
    EXPECT_EQ(e.counter_value, 0);
    EXPECT_EQ(e.frame, 40u);
    EXPECT_EQ(e.player_position, (Vector3f{0, 0, 300}));
    // Then used like any reset.
    s.run_through(41, 49);
    s.dodging(true);
    s.run(50);
    s.touch(52, true);
    s.run(52);
    EXPECT_EQ(s.calculator.dodge_reset_events[0].outcome, FlipResetOutcome::Used);
    ASSERT_EQ(s.calculator.flip_reset_events.size(), 1u);
    EXPECT_EQ(s.calculator.flip_reset_events[0].counter_value, 0);
  }
  // Touches that do not show the ball under the car infer nothing.
  struct Case {
    const char* what;
    std::function<void(TouchRecord&)> change;
  };
  // Every row changes one field of a touch that would otherwise give a reset, with values close to
  // the limit, such as a gap of 25.5 against 25.
  const Case cases[] = {
      {"dodge-active touch", [](TouchRecord& t) { t.dodge_active = true; }},
      {"gap over 25", [](TouchRecord& t) { t.contact_gap = 25.5f; }},
      {"car below 95", [](TouchRecord& t) { t.player_position = Vector3f{0, 0, 94}; }},
      {"ball beside the car", [](TouchRecord& t) { t.local_ball_position = Vector3f{241, 0, -100}; }},
      {"ball above the car", [](TouchRecord& t) { t.local_ball_position = Vector3f{0, 0, 11}; }},
  };
  for (const Case& c : cases) {
    ResetScene s;
    s.events.dodge_refresh_counter_available = false;
    s.touch(40, false);
    // The queued record is edited before the frame runs, since run() hands it over and then clears
    // it.
    c.change(s.touches.touches[0]);
    s.run(40);
    EXPECT_TRUE(s.calculator.dodge_reset_events.empty()) << c.what;
  }
}

TEST(DodgeResetCalculator, BulkResolutionTrimsResetsOlderThanTheWindow) {
  ResetScene s;
  open_reset_at_64(s);  // t = 2
  // Brings the car down so that the next frame resolves the reset as a landing, one reset at a
  // time.
  s.car_at(50.0f);
  s.run(65);  // landed
  s.car_at(300.0f);
  s.refresh(400);  // t = 12.5
  s.run(400);
  s.car_at(50.0f);
  s.run(401);
  // A single resolution does not trim.
  EXPECT_EQ(s.calculator.recent_resets.size(), 2u);
  s.car_at(300.0f);
  s.refresh(500);  // t = 15.625
  s.run(500);
  // A goal resolves resets in bulk, and this path trims the queue, unlike the two landings before
  // it.
  s.goal();
  s.run(501);
  // 2 is more than 10 s before 15.625; 12.5 is not.
  ASSERT_EQ(s.calculator.recent_resets.size(), 2u);
  EXPECT_EQ(s.calculator.recent_resets.front().first, 400u);
  // The trim affects recent_resets only: the two landings and the goal all remain in the resolved
  // list.
  EXPECT_EQ(s.calculator.resolved_resets.size(), 3u);
}

// An empty context offers none of the inputs. The evaluation must report failure before it stores
// anything, so latest_frame stays empty.
TEST(DodgeResetCalculator, MissingInputFailsWithoutChange) {
  DodgeResetCalculator calculator;
  AnalysisContext context;
  const Status status = calculator.evaluate(context);
  ASSERT_FALSE(status);
  EXPECT_FALSE(calculator.latest_frame.has_value());
}

}  // namespace dodge_reset_calculator_test
}  // namespace lumen_tally
