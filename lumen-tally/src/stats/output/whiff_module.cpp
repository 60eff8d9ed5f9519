// The whiff group's builder and the whiff module's JSON.

#include "stats/output/whiff_module.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "lumen_tally/stats/calculators/whiff.hpp"
#include "stats/output/module_record_builders.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"

namespace lumen_tally {

namespace {

// The keys are shared by the increment and the recount in whiff_group_add_event; count_with
// compares whole labels, so a key spelled differently in either place would count zero.
constexpr std::string_view kVerticalState = "vertical_state";
constexpr std::string_view kDodgeState = "dodge_state";

// Sums the counts of the entries that carry the wanted label among their labels; a null pointer
// takes them all. With {aerial, dodge}: 2 and {grounded, no_dodge}: 3, null gives 5, aerial 2 and
// dodge 2.
std::uint32_t count_with(const LabeledCounts& counts, const StatLabel* wanted) {
  std::uint32_t total = 0;
  for (const LabeledCountEntry& entry : counts.entries) {
    if (wanted == nullptr || std::find(entry.labels.begin(), entry.labels.end(), *wanted) != entry.labels.end()) {
      total += entry.count;
    }
  }
  return total;
}

}  // namespace

void whiff_group_add_event(WhiffGroup& group, const WhiffEvent& event, std::uint64_t current_frame,
                           float current_time) {
  WhiffStats& record = group.players[event.player];
  // The first two kinds return from the switch, so they leave the labelled list, the recency
  // marks, the distances and last_player as the previous whiff set them.
  switch (event.kind) {
    case WhiffEventKind::BeatenToBall:
      record.beaten_to_ball_count += 1;
      return;
    case WhiffEventKind::DisruptedAttempt:
      record.disrupted_attempt_count += 1;
      if (event.aerial) record.aerial_disrupted_attempt_count += 1;
      return;
    case WhiffEventKind::Whiff:
      break;
  }
  // The list must be incremented before the recount below, or the four counters would lag one
  // whiff behind.
  labeled_counts_increment_2(record.labeled_whiff_counts, {kVerticalState, event.aerial ? "aerial" : "grounded"},
                             {kDodgeState, event.dodge_active ? "dodge" : "no_dodge"});
  const LabeledCounts& counts = record.labeled_whiff_counts;
  const StatLabel grounded{kVerticalState, "grounded"}, aerial{kVerticalState, "aerial"}, dodge{kDodgeState, "dodge"};
  // Assigned, not incremented: the list is the one source of these numbers. An aerial dodge whiff
  // raises the total, aerial and dodge counters by one each; dodge cuts across the grounded and
  // aerial split, so the three parts need not add up to the total.
  record.whiff_count = count_with(counts, nullptr);
  record.grounded_whiff_count = count_with(counts, &grounded);
  record.aerial_whiff_count = count_with(counts, &aerial);
  record.dodge_whiff_count = count_with(counts, &dodge);
  RecencyMembers recency = recency_members(record);
  stamp_recency(recency, event.frame, event.time, current_frame, current_time);
  const float distance = event.closest_approach_distance;
  // For whiffs at distances 120, 90 and 150 the record ends with last 150, best 90 and cumulative
  // 360; cumulative over whiff_count then gives the mean, 120.
  record.last_closest_approach_distance = distance;
  // The first whiff sets the best distance; a NaN later keeps it.
  if (!record.best_closest_approach_distance) {
    record.best_closest_approach_distance = distance;
  } else if (distance < *record.best_closest_approach_distance) {
    record.best_closest_approach_distance = distance;
  }
  record.cumulative_closest_approach_distance += distance;
  recency.is_last = true;
  // Written for whiffs alone, so a later beaten-to-ball event of another player doesn't take over
  // last_player.
  group.last_player = event.player;
}

std::string_view whiff_event_kind_text(WhiffEventKind kind) noexcept {
  switch (kind) {
    case WhiffEventKind::Whiff:
      return "whiff";
    case WhiffEventKind::BeatenToBall:
      return "beaten_to_ball";
    case WhiffEventKind::DisruptedAttempt:
      return "disrupted_attempt";
  }
  // Reached only by a value outside the enumerators; the switch has no default label, which lets a
  // compiler warn when a new kind has no case.
  return "whiff";
}

std::string_view whiff_resolution_reason_text(WhiffResolutionReason reason) noexcept {
  switch (reason) {
    case WhiffResolutionReason::SeparatedFromBall:
      return "separated_from_ball";
    case WhiffResolutionReason::LegacyUnknown:
      return "legacy_unknown";
    case WhiffResolutionReason::AttemptClassified:
      return "attempt_classified";
  }
  return "attempt_classified";
}

// Json keeps object keys sorted, so the order of the writes doesn't show in the output.
Json whiff_event_to_json(const WhiffEvent& e) {
  Json o = Json::object();
  write_text_field(o, "kind", whiff_event_kind_text(e.kind));
  write_float_field(o, "start_time", e.start_time);
  write_frame_field(o, "start_frame", e.start_frame);
  write_float_field(o, "time", e.time);
  write_frame_field(o, "frame", e.frame);
  write_float_field(o, "resolved_time", e.resolved_time);
  write_frame_field(o, "resolved_frame", e.resolved_frame);
  write_text_field(o, "resolution_reason", whiff_resolution_reason_text(e.resolution_reason));
  write_player_id_field(o, "player", e.player);
  if (e.player_position) write_vector_field(o, "player_position", *e.player_position);
  write_flag_field(o, "is_team_0", e.is_team_0);
  write_float_field(o, "closest_approach_distance", e.closest_approach_distance);
  write_float_field(o, "forward_alignment", e.forward_alignment);
  write_float_field(o, "approach_speed", e.approach_speed);
  if (e.closing_speed_at_closest) write_float_field(o, "closing_speed_at_closest", *e.closing_speed_at_closest);
  if (e.velocity_alignment_at_closest) {
    write_float_field(o, "velocity_alignment_at_closest", *e.velocity_alignment_at_closest);
  }
  if (e.local_ball_position_at_closest) {
    write_vector_field(o, "local_ball_position_at_closest", *e.local_ball_position_at_closest);
  }
  if (e.resolved_distance) write_float_field(o, "resolved_distance", *e.resolved_distance);
  write_flag_field(o, "dodge_active", e.dodge_active);
  write_flag_field(o, "aerial", e.aerial);
  if (e.confidence) write_float_field(o, "confidence", *e.confidence);
  if (e.disrupted_by) write_player_id_field(o, "disrupted_by", *e.disrupted_by);
  return o;
}

std::vector<PlayerEntry<WhiffStats>> sorted_whiff_player_stats(const PlayerMap<WhiffStats>& players) {
  return sorted_player_entries(players);
}

// Doesn't sort: the caller hands over entries already in player order, as
// sorted_whiff_player_stats returns them.
Result<Json> whiff_module_json(const std::vector<PlayerEntry<WhiffStats>>& players,
                               std::span<const WhiffEvent> events) {
  return to_stats_json([&](Json& module) {
    write_record_player_stats(module, players);
    Json list = Json::array();
    // Json has no reserve of its own, so the call goes to the underlying array; get_ref needs the
    // value to be an array already and would throw on the null of a default Json.
    list.get_ref<Json::array_t&>().reserve(events.size());
    for (const WhiffEvent& event : events) list.push_back(whiff_event_to_json(event));
    write_value_field(module, "events", std::move(list));
  });
}

Result<Json> whiff_frame_stats_json(const WhiffGroup& group) {
  const std::vector<PlayerEntry<WhiffStats>> players = sorted_whiff_player_stats(group.players);
  return to_stats_json([&](Json& frame) { write_record_player_stats(frame, players); });
}

}  // namespace lumen_tally
