// The goal window, the uncontested test, the standard evidence list, and the
// geometric and situational goal tags (aerial, high aerial, long distance,
// own half, empty net, counter attack, sustained pressure, kickoff).

#include "stats/calculators/goal_tag_rules.hpp"

#include <cmath>
#include <cstddef>
#include <utility>

#include "goal_tag_common.hpp"
#include "stats/calculators/kickoff.hpp"
#include "stats/calculators/possession.hpp"
#include "stats/calculators/touch.hpp"

namespace lumen_tally {

using namespace goal_tag_detail;

// Each enabled clause can only reject, so with every clause off any event passes. The time tests
// are written as a negated "<=", which makes a NaN time fail the after-goal and look-back clauses
// instead of slipping through.
bool in_goal_window(float time, std::uint64_t frame, const GoalContextEvent& goal, float max_seconds_before_goal,
                    GoalWindowClauses clauses) noexcept {
  const float before = goal.time - time;
  if (clauses.after_goal && !(time <= goal.time + kGoalTagTimeSlack)) return false;
  // Applies only to events at or before the goal, and is skipped when the time after kickoff is
  // unknown. For a goal at 100 s scored 3 s after kickoff, an event at 96.9 s lies 3.1 s before
  // it, over the 3.05 s limit, and is rejected.
  if (clauses.kickoff && time <= goal.time && goal.time_after_kickoff &&
      !(before <= *goal.time_after_kickoff + kGoalTagTimeSlack)) {
    return false;
  }
  // No slack is added here: the look-back limit is exact and inclusive.
  if (clauses.look_back && !(before <= max_seconds_before_goal)) return false;
  if (clauses.frame && frame > goal.frame) return false;
  return true;
}

// Scans the whole list, so the touches may come in any order. An empty list counts as uncontested.
bool goal_play_uncontested(std::uint64_t frame, float time, const GoalContextEvent& goal,
                           std::span<const TouchEvent> touches) noexcept {
  const auto [reference_frame, reference_time] = reference_moment(goal);
  for (const TouchEvent& touch : touches) {
    if (touch.is_team_0 == goal.scoring_team_is_team_0) continue;
    // Frames are compared first and times only break ties within a frame. An opposing touch with
    // the same frame and time as the event does not contest it, while one exactly at the reference
    // moment does. With an event at frame 500 and a reference at frame 520, an opposing touch at
    // 510 contests and one at 521 does not.
    const bool after_event = touch.frame > frame || (touch.frame == frame && touch.time > time);
    const bool not_after_reference =
        touch.frame < reference_frame || (touch.frame == reference_frame && touch.time <= reference_time);
    if (after_event && not_after_reference) return false;
  }
  return true;
}

// The mechanic evidence always comes first, and the list holds two entries when the goal has no
// last scorer touch, three otherwise.
std::vector<GoalTagEvidence> build_goal_tag_evidence(GoalTagEvidence mechanic, const GoalContextEvent& goal) {
  std::vector<GoalTagEvidence> evidence;
  evidence.reserve(3);
  evidence.push_back(std::move(mechanic));
  evidence.push_back(scorer_evidence(goal, GoalTagEvidenceKind::GoalContext));
  if (goal.scorer_last_touch) evidence.push_back(last_touch_evidence(*goal.scorer_last_touch));
  return evidence;
}

namespace {

// One tag per goal that `qualifies`, built by `build` (goal, tag to fill).
template <class Qualifies, class Build>
std::vector<GoalTagEvent> tag_each_goal(std::span<const GoalContextEvent> goals, GoalTagKind kind,
                                        Qualifies&& qualifies, Build&& build) {
  std::vector<GoalTagEvent> tags;
  for (std::size_t i = 0; i < goals.size(); ++i) {
    const GoalContextEvent& goal = goals[i];
    // The test runs before the builder, so a builder may dereference optionals that its test has
    // checked.
    if (!qualifies(goal)) continue;
    GoalTagEvent tag = new_tag(kind, i);
    build(goal, tag.tag.metadata);
    tags.push_back(std::move(tag));
  }
  return tags;
}

// Requires a goal with a last scorer touch; the callers' tests must guarantee it, since the
// optional is dereferenced unchecked.
void last_touch_evidence_only(const GoalContextEvent& goal, GoalTagMetadata& metadata) {
  metadata.evidence.push_back(last_touch_evidence(*goal.scorer_last_touch));
}

float point_distance(const GoalContextPosition& a, const GoalContextPosition& b) noexcept {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

std::vector<GoalTagEvent> aerial_goal_tags(std::span<const GoalContextEvent> goals, float min_ball_height) {
  return tag_each_goal(
      goals, GoalTagKind::AerialGoal,
      [&](const GoalContextEvent& goal) {
        // The checks run left to right, so the height is read only when both the touch and its
        // ball position exist. A ball exactly at the minimum height qualifies.
        return goal.scorer_last_touch && goal.scorer_last_touch->ball_position &&
               goal.scorer_last_touch->ball_position->z >= min_ball_height;
      },
      last_touch_evidence_only);
}

std::vector<GoalTagEvent> tag_goals_by_last_touch_y(std::span<const GoalContextEvent> goals, GoalTagKind kind,
                                                    std::optional<float> max_touch_age, float max_attacking_y) {
  return tag_each_goal(
      goals, kind,
      [&](const GoalContextEvent& goal) {
        const std::optional<ScorerLastTouch>& touch = goal.scorer_last_touch;
        if (!touch || !touch->ball_position) return false;
        // Without an age limit this test is skipped. With a limit of 8 s, a goal at 120 s and a
        // last touch at 111 s give an age of 9 s and no tag.
        if (max_touch_age && !(goal.time - touch->time <= *max_touch_age)) return false;
        // One limit serves both teams because the y is mirrored for team one. With a limit of
        // -1000, a team one touch at y = 1500 becomes -1500 and qualifies.
        return attacking_y(touch->ball_position->y, goal) <= max_attacking_y;
      },
      last_touch_evidence_only);
}

std::vector<GoalTagEvent> empty_net_goal_tags(std::span<const GoalContextEvent> goals,
                                              float min_defender_gap_behind_ball, float min_defender_ball_distance,
                                              float max_attacking_y) {
  std::vector<GoalTagEvent> tags;
  // Holds pointers into the goals' snapshots, cleared for each goal. The same list feeds both the
  // open-net test and the evidence.
  std::vector<const GoalPlayerSnapshot*> defenders;
  for (std::size_t i = 0; i < goals.size(); ++i) {
    const GoalContextEvent& goal = goals[i];
    if (!goal.scorer_last_touch || !goal.scorer_last_touch->ball_position) continue;
    const ScorerLastTouch& touch = *goal.scorer_last_touch;
    const GoalContextPosition& ball = *touch.ball_position;
    if (!(attacking_y(ball.y, goal) <= max_attacking_y)) continue;
    // The snapshot taken with the last touch is preferred; the goal's own player list is used only
    // when that one is empty.
    const std::vector<GoalPlayerSnapshot>& snapshot = touch.players.empty() ? goal.players : touch.players;
    defenders.clear();
    for (const GoalPlayerSnapshot& player : snapshot) {
      // Opponents without a position are left out, so they neither block the tag nor appear in the
      // evidence.
      if (player.is_team_0 != goal.scoring_team_is_team_0 && player.position) defenders.push_back(&player);
    }
    // Without this, the loop below would have nothing to check and the net would count as open.
    if (defenders.empty()) continue;
    bool open = true;
    for (const GoalPlayerSnapshot* defender : defenders) {
      // The gap is positive when the defender is farther from the attacked goal than the ball.
      // With the ball at attacking y 3000, a defender at 2000 gives 1000, and one at 4000, still
      // goal side, gives -1000. One defender failing either the gap or the distance limit is
      // enough to drop the tag.
      const float gap = attacking_y(ball.y, goal) - attacking_y(defender->position->y, goal);
      if (!(gap >= min_defender_gap_behind_ball) ||
          !(point_distance(*defender->position, ball) >= min_defender_ball_distance)) {
        open = false;
        break;
      }
    }
    if (!open) continue;
    GoalTagEvent tag = new_tag(GoalTagKind::EmptyNetGoal, i);
    std::vector<GoalTagEvidence>& evidence = tag.tag.metadata.evidence;
    evidence.push_back(last_touch_evidence(touch));
    evidence.push_back(scorer_evidence(goal, GoalTagEvidenceKind::GoalContext));
    for (const GoalPlayerSnapshot* defender : defenders) {
      evidence.push_back(GoalTagEvidence{GoalTagEvidenceKind::DefenderPosition, goal.time, goal.frame,
                                         defender->player, defender->position});
    }
    tags.push_back(std::move(tag));
  }
  return tags;
}

std::vector<GoalTagEvent> buildup_goal_tags(std::span<const GoalContextEvent> goals, GoalBuildup buildup) {
  const GoalTagKind kind =
      buildup == GoalBuildup::CounterAttack ? GoalTagKind::CounterAttackGoal : GoalTagKind::SustainedPressureGoal;
  // Must stay ahead of the tagging: the choice above maps Other to the sustained pressure kind,
  // and goals whose buildup is Other would match the equality test and receive it.
  if (buildup == GoalBuildup::Other) return {};
  return tag_each_goal(
      goals, kind, [&](const GoalContextEvent& goal) { return goal.goal_buildup == buildup; },
      [](const GoalContextEvent& goal, GoalTagMetadata& metadata) {
        metadata.evidence.push_back(scorer_evidence(goal, GoalTagEvidenceKind::GoalBuildup));
        metadata.evidence.push_back(scorer_evidence(goal, GoalTagEvidenceKind::GoalContext));
      });
}

std::vector<GoalTagEvent> kickoff_goal_tags(std::span<const GoalContextEvent> goals,
                                            std::span<const KickoffEvent> kickoffs) {
  return tag_each_goal(
      goals, GoalTagKind::KickoffGoal,
      [&](const GoalContextEvent& goal) {
        for (const KickoffEvent& kickoff : kickoffs) {
          if (!kickoff.kickoff_goal || kickoff.scoring_team_is_team_0 != goal.scoring_team_is_team_0) continue;
          // Both values are needed to work out when the kickoff's goal was scored.
          if (!kickoff.first_touch_time || !kickoff.time_to_goal) continue;
          // A kickoff is matched to its goal by team and time, as no index links them. A first
          // touch at 12.0 s and 4.5 s to the goal give 16.5 s, which matches a goal at 16.52 s but
          // not one at 16.6 s.
          if (std::fabs(*kickoff.first_touch_time + *kickoff.time_to_goal - goal.time) <= kGoalTagTimeSlack) {
            return true;
          }
        }
        return false;
      },
      [](const GoalContextEvent& goal, GoalTagMetadata& metadata) {
        metadata.evidence.push_back(scorer_evidence(goal, GoalTagEvidenceKind::GoalContext));
      });
}

namespace {

// The first frame of the scoring team's possession run that holds the
// reference frame, else the reference frame itself.
std::uint64_t high_aerial_window_start(const GoalContextEvent& goal, std::uint64_t reference_frame,
                                       std::span<const PossessionEvent> periods,
                                       std::span<const PossessionEvent> open_periods) {
  const std::size_t count = periods.size() + open_periods.size();
  // Presents the two lists as one sequence, completed periods first, without copying. The backward
  // walk below can therefore cross from an open period into completed ones.
  const auto period = [&](std::size_t k) -> const PossessionEvent& {
    return k < periods.size() ? periods[k] : open_periods[k - periods.size()];
  };
  const PossessionTeam team = possession_team_of(goal.scoring_team_is_team_0);
  std::optional<std::size_t> holding;
  for (std::size_t k = 0; k < count; ++k) {
    const PossessionEvent& p = period(k);
    // Both bounds are inclusive and the scan does not stop at a match, so when two periods share
    // the reference frame the later one wins.
    if (p.possession_state == team && p.frame <= reference_frame && reference_frame <= p.end_frame) holding = k;
  }
  if (!holding) return reference_frame;
  // Steps back over neighbouring periods of the same team until another possession state or the
  // start of the list. With team periods 100-200 and 201-300 and a reference at 250, the window
  // starts at 100.
  std::size_t first = *holding;
  while (first > 0 && period(first - 1).possession_state == team) --first;
  return period(first).frame;
}

}  // namespace

// For each goal, picks the scoring team's highest touch from the start of its possession run
// through the goal frame, provided it reaches the minimum height.
std::vector<GoalTagEvent> high_aerial_goal_tags(std::span<const GoalContextEvent> goals,
                                                std::span<const TouchEvent> touches,
                                                std::span<const PossessionEvent> periods,
                                                std::span<const PossessionEvent> open_periods,
                                                float min_ball_height) {
  std::vector<GoalTagEvent> tags;
  // With the touches in frame order only those of the window are read.
  const bool ordered = in_key_order(touches, [](const TouchEvent& t) { return t.frame; });
  for (std::size_t i = 0; i < goals.size(); ++i) {
    const GoalContextEvent& goal = goals[i];
    const std::uint64_t reference_frame = goal.scorer_last_touch ? goal.scorer_last_touch->frame : goal.frame;
    const std::uint64_t start = high_aerial_window_start(goal, reference_frame, periods, open_periods);
    std::size_t first = 0;
    std::size_t end = touches.size();
    if (ordered) {
      const std::span<const TouchEvent> window =
          frame_range(touches, start, goal.frame, [](const TouchEvent& t) { return t.frame; });
      // Turned back into an offset in the full list, because the chosen index is later stored in
      // the related event.
      first = static_cast<std::size_t>(window.data() - touches.data());
      end = first + window.size();
    }
    std::optional<std::size_t> best;
    for (std::size_t k = first; k < end; ++k) {
      const TouchEvent& touch = touches[k];
      // The frame limits are tested again here because an unordered list is scanned in full.
      if (touch.is_team_0 != goal.scoring_team_is_team_0 || touch.frame < start || touch.frame > goal.frame) continue;
      if (!touch.ball_position || !(touch.ball_position->z >= min_ball_height)) continue;
      if (best) {
        const TouchEvent& held = touches[*best];
        const std::int32_t key = f32_total_order_key(touch.ball_position->z);
        const std::int32_t held_key = f32_total_order_key(held.ball_position->z);
        // Only a strictly worse touch is skipped, so equal heights go to the later frame, and
        // equal frames to the later entry. Two touches at height 900 in frames 40 and 45 yield the
        // one in 45.
        if (key < held_key || (key == held_key && touch.frame < held.frame)) continue;
      }
      best = k;
    }
    if (!best) continue;
    const TouchEvent& touch = touches[*best];
    GoalTagEvent tag = new_tag(GoalTagKind::HighAerialGoal, i);
    GoalTagMetadata& metadata = tag.tag.metadata;
    // The performer is whoever made the chosen touch, which may be a teammate of the scorer, since
    // only the team is filtered.
    set_performer(metadata, goal, touch.player);
    metadata.related_events.push_back(GoalTagRelatedEvent{GoalTagEventStream::Touch, *best});
    metadata.evidence = build_goal_tag_evidence(
        GoalTagEvidence{GoalTagEvidenceKind::LeadupTouch, touch.time, touch.frame, touch.player,
                        goal_position_of(touch.ball_position)},
        goal);
    tags.push_back(std::move(tag));
  }
  return tags;
}

}  // namespace lumen_tally
