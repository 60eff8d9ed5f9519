// The double tap, wall aerial, wall aerial shot and ceiling shot calculators
// on hand-built frame sequences at 30 frames a second.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "stats/calculators/backboard_bounce.hpp"
#include "stats/calculators/ceiling_shot.hpp"
#include "stats/calculators/double_tap.hpp"
#include "stats/calculators/touch_state.hpp"
#include "stats/calculators/wall_aerial.hpp"
#include "stats/calculators/wall_aerial_shot.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"

namespace lumen_tally {
namespace wall_play_calculators_test {

using trovine::PlayerId;
using trovine::Quaternion;
using trovine::RigidBody;
using trovine::Vector3f;

constexpr float kDt = 1.0f / 30.0f;
const Quaternion kIdentity{0.0f, 0.0f, 0.0f, 1.0f};
// Turned half a turn about x: roof down, nose still along +x.
const Quaternion kRoofDown{1.0f, 0.0f, 0.0f, 0.0f};

PlayerId steam(std::uint64_t id) { return trovine::pid::Steam{id}; }

// The rotation that turns the roof to face away from a wall whose outward
// normal is (nx, ny, 0): the up axis becomes (−nx, −ny, 0).
Quaternion roof_away_from(float nx, float ny) {
  const float s = std::sqrt(0.5f);
  return Quaternion{ny * s, -nx * s, 0.0f, s};
}

RigidBody body(Vector3f at, Quaternion rotation = kIdentity, std::optional<Vector3f> velocity = Vector3f{}) {
  RigidBody b;
  b.location = at;
  b.rotation = rotation;
  b.linear_velocity = velocity;
  return b;
}

// One frame's inputs, filled by a test and cleared after each step.
struct WallPlayFrame {
  FrameInfo info;
  BallFrameState ball;
  PlayerFrameState players;
  TouchState touches;
  BackboardBounceState bounces;
  FrameEventsState events;
  bool live = true;

  void car(std::uint64_t id, bool team_zero, const RigidBody& rigid_body) {
    PlayerFrame p;
    p.player_id = steam(id);
    p.is_team_0 = team_zero;
    p.rigid_body = rigid_body;
    players.players.push_back(p);
  }
  void touch(std::uint64_t id, bool team_zero, std::optional<Vector3f> position = std::nullopt) {
    TouchRecord t;
    t.player = steam(id);
    t.player_position = position;
    t.frame = info.frame_number;
    t.time = info.time;
    t.is_team_0 = team_zero;
    touches.touches.push_back(t);
  }
  void bounce(std::uint64_t id, bool team_zero, std::optional<Vector3f> position) {
    bounces.events.push_back(BackboardBounceEvent{steam(id), position, info.frame_number, info.time, team_zero});
  }
};

// Steps frames numbered from 0; `fill` sets up each frame.
template <class Calculator>
struct WallPlayRun {
  Calculator calculator;
  std::uint64_t next = 0;
  PlayerFrameState roster;

