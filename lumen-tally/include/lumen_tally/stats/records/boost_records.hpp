#pragma once
// The boost statistics record of one player or one team, and the totals the
// boost calculator publishes. Small on purpose: the module records, the
// timeline frame and the stats frames hold copies of these records, and the
// boost module's writer and the metrics payload read them; none of them
// needs the code that keeps the copies (calculators/boost_stats.hpp).
//
// Amounts are on the game's 0 to 255 scale; times are seconds.

#include <cstdint>
#include <optional>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/labeled_stats.hpp"
#include "lumen_tally/stats/output/record_fields.hpp"

namespace lumen_tally {

struct BoostStats {
  float tracked_time = 0.0f;
  // Amount x seconds over the tracked frames.
  float boost_integral = 0.0f;
  float time_zero_boost = 0.0f;
  float time_hundred_boost = 0.0f;
  float time_boost_0_25 = 0.0f;
  float time_boost_25_50 = 0.0f;
  float time_boost_50_75 = 0.0f;
  float time_boost_75_100 = 0.0f;
  float amount_collected = 0.0f;
  float amount_collected_inactive = 0.0f;
  std::uint32_t big_pads_collected_inactive = 0;
  std::uint32_t small_pads_collected_inactive = 0;
  float amount_stolen = 0.0f;
  std::uint32_t big_pads_collected = 0;
  std::uint32_t small_pads_collected = 0;
  std::uint32_t big_pads_stolen = 0;
  std::uint32_t small_pads_stolen = 0;
  float amount_collected_big = 0.0f;
  float amount_stolen_big = 0.0f;
  float amount_collected_small = 0.0f;
  float amount_stolen_small = 0.0f;
  float amount_respawned = 0.0f;
  float overfill_total = 0.0f;
  float overfill_from_stolen = 0.0f;
  float amount_used = 0.0f;
  float amount_used_while_grounded = 0.0f;
  float amount_used_while_airborne = 0.0f;
  float amount_used_while_supersonic = 0.0f;
  LabeledFloatSums labeled_amounts;
  LabeledCounts labeled_counts;
  friend bool operator==(const BoostStats&, const BoostStats&) = default;
};
LT_RECORD(BoostStats,
          LT_FIELD(tracked_time),
          LT_FIELD(boost_integral),
          LT_FIELD(time_zero_boost),
          LT_FIELD(time_hundred_boost),
          LT_FIELD(time_boost_0_25),
          LT_FIELD(time_boost_25_50),
          LT_FIELD(time_boost_50_75),
          LT_FIELD(time_boost_75_100),
          LT_FIELD(amount_collected),
          LT_FIELD(amount_collected_inactive),
          LT_FIELD(big_pads_collected_inactive),
          LT_FIELD(small_pads_collected_inactive),
          LT_FIELD(amount_stolen),
          LT_FIELD(big_pads_collected),
          LT_FIELD(small_pads_collected),
          LT_FIELD(big_pads_stolen),
          LT_FIELD(small_pads_stolen),
          LT_FIELD(amount_collected_big),
          LT_FIELD(amount_stolen_big),
          LT_FIELD(amount_collected_small),
          LT_FIELD(amount_stolen_small),
          LT_FIELD(amount_respawned),
          LT_FIELD(overfill_total),
          LT_FIELD(overfill_from_stolen),
          LT_FIELD(amount_used),
          LT_FIELD(amount_used_while_grounded),
          LT_FIELD(amount_used_while_airborne),
          LT_FIELD(amount_used_while_supersonic),
          LT_FIELD(labeled_amounts),
          LT_FIELD(labeled_counts))

// A player's working record: the statistics changed in place, and the team
// the player was on at the latest change (absent before the first).
struct BoostPlayerEntry {
  BoostStats stats;
  std::optional<bool> is_team_0;
  friend bool operator==(const BoostPlayerEntry&, const BoostPlayerEntry&) = default;
};

struct BoostStatsTotals {
  BoostStats team_zero;
  BoostStats team_one;
  PlayerMap<BoostPlayerEntry> player_entries;
  // A copy of each player's statistics as of the latest change of the entry.
  PlayerMap<BoostStats> player_stats;
  friend bool operator==(const BoostStatsTotals&, const BoostStatsTotals&) = default;
};

}  // namespace lumen_tally
