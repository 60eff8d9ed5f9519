#pragma once
// The match statistics: the "match_stats" node keeps the scoreboard side of
// the match. It turns every player's replicated scoreboard counters (score,
// goals, assists, saves, shots) into scoreboard changes, builds the match
// timeline of goals, shots, saves and assists, and records every goal with
// its context (who was furthest back, the defenders' boost, how the goal was
// built up, the scorer's last touch).
//
// Results, read by other nodes after every frame and after the last one:
//   player_events       one CorePlayerEvent per player and frame in which the
//                       player's counters changed;
//   timeline            the MatchTimelineEvent list, sorted by time;
//   goals               one GoalContextEvent per goal, in goal order (the
//                       goal-tag calculators index into this list);
//   player_goal_events  every player's involvement in every goal.
//
// Counters read from the file are not trusted: deltas are worked out in 64
// bits and saturated into 32, and the entries synthesised from one counter
// jump are capped (kMaxSynthesizedEntriesPerPlayerFrame), while the scoreboard
// change itself keeps the true delta.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "stats/calculators/goal_tag.hpp"
#include "stats/calculators/sample_queue.hpp"
#include "stats/state_ids/match_stats_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct PlayerFrame;

enum class MatchTimelineEventKind : std::uint8_t { Goal = 0, Shot = 1, Save = 2, Assist = 3 };

// "Goal", "Shot", "Save", "Assist"; "Unknown" for a value outside the enumeration.
std::string_view match_timeline_event_kind_text(MatchTimelineEventKind kind) noexcept;

// One timeline entry.
struct MatchTimelineEvent {
  float time = 0.0f;
  std::optional<std::uint64_t> frame;  // always set by this calculator
  MatchTimelineEventKind kind = MatchTimelineEventKind::Goal;
  std::optional<trovine::PlayerId> player_id;  // always set here
  std::optional<trovine::Vector3f> player_position;
  std::optional<bool> is_team_0;  // always set here
  friend bool operator==(const MatchTimelineEvent&, const MatchTimelineEvent&) = default;
};

// One scoreboard change: at least one delta is not zero; deltas may be negative.
struct CorePlayerEvent {
  float time = 0.0f;
  std::uint64_t frame = 0;
  trovine::PlayerId player;
  std::optional<trovine::Vector3f> player_position;
  bool is_team_0 = false;
  std::int32_t score_delta = 0;
  std::int32_t goals_delta = 0;
  std::int32_t assists_delta = 0;
  std::int32_t saves_delta = 0;
  std::int32_t shots_delta = 0;
  friend bool operator==(const CorePlayerEvent&, const CorePlayerEvent&) = default;
};

enum class GoalBuildup : std::uint8_t { CounterAttack = 0, SustainedPressure = 1, Other = 2 };

// "counter_attack", "sustained_pressure", "other"; "other" for a value outside
// the enumeration.
std::string_view goal_buildup_text(GoalBuildup buildup) noexcept;

// One player's state at a goal or at a touch.
struct GoalPlayerSnapshot {
  trovine::PlayerId player;
  bool is_team_0 = false;
  std::optional<GoalContextPosition> position;  // absent without a car body
  std::optional<float> boost_amount;
  std::optional<float> average_boost_in_leadup;
  std::optional<float> min_boost_in_leadup;
  bool is_most_back = false;
  friend bool operator==(const GoalPlayerSnapshot&, const GoalPlayerSnapshot&) = default;
};

// A player's latest touch with its context.
struct ScorerLastTouch {
  std::optional<std::uint64_t> touch_id;
  float time = 0.0f;
  std::uint64_t frame = 0;
  trovine::PlayerId player;
  bool is_team_0 = false;
  std::optional<GoalContextPosition> ball_position;  // absent without a ball
  std::optional<float> ball_speed_after_touch;       // absent without a ball
  std::optional<GoalContextPosition> player_position;
  std::vector<GoalPlayerSnapshot> players;
  friend bool operator==(const ScorerLastTouch&, const ScorerLastTouch&) = default;
};

