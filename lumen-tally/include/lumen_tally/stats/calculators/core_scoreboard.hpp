#pragma once
// The core scoreboard records: each player's and each team's scoreboard with
// the goal-context counts that describe how their goals were scored and
// conceded.
//
// The match statistics do not fill them: the stats projection keeps one
// CorePlayerStats per player and applies the calculator's new CorePlayerEvent
// and CorePlayerGoalEvent records to it after every frame
// (apply_core_player_event, apply_core_player_goal_event); a team's
// CoreTeamStats is built from its players' records when needed
// (core_team_stats_from_players).
//
// The scoreboard members are signed 32-bit: a counter that falls gives a
// negative delta, and sums saturate instead of wrapping. The other counts
// saturate at their maximum too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/float_order.hpp"
#include "lumen_tally/stats/calculators/goal_context_position.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct CorePlayerEvent;
struct CorePlayerGoalEvent;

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

// Goal buildup: scored goals by how they were built up.
struct GoalBuildupCounts {
  std::uint32_t counter_attack_goal_count = 0;
  std::uint32_t sustained_pressure_goal_count = 0;
  std::uint32_t other_buildup_goal_count = 0;
  friend bool operator==(const GoalBuildupCounts&, const GoalBuildupCounts&) = default;
};

// Goal air time: how long the ball had been in the air before the scored goals.
struct GoalAirTimeStats {
  std::uint32_t goal_ball_air_time_sample_count = 0;
  float cumulative_goal_ball_air_time = 0.0f;  // each value clamped below at 0
  std::optional<float> last_goal_ball_air_time;
  std::vector<float> goal_ball_air_times;  // ascending in IEEE total order
  friend bool operator==(const GoalAirTimeStats&, const GoalAirTimeStats&) = default;
};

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
// CorePlayerStats::header_corrections and the texts of its JSON form.
inline constexpr std::array<std::string_view, 5> kScoreboardMembers = {"score", "goals", "assists", "saves", "shots"};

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
  ScoreboardSource scoreboard_source = ScoreboardSource::Stream;
  // With the header as source: bit i set when member i of
  // kScoreboardMembers differs from what the stream's counters added up to
  // (the per-frame records keep the stream's values).
  std::uint8_t header_corrections = 0;
  friend bool operator==(const CorePlayerStats&, const CorePlayerStats&) = default;
};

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

// Signed addition that stops at the limits of the type instead of wrapping.
std::int32_t saturating_add_i32(std::int32_t a, std::int64_t b) noexcept;
// Unsigned addition that stops at the maximum.
std::uint32_t saturating_add_u32(std::uint32_t a, std::uint32_t b) noexcept;

// Adds the event's five deltas to the player's scoreboard members.
void apply_core_player_event(CorePlayerStats& stats, const CorePlayerEvent& event);
// Adds every present part of the goal event to the player's goal-context members.
void apply_core_player_goal_event(CorePlayerStats& stats, const CorePlayerGoalEvent& event);
// Makes the header the source of the final scoreboard: the game writes its
// own scoreboard into the header at the end, with points that the stream
// never carries (end-of-match bonuses, the points of a goal after the last
// frame). Each member the header holds replaces the stream's value and is
// marked in header_corrections when the two differ; a member it lacks keeps
// the stream's value.
void apply_header_scoreboard(CorePlayerStats& stats, const HeaderScoreboard& header);


// The player's platform key text, the order in which a team's players are
// visited: "steam:{id}", "epic:{text}", "playstation:{online id}:{name}:[b, b]", ...
std::string player_platform_key_text(const trovine::PlayerId& player);

// Sorts (key text, position) pairs by key text byte by byte (a prefix first),
// equal texts by position.
void sort_keyed_index_pairs(std::vector<std::pair<std::string, std::size_t>>& pairs);

// A walk over the per-player core records that yields only the players whose
// team in `player_teams` is the wanted one; players missing from the team map
// are passed over.
class TeamPlayerStatsWalk {
 public:
  TeamPlayerStatsWalk(const PlayerMap<CorePlayerStats>& players, const PlayerMap<bool>& player_teams,
                      bool team_is_team_0)
      : it_(players.begin()), end_(players.end()), teams_(player_teams), team_(team_is_team_0) {}
  // The next entry of the team, or null when the map is exhausted.
  const std::pair<const trovine::PlayerId, CorePlayerStats>* next_player_stats_of_team();

 private:
  PlayerMap<CorePlayerStats>::const_iterator it_;
  PlayerMap<CorePlayerStats>::const_iterator end_;
  const PlayerMap<bool>& teams_;
  bool team_;
};

// The team's record from its players' records (players visited in the order
// of their platform key texts): sums of the scoreboard members and goal
// counts, the float lists joined and sorted, the air-time sum in visiting
// order and the last visited player's last air time.
CoreTeamStats core_team_stats_from_players(const PlayerMap<CorePlayerStats>& players,
                                           const PlayerMap<bool>& player_teams, bool team_is_team_0);

}  // namespace lumen_tally