  template <class Fill>
  void step(Fill&& fill) {
    WallPlayFrame f;
    f.info.frame_number = next;
    f.info.time = static_cast<float>(next) * kDt;
    f.info.dt = next == 0 ? 0.0f : kDt;
    ++next;
    fill(f);
    // Each player keeps one slot from frame to frame, as in the graph.
    roster.players = f.players.players;
    assign_player_slots(roster);
    f.players = roster;
    if constexpr (std::is_same_v<Calculator, DoubleTapCalculator>) {
      calculator.update_frame(f.ball, f.players, f.touches, f.bounces, f.live);
    } else if constexpr (std::is_same_v<Calculator, WallAerialShotCalculator>) {
      calculator.update_frame(f.info, f.players, f.events, f.live);
    } else {
      calculator.update_frame(f.info, f.ball, f.players, f.touches, f.live);
    }
  }
};

// ---- Double tap

// Player 1 (team zero) sends the ball off the backboard from 600 high, stays
// in the air at (0, 4000, 600), and touches it again on the next frame.
struct DoubleTapCase {
  const char* name;
  Vector3f car_after_hit;        // where player 1's car is on the follow-up frame
  std::uint64_t toucher;         // 1 and 2 are team zero, 3 team one
  Vector3f ball_velocity;        // after the follow-up touch
  bool stop_play = false;        // the follow-up frame is not live
  bool expect_double_tap = false;
};

TEST(DoubleTapCalculator, FollowUpAfterBackboardHitAndItsCancellations) {
  const Vector3f into_goal{0.0f, 1500.0f, 100.0f};
  const DoubleTapCase cases[] = {
      {"on-target follow-up", {0, 4000, 600}, 1, into_goal, false, true},
      {"opponent touches first", {0, 4000, 600}, 3, into_goal, false, false},
      {"teammate touches first", {0, 4000, 600}, 2, into_goal, false, false},
      {"sent wide", {0, 4000, 600}, 1, {2000, 1500, 0}, false, false},
      {"sent over the bar", {0, 4000, 600}, 1, {0, 1500, 800}, false, false},
      {"sent away from the goal", {0, 4000, 600}, 1, {0, -1500, 0}, false, false},
      {"ball without speed", {0, 4000, 600}, 1, {0, 0, 0}, false, false},
      {"car landed", {0, 4000, 15}, 1, into_goal, false, false},
      {"car on the side wall", {3650, 0, 600}, 1, into_goal, false, false},
      {"car on the back wall beside the goal", {910, 5050, 150}, 1, into_goal, false, false},
      {"car above the goal mouth", {900, 5050, 150}, 1, into_goal, false, true},
      {"car at the ceiling", {0, 4000, 1960}, 1, into_goal, false, false},
      {"play stopped", {0, 4000, 600}, 1, into_goal, true, false},
  };
  for (const DoubleTapCase& c : cases) {
    SCOPED_TRACE(c.name);
    WallPlayRun<DoubleTapCalculator> run;
    run.step([](WallPlayFrame& f) {
      f.car(1, true, body({0, 4000, 600}));
      f.bounce(1, true, Vector3f{0, 4800, 600});
    });
    ASSERT_EQ(run.calculator.pending.size(), 1u);
    run.step([&](WallPlayFrame& f) {
      f.live = !c.stop_play;
      f.car(1, true, body(c.car_after_hit));
      f.ball.ball = body({0, 4300, 400}, kIdentity, c.ball_velocity);
      f.touch(c.toucher, c.toucher != 3, Vector3f{1, 2, 3});
    });
    EXPECT_TRUE(run.calculator.pending.empty());
    ASSERT_EQ(run.calculator.events.size(), c.expect_double_tap ? 1u : 0u);
    if (c.expect_double_tap) {
      const DoubleTapEvent& e = run.calculator.events[0];
      EXPECT_EQ(e.player, steam(1));
      EXPECT_EQ(e.frame, 1u);
      EXPECT_EQ(e.backboard_frame, 0u);
      EXPECT_EQ(e.player_position, (Vector3f{1, 2, 3}));
      EXPECT_TRUE(e.is_team_0);
    }
  }
}

TEST(DoubleTapCalculator, ArmingRules) {
  // A hit from a car reported on the ground never arms.
  {
    WallPlayRun<DoubleTapCalculator> run;
    run.step([](WallPlayFrame& f) { f.bounce(1, true, Vector3f{0, 4800, 20}); });
    EXPECT_TRUE(run.calculator.pending.empty());
  }
  // A second hit before any touch replaces the first; a hit and a touch in
  // one frame count when the hit is not later than the touch; a hit reported
  // in a stopped frame is armed after the clearing.
  {
    WallPlayRun<DoubleTapCalculator> run;
    run.step([](WallPlayFrame& f) { f.bounce(1, true, std::nullopt); });
    run.step([](WallPlayFrame& f) {
      f.live = false;
      f.bounce(1, true, Vector3f{0, 4800, 700});
    });
    ASSERT_EQ(run.calculator.pending.size(), 1u);
    EXPECT_EQ(run.calculator.pending.begin()->second.backboard_frame, 1u);
    run.step([](WallPlayFrame& f) {
      f.bounce(1, true, Vector3f{0, 4800, 700});
      f.car(1, true, body({0, 4000, 600}));
      f.ball.ball = body({0, 4300, 400}, kIdentity, Vector3f{0, 1500, 0});
      f.touch(1, true);
    });
    ASSERT_EQ(run.calculator.events.size(), 1u);
    EXPECT_EQ(run.calculator.events[0].backboard_frame, 2u);
    EXPECT_EQ(run.calculator.events[0].frame, 2u);
    EXPECT_FALSE(run.calculator.events[0].player_position.has_value());
  }
}

TEST(DoubleTapCalculator, TrajectoryToTheAttackedGoalMouth) {
  struct Case {
    Vector3f at, velocity;
    bool team_zero;
    bool on_target;
  };
  const Case cases[] = {
      {{0, 4000, 400}, {0, 1120, 0}, true, true},
      {{0, 4000, 400}, {0, 1120, 0}, false, false},      // team one attacks −y
      {{0, -4000, 400}, {0, -1120, 0}, false, true},
      {{0, 4000, 400}, {1039, 1120, 0}, true, true},     // x 1039 at the line
      {{0, 4000, 400}, {1040, 1120, 0}, true, false},    // x 1040
      {{0, 5120, 400}, {0, 0, 0}, true, false},          // 0/0 is not finite
      {{0, 5120, 400}, {0, 500, 0}, true, true},         // t = 0 on the line
  };
  for (const Case& c : cases) {
    EXPECT_EQ(double_tap_trajectory_on_target(body(c.at, kIdentity, c.velocity), c.team_zero), c.on_target)
        << c.at.y << " " << c.velocity.x << " " << c.team_zero;
  }
}

// ---- Wall contact and wall sides

TEST(WallAerialGeometry, WallContact) {
  struct Case {
    const char* name;
    RigidBody car;
    std::optional<WallSurface> surface;
  };
  const Case cases[] = {
      {"side wall", body({4050, 0, 1000}, roof_away_from(1, 0)), WallSurface::SideWall},
      {"61 from the side wall", body({4035, 0, 1000}, roof_away_from(1, 0)), std::nullopt},
      {"roof towards the wall", body({4050, 0, 1000}, roof_away_from(-1, 0)), std::nullopt},
      {"end wall beside the goal", body({2000, -5080, 800}, roof_away_from(0, -1)), WallSurface::EndWall},
      {"end wall in the goal mouth", body({900, -5080, 800}, roof_away_from(0, -1)), std::nullopt},
      {"corner at 45 degrees: ties go to the side wall", body({3743, 4767, 800}, roof_away_from(0.7071f, 0.7071f)),
       WallSurface::SideWall},
      {"corner towards the end wall", body({3343, 5064, 800}, roof_away_from(0.3435f, 0.9392f)), WallSurface::EndWall},
      {"below 120", body({4050, 0, 119}, roof_away_from(1, 0)), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_wall_contact(c.car), c.surface) << c.name;
}

// A ride of 0.5 s on the wall at `wall` (roof away from `normal`), a
// takeoff, then a touch at 0.7 of the way to the centre line 0.5 s later.
std::vector<WallAerialEvent> ride_takeoff_touch(Vector3f wall, float nx, float ny, bool team_zero,
                                                float ride_seconds = 0.5f) {
  WallPlayRun<WallAerialCalculator> run;
  const int ride_frames = static_cast<int>(std::lround(ride_seconds * 30.0f)) + 1;
  const Vector3f ball_at{0.7f * wall.x, 0.7f * wall.y, 900.0f};
  for (int i = 0; i < ride_frames; ++i) {
    run.step([&](WallPlayFrame& f) {
      f.car(1, team_zero, body(wall, roof_away_from(nx, ny)));
      f.ball.ball = body(ball_at);
    });
  }
  for (int i = 0; i < 15; ++i) {
    const float k = 0.9f - 0.2f * static_cast<float>(i) / 14.0f;
    run.step([&](WallPlayFrame& f) {
      f.car(1, team_zero, body({k * wall.x, k * wall.y, 800}));
      f.ball.ball = body(ball_at);
      if (i == 14) {
        f.ball.ball = body(ball_at, kIdentity, Vector3f{0, team_zero ? 2000.0f : -2000.0f, 0});
        f.touch(1, team_zero);
      }
    });
  }
  return run.calculator.events;
}

TEST(WallAerialCalculator, RideTakeoffAndTouchOnEveryWallSide) {
  struct Case {
    Vector3f wall;
    float nx, ny;
    bool team_zero;
    WallSide side;
  };
  const float d = 0.7071f;
  const Case cases[] = {
      {{4050, 0, 1000}, 1, 0, true, WallSide::Left},
      {{-4050, 0, 1000}, -1, 0, true, WallSide::Right},
      {{2000, 5080, 800}, 0, 1, true, WallSide::Front},
      {{2000, -5080, 800}, 0, -1, true, WallSide::Back},
      {{3743, 4767, 800}, d, d, true, WallSide::FrontLeft},
      {{-3743, 4767, 800}, -d, d, true, WallSide::FrontRight},
      {{3743, -4767, 800}, d, -d, true, WallSide::BackLeft},
      {{-3743, -4767, 800}, -d, -d, true, WallSide::BackRight},
      {{4050, 0, 1000}, 1, 0, false, WallSide::Right},
      {{2000, 5080, 800}, 0, 1, false, WallSide::Back},
      {{3743, 4767, 800}, d, d, false, WallSide::BackRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(wall_side_text(c.side)) + (c.team_zero ? " team zero" : " team one"));
    const std::vector<WallAerialEvent> events = ride_takeoff_touch(c.wall, c.nx, c.ny, c.team_zero);
    ASSERT_EQ(events.size(), 1u);
    const WallAerialEvent& e = events[0];
    EXPECT_EQ(e.wall, c.side);
    EXPECT_EQ(e.setup_start_frame, 0u);
    EXPECT_EQ(e.wall_contact_frame, 15u);
    EXPECT_EQ(e.takeoff_frame, 16u);
    EXPECT_EQ(e.frame, 30u);
    EXPECT_NEAR(e.setup_duration, 0.5f, 1e-5f);
    EXPECT_NEAR(e.time_since_takeoff, 14.0f / 30.0f, 1e-5f);
    EXPECT_NEAR(e.goal_alignment, e.goal_alignment > 0 ? e.goal_alignment : 0.0f, 0.0f);
    EXPECT_GT(e.confidence, 0.3f);
    EXPECT_LE(e.confidence, 1.0f);
  }
}

TEST(WallAerialCalculator, ShortRideArmsNothing) {
  EXPECT_TRUE(ride_takeoff_touch({4050, 0, 1000}, 1, 0, true, 0.2667f).empty());
  EXPECT_EQ(ride_takeoff_touch({4050, 0, 1000}, 1, 0, true, 0.3334f).size(), 1u);
}

// ---- Wall aerial shot

TEST(WallAerialShotCalculator, ShotAfterWallTakeoff) {
  struct Case {
    const char* name;
    PlayerStatKind kind;
    bool with_details;
    float ball_height;
    int shot_frame;  // frames after the takeoff frame
    bool expect_shot;
  };
  const Case cases[] = {
      {"shot", PlayerStatKind::Shot, true, 900, 10, true},
      {"save", PlayerStatKind::Save, true, 900, 10, false},
      {"no shot details", PlayerStatKind::Shot, false, 900, 10, false},
      {"ball too low", PlayerStatKind::Shot, true, 399, 10, false},
      {"2.7 s after takeoff", PlayerStatKind::Shot, true, 900, 81, true},
      {"2.8 s after takeoff", PlayerStatKind::Shot, true, 900, 84, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WallPlayRun<WallAerialShotCalculator> run;
    run.step([](WallPlayFrame& f) { f.car(1, true, body({4050, 0, 1000}, roof_away_from(1, 0))); });
    std::uint64_t takeoff = run.next;
    for (int i = 0; i <= c.shot_frame; ++i) {
      run.step([&](WallPlayFrame& f) {
        f.car(1, true, body({3000, 500, 900}));
        if (i != c.shot_frame) return;
        PlayerStatEvent shot;
        shot.player = steam(1);
        shot.kind = c.kind;
        shot.frame = f.info.frame_number;
        shot.time = f.info.time;
        shot.is_team_0 = true;
        if (c.with_details) {
          ShotDetails details;
          details.ball_location = Vector3f{2900, 700, c.ball_height};
          details.ball_speed = 1800.0f;
          shot.shot = details;
        }
        f.events.player_stat_events.push_back(shot);
      });
    }
    ASSERT_EQ(run.calculator.events.size(), c.expect_shot ? 1u : 0u);
    if (!c.expect_shot) continue;
    const WallAerialShotEvent& e = run.calculator.events[0];
    EXPECT_EQ(e.takeoff_frame, takeoff);
    EXPECT_EQ(e.wall_contact_frame, 0u);
    EXPECT_EQ(e.wall, WallSide::Left);
    EXPECT_EQ(e.player_position, (Vector3f{3000, 500, 900}));
    EXPECT_FALSE(e.goal_alignment.has_value());
    // No goal alignment: at most 0.42 + 0.2 + 0.16 + 0.1.
    EXPECT_LE(e.confidence, 0.88f + 1e-6f);
    EXPECT_TRUE(run.calculator.candidates.empty());
  }
}

// ---- Ceiling shot

// A roof-down contact at the ceiling on frame 0, a drop to 1700, and a touch
// on frame 30 with the ball 128 ahead of the nose, the car driving at it at
// `approach` and the ball's speed changed by 120 (the least that counts).
std::vector<CeilingShotEvent> ceiling_contact_then_touch(float approach, int touch_frame = 30) {
  WallPlayRun<CeilingShotCalculator> run;
  for (int i = 0; i <= touch_frame; ++i) {
    run.step([&](WallPlayFrame& f) {
      const float z = i == 0 ? 2000.0f : 1700.0f;
      f.car(1, true, body({0, 0, z}, i == 0 ? kRoofDown : kIdentity, Vector3f{approach, 0, 0}));
      f.ball.ball = body({128, 0, 1700}, kIdentity, Vector3f{0, 0, 0});
      if (i == touch_frame) {
        f.ball.ball = body({128, 0, 1700}, kIdentity, Vector3f{0, 120, -650.0f * kDt});
        f.touch(1, true);
      }
    });
  }
  return run.calculator.events;
}

TEST(CeilingShotCalculator, ConfidenceAtAndAroundItsThreshold) {
  const std::vector<CeilingShotEvent> strong = ceiling_contact_then_touch(2000.0f);
  ASSERT_EQ(strong.size(), 1u);
  const CeilingShotEvent& e = strong[0];
  EXPECT_EQ(e.ceiling_contact_frame, 0u);
  EXPECT_FLOAT_EQ(e.roof_alignment, 1.0f);
  EXPECT_FLOAT_EQ(e.forward_alignment, 1.0f);
  EXPECT_FLOAT_EQ(e.separation_from_ceiling, 344.0f);
  EXPECT_FLOAT_EQ(e.ball_speed_change, 120.0f);
  EXPECT_EQ(e.local_ball_position, (Vector3f{128, 0, 0}));

  // The smallest approach speed whose score reaches 0.54, by bisection over
  // the same factors.
  const auto score = [&](float approach) {
    return ceiling_shot_confidence(CeilingShotFactors{e.time_since_ceiling_contact, e.roof_alignment,
                                                      e.separation_from_ceiling, 1700.0f, e.forward_alignment,
                                                      approach, e.ball_speed_change});
  };
  float low = 90.0f, high = 2000.0f;
  ASSERT_LT(score(low), kCeilingShotMinConfidence);
  while (std::nextafter(low, high) < high) {
    const float mid = low + (high - low) / 2.0f;
    if (mid <= low || mid >= high) break;
    (score(mid) >= kCeilingShotMinConfidence ? high : low) = mid;
  }
  const std::vector<CeilingShotEvent> at = ceiling_contact_then_touch(high);
  ASSERT_EQ(at.size(), 1u);
  EXPECT_GE(at[0].confidence, 0.54f);
  EXPECT_NEAR(at[0].confidence, 0.54f, 1e-5f);
  EXPECT_TRUE(ceiling_contact_then_touch(low).empty());
  EXPECT_TRUE(ceiling_contact_then_touch(high - 20.0f).empty());
  EXPECT_EQ(ceiling_contact_then_touch(high + 20.0f).size(), 1u);
}

TEST(CeilingShotCalculator, ContactWindowAndOrientation) {
  // 1.33 s after the contact still matches; 1.37 s finds it expired.
  EXPECT_EQ(ceiling_contact_then_touch(2000.0f, 40).size(), 1u);
  EXPECT_TRUE(ceiling_contact_then_touch(2000.0f, 41).empty());
  // A wheels-down car at the ceiling records no contact.
  CeilingShotCalculator calculator;
  WallPlayFrame f;
  f.car(1, true, body({0, 0, 2000}));
  calculator.update_frame(f.info, f.ball, f.players, f.touches, true);
  EXPECT_TRUE(calculator.ceiling_contacts.empty());
  // 91 below the ceiling records none either.
  WallPlayFrame g;
  g.car(1, true, body({0, 0, 1953}, kRoofDown));
  calculator.update_frame(g.info, g.ball, g.players, g.touches, true);
  EXPECT_TRUE(calculator.ceiling_contacts.empty());
}

}  // namespace wall_play_calculators_test
}  // namespace lumen_tally
