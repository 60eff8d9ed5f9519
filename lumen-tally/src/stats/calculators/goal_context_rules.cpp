// The goal-context rules of the match statistics: most-back and last
// defenders, player snapshots, lead-up boost, how a goal was built up,
// caught ahead of play, and the records of touches, goals and credited
// scorers.

#include <cmath>
#include <limits>
#include <utility>

#include "match_stats_rules.hpp"

namespace lumen_tally {

using match_stats_detail::car_position;
using match_stats_detail::find_player;

namespace {

// Thresholds of goal buildup (seconds and field units).
constexpr float kDeepHalfY = 2300.0f;
// Inclusive limit: a closing spell in the attacking half of exactly 4.0 seconds still allows a
// counter attack.
constexpr float kCounterAttackMaxFinalAttack = 4.0f;
constexpr float kCounterAttackMinOwnHalf = 4.0f;
constexpr float kCounterAttackMinDeepOwn = 1.0f;
// Compared with a strict less-than, so a goal exactly 12.0 seconds after the kickoff is already
// past this phase.
constexpr float kKickoffPhaseSeconds = 12.0f;
// The three sustained minimums must hold together, and each is inclusive. The final-attack minimum
// of 6.0 lies above the counter-attack maximum of 4.0, so no goal can meet both descriptions.
constexpr float kSustainedMinAttacking = 7.0f;
constexpr float kSustainedMinFinalAttack = 6.0f;
constexpr float kSustainedMinDeepAttacking = 3.5f;

// Caught ahead of play, in the conceding team's view (own goal at negative y).
constexpr float kCaughtBallMaxY = -1200.0f;
// Slightly negative, so a player up to 250 units inside the own half can still count as caught.
constexpr float kCaughtPlayerMinY = -250.0f;
// The gap decides while the ball is above -2450. With the ball at -1200 the player must be at 1000
// or beyond, while with the ball at -3000 the gap asks for just -800 and the -250 limit takes
// over.
constexpr float kCaughtMinGap = 2200.0f;

// Mirrors y for the team that is not team 0, so one set of thresholds serves both teams. The
// buildup passes the scoring team, the caught-ahead test the conceding team.
float team_view(float y, bool team_is_team_0) { return team_is_team_0 ? y : -y; }

// True when candidate y is nearer the team's own goal line than the chosen one.
bool nearer_own_goal(float candidate, float chosen, bool team_is_team_0) {
  // Strict on both sides, so equal y values leave the earlier choice in place. For team 0, -4000
  // beats -3000; for the other team, 4000 beats 3000.
  return team_is_team_0 ? candidate < chosen : candidate > chosen;
}

// Shared scan behind most_back_player and last_defender_player. The two instantiations differ in
// one point: whether a car with a non-finite y is passed over.
template <bool RequireFinite>
std::optional<trovine::PlayerId> back_player(std::span<const PlayerFrame> players, bool team_is_team_0) {
  const PlayerFrame* chosen = nullptr;
  for (const PlayerFrame& p : players) {
    // Cars without a rigid body are dropped here, which is what makes it valid to read the rigid
    // body of the chosen player further down.
    if (p.is_team_0 != team_is_team_0 || !p.rigid_body) continue;
    const float y = p.rigid_body->location.y;
    if constexpr (RequireFinite) {
      if (!std::isfinite(y)) continue;
    }
    if (!chosen || nearer_own_goal(y, chosen->rigid_body->location.y, team_is_team_0)) chosen = &p;
  }
  if (!chosen) return std::nullopt;
  // The id is returned by value, so the result does not depend on the span living on.
  return chosen->player_id;
}

}  // namespace

// Used for the touch and goal records. Gives nullopt when the team has no car with a finite y in
// this frame.
std::optional<trovine::PlayerId> most_back_player(std::span<const PlayerFrame> players, bool team_is_team_0) {
  return back_player<true>(players, team_is_team_0);
}

// Used by apply_last_defender_rule. Unlike most_back_player, it lets non-finite y values take part
// in the comparison.
std::optional<trovine::PlayerId> last_defender_player(std::span<const PlayerFrame> players, bool team_is_team_0) {
  return back_player<false>(players, team_is_team_0);
}

// Returns the pair {average, minimum} of the boost samples of one slot. Samples of 30, 60 and 90
// give {60, 30}.
std::optional<std::pair<float, float>> leadup_boost_summary(const MatchStatsCalculator& calculator,
                                                            std::uint32_t slot) {
  // The empty test also protects the division by the sample count below.
  if (slot >= calculator.boost_samples.size() || calculator.boost_samples[slot].empty()) return std::nullopt;
  const BoostSampleQueue& samples = calculator.boost_samples[slot];
  // Only finite amounts are sampled (MatchStatsCalculator::boost_samples), so
  // the summary is finite.
  float sum = 0.0f;
  // Starting from infinity lets the first sample become the minimum, and the queue is known to
  // hold at least one.
  float minimum = std::numeric_limits<float>::infinity();
  for (const BoostSample& s : samples) {
    sum += s.boost;
    if (s.boost < minimum) minimum = s.boost;
  }
  // A plain mean per sample; the time between samples carries no weight.
  return std::pair<float, float>{sum / static_cast<float>(samples.size()), minimum};
}

// Sums ball time per zone as the scoring team sees it, then decides in a fixed order: counter
// attack, kickoff phase, sustained pressure, other. The kickoff test must stay between the two
// named buildups, as it blocks sustained pressure but not a counter attack.
GoalBuildup classify_goal_buildup(const MatchStatsCalculator& calculator, float time, bool scoring_team_is_team_0) {
  float start = time - kGoalBuildupWindowSeconds;
  // Cuts the window at the kickoff, so play from before it cannot count toward this goal.
  if (calculator.kickoff_time && *calculator.kickoff_time > start) start = *calculator.kickoff_time;
  // Both ends are inclusive. A sample is judged by its own time and then counts with its whole
  // duration, even where that reaches past the window's edge.
  const auto in_window = [&](float t) { return t >= start && t <= time; };

  bool any = false;
  float attacking = 0.0f, own_half = 0.0f, deep_attacking = 0.0f, deep_own = 0.0f;
  for (const BallSample& s : calculator.ball_samples) {
    if (!in_window(s.time)) continue;
    any = true;
    const float y = team_view(s.y, scoring_team_is_team_0);
    // A ball exactly on the halfway line counts as attacking. The deep sums overlap the half sums:
    // y = 3000 adds to both attacking and deep_attacking, while y = 2300 adds to attacking alone.
    if (y >= 0.0f) attacking += s.duration;
    if (y < 0.0f) own_half += s.duration;
    if (y > kDeepHalfY) deep_attacking += s.duration;
    if (y < -kDeepHalfY) deep_own += s.duration;
  }
  // Without a ball sample in the window the result is Other, even if the opponent had a shot
  // logged there.
  if (!any) return GoalBuildup::Other;

  // Length of the unbroken spell in the attacking half that ends at the goal, gathered from the
  // newest sample backwards. Newest first, 1.5 s and 2.0 s in attack followed by a sample in the
  // own half give 3.5 s.
  float final_attack = 0.0f;
  for (auto it = calculator.ball_samples.rbegin(); it != calculator.ball_samples.rend(); ++it) {
    // Samples outside the window are skipped without ending the spell, so ones newer than the goal
    // do no harm.
    if (!in_window(it->time)) continue;
    // A ball at exactly y = 0 ends the spell here, although the loop above counts it as attacking.
    // The negated form also stops on NaN.
    if (!(team_view(it->y, scoring_team_is_team_0) > 0.0f)) break;
    final_attack += it->duration;
  }

  bool opponent_shot = false;
  for (const ShotLogEntry& shot : calculator.shot_log) {
    if (in_window(shot.time) && shot.is_team_0 != scoring_team_is_team_0) opponent_shot = true;
  }

  // A short final attack needs one further sign of prior defending. For example, final_attack 3.0
  // with own_half 4.5 qualifies, and so does final_attack 3.0 with an opponent shot alone.
  if (final_attack <= kCounterAttackMaxFinalAttack &&
      (own_half >= kCounterAttackMinOwnHalf || deep_own >= kCounterAttackMinDeepOwn || opponent_shot)) {
    return GoalBuildup::CounterAttack;
  }
  // Skipped when no kickoff time is known, so sustained pressure can then still be found.
  if (calculator.kickoff_time && time - *calculator.kickoff_time < kKickoffPhaseSeconds) return GoalBuildup::Other;
  if (attacking >= kSustainedMinAttacking && final_attack >= kSustainedMinFinalAttack &&
      deep_attacking >= kSustainedMinDeepAttacking) {
    return GoalBuildup::SustainedPressure;
  }
  return GoalBuildup::Other;
}

// Example in the conceding team's view: with the ball at -2000, a player at 500 is caught (gap
// 2500), but a player at 100 is not (gap 2100).
bool caught_ahead_of_play(std::optional<float> ball_y, std::optional<float> player_y, bool conceding_team_is_team_0) {
  if (!ball_y || !player_y) return false;
  const float ball = team_view(*ball_y, conceding_team_is_team_0);
  const float player = team_view(*player_y, conceding_team_is_team_0);
  return ball <= kCaughtBallMaxY && player >= kCaughtPlayerMinY && player - ball >= kCaughtMinGap;
}

namespace match_stats_detail {

// The result points into the caller's span and must not outlive it; null means the player is not
// in this frame.
const PlayerFrame* find_player(std::span<const PlayerFrame> players, const trovine::PlayerId& player) {
  for (const PlayerFrame& p : players) {
    if (p.player_id == player) return &p;
  }
  return nullptr;
}

std::optional<trovine::Vector3f> car_position(const PlayerFrame& player) {
  if (!player.rigid_body) return std::nullopt;
  return player.rigid_body->location;
}

std::optional<GoalContextPosition> context_position(const std::optional<trovine::Vector3f>& position) {
  if (!position) return std::nullopt;
  return GoalContextPosition{position->x, position->y, position->z};
}

float vector_length(const trovine::Vector3f& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Clamped at zero: a reference of 100 and a time of 103.5 give 3.5, while a reference later than
// the time gives 0. A missing reference stays missing instead of turning into 0.
std::optional<float> seconds_since(std::optional<float> reference, float time) {
  if (!reference) return std::nullopt;
  const float d = time - *reference;
  return d > 0.0f ? d : 0.0f;
}

// The two most-back arguments are relative to team_is_team_0: the first belongs to that team, the
// second to its opponents. Swapping them would leave is_most_back false for both teams.
std::vector<GoalPlayerSnapshot> goal_player_snapshots(const MatchStatsCalculator& calculator,
                                                      std::span<const PlayerFrame> players, bool team_is_team_0,
                                                      const std::optional<trovine::PlayerId>& team_most_back,
                                                      const std::optional<trovine::PlayerId>& other_most_back) {
  std::vector<GoalPlayerSnapshot> out;
  out.reserve(players.size());
  for (const PlayerFrame& p : players) {
    GoalPlayerSnapshot s;
    s.player = p.player_id;
    s.is_team_0 = p.is_team_0;
    s.position = context_position(car_position(p));
    s.boost_amount = player_boost(p);
    // Average and minimum are set together or both keep their defaults, depending on whether the
    // slot has samples.
    if (const auto leadup = leadup_boost_summary(calculator, p.slot)) {
      s.average_boost_in_leadup = leadup->first;
      s.min_boost_in_leadup = leadup->second;
    }
    const std::optional<trovine::PlayerId>& most_back = p.is_team_0 == team_is_team_0 ? team_most_back : other_most_back;
    s.is_most_back = most_back && *most_back == p.player_id;
    out.push_back(std::move(s));
  }
  return out;
}

// Stores a full snapshot of the moment under the toucher's id. apply_goal_rule and
// credit_goal_scorer later read it from there; a touch without a player leaves the map unchanged.
void apply_touch_rule(MatchStatsCalculator& calculator, const MatchStatsFrame& frame, const TouchRecord& touch) {
  if (!touch.player) return;
  const auto team_most_back = most_back_player(frame.players, touch.is_team_0);
  const auto other_most_back = most_back_player(frame.players, !touch.is_team_0);
  ScorerLastTouch last;
  last.touch_id = touch.touch_id;
  last.time = touch.time;
  last.frame = touch.frame;
  last.player = *touch.player;
  last.is_team_0 = touch.is_team_0;
  if (frame.ball) {
    last.ball_position = context_position(frame.ball->location);
    // A ball without a velocity is recorded with speed 0, while a missing ball leaves the fields
    // at their defaults.
    last.ball_speed_after_touch =
        frame.ball->linear_velocity ? vector_length(*frame.ball->linear_velocity) : 0.0f;
  }
  if (const PlayerFrame* toucher = find_player(frame.players, *touch.player)) {
    last.player_position = context_position(car_position(*toucher));
  }
  last.players = goal_player_snapshots(calculator, frame.players, touch.is_team_0, team_most_back, other_most_back);
  // Replaces any earlier entry, so the map holds one touch per player, the one applied last.
  calculator.last_touches.insert_or_assign(*touch.player, std::move(last));
}

// A speed under 1.0 is treated as a ball already stopped, so the last moving velocity is used
// instead: 0.4 falls back, 1.0 is returned as it is. Without a remembered velocity the result is
// empty.
std::optional<float> ball_speed_at_goal(const MatchStatsCalculator& calculator, const MatchStatsFrame& frame) {
  if (frame.ball) {
    const float speed = frame.ball->linear_velocity ? vector_length(*frame.ball->linear_velocity) : 0.0f;
    if (speed >= 1.0f) return speed;
  }
  if (calculator.last_moving_ball_velocity) return vector_length(*calculator.last_moving_ball_velocity);
  return std::nullopt;
}

namespace {

// Fills the fields shared by the player records of a goal; each caller then sets what is specific
// to its own record.
CorePlayerGoalEvent goal_record_of(const PlayerFrame& player, const GoalEvent& goal) {
  CorePlayerGoalEvent e;
  e.player = player.player_id;
  e.position = context_position(car_position(player));
  e.frame = goal.frame;
  e.time = goal.time;
  e.is_team_0 = player.is_team_0;
  e.scoring_team_is_team_0 = goal.scoring_team_is_team_0;
  return e;
}

}  // namespace

// Appends one record for each side's most-back player, then one per defending player, and last the
// goal itself. In a full 3v3 frame that makes 1 + 1 + 3 = 5 player records, two of them for the
// defending most-back player.
void apply_goal_rule(MatchStatsCalculator& calculator, const MatchStatsFrame& frame, const GoalEvent& goal,
                     std::optional<float> ball_speed) {
  const bool team = goal.scoring_team_is_team_0;
  const auto scoring_most_back = most_back_player(frame.players, team);
  const auto defending_most_back = most_back_player(frame.players, !team);

  std::optional<ScorerLastTouch> scorer_touch;
  if (goal.scorer) {
    const auto it = calculator.last_touches.find(*goal.scorer);
    // A last touch made for the other team is not attached. The touch is copied, so later changes
    // to the map do not reach the goal.
    if (it != calculator.last_touches.end() && it->second.is_team_0 == team) scorer_touch = it->second;
  }
  const GoalBuildup buildup = classify_goal_buildup(calculator, goal.time, team);

  if (scoring_most_back) {
    if (const PlayerFrame* p = find_player(frame.players, *scoring_most_back)) {
      CorePlayerGoalEvent e = goal_record_of(*p, goal);
      e.goal_for_while_most_back = true;
      calculator.player_goal_events.push_back(std::move(e));
    }
  }
  if (defending_most_back) {
    if (const PlayerFrame* p = find_player(frame.players, *defending_most_back)) {
      CorePlayerGoalEvent e = goal_record_of(*p, goal);
      e.goal_against_while_most_back = true;
      calculator.player_goal_events.push_back(std::move(e));
    }
  }
  // Without a ball in the frame this stays empty, and caught_ahead_of_play then gives false for
  // each defender.
  const std::optional<float> ball_y = frame.ball ? std::optional<float>(frame.ball->location.y) : std::nullopt;
  for (const PlayerFrame& p : frame.players) {
    if (p.is_team_0 == team) continue;
    CorePlayerGoalEvent e = goal_record_of(p, goal);
    e.boost_amount = player_boost(p);
    if (const auto leadup = leadup_boost_summary(calculator, p.slot)) {
      e.average_boost_in_leadup = leadup->first;
      e.min_boost_in_leadup = leadup->second;
    }
    e.goal_against_position = e.position;
    const std::optional<float> player_y = e.position ? std::optional<float>(e.position->y) : std::nullopt;
    e.caught_ahead_of_play = caught_ahead_of_play(ball_y, player_y, p.is_team_0);
    calculator.player_goal_events.push_back(std::move(e));
  }

  GoalContextEvent g;
  g.time = goal.time;
  g.frame = goal.frame;
  g.scoring_team_is_team_0 = team;
  g.scorer = goal.scorer;
  g.scoring_team_most_back_player = scoring_most_back;
  g.defending_team_most_back_player = defending_most_back;
  if (frame.ball) g.ball_position = context_position(frame.ball->location);
  g.ball_speed_at_goal = ball_speed;
  g.ball_air_time_before_goal = seconds_since(calculator.ball_low_time, goal.time);
  g.time_after_kickoff = seconds_since(calculator.kickoff_time, goal.time);
  g.goal_buildup = buildup;
  g.scorer_last_touch = std::move(scorer_touch);
  g.players = goal_player_snapshots(calculator, frame.players, team, scoring_most_back, defending_most_back);
  g.from_header = goal.from_header;
  calculator.goals.push_back(std::move(g));
  // Raised on each append here and each credit in credit_goal_scorer, so a reader can notice a
  // change even when the goal count is the same.
  ++calculator.goals_revision;
}

// Fills in a scorer that became known after the goal was recorded, and returns the touch that goes
// with it. The touch is looked up first, so it is returned even when no stored goal matches.
std::optional<ScorerLastTouch> credit_goal_scorer(MatchStatsCalculator& calculator, const PendingGoal& pending,
                                                  const trovine::PlayerId& player) {
  std::optional<ScorerLastTouch> touch;
  if (const auto it = calculator.last_touches.find(player);
      it != calculator.last_touches.end() && it->second.is_team_0 == pending.scoring_team_is_team_0) {
    touch = it->second;
  }
  for (auto it = calculator.goals.rbegin(); it != calculator.goals.rend(); ++it) {
    GoalContextEvent& g = *it;
    // Time is compared exactly, so the pending goal must carry the very values stored with the
    // goal record.
    if (g.frame != pending.frame || g.time != pending.time || g.scoring_team_is_team_0 != pending.scoring_team_is_team_0)
      continue;
    // A goal already credited to someone else is left alone and the search goes on to older goals.
    if (g.scorer && !(*g.scorer == player)) continue;
    g.scorer = player;
    // The last touches are emptied between a goal and the next kickoff, so a
    // scorer credited then has none left: the touch the goal copied when it
    // happened is kept, when it is this player's.
    if (touch) {
      g.scorer_last_touch = touch;
    } else if (g.scorer_last_touch && g.scorer_last_touch->player == player) {
      touch = g.scorer_last_touch;
    } else {
      // The stored touch belongs to another player and would contradict the new scorer.
      g.scorer_last_touch.reset();
    }
    ++calculator.goals_revision;
    break;
  }
  return touch;
}

// Appends count identical records for the conceding team's last defender, stamped with the frame's
// own time and number. A count of 0, or a team without a car in the frame, adds nothing.
void apply_last_defender_rule(MatchStatsCalculator& calculator, const MatchStatsFrame& frame,
                              bool conceding_team_is_team_0, std::uint32_t count) {
  const auto defender = last_defender_player(frame.players, conceding_team_is_team_0);
  if (!defender) return;
  const PlayerFrame* p = find_player(frame.players, *defender);
  CorePlayerGoalEvent e;
  e.player = *defender;
  if (p) e.position = context_position(car_position(*p));
  e.frame = frame.frame;
  e.time = frame.time;
  e.is_team_0 = conceding_team_is_team_0;
  e.scoring_team_is_team_0 = !conceding_team_is_team_0;
  e.goal_conceded_while_last_defender = true;
  for (std::uint32_t i = 0; i < count; ++i) calculator.player_goal_events.push_back(e);
}

}  // namespace match_stats_detail
}  // namespace lumen_tally
