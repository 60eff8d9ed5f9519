/*
 * Turns the stored team and player records of the passing-play and ball-control modules into one
 * JSON object per module. The exported functions differ in the group they read and in the record
 * types they name. Most go through group_form into team_form, which runs the writers; air dribble
 * hands its sorted players to the builder in module_frames.hpp instead.
 */
#include "stats/frames/passing_play_frames.hpp"

#include <nlohmann/json.hpp>

#include "stats/frames/module_frames.hpp"
#include "stats/nodes/module_stats.hpp"
#include "stats/output/ball_carry_module.hpp"
#include "stats/output/passing_play_modules.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"

namespace lumen_tally {

namespace {

// Player appears in no record argument, so it is deduced from write_players; the sorted entries of
// the map must therefore be of that same player type. The map itself is left as it is.
template <class Team, class Player, class Map>
Result<nlohmann::json> team_form(const Team& team_zero, const Team& team_one, const Map& players,
                                 void (*write_team)(Json&, std::string_view, const Team&),
                                 void (*write_players)(Json&, const std::vector<PlayerEntry<Player>>&)) {
  // nlohmann::json keeps object keys sorted, so the order of these writes does not show in the
  // result.
  return to_stats_json([&](Json& object) {
    write_team(object, "team_zero", team_zero);
    write_team(object, "team_one", team_one);
    write_players(object, sorted_player_entries(players));
  });
}

// For groups whose fields are named team_zero, team_one and players.
template <class Group, class Team, class Player>
Result<nlohmann::json> group_form(const Group& group, void (*write_team)(Json&, std::string_view, const Team&),
                                  void (*write_players)(Json&, const std::vector<PlayerEntry<Player>>&)) {
  return team_form(group.team_zero, group.team_one, group.players, write_team, write_players);
}

}  // namespace

Result<nlohmann::json> pass_frame_stats_json(const ModuleRecords& p) {
  return group_form(p.pass, &write_record_field<PassTeamStats>, &write_record_player_stats<PassPlayerStats>);
}
Result<nlohmann::json> one_timer_frame_stats_json(const ModuleRecords& p) {
  return group_form(p.one_timer, &write_record_field<OneTimerTeamStats>, &write_record_player_stats<OneTimerPlayerStats>);
}
Result<nlohmann::json> center_frame_stats_json(const ModuleRecords& p) {
  return group_form(p.center, &write_record_field<CenterTeamStats>, &write_record_player_stats<CenterPlayerStats>);
}
Result<nlohmann::json> half_volley_frame_stats_json(const ModuleRecords& p) {
  // The team records share their type with one_timer, while the players have a type of their own.
  return group_form(p.half_volley, &write_record_field<OneTimerTeamStats>, &write_record_player_stats<HalfVolleyPlayerStats>);
}
Result<nlohmann::json> ball_carry_frame_stats_json(const ModuleRecords& p) {
  const BallCarryGroup& g = p.ball_carry;
  // This group holds carry and air dribble records side by side under prefixed names, so
  // group_form cannot read it.
  return team_form(g.carry_team_zero, g.carry_team_one, g.carry_players, &write_record_field<BallCarryStats>,
                   &write_record_player_stats<BallCarryStats>);
}
Result<nlohmann::json> air_dribble_frame_stats_from_records(const ModuleRecords& p) {
  const BallCarryGroup& g = p.ball_carry;
  return air_dribble_frame_stats_json(sorted_player_entries(g.air_dribble_players), g.air_dribble_team_zero,
                                      g.air_dribble_team_one);
}

}  // namespace lumen_tally
