#pragma once
// The core scoreboard records: each player's and each team's scoreboard with
// the goal-context counts that describe how their goals were scored and
// conceded, and the header's own scoreboard entry. Plain data, apart from
// the source's text: the module records, the frames, the timeline, the
// core module's writer and the metrics payload hold these records and none
// of the code that fills them (core_scoreboard.hpp). Each part's members
// stand in its record's own object; the float lists (the medians' inputs,
// which the frames list beside the record) are left out of it.
//
// The scoreboard members are signed 32-bit: a counter that falls gives a
// negative delta, and sums saturate instead of wrapping. The other counts
// saturate at their maximum too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "lumen_tally/stats/output/record_fields.hpp"
#include "lumen_tally/stats/records/goal_context_position.hpp"

namespace lumen_tally {

// Goal timing: scored goals by time after the kickoff reference.
struct GoalTimingCounts {
  std::uint32_t kickoff_goal_count = 0;  // below 10 s
  std::uint32_t short_goal_count = 0;    // at least 10 s and below 20 s
  std::uint32_t medium_goal_count = 0;   // at least 20 s and below 40 s
  std::uint32_t long_goal_count = 0;     // 40 s or more
  // Every time after kickoff (clamped below at 0), ascending in IEEE total order.
  std::vector<float> goal_times;
  friend bool operator==(const GoalTimingCounts&, const GoalTimingCounts&) = default;
};
LT_RECORD(GoalTimingCounts, LT_FIELD(kickoff_goal_count), LT_FIELD(short_goal_count), LT_FIELD(medium_goal_count),
          LT_FIELD(long_goal_count), LT_HELD(goal_times))

// Goal buildup: scored goals by how they were built up.
struct GoalBuildupCounts {
  std::uint32_t counter_attack_goal_count = 0;
  std::uint32_t sustained_pressure_goal_count = 0;
  std::uint32_t other_buildup_goal_count = 0;
  friend bool operator==(const GoalBuildupCounts&, const GoalBuildupCounts&) = default;
};
LT_RECORD(GoalBuildupCounts, LT_FIELD(counter_attack_goal_count), LT_FIELD(sustained_pressure_goal_count),
          LT_FIELD(other_buildup_goal_count))

// Goal air time: how long the ball had been in the air before the scored goals.
struct GoalAirTimeStats {
  std::uint32_t goal_ball_air_time_sample_count = 0;
  float cumulative_goal_ball_air_time = 0.0f;  // each value clamped below at 0
  std::optional<float> last_goal_ball_air_time;
  std::vector<float> goal_ball_air_times;  // ascending in IEEE total order
  friend bool operator==(const GoalAirTimeStats&, const GoalAirTimeStats&) = default;
};
LT_RECORD(GoalAirTimeStats, LT_FIELD(goal_ball_air_time_sample_count), LT_FIELD(cumulative_goal_ball_air_time),
          LT_FIELD(last_goal_ball_air_time), LT_HELD(goal_ball_air_times))

// Where a player's five scoreboard members come from: the stream's counters
// alone, or the player's PlayerStats entry in the replay header, the game's
// own final scoreboard.
enum class ScoreboardSource : std::uint8_t { Stream, Header };
// "stream", "header".
std::string_view scoreboard_source_text(ScoreboardSource source) noexcept;

// The five members of a header PlayerStats entry ("Score", "Goals",
// "Assists", "Saves", "Shots"); one the entry lacks is absent.
struct HeaderScoreboard {
  std::optional<std::int32_t> score;
  std::optional<std::int32_t> goals;
  std::optional<std::int32_t> assists;
  std::optional<std::int32_t> saves;
  std::optional<std::int32_t> shots;
};

// The scoreboard members in declaration order, as the bits of
// ScoreboardCorrections and the texts of its JSON form.
inline constexpr std::array<std::string_view, 5> kScoreboardMembers = {"score", "goals", "assists", "saves", "shots"};

// The scoreboard members the header changed: bit i for member i of
// kScoreboardMembers. Its JSON form lists their texts in that order.
struct ScoreboardCorrections {
  std::uint8_t bits = 0;
  constexpr void mark(std::size_t member) noexcept { bits = static_cast<std::uint8_t>(bits | (1u << member)); }
  constexpr bool marked(std::size_t member) const noexcept { return ((bits >> member) & 1u) != 0; }
  friend bool operator==(const ScoreboardCorrections&, const ScoreboardCorrections&) = default;
};

struct CorePlayerStats {
  std::int32_t score = 0;
  std::int32_t goals = 0;
  std::int32_t assists = 0;
  std::int32_t saves = 0;
  std::int32_t shots = 0;
  std::uint32_t goals_conceded_while_last_defender = 0;
  std::uint32_t goals_for_while_most_back = 0;
  std::uint32_t goals_against_while_most_back = 0;
  std::uint32_t caught_ahead_of_play_on_conceded_goals = 0;
  std::uint32_t goal_against_boost_sample_count = 0;
  float cumulative_boost_on_goals_against = 0.0f;
  std::optional<float> last_boost_on_goal_against;
  std::uint32_t goal_against_boost_leadup_sample_count = 0;
  float cumulative_average_boost_in_goal_against_leadup = 0.0f;
  float cumulative_min_boost_in_goal_against_leadup = 0.0f;
  std::optional<float> last_average_boost_in_goal_against_leadup;
  std::optional<float> last_min_boost_in_goal_against_leadup;
  std::uint32_t goal_against_position_sample_count = 0;
  float cumulative_goal_against_position_x = 0.0f;
  float cumulative_goal_against_position_y = 0.0f;
  float cumulative_goal_against_position_z = 0.0f;
  std::optional<GoalContextPosition> last_goal_against_position;
  std::uint32_t scoring_goal_last_touch_position_sample_count = 0;
  float cumulative_scoring_goal_last_touch_position_x = 0.0f;
  float cumulative_scoring_goal_last_touch_position_y = 0.0f;
  float cumulative_scoring_goal_last_touch_position_z = 0.0f;
  std::optional<GoalContextPosition> last_scoring_goal_last_touch_position;
  GoalTimingCounts goal_timing;
  GoalBuildupCounts goal_buildup;
  GoalAirTimeStats goal_air_time;
  // Always known when made here; absent (null) in statistics stored before
  // the source was kept.
  std::optional<ScoreboardSource> scoreboard_source = ScoreboardSource::Stream;
  // With the header as source: the members that differ from what the
  // stream's counters added up to (the per-frame records keep the stream's
  // values).
  ScoreboardCorrections header_corrections;
  friend bool operator==(const CorePlayerStats&, const CorePlayerStats&) = default;
};
LT_RECORD(CorePlayerStats, LT_FIELD(score), LT_FIELD(goals), LT_FIELD(assists), LT_FIELD(saves), LT_FIELD(shots),
          LT_FIELD(goals_conceded_while_last_defender), LT_FIELD(goals_for_while_most_back),
          LT_FIELD(goals_against_while_most_back), LT_FIELD(caught_ahead_of_play_on_conceded_goals),
          LT_FIELD(goal_against_boost_sample_count), LT_FIELD(cumulative_boost_on_goals_against),
          LT_FIELD(last_boost_on_goal_against), LT_FIELD(goal_against_boost_leadup_sample_count),
          LT_FIELD(cumulative_average_boost_in_goal_against_leadup),
          LT_FIELD(cumulative_min_boost_in_goal_against_leadup), LT_FIELD(last_average_boost_in_goal_against_leadup),
          LT_FIELD(last_min_boost_in_goal_against_leadup), LT_FIELD(goal_against_position_sample_count),
          LT_FIELD(cumulative_goal_against_position_x), LT_FIELD(cumulative_goal_against_position_y),
          LT_FIELD(cumulative_goal_against_position_z), LT_FIELD(last_goal_against_position),
          LT_FIELD(scoring_goal_last_touch_position_sample_count),
          LT_FIELD(cumulative_scoring_goal_last_touch_position_x),
          LT_FIELD(cumulative_scoring_goal_last_touch_position_y),
          LT_FIELD(cumulative_scoring_goal_last_touch_position_z), LT_FIELD(last_scoring_goal_last_touch_position),
          LT_FLAT(goal_timing), LT_FLAT(goal_buildup), LT_FLAT(goal_air_time), LT_FIELD(scoreboard_source),
          LT_ADDED(header_corrections))

struct CoreTeamStats {
  std::int32_t score = 0;
  std::int32_t goals = 0;
  std::int32_t assists = 0;
  std::int32_t saves = 0;
  std::int32_t shots = 0;
  GoalTimingCounts goal_timing;
  GoalBuildupCounts goal_buildup;
  GoalAirTimeStats goal_air_time;
  friend bool operator==(const CoreTeamStats&, const CoreTeamStats&) = default;
};
LT_RECORD(CoreTeamStats, LT_FIELD(score), LT_FIELD(goals), LT_FIELD(assists), LT_FIELD(saves), LT_FIELD(shots),
          LT_FLAT(goal_timing), LT_FLAT(goal_buildup), LT_FLAT(goal_air_time))

}  // namespace lumen_tally
