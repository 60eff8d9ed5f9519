/*
 * Turns boost statistics and the calculator's raw lists into JSON. The team and player statistics
 * come from the projected totals, while pickups, respawns and accumulation tracks are read
 * straight from the calculator. One helper writes the statistics for both the full module and the
 * smaller stats frame, so the two share that shape. Tracks take an extra step: they are first
 * collected into a flat, sorted list and then written. The public entry points build inside
 * to_stats_json, which hands back a Result.
 */
#include "stats/output/boost_module.hpp"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "stats/calculators/boost.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"
#include "stats/output/stat_records_json.hpp"

namespace lumen_tally {

namespace {

// Optional members are treated in two ways: player_position and pad_zone are skipped when empty,
// while boost_before and boost_after are handed to the optional-float writer whether or not they
// hold a value.
Json pickup_event_json(const BoostPickupEvent& e) {
  Json o = Json::object();
  write_frame_field(o, "frame", e.frame);
  write_float_field(o, "time", e.time);
  write_player_id_field(o, "player_id", e.player_id);
  if (e.player_position) write_vector_field(o, "player_position", *e.player_position);
  write_flag_field(o, "is_team_0", e.is_team_0);
  write_text_field(o, "pad_type", boost_pad_type_text(e.pad_type));
  // This writer and the other casts below receive the enumerator's number, not the enum type. The
  // compiler therefore cannot catch a mismatch, and renumbering one of these enums means checking
  // its writer too.
  write_pickup_field_half_field(o, static_cast<std::uint8_t>(e.field_half));
  write_pickup_activity_field(o, static_cast<std::uint8_t>(e.activity));
  write_pickup_detection_field(o, static_cast<std::uint8_t>(e.detection));
  if (e.pad_zone) write_pickup_pad_zone_field(o, static_cast<std::uint8_t>(*e.pad_zone));
  write_flag_field(o, "is_steal", e.is_steal);
  write_float_field(o, "collected_amount", e.collected_amount);
  write_float_field(o, "overfill_amount", e.overfill_amount);
  write_opt_float_field(o, "boost_before", e.boost_before);
  write_opt_float_field(o, "boost_after", e.boost_after);
  return o;
}

Json respawn_event_json(const BoostRespawnEvent& e) {
  Json o = Json::object();
  write_frame_field(o, "frame", e.frame);
  write_float_field(o, "time", e.time);
  write_player_id_field(o, "player_id", e.player_id);
  if (e.player_position) write_vector_field(o, "player_position", *e.player_position);
  write_flag_field(o, "is_team_0", e.is_team_0);
  // Anything other than Demo is written as "kickoff", so a further kind would need its own case
  // here.
  write_text_field(o, "kind", e.kind == BoostRespawnKind::Demo ? "demo" : "kickoff");
  if (e.boost_granted) write_float_field(o, "boost_granted", *e.boost_granted);
  return o;
}

void fill_boost_module_statistics(Json& module, const BoostStatsTotals& projected) {
  write_record_field(module, "team_zero", projected.team_zero);
  write_record_field(module, "team_one", projected.team_one);
  write_record_player_stats(module, sorted_player_entries(projected.player_stats));
}

}  // namespace

Json boost_pickup_events_json(std::span<const BoostPickupEvent> events) {
  Json array = Json::array();
  array.get_ref<Json::array_t&>().reserve(events.size());
  for (const BoostPickupEvent& event : events) array.push_back(pickup_event_json(event));
  return array;
}

Json boost_respawn_events_json(std::span<const BoostRespawnEvent> events) {
  Json array = Json::array();
  array.get_ref<Json::array_t&>().reserve(events.size());
  for (const BoostRespawnEvent& event : events) array.push_back(respawn_event_json(event));
  return array;
}

// Flattens the per-player arrays into one list. The points are copied, so the result does not
// depend on the calculator staying alive, at the cost of duplicating every stored point.
std::vector<BoostAccumulationTrack> collect_boost_accumulation_tracks(const BoostCalculator& calculator) {
  std::vector<BoostAccumulationTrack> out;
  for (const auto& [player, player_tracks] : calculator.tracks) {
    for (std::size_t q = 0; q < kBoostTrackQuantityCount; ++q) {
      // q indexes both the player's tracks and kAllBoostStatKinds, so the two must keep the same
      // order; otherwise points would be labelled with the wrong quantity.
      const BoostTrack& track = player_tracks[q];
      if (track.points.empty()) continue;
      out.push_back(BoostAccumulationTrack{player, track.is_team_0, kAllBoostStatKinds[q], track.points});
    }
  }
  // Player order, then the quantity; no two tracks share both.
  const auto less = [](const BoostAccumulationTrack& a, const BoostAccumulationTrack& b) {
    return boost_track_before(a.player_id, a.quantity, b.player_id, b.quantity);
  };
  // Since no two entries tie, the result has one fixed order, whatever order calculator.tracks is
  // walked in.
  std::stable_sort(out.begin(), out.end(), less);
  return out;
}

// Writes the tracks in the order given and does not sort, so callers wanting the fixed order pass
// the collected list. A track with points at frames 10 and 25 gets a "points" array of two
// objects, each with its own frame and value.
Json boost_accumulation_tracks_json(std::span<const BoostAccumulationTrack> tracks) {
  Json array = Json::array();
  array.get_ref<Json::array_t&>().reserve(tracks.size());
  for (const BoostAccumulationTrack& track : tracks) {
    Json o = Json::object();
    write_player_id_field(o, "player_id", track.player_id);
    write_flag_field(o, "is_team_0", track.is_team_0);
    write_text_field(o, "quantity", boost_stat_kind_key(track.quantity));
    Json points = Json::array();
    points.get_ref<Json::array_t&>().reserve(track.points.size());
    for (const BoostTrackPoint& point : track.points) {
      Json p = Json::object();
      write_frame_field(p, "frame", point.frame);
      write_float_field(p, "value", point.value);
      points.push_back(std::move(p));
    }
    write_value_field(o, "points", std::move(points));
    array.push_back(std::move(o));
  }
  return array;
}

Result<Json> boost_module_json(const BoostStatsTotals& projected, const BoostCalculator& calculator) {
  return to_stats_json([&](Json& module) {
    fill_boost_module_statistics(module, projected);
    write_value_field(module, "pickup_events", boost_pickup_events_json(calculator.pickup_events));
    write_value_field(module, "respawn_events", boost_respawn_events_json(calculator.respawn_events));
    // The collected list is a temporary that lives until the end of this full expression, so the
    // span taken over it stays valid during the call.
    write_value_field(module, "accumulation_tracks",
                      boost_accumulation_tracks_json(collect_boost_accumulation_tracks(calculator)));
  });
}

Result<Json> boost_frame_stats_json(const BoostStatsTotals& projected) {
  return to_stats_json([&](Json& module) { fill_boost_module_statistics(module, projected); });
}

}  // namespace lumen_tally
