#pragma once
// The core module's frame object: {"player_stats", "team_one", "team_zero"}.
// Unlike the module's full output it has no timeline or event lists, writes
// the goal-time and air-time lists, and adds to each record the averages of
// its cumulative sums and the median goal air time: 19 members per team,
// 50 per player. Players come in player order (player_entries.hpp).

#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/error.hpp"
#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/records/core_records.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct CoreTeamFrameStats {
  CoreTeamStats stats;
  float average_goal_ball_air_time = 0.0f;
  float median_goal_ball_air_time = 0.0f;
};

struct CorePlayerFrameStats {
  CorePlayerStats stats;
  float average_boost_on_goals_against = 0.0f;
  float average_boost_in_goal_against_leadup = 0.0f;
  float average_min_boost_in_goal_against_leadup = 0.0f;
  float average_goal_against_position_x = 0.0f;
  float average_goal_against_position_y = 0.0f;
  float average_goal_against_position_z = 0.0f;
  float average_scoring_goal_last_touch_position_x = 0.0f;
  float average_scoring_goal_last_touch_position_y = 0.0f;
  float average_scoring_goal_last_touch_position_z = 0.0f;
  float average_goal_ball_air_time = 0.0f;
  float median_goal_ball_air_time = 0.0f;
};

struct CoreFrameEntry {
  CorePlayerFrameStats stats;
  trovine::PlayerId player_id;
};

struct CoreFrameInput {
  CoreTeamFrameStats team_zero;
  CoreTeamFrameStats team_one;
  std::vector<CoreFrameEntry> player_entries;  // player order
};

// The record with its derived members (each average 0 over a zero count).
CorePlayerFrameStats core_player_frame_stats(const CorePlayerStats& stats);
CoreTeamFrameStats core_team_frame_stats(CoreTeamStats stats);

// One entry per map entry, in the map's order; then sorted into player order.
std::vector<CoreFrameEntry> collect_core_frame_entries(const PlayerMap<CorePlayerStats>& players);
void sort_core_frame_entries(std::vector<CoreFrameEntry>& entries);

// Both teams' records (from the players of each team in `player_teams`) and
// every player's entry in player order.
CoreFrameInput core_frame_input(const PlayerMap<CorePlayerStats>& players, const PlayerMap<bool>& player_teams);

void write_core_team_frame_stats_field(nlohmann::json& object, std::string_view key, const CoreTeamFrameStats& stats);
// Fills a player's stats object with the 50 members.
void write_core_player_frame_stats(nlohmann::json& object, const CorePlayerFrameStats& stats);

// The frame object, or StatsSerializationError with nothing partial.
Result<nlohmann::json> core_frame_stats_json(const CoreFrameInput& input);

}  // namespace lumen_tally