// One goal.
struct GoalContextEvent {
  float time = 0.0f;
  std::uint64_t frame = 0;
  bool scoring_team_is_team_0 = false;
  std::optional<trovine::PlayerId> scorer;  // crediting may set it later
  std::optional<trovine::PlayerId> scoring_team_most_back_player;
  std::optional<trovine::PlayerId> defending_team_most_back_player;
  std::optional<GoalContextPosition> ball_position;
  std::optional<float> ball_speed_at_goal;
  std::optional<float> ball_air_time_before_goal;
  std::optional<float> pressure_duration_before_goal;  // set at finish
  std::optional<float> time_after_kickoff;
  GoalBuildup goal_buildup = GoalBuildup::Other;
  std::optional<ScorerLastTouch> scorer_last_touch;
  std::vector<GoalPlayerSnapshot> players;
  std::vector<GoalTag> tags;  // always empty here
  // The goal event was taken from the header: the recording ended before it
  // showed the goal.
  bool from_header = false;
  friend bool operator==(const GoalContextEvent&, const GoalContextEvent&) = default;
};

// One player's involvement in one goal. Five kinds are made (scoring team's
// most back, defending team's most back, conceding player, scorer, last
// defender); every member a kind does not set is absent or false.
struct CorePlayerGoalEvent {
  trovine::PlayerId player;
  std::optional<GoalContextPosition> position;
  std::optional<float> boost_amount;
  std::optional<float> average_boost_in_leadup;
  std::optional<float> min_boost_in_leadup;
  std::optional<GoalContextPosition> goal_against_position;
  std::optional<GoalContextPosition> scoring_goal_last_touch_position;
  std::optional<float> time_after_kickoff;
  std::optional<float> ball_air_time_before_goal;
  std::uint64_t frame = 0;
  float time = 0.0f;
  bool is_team_0 = false;
  bool scoring_team_is_team_0 = false;
  bool goal_conceded_while_last_defender = false;
  bool goal_for_while_most_back = false;
  bool goal_against_while_most_back = false;
  bool caught_ahead_of_play = false;
  std::optional<GoalBuildup> goal_buildup;
  friend bool operator==(const CorePlayerGoalEvent&, const CorePlayerGoalEvent&) = default;
};

// A goal not yet matched to a rise of a goals counter.
struct PendingGoal {
  std::optional<trovine::PlayerId> scorer;
  std::optional<trovine::Vector3f> scorer_position;
  std::uint64_t frame = 0;
  float time = 0.0f;
  bool scoring_team_is_team_0 = false;
  std::optional<float> time_after_kickoff;
  std::optional<float> ball_air_time_before_goal;
  GoalBuildup goal_buildup = GoalBuildup::Other;
  friend bool operator==(const PendingGoal&, const PendingGoal&) = default;
};

// A goal credited from a goals counter before any goal event of its team was
// seen: a goal event of that team arriving soon after is this same goal and
// must not be queued (and later credited) a second time.
struct UnmatchedGoalCredit {
  trovine::PlayerId player;
  bool is_team_0 = false;
  std::uint64_t frame = 0;
  float time = 0.0f;
  friend bool operator==(const UnmatchedGoalCredit&, const UnmatchedGoalCredit&) = default;
};

// One live frame's ball sample.
struct BallSample {
  float time = 0.0f;
  float duration = 0.0f;  // the frame's duration
  float y = 0.0f;
  friend bool operator==(const BallSample&, const BallSample&) = default;
};

struct ShotLogEntry {
  float time = 0.0f;
  bool is_team_0 = false;
  friend bool operator==(const ShotLogEntry&, const ShotLogEntry&) = default;
};

struct BoostSample {
  float time = 0.0f;
  float boost = 0.0f;
  friend bool operator==(const BoostSample&, const BoostSample&) = default;
};

// One player's boost samples, oldest first.
using BoostSampleQueue = calculators_detail::SampleQueue<BoostSample>;

// The five scoreboard counters as seen in a player's latest frame.
struct ScoreboardCounters {
  std::int32_t score = 0;
  std::int32_t goals = 0;
  std::int32_t assists = 0;
  std::int32_t saves = 0;
  std::int32_t shots = 0;
  friend bool operator==(const ScoreboardCounters&, const ScoreboardCounters&) = default;
};

