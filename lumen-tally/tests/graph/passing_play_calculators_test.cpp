// The passing-play and air-dribble calculators on hand-built frames at their
// thresholds: the pass window and travel, the chain broken by an opponent,
// backboard passes, a center from wide to central, a one-timer off a pass,
// a half volley after a floor bounce, and air-dribble sequences.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "stats/calculators/backboard_bounce.hpp"
#include "stats/calculators/ball_carry.hpp"
#include "stats/calculators/center.hpp"
#include "stats/calculators/fifty_fifty_state.hpp"
#include "stats/calculators/half_volley.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/one_timer.hpp"
#include "stats/calculators/pass.hpp"
#include "stats/calculators/touch.hpp"
#include "stats/calculators/touch_state.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"

namespace lumen_tally {
namespace passing_play_calculators_test {

using trovine::PlayerId;
using trovine::Vector3f;

// Feeds the calculators made-up frames and reads the events they gather. The two scene structs
// keep their calculators between steps, so what one frame leaves behind reaches the next, and a
// fresh scene per case keeps cases apart. Within a passing frame the pass calculator runs before
// the one-timer calculator, which reads its events. The air-dribble tests have no scene and hand
// touch lists straight to the calculator. Most cases change one value around a limit and leave the
// rest well inside, so a failure points to a single rule.
PlayerId passing_player(std::uint64_t id) { return trovine::pid::Steam{id}; }

// The player stays at the origin in every touch, so a travel distance can only come from the ball
// location given to the scene's step. The frame and time must be the same as that step's, because
// nothing here ties them together.
TouchRecord passing_touch(std::uint64_t player, bool team_zero, std::uint64_t frame, float time) {
  TouchRecord t;
  t.player = passing_player(player);
  t.player_position = Vector3f{0, 0, 17};
  t.frame = frame;
  t.time = time;
  t.is_team_0 = team_zero;
  return t;
}

// One frame at a time: the ball where the test puts it, the touches given.
struct PassingScene {
  PassCalculator pass;
  CenterCalculator center;
  OneTimerCalculator one_timer;
  FrameInfo info;
  BallFrameState ball;
  TouchState touches;
  // Stays as the test sets it from step to step, like the 50/50 state below; only the frame events
  // are cleared by step.
  BackboardBounceState backboard;
  FiftyFiftyState fifty_fifty;
  FrameEventsState events;
  LivePlayState live{true, LivePlayPhase::Live};

