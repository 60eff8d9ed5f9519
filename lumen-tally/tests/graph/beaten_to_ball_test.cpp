// The beaten-to-ball calculator on hand-built frames: an opponent runs at a
// ball at the origin along the x axis (a point hitbox, so the hitbox distance
// is the distance to the ball) while a player of the other team touches it.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/beaten_to_ball.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/touch_state.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"

namespace lumen_tally::beaten_to_ball_test {
namespace {

using trovine::Vector3f;

trovine::PlayerId steam(std::uint64_t id) { return trovine::PlayerId(trovine::pid::Steam{id}); }
const trovine::PlayerId kWinner = steam(1);
const trovine::PlayerId kChaser = steam(2);

trovine::RigidBody body_at(Vector3f location, Vector3f velocity) {
  trovine::RigidBody body;
  body.location = location;
  body.rotation = {0, 0, 0, 1};
  body.linear_velocity = velocity;
  return body;
}

// One frame of the chaser: its distance to the ball along +x, its velocity
// along −x (towards the ball when positive) and its dodge flag.
struct Step {
  float time = 0.0f;
  float distance = 0.0f;
  float speed = 0.0f;
  bool dodge = false;
};

struct Scene {
  BeatenToBallCalculator calculator;
  std::optional<trovine::RigidBody> ball = body_at({0, 0, 93}, {});
  PlayerFrameState state;
  std::vector<PlayerFrame>& players = state.players;
  std::vector<TouchRecord> touches;
  std::uint64_t frame = 0;
  float chaser_height = 93.0f;

  Scene() {
    players.resize(2);
    players[0].player_id = kWinner;
    players[0].is_team_0 = true;
    players[0].rigid_body = body_at({0, -100, 17}, {});
    players[1].player_id = kChaser;
    players[1].is_team_0 = false;
  }

  void run(float time, bool live = true) {
    assign_player_slots(state);
    calculator.update_frame(
        BeatenToBallFrameInputs{frame++, time, ball, players, touches, live, state.slot_count()});
    touches.clear();
  }
  void chaser(const Step& s) {
    players[1].rigid_body = body_at({s.distance, 0, chaser_height}, {-s.speed, 0, 0});
    players[1].dodge_active = s.dodge;
  }
  void touch(const std::optional<trovine::PlayerId>& player, bool team_zero, float time) {
    TouchRecord r;
    r.player = player;
    r.is_team_0 = team_zero;
    r.time = time;
    r.frame = frame;
    touches.push_back(r);
  }
  // The chaser's steps; the winner touches in the last one.
  void approach(const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
      chaser(steps[i]);
      if (i + 1 == steps.size()) touch(kWinner, true, steps[i].time);
      run(steps[i].time);
    }
  }
};

// 4 samples at 0, 0.1, 0.2 and 0.4 s (spanning exactly 0.4 s), closing from
// `start` to `end` at `speed` throughout.
std::vector<Step> four_steps(float start, float end, float speed, bool dodge_last = false) {
  return {{0.0f, start, speed},
          {0.1f, start + (end - start) * 0.25f, speed},
          {0.2f, start + (end - start) * 0.5f, speed},
          {0.4f, end, speed, dodge_last}};
}

TEST(BeatenToBall, EmitsTheCommittedOpponentWithItsFigures) {
  Scene s;
  s.chaser_height = 120.0f;
  s.ball = body_at({0, 0, 120}, {});
  std::vector<Step> steps;
  for (int i = 0; i <= 10; ++i) steps.push_back({0.1f * static_cast<float>(i), 1500.0f - 100.0f * static_cast<float>(i), 1000.0f});
  s.approach(steps);
  ASSERT_EQ(s.calculator.events.size(), 1u);
  const BeatenToBallEvent& e = s.calculator.events[0];
  EXPECT_EQ(e.player, kChaser);
  EXPECT_EQ(e.winner, kWinner);
  EXPECT_FALSE(e.is_team_0);
  EXPECT_EQ(e.frame, 10u);
  EXPECT_FLOAT_EQ(e.time, 1.0f);
  EXPECT_EQ(e.player_position, (Vector3f{500.0f, 0.0f, 120.0f}));
  EXPECT_FLOAT_EQ(e.distance_at_touch, 500.0f);
  EXPECT_FLOAT_EQ(e.approach_speed, 1000.0f);
  EXPECT_FLOAT_EQ(e.velocity_alignment, 1.0f);
  EXPECT_FLOAT_EQ(e.margin_seconds, 0.5f);
  EXPECT_FALSE(e.dodge_active);
  EXPECT_TRUE(e.aerial);
  // Histories keep 1.25 s at most.
  EXPECT_EQ(s.calculator.motion_history.at(s.players[1].slot).size(), 11u);
  s.chaser({2.2f, 500.0f, 0.0f});
  s.run(2.2f);
  EXPECT_EQ(s.calculator.motion_history.at(s.players[1].slot).size(), 2u);  // 1.0 s and 2.2 s
}

// A long approach: the history drops stale samples from its front many times
// over (and compacts its storage) and still reads the right window and
// distances at the touch.
TEST(BeatenToBall, LongApproachKeepsTheRecentWindow) {
  Scene s;
  s.chaser_height = 120.0f;
  s.ball = body_at({0, 0, 120}, {});
  std::vector<Step> steps;
  for (int i = 0; i <= 295; ++i) {
    steps.push_back({0.1f * static_cast<float>(i), 30000.0f - 100.0f * static_cast<float>(i), 1000.0f});
  }
  s.approach(steps);
  EXPECT_EQ(s.calculator.motion_history.at(s.players[1].slot).size(), 13u);  // 28.3 s to 29.5 s
  EXPECT_FLOAT_EQ(s.calculator.motion_history.at(s.players[1].slot)[0].time, 0.1f * 283.0f);
  ASSERT_EQ(s.calculator.events.size(), 1u);
  EXPECT_FLOAT_EQ(s.calculator.events[0].distance_at_touch, 500.0f);
  EXPECT_FLOAT_EQ(s.calculator.events[0].margin_seconds, 0.5f);
}

TEST(BeatenToBall, ThresholdsOfTheWindowCommitmentAndMargin) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    bool emitted;
  };
  std::vector<Step> three = four_steps(600, 400, 1000);
  three.erase(three.begin() + 1);
  std::vector<Step> short_span = four_steps(600, 400, 1000);
  short_span[0].time = 0.05f;
  std::vector<Step> mostly_receding = four_steps(600, 400, 1000);
  mostly_receding[1].speed = -10.0f;
  mostly_receding[2].speed = -10.0f;
  std::vector<Step> dodge_early = four_steps(600, 250, 399);
  dodge_early[0].dodge = true;
  const Case cases[] = {
      {"4 samples over exactly 0.4 s, 200 closer", four_steps(600, 400, 1000), true},
      {"3 samples", three, false},
      {"a span under 0.4 s", short_span, false},
      {"199.5 closer", four_steps(599.5f, 400, 1000), false},
      {"closing in only half the samples", mostly_receding, false},
      {"399 uu/s without a dodge", four_steps(600, 250, 399), false},
      {"399 uu/s with one dodge towards the ball", dodge_early, true},
      {"1200 away at 2000 uu/s", four_steps(1400, 1200, 2000), true},
      {"1201 away at 2000 uu/s", four_steps(1401, 1201, 2000), false},
      {"400 away, 2 s short, dodging", four_steps(600, 400, 200, true), true},
      {"401 away, 0.76 s short", four_steps(601, 401, 401.0f / 0.76f), false},
      {"401 away, 0.7 s short", four_steps(601, 401, 401.0f / 0.7f), true},
  };
  for (const Case& c : cases) {
    Scene s;
    s.approach(c.steps);
    EXPECT_EQ(s.calculator.events.size(), c.emitted ? 1u : 0u) << c.what;
  }
}

