// The touch calculator's follow-ups on hand-built frames: goal and stat
// upgrades, the dodge relabel, the possession tag, the shot follow-up, the
// ball movement credited in possession and after a fifty-fifty, and what a
// stoppage and finish close.

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "touch_scene.hpp"

namespace lumen_tally::touch_outcomes_test {
namespace {

using touch_scene::Scene;
using touch_scene::steam;
using trovine::Vector3f;

// A is on team zero and B on team one in all the scenes below. Team zero attacks toward +y, so a
// growing y is advance for A and a shrinking y is retreat.
const trovine::PlayerId kA = steam(1);
const trovine::PlayerId kB = steam(2);

// Compares field by field so that a failure names the field that is off. Callers fill the expected
// value as a braced list, which ties them to the member order of TouchBallMovement.
void expect_movement(const TouchBallMovement& m, const TouchBallMovement& want) {
  EXPECT_EQ(m.start_frame, want.start_frame);
  EXPECT_EQ(m.end_frame, want.end_frame);
  EXPECT_FLOAT_EQ(m.start_time, want.start_time);
  EXPECT_FLOAT_EQ(m.end_time, want.end_time);
  EXPECT_FLOAT_EQ(m.duration, want.duration);
  EXPECT_FLOAT_EQ(m.travel_distance, want.travel_distance);
  EXPECT_FLOAT_EQ(m.advance_distance, want.advance_distance);
  EXPECT_FLOAT_EQ(m.retreat_distance, want.retreat_distance);
  EXPECT_EQ(m.finalized, want.finalized);
}

// A's touch at t = 1 with the ball at rest beside the car (no action).
void touch_at_rest(Scene& s) {
  s.car(kA, true, {0, 0, 17});
  s.set_ball({0, 200, 17});
  // The touch has to be queued before the step, which feeds it to the calculator and then clears
  // the list. It becomes event 0 on frame 0, so the caller's next step is frame 1.
  s.touch(kA, true, 1.0f);
  s.step(1.0f);
}

TEST(TouchOutcomes, GoalRaisesTheScorersLatestTouchWithinTenSeconds) {
  // The touch is at t = 1, so a goal at 11.0 is exactly 10 s later and still counts, while 11.5 is
  // half a second too late.
  for (const float goal_time : {11.0f, 11.5f}) {
    Scene s;
    touch_at_rest(s);
    s.set_live(false);
    GoalRecord goal;
    goal.scorer = kA;
    goal.time = goal_time;
    s.events.goals.push_back(goal);
    s.step(goal_time);
    EXPECT_EQ(s.tag(0, "action"), goal_time == 11.0f ? std::optional<std::string_view>("shot") : std::nullopt)
        << goal_time;
  }
  // A save stays a save.
  Scene s;
  s.car(kA, true, {0, 0, 17});
  s.set_ball({0, 200, 17});
  // Queued with the touch for the same step, so the touch is a save from the start. The goal 2 s
  // later is well inside the window and still must not replace it.
  s.stat_event(kA, true, PlayerStatKind::Save, 1.0f);
  s.touch(kA, true, 1.0f);
  s.step(1.0f);
  GoalRecord goal;
  goal.scorer = kA;
  goal.time = 3.0f;
  s.events.goals.push_back(goal);
  s.step(3.0f);
  EXPECT_EQ(s.tag(0, "action"), "save");
}

TEST(TouchOutcomes, StatEventsAfterTheTouchRaiseItsAction) {
  Scene s;
  s.car(kA, true, {0, 2800, 17});
  s.set_ball({0, 3000, 300});
  // A frame without a touch puts the ball at rest first. The touch frame repeats t = 1, so its dt
  // is 0 and the ball goes from rest to moving at the goal within the touch.
  s.step(1.0f);
  s.set_ball({0, 3000, 300}, {0, 1500, 500});  // into the opponent goal
  s.touch(kA, true, 1.0f);
  s.step(1.0f);
  EXPECT_EQ(s.tag(0, "action"), "shot");
  s.set_ball({0, 3000, 300});
  s.stat_event(kA, true, PlayerStatKind::Save, 1.6f);
  s.step(1.6f);
  EXPECT_EQ(s.tag(0, "action"), "save");
  s.stat_event(kA, true, PlayerStatKind::Shot, 1.7f);  // never lowers
  s.step(1.7f);
  EXPECT_EQ(s.tag(0, "action"), "save");

  // A stat dated before the player's latest touch changes nothing.
  Scene late;
  touch_at_rest(late);
  // Delivered in the frame at 1.1 but dated 0.9, before the touch at 1.0: the event's own time
  // decides, not the frame that carries it.
  late.stat_event(kA, true, PlayerStatKind::Shot, 0.9f);
  late.step(1.1f);
  EXPECT_FALSE(late.tag(0, "action").has_value());
}

TEST(TouchOutcomes, ADodgeShortlyAfterTheTouchRelabelsIt) {
  // Dodges 0.2 s and 0.3 s after the touch; the first still relabels it, the second comes too
  // late.
  for (const float dodge_time : {1.2f, 1.3f}) {
    Scene s;
    touch_at_rest(s);
    // Repeated addition of 0.1f drifts, so both comparisons allow 1e-4. For 1.2 the frames are 1.1
    // without the dodge and 1.2 with it.
    for (float t = 1.1f; t <= dodge_time + 1e-4f; t += 0.1f) {
      s.car(kA, true, {0, 0, 17}).dodge_active = t >= dodge_time - 1e-4f;
      s.step(t);
    }
    EXPECT_EQ(s.tag(0, "dodge_state"), dodge_time == 1.2f ? "dodge" : "no_dodge") << dodge_time;
  }
}

TEST(TouchOutcomes, PossessionTagAtTheTouchersNextTouch) {
  // The ball is back at y = 100 by the second touch in both cases, so the tag has to come from how
  // far it went in between, not from where it ended.
  for (const float farthest : {950.0f, 850.0f}) {
    Scene s;
    touch_at_rest(s);
    s.set_ball({0, farthest, 17});
    s.step(1.5f);
    s.set_ball({0, 100, 17});
    s.touch(kA, true, 2.0f);
    s.step(2.0f);
    EXPECT_EQ(s.tag(0, "possession"), farthest == 950.0f ? "advance" : "control") << farthest;
    // The second touch follows up on its own.
    EXPECT_TRUE(s.calculator.pending_possession.has_value());
  }
  // Another player's touch closes it as without a touch: too short to count.
  Scene s;
  touch_at_rest(s);
  s.car(kB, false, {0, 300, 17});
  s.touch(kB, false, 1.2f);
  s.step(1.2f);
  EXPECT_FALSE(s.tag(0, "possession").has_value());
}

TEST(TouchOutcomes, PossessionTimeOutNeedsSeventyPercentOfTheFollowedTime) {
  struct Case {
    int near_frames;  // of the 12 followed frames
    bool control;
  };
  // Nine of 12 frames are 75% and pass; eight are 67% and fail.
  for (const Case c : {Case{9, true}, Case{8, false}}) {
    Scene s;
    touch_at_rest(s);
    // The 13th frame, at t = 2.3, is where the follow-up has run out. It must not count: nine near
    // frames of 13 would be only 69%.
    for (int i = 1; i <= 13; ++i) {
      const bool near = i <= c.near_frames;
      s.set_ball(near ? Vector3f{0, 300, 17} : Vector3f{0, 700, 17});
      s.step(1.0f + 0.1f * static_cast<float>(i));
    }
    EXPECT_FALSE(s.calculator.pending_possession.has_value());
    EXPECT_EQ(s.tag(0, "possession"), c.control ? std::optional<std::string_view>("control") : std::nullopt)
        << c.near_frames;
  }
  // A car that does not match the ball's velocity is not in control.
  Scene s;
  touch_at_rest(s);
  for (int i = 1; i <= 13; ++i) {
    // The same distance as the near frames above, held for every frame, so only the 900 uu/s
    // between ball and resting car can deny control.
    s.set_ball({0, 300, 17}, {0, 900, 0});
    s.step(1.0f + 0.1f * static_cast<float>(i));
  }
  EXPECT_FALSE(s.tag(0, "possession").has_value());
}

TEST(TouchOutcomes, ShotFollowUpNeedsASettledSampleHeadingIn) {
  struct Case {
    float next_touch;
    Vector3f velocity;
    std::optional<std::string_view> action;
  };
  // With the next touch at 1.15 a sample would have to be at 1.06 or later and at 1.03 or earlier,
  // which is impossible. With 1.5 the span is 1.06 to 1.38, and the samples from 1.10 to 1.35 fall
  // in it.
  const Case cases[] = {
      {1.15f, {0, 1500, 500}, std::nullopt},  // no sample both 0.06 s after and 0.12 s before
      {1.5f, {0, 1500, 500}, "shot"},
      {1.5f, {0, 950, 312.2f}, std::nullopt},  // 999.98 uu/s never counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next_touch);
    Scene s;
    s.car(kA, true, {0, 2800, 17});
    s.car(kB, false, {3000, 0, 17});
    s.set_ball({0, 3000, 300});
    s.touch(kA, true, 1.0f);
    s.step(1.0f);
    // The ball is at rest when touched, so a shot tag seen later can only come from the follow-up.
    EXPECT_FALSE(s.tag(0, "action").has_value());
    // The 1e-4 keeps drift from adding a sample at the time of the next touch itself.
    for (float t = 1.05f; t < c.next_touch - 1e-4f; t += 0.05f) {
      s.set_ball({0, 3000, 300}, c.velocity);
      s.step(t);
    }
    s.set_ball({3000, 0, 100});
    s.touch(kB, false, c.next_touch);
    s.step(c.next_touch);
    EXPECT_EQ(s.tag(0, "action"), c.action);
  }
  // Closed by a stoppage, the newest sample decides.
  Scene s;
  s.car(kA, true, {0, 2800, 17});
  s.set_ball({0, 3000, 300});
  s.touch(kA, true, 1.0f);
  s.step(1.0f);
  s.set_ball({0, 3000, 300}, {0, 1500, 500});
  s.step(1.1f);
  // The sample at 1.1 is only 0.1 s before the stoppage, closer than the 0.12 s required before a
  // next touch, yet the shot is still tagged.
  s.set_live(false);
  s.step(1.2f);
  EXPECT_EQ(s.tag(0, "action"), "shot");
  EXPECT_FALSE(s.calculator.pending_shot.has_value());
}

TEST(TouchOutcomes, BallMovementIsCreditedToThePossessorsLatestTouch) {
  Scene s;
  touch_at_rest(s);
  s.possessed_by(kA, true);
  s.set_ball({0, 300, 17});
  s.step(1.1f);
  s.car(kA, true, {0, 250, 17});
  s.set_ball({0, 250, 17});
  s.step(1.2f);
  ASSERT_TRUE(s.event(0).ball_movement.has_value());
  // The ball goes from y = 200 to 300 and back to 250: 100 of advance plus 50 of retreat make 150
  // of travel. The duration is the sum of both frames' dt, 0.2 s, not end time minus start time,
  // which is 0.1 s.
  expect_movement(*s.event(0).ball_movement, {1, 2, 1.1f, 1.2f, 0.2f, 150.0f, 100.0f, 50.0f, false});
  EXPECT_EQ(s.event(0).player_position, (Vector3f{0, 250, 17}));

  // Nobody in possession: the movement is final.
  s.possession = PossessionState{};
  // These 150 units are covered with no possessor, so the travel must stay at 150.
  s.set_ball({0, 400, 17});
  s.step(1.3f);
  EXPECT_TRUE(s.event(0).ball_movement->finalized);
  EXPECT_FLOAT_EQ(s.event(0).ball_movement->travel_distance, 150.0f);
}

TEST(TouchOutcomes, AFiftyFiftyCreditsItsTravelToTheWinnerOnceAndFinal) {
  Scene s;
  s.car(kA, true, {0, -100, 17});
  s.car(kB, false, {0, 100, 17});
  s.set_ball({0, 0, 93});
  s.touch(kA, true, 1.0f);
  s.touch(kB, false, 1.0f);
  s.step(1.0f);
  FiftyFiftyEvent contest;
  contest.start_frame = 0;
  contest.team_zero_player = kA;
  contest.team_one_player = kB;
  contest.team_zero_position = {0, -100, 17};
  contest.team_one_position = {0, 100, 17};
  s.fifty_fifty.active_contest = contest;
  // A counts as possessor throughout, so without the contest holding it back the movement would
  // grow in each of the three frames.
  s.possessed_by(kA, true);
  for (int i = 1; i <= 3; ++i) {
    s.set_ball({0, 100.0f * static_cast<float>(i), 93});
    s.step(1.0f + 0.1f * static_cast<float>(i));
    EXPECT_FALSE(s.event(0).ball_movement.has_value()) << "nothing grows while the contest is on";
  }
  s.fifty_fifty.active_contest.reset();
  contest.resolve_frame = 4;
  contest.resolve_time = 1.4f;
  contest.winning_team_is_team_0 = true;
  // Resolved contests are cleared after each step, so the calculator sees this one in a single
  // frame.
  s.fifty_fifty.resolved_this_frame.push_back(contest);
  s.set_ball({0, 350, 93});
  s.step(1.4f);
  ASSERT_TRUE(s.event(0).ball_movement.has_value());
  // The travel covers the whole contest, from y = 0 to 350, but the record is stamped with the
  // resolve frame alone, so start equals end and the duration is 0.
  expect_movement(*s.event(0).ball_movement, {4, 4, 1.4f, 1.4f, 0.0f, 350.0f, 350.0f, 0.0f, true});
  EXPECT_EQ(s.event(0).player_position, (Vector3f{0, -100, 17}));
  EXPECT_FALSE(s.event(1).ball_movement.has_value());
  EXPECT_FALSE(s.calculator.contest_travel.active);
}

TEST(TouchOutcomes, AStoppageClosesEverythingAndTheNextTouchIsAFirstTouch) {
  Scene s;
  touch_at_rest(s);
  s.possessed_by(kA, true);
  s.set_ball({0, 300, 17});
  s.step(1.1f);
  ASSERT_FALSE(s.event(0).ball_movement->finalized);
  // Closing must report event 0 as revised again, so the count is taken before the stoppage; the
  // later size check also ensures the list is not empty when its last entry is read.
  const std::size_t revised = s.calculator.revised_events.size();
  s.set_live(false);
  s.step(1.2f);
  EXPECT_TRUE(s.event(0).ball_movement->finalized);
  ASSERT_GT(s.calculator.revised_events.size(), revised);
  EXPECT_EQ(s.calculator.revised_events.back(), 0u);
  EXPECT_FALSE(s.calculator.pending_possession.has_value());
  EXPECT_FALSE(s.calculator.pending_shot.has_value());
  EXPECT_TRUE(s.calculator.dodge_followups.empty());
  EXPECT_FALSE(s.calculator.last_toucher.has_value());
  s.set_live(true);
  s.touch(kA, true, 1.5f);
  s.step(1.5f);
  // The toucher is the same player as before, so the tag shows that the stoppage cut the link to
  // the earlier touch.
  EXPECT_EQ(s.tag(1, "reception"), "first_touch");

  // Finish closes what is open in the same way.
  s.set_ball({0, 400, 17});
  // The possession set at the start still stands, so the ball's move from y = 300 to 400 opens a
  // movement on the new touch.
  s.step(1.6f);
  ASSERT_FALSE(s.event(1).ball_movement->finalized);
  // Called directly, with no further frame and play still live, so the closing does not depend on
  // a stoppage.
  s.calculator.close_followups();
  EXPECT_TRUE(s.event(1).ball_movement->finalized);
  EXPECT_FALSE(s.calculator.pending_possession.has_value());
  EXPECT_FALSE(s.calculator.pending_shot.has_value());
}

}  // namespace
}  // namespace lumen_tally::touch_outcomes_test
