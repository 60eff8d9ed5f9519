// The dodge-reset and flip-reset groups' builders and the two modules' JSON.

#include "stats/output/reset_modules.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "stats/calculators/dodge_reset.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"

namespace lumen_tally {

namespace {

// The first value when there is none yet, then the smaller one; a NaN
// newcomer keeps the stored value, a stored NaN is replaced.
void keep_minimum(std::optional<float>& stored, float value) noexcept {
  // The NaN test is needed because a comparison with NaN is false, so a stored NaN would otherwise
  // never give way. Starting empty, the values 1.5, 0.8 and NaN leave 1.5, then 0.8, then still
  // 0.8.
  if (!stored || std::isnan(*stored)) {
    stored = value;
  } else if (value < *stored) {
    stored = value;
  }
}

}  // namespace

// Creates the player's record on the first refresh. The on-ball count is a subset of count, so it
// never exceeds it when both are fed from here.
void dodge_reset_group_add_event(DodgeResetGroup& group, const DodgeResetEvent& event) {
  DodgeResetStats& r = group.players[event.player];
  r.count += 1;
  if (event.on_ball) r.on_ball_count += 1;
}

// The same time feeds the sum and the minimum, so total_time_to_use divided by count is the mean.
// A NaN time makes the sum NaN for good, while the minimum can recover.
void flip_reset_group_add_event(FlipResetGroup& group, const FlipResetEvent& event) {
  FlipResetStats& r = group.players[event.player];
  r.count += 1;
  r.total_time_to_use += event.time_since_reset;
  keep_minimum(r.min_time_to_use, event.time_since_reset);
}

// Each call raises exactly one of the used and unused counts, and a missing time_to_use is what
// marks a reset as unused. Uses after 0.5 s and 1.5 s plus one unused reset give used 2, unused 1,
// total 2.0 and minimum 0.5. The refresh counts are left alone, so feeding a reset here does not
// replace feeding its refresh event.
void dodge_reset_group_add_reset_use(DodgeResetGroup& group, const ResolvedFlipReset& use) {
  DodgeResetStats& r = group.players[use.player];
  if (!use.time_to_use) {
    r.flip_reset_unused_count += 1;
    // Returning here keeps unused resets out of the time sum and the minimum.
    return;
  }
  r.flip_reset_used_count += 1;
  r.flip_reset_total_time_to_use += *use.time_to_use;
  keep_minimum(r.flip_reset_min_time_to_use, *use.time_to_use);
}

// Takes the outcome as its byte and turns it back into the enum, so the byte must come from a
// FlipResetOutcome value.
void write_flip_reset_outcome_field(Json& event, std::uint8_t stored) {
  write_text_field(event, "outcome", flip_reset_outcome_text(static_cast<FlipResetOutcome>(stored)));
}

Json dodge_reset_event_to_json(const DodgeResetEvent& e) {
  Json o = Json::object();
  write_float_field(o, "time", e.time);
  write_frame_field(o, "frame", e.frame);
  write_player_id_field(o, "player", e.player);
  if (e.player_position) write_vector_field(o, "player_position", *e.player_position);
  write_flag_field(o, "is_team_0", e.is_team_0);
  write_signed_count_field(o, "counter_value", e.counter_value);
  write_flag_field(o, "on_ball", e.on_ball);
  write_flag_field(o, "used", e.used);
  // Outcome and time_to_use are tested separately, so an event can carry one without the other; an
  // absent one has no key at all, not a null.
  if (e.outcome) write_flip_reset_outcome_field(o, static_cast<std::uint8_t>(*e.outcome));
  if (e.time_to_use) write_float_field(o, "time_to_use", *e.time_to_use);
  return o;
}

// Keeps the order of the input and gives an empty array for no events.
Json dodge_reset_events_json(std::span<const DodgeResetEvent> events) {
  Json list = Json::array();
  list.get_ref<Json::array_t&>().reserve(events.size());
  for (const DodgeResetEvent& event : events) list.push_back(dodge_reset_event_to_json(event));
  return list;
}

// Carries two moments, the event's own time and frame and those of the reset, next to the stored
// difference, which is written as given and not recomputed here.
Json flip_reset_event_to_json(const FlipResetEvent& e) {
  Json o = Json::object();
  write_float_field(o, "time", e.time);
  write_frame_field(o, "frame", e.frame);
  write_float_field(o, "reset_time", e.reset_time);
  write_frame_field(o, "reset_frame", e.reset_frame);
  write_player_id_field(o, "player", e.player);
  if (e.player_position) write_vector_field(o, "player_position", *e.player_position);
  write_flag_field(o, "is_team_0", e.is_team_0);
  write_signed_count_field(o, "counter_value", e.counter_value);
  write_float_field(o, "time_since_reset", e.time_since_reset);
  return o;
}

// The map has no order the output could rely on, so the records are sorted before they are
// written.
std::vector<PlayerEntry<DodgeResetStats>> sorted_dodge_reset_player_stats(const PlayerMap<DodgeResetStats>& players) {
  return sorted_player_entries(players);
}

std::vector<PlayerEntry<FlipResetStats>> sorted_flip_reset_player_stats(const PlayerMap<FlipResetStats>& players) {
  return sorted_player_entries(players);
}

// The players are written as passed in, with no sorting here, so the caller supplies them already
// in player order.
Result<Json> dodge_reset_module_json(const std::vector<PlayerEntry<DodgeResetStats>>& players,
                                     std::span<const DodgeResetEvent> events) {
  return to_stats_json([&](Json& module) {
    write_record_player_stats(module, players);
    write_value_field(module, "events", dodge_reset_events_json(events));
  });
}

Result<Json> flip_reset_module_json(const std::vector<PlayerEntry<FlipResetStats>>& players,
                                    std::span<const FlipResetEvent> events) {
  return to_stats_json([&](Json& module) {
    write_record_player_stats(module, players);
    Json list = Json::array();
    list.get_ref<Json::array_t&>().reserve(events.size());
    for (const FlipResetEvent& event : events) list.push_back(flip_reset_event_to_json(event));
    // The finished list is moved into the module to avoid copying every event.
    write_value_field(module, "events", std::move(list));
  });
}

// Sorts the group's records itself, unlike the module function, which expects a sorted list.
Result<Json> dodge_reset_frame_stats_json(const DodgeResetGroup& group) {
  const std::vector<PlayerEntry<DodgeResetStats>> players = sorted_dodge_reset_player_stats(group.players);
  return to_stats_json(
      [&](Json& frame) { write_record_player_stats(frame, players); });
}

Result<Json> flip_reset_frame_stats_json(const FlipResetGroup& group) {
  const std::vector<PlayerEntry<FlipResetStats>> players = sorted_flip_reset_player_stats(group.players);
  return to_stats_json([&](Json& frame) { write_record_player_stats(frame, players); });
}

}  // namespace lumen_tally
