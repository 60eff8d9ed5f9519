#pragma once
// The goal-tag rules: pure functions from the match statistics' goal list
// (and the detectors' event lists) to the tags of one kind, at most one per
// goal, in goal order. The goal-tag calculators apply them on every frame.
//
// Shared terms:
// - attacking y: a y coordinate as seen by the scoring team, negated for team
//   one's goals, so the scoring team always attacks toward larger values;
// - goal window of an event at (t, f) for a goal at (T, F) with time after
//   kickoff K and a look-back of M seconds: (a) t <= T + 0.05; (b) when t <= T
//   and K is known, T - t <= K + 0.05; (c) T - t <= M; (d) f <= F;
// - uncontested: no touch of the other team strictly after the event and not
//   after the reference moment (the scorer's last touch, else the goal);
// - best candidate: the greatest time (float total order), then the greatest
//   frame, then the later one in its list.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "stats/calculators/goal_tag.hpp"
#include "stats/calculators/match_stats.hpp"

namespace lumen_tally {

struct KickoffEvent;

struct BallCarryEvent;
struct BumpEvent;
struct CeilingShotEvent;
struct DemolitionEvent;
struct DodgeResetEvent;
struct DoubleTapEvent;
struct FlickEvent;
struct FlipResetEvent;
struct HalfVolleyEvent;
struct OneTimerEvent;
struct PassEvent;
struct PossessionEvent;
struct TouchEvent;

// The slack of every time comparison of the goal tags, in seconds.
inline constexpr float kGoalTagTimeSlack = 0.05f;
// The own-half tag's limit on the age of the last touch, in seconds.
inline constexpr float kOwnHalfGoalMaxTouchAge = 8.0f;

// Which clauses of the goal window apply.
struct GoalWindowClauses {
  bool after_goal = true;   // (a)
  bool kickoff = true;      // (b)
  bool look_back = true;    // (c)
  bool frame = true;        // (d)
};

bool in_goal_window(float time, std::uint64_t frame, const GoalContextEvent& goal, float max_seconds_before_goal,
                    GoalWindowClauses clauses = {}) noexcept;

// No touch of the other team between the event and the reference moment.
bool goal_play_uncontested(std::uint64_t frame, float time, const GoalContextEvent& goal,
                           std::span<const TouchEvent> touches) noexcept;

// The standard evidence list: the mechanic evidence, the scorer evidence and,
// when the goal has one, the last-touch evidence.
std::vector<GoalTagEvidence> build_goal_tag_evidence(GoalTagEvidence mechanic, const GoalContextEvent& goal);

// Geometric and situational tags.
std::vector<GoalTagEvent> aerial_goal_tags(std::span<const GoalContextEvent> goals, float min_ball_height);
// Long distance (no age limit) and own half (kOwnHalfGoalMaxTouchAge).
std::vector<GoalTagEvent> tag_goals_by_last_touch_y(std::span<const GoalContextEvent> goals, GoalTagKind kind,
                                                    std::optional<float> max_touch_age, float max_attacking_y);
std::vector<GoalTagEvent> empty_net_goal_tags(std::span<const GoalContextEvent> goals,
                                              float min_defender_gap_behind_ball, float min_defender_ball_distance,
                                              float max_attacking_y);
// Counter attack or sustained pressure, from the goal's buildup.
std::vector<GoalTagEvent> buildup_goal_tags(std::span<const GoalContextEvent> goals, GoalBuildup buildup);

// From the kickoff calculator's events.
std::vector<GoalTagEvent> kickoff_goal_tags(std::span<const GoalContextEvent> goals,
                                            std::span<const KickoffEvent> kickoffs);

// `periods`: the possession calculator's completed periods; `open_periods`:
// those still open, after them.
std::vector<GoalTagEvent> high_aerial_goal_tags(std::span<const GoalContextEvent> goals,
                                                std::span<const TouchEvent> touches,
                                                std::span<const PossessionEvent> periods,
                                                std::span<const PossessionEvent> open_periods, float min_ball_height);

// Mechanic tags.
std::vector<GoalTagEvent> flick_goal_tags(std::span<const GoalContextEvent> goals, std::span<const FlickEvent> flicks,
                                          std::span<const TouchEvent> touches, float max_seconds_before_goal);
std::vector<GoalTagEvent> ceiling_shot_goal_tags(std::span<const GoalContextEvent> goals,
                                                 std::span<const CeilingShotEvent> shots,
                                                 std::span<const TouchEvent> touches, float max_seconds_before_goal);
std::vector<GoalTagEvent> double_tap_goal_tags(std::span<const GoalContextEvent> goals,
                                               std::span<const DoubleTapEvent> double_taps,
                                               std::span<const TouchEvent> touches, float max_seconds_before_goal);
std::vector<GoalTagEvent> one_timer_goal_tags(std::span<const GoalContextEvent> goals,
                                              std::span<const OneTimerEvent> one_timers,
                                              std::span<const TouchEvent> touches, float max_seconds_before_goal);
std::vector<GoalTagEvent> passing_goal_tags(std::span<const GoalContextEvent> goals, std::span<const PassEvent> passes,
                                            float max_seconds_before_goal);
std::vector<GoalTagEvent> air_dribble_goal_tags(std::span<const GoalContextEvent> goals,
                                                std::span<const BallCarryEvent> air_dribbles,
                                                float max_seconds_before_goal);
std::vector<GoalTagEvent> flip_into_ball_goal_tags(std::span<const GoalContextEvent> goals,
                                                   std::span<const TouchEvent> touches,
                                                   float max_seconds_before_goal);
std::vector<GoalTagEvent> bump_goal_tags(std::span<const GoalContextEvent> goals, std::span<const BumpEvent> bumps,
                                         float max_seconds_before_goal);
std::vector<GoalTagEvent> demo_goal_tags(std::span<const GoalContextEvent> goals,
                                         std::span<const DemolitionEvent> demolitions, float max_seconds_before_goal);
std::vector<GoalTagEvent> half_volley_goal_tags(std::span<const GoalContextEvent> goals,
                                                std::span<const HalfVolleyEvent> half_volleys,
                                                float max_seconds_before_goal, float min_goal_alignment);
std::vector<GoalTagEvent> flip_reset_goal_tags(std::span<const GoalContextEvent> goals,
                                               std::span<const FlipResetEvent> flip_resets,
                                               std::span<const DodgeResetEvent> dodge_resets,
                                               std::span<const TouchEvent> touches, float max_seconds_before_goal);

}  // namespace lumen_tally
