#pragma once
// The frame objects of the modules with their own frame form: one to three
// fixed members written by the modules' shared record writers, players in
// player order (movement: in the order of the per-player map, with each
// player's speed-height time rebuilt over the full nine-cell grid). Each
// builder returns the object or, when a writer fails, the
// StatsSerializationError alone.

#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/error.hpp"
#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/nodes/zone_possession_records.hpp"
#include "lumen_tally/stats/output/module_records.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

// A movement player of a frame: a copy of the record with its
// labeled_tracked_time rebuilt over the grid, and the player.
struct MovementFrameEntry {
  MovementStats stats;
  trovine::PlayerId player_id;
};

// One entry per map entry, in the map's order; the map is unchanged.
std::vector<MovementFrameEntry> collect_movement_frame_entries(const PlayerMap<MovementStats>& players);

// Team form: {"player_stats", "team_one", "team_zero"}.
Result<nlohmann::json> demo_frame_stats_json(const std::vector<PlayerEntry<DemoPlayerStats>>& players,
                                             const DemoTeamStats& team_zero, const DemoTeamStats& team_one);
Result<nlohmann::json> powerslide_frame_stats_json(const std::vector<PlayerEntry<PowerslideStats>>& players,
                                                   const PowerslideStats& team_zero, const PowerslideStats& team_one);
Result<nlohmann::json> bump_frame_stats_json(const std::vector<PlayerEntry<BumpPlayerStats>>& players,
                                             const BumpTeamStats& team_zero, const BumpTeamStats& team_one);
Result<nlohmann::json> air_dribble_frame_stats_json(const std::vector<PlayerEntry<AirDribbleStats>>& players,
                                                    const AirDribbleStats& team_zero, const AirDribbleStats& team_one);
Result<nlohmann::json> controlled_play_frame_stats_json(const std::vector<PlayerEntry<ControlledPlayStats>>& players,
                                                        const ControlledPlayStats& team_zero,
                                                        const ControlledPlayStats& team_one);
// The team records as stored; the players' records as collected.
Result<nlohmann::json> movement_frame_stats_json(const std::vector<MovementFrameEntry>& players,
                                                 const MovementStats& team_zero, const MovementStats& team_one);

}  // namespace lumen_tally