struct TeamScores {
  std::int32_t team_zero = 0;
  std::int32_t team_one = 0;
  friend bool operator==(const TeamScores&, const TeamScores&) = default;
};

// Seconds the ball samples and the shot log are kept.
inline constexpr float kGoalBuildupWindowSeconds = 12.0f;
// Seconds of boost samples kept per player (the lead-up window).
inline constexpr float kBoostLeadupWindowSeconds = 5.0f;
// The ball counts as low at this height or lower.
inline constexpr float kBallLowHeight = 97.75f;
// Timeline entries, goal credits and last-defender records that one counter
// jump may synthesise for one player (or team) in one frame.
inline constexpr std::uint32_t kMaxSynthesizedEntriesPerPlayerFrame = 64;
// Frames within which a goal event is the goal that a goals counter already
// credited (the processor takes the signals of one goal together within the
// same number of frames).
inline constexpr std::uint64_t kGoalCreditMatchFrames = 20;

// A territorial pressure session as the finish step reads it.
struct PressureSessionSpan {
  float start_time = 0.0f;
  float end_time = 0.0f;
  bool is_team_0 = false;
};

// The node's state. All lists start empty, the optionals absent.
struct MatchStatsCalculator {
  std::vector<CorePlayerEvent> player_events;
  std::vector<CorePlayerGoalEvent> player_goal_events;
  std::vector<MatchTimelineEvent> timeline;
  std::vector<PendingGoal> pending_goals;
  std::deque<BallSample> ball_samples;
  std::deque<ShotLogEntry> shot_log;
  std::vector<GoalContextEvent> goals;
  // Bumped by every edit of `goals` this calculator's own steps make (a goal
  // recorded, a scorer credited, the pressure durations set), so that a
  // reader can tell an unchanged list without comparing it. 0 while they
  // have made none: a list filled by hand is only known by its contents.
  std::uint64_t goals_revision = 0;
  std::optional<float> kickoff_time;
  bool kickoff_pending = false;
  std::optional<float> ball_low_time;
  std::optional<trovine::Vector3f> last_moving_ball_velocity;
  // Each player's counters when last listed, by slot (PlayerFrame::slot);
  // zeros before the first listing.
  std::vector<ScoreboardCounters> previous_counters;
  PlayerMap<ScorerLastTouch> last_touches;
  // Each player's lead-up boost samples, by slot.
  std::vector<BoostSampleQueue> boost_samples;
  std::optional<TeamScores> previous_team_scores;
  // Counter credits that no goal event has matched yet (kept for
  // kGoalCreditMatchFrames frames).
  std::vector<UnmatchedGoalCredit> unmatched_goal_credits;
};

MatchStatsCalculator match_stats_calculator_new();

// Sets every goal's pressure_duration_before_goal from the territorial
// pressure sessions (the open one included): max(goal time - start, 0) of the
// first session of the scoring team that spans the goal's time; absent when
// none does.
void match_stats_apply_pressure_sessions(MatchStatsCalculator& calculator,
                                         std::span<const PressureSessionSpan> sessions);

// The goal-context rules over the calculator's state and one frame's player
// records (exposed for the goal-tag calculators and for tests).

// The team's player nearest its own goal line among those with a car body and
// a finite y; the first in record order on a tie.
std::optional<trovine::PlayerId> most_back_player(std::span<const PlayerFrame> players, bool team_is_team_0);
// The same choice without the finiteness test (a first record whose y is NaN stays).
std::optional<trovine::PlayerId> last_defender_player(std::span<const PlayerFrame> players, bool team_is_team_0);
// (average, minimum) of the slot's player's lead-up boost samples; absent
// without samples.
std::optional<std::pair<float, float>> leadup_boost_summary(const MatchStatsCalculator& calculator,
                                                            std::uint32_t slot);
// How the goal of the scoring team at time t was built up.
GoalBuildup classify_goal_buildup(const MatchStatsCalculator& calculator, float time, bool scoring_team_is_team_0);
// Whether a conceding player at (player_y) was caught up-field of the ball (ball_y),
// both in field coordinates; false when either is absent.
bool caught_ahead_of_play(std::optional<float> ball_y, std::optional<float> player_y, bool conceding_team_is_team_0);

}  // namespace lumen_tally
