#include "lumen_tally/stats/output/boost_module.hpp"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "lumen_tally/stats/calculators/boost.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"
#include "lumen_tally/stats/output/stat_records_json.hpp"

namespace lumen_tally {

namespace {

void fill_boost_stats(Json& o, const BoostStats& s) {
  write_float_field(o, "tracked_time", s.tracked_time);
  write_float_field(o, "boost_integral", s.boost_integral);
  write_float_field(o, "time_zero_boost", s.time_zero_boost);
  write_float_field(o, "time_hundred_boost", s.time_hundred_boost);
  write_float_field(o, "time_boost_0_25", s.time_boost_0_25);
  write_float_field(o, "time_boost_25_50", s.time_boost_25_50);
  write_float_field(o, "time_boost_50_75", s.time_boost_50_75);
  write_float_field(o, "time_boost_75_100", s.time_boost_75_100);
  write_float_field(o, "amount_collected", s.amount_collected);
  write_float_field(o, "amount_collected_inactive", s.amount_collected_inactive);
  write_count_field(o, "big_pads_collected_inactive", s.big_pads_collected_inactive);
  write_count_field(o, "small_pads_collected_inactive", s.small_pads_collected_inactive);
  write_float_field(o, "amount_stolen", s.amount_stolen);
  write_count_field(o, "big_pads_collected", s.big_pads_collected);
  write_count_field(o, "small_pads_collected", s.small_pads_collected);
  write_count_field(o, "big_pads_stolen", s.big_pads_stolen);
  write_count_field(o, "small_pads_stolen", s.small_pads_stolen);
  write_float_field(o, "amount_collected_big", s.amount_collected_big);
  write_float_field(o, "amount_stolen_big", s.amount_stolen_big);
  write_float_field(o, "amount_collected_small", s.amount_collected_small);
  write_float_field(o, "amount_stolen_small", s.amount_stolen_small);
  write_float_field(o, "amount_respawned", s.amount_respawned);
  write_float_field(o, "overfill_total", s.overfill_total);
  write_float_field(o, "overfill_from_stolen", s.overfill_from_stolen);
  write_float_field(o, "amount_used", s.amount_used);
  write_float_field(o, "amount_used_while_grounded", s.amount_used_while_grounded);
  write_float_field(o, "amount_used_while_airborne", s.amount_used_while_airborne);
  write_float_field(o, "amount_used_while_supersonic", s.amount_used_while_supersonic);
  write_nonempty_labeled_float_sums_field(o, "labeled_amounts", s.labeled_amounts);
  write_nonempty_labeled_counts_field(o, "labeled_counts", s.labeled_counts);
}

Json pickup_event_json(const BoostPickupEvent& e) {
  Json o = Json::object();
  write_frame_field(o, "frame", e.frame);
  write_float_field(o, "time", e.time);
  write_player_id_field(o, "player_id", e.player_id);
  if (e.player_position) write_vector_field(o, "player_position", *e.player_position);
  write_flag_field(o, "is_team_0", e.is_team_0);
  write_text_field(o, "pad_type", boost_pad_type_text(e.pad_type));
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
  write_text_field(o, "kind", e.kind == BoostRespawnKind::Demo ? "demo" : "kickoff");
  if (e.boost_granted) write_float_field(o, "boost_granted", *e.boost_granted);
  return o;
}

void fill_boost_module_statistics(Json& module, const BoostStatsTotals& projected) {
  write_boost_stats_field(module, "team_zero", projected.team_zero);
  write_boost_stats_field(module, "team_one", projected.team_one);
  write_boost_player_stats(module, sorted_player_entries(projected.player_stats));
}

}  // namespace

Json boost_stats_json(const BoostStats& stats) {
  Json object = Json::object();
  fill_boost_stats(object, stats);
  return object;
}

void write_boost_stats_field(Json& object, std::string_view name, const BoostStats& stats) {
  write_value_field(object, name, boost_stats_json(stats));
}

void write_boost_player_stats(Json& module, const std::vector<PlayerEntry<BoostStats>>& players) {
  write_player_stats_field(module, players, [](Json& stats, const BoostStats& record) { fill_boost_stats(stats, record); });
}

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

std::vector<BoostAccumulationTrack> collect_boost_accumulation_tracks(const BoostCalculator& calculator) {
  std::vector<BoostAccumulationTrack> out;
  for (const auto& [player, player_tracks] : calculator.tracks) {
    for (std::size_t q = 0; q < kBoostTrackQuantityCount; ++q) {
      const BoostTrack& track = player_tracks[q];
      if (track.points.empty()) continue;
      out.push_back(BoostAccumulationTrack{player, track.is_team_0, kAllBoostStatKinds[q], track.points});
    }
  }
  // Player order, then the quantity; no two tracks share both.
  const auto less = [](const BoostAccumulationTrack& a, const BoostAccumulationTrack& b) {
    return boost_track_before(a.player_id, a.quantity, b.player_id, b.quantity);
  };
  std::stable_sort(out.begin(), out.end(), less);
  return out;
}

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
    write_value_field(module, "accumulation_tracks",
                      boost_accumulation_tracks_json(collect_boost_accumulation_tracks(calculator)));
  });
}

Result<Json> boost_frame_stats_json(const BoostStatsTotals& projected) {
  return to_stats_json([&](Json& module) { fill_boost_module_statistics(module, projected); });
}

}  // namespace lumen_tally
