/*
 * Turns the core records of the players into the core module's frame object in two stages.
 * core_frame_input does all the arithmetic: it wraps each player's record with its averages and
 * median, sorts those entries, and builds both team records from the same two maps.
 * core_frame_stats_json then only writes what it is given, keeping the order of the entries. An
 * input filled by hand must therefore be sorted and have its derived members set beforehand.
 */
#include "stats/frames/core_frame.hpp"

#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "stats/calculators/core_scoreboard.hpp"
#include "stats/frames/frame_helpers.hpp"
#include "stats/output/core_module.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"

namespace lumen_tally {

namespace {

// What the frame adds to the module's record: the two lists and the air-time
// average and median.
void write_goal_frame_members(Json& o, const GoalTimingCounts& timing, const GoalAirTimeStats& air,
                              float average_air_time, float median_air_time) {
  // Teams and players share this step, so both kinds of record carry the same four keys. The
  // average and median arrive as arguments because they sit in the frame structs, outside the two
  // records read here.
  write_f32_list_field(o, "goal_times", timing.goal_times);
  write_f32_list_field(o, "goal_ball_air_times", air.goal_ball_air_times);
  write_float_field(o, "average_goal_ball_air_time", average_air_time);
  write_float_field(o, "median_goal_ball_air_time", median_air_time);
}

}  // namespace

// Each cumulative sum is divided by the sample count that belongs to it, not by a common number of
// goals, so a goal without a sample for one figure does not pull that figure down.
CorePlayerFrameStats core_player_frame_stats(const CorePlayerStats& s) {
  CorePlayerFrameStats out;
  out.stats = s;
  out.average_boost_on_goals_against = frame_average(s.cumulative_boost_on_goals_against, s.goal_against_boost_sample_count);
  // The leadup average and the leadup minimum share one sample count, which is separate from the
  // count behind the boost on goals against.
  out.average_boost_in_goal_against_leadup =
      frame_average(s.cumulative_average_boost_in_goal_against_leadup, s.goal_against_boost_leadup_sample_count);
  out.average_min_boost_in_goal_against_leadup =
      frame_average(s.cumulative_min_boost_in_goal_against_leadup, s.goal_against_boost_leadup_sample_count);
  // One count serves all three axes, so x, y and z together form one mean position. Sums of 300,
  // -600 and 90 over 3 samples give 100, -200 and 30.
  const std::uint32_t against = s.goal_against_position_sample_count;
  out.average_goal_against_position_x = frame_average(s.cumulative_goal_against_position_x, against);
  out.average_goal_against_position_y = frame_average(s.cumulative_goal_against_position_y, against);
  out.average_goal_against_position_z = frame_average(s.cumulative_goal_against_position_z, against);
  const std::uint32_t scoring = s.scoring_goal_last_touch_position_sample_count;
  out.average_scoring_goal_last_touch_position_x = frame_average(s.cumulative_scoring_goal_last_touch_position_x, scoring);
  out.average_scoring_goal_last_touch_position_y = frame_average(s.cumulative_scoring_goal_last_touch_position_y, scoring);
  out.average_scoring_goal_last_touch_position_z = frame_average(s.cumulative_scoring_goal_last_touch_position_z, scoring);
  out.average_goal_ball_air_time =
      frame_average(s.goal_air_time.cumulative_goal_ball_air_time, s.goal_air_time.goal_ball_air_time_sample_count);
  // Unlike the average, the median cannot come from a running sum and needs the full list of air
  // times. The list in the copied record keeps its order, which the written array shows.
  out.median_goal_ball_air_time = median_f32(s.goal_air_time.goal_ball_air_times);
  return out;
}

CoreTeamFrameStats core_team_frame_stats(CoreTeamStats stats) {
  CoreTeamFrameStats out;
  out.average_goal_ball_air_time = frame_average(stats.goal_air_time.cumulative_goal_ball_air_time,
                                                 stats.goal_air_time.goal_ball_air_time_sample_count);
  out.median_goal_ball_air_time = median_f32(stats.goal_air_time.goal_ball_air_times);
  // The move comes last because the average and median above still read the goal air times of this
  // record.
  out.stats = std::move(stats);
  return out;
}

std::vector<CoreFrameEntry> collect_core_frame_entries(const PlayerMap<CorePlayerStats>& players) {
  std::vector<CoreFrameEntry> entries;
  entries.reserve(players.size());
  // Each entry holds its own copy of the record and the player id, so the result does not depend
  // on the map staying alive.
  for (const auto& [player, stats] : players) entries.push_back(CoreFrameEntry{core_player_frame_stats(stats), player});
  return entries;
}

void sort_core_frame_entries(std::vector<CoreFrameEntry>& entries) {
  sort_by_player(entries, [](const CoreFrameEntry& e) -> const trovine::PlayerId& { return e.player_id; });
}

CoreFrameInput core_frame_input(const PlayerMap<CorePlayerStats>& players, const PlayerMap<bool>& player_teams) {
  CoreFrameInput input;
  input.player_entries = collect_core_frame_entries(players);
  // The writer goes through the entries as they stand, so without this sort the map's order would
  // reach the output.
  sort_core_frame_entries(input.player_entries);
  // The flag selects the side in player_teams: true stands for team zero and false for team one.
  input.team_zero = core_team_frame_stats(core_team_stats_from_players(players, player_teams, true));
  input.team_one = core_team_frame_stats(core_team_stats_from_players(players, player_teams, false));
  return input;
}

void write_core_team_frame_stats_field(Json& object, std::string_view key, const CoreTeamFrameStats& team) {
  // The record is first built in a scratch object, where core_team_stats_to_json puts it under
  // key. The reference o then adds the frame's own members to that nested record, and the finished
  // record is moved into the real object. The scratch object is dropped on return.
  Json record = Json::object();
  core_team_stats_to_json(record, key, team.stats);
  Json& o = record[std::string(key)];
  write_goal_frame_members(o, team.stats.goal_timing, team.stats.goal_air_time, team.average_goal_ball_air_time,
                           team.median_goal_ball_air_time);
  write_value_field(object, key, std::move(o));
}

void write_core_player_frame_stats(Json& o, const CorePlayerFrameStats& player) {
  const CorePlayerStats& s = player.stats;
  // The base record fills the object first, then the derived members are added beside it at the
  // same level, not in a nested object.
  write_core_player_stats(o, s);
  write_float_field(o, "average_boost_on_goals_against", player.average_boost_on_goals_against);
  write_float_field(o, "average_boost_in_goal_against_leadup", player.average_boost_in_goal_against_leadup);
  write_float_field(o, "average_min_boost_in_goal_against_leadup", player.average_min_boost_in_goal_against_leadup);
  write_float_field(o, "average_goal_against_position_x", player.average_goal_against_position_x);
  write_float_field(o, "average_goal_against_position_y", player.average_goal_against_position_y);
  write_float_field(o, "average_goal_against_position_z", player.average_goal_against_position_z);
  write_float_field(o, "average_scoring_goal_last_touch_position_x", player.average_scoring_goal_last_touch_position_x);
  write_float_field(o, "average_scoring_goal_last_touch_position_y", player.average_scoring_goal_last_touch_position_y);
  write_float_field(o, "average_scoring_goal_last_touch_position_z", player.average_scoring_goal_last_touch_position_z);
  write_goal_frame_members(o, s.goal_timing, s.goal_air_time, player.average_goal_ball_air_time,
                           player.median_goal_ball_air_time);
}

Result<Json> core_frame_stats_json(const CoreFrameInput& input) {
  return to_stats_json([&](Json& object) {
    // The order of these writes does not shape the output, since nlohmann::json keeps object keys
    // sorted. Only the order within the player array matters.
    write_core_team_frame_stats_field(object, "team_zero", input.team_zero);
    write_core_team_frame_stats_field(object, "team_one", input.team_one);
    Json& array = player_entries_detail::begin_player_stats(object, input.player_entries.size());
    for (const CoreFrameEntry& entry : input.player_entries) {
      // The new entry's stats object is filled before the next append, so no reference to an
      // element is kept while the array may grow.
      write_core_player_frame_stats(player_entries_detail::append_player_stats_entry(array, entry.player_id), entry.stats);
    }
  });
}

}  // namespace lumen_tally
