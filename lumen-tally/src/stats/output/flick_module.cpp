// The flick group's builder and the flick module's JSON.

#include "stats/output/flick_module.hpp"

#include <nlohmann/json.hpp>

#include "stats/calculators/flick.hpp"
#include "stats/output/module_record_builders.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"
#include "stats/stat_labels.hpp"

namespace lumen_tally {

namespace {

using stat_label::kConfidenceBand;
using stat_label::kDirection;
using stat_label::kKind;

}  // namespace

// A comparison with NaN is false, so NaN lands on index 0 with the lower values. The limit itself
// belongs to the high band: 0.8f picks index 1, 0.79f index 0.
std::string_view flick_confidence_band(float confidence) noexcept {
  return stat_label::kConfidenceBandValues[confidence >= kFlickHighConfidence ? 1 : 0];
}

// An empty result is taken to mean that the word is not in the list, and index 0 is then the
// fallback. This keeps the label to a fixed set of values, whatever text the event carries.
std::string_view flick_kind_label(std::string_view kind) noexcept {
  const std::string_view known = vocabulary_value(stat_label::kFlickKindValues, kind);
  return known.empty() ? stat_label::kFlickKindValues[0] : known;
}

// Works like flick_kind_label, so index 0 of the direction list has to stay the value for an
// unknown direction.
std::string_view flick_direction_label(std::string_view direction) noexcept {
  const std::string_view known = vocabulary_value(stat_label::kDirectionValues, direction);
  return known.empty() ? stat_label::kDirectionValues[0] : known;
}

// Counts the flick under its three labels, rebuilds both counts from the list, and then updates
// recency, confidence and the sums. Calling it twice with the same event counts the flick twice,
// as there is no check for duplicates.
void flick_group_add_event(FlickGroup& group, const FlickEvent& event, std::uint64_t current_frame,
                           float current_time) {
  FlickStats& r = group.players[event.player];
  // Must be the same value that flick_confidence_band returns for the high band, or the high count
  // would stay 0.
  const StatLabel high{kConfidenceBand, stat_label::kConfidenceBandValues[1]};
  labeled_counts_increment_3(r.labeled_event_counts, StatLabel{kConfidenceBand, flick_confidence_band(event.confidence)},
                             StatLabel{kKind, flick_kind_label(event.kind)},
                             StatLabel{kDirection, flick_direction_label(event.direction)});
  // Both counts are reset because the loop goes through the entire list, earlier flicks included.
  // Entries of 2 and 3 give 5; without the reset the old total would be added again with each
  // flick.
  r.count = 0;
  r.high_confidence_count = 0;
  for (const LabeledCountEntry& entry : r.labeled_event_counts.entries) {
    r.count += entry.count;
    for (const StatLabel& label : entry.labels) {
      // The increment above gives a flick one confidence band, so its entry is added here at most
      // once and the high count does not exceed count.
      if (label == high) r.high_confidence_count += entry.count;
    }
  }
  RecencyMembers recency = recency_members(r);
  // Takes two pairs: the frame and time of the flick itself, and those of the current frame,
  // against which its recency is stamped.
  stamp_recency(recency, event.frame, event.time, current_frame, current_time);
  r.last_confidence = event.confidence;
  // Flicks of 0.9 and then 0.6 leave the last confidence at 0.6 and the best at 0.9.
  r.best_confidence = max_ignoring_nan(r.best_confidence, event.confidence);
  // These three are sums, not means; a mean comes from dividing by r.count, which already includes
  // this flick.
  r.cumulative_confidence += event.confidence;
  r.cumulative_setup_duration += event.setup_duration;
  r.cumulative_ball_speed_change += event.ball_speed_change;
  // Sets the flag on this player's record only; the records of other players are not touched here.
  r.is_last_flick = true;
  group.last_player = event.player;
}

Json flick_event_to_json(const FlickEvent& e) {
  Json o = Json::object();
  write_float_field(o, "time", e.time);
  write_frame_field(o, "frame", e.frame);
  write_float_field(o, "sample_time", e.sample_time);
  write_frame_field(o, "sample_frame", e.sample_frame);
  write_player_id_field(o, "player", e.player);
  // The key itself is missing when there is no position, so a reader has to test for the key.
  if (e.player_position) write_vector_field(o, "player_position", *e.player_position);
  write_flag_field(o, "is_team_0", e.is_team_0);
  write_float_field(o, "dodge_time", e.dodge_time);
  write_frame_field(o, "dodge_frame", e.dodge_frame);
  write_float_field(o, "time_since_dodge", e.time_since_dodge);
  write_float_field(o, "setup_start_time", e.setup_start_time);
  write_frame_field(o, "setup_start_frame", e.setup_start_frame);
  write_float_field(o, "setup_duration", e.setup_duration);
  write_count_field(o, "setup_touch_count", e.setup_touch_count);
  write_float_field(o, "average_horizontal_gap", e.average_horizontal_gap);
  write_float_field(o, "average_vertical_gap", e.average_vertical_gap);
  write_float_field(o, "ball_speed_change", e.ball_speed_change);
  write_vector_field(o, "ball_impulse", e.ball_impulse);
  write_float_field(o, "impulse_away_alignment", e.impulse_away_alignment);
  write_float_field(o, "vertical_impulse", e.vertical_impulse);
  // Kind and direction are written as the event holds them, not as the labels. A kind outside the
  // known list thus appears here unchanged, while the counts file it under the fallback.
  write_text_field(o, "kind", e.kind);
  write_text_field(o, "direction", e.direction);
  write_vector_field(o, "local_ball_position", e.local_ball_position);
  write_vector_field(o, "local_ball_impulse", e.local_ball_impulse);
  write_float_field(o, "dodge_forward_back", e.dodge_forward_back);
  write_float_field(o, "dodge_side", e.dodge_side);
  write_opt_vector_field(o, "dodge_torque", e.dodge_torque);
  write_float_field(o, "travel_offset_radians", e.travel_offset_radians);
  write_float_field(o, "launch_forward_alignment", e.launch_forward_alignment);
  write_float_field(o, "launch_vertical_fraction", e.launch_vertical_fraction);
  write_float_field(o, "underside_rotation", e.underside_rotation);
  write_float_field(o, "confidence", e.confidence);
  return o;
}

std::vector<PlayerEntry<FlickStats>> sorted_flick_player_stats(const PlayerMap<FlickStats>& players) {
  return sorted_player_entries(players);
}

// Writes the players in the order given; sorting is left to the caller, through
// sorted_flick_player_stats.
Result<Json> flick_module_json(const std::vector<PlayerEntry<FlickStats>>& players,
                               std::span<const FlickEvent> events) {
  return to_stats_json([&](Json& module) {
    write_record_player_stats(module, players);
    // Created as an array so that a match without flicks yields [] and not null.
    Json list = Json::array();
    list.get_ref<Json::array_t&>().reserve(events.size());
    for (const FlickEvent& event : events) list.push_back(flick_event_to_json(event));
    write_value_field(module, "events", std::move(list));
  });
}

// Sorts the group's players itself, unlike flick_module_json, and writes no events.
Result<Json> flick_frame_stats_json(const FlickGroup& group) {
  const std::vector<PlayerEntry<FlickStats>> players = sorted_flick_player_stats(group.players);
  return to_stats_json([&](Json& frame) { write_record_player_stats(frame, players); });
}

}  // namespace lumen_tally
