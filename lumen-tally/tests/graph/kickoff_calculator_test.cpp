// The kickoff calculator on hand-built frames: the record's lifecycle (open
// in the countdown, decided by a quiet ball, the end of the takers' exchange,
// a goal or post-goal, emitted 12 s after the first touch or at the next
// kickoff), each outcome label and strength band, each advantage mark, the
// kickoff goal at and after the decision, the choice of takers, spawn slots,
// approaches and support behaviour; the group and the module JSON.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "stats/calculators/boost.hpp"
#include "stats/calculators/kickoff.hpp"
#include "stats/calculators/speed_flip.hpp"
#include "stats/calculators/touch_state.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "lumen_tally/stats/output/kickoff_module.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/stat_definition.hpp"

namespace lumen_tally::kickoff_calculator_test {
namespace {

using trovine::PlayerId;
using trovine::Vector3f;

PlayerId kickoff_steam(std::uint64_t id) { return trovine::pid::Steam{id}; }

// A sixteenth of a second: every time of a scene is exact in binary.
constexpr float kTick = 0.0625f;
// The countdown runs from 0 to 3 s; play starts at 3 s and the first touch
// of most scenes comes at 4 s.
constexpr float kLive = 3.0f;
constexpr float kFirstTouch = 4.0f;

// The takers: centre spawns alone, diagonal spawns (the nearer ones) in a
// 2 v 2 whose second players start from the centre spawns.
const PlayerId kZero = kickoff_steam(1);
const PlayerId kOne = kickoff_steam(2);
const PlayerId kZeroBack = kickoff_steam(3);
const PlayerId kOneBack = kickoff_steam(4);

// One kickoff scene: the frame states fed to the calculator frame by frame.
// Touches, goals and pickups are the next frame's only; the rest lasts.
struct KickoffScene {
  KickoffCalculator calc;
  FrameInfo info;
  GameplayState gameplay;
  BallFrameState ball;
  PlayerFrameState players;
  TouchState touches;
  FrameEventsState events;
  std::vector<SpeedFlipEvent> flips;
  std::vector<BoostPickupEvent> pickups;
  bool started = false;

  explicit KickoffScene(bool two_v_two = false) {
    if (two_v_two) {
      add_player(kZero, true, {-2048, -2560, 17});
      add_player(kZeroBack, true, {0, -4608, 17});
      add_player(kOne, false, {2048, 2560, 17});
      add_player(kOneBack, false, {0, 4608, 17});
    } else {
      add_player(kZero, true, {0, -4608, 17});
      add_player(kOne, false, {0, 4608, 17});
    }
    ball_at({0, 0, 93}, {0, 0, 0});
  }

  PlayerFrame& add_player(const PlayerId& id, bool team_zero, Vector3f at) {
    PlayerFrame& p = players.players.emplace_back();
    p.player_id = id;
    p.is_team_0 = team_zero;
    p.boost_amount = 85.0f;
    trovine::RigidBody body;
    body.location = at;
    body.rotation = trovine::Quaternion{0, 0, 0, 1};
    body.linear_velocity = Vector3f{0, 0, 0};
    p.rigid_body = body;
    return p;
  }
  PlayerFrame* find(const PlayerId& id) {
    for (PlayerFrame& p : players.players) {
      if (p.player_id == id) return &p;
    }
    return nullptr;
  }
  PlayerFrame& player(const PlayerId& id) {
    PlayerFrame* p = find(id);
    if (p == nullptr) throw std::runtime_error("no such player");
    return *p;
  }
  void ball_at(Vector3f at, Vector3f velocity) {
    trovine::RigidBody body;
    body.location = at;
    body.linear_velocity = velocity;
    ball.ball = body;
  }

