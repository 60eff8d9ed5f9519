/*
 * Three parallel sets of plain data, one per mechanic, each made of a per-player record, its
 * LT_RECORD field list and a group that maps players to records and names the last player. Nothing
 * here computes: the builders fill the groups, which StatsProjectionState holds and
 * compute_folded_groups replaces when a play log is among its sources. Since the shape is written
 * out three times, a change to one record usually has to be repeated in the other two and in their
 * field lists.
 */
#pragma once
// The per-player counter records of the wavedash, speed-flip and half-flip
// modules (one shape, the mechanic's name in the recency members) and their
// groups in the module records. Their builders are in
// mechanic_groups.hpp.

#include <cstdint>
#include <optional>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/labeled_stats.hpp"
#include "lumen_tally/stats/output/record_fields.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct WavedashStats {
  std::uint32_t count = 0;
  std::uint32_t high_confidence_count = 0;
  // Mirrors the group's last_player inside the record, so code that changes one has to keep the
  // other in step.
  bool is_last_wavedash = false;
  // Empty means the player has no such event yet, which a plain zero could not tell apart from an
  // event at time or frame zero.
  std::optional<float> last_wavedash_time;
  std::optional<std::uint64_t> last_wavedash_frame;
  // Measured up to a later frame than the event, so it ages without new events: last frame 1200
  // seen from frame 1290 is 90 frames.
  std::optional<float> time_since_last_wavedash;
  std::optional<std::uint64_t> frames_since_last_wavedash;
  std::optional<float> last_quality;
  // Starts at zero instead of empty, so zero alone does not show whether there was an event; count
  // does.
  float best_quality = 0.0f;
  // No separate sample count goes with this sum, so a mean has to use count: 0.6 and 0.8 give 1.4
  // over 2, or 0.7.
  float cumulative_quality = 0.0f;
  LabeledCounts labeled_event_counts;
  friend bool operator==(const WavedashStats&, const WavedashStats&) = default;
};
LT_RECORD(WavedashStats,
          LT_FIELD(count),
          LT_FIELD(high_confidence_count),
          LT_FIELD(is_last_wavedash),
          LT_FIELD(last_wavedash_time),
          LT_FIELD(last_wavedash_frame),
          LT_FIELD(time_since_last_wavedash),
          LT_FIELD(frames_since_last_wavedash),
          LT_FIELD(last_quality),
          LT_FIELD(best_quality),
          LT_FIELD(cumulative_quality),
          LT_FIELD(labeled_event_counts))

struct SpeedFlipStats {
  std::uint32_t count = 0;
  std::uint32_t high_confidence_count = 0;
  bool is_last_speed_flip = false;
  std::optional<float> last_speed_flip_time;
  std::optional<std::uint64_t> last_speed_flip_frame;
  std::optional<float> time_since_last_speed_flip;
  std::optional<std::uint64_t> frames_since_last_speed_flip;
  std::optional<float> last_quality;
  float best_quality = 0.0f;
  float cumulative_quality = 0.0f;
  LabeledCounts labeled_event_counts;
  friend bool operator==(const SpeedFlipStats&, const SpeedFlipStats&) = default;
};
// Same members in the same order as the struct above; keep both in step when adding one.
LT_RECORD(SpeedFlipStats,
          LT_FIELD(count),
          LT_FIELD(high_confidence_count),
          LT_FIELD(is_last_speed_flip),
          LT_FIELD(last_speed_flip_time),
          LT_FIELD(last_speed_flip_frame),
          LT_FIELD(time_since_last_speed_flip),
          LT_FIELD(frames_since_last_speed_flip),
          LT_FIELD(last_quality),
          LT_FIELD(best_quality),
          LT_FIELD(cumulative_quality),
          LT_FIELD(labeled_event_counts))

struct HalfFlipStats {
  std::uint32_t count = 0;
  std::uint32_t high_confidence_count = 0;
  bool is_last_half_flip = false;
  std::optional<float> last_half_flip_time;
  std::optional<std::uint64_t> last_half_flip_frame;
  std::optional<float> time_since_last_half_flip;
  std::optional<std::uint64_t> frames_since_last_half_flip;
  std::optional<float> last_quality;
  float best_quality = 0.0f;
  float cumulative_quality = 0.0f;
  LabeledCounts labeled_event_counts;
  // Needs LabeledCounts to be comparable too, otherwise this defaulted operator would be deleted.
  friend bool operator==(const HalfFlipStats&, const HalfFlipStats&) = default;
};
LT_RECORD(HalfFlipStats,
          LT_FIELD(count),
          LT_FIELD(high_confidence_count),
          LT_FIELD(is_last_half_flip),
          LT_FIELD(last_half_flip_time),
          LT_FIELD(last_half_flip_frame),
          LT_FIELD(time_since_last_half_flip),
          LT_FIELD(frames_since_last_half_flip),
          LT_FIELD(last_quality),
          LT_FIELD(best_quality),
          LT_FIELD(cumulative_quality),
          LT_FIELD(labeled_event_counts))

struct WavedashGroup {
  // Empty until a player is named, so test it before using it as a key into players.
  std::optional<trovine::PlayerId> last_player;
  PlayerMap<WavedashStats> players;
};

struct SpeedFlipGroup {
  std::optional<trovine::PlayerId> last_player;
  PlayerMap<SpeedFlipStats> players;
};

struct HalfFlipGroup {
  std::optional<trovine::PlayerId> last_player;
  PlayerMap<HalfFlipStats> players;
};

}  // namespace lumen_tally