  // The order of the calls matters: the one-timer calculator gets this frame's pass events, so a
  // pass and the shot made from its receiving touch are found in the same step.
  void step(std::uint64_t frame, float time, Vector3f location, std::vector<TouchRecord> frame_touches = {},
            Vector3f velocity = {}) {
    info.frame_number = frame;
    info.time = time;
    trovine::RigidBody body;
    body.location = location;
    body.linear_velocity = velocity;
    ball.ball = body;
    touches.touches = std::move(frame_touches);
    pass.update_frame(info, ball, touches, backboard, fifty_fifty, live);
    center.update_frame(info, ball, touches, events, live);
    one_timer.update_frame(info, ball, pass.events, live);
    // Stat events belong to one frame. Without this reset a shot set for one step would be seen
    // again in the next.
    events = FrameEventsState{};
  }
};

// Each failing row breaks one condition. The 3.51 s row still travels 500 uu, and the 499 uu row
// takes only 1.0 s.
TEST(PassCalculator, WindowTravelTeamAndPlayer) {
  struct Case {
    const char* what;
    float gap;
    float travel;
    std::uint64_t receiver;
    bool receiver_team_zero;
    bool pass;
  };
  const Case cases[] = {
      {"3.5 s and 500 uu", 3.5f, 500.0f, 2, true, true},
      {"3.51 s", 3.51f, 500.0f, 2, true, false},
      {"499 uu", 1.0f, 499.0f, 2, true, false},
      {"the same player", 1.0f, 2000.0f, 1, true, false},
      {"an opponent", 1.0f, 2000.0f, 3, false, false},
  };
  for (const Case& c : cases) {
    PassingScene s;
    s.step(10, 10.0f, Vector3f{0, 0, 93}, {passing_touch(1, true, 10, 10.0f)});
    // The ball moves along y alone, so the case's travel is the whole distance. In the first row
    // it goes from y 0 to y 500 in 3.5 s, which sits exactly on both limits and still counts.
    s.step(11, 10.0f + c.gap, Vector3f{0, c.travel, 93},
           {passing_touch(c.receiver, c.receiver_team_zero, 11, 10.0f + c.gap)});
    // Asserted rather than expected, because the lines below index the first event.
    ASSERT_EQ(s.pass.events.size(), c.pass ? 1u : 0u) << c.what;
    if (!c.pass) continue;
    const PassEvent& e = s.pass.events[0];
    EXPECT_EQ(e.passer, passing_player(1));
    EXPECT_EQ(e.receiver, passing_player(2));
    EXPECT_EQ(e.start_frame, 10u);
    EXPECT_EQ(e.frame, 11u);
    // The literal 500 holds because the first row is the only one that yields a pass. Team zero
    // attacks toward positive y, so all of its travel is advance.
    EXPECT_FLOAT_EQ(e.ball_advance_distance, 500.0f);
    EXPECT_EQ(e.pass_kind, PassKind::Direct);
  }
}

TEST(PassCalculator, ChainBreaksAndTouchesOfOneFrame) {
  // An opponent's touch between two teammates breaks the chain.
  PassingScene s;
  // From player 1 to player 2 the ball goes 1200 uu in 2.0 s, inside both limits, so only the
  // opponent's touch at 11.0 can prevent the pass.
  s.step(10, 10.0f, Vector3f{0, 0, 93}, {passing_touch(1, true, 10, 10.0f)});
  s.step(20, 11.0f, Vector3f{0, 600, 93}, {passing_touch(3, false, 20, 11.0f)});
  s.step(30, 12.0f, Vector3f{0, 1200, 93}, {passing_touch(2, true, 30, 12.0f)});
  EXPECT_TRUE(s.pass.events.empty());

  // Two teammates' touches in one frame: the ball has not moved between them.
  PassingScene same;
  same.step(10, 10.0f, Vector3f{0, 0, 93}, {passing_touch(1, true, 10, 10.0f), passing_touch(2, true, 10, 10.0f)});
  EXPECT_TRUE(same.pass.events.empty());

  // A dead ball forgets the passer; a frame without a ball keeps it.
  PassingScene dead;
  dead.step(10, 10.0f, Vector3f{0, 0, 93}, {passing_touch(1, true, 10, 10.0f)});
  dead.live = LivePlayState{false, LivePlayPhase::PostGoal};
  // No touch is given here, so the dead ball alone must make the calculator drop the passer.
  dead.step(11, 10.5f, Vector3f{0, 0, 93});
  dead.live = LivePlayState{true, LivePlayPhase::Live};
  // Had the passer been kept, this would be a pass: 900 uu in 1.0 s between teammates.
  dead.step(12, 11.0f, Vector3f{0, 900, 93}, {passing_touch(2, true, 12, 11.0f)});
  EXPECT_TRUE(dead.pass.events.empty());
  PassingScene no_ball;
  no_ball.step(10, 10.0f, Vector3f{0, 0, 93}, {passing_touch(1, true, 10, 10.0f)});
  // step puts a ball into every frame, so the frame without one is made by clearing the ball and
  // calling the pass calculator directly. The empty touch state keeps frame 10's touch from being
  // delivered twice.
  no_ball.ball.ball.reset();
  no_ball.pass.update_frame(no_ball.info, no_ball.ball, TouchState{}, no_ball.backboard, no_ball.fifty_fifty,
                            no_ball.live);
  no_ball.step(12, 11.0f, Vector3f{0, 900, 93}, {passing_touch(2, true, 12, 11.0f)});
  EXPECT_EQ(no_ball.pass.events.size(), 1u);
}

TEST(PassCalculator, BackboardAndFiftyFiftyKinds) {
  struct Case {
    const char* what;
    std::uint64_t bouncer;
    float bounce_time;
    bool contest;
    PassKind kind;
  };
  const Case cases[] = {
      {"passer's rebound in the window", 1, 10.5f, false, PassKind::Backboard},
      {"receiver's rebound", 2, 10.5f, false, PassKind::Direct},
      {"rebound before the pass", 1, 9.5f, false, PassKind::Direct},
      {"passer in a 50/50", 2, 10.5f, true, PassKind::FiftyFifty},
      {"both", 1, 11.0f, true, PassKind::FiftyFiftyBackboard},
  };
  for (const Case& c : cases) {
    PassingScene s;
    // The contest runs from 9.9 to 10.2 and so covers the passer's touch at 10.0.
    if (c.contest) {
      FiftyFiftyEvent contest;
      contest.start_time = 9.9f;
      contest.resolve_time = 10.2f;
      contest.team_zero_player = passing_player(1);
      s.fifty_fifty.active_contest = contest;
    }
    s.step(10, 10.0f, Vector3f{0, 0, 93}, {passing_touch(1, true, 10, 10.0f)});
    // The contest is gone before the receiver touches the ball, so the calculator has to remember
    // from the passer's touch that it was contested.
    s.fifty_fifty = FiftyFiftyState{};
    // The bounce is set only for the receiving step, and its time decides whether it counts: 9.5
    // lies before the pass starts at 10.0, while 11.0 equals the receiving touch and is still
    // expected to count.
    s.backboard.last_bounce = BackboardBounceEvent{passing_player(c.bouncer), std::nullopt, 20, c.bounce_time, true};
    s.step(40, 11.0f, Vector3f{0, 3000, 600}, {passing_touch(2, true, 40, 11.0f)});
    ASSERT_EQ(s.pass.events.size(), 1u) << c.what;
    EXPECT_EQ(s.pass.events[0].pass_kind, c.kind) << c.what;
  }
}

TEST(OneTimerCalculator, ReceiverShootsAtGoalOffThePass) {
  struct Case {
    const char* what;
    float receive_y;
    Vector3f velocity;
    bool one_timer;
  };
  // The last row is about time, not aim: at 1000 uu/s a ball from y -100 has come only to y 3900
  // after 4 s, while the same speed from y 2000 is accepted.
  const Case cases[] = {
      {"straight at goal", 2000.0f, Vector3f{0, 2000, 0}, true},
      {"speed exactly 1000", 2000.0f, Vector3f{0, 1000, 0}, true},
      {"too slow", 2000.0f, Vector3f{0, 999, 0}, false},
      {"sideways", 2000.0f, Vector3f{2000, 0, 0}, false},
      {"away from goal", 2000.0f, Vector3f{0, -2000, 0}, false},
      {"wide of the post", 2000.0f, Vector3f{700, 2000, 0}, false},
      {"more than 4 s out", -100.0f, Vector3f{0, 1000, 0}, false},
  };
  for (const Case& c : cases) {
    PassingScene s;
    // The passer's ball starts 1000 uu behind the receiving point, one second earlier, so every
    // row contains a valid pass and only the shot differs.
    s.step(10, 10.0f, Vector3f{0, c.receive_y - 1000.0f, 93}, {passing_touch(1, true, 10, 10.0f)});
    s.step(30, 11.0f, Vector3f{0, c.receive_y, 93}, {passing_touch(2, true, 30, 11.0f)}, c.velocity);
    ASSERT_EQ(s.pass.events.size(), 1u) << c.what;
    ASSERT_EQ(s.one_timer.events.size(), c.one_timer ? 1u : 0u) << c.what;
    if (!c.one_timer) continue;
    EXPECT_EQ(s.one_timer.events[0].player, passing_player(2));
    EXPECT_EQ(s.one_timer.events[0].passer, passing_player(1));
    EXPECT_FLOAT_EQ(s.one_timer.events[0].goal_alignment, 1.0f);
  }
}

TEST(CenterCalculator, WideTouchBroughtCentral) {
  struct Case {
    const char* what;
    Vector3f touch_ball;
    Vector3f later_ball;
    bool center;
  };
  // Narrowing is measured on |x|: -2000 to -1400 narrows by 600 and passes, while 1600 to 1101
  // narrows by 499 and fails although it ends nearer the middle.
  const Case cases[] = {
      {"from |x| 1600 to 1100", Vector3f{1600, 2000, 93}, Vector3f{1100, 2600, 93}, true},
      {"ends at |x| 1400", Vector3f{-2000, 1500, 93}, Vector3f{-1400, 2400, 93}, true},
      {"narrowed by 499", Vector3f{1600, 2000, 93}, Vector3f{1101, 2700, 93}, false},
      {"touch at attacking y 127", Vector3f{3000, 127, 93}, Vector3f{0, 2400, 93}, false},
      {"ball short of attacking y 2300", Vector3f{3000, 1000, 93}, Vector3f{0, 2299, 93}, false},
  };
  for (const Case& c : cases) {
    PassingScene s;
    s.step(10, 10.0f, c.touch_ball, {passing_touch(1, true, 10, 10.0f)});
    // No touch comes with this frame; the center must be found from the ball's position while the
    // earlier touch is pending.
    s.step(20, 11.0f, c.later_ball);
    ASSERT_EQ(s.center.events.size(), c.center ? 1u : 0u) << c.what;
    if (c.center) {
      EXPECT_EQ(s.center.events[0].start_frame, 10u);
      EXPECT_EQ(s.center.events[0].frame, 20u);
    }
  }
  // A shot by the toucher in the touch frame never becomes pending; the
  // window closes after 3.0 s.
  PassingScene shot;
  PlayerStatEvent record;
  record.player = passing_player(1);
  record.is_team_0 = true;
  record.kind = PlayerStatKind::Shot;
  // Set before the step, because step clears the events once the calculators have seen them.
  shot.events.player_stat_events.push_back(record);
  shot.step(10, 10.0f, Vector3f{2000, 2000, 93}, {passing_touch(1, true, 10, 10.0f)});
  shot.step(20, 11.0f, Vector3f{0, 2600, 93});
  EXPECT_TRUE(shot.center.events.empty());
  PassingScene late;
  late.step(10, 10.0f, Vector3f{2000, 2000, 93}, {passing_touch(1, true, 10, 10.0f)});
  // The ball path would make a center, but it arrives 3.01 s after the touch.
  late.step(20, 13.01f, Vector3f{0, 2600, 93});
  EXPECT_TRUE(late.center.events.empty());
}

// ---- Half volley

struct HalfVolleyScene {
  HalfVolleyCalculator calculator;
  PlayerFrameState players;
  LivePlayState live{true, LivePlayPhase::Live};

