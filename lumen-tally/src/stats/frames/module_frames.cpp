/*
 * Builds the frame objects of the modules that report two team records and a list of players. Most
 * go through team_form_frame, which fixes the shape of the object and takes the module's two
 * writers as function pointers. Movement writes its object itself, from entries that
 * collect_movement_frame_entries has prepared. None of the JSON functions sorts, so the players
 * have to arrive in their final order.
 */
#include "stats/frames/module_frames.hpp"

#include <nlohmann/json.hpp>

#include "lumen_tally/stats/output/player_entries.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"
#include "stats/output/stat_records_json.hpp"
#include "stats/stat_labels.hpp"

namespace lumen_tally {

namespace {

// The writers are plain function pointer types, so one team_form_frame can serve record types that
// have nothing in common.
template <class Team>
using TeamWriter = void (*)(Json&, std::string_view, const Team&);
template <class Player>
using PlayersWriter = void (*)(Json&, const std::vector<PlayerEntry<Player>>&);

// The team form: both team records, then the players.
template <class Team, class Player>
Result<Json> team_form_frame(const std::vector<PlayerEntry<Player>>& players, const Team& team_zero,
                             const Team& team_one, TeamWriter<Team> write_team, PlayersWriter<Player> write_players) {
  // The lambda refers to the arguments without copying them, which holds because they outlive this
  // call.
  return to_stats_json([&](Json& object) {
    write_team(object, "team_zero", team_zero);
    write_team(object, "team_one", team_one);
    write_players(object, players);
  });
}

}  // namespace

std::vector<MovementFrameEntry> collect_movement_frame_entries(const PlayerMap<MovementStats>& players) {
  std::vector<MovementFrameEntry> entries;
  entries.reserve(players.size());
  for (const auto& [player, stats] : players) {
    MovementFrameEntry entry{stats, player};
    // The grid is computed from the map's record and stored in the entry's copy, so the source
    // record keeps its own labeled tracked time and can be collected again for a later frame.
    entry.stats.labeled_tracked_time = speed_height_grid(stats.labeled_tracked_time);
    entries.push_back(std::move(entry));
  }
  // The map's own order changes with its per-process hash seed; the frames
  // list the players in player order so that two runs write the same bytes.
  sort_by_player(entries, [](const MovementFrameEntry& e) -> const trovine::PlayerId& { return e.player_id; });
  return entries;
}

Result<Json> demo_frame_stats_json(const std::vector<PlayerEntry<DemoPlayerStats>>& players,
                                   const DemoTeamStats& team_zero, const DemoTeamStats& team_one) {
  // Demo teams and players have different record types, so each writer is instantiated for its own
  // type. Bump does the same, while powerslide, air dribble and controlled play use one type for
  // both.
  return team_form_frame(players, team_zero, team_one, &write_record_field<DemoTeamStats>, &write_record_player_stats<DemoPlayerStats>);
}

Result<Json> powerslide_frame_stats_json(const std::vector<PlayerEntry<PowerslideStats>>& players,
                                         const PowerslideStats& team_zero, const PowerslideStats& team_one) {
  return team_form_frame(players, team_zero, team_one, &write_record_field<PowerslideStats>, &write_record_player_stats<PowerslideStats>);
}

Result<Json> bump_frame_stats_json(const std::vector<PlayerEntry<BumpPlayerStats>>& players,
                                   const BumpTeamStats& team_zero, const BumpTeamStats& team_one) {
  return team_form_frame(players, team_zero, team_one, &write_record_field<BumpTeamStats>, &write_record_player_stats<BumpPlayerStats>);
}

Result<Json> air_dribble_frame_stats_json(const std::vector<PlayerEntry<AirDribbleStats>>& players,
                                          const AirDribbleStats& team_zero, const AirDribbleStats& team_one) {
  return team_form_frame(players, team_zero, team_one, &write_record_field<AirDribbleStats>, &write_record_player_stats<AirDribbleStats>);
}

Result<Json> controlled_play_frame_stats_json(const std::vector<PlayerEntry<ControlledPlayStats>>& players,
                                              const ControlledPlayStats& team_zero,
                                              const ControlledPlayStats& team_one) {
  return team_form_frame(players, team_zero, team_one, &write_record_field<ControlledPlayStats>,
                         &write_record_player_stats<ControlledPlayStats>);
}

Result<Json> movement_frame_stats_json(const std::vector<MovementFrameEntry>& players, const MovementStats& team_zero,
                                       const MovementStats& team_one) {
  // The keys match those of the team form, but the players are written one by one here because
  // they come as MovementFrameEntry values. A change to the shared shape has to be made in both
  // places.
  return to_stats_json([&](Json& object) {
    write_record_field(object, "team_zero", team_zero);
    write_record_field(object, "team_one", team_one);
    Json& array = player_entries_detail::begin_player_stats(object, players.size());
    for (const MovementFrameEntry& entry : players) {
      // The assignment replaces the whole stats value of the new entry with the record, including
      // the rewritten labeled tracked time.
      player_entries_detail::append_player_stats_entry(array, entry.player_id) = record_json(entry.stats);
    }
  });
}

}  // namespace lumen_tally