TEST(BeatenToBall, PointingAwayOrMovingAwayOnAverage) {
  // Aligned on average but with a mean approach speed below zero (the ball
  // comes at the chaser faster, so the chaser is still closing): the margin
  // is D / 1.1920929e-7, so only a chaser within 400 counts.
  for (const float end : {400.0f, 401.0f}) {
    Scene s;
    s.ball = body_at({0, 0, 93}, {3000, 0, 0});
    std::vector<Step> steps = four_steps(end + 200, end, 10, true);
    steps[1].speed = -1000.0f;
    s.approach(steps);
    ASSERT_EQ(s.calculator.events.size(), end <= 400.0f ? 1u : 0u) << end;
    if (end <= 400.0f) {
      EXPECT_FLOAT_EQ(s.calculator.events[0].approach_speed, (10 - 1000 + 10 + 10) / 4.0f);
      EXPECT_FLOAT_EQ(s.calculator.events[0].margin_seconds, 400.0f / 1.1920929e-7f);
    }
  }
  // Pointed away from the ball: alignment −1.
  Scene away;
  away.approach(four_steps(600, 400, -1000));
  EXPECT_TRUE(away.calculator.events.empty());
}

TEST(BeatenToBall, RecentTouchesAndRepeats) {
  // An opponent who touched 1.0 s before is not beaten; 1.01 s before is.
  for (const float before : {1.0f, 1.01f}) {
    Scene s;
    s.chaser({5.0f - before, 1000, 0});
    s.touch(kChaser, false, 5.0f - before);
    s.run(5.0f - before);
    std::vector<Step> steps = four_steps(600, 400, 1000);
    for (Step& step : steps) step.time += 4.6f;
    s.approach(steps);
    EXPECT_EQ(s.calculator.events.size(), before > 1.0f ? 1u : 0u) << before;
  }
  // Two touches of the winner's team in one frame: one event; another touch
  // 0.5 s later: none, though the chaser still qualifies.
  Scene s;
  std::vector<Step> steps = four_steps(1000, 700, 1500);
  s.chaser(steps[0]);
  s.run(0.0f);
  s.chaser(steps[1]);
  s.run(0.1f);
  s.chaser(steps[2]);
  s.run(0.2f);
  s.chaser(steps[3]);
  s.touch(kWinner, true, 0.4f);
  s.touch(kWinner, true, 0.4f);
  s.run(0.4f);
  EXPECT_EQ(s.calculator.events.size(), 1u);
  for (const Step& step : std::vector<Step>{{0.6f, 600, 1500}, {0.8f, 500, 1500}, {0.9f, 350, 1500}}) {
    s.chaser(step);
    if (step.time == 0.9f) s.touch(kWinner, true, 0.9f);
    s.run(step.time);
  }
  EXPECT_EQ(s.calculator.events.size(), 1u);
}