  // Builds one frame with a single car, player 1 of team zero, at the origin; car height and the
  // dodge flag are all that vary about it.
  void step(std::uint64_t frame, float time, Vector3f ball_location, Vector3f ball_velocity, float car_z,
            bool dodging, std::vector<TouchRecord> touches = {}) {
    FrameInfo info;
    info.frame_number = frame;
    info.time = time;
    BallFrameState ball;
    trovine::RigidBody body;
    body.location = ball_location;
    body.linear_velocity = ball_velocity;
    ball.ball = body;
    PlayerFrame car;
    car.player_id = passing_player(1);
    car.is_team_0 = true;
    trovine::RigidBody car_body;
    car_body.location = Vector3f{0, 0, car_z};
    car.rigid_body = car_body;
    car.dodge_active = dodging;
    players.players = {car};
    // The player list has just been replaced, so its slots are assigned again before the
    // calculator sees it.
    assign_player_slots(players);
    TouchState state;
    state.touches = std::move(touches);
    calculator.update_frame(info, ball, players, state, live);
  }
};

TEST(HalfVolleyCalculator, DodgeStrikeAfterFloorBounce) {
  struct Case {
    const char* what;
    float bounce_height;
    float touch_time;
    float touch_speed;
    bool half_volley;
  };
  const Case cases[] = {
      {"0.45 s after the bounce at 1000 uu/s", 137.75f, 10.45f, 1000.0f, true},
      {"0.46 s after the bounce", 137.75f, 10.46f, 2000.0f, false},
      {"too slow", 137.75f, 10.2f, 999.0f, false},
      {"bounce too high", 137.8f, 10.2f, 2000.0f, false},
  };
  for (const Case& c : cases) {
    // The four steps are one full sequence: ground contact, bounce, dodge, strike. The ball's
    // vertical speed turns from -600 to 400 at frame 2, which makes it the bounce at 10.0, and the
    // touch times count from there.
    HalfVolleyScene s;
    s.step(1, 9.9f, Vector3f{0, 0, 200}, Vector3f{0, 0, -600}, 17.0f, false);  // on the ground, ball falling
    s.step(2, 10.0f, Vector3f{0, 0, c.bounce_height}, Vector3f{0, 0, 400}, 17.0f, false);  // the bounce
    s.step(3, 10.15f, Vector3f{0, 0, 180}, Vector3f{0, 0, 300}, 30.0f, true);               // the dodge
    TouchRecord touch = passing_touch(1, true, 4, c.touch_time);
    s.step(4, c.touch_time, Vector3f{0, 0, 200}, Vector3f{0, c.touch_speed, 0}, 60.0f, true, {touch});
    ASSERT_EQ(s.calculator.events.size(), c.half_volley ? 1u : 0u) << c.what;
    if (!c.half_volley) continue;
    EXPECT_EQ(s.calculator.events[0].bounce_frame, 2u);
    EXPECT_FLOAT_EQ(s.calculator.events[0].goal_alignment, 1.0f);
  }
}

TEST(HalfVolleyCalculator, NoBounceInATouchFrameNorDodgeWithoutGroundContact) {
  HalfVolleyScene touched;
  touched.step(1, 9.9f, Vector3f{0, 0, 200}, Vector3f{0, 0, -600}, 17.0f, false);
  // The ball turns upward at height 100, low enough for a bounce, but the opponent's touch in the
  // same frame explains the turn, so no bounce is stored.
  touched.step(2, 10.0f, Vector3f{0, 0, 100}, Vector3f{0, 0, 400}, 17.0f, false,
               {passing_touch(2, false, 2, 10.0f)});
  EXPECT_FALSE(touched.calculator.last_bounce.has_value());

  HalfVolleyScene airborne;
  // The car is at 20.1 instead of 17 before the dodge. The bounce, the 0.2 s delay and the 2000
  // uu/s strike would all qualify, so the missing ground contact is what rules it out.
  airborne.step(1, 9.9f, Vector3f{0, 0, 200}, Vector3f{0, 0, -600}, 20.1f, false);
  airborne.step(2, 10.0f, Vector3f{0, 0, 100}, Vector3f{0, 0, 400}, 20.1f, false);
  airborne.step(3, 10.1f, Vector3f{0, 0, 150}, Vector3f{0, 0, 300}, 40.0f, true);
  airborne.step(4, 10.2f, Vector3f{0, 0, 200}, Vector3f{0, 2000, 0}, 60.0f, true, {passing_touch(1, true, 4, 10.2f)});
  EXPECT_TRUE(airborne.calculator.events.empty());
}

// ---- Air dribble

TouchEvent air_touch(std::uint64_t frame, float time, float ball_z, std::string_view surface = "air",
                     Vector3f car = Vector3f{0, 0, 0}) {
  TouchEvent e;
  e.frame = frame;
  e.time = time;
  e.player = passing_player(1);
  e.is_team_0 = true;
  // A car height of 0 means none was given, and the car is put 100 below the ball: a ball at 400
  // gives a car at 300.
  e.player_position = Vector3f{car.x, car.y, car.z == 0 ? ball_z - 100.0f : car.z};
  e.ball_position = Vector3f{car.x, car.y + 50.0f, ball_z};
  set_touch_tag(e, "surface", surface);
  return e;
}

std::optional<trovine::RigidBody> air_ball(float z) {
  trovine::RigidBody body;
  body.location = Vector3f{0, 0, z};
  return body;
}

TEST(AirDribbleCalculator, SequencesOfOnePlayersAirTouches) {
  // Three touches, two of them air touches above 300, 0.65 s first to last.
  std::vector<TouchEvent> touches = {air_touch(1, 1.0f, 200.0f, "ground"), air_touch(2, 1.3f, 400.0f),
                                     air_touch(3, 1.65f, 500.0f)};
  AirDribbleCalculator made;
  // The whole touch list goes in on each frame, yet every touch must count once. The ball at 200
  // in frame 1 does not end the sequence, since no air touch has come yet.
  for (std::uint64_t f = 1; f <= 3; ++f) made.update_frame(f, air_ball(f == 1 ? 200.0f : 450.0f), true, touches);
  // The sequence is still open after the last frame; closing it is what yields the event.
  made.close_sequence();
  ASSERT_EQ(made.events.size(), 1u);
  EXPECT_EQ(made.events[0].kind, BallCarryKind::AirDribble);
  EXPECT_EQ(made.events[0].touch_count, 3u);
  EXPECT_EQ(made.events[0].air_touch_count, 2u);
  EXPECT_EQ(made.events[0].air_dribble_origin, AirDribbleOrigin::GroundToAir);

  // Two touches never make one.
  AirDribbleCalculator two;
  std::vector<TouchEvent> pair = {air_touch(1, 10.0f, 400.0f), air_touch(2, 11.0f, 500.0f)};
  for (std::uint64_t f = 1; f <= 2; ++f) two.update_frame(f, air_ball(450.0f), true, pair);
  two.close_sequence();
  EXPECT_TRUE(two.events.empty());

  // After an air touch, the ball below 300 at any frame ends the sequence.
  AirDribbleCalculator dropped;
  dropped.update_frame(1, air_ball(200.0f), true, touches);
  dropped.update_frame(2, air_ball(400.0f), true, touches);
  // Height 299 is just under the limit and the touch list is empty, so the ball's height alone
  // ends the sequence.
  dropped.update_frame(3, air_ball(299.0f), true, {});
  EXPECT_FALSE(dropped.active.has_value());

  // A gap over 3.0 s starts a new sequence.
  AirDribbleCalculator gap;
  std::vector<TouchEvent> slow = {air_touch(1, 10.0f, 400.0f), air_touch(2, 13.01f, 400.0f)};
  for (std::uint64_t f = 1; f <= 2; ++f) gap.update_frame(f, air_ball(400.0f), true, slow);
  ASSERT_TRUE(gap.active.has_value());
  // The second touch, 3.01 s after the first, is counted alone; a continued sequence would show 2.
  EXPECT_EQ(gap.active->touch_count, 1u);
}

TEST(AirDribbleCalculator, WallOriginAtHeight120) {
  // Either side distance is enough for a wall origin, |x| from 3200 or |y| from 4600, but only
  // from height 120 up. The last check stays one unit short on both axes, so its height of 500
  // does not help.
  EXPECT_EQ(air_dribble_origin_of(Vector3f{3200, 0, 120}), AirDribbleOrigin::WallToAir);
  EXPECT_EQ(air_dribble_origin_of(Vector3f{3200, 0, 119}), AirDribbleOrigin::GroundToAir);
  EXPECT_EQ(air_dribble_origin_of(Vector3f{0, -4600, 500}), AirDribbleOrigin::WallToAir);
  EXPECT_EQ(air_dribble_origin_of(Vector3f{3199, 4599, 500}), AirDribbleOrigin::GroundToAir);
}

}  // namespace passing_play_calculators_test
}  // namespace lumen_tally
