#pragma once
// The module records' car-mechanic groups:
//   - wavedash, speed_flip, half_flip: each event counted under its
//     confidence band, count and high-confidence count recounted from the
//     labelled list, recency and quality figures;
//   - movement: the segments of a player and of a team summed into their
//     records;
//   - powerslide: presses and held time of the sliding players, counted in
//     the frames of play only.

#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/nodes/mechanic_stats.hpp"
#include "stats/output/module_record_builders.hpp"

namespace lumen_tally {

struct MovementCalculator;
struct MovementEvent;
struct PowerslideEvent;

inline constexpr std::string_view kConfidenceBandKey = "confidence_band";
inline constexpr float kWavedashHighConfidence = 0.75f;
inline constexpr float kSpeedFlipHighConfidence = 0.75f;
inline constexpr float kHalfFlipHighConfidence = 0.78f;

// "high" from the threshold on, else (NaN included) "standard".
constexpr std::string_view confidence_band_text(float confidence, float high_threshold) noexcept {
  return confidence >= high_threshold ? "high" : "standard";
}

// Counts one event of `confidence` at (event_frame, event_time) in the
// player's record and makes the player the group's last player. The count
// and high-confidence count are recounted from the labelled list; a
// confidence that is not finite is counted but left out of the best and
// cumulative quality.
template <class Group>
void mechanic_group_add_event(Group& group, const trovine::PlayerId& player, std::uint64_t event_frame,
                              float event_time, float confidence, float high_threshold, std::uint64_t current_frame,
                              float current_time) {
  for (auto& [other, record] : group.players) recency_members(record).is_last = false;
  auto& record = group.players[player];
  labeled_counts_increment_1(record.labeled_event_counts,
                             StatLabel{kConfidenceBandKey, confidence_band_text(confidence, high_threshold)});
  std::uint32_t count = 0;
  std::uint32_t high = 0;
  for (const LabeledCountEntry& entry : record.labeled_event_counts.entries) {
    count += entry.count;
    for (const StatLabel& label : entry.labels) {
      if (label.key == kConfidenceBandKey && label.value == "high") high += entry.count;
    }
  }
  record.count = count;
  record.high_confidence_count = high;
  RecencyMembers recency = recency_members(record);
  stamp_recency(recency, event_frame, event_time, current_frame, current_time);
  recency.is_last = true;
  record.last_quality = confidence;
  if (std::isfinite(confidence)) {
    record.best_quality = max_ignoring_nan(record.best_quality, confidence);
    record.cumulative_quality += confidence;
  }
  group.last_player = player;
}

template <class Group, class Event>
void mechanic_group_add(Group& group, const Event& event, float high_threshold, std::uint64_t current_frame,
                        float current_time) {
  mechanic_group_add_event(group, event.player, event.frame, event.time, event.confidence, high_threshold,
                           current_frame, current_time);
}

// Every member of `from` but the labelled time into `out`.
void movement_copy_figures(MovementStats& out, const MovementStats& from) noexcept;
// One segment into a record: time, distance, speed integral, band times and
// the labelled time (an unknown band text counts as slow or ground).
void movement_stats_add_segment(MovementStats& stats, const MovementEvent& segment);
// Into the player's record and the player's team's.
void movement_group_add_segment(MovementGroup& group, const MovementEvent& segment);
// Per player of the changes: whether sliding now, and the team as of their
// last change.
struct PowerslideWork {
  struct Player {
    bool sliding = false;
    bool is_team_0 = false;
  };
  PlayerMap<Player> players;
};

// Follows the new changes and adds the frame's dt (and a press per
// activation) to every sliding player and team when `accumulate`.
void powerslide_group_update(PowerslideWork& work, PowerslideGroup& group, float dt,
                             std::span<const PowerslideEvent> new_events, bool accumulate);

}  // namespace lumen_tally
