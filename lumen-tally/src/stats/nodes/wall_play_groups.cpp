// The backboard, double tap and ceiling shot groups of the module records.

#include "lumen_tally/stats/nodes/wall_play_groups.hpp"

#include "stats/calculators/backboard_bounce.hpp"
#include "stats/calculators/ceiling_shot.hpp"
#include "stats/calculators/double_tap.hpp"
#include "stats/output/module_record_builders.hpp"

namespace lumen_tally {


namespace {

// Count, recency stamp and team count of one event of a counted module.
template <class Group, class Event>
void count_team_event(Group& group, const Event& event, std::uint64_t current_frame, float current_time) {
  // The map lookup creates a default record at a player's first event, so no player has to be
  // entered beforehand.
  auto& record = group.players[event.player];
  record.count += 1;
  stamp_recency(recency_members(record), event.frame, event.time, current_frame, current_time);
  (event.is_team_0 ? group.team_zero : group.team_one).count += 1;
}

}  // namespace

// An empty batch still runs the marking step: last_player stays in the group between calls, so the
// flag is set again on the record of the player with the latest bounce. Within a batch only the
// final event decides who that is, so events must arrive in time order.
void backboard_group_add_events(BackboardGroup& group, std::uint64_t current_frame, float current_time,
                                std::span<const BackboardBounceEvent> events) {
  for (const BackboardBounceEvent& event : events) count_team_event(group, event, current_frame, current_time);
  if (!events.empty()) group.last_player = events.back().player;
  if (!group.last_player || group.players.empty()) return;
  const auto found = group.players.find(*group.last_player);
  if (found != group.players.end()) found->second.is_last_backboard = true;
}

// The last player is kept in the group alone; unlike the other two modules, no flag is set on the
// player's record.
void double_tap_group_add_event(DoubleTapGroup& group, const DoubleTapEvent& event, std::uint64_t current_frame,
                                float current_time) {
  count_team_event(group, event, current_frame, current_time);
  group.last_player = event.player;
}

void ceiling_shot_group_add_event(CeilingShotGroup& group, const CeilingShotEvent& event,
                                  std::uint64_t current_frame, float current_time) {
  namespace label = ceiling_shot_label;
  CeilingShotStats& record = group.players[event.player];
  // A confidence equal to the threshold counts as high; a NaN fails the comparison and lands in
  // the standard band.
  const bool high = event.confidence >= label::kHighConfidence;
  labeled_counts_increment_1(record.labeled_event_counts,
                             StatLabel{label::kConfidenceBand, high ? label::kHigh : label::kStandard});
  // Both totals are recounted from the labelled counts after the increment, so they cannot drift
  // from them. With 3 standard and 2 high events, count becomes 5 and high_confidence_count 2.
  std::uint32_t total = 0;
  std::uint32_t high_total = 0;
  for (const LabeledCountEntry& entry : record.labeled_event_counts.entries) {
    total += entry.count;
    for (const StatLabel& l : entry.labels) {
      if (l.key == label::kConfidenceBand && l.value == label::kHigh) high_total += entry.count;
    }
  }
  record.count = total;
  record.high_confidence_count = high_total;
  stamp_recency(recency_members(record), event.frame, event.time, current_frame, current_time);
  record.last_confidence = event.confidence;
  record.best_confidence = max_ignoring_nan(record.best_confidence, event.confidence);
  record.cumulative_confidence += event.confidence;
  record.is_last_ceiling_shot = true;
  group.last_player = event.player;
}

}  // namespace lumen_tally
