// The flick calculator on hand-built frames: a carry on the roof, a dodge
// and a touch that sends the ball away, with each candidate rule (C1 to C10)
// shown by the variant of that sequence that it stops or lets through; the
// kind, direction and score tables; the carry rules; and a stoppage.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/flick.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/touch.hpp"
#include "stats/calculators/touch_state.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"

namespace lumen_tally {
namespace flick_calculator_test {

using trovine::PlayerId;
using trovine::Vector3f;

PlayerId steam(std::uint64_t id) { return trovine::pid::Steam{id}; }

constexpr float kDt = 1.0f / 32.0f;  // exact frame times
float flick_time_of(std::uint64_t frame) { return static_cast<float>(frame) * kDt; }

const Vector3f kCarVelocity{1000, 0, 0};

// One car driving along +x with the ball 110 above its roof. By default the
// scene carries from frame 1, dodges forward at frame 12 and touches at
// frame 13; from frame 14 the ball has the launch velocity.
struct FlickScene {
  FlickCalculator calculator;
  FrameInfo info;
  BallFrameState ball;
  PlayerFrameState players;
  TouchState touches;
  std::vector<TouchEvent> touch_events;
  LivePlayState live{true, LivePlayPhase::Live};

  FlickScene() {
    PlayerFrame p;
    p.player_id = steam(1);
    p.is_team_0 = true;
    p.rigid_body = trovine::RigidBody{};
    p.rigid_body->rotation = trovine::Quaternion{0, 0, 0, 1};
    p.rigid_body->location = Vector3f{0, 0, 17};
    p.rigid_body->linear_velocity = kCarVelocity;
    players.players.push_back(p);
    ball.ball = trovine::RigidBody{};
    ball_on_roof();
    touches.last_touch_player = steam(1);
  }
  PlayerFrame& car() { return players.players[0]; }
  void ball_on_roof(float x_offset = 0.0f) {
    ball.ball->location = Vector3f{car().rigid_body->location.x + x_offset, 0, 127};
    ball.ball->linear_velocity = kCarVelocity;
  }
  void launch(const Vector3f& impulse) {
    ball.ball->location = Vector3f{car().rigid_body->location.x + 60, 0, 300};
    ball.ball->linear_velocity = Vector3f{kCarVelocity.x + impulse.x, impulse.y, impulse.z};
  }
  void touch(std::uint64_t frame) {
    TouchRecord t;
    t.touch_id = frame;
    t.player = steam(1);
    t.frame = frame;
    t.time = flick_time_of(frame);
    t.is_team_0 = true;
    touches.touches.push_back(t);
  }
  void run(std::uint64_t frame) {
    info.frame_number = frame;
    info.time = flick_time_of(frame);
    info.dt = kDt;
    assign_player_slots(players);
    calculator.update_frame(FlickFrameInputs{info, ball, players, touches, touch_events, live});
    touches.touches.clear();
    car().rigid_body->location.x += kCarVelocity.x * kDt;
  }
};

// The options of the standard sequence.
struct FlickScript {
  std::uint64_t carry_from = 1;    // before it the ball is high above the car
  std::uint64_t carry_until = 13;  // last frame with the ball on the roof
  std::optional<std::uint64_t> dodge_at = 12;
  std::optional<Vector3f> torque = Vector3f{0, 1, 0};
  std::uint64_t touch_at = 13;
  std::uint64_t launch_at = 14;
  Vector3f impulse{1200, 0, 800};
  bool label_touch_dodge = false;
  std::uint64_t last_frame = 30;
};

FlickScene run_script(const FlickScript& script) {
  FlickScene s;
  s.car().dodge_torque = script.torque;
  for (std::uint64_t f = 1; f <= script.last_frame; ++f) {
    if (f < script.carry_from) s.ball.ball->location = Vector3f{0, 0, 600};
    if (f >= script.carry_from && f <= script.carry_until) s.ball_on_roof();
    if (f == script.launch_at) s.launch(script.impulse);
    if (f > script.launch_at) {
      // Free flight after the launch: gravity only, which is no impulse.
      s.ball.ball->linear_velocity->z -= 650.0f * kDt;
    }
    s.car().dodge_active = script.dodge_at && f >= *script.dodge_at && f < *script.dodge_at + 20;
    if (f == script.touch_at) {
      s.touch(f);
      if (script.label_touch_dodge) {
        TouchEvent e;
        e.touch_id = f;
        e.player = steam(1);
        e.frame = f;
        e.tags.push_back(TouchTag{"dodge_state", "dodge"});
        s.touch_events.push_back(e);
      }
    }
    s.run(f);
  }
  return s;
}

TEST(FlickCalculator, ForwardFlickFromCarryDodgeAndTouch) {
  const FlickScene s = run_script(FlickScript{});
  ASSERT_EQ(s.calculator.events.size(), 1u);
  const FlickEvent& e = s.calculator.events[0];
  EXPECT_EQ(e.frame, 13u);
  EXPECT_EQ(e.time, flick_time_of(13));
  EXPECT_EQ(e.sample_frame, 14u);  // confirmed when the impulse arrived
  EXPECT_EQ(e.dodge_frame, 12u);
  EXPECT_EQ(e.time_since_dodge, kDt);
  EXPECT_EQ(e.setup_start_frame, 0u);
  EXPECT_EQ(e.setup_start_time, 0.0f);
  EXPECT_FLOAT_EQ(e.setup_duration, 12 * kDt);
  EXPECT_EQ(e.setup_touch_count, 0u);
  EXPECT_FLOAT_EQ(e.average_horizontal_gap, 0.0f);
  EXPECT_FLOAT_EQ(e.average_vertical_gap, 110.0f);
  // The launch plus one frame of gravity, measured from the touch.
  const Vector3f impulse{1200, 0, 800 + 650 * kDt};
  EXPECT_FLOAT_EQ(e.ball_impulse.x, impulse.x);
  EXPECT_FLOAT_EQ(e.ball_impulse.z, impulse.z);
  const float magnitude = std::sqrt(impulse.x * impulse.x + impulse.z * impulse.z);
  EXPECT_FLOAT_EQ(e.ball_speed_change, magnitude);
  EXPECT_FLOAT_EQ(e.impulse_away_alignment, impulse.z / magnitude);
  EXPECT_EQ(e.kind, "forward");
  EXPECT_EQ(e.direction, "center");
  EXPECT_FLOAT_EQ(e.dodge_forward_back, 1.0f);
  EXPECT_FLOAT_EQ(e.launch_forward_alignment, 1.0f);
  EXPECT_FLOAT_EQ(e.travel_offset_radians, 0.0f);
  EXPECT_FLOAT_EQ(e.underside_rotation, 0.0f);
  // The car at the touch, after 12 frames of driving.
  EXPECT_EQ(e.player_position, (Vector3f{12 * 1000 * kDt, 0, 17}));
  const float expected = flick_confidence(FlickScoreInputs{magnitude, 12 * kDt, 0.0f, 110.0f, kDt,
                                                           impulse.z / magnitude, impulse.z});
  EXPECT_NEAR(e.confidence, expected, 1e-5f);
  EXPECT_NEAR(e.confidence, 0.7936f, 1e-3f);
  EXPECT_TRUE(s.calculator.candidates.empty());
}

// Each candidate rule shown by a variant of the standard sequence: whether a
// flick comes out, and its kind and direction when one does.
TEST(FlickCalculator, CandidateRules) {
  struct Case {
    const char* what;
    std::function<void(FlickScript&)> change;
    bool flick;
    const char* kind;
    const char* direction;
  };
  const Case cases[] = {
      {"the standard sequence", [](FlickScript&) {}, true, "forward", "center"},
      {"C1: a ball still on the roof a quarter second on gives nothing",
       [](FlickScript& s) { s.launch_at = 100; }, false, "", ""},
      {"C2: an impulse arriving 0.1875 s after the touch is not measured",
       [](FlickScript& s) { s.launch_at = 19; }, false, "", ""},
      {"C3: no dodge start and no dodge label keeps the candidate without a flick",
       [](FlickScript& s) { s.dodge_at.reset(); }, false, "", ""},
      {"C3: the touch labelled dodge lends the touch as the dodge",
       [](FlickScript& s) {
         s.dodge_at.reset();
         s.label_touch_dodge = true;
       },
       true, "forward", "center"},
      {"C5: a dodge up to 0.25 s after the touch binds",
       [](FlickScript& s) {
         s.dodge_at = 21;
         s.carry_until = 21;
       },
       true, "forward", "center"},
      {"C5: an impulse below 325 is no flick", [](FlickScript& s) { s.impulse = Vector3f{200, 0, 100}; }, false, "",
       ""},
      {"C6: an impulse into the car is no flick", [](FlickScript& s) { s.impulse = Vector3f{1200, 0, -800}; }, false,
       "", ""},
      {"C8: no torque is kind other, direction center", [](FlickScript& s) { s.torque.reset(); }, true, "other",
       "center"},
      {"C8: a sideways torque is a side flick to the right", [](FlickScript& s) { s.torque = Vector3f{-1, 0.2f, 0}; },
       true, "side", "right"},
      {"C8: a diagonal torque is a forward flick to the left",
       [](FlickScript& s) { s.torque = Vector3f{0.5f, 0.8f, 0}; }, true, "forward", "left"},
      {"setup: 7 frames (0.219 s) of carry before the dodge qualify",
       [](FlickScript& s) {
         s.last_frame = 40;
         s.carry_from = 14;
         s.carry_until = 20;
         s.dodge_at = 20;
         s.touch_at = 20;
         s.launch_at = 21;
       },
       true, "forward", "center"},
      {"setup: 6 frames (0.1875 s) do not",
       [](FlickScript& s) {
         s.last_frame = 40;
         s.carry_from = 15;
         s.carry_until = 20;
         s.dodge_at = 20;
         s.touch_at = 20;
         s.launch_at = 21;
       },
       false, "", ""},
  };
  for (const Case& c : cases) {
    FlickScript script;
    c.change(script);
    const FlickScene s = run_script(script);
    ASSERT_EQ(s.calculator.events.size(), c.flick ? 1u : 0u) << c.what;
    if (!c.flick) continue;
    const FlickEvent& e = s.calculator.events[0];
    EXPECT_EQ(e.kind, c.kind) << c.what;
    EXPECT_EQ(e.direction, c.direction) << c.what;
    EXPECT_GE(e.confidence, kFlickMinConfidence) << c.what;
    EXPECT_LE(e.confidence, 1.0f) << c.what;
  }
}

TEST(FlickCalculator, DodgeTimingWeightAndBorrowedDodge) {
  FlickScript after;
  after.dodge_at = 21;
  after.carry_until = 21;
  const FlickScene late = run_script(after);
  ASSERT_EQ(late.calculator.events.size(), 1u);
  EXPECT_EQ(late.calculator.events[0].time_since_dodge, -0.25f);
  EXPECT_EQ(late.calculator.events[0].sample_frame, 21u);

  FlickScript labelled;
  labelled.dodge_at.reset();
  labelled.label_touch_dodge = true;
  const FlickScene borrowed = run_script(labelled);
  ASSERT_EQ(borrowed.calculator.events.size(), 1u);
  EXPECT_EQ(borrowed.calculator.events[0].dodge_frame, 13u);
  EXPECT_EQ(borrowed.calculator.events[0].time_since_dodge, 0.0f);
}

TEST(FlickCalculator, OneFlickPerDodge) {
  // A second touch on the same dodge, with a second launch: no second flick.
  FlickScene s;
  s.car().dodge_torque = Vector3f{0, 1, 0};
  for (std::uint64_t f = 1; f <= 30; ++f) {
    if (f <= 13 || f == 15) s.ball_on_roof();
    if (f == 14) s.launch(Vector3f{1200, 0, 800});
    if (f == 16) s.launch(Vector3f{1500, 0, 900});
    s.car().dodge_active = f >= 12;
    if (f == 13 || f == 15) s.touch(f);
    s.run(f);
  }
  ASSERT_EQ(s.calculator.events.size(), 1u);
  EXPECT_EQ(s.calculator.events[0].frame, 13u);
}

TEST(FlickCalculator, SupersedingTouchKeepsTheFirstReference) {
  // Two touches of one carry: the second replaces the first candidate and
  // measures the impulse from the first touch's reference velocity.
  FlickScene s;
  s.car().dodge_torque = Vector3f{0, 1, 0};
  for (std::uint64_t f = 1; f <= 16; ++f) {
    if (f <= 14) s.ball_on_roof();
    if (f == 14) s.ball.ball->linear_velocity = Vector3f{1100, 0, 100};  // a nudge, still on the roof
    if (f == 15) s.launch(Vector3f{1200, 0, 800});
    s.car().dodge_active = f >= 12;
    if (f == 13 || f == 14) s.touch(f);
    s.run(f);
  }
  ASSERT_EQ(s.calculator.events.size(), 1u);
  const FlickEvent& e = s.calculator.events[0];
  EXPECT_EQ(e.frame, 14u);
  // From the velocity before the first touch, with gravity over two frames.
  EXPECT_FLOAT_EQ(e.ball_impulse.x, 1200.0f);
  EXPECT_FLOAT_EQ(e.ball_impulse.z, 800.0f + 650.0f * 2 * kDt);
}

TEST(FlickCalculator, KindAndDirectionTable) {
  struct Case {
    std::optional<Vector3f> torque;
    float underside;
    float vertical_fraction;
    float forward_alignment;
    const char* kind;
    const char* direction;
  };
  const Case cases[] = {
      {std::nullopt, 0, 0, 0, "other", "center"},
      {Vector3f{0, 0, 5}, 0, 0, 0, "other", "center"},        // no horizontal torque
      {Vector3f{0, 1, 0}, 0, 0, 0, "forward", "center"},
      {Vector3f{0, -1, 0}, 0.2f, 0.6f, 0.4f, "reverse", "center"},
      {Vector3f{0, -1, 0}, 0.19f, 0.6f, 0.4f, "other", "center"},  // not rolled enough
      {Vector3f{0, -1, 0}, 0.3f, 0.61f, 0.4f, "other", "center"},  // launched too steeply
      {Vector3f{-1, 0, 0}, 0, 0, 0, "side", "right"},
      {Vector3f{1, 0, 0}, 0, 0, 0, "side", "left"},
      {Vector3f{0.25f, 0.968f, 0}, 0, 0, 0, "forward", "left"},
      {Vector3f{0.2f, 0.98f, 0}, 0, 0, 0, "forward", "center"},
      {Vector3f{0.8f, 0.3f, 0}, 0, 0, 0, "side", "left"},
  };
  for (const Case& c : cases) {
    const FlickClassification k = classify_flick(c.torque, c.underside, c.vertical_fraction, c.forward_alignment);
    EXPECT_EQ(k.kind, c.kind) << c.kind << " " << c.direction;
    EXPECT_EQ(k.direction, c.direction) << c.kind << " " << c.direction;
  }
}

TEST(FlickCalculator, ConfidenceTermsAndTheNaNGuard) {
  // Every term at its top: 1; every term at its floor: 0.
  EXPECT_FLOAT_EQ(flick_confidence(FlickScoreInputs{1450, 0.75f, 0, 110, -0.1f, 0.85f, 750}), 1.0f);
  EXPECT_FLOAT_EQ(flick_confidence(FlickScoreInputs{325, 0.2f, 157.675f, 390, 0.32f, 0.15f, 100}), 0.0f);
  // Each term alone, with the others at the floor.
  EXPECT_NEAR(flick_confidence(FlickScoreInputs{887.5f, 0.2f, 157.675f, 390, 0.32f, 0.15f, 100}), 0.11f, 1e-6f);
  EXPECT_NEAR(flick_confidence(FlickScoreInputs{325, 0.2f, 157.675f, 250, 0.32f, 0.15f, 100}), 0.05f, 1e-6f);
  EXPECT_NEAR(flick_confidence(FlickScoreInputs{325, 0.2f, 157.675f, 390, 0.16f, 0.15f, 100}), 0.08f, 1e-6f);
  // A NaN vertical gap makes the score NaN, and a NaN score never passes.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float score = flick_confidence(FlickScoreInputs{1450, 0.75f, 0, nan, 0, 0.85f, 750});
  EXPECT_TRUE(std::isnan(score));
  EXPECT_FALSE(flick_confidence_passes(score));
  EXPECT_TRUE(flick_confidence_passes(0.55f));
  EXPECT_FALSE(flick_confidence_passes(0.5499999f));
  // NaN in a clamped term counts as 0.
  EXPECT_NEAR(flick_confidence(FlickScoreInputs{nan, 0.2f, 157.675f, 390, 0.32f, 0.15f, 100}), 0.0f, 1e-6f);
}

TEST(FlickCalculator, CarryRules) {
  // A carry with velocities whose smallest ball/car speed difference is
  // above 300 never qualifies a dodge.
  {
    FlickScene s;
    s.car().dodge_torque = Vector3f{0, 1, 0};
    for (std::uint64_t f = 1; f <= 20; ++f) {
      if (f <= 13) {
        s.ball_on_roof();
        s.ball.ball->linear_velocity = Vector3f{1301, 0, 0};
      }
      if (f == 14) s.launch(Vector3f{1200, 0, 800});
      s.car().dodge_active = f >= 12;
      if (f == 13) s.touch(f);
      s.run(f);
    }
    EXPECT_TRUE(s.calculator.events.empty());
  }
  // Without any velocity data the speed rule does not apply.
  {
    FlickScene s;
    s.car().dodge_torque = Vector3f{0, 1, 0};
    s.car().rigid_body->linear_velocity.reset();
    for (std::uint64_t f = 1; f <= 12; ++f) {
      s.ball_on_roof();
      s.ball.ball->linear_velocity.reset();
      s.car().dodge_active = f >= 12;
      s.run(f);
    }
    EXPECT_EQ(s.calculator.pending_dodges.size(), 1u);
  }
  // Velocities known only while dodging leave the smallest difference at
  // +infinity, which does not qualify.
  {
    FlickScene s;
    for (std::uint64_t f = 1; f <= 12; ++f) {
      s.ball_on_roof();
      s.car().dodge_active = true;
      s.run(f);
    }
    s.car().dodge_active = false;
    s.ball.ball->location.z = 600;  // off the roof while not dodging
    s.run(13);
    s.car().dodge_active = true;
    s.ball_on_roof();
    s.run(14);
    ASSERT_EQ(s.calculator.active_setups.size(), 1u);
    EXPECT_TRUE(std::isinf(s.calculator.active_setups.begin()->second.min_relative_speed));
    EXPECT_TRUE(s.calculator.pending_dodges.empty());
  }
  // The ball off the roof for up to 0.12 s does not end the carry, and the
  // gap adds no duration; longer ends it.
  {
    FlickScene s;
    for (std::uint64_t f = 1; f <= 10; ++f) {
      s.ball_on_roof();
      s.run(f);
    }
    s.ball.ball->location.z = 600;
    for (std::uint64_t f = 11; f <= 13; ++f) s.run(f);  // 0.09375 s off
    ASSERT_EQ(s.calculator.active_setups.size(), 1u);
    EXPECT_FLOAT_EQ(s.calculator.active_setups.begin()->second.duration, 10 * kDt);
    s.ball_on_roof();
    s.run(14);
    EXPECT_FLOAT_EQ(s.calculator.active_setups.begin()->second.duration, 11 * kDt);
    s.ball.ball->location.z = 600;
    for (std::uint64_t f = 15; f <= 18; ++f) s.run(f);  // 0.125 s off
    EXPECT_TRUE(s.calculator.active_setups.empty());
    EXPECT_EQ(s.calculator.completed_setups.size(), 1u);
  }
  // Only the latest toucher is followed.
  {
    FlickScene s;
    s.touches.last_touch_player = steam(2);
    for (std::uint64_t f = 1; f <= 5; ++f) {
      s.ball_on_roof();
      s.run(f);
    }
    EXPECT_TRUE(s.calculator.active_setups.empty());
  }
}

TEST(FlickCalculator, StoppageClearsEverythingButTheEvents) {
  FlickScene s = run_script(FlickScript{});
  ASSERT_EQ(s.calculator.events.size(), 1u);
  for (std::uint64_t f = 31; f <= 40; ++f) {
    s.ball_on_roof();
    s.car().dodge_active = f == 40;
    if (f == 40) s.touch(f);
    s.run(f);
  }
  EXPECT_FALSE(s.calculator.active_setups.empty());
  EXPECT_FALSE(s.calculator.last_flick_dodge_frame.empty());
  s.live = LivePlayState{false, LivePlayPhase::PostGoal};
  s.run(41);
  EXPECT_TRUE(s.calculator.active_setups.empty());
  EXPECT_TRUE(s.calculator.completed_setups.empty());
  EXPECT_TRUE(s.calculator.pending_dodges.empty());
  EXPECT_TRUE(s.calculator.candidates.empty());
  EXPECT_TRUE(s.calculator.previous_dodge_active.empty());
  EXPECT_TRUE(s.calculator.last_flick_dodge_frame.empty());
  EXPECT_EQ(s.calculator.events.size(), 1u);
  EXPECT_TRUE(s.calculator.previous_ball_velocity.has_value());
}

TEST(FlickCalculator, MissingInputFailsWithoutChange) {
  FlickCalculator calculator;
  AnalysisContext context;
  EXPECT_FALSE(calculator.evaluate(context));
  EXPECT_FALSE(calculator.previous_ball_velocity.has_value());
}

}  // namespace flick_calculator_test
}  // namespace lumen_tally
