#pragma once
// The "boost" module's output: both team records, every player's record in
// player order, the pickups and grants in the order the calculator found
// them, and one accumulation track per player and quantity. The stats frames
// reuse the record writers.

#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/error.hpp"
#include "domain/boost_stat_kind.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"
#include "lumen_tally/stats/records/boost_records.hpp"

namespace lumen_tally {

using Json = nlohmann::json;

struct BoostCalculator;
struct BoostPickupEvent;
struct BoostRespawnEvent;
struct BoostTrackPoint;

Json boost_pickup_events_json(std::span<const BoostPickupEvent> events);
Json boost_respawn_events_json(std::span<const BoostRespawnEvent> events);

// One player's track of one quantity, as written.
struct BoostAccumulationTrack {
  trovine::PlayerId player_id;
  bool is_team_0 = false;
  BoostStatKind quantity{};
  std::vector<BoostTrackPoint> points;
};
// Every non-empty track, by player order and then by the quantity's text.
std::vector<BoostAccumulationTrack> collect_boost_accumulation_tracks(const BoostCalculator& calculator);
Json boost_accumulation_tracks_json(std::span<const BoostAccumulationTrack> tracks);

// {"team_zero", "team_one", "player_stats", "pickup_events",
// "respawn_events", "accumulation_tracks"}: the statistics as projected, the
// lists from the calculator.
Result<Json> boost_module_json(const BoostStatsTotals& projected, const BoostCalculator& calculator);
// The stats frame: {"team_zero", "team_one", "player_stats"}.
Result<Json> boost_frame_stats_json(const BoostStatsTotals& projected);

}  // namespace lumen_tally
