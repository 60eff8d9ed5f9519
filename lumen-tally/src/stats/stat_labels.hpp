#pragma once
// The stat-label vocabulary that the stat builders record and the writers and
// views read; exact label-set lookups; the fixed grids into which the touch
// counts and the movement speed-height time are reshaped for the stats
// frames; and the texts of the one-byte label enumerations of event records
// (boost pickups, positioning streams).
//
// Every text here is a program constant: labels hold views of them.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "stats/height_band.hpp"
#include "lumen_tally/stats/labeled_stats.hpp"

namespace lumen_tally {

namespace stat_label {

// Keys, and their values in the order the grids walk them.
inline constexpr std::string_view kFieldHalf = "field_half";
inline constexpr std::array<std::string_view, 3> kFieldHalfValues = {"team_zero_side", "team_one_side", "neutral"};
inline constexpr std::string_view kFieldThird = "field_third";
inline constexpr std::array<std::string_view, 3> kFieldThirdValues = {"team_zero_third", "team_one_third",
                                                                      "neutral_third"};
inline constexpr std::string_view kPossessionState = "possession_state";
inline constexpr std::array<std::string_view, 3> kPossessionStateValues = {"team_zero", "team_one", "neutral"};
inline constexpr std::string_view kKind = "kind";
inline constexpr std::array<std::string_view, 3> kKindValues = {"control", "medium_hit", "hard_hit"};
inline constexpr std::string_view kHeightBand = "height_band";
inline constexpr std::array<std::string_view, 3> kHeightBandValues = {"ground", "low_air", "high_air"};
inline constexpr std::string_view kSurface = "surface";
inline constexpr std::array<std::string_view, 3> kSurfaceValues = {"ground", "air", "wall"};
inline constexpr std::string_view kDodgeState = "dodge_state";
inline constexpr std::array<std::string_view, 2> kDodgeStateValues = {"no_dodge", "dodge"};
inline constexpr std::string_view kReception = "reception";
inline constexpr std::array<std::string_view, 2> kReceptionValues = {"first_touch", "continuation"};
inline constexpr std::string_view kAction = "action";
inline constexpr std::array<std::string_view, 5> kActionValues = {"shot", "save", "clear", "boom", "pass"};
inline constexpr std::string_view kPossession = "possession";
inline constexpr std::array<std::string_view, 2> kPossessionValues = {"control", "advance"};
inline constexpr std::string_view kSpeedBand = "speed_band";
inline constexpr std::array<std::string_view, 3> kSpeedBandValues = {"slow", "boost", "supersonic"};
// The confidence band of a mechanic detected with a confidence, and a
// flick's kind and direction ("kind" is the key above).
inline constexpr std::string_view kConfidenceBand = "confidence_band";
inline constexpr std::array<std::string_view, 2> kConfidenceBandValues = {"standard", "high"};
inline constexpr std::array<std::string_view, 4> kFlickKindValues = {"other", "forward", "reverse", "side"};
inline constexpr std::string_view kDirection = "direction";
inline constexpr std::array<std::string_view, 3> kDirectionValues = {"center", "left", "right"};

}  // namespace stat_label

// The value of text among a key's values, or empty when it is not one of
// them (a label read from elsewhere is only recorded when it belongs).
template <std::size_t N>
constexpr std::string_view vocabulary_value(const std::array<std::string_view, N>& values,
                                            std::string_view text) noexcept {
  for (std::string_view v : values) {
    if (v == text) return v;
  }
  return {};
}

// The three-valued height band of the touch and movement labels.
// "ground", "low_air", "high_air".
std::string_view height_band_text(HeightBand band) noexcept;

// The count of the entry whose label set is exactly the given labels (in any
// order; two to four of them), or 0. An entry with more or fewer labels never
// matches.
std::uint32_t labeled_count_for_labels(std::span<const LabeledCountEntry> entries, std::span<const StatLabel> labels);
// The value of the entry whose label set is exactly {a, b}, or 0.0.
float labeled_float_sum_for_label_pair(std::span<const LabeledFloatSumEntry> entries, StatLabel a, StatLabel b);

// The touch grid: every combination of height band, surface, dodge state and
// kind (54 entries) with the count recorded for it, zero included, in entry
// order. Label sets off the grid are dropped.
LabeledCounts touch_label_grid(const LabeledCounts& counts);
// The action grid (action x reception, 10 entries) and the possession grid
// (possession x reception, 4 entries), likewise.
LabeledCounts action_label_grid(const LabeledCounts& counts);
LabeledCounts possession_label_grid(const LabeledCounts& counts);

// One height band's row of the speed-height grid: a cell per speed band value
// in the given order, labels in label order, value looked up in sums.
std::vector<LabeledFloatSumEntry> speed_height_band_cells(HeightBand band, std::span<const std::string_view> speed_bands,
                                                          const LabeledFloatSums& sums);
// The whole grid (heights ground, low air, high air; speeds slow, boost,
// supersonic; 9 cells) in entry order.
LabeledFloatSums speed_height_grid(const LabeledFloatSums& sums);

// One-byte label enumerations of event records, each stored as the variant's
// index in declaration order.
enum class PickupFieldHalf : std::uint8_t { Own = 0, Opponent = 1, Unknown = 2 };
enum class PickupActivity : std::uint8_t { Active = 0, Inactive = 1, Unknown = 2 };
enum class PickupDetection : std::uint8_t { Both = 0, InferredOnly = 1, ReportedOnly = 2 };
enum class PadZone : std::uint8_t { Offensive = 0, Neutral = 1, Defensive = 2 };
enum class PlayerActivityState : std::uint8_t { Tracked = 0, Demolished = 1 };
enum class FieldThirdState : std::uint8_t { Defensive = 0, Neutral = 1, Offensive = 2 };
enum class FieldHalfState : std::uint8_t { Defensive = 0, Offensive = 1 };
enum class BallDepthState : std::uint8_t { BehindBall = 0, LevelWithBall = 1, AheadOfBall = 2 };
enum class DepthRole : std::uint8_t { NoTeammates = 0, MostBack = 1, MostForward = 2, Mid = 3, Other = 4 };

// The texts of the stored bytes. A byte that names no variant (never stored
// by this program, but possible in damaged data) gives "unknown".
inline constexpr std::string_view kUnknownLabelText = "unknown";
std::string_view pickup_field_half_text(std::uint8_t stored) noexcept;
std::string_view pickup_activity_text(std::uint8_t stored) noexcept;
std::string_view pickup_detection_text(std::uint8_t stored) noexcept;
std::string_view pad_zone_text(std::uint8_t stored) noexcept;
std::string_view player_activity_state_text(std::uint8_t stored) noexcept;
std::string_view field_third_state_text(std::uint8_t stored) noexcept;
std::string_view field_half_state_text(std::uint8_t stored) noexcept;
std::string_view ball_depth_state_text(std::uint8_t stored) noexcept;
std::string_view depth_role_text(std::uint8_t stored) noexcept;
// The shadow-defence stream has one state, stored as nothing.
inline constexpr std::string_view kShadowDefenseStateText = "shadowing";

}  // namespace lumen_tally
