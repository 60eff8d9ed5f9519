#pragma once
// The stat records and module record groups of the backboard, double tap and
// ceiling shot modules (the wall aerial records are beside the other event
// counter groups in module_records.hpp), and the builders that fold one
// event of each calculator into its group.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/labeled_stats.hpp"
#include "lumen_tally/stats/output/record_fields.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct BackboardBounceEvent;
struct DoubleTapEvent;
struct CeilingShotEvent;

// A team's count of the module's events; the backboard and double tap team
// records have this one member.
struct CountTeamStats {
  std::uint32_t count = 0;
  friend bool operator==(const CountTeamStats&, const CountTeamStats&) = default;
};
LT_RECORD(CountTeamStats,
          LT_FIELD(count))
using BackboardTeamStats = CountTeamStats;
using DoubleTapTeamStats = CountTeamStats;

struct BackboardPlayerStats {
  std::uint32_t count = 0;
  bool is_last_backboard = false;
  std::optional<float> last_backboard_time;
  std::optional<std::uint64_t> last_backboard_frame;
  std::optional<float> time_since_last_backboard;
  std::optional<std::uint64_t> frames_since_last_backboard;
  friend bool operator==(const BackboardPlayerStats&, const BackboardPlayerStats&) = default;
};
LT_RECORD(BackboardPlayerStats,
          LT_FIELD(count),
          LT_FIELD(is_last_backboard),
          LT_FIELD(last_backboard_time),
          LT_FIELD(last_backboard_frame),
          LT_FIELD(time_since_last_backboard),
          LT_FIELD(frames_since_last_backboard))

struct DoubleTapPlayerStats {
  std::uint32_t count = 0;
  bool is_last_double_tap = false;
  std::optional<float> last_double_tap_time;
  std::optional<std::uint64_t> last_double_tap_frame;
  std::optional<float> time_since_last_double_tap;
  std::optional<std::uint64_t> frames_since_last_double_tap;
  friend bool operator==(const DoubleTapPlayerStats&, const DoubleTapPlayerStats&) = default;
};
LT_RECORD(DoubleTapPlayerStats,
          LT_FIELD(count),
          LT_FIELD(is_last_double_tap),
          LT_FIELD(last_double_tap_time),
          LT_FIELD(last_double_tap_frame),
          LT_FIELD(time_since_last_double_tap),
          LT_FIELD(frames_since_last_double_tap))

// count and high_confidence_count are recounted from labeled_event_counts
// (one entry per confidence band) after every event.
struct CeilingShotStats {
  std::uint32_t count = 0;
  std::uint32_t high_confidence_count = 0;
  bool is_last_ceiling_shot = false;
  std::optional<float> last_ceiling_shot_time;
  std::optional<std::uint64_t> last_ceiling_shot_frame;
  std::optional<float> time_since_last_ceiling_shot;
  std::optional<std::uint64_t> frames_since_last_ceiling_shot;
  std::optional<float> last_confidence;
  float best_confidence = 0.0f;
  float cumulative_confidence = 0.0f;
  LabeledCounts labeled_event_counts;
  friend bool operator==(const CeilingShotStats&, const CeilingShotStats&) = default;
};
LT_RECORD(CeilingShotStats,
          LT_FIELD(count),
          LT_FIELD(high_confidence_count),
          LT_FIELD(is_last_ceiling_shot),
          LT_FIELD(last_ceiling_shot_time),
          LT_FIELD(last_ceiling_shot_frame),
          LT_FIELD(time_since_last_ceiling_shot),
          LT_FIELD(frames_since_last_ceiling_shot),
          LT_FIELD(last_confidence),
          LT_FIELD(best_confidence),
          LT_FIELD(cumulative_confidence),
          LT_FIELD(labeled_event_counts))

namespace ceiling_shot_label {
inline constexpr std::string_view kConfidenceBand = "confidence_band";
inline constexpr std::string_view kHigh = "high";
inline constexpr std::string_view kStandard = "standard";
inline constexpr float kHighConfidence = 0.78f;
}  // namespace ceiling_shot_label

struct BackboardGroup {
  std::optional<trovine::PlayerId> last_player;
  PlayerMap<BackboardPlayerStats> players;
  BackboardTeamStats team_zero;
  BackboardTeamStats team_one;
};

struct DoubleTapGroup {
  std::optional<trovine::PlayerId> last_player;
  PlayerMap<DoubleTapPlayerStats> players;
  DoubleTapTeamStats team_zero;
  DoubleTapTeamStats team_one;
};

struct CeilingShotGroup {
  std::optional<trovine::PlayerId> last_player;
  PlayerMap<CeilingShotStats> players;
};

// Folds the frame's new backboard hits in order; the last of them names the
// group's last player. Then, new hits or not, flags that player's record.
void backboard_group_add_events(BackboardGroup& group, std::uint64_t current_frame, float current_time,
                                std::span<const BackboardBounceEvent> events);
// Folds one double tap; its player becomes the group's last player (whose
// record the reader flags).
void double_tap_group_add_event(DoubleTapGroup& group, const DoubleTapEvent& event, std::uint64_t current_frame,
                                float current_time);
// Counts the event under its confidence band, recounts count and
// high_confidence_count from the bands, and flags the player's record.
void ceiling_shot_group_add_event(CeilingShotGroup& group, const CeilingShotEvent& event,
                                  std::uint64_t current_frame, float current_time);

}  // namespace lumen_tally