  // The next frame: its time, then the countdown or live play.
  void advance(float t) {
    info.dt = started ? t - info.time : 0.0f;
    info.time = t;
    info.frame_number = started ? info.frame_number + 1 : 0;
    started = true;
    if (gameplay.game_state == kGameStateCodePostGoal) return;
    if (t < kLive) {
      gameplay.game_state = kGameStateCodeCountdown;
      gameplay.game_state_time_remaining = 3 - static_cast<int>(t);
      gameplay.ball_has_been_hit = false;
    } else {
      gameplay.game_state.reset();
      gameplay.game_state_time_remaining = 0;
    }
  }
  void evaluate() {
    calc.update_frame(KickoffFrame{info, gameplay, ball, players, touches, events, flips, pickups});
    touches.touches.clear();
    events.goals.clear();
    pickups.clear();
  }
  void frame(float t, const std::function<void()>& setup = {}) {
    advance(t);
    if (setup) setup();
    evaluate();
  }
  // Quiet frames up to and including t.
  void run_until(float t) {
    float next = started ? info.time + kTick : 0.0f;
    while (next <= t) {
      frame(next);
      next += kTick;
    }
  }
  // A touch in the frame being set up.
  void touch(const PlayerId& id) {
    TouchRecord r;
    r.touch_id = touches.touches.size() + 10 * info.frame_number;
    r.player = id;
    r.frame = info.frame_number;
    r.time = info.time;
    r.is_team_0 = find(id) == nullptr || find(id)->is_team_0;
    touches.touches.push_back(r);
    gameplay.ball_has_been_hit = true;
  }
  void goal(bool team_zero, const PlayerId& scorer) {
    GoalEvent g;
    g.scorer = scorer;
    g.frame = info.frame_number;
    g.time = info.time;
    g.scoring_team_is_team_0 = team_zero;
    events.goals.push_back(g);
  }
  // Countdown, live play and the first touch by `who` at 4 s.
  void kick_off(const PlayerId& who) {
    run_until(kFirstTouch - kTick);
    frame(kFirstTouch, [&] { touch(who); });
  }
  const KickoffEvent& only_event() {
    EXPECT_EQ(calc.events.size(), 1u);
    if (calc.events.empty()) throw std::runtime_error("no kickoff event");
    return calc.events.front();
  }
};

TEST(KickoffCalculator, ACentreKickoffOpensInTheCountdownIsDecidedByAQuietBallAndEmitted12SecondsOn) {
  KickoffScene s;
  s.kick_off(kZero);
  ASSERT_EQ(s.calc.active_kickoffs.size(), 1u);
  const PendingKickoff& open = s.calc.active_kickoffs.front();
  EXPECT_EQ(open.start_frame, 0u);
  EXPECT_EQ(open.movement_start_time, kLive);
  EXPECT_EQ(open.live_action_start_frame, open.movement_start_frame);
  ASSERT_EQ(open.players.size(), 2u);
  EXPECT_EQ(open.first_touch_time, kFirstTouch);

  // Decided at the first frame 2 s after the first touch, not before.
  s.run_until(kFirstTouch + 2.0f - kTick);
  EXPECT_FALSE(s.calc.active_kickoffs.front().event.has_value());
  s.run_until(kFirstTouch + 2.0f);
  ASSERT_TRUE(s.calc.active_kickoffs.front().event.has_value());
  EXPECT_EQ(s.calc.active_kickoffs.front().event->end_time, kFirstTouch + 2.0f);
  // Emitted 12 s after the first touch.
  s.run_until(kFirstTouch + 12.0f - kTick);
  EXPECT_TRUE(s.calc.events.empty());
  s.run_until(kFirstTouch + 12.0f);
  const KickoffEvent& e = s.only_event();
  EXPECT_TRUE(s.calc.active_kickoffs.empty());

  EXPECT_EQ(e.start_time, 0.0f);
  EXPECT_EQ(e.movement_start_time, kLive);
  EXPECT_EQ(e.live_action_start_time, kLive);
  EXPECT_EQ(e.kickoff_type, KickoffType::Center);
  EXPECT_EQ(e.kickoff_direction, KickoffDirection::Center);
  EXPECT_EQ(e.first_touch_player, kZero);
  EXPECT_EQ(e.first_touch_team_is_team_0, true);
  EXPECT_EQ(e.first_touch_ball_position, (Vector3f{0, 0, 93}));
  EXPECT_EQ(e.first_touch_ball_height, 93.0f);
  ASSERT_TRUE(e.team_zero_taker && e.team_one_taker);
  EXPECT_EQ(e.team_zero_taker->player, kZero);
  EXPECT_EQ(e.team_zero_taker->outcome, KickoffTakerOutcome::Touched);
  EXPECT_EQ(e.team_zero_taker->time_to_ball, 1.0f);
  EXPECT_EQ(e.team_one_taker->outcome, KickoffTakerOutcome::Missed);
  EXPECT_EQ(e.team_zero_taker_touch_time, kFirstTouch);
  EXPECT_FALSE(e.taker_touch_delay_seconds.has_value());
  EXPECT_TRUE(e.team_zero_non_takers.empty());
  // A resting ball on the centre spot: neutral and contested.
  EXPECT_EQ(e.outcome, KickoffOutcome::Neutral);
  EXPECT_EQ(e.win_strength_band, WinStrengthBand::Unknown);
  EXPECT_EQ(e.kickoff_possession_outcome, KickoffPossessionOutcome::Contested);
  EXPECT_FALSE(e.kickoff_possession_team_is_team_0.has_value());
  EXPECT_EQ(e.advantage, KickoffAdvantage::NoAdvantage);
}

// The ball 1.25 s after the first touch decides the outcome: where it will
// be half a second on, clamped to the field.
TEST(KickoffCalculator, EachOutcomeLabelAndStrengthBandFollowsTheBallAfterTheFirstTouch) {
  struct Case {
    const char* name;
    std::optional<Vector3f> ball_at;  // absent: no ball from the first touch on
    Vector3f velocity;
    KickoffOutcome outcome;
    std::optional<float> strength;
    WinStrengthBand band;
    KickoffPossessionOutcome possession;
  };
  const Case cases[] = {
      {"resting on the spot", Vector3f{0, 0, 93}, {0, 0, 0}, KickoffOutcome::Neutral, std::nullopt,
       WinStrengthBand::Unknown, KickoffPossessionOutcome::Contested},
      {"just short of neutral", Vector3f{0, 200, 93}, {0, 100, 0}, KickoffOutcome::Neutral, std::nullopt,
       WinStrengthBand::Unknown, KickoffPossessionOutcome::Contested},
      {"beyond the field, clamped", Vector3f{0, 6000, 93}, {0, 0, 0}, KickoffOutcome::TeamZeroWin, 1.0f,
       WinStrengthBand::Strong, KickoffPossessionOutcome::TeamZeroPossession},
      {"a quarter of the half", Vector3f{0, -1280, 93}, {0, 0, 0}, KickoffOutcome::TeamOneWin, 0.25f,
       WinStrengthBand::Clear, KickoffPossessionOutcome::TeamOnePossession},
      {"rolling towards team zero's goal", Vector3f{0, -300, 93}, {0, -200, 0}, KickoffOutcome::TeamOneWin,
       400.0f / 5120.0f, WinStrengthBand::Narrow, KickoffPossessionOutcome::TeamOnePossession},
      {"half a field to go", Vector3f{0, 2000, 93}, {0, 1120, 0}, KickoffOutcome::TeamZeroWin, 0.5f,
       WinStrengthBand::Strong, KickoffPossessionOutcome::TeamZeroPossession},
      {"no ball", std::nullopt, {0, 0, 0}, KickoffOutcome::Unknown, std::nullopt, WinStrengthBand::Unknown,
       KickoffPossessionOutcome::Contested},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KickoffScene s;
    s.kick_off(kZero);
    s.run_until(kFirstTouch + 1.25f - kTick);
    s.frame(kFirstTouch + 1.25f, [&] {
      if (c.ball_at) {
        s.ball_at(*c.ball_at, c.velocity);
      } else {
        s.ball.ball.reset();
      }
    });
    s.run_until(kFirstTouch + 2.0f);
    s.calc.finish_kickoffs();
    const KickoffEvent& e = s.only_event();
    EXPECT_EQ(e.outcome, c.outcome);
    EXPECT_EQ(e.win_strength, c.strength);
    EXPECT_EQ(e.win_strength_band, c.band);
    EXPECT_EQ(e.winning_team_is_team_0.has_value(), c.strength.has_value());
    EXPECT_EQ(e.kickoff_possession_outcome, c.possession);
    EXPECT_EQ(e.exit_velocity.has_value(), c.ball_at.has_value());
    if (c.ball_at) {
      EXPECT_EQ(e.exit_y_velocity, c.velocity.y);
    }
  }
}

// The advantage drawn from the kickoff: a goal that followed from it, a team
// touching again 1.25 s into its run, or the ball kept in the other half.
TEST(KickoffCalculator, EachAdvantageMarkIsFoundBeforeTheDecision) {
  struct Case {
    const char* name;
    std::function<void(KickoffScene&)> play;
    KickoffAdvantage advantage;
    std::optional<PlayerId> player;
    std::optional<float> time;
  };
  const Case cases[] = {
      {"team zero touches again 1.25 s into its run",
       [](KickoffScene& s) {
         s.kick_off(kZero);
         s.run_until(kFirstTouch + 1.25f - kTick);
         s.frame(kFirstTouch + 1.25f, [&] { s.touch(kZeroBack); });
       },
       KickoffAdvantage::TeamZeroPossession, kZeroBack, kFirstTouch + 1.25f},
      {"a team-one touch in between starts a new run",
       [](KickoffScene& s) {
         s.kick_off(kZero);
         s.run_until(kFirstTouch + 0.5f - kTick);
         s.frame(kFirstTouch + 0.5f, [&] { s.touch(kOne); });
         s.run_until(kFirstTouch + 1.25f - kTick);
         s.frame(kFirstTouch + 1.25f, [&] { s.touch(kZeroBack); });
       },
       KickoffAdvantage::NoAdvantage, std::nullopt, std::nullopt},
      {"2 s in team one's half after team zero's touch",
       [](KickoffScene& s) {
         s.ball_at({0, 300, 93}, {0, 0, 0});
         s.kick_off(kZero);
       },
       KickoffAdvantage::TeamZeroPressure, std::nullopt, kFirstTouch + 2.0f - kTick},
      {"0.75 s deep in team zero's half after team one's touch",
       [](KickoffScene& s) {
         s.ball_at({0, -2400, 93}, {0, 0, 0});
         s.kick_off(kOne);
       },
       KickoffAdvantage::TeamOnePressure, std::nullopt, kFirstTouch + 0.75f - kTick},
      {"the ball in the other half before anyone of that team touched",
       [](KickoffScene& s) {
         s.ball_at({0, 300, 93}, {0, 0, 0});
         s.kick_off(kOne);
       },
       KickoffAdvantage::NoAdvantage, std::nullopt, std::nullopt},
      {"team one scores a second after its touch",
       [](KickoffScene& s) {
         s.kick_off(kOne);
         s.run_until(kFirstTouch + 1.0f - kTick);
         s.frame(kFirstTouch + 1.0f, [&] {
           s.ball_at({0, -5000, 93}, {0, -1000, 0});
           s.goal(false, kOne);
         });
       },
       KickoffAdvantage::TeamOneGoal, kOne, kFirstTouch + 1.0f},
      {"a goal after the conceding team held the ball",
       [](KickoffScene& s) {
         s.kick_off(kZero);
         s.run_until(kFirstTouch + 0.5f - kTick);
         s.frame(kFirstTouch + 0.5f, [&] { s.touch(kZero); });
         s.run_until(kFirstTouch + 1.0f - kTick);
         s.frame(kFirstTouch + 1.0f, [&] { s.goal(false, kOne); });
       },
       KickoffAdvantage::NoAdvantage, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KickoffScene s(true);
    c.play(s);
    s.run_until(kFirstTouch + 2.0f);
    s.calc.finish_kickoffs();
    const KickoffEvent& e = s.only_event();
    EXPECT_EQ(e.advantage, c.advantage);
    EXPECT_EQ(e.advantage_player, c.player);
    EXPECT_EQ(e.advantage_time, c.time);
    if (c.time) {
      EXPECT_EQ(e.advantage_seconds_after_first_touch, *c.time - kFirstTouch);
      EXPECT_TRUE(e.advantage_frame.has_value());
    }
    EXPECT_EQ(e.advantage_team_is_team_0.has_value(), c.advantage != KickoffAdvantage::NoAdvantage);
  }
}

TEST(KickoffCalculator, AGoalInTheDecisionFrameIsCreditedAndEmittedAtOnce) {
  // Team one's goal a second after its taker's touch follows from the kickoff.
  KickoffScene s(true);
  s.kick_off(kOne);
  s.run_until(kFirstTouch + 1.0f - kTick);
  s.frame(kFirstTouch + 1.0f, [&] {
    s.ball_at({0, -5000, 93}, {0, -1000, 0});
    s.goal(false, kOne);
  });
  const KickoffEvent& e = s.only_event();
  EXPECT_TRUE(s.calc.active_kickoffs.empty());
  EXPECT_EQ(e.end_time, kFirstTouch + 1.0f);
  EXPECT_TRUE(e.kickoff_goal);
  EXPECT_EQ(e.scoring_team_is_team_0, false);
  EXPECT_EQ(e.time_to_goal, 1.0f);
  EXPECT_EQ(e.outcome, KickoffOutcome::TeamOneWin);  // the frame's ball: no outcome ball yet
  EXPECT_EQ(e.kickoff_possession_outcome, KickoffPossessionOutcome::TeamOnePossession);

  // The conceding team held the ball for 0.5 s: no kickoff goal, but the
  // scoring team and the time to the goal are still filled.
  KickoffScene held(true);
  held.kick_off(kZero);
  held.run_until(kFirstTouch + 0.5f - kTick);
  held.frame(kFirstTouch + 0.5f, [&] { held.touch(kZero); });
  held.run_until(kFirstTouch + 1.0f - kTick);
  held.frame(kFirstTouch + 1.0f, [&] { held.goal(false, kOne); });
  const KickoffEvent& h = held.only_event();
  EXPECT_FALSE(h.kickoff_goal);
  EXPECT_EQ(h.scoring_team_is_team_0, false);
  EXPECT_EQ(h.time_to_goal, 1.0f);

  // The ball went deep into the scoring team's own half first.
  KickoffScene deep(true);
  deep.kick_off(kOne);
  deep.frame(kFirstTouch + kTick, [&] { deep.ball_at({0, 1500, 93}, {0, 0, 0}); });
  deep.frame(kFirstTouch + 2 * kTick, [&] { deep.goal(false, kOne); });
  EXPECT_FALSE(deep.only_event().kickoff_goal);
}

TEST(KickoffCalculator, AGoalUnder12SecondsAfterTheFirstTouchOfADecidedKickoffIsAKickoffGoal) {
  for (const auto& [after, expected] : {std::pair{11.9375f, true}, std::pair{12.0f, false}}) {
    SCOPED_TRACE(after);
    KickoffScene s;
    s.kick_off(kZero);
    s.run_until(kFirstTouch + after - kTick);
    ASSERT_TRUE(s.calc.events.empty());
    s.frame(kFirstTouch + after, [&] { s.goal(true, kZero); });
    const KickoffEvent& e = s.only_event();
    EXPECT_EQ(e.end_time, kFirstTouch + 2.0f);
    EXPECT_EQ(e.kickoff_goal, expected);
    EXPECT_EQ(e.time_to_goal.has_value(), expected);
    EXPECT_EQ(e.kickoff_possession_outcome,
              expected ? KickoffPossessionOutcome::TeamZeroPossession : KickoffPossessionOutcome::Contested);
  }
}

TEST(KickoffCalculator, TheTakersExchangeEndsAtAThirdPlayersTouchWhichIsTheFollowUp) {
  for (const float third : {0.5f, 1.5f}) {
    SCOPED_TRACE(third);
    KickoffScene s(true);
    s.kick_off(kZero);
    s.run_until(kFirstTouch + 0.25f - kTick);
    s.frame(kFirstTouch + 0.25f, [&] { s.touch(kOne); });
    s.run_until(kFirstTouch + third - kTick);
    s.frame(kFirstTouch + third, [&] { s.touch(kZeroBack); });
    s.run_until(kFirstTouch + 2.0f);
    s.calc.finish_kickoffs();
    const KickoffEvent& e = s.only_event();
    // Decided as soon as the outcome ball is taken, or at the third touch.
    EXPECT_EQ(e.end_time, kFirstTouch + std::max(third, 1.25f));
    EXPECT_EQ(e.first_follow_up_touch_player, kZeroBack);
    EXPECT_EQ(e.first_follow_up_touch_time, kFirstTouch + third);
    EXPECT_EQ(e.first_follow_up_touch_team_is_team_0, true);
    EXPECT_EQ(e.kickoff_possession_outcome, KickoffPossessionOutcome::TeamZeroPossession);
    EXPECT_EQ(e.taker_touch_delay_seconds, 0.25f);
    EXPECT_EQ(e.team_one_taker_touch_time, kFirstTouch + 0.25f);
    ASSERT_EQ(e.team_zero_non_takers.size(), 1u);
    EXPECT_EQ(e.team_zero_non_takers[0].support_behavior, SupportBehavior::Cheat);
    EXPECT_EQ(e.kickoff_type, KickoffType::Diagonal);
    EXPECT_EQ(e.kickoff_direction, KickoffDirection::Left);
  }

  // An answer from the other side within 0.35 s of the follow-up is a
  // contest; a later one leaves the follow-up's team the advantage.
  for (const auto& [answer, expected] : {std::pair{0.3125f, KickoffPossessionOutcome::Contested},
                                         std::pair{0.5f, KickoffPossessionOutcome::TeamZeroAdvantage}}) {
    SCOPED_TRACE(answer);
    KickoffScene s(true);
    s.kick_off(kZero);
    s.run_until(kFirstTouch + 0.5f - kTick);
    s.frame(kFirstTouch + 0.5f, [&] { s.touch(kZeroBack); });
    s.run_until(kFirstTouch + 0.5f + answer - kTick);
    s.frame(kFirstTouch + 0.5f + answer, [&] { s.touch(kOneBack); });
    s.run_until(kFirstTouch + 2.0f);
    s.calc.finish_kickoffs();
    EXPECT_EQ(s.only_event().kickoff_possession_outcome, expected);
  }
}

TEST(KickoffCalculator, AKickoffWithoutATouchWaitsForAPostGoalFrameAndBlocksTheNextKickoff) {
  // Nobody touches: only the post-goal frame decides it, and emits it.
  KickoffScene s;
  s.run_until(6.0f);
  EXPECT_TRUE(s.calc.events.empty());
  s.frame(6.0f + kTick, [&] { s.gameplay.game_state = kGameStateCodePostGoal; });
  const KickoffEvent& e = s.only_event();
  EXPECT_FALSE(e.first_touch_time.has_value());
  EXPECT_FALSE(e.first_touch_player.has_value());
  EXPECT_EQ(e.kickoff_type, KickoffType::Center);
  ASSERT_TRUE(e.team_zero_taker.has_value());
  EXPECT_EQ(e.team_zero_taker->outcome, KickoffTakerOutcome::Missed);
  EXPECT_EQ(e.outcome, KickoffOutcome::Neutral);

  // Without one the replay ends with no event; a second countdown meanwhile
  // opens nothing and its touches go into the first record.
  KickoffScene stale;
  stale.run_until(10.0f);
  // Play went on (the ball was hit, but no touch was seen) until a second
  // countdown at 20 s.
  stale.frame(10.0f + kTick, [&] { stale.gameplay.ball_has_been_hit = true; });
  stale.frame(20.0f, [&] {
    stale.gameplay.game_state = kGameStateCodeCountdown;
    stale.gameplay.game_state_time_remaining = 3;
    stale.gameplay.ball_has_been_hit = false;
  });
  ASSERT_EQ(stale.calc.active_kickoffs.size(), 1u);
  EXPECT_EQ(stale.calc.active_kickoffs.front().start_time, 0.0f);
  stale.frame(23.0f, [&] { stale.touch(kOne); });
  EXPECT_EQ(stale.calc.active_kickoffs.front().first_touch_time, 23.0f);
  stale.calc.finish_kickoffs();
  EXPECT_TRUE(stale.calc.events.empty());
  EXPECT_TRUE(stale.calc.active_kickoffs.empty());
}

TEST(KickoffCalculator, AKickoffTheGameStartedByItselfIsEmittedUntouchedAtTheEndIfNothingDecidedIt) {
  // Nobody goes for the ball; the game starts play by itself (it reports the
  // ball as hit) and no touch follows before the replay ends 2 s or more on.
  // The replay's end emits it untouched, as it stood 2 s after the report.
  KickoffScene untouched;
  untouched.run_until(10.0f);
  untouched.frame(10.0f + kTick, [&] { untouched.gameplay.ball_has_been_hit = true; });
  untouched.run_until(15.0f);
  EXPECT_TRUE(untouched.calc.events.empty());
  untouched.calc.finish_kickoffs();
  ASSERT_EQ(untouched.calc.events.size(), 1u);
  const KickoffEvent& e = untouched.calc.events[0];
  EXPECT_FALSE(e.first_touch_time.has_value());
  EXPECT_EQ(e.outcome, KickoffOutcome::Neutral);
  EXPECT_NEAR(e.end_time, 12.0f + kTick, 0.5f * kTick);

  // Ended sooner after the report, or touched after it, the kickoff is
  // decided as before: the first leaves no event, the second is the touch's.
  KickoffScene soon;
  soon.run_until(10.0f);
  soon.frame(10.0f + kTick, [&] { soon.gameplay.ball_has_been_hit = true; });
  soon.run_until(11.5f);
  soon.calc.finish_kickoffs();
  EXPECT_TRUE(soon.calc.events.empty());
  KickoffScene late;
  late.run_until(10.0f);
  late.frame(10.0f + kTick, [&] { late.gameplay.ball_has_been_hit = true; });
  late.frame(13.0f, [&] { late.touch(kOne); });
  late.run_until(16.0f);
  late.calc.finish_kickoffs();
  ASSERT_EQ(late.calc.events.size(), 1u);
  EXPECT_EQ(late.calc.events[0].first_touch_time, 13.0f);
}

TEST(KickoffCalculator, AnOvertimeCountdownEndsAPlayedKickoffWhoseTouchesWereNotSeen) {
  // The ball was hit and played away from the spot, no touch was seen, and
  // the clock ran out: the overtime countdown follows with no goal and no
  // post-goal state between. It is the next kickoff all the same.
  KickoffScene s;
  s.run_until(10.0f);
  s.frame(10.0f + kTick, [&] {
    s.gameplay.ball_has_been_hit = true;
    s.ball_at({300, 2000, 93}, {0, 1500, 0});
  });
  s.run_until(20.0f - kTick);
  s.frame(20.0f, [&] {
    s.ball_at({0, 0, 93}, {0, 0, 0});
    s.gameplay.game_state = kGameStateCodeCountdown;
    s.gameplay.game_state_time_remaining = 3;
    s.gameplay.ball_has_been_hit = false;
  });
  ASSERT_EQ(s.calc.events.size(), 1u);
  EXPECT_EQ(s.calc.events[0].start_time, 0.0f);
  EXPECT_EQ(s.calc.events[0].end_time, 20.0f);
  EXPECT_FALSE(s.calc.events[0].first_touch_time.has_value());
  ASSERT_EQ(s.calc.active_kickoffs.size(), 1u);
  EXPECT_EQ(s.calc.active_kickoffs.front().start_time, 20.0f);

  // The countdown's own frames open nothing more; its kickoff is played.
  s.frame(21.0f, [&] { s.gameplay.game_state_time_remaining = 2; });
  s.frame(23.0f, [&] {
    s.gameplay.game_state.reset();
    s.gameplay.game_state_time_remaining = 0;
    s.touch(kOne);
  });
  s.run_until(26.0f);
  s.calc.finish_kickoffs();
  ASSERT_EQ(s.calc.events.size(), 2u);
  EXPECT_EQ(s.calc.events[1].start_time, 20.0f);
  EXPECT_EQ(s.calc.events[1].first_touch_time, 23.0f);
}

TEST(KickoffCalculator, APostGoalFrameNeverOpensAKickoffAndAReplayStartingAfterTheCountdownDoes) {
  KickoffScene post;
  post.gameplay.game_state = kGameStateCodePostGoal;
  post.gameplay.ball_has_been_hit = false;
  post.frame(0.0f);
  EXPECT_TRUE(post.calc.active_kickoffs.empty());

  // Already past the countdown, ball not hit: the first frame opens it and
  // is its movement and live-action start.
  KickoffScene late;
  late.frame(kLive + 1.0f, [&] { late.gameplay.ball_has_been_hit = false; });
  ASSERT_EQ(late.calc.active_kickoffs.size(), 1u);
  EXPECT_EQ(late.calc.active_kickoffs.front().movement_start_time, kLive + 1.0f);
  EXPECT_EQ(late.calc.active_kickoffs.front().live_action_start_frame, 0u);

  // Decided by a goal during the countdown: the movement start is the start.
  KickoffScene early;
  early.run_until(1.0f);
  early.frame(1.0f + kTick, [&] { early.goal(true, kZero); });
  const KickoffEvent& e = early.only_event();
  EXPECT_EQ(e.movement_start_time, e.start_time);
  EXPECT_FALSE(e.live_action_start_time.has_value());
  EXPECT_FALSE(e.kickoff_goal);
  EXPECT_EQ(e.scoring_team_is_team_0, true);
  EXPECT_FALSE(e.time_to_goal.has_value());
}

TEST(KickoffCalculator, SpawnSlotsReadTheSameFromBothSides) {
  struct Case {
    Vector3f team_zero_at;
    KickoffSpawnPosition expected;
  };
  const Case cases[] = {
      {{0, -4608, 17}, KickoffSpawnPosition::Center},
      {{-256, -3840, 17}, KickoffSpawnPosition::OffCenterLeft},
      {{256, -3840, 17}, KickoffSpawnPosition::OffCenterRight},
      {{-2048, -2560, 17}, KickoffSpawnPosition::DiagonalLeft},
      {{2048, -2560, 17}, KickoffSpawnPosition::DiagonalRight},
      {{0, -1000, 17}, KickoffSpawnPosition::Unknown},
      {{NAN, -4608, 17}, KickoffSpawnPosition::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.team_zero_at.x << ", " << c.team_zero_at.y);
    EXPECT_EQ(classify_kickoff_spawn(c.team_zero_at, true), c.expected);
    const Vector3f mirrored{-c.team_zero_at.x, -c.team_zero_at.y, c.team_zero_at.z};
    EXPECT_EQ(classify_kickoff_spawn(mirrored, false), c.expected);
  }
}

TEST(KickoffCalculator, TheTakerIsTheNearestSpawnThatTouchedFirstElseTheOneThatMovedMostTowardsTheCentre) {
  // Two team-zero cars as near the centre; only the second one touches.
  {
    KickoffScene s;
    s.add_player(kZeroBack, true, {0, -4608, 17});
    s.kick_off(kZeroBack);
    s.run_until(kFirstTouch + 2.0f);
    s.calc.finish_kickoffs();
    const KickoffEvent& e = s.only_event();
    ASSERT_TRUE(e.team_zero_taker.has_value());
    EXPECT_EQ(e.team_zero_taker->player, kZeroBack);
    ASSERT_EQ(e.team_zero_non_takers.size(), 1u);
    EXPECT_EQ(e.team_zero_non_takers[0].player, kZero);
  }
  // No team-zero touch: the one that moved farther in takes it, and misses.
  {
    KickoffScene s;
    s.add_player(kZeroBack, true, {0, -4608, 17});
    s.run_until(kFirstTouch - kTick);
    s.player(kZeroBack).rigid_body->location = {0, -3000, 17};
    s.player(kZero).rigid_body->location = {0, -4000, 17};
    s.frame(kFirstTouch, [&] { s.touch(kOne); });
    s.run_until(kFirstTouch + 2.0f);
    s.calc.finish_kickoffs();
    const KickoffEvent& e = s.only_event();
    ASSERT_TRUE(e.team_zero_taker.has_value());
    EXPECT_EQ(e.team_zero_taker->player, kZeroBack);
    EXPECT_EQ(e.team_zero_taker->outcome, KickoffTakerOutcome::Missed);
    EXPECT_EQ(e.team_one_taker->outcome, KickoffTakerOutcome::Touched);
  }
  // The nearer (diagonal) spawn took the kickoff but its teammate touched:
  // the taker faked.
  {
    KickoffScene s(true);
    s.kick_off(kZeroBack);
    s.run_until(kFirstTouch + 2.0f);
    s.calc.finish_kickoffs();
    const KickoffEvent& e = s.only_event();
    ASSERT_TRUE(e.team_zero_taker.has_value());
    EXPECT_EQ(e.team_zero_taker->player, kZero);
    EXPECT_EQ(e.team_zero_taker->outcome, KickoffTakerOutcome::Fake);
  }
}

TEST(KickoffCalculator, ApproachesFromSpeedFlipsDodgesAndBoost) {
  // A speed flip accepted before the decision names the approach and its
  // side; one resolved after the decision frame does not.
  for (const float resolved : {kFirstTouch - 0.5f, kFirstTouch + 2.0f + kTick}) {
    SCOPED_TRACE(resolved);
    KickoffScene s;
    SpeedFlipEvent flip;
    flip.time = kLive + 0.1f;
    flip.resolved_time = resolved;
    flip.player = kZero;
    flip.is_team_0 = true;
    flip.dodge_side_component = -0.4f;
    s.flips.push_back(flip);
    s.kick_off(kZero);
    s.run_until(kFirstTouch + 2.0f);
    s.calc.finish_kickoffs();
    const KickoffTakerRecord& t = *s.only_event().team_zero_taker;
    if (resolved < kFirstTouch) {
      EXPECT_EQ(t.approach, KickoffApproach::SpeedFlip);
      EXPECT_EQ(t.approach_flip_direction, ApproachFlipDirection::Left);
    } else {
      EXPECT_EQ(t.approach, KickoffApproach::Other);
      EXPECT_EQ(t.approach_flip_direction, ApproachFlipDirection::NotApplicable);
    }
  }

  // A forward dodge: a flip when it began at least 0.5 s before the touch,
  // else boost into the ball (the car boosted all along).
  for (const auto& [lead, expected] :
       {std::pair{0.5f, KickoffApproach::FrontFlip}, std::pair{0.4375f, KickoffApproach::BoostIntoBall}}) {
    SCOPED_TRACE(lead);
    KickoffScene s;
    PlayerFrame& taker = s.player(kZero);
    taker.rigid_body->linear_velocity = Vector3f{0, 1000, 0};
    s.run_until(kFirstTouch - lead - kTick);
    s.frame(kFirstTouch - lead, [&] {
      s.player(kZero).dodge_active = true;
      s.player(kZero).boost_active = true;
      // The car's nose points along +y: the velocity change is forward.
      s.player(kZero).rigid_body->rotation = trovine::Quaternion{0, 0, std::sqrt(0.5f), std::sqrt(0.5f)};
      s.player(kZero).rigid_body->linear_velocity = Vector3f{0, 1600, 0};
    });
    s.run_until(kFirstTouch - kTick);
    s.frame(kFirstTouch, [&] { s.touch(kZero); });
    s.run_until(kFirstTouch + 2.0f);
    s.calc.finish_kickoffs();
    const KickoffTakerRecord& t = *s.only_event().team_zero_taker;
    EXPECT_EQ(t.approach, expected);
  }

  // No touch, no dodge, little progress but a corner pad's boost: a fake.
  {
    KickoffScene s(true);
    s.run_until(kLive + 1.0f - kTick);
    s.frame(kLive + 1.0f, [&] {
      s.player(kOne).boost_amount = 100.0f;
      BoostPickupEvent big;
      big.time = kLive + 1.0f;
      big.player_id = kZeroBack;
      big.pad_type = BoostPadSize::Big;
      big.player_position = Vector3f{-3000, -4000, 17};
      big.collected_amount = 15.0f;
      s.pickups.push_back(big);
    });
    s.frame(kLive + 1.0f + kTick, [&] { s.touch(kOneBack); });
    s.run_until(kLive + 3.0f + kTick);
    s.calc.finish_kickoffs();
    const KickoffEvent& e = s.only_event();
    EXPECT_EQ(e.team_one_taker->approach, KickoffApproach::FakeGoForBoost);
    EXPECT_EQ(e.team_one_taker->outcome, KickoffTakerOutcome::Fake);
    ASSERT_EQ(e.team_zero_non_takers.size(), 1u);
    EXPECT_EQ(e.team_zero_non_takers[0].support_behavior, SupportBehavior::GoForBoost);
    EXPECT_EQ(e.team_zero_non_takers[0].start_distance_from_center, 4608.0f);
  }
}

TEST(KickoffCalculator, PickupsCountUntilTheFirstTouchAndOnlyEarlyBigCornerPadsAreCornerBoosts) {
  struct Case {
    const char* name;
    float after_start;
    BoostPadSize pad;
    bool corner;
  };
  const Case cases[] = {
      {"big corner pad early", 1.0f, BoostPadSize::Big, true},
      {"big corner pad after 3 s", 3.0625f, BoostPadSize::Big, false},
      {"small pad", 1.0f, BoostPadSize::Small, false},
      {"ambiguous pad", 1.0f, BoostPadSize::Unknown, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KickoffScene s(true);
    s.run_until(kLive + c.after_start - kTick);
    s.frame(kLive + c.after_start, [&] {
      BoostPickupEvent p;
      p.time = kLive + c.after_start;
      p.player_id = kZeroBack;
      p.pad_type = c.pad;
      p.player_position = Vector3f{-3072, -4096, 17};
      p.collected_amount = 12.0f;
      s.pickups.push_back(p);
    });
    s.frame(kLive + 3.5f, [&] { s.touch(kZero); });
    s.frame(kLive + 3.5f + kTick, [&] {
      BoostPickupEvent late;
      late.time = kLive + 3.5f + kTick;
      late.player_id = kZero;
      late.pad_type = BoostPadSize::Small;
      late.collected_amount = 12.0f;
      s.pickups.push_back(late);
    });
    const PendingKickoff& r = s.calc.active_kickoffs.front();
    EXPECT_EQ(r.players[1].boost_collected, 12.0f);
    EXPECT_EQ(r.players[1].went_for_corner_boost, c.corner);
    EXPECT_EQ(r.players[0].boost_collected, 0.0f);  // after its first touch
  }
}

TEST(KickoffCalculator, TheContactAtTheFirstTouchReadsFromTheTouchersSide) {
  // Team one's taker with its car: depth, offsets and alignments towards
  // negative y read positive.
  {
    KickoffScene s;
    s.run_until(kFirstTouch - kTick);
    s.frame(kFirstTouch, [&] {
      trovine::RigidBody& car = *s.player(kOne).rigid_body;
      car.location = {0, 300, 17};
      car.linear_velocity = Vector3f{0, -1000, 0};
      car.rotation = trovine::Quaternion{0, 0, -std::sqrt(0.5f), std::sqrt(0.5f)};  // nose along -y
      s.ball_at({40, 0, 93}, {0, -800, 0});
      s.touch(kOne);
    });
    const KickoffContact& c = *s.calc.active_kickoffs.front().players[1].contact;
    EXPECT_EQ(c.behind_ball_depth, 300.0f);
    EXPECT_EQ(c.lateral_offset, 40.0f);
    EXPECT_EQ(c.lateral_abs_offset, 40.0f);
    EXPECT_EQ(c.velocity_attack_alignment, 1.0f);
    ASSERT_TRUE(c.velocity_ball_alignment.has_value());
    EXPECT_NEAR(*c.velocity_ball_alignment, 300.0f / std::sqrt(300.0f * 300 + 40 * 40), 1e-6);
    ASSERT_TRUE(c.nose_attack_alignment.has_value());
    EXPECT_NEAR(*c.nose_attack_alignment, 1.0f, 1e-6);
    EXPECT_EQ(c.ball_exit_attack_alignment, 1.0f);
    EXPECT_EQ(c.local_ball_position.has_value(), c.gap.has_value());
  }
  // Without a car body in that frame: the touch's position gives only the
  // position, depth, offsets and the ball's exit alignment.
  {
    KickoffScene s;
    s.run_until(kFirstTouch - kTick);
    s.frame(kFirstTouch, [&] {
      s.player(kZero).rigid_body.reset();
      s.ball_at({100, 0, 93}, {0, 500, 0});
      s.touch(kZero);
      s.touches.touches.back().player_position = Vector3f{0, -200, 17};
    });
    s.run_until(kFirstTouch + 2.0f);
    s.calc.finish_kickoffs();
    const KickoffTakerRecord& t = *s.only_event().team_zero_taker;
    EXPECT_EQ(t.contact_player_position, (Vector3f{0, -200, 17}));
    EXPECT_EQ(t.contact_behind_ball_depth, 200.0f);
    EXPECT_EQ(t.contact_lateral_offset, -100.0f);
    EXPECT_EQ(t.contact_lateral_abs_offset, 100.0f);
    EXPECT_EQ(t.contact_ball_exit_attack_alignment, 1.0f);
    EXPECT_FALSE(t.contact_player_velocity || t.contact_car_forward || t.contact_gap ||
                 t.contact_velocity_attack_alignment || t.contact_nose_attack_alignment);
  }
}

TEST(KickoffCalculator, TheBallDirectionAtTheDecisionReadsFromEachTakersSide) {
  struct Case {
    std::optional<Vector3f> ball_at;
    float vx;
    KickoffBallDirection zero;
    KickoffBallDirection one;
  };
  const Case cases[] = {
      {Vector3f{200, 0, 93}, 0, KickoffBallDirection::Right, KickoffBallDirection::Left},
      {Vector3f{-180, 0, 93}, 0, KickoffBallDirection::Left, KickoffBallDirection::Right},
      {Vector3f{0, 0, 93}, 300, KickoffBallDirection::Right, KickoffBallDirection::Left},
      {Vector3f{100, 0, 93}, -220, KickoffBallDirection::Left, KickoffBallDirection::Right},
      {Vector3f{100, 0, 93}, 200, KickoffBallDirection::Center, KickoffBallDirection::Center},
      {std::nullopt, 0, KickoffBallDirection::Unknown, KickoffBallDirection::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ball_at ? c.ball_at->x : -1.0f);
    KickoffScene s;
    s.kick_off(kZero);
    s.run_until(kFirstTouch + 2.0f - kTick);
    s.frame(kFirstTouch + 2.0f, [&] {
      if (c.ball_at) {
        s.ball_at(*c.ball_at, {c.vx, 0, 0});
      } else {
        s.ball.ball.reset();
      }
    });
    s.calc.finish_kickoffs();
    const KickoffEvent& e = s.only_event();
    EXPECT_EQ(e.team_zero_taker->ball_direction, c.zero);
    EXPECT_EQ(e.team_one_taker->ball_direction, c.one);
  }
}

TEST(KickoffCalculator, TheNodeReadsItsInputsInOrderAndAMissingOneChangesNothing) {
  KickoffCalculator node;
  EXPECT_EQ(node.name(), "kickoff");
  EXPECT_EQ(node.state_type_name(), "lumen_tally::stats::calculators::kickoff::KickoffCalculator");
  ASSERT_EQ(node.outputs().size(), 1u);
  EXPECT_EQ(node.outputs()[0].definition->label, "Kickoff");
  std::vector<std::string_view> deps;
  for (const NodeDependency& d : node.dependencies()) deps.push_back(d.state_type_name);
  EXPECT_EQ(deps, (std::vector<std::string_view>{
                      state_type_name_v<FrameInfo>, state_type_name_v<GameplayState>, state_type_name_v<BallFrameState>,
                      state_type_name_v<PlayerFrameState>, state_type_name_v<TouchState>,
                      state_type_name_v<FrameEventsState>, state_type_name_v<SpeedFlipCalculator>,
                      state_type_name_v<BoostCalculator>}));

  KickoffScene s;
  SpeedFlipCalculator speed_flip;
  BoostCalculator boost;
  AnalysisContext context;
  context.state_map_insert(state_type_id_v<SpeedFlipCalculator>, StateRef::of(speed_flip));
  context.state_map_insert(state_type_id_v<BoostCalculator>, StateRef::of(boost));
  context.state_map_insert(state_type_id_v<FrameInfo>, StateRef::of(s.info));
  context.state_map_insert(state_type_id_v<GameplayState>, StateRef::of(s.gameplay));
  context.state_map_insert(state_type_id_v<BallFrameState>, StateRef::of(s.ball));
  context.state_map_insert(state_type_id_v<PlayerFrameState>, StateRef::of(s.players));
  context.state_map_insert(state_type_id_v<TouchState>, StateRef::of(s.touches));
  s.gameplay.ball_has_been_hit = false;
  Status missing = node.evaluate(context);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().get<error_kind::CallbackError>()->text,
            "analysis node graph error: Missing state " + std::string(state_type_name_v<FrameEventsState>) +
                " in analysis context");
  EXPECT_TRUE(node.active_kickoffs.empty());
  context.state_map_insert(state_type_id_v<FrameEventsState>, StateRef::of(s.events));
  EXPECT_TRUE(node.evaluate(context));
  EXPECT_EQ(node.active_kickoffs.size(), 1u);
}

TEST(KickoffCalculator, AKickoffWithoutCarsHasNoTakers) {
  KickoffScene s;
  s.players.players.clear();
  s.kick_off(kZero);  // a touch whose player has no sample
  s.run_until(kFirstTouch + 2.0f);
  s.calc.finish_kickoffs();
  const KickoffEvent& e = s.only_event();
  EXPECT_FALSE(e.team_zero_taker || e.team_one_taker);
  EXPECT_EQ(e.kickoff_type, KickoffType::Unknown);
  EXPECT_EQ(e.kickoff_direction, KickoffDirection::Unknown);

  // The module JSON of that kickoff: null takers, empty lists, the touch id.
  const nlohmann::json o = kickoff_event_to_json(e);
  EXPECT_EQ(o.size(), 50u);
  EXPECT_TRUE(o["team_zero_taker"].is_null());
  EXPECT_EQ(o["team_one_non_takers"], nlohmann::json::array());
  EXPECT_EQ(o["outcome"], "neutral");
  EXPECT_EQ(o["advantage"], "no_advantage");
  EXPECT_EQ(o["first_touch_id"], 640);  // the touch of frame 64 (4 s)

}

}  // namespace
}  // namespace lumen_tally::kickoff_calculator_test
