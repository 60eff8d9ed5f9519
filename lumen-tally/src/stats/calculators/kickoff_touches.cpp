// The ball side of a kickoff: the touches and the first touch, the outcome
// ball 1.25 s after it, the advantage a team draws out of the kickoff (goal,
// possession or pressure), the end of the takers' exchange, the outcome and
// its strength, the follow-up touch and the possession that followed, and
// the kickoff goal at and after the decision.

#include <algorithm>
#include <cmath>

#include "kickoff_rules.hpp"
#include "domain/arena_dimensions.hpp"
#include "stats/calculators/touch_geometry.hpp"
#include "stats/calculators/touch_state.hpp"
#include "lumen_tally/stats/float_order.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"

namespace lumen_tally {

namespace {

using trovine::Vector3f;

// `touch` comes after the first touch: a later time, or the same time and a
// larger frame.
bool after_first_touch(const KickoffTouch& touch, float first_time, std::uint64_t first_frame) noexcept {
  return touch.time > first_time || (touch.time == first_time && touch.frame > first_frame);
}

// The conceding team never held the ball in one run of touches for more
// than 0.35 s before the goal.
bool conceding_run_rule_holds(const PendingKickoff& record, const GoalEvent& goal) noexcept {
  const bool scorer = goal.scoring_team_is_team_0;
  std::optional<float> run_start;
  // A run is measured from its first touch to each later one, and a touch by the scoring team ends
  // it. Conceding touches at 2.0, 2.2 and 2.4 s span 0.4 s and break the rule, while a lone touch
  // never does. The wait from the last touch to the goal doesn't count.
  for (const KickoffTouch& touch : record.touches) {
    if (touch.time > goal.time) continue;
    if (touch.is_team_0 == scorer) {
      run_start.reset();
      continue;
    }
    if (!run_start) {
      run_start = touch.time;
    } else if (touch.time - *run_start > kKickoffTouchChain) {
      return false;
    }
  }
  return true;
}

// The ball did not go deep into the scoring team's own half after the first
// touch.
bool depth_rule_holds(const PendingKickoff& record, const GoalEvent& goal) noexcept {
  // Team zero's own half is negative y and team one's is positive, so each scorer is checked
  // against the opposite extreme. An extreme that was never recorded lets the rule hold.
  if (goal.scoring_team_is_team_0) return !(record.min_ball_y && *record.min_ball_y < -kKickoffDeepHalfY);
  return !(record.max_ball_y && *record.max_ball_y > kKickoffDeepHalfY);
}

// The goal follows from the kickoff: within 12 s of the first touch, and both
// rules hold.
bool kickoff_goal_rules_hold(const PendingKickoff& record, const GoalEvent& goal) noexcept {
  if (!record.first_touch_time) return false;
  // The window includes 0 and excludes its upper end, so a goal timed before the first touch
  // fails. A time that is not a number fails both comparisons.
  const float since = goal.time - *record.first_touch_time;
  return since >= 0.0f && since < kKickoffGoalWindow && conceding_run_rule_holds(record, goal) &&
         depth_rule_holds(record, goal);
}

KickoffPossessionOutcome possession_of(bool is_team_0) noexcept {
  return is_team_0 ? KickoffPossessionOutcome::TeamZeroPossession : KickoffPossessionOutcome::TeamOnePossession;
}

}  // namespace

void record_kickoff_touches(PendingKickoff& record, const KickoffFrame& frame) {
  if (frame.touches.touches.empty()) return;
  const std::optional<trovine::RigidBody>& ball = frame.ball.ball;
  // Touches are only ever appended here, in sorted order, so indices into the record's touches
  // stay valid across frames and the first one in that order becomes the kickoff's first touch.
  for (const TouchRecord* touch : sort_touch_refs(frame.touches.touches)) {
    record.touches.push_back(KickoffTouch{touch->player, touch->frame, touch->time, touch->is_team_0});
    if (!record.first_touch_time) {
      record.first_touch_time = touch->time;
      record.first_touch_frame = touch->frame;
      record.first_touch_is_team_0 = touch->is_team_0;
      record.first_touch_id = touch->touch_id;
      // The ball is captured only on the frame of the first touch. If it is missing then, no later
      // touch fills these fields in; a ball without a velocity is stored as standing still.
      if (ball) {
        record.first_touch_ball_position = ball->location;
        record.first_touch_ball_velocity = ball->linear_velocity.value_or(Vector3f{});
      }
    }
    // A touch with no known player still counts for its team in the record, but it can't be
    // matched to a sample.
    if (!touch->player) continue;
    for (KickoffPlayerSample& sample : record.players) {
      if (sample.player_id == *touch->player) {
        if (!sample.touched) record_first_contact(sample, *touch, frame);
        break;
      }
    }
  }
}

void update_kickoff_outcome_ball(PendingKickoff& record, const KickoffFrame& frame) {
  if (!record.first_touch_time) return;
  const std::optional<trovine::RigidBody>& ball = frame.ball.ball;
  // Once a ball is stored it is kept, so later frames can't shift the outcome.
  if (!record.outcome_ball && frame.info.time - *record.first_touch_time >= kKickoffOutcomeDelay) {
    record.outcome_ball = ball;
  }
  // A y that is not a number must not become the first extreme: every later comparison with it
  // would be false, and it would never be replaced.
  if (!ball || std::isnan(ball->location.y)) return;
  const float y = ball->location.y;
  if (!record.min_ball_y || y < *record.min_ball_y) record.min_ball_y = y;
  if (!record.max_ball_y || y > *record.max_ball_y) record.max_ball_y = y;
}

void test_kickoff_advantage(PendingKickoff& record, const KickoffFrame& frame) {
  // 1. A goal soon after the first touch that the kickoff led to.
  if (const GoalEvent* goal = earliest_kickoff_goal(frame.frame_events.goals)) {
    if (!record.advantage_mark && kickoff_goal_rules_hold(record, *goal)) {
      record.advantage_mark =
          AdvantageMark{AdvantageKind::Goal, goal->scoring_team_is_team_0, goal->scorer, goal->frame, goal->time};
    }
  }
  // The first advantage found is final. The scan index still moves to the end, so it keeps marking
  // how many touches have been passed.
  if (record.advantage_mark) {
    record.touch_scan_index = record.touches.size();
    return;
  }
  // 2.1 and 2.2: the half the ball is in favours the attacking team.
  const std::optional<trovine::RigidBody>& ball = frame.ball.ball;
  // True when the ball is on team zero's attacking side, false on team one's, and empty in the
  // middle band or without a ball.
  std::optional<bool> side;
  if (ball && ball->location.y > kKickoffPressureSideY) side = true;
  if (ball && ball->location.y < -kKickoffPressureSideY) side = false;
  // Drifting into the middle band also counts as a change, so pressure has to be built up afresh
  // on return. The reset comes before the touch scan so that this frame's touches count towards
  // the new side.
  if (side != record.pressure_side) {
    record.pressure_touched = false;
    record.pressure_time = 0.0f;
    record.deep_pressure_time = 0.0f;
    record.pressure_side = side;
  }
  // 2.3 and 2.4: one team touching again 1.25 s into its run holds the ball.
  bool possession = false;
  const std::size_t count = record.touches.size();
  // Only touches added since the last call are scanned; run_team_is_team_0 and run_start_time
  // carry an unfinished run from frame to frame.
  for (std::size_t i = std::min<std::size_t>(record.touch_scan_index, count); i < count; ++i) {
    const KickoffTouch& touch = record.touches[i];
    // The run is tested before this touch can restart it. With touches by one team at 2.0 and 3.3
    // s, the second is 1.3 s into the run and gives possession; an opposing touch in between would
    // have started a new run instead.
    if (record.run_team_is_team_0 == touch.is_team_0 && touch.time - record.run_start_time >= kKickoffPossessionRun) {
      record.advantage_mark =
          AdvantageMark{AdvantageKind::Possession, touch.is_team_0, touch.player, touch.frame, touch.time};
      possession = true;
      break;
    }
    if (record.run_team_is_team_0 != touch.is_team_0) {
      record.run_team_is_team_0 = touch.is_team_0;
      record.run_start_time = touch.time;
    }
    // Only a touch by the team the side favours starts the pressure clocks; an empty side equals
    // neither team.
    if (side == touch.is_team_0) record.pressure_touched = true;
  }
  record.touch_scan_index = count;
  // 2.5: time on the favoured side once that team has touched the ball.
  if (possession || !side || !record.pressure_touched) return;
  // The whole frame's dt is added, even on the frame of the enabling touch. An opposing touch does
  // not stop the clocks; only a change of side clears them.
  record.pressure_time += frame.info.dt;
  // A set side implies the ball is present, so reading it is fine here. Flipping the sign for team
  // one makes depth positive on both sides.
  const float depth = *side ? ball->location.y : -ball->location.y;
  if (depth > kKickoffDeepPressureY) record.deep_pressure_time += frame.info.dt;
  if (record.pressure_time >= kKickoffPressureSeconds || record.deep_pressure_time >= kKickoffDeepPressureSeconds) {
    record.advantage_mark =
        AdvantageMark{AdvantageKind::Pressure, *side, std::nullopt, frame.info.frame_number, frame.info.time};
  }
}

std::optional<std::size_t> kickoff_follow_up_index(const PendingKickoff& record, const KickoffTakers& takers) {
  if (!record.first_touch_time || !record.first_touch_frame) return std::nullopt;
  const float first_time = *record.first_touch_time;
  const std::uint64_t first_frame = *record.first_touch_frame;
  // The gap is measured from the previous touch, not from the first, so a steady exchange can last
  // any length. Takers' touches at 2.0, 2.3 and 2.6 s go on; one at 3.0 s comes 0.4 s later and
  // ends it.
  float previous = first_time;
  for (std::size_t i = 0; i < record.touches.size(); ++i) {
    const KickoffTouch& touch = record.touches[i];
    if (!after_first_touch(touch, first_time, first_frame)) continue;
    const bool late = touch.time - previous > kKickoffTouchChain;
    const std::optional<std::size_t> taker = takers.of(touch.is_team_0);
    // A touch by a known player other than their team's taker ends the exchange at once. When the
    // player or the team's taker is unknown, only lateness can end it. The taker indices must come
    // from this same record.
    const bool other_player = touch.player && taker && record.players[*taker].player_id != *touch.player;
    if (late || other_player) return i;
    previous = touch.time;
  }
  return std::nullopt;
}

void apply_kickoff_outcome(KickoffEvent& event, const PendingKickoff& record, const KickoffFrame& frame) {
  // If no outcome ball has been stored yet, the current frame's ball stands in. With no ball at
  // all, the exit values and the outcome are left untouched.
  const std::optional<trovine::RigidBody>& ball = record.outcome_ball ? *record.outcome_ball : frame.ball.ball;
  if (ball) {
    const Vector3f velocity = ball->linear_velocity.value_or(Vector3f{});
    event.exit_velocity = velocity;
    event.exit_speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    event.exit_y_velocity = velocity.y;
    // Where the ball is headed half a second on decides the winner; a ball
    // whose position is not a number decides nothing.
    const float predicted =
        std::clamp(ball->location.y + 0.5f * velocity.y, -arena::kBackWallY, arena::kBackWallY);
    // A NaN passes through the clamp and must be caught first: it would fail the neutral test and
    // then the positive test, and be counted as a win for team one.
    if (std::isnan(predicted)) {
      event.outcome = KickoffOutcome::Unknown;
    } else if (std::abs(predicted) < kKickoffNeutralBallY) {
      event.outcome = KickoffOutcome::Neutral;
    } else {
      const bool zero = predicted > 0.0f;
      event.outcome = zero ? KickoffOutcome::TeamZeroWin : KickoffOutcome::TeamOneWin;
      event.winning_team_is_team_0 = zero;
      // The clamp keeps this at 1 or below. A ball predicted at 0.3 of the way to the back wall
      // gives 0.3, which falls in the Clear band.
      event.win_strength = std::abs(predicted) / arena::kBackWallY;
    }
  }
  if (!event.win_strength) {
    event.win_strength_band = WinStrengthBand::Unknown;
  } else if (*event.win_strength >= 0.5f) {
    event.win_strength_band = WinStrengthBand::Strong;
  } else if (*event.win_strength >= 0.25f) {
    event.win_strength_band = WinStrengthBand::Clear;
  } else {
    event.win_strength_band = WinStrengthBand::Narrow;
  }
}

const GoalEvent* earliest_kickoff_goal(std::span<const GoalEvent> goals) noexcept {
  // The result points into the caller's goals, so it is valid only as long as they are.
  const GoalEvent* earliest = nullptr;
  for (const GoalEvent& goal : goals) {
    if (earliest == nullptr) {
      earliest = &goal;
      continue;
    }
    const std::int32_t t = f32_total_order_key(goal.time);
    const std::int32_t best = f32_total_order_key(earliest->time);
    // On equal time and frame the goal listed first stays.
    if (t < best || (t == best && goal.frame < earliest->frame)) earliest = &goal;
  }
  return earliest;
}

void apply_kickoff_goal_at_decision(KickoffEvent& event, const PendingKickoff& record, const GoalEvent& goal) {
  event.scoring_team_is_team_0 = goal.scoring_team_is_team_0;
  // The time to the goal is recorded even when the goal does not qualify as a kickoff goal; that
  // verdict is stored separately.
  if (record.first_touch_time) event.time_to_goal = goal.time - *record.first_touch_time;
  event.kickoff_goal = kickoff_goal_rules_hold(record, goal);
}

void apply_kickoff_follow_up(KickoffEvent& event, const PendingKickoff& record, const KickoffTakers& takers,
                             bool goal_frame) {
  const std::optional<std::size_t> follow_up =
      record.touches.empty() ? std::nullopt : kickoff_follow_up_index(record, takers);
  if (follow_up) {
    const KickoffTouch& f = record.touches[*follow_up];
    event.first_follow_up_touch_time = f.time;
    event.first_follow_up_touch_frame = f.frame;
    event.first_follow_up_touch_team_is_team_0 = f.is_team_0;
    event.first_follow_up_touch_player = f.player;
    const KickoffTouch* next = nullptr;
    // Finds the next touch by time and frame rather than by index, so another touch in the same
    // frame at the same time as the follow-up is passed over.
    for (const KickoffTouch& touch : record.touches) {
      if (after_first_touch(touch, f.time, f.frame)) {
        next = &touch;
        break;
      }
    }
    if (next == nullptr || next->is_team_0 == f.is_team_0) {
      event.kickoff_possession_outcome = possession_of(f.is_team_0);
      event.kickoff_possession_team_is_team_0 = f.is_team_0;
    } else if (next->time - f.time <= kKickoffTouchChain) {
      // An opposing reply within the chain time leaves the ball with neither team, so no
      // possession team is set. After a team zero follow-up at 4.0 s, a team one touch at 4.2 s is
      // contested, while one at 4.6 s gives team zero the advantage.
      event.kickoff_possession_outcome = KickoffPossessionOutcome::Contested;
    } else {
      event.kickoff_possession_outcome =
          f.is_team_0 ? KickoffPossessionOutcome::TeamZeroAdvantage : KickoffPossessionOutcome::TeamOneAdvantage;
      event.kickoff_possession_team_is_team_0 = f.is_team_0;
    }
    return;
  }
  // Without a follow-up touch, possession is taken from a kickoff goal first and the outcome
  // second. Both are read from the event, so the goal and outcome fields must be filled in before
  // this call.
  if (goal_frame && event.kickoff_goal && event.scoring_team_is_team_0) {
    event.kickoff_possession_outcome = possession_of(*event.scoring_team_is_team_0);
    event.kickoff_possession_team_is_team_0 = event.scoring_team_is_team_0;
  } else if (event.outcome == KickoffOutcome::TeamZeroWin || event.outcome == KickoffOutcome::TeamOneWin) {
    const bool zero = event.outcome == KickoffOutcome::TeamZeroWin;
    event.kickoff_possession_outcome = possession_of(zero);
    event.kickoff_possession_team_is_team_0 = zero;
  } else {
    event.kickoff_possession_outcome = KickoffPossessionOutcome::Contested;
  }
}

void apply_kickoff_goal_after_decision(KickoffEvent& event, const PendingKickoff& record, const GoalEvent& goal) {
  // A goal that fails the rules changes nothing in the event.
  if (!event.first_touch_time || !kickoff_goal_rules_hold(record, goal)) return;
  event.time_to_goal = goal.time - *event.first_touch_time;
  event.kickoff_goal = true;
  event.scoring_team_is_team_0 = goal.scoring_team_is_team_0;
  // Possession already settled by a follow-up touch is kept. Otherwise it was only inferred, and
  // the goal replaces it with the scoring team.
  if (!event.first_follow_up_touch_time) {
    event.kickoff_possession_outcome = possession_of(goal.scoring_team_is_team_0);
    event.kickoff_possession_team_is_team_0 = goal.scoring_team_is_team_0;
  }
}

}  // namespace lumen_tally