TEST(BeatenToBall, TouchesWithoutAPlayerAndTouchesOfTheOpponent) {
  // A touch without a player beats nobody and sets no touch time.
  Scene anonymous;
  std::vector<Step> steps = four_steps(600, 400, 1000);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    anonymous.chaser(steps[i]);
    if (i + 1 == steps.size()) anonymous.touch(std::nullopt, true, steps[i].time);
    anonymous.run(steps[i].time);
  }
  EXPECT_TRUE(anonymous.calculator.events.empty());
  EXPECT_TRUE(anonymous.calculator.last_touch_time.empty());
  // The chaser touching in the same frame is not beaten.
  Scene both;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    both.chaser(steps[i]);
    if (i + 1 == steps.size()) {
      both.touch(kWinner, true, steps[i].time);
      both.touch(kChaser, false, steps[i].time);
    }
    both.run(steps[i].time);
  }
  EXPECT_TRUE(both.calculator.events.empty());
  EXPECT_EQ(both.calculator.last_touch_time.size(), 2u);
  // No ball: no samples, so no event.
  Scene no_ball;
  no_ball.ball.reset();
  no_ball.approach(steps);
  EXPECT_TRUE(no_ball.calculator.events.empty());
}

TEST(BeatenToBall, AStoppageClearsTheHistories) {
  Scene s;
  for (const Step& step : four_steps(600, 400, 1000)) {
    s.chaser(step);
    s.run(step.time);
  }
  s.run(0.45f, false);
  EXPECT_TRUE(s.calculator.motion_history.at(s.players[1].slot).empty());
  EXPECT_TRUE(s.calculator.last_touch_time.empty());
  // Three live samples after the stoppage are not enough, though with the
  // samples from before it the chaser would qualify...
  for (const Step& step : std::vector<Step>{{0.5f, 800, 1000}, {0.6f, 700, 1000}, {0.9f, 400, 1000}}) {
    s.chaser(step);
    if (step.time == 0.9f) s.touch(kWinner, true, step.time);
    s.run(step.time);
  }
  EXPECT_TRUE(s.calculator.events.empty());
  std::vector<Step> after = four_steps(600, 400, 1000);
  for (Step& step : after) step.time += 2.0f;
  // ...four over 0.4 s are.
  Scene again;
  for (const Step& step : four_steps(600, 400, 1000)) {
    again.chaser(step);
    again.run(step.time);
  }
  again.run(0.5f, false);
  again.approach(after);
  EXPECT_EQ(again.calculator.events.size(), 1u);
}

std::string missing(std::string_view path) {
  return "analysis node graph error: Missing state " + std::string(path) + " in analysis context";
}

TEST(BeatenToBallNode, IdentityInputsAndMissingStates) {
  BeatenToBallCalculator node;
  EXPECT_EQ(node.name(), "beaten_to_ball");
  EXPECT_EQ(node.state_type_name(), "lumen_tally::stats::calculators::beaten_to_ball::BeatenToBallCalculator");
  ASSERT_EQ(node.outputs().size(), 1u);
  EXPECT_EQ(node.outputs()[0].definition->label, "Beaten to ball");
  EXPECT_EQ(node.outputs()[0].definition->rules.size(), 3u);
  std::vector<std::string_view> deps;
  for (const NodeDependency& d : node.dependencies()) deps.push_back(d.state_type_name);
  EXPECT_EQ(deps, (std::vector<std::string_view>{state_type_name_v<FrameInfo>, state_type_name_v<BallFrameState>,
                                                 state_type_name_v<PlayerFrameState>, state_type_name_v<TouchState>,
                                                 state_type_name_v<LivePlayState>}));

  FrameInfo info;
  BallFrameState ball;
  PlayerFrameState players;
  TouchState touches;
  LivePlayState live{true, LivePlayPhase::Live};
  AnalysisContext context;
  context.state_map_insert(state_type_id_v<FrameInfo>, StateRef::of(info));
  context.state_map_insert(state_type_id_v<BallFrameState>, StateRef::of(ball));
  context.state_map_insert(state_type_id_v<PlayerFrameState>, StateRef::of(players));
  context.state_map_insert(state_type_id_v<TouchState>, StateRef::of(touches));
  Status status = node.evaluate(context);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().get<error_kind::CallbackError>()->text, missing(state_type_name_v<LivePlayState>));
  context.state_map_insert(state_type_id_v<LivePlayState>, StateRef::of(live));
  EXPECT_TRUE(node.evaluate(context));
}

}  // namespace
}  // namespace lumen_tally::beaten_to_ball_test
