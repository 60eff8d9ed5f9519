/*
 * Looks up counts and sums by their label set, expands recorded lists into full grids in which an
 * unrecorded combination has a zero cell, and turns small stored codes into texts. A lookup sorts
 * the wanted labels and compares them with each entry's list as it stands, so entries must already
 * hold their labels in stat_label_less order. The grid builders keep to that: they order the
 * labels of a cell, look up its value, and sort the cells at the end.
 */
#include "stats/stat_labels.hpp"

#include <algorithm>

namespace lumen_tally {

// The texts are taken by position, so kHeightBandValues must keep the order ground, low air, high
// air. A value outside the enumerators reads as ground.
std::string_view height_band_text(HeightBand band) noexcept {
  switch (band) {
    case HeightBand::Ground: return stat_label::kHeightBandValues[0];
    case HeightBand::LowAir: return stat_label::kHeightBandValues[1];
    case HeightBand::HighAir: return stat_label::kHeightBandValues[2];
  }
  return stat_label::kHeightBandValues[0];
}

namespace {

// At most four labels are ever looked up; more never match a grid cell.
constexpr std::size_t kMaxLookupLabels = 4;

// Only the first size labels count; the rest are default values and must stay out of comparisons.
// The fixed array spares a lookup the heap allocation.
struct SortedLabels {
  std::array<StatLabel, kMaxLookupLabels> labels{};
  std::size_t size = 0;
};

// Cuts the input to four labels; find_exact turns longer lists away first, so nothing is lost on
// that path.
SortedLabels sorted_copy(std::span<const StatLabel> labels) {
  SortedLabels out;
  out.size = std::min(labels.size(), kMaxLookupLabels);
  std::copy_n(labels.begin(), out.size, out.labels.begin());
  // Insertion sort of at most four (std::sort trips GCC 12's array-bounds
  // analysis on a fixed array this small).
  for (std::size_t i = 1; i < out.size; ++i) {
    for (std::size_t j = i; j > 0 && stat_label_less(out.labels[j], out.labels[j - 1]); --j) {
      std::swap(out.labels[j], out.labels[j - 1]);
    }
  }
  return out;
}

// The size test has to come first, since std::equal would read entry.size() labels from the fixed
// array. The order counts: an entry stored as {b, a} doesn't match the wanted {a, b}.
bool same_labels(const std::vector<StatLabel>& entry, const SortedLabels& wanted) {
  return entry.size() == wanted.size && std::equal(entry.begin(), entry.end(), wanted.labels.begin());
}

// Matches the whole set: an entry {a, b, c} isn't found by {a, b}. The first match wins, and the
// pointer goes into the caller's entries, so it is valid only as long as they are.
template <class Entry>
const Entry* find_exact(std::span<const Entry> entries, std::span<const StatLabel> labels) {
  // Tested before the copy, because a list of five cut to four could match the wrong entry.
  if (labels.size() > kMaxLookupLabels) return nullptr;
  const SortedLabels wanted = sorted_copy(labels);
  for (const Entry& entry : entries) {
    if (same_labels(entry.labels, wanted)) return &entry;
  }
  return nullptr;
}

std::vector<StatLabel> label_order(std::vector<StatLabel> labels) {
  std::sort(labels.begin(), labels.end(), stat_label_less);
  return labels;
}

template <class Entry>
void sort_entries(std::vector<Entry>& entries) {
  // Stable, so cells with equal label lists keep the order in which they were built.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return stat_label_list_less(a.labels, b.labels); });
}

// A grid of two keys: every (first value, second value) cell with its count.
template <std::size_t N, std::size_t M>
LabeledCounts pair_grid(const LabeledCounts& counts, std::string_view first_key,
                        const std::array<std::string_view, N>& first_values, std::string_view second_key,
                        const std::array<std::string_view, M>& second_values) {
  LabeledCounts grid;
  grid.entries.reserve(N * M);
  for (std::string_view first : first_values) {
    for (std::string_view second : second_values) {
      std::vector<StatLabel> labels = label_order({{first_key, first}, {second_key, second}});
      // The count is read before labels is moved into the cell. If a two by two grid meets one
      // recorded pair with count 3, it gets that 3 and three zeros; recorded entries with values
      // outside the two tables are left out.
      const std::uint32_t count = labeled_count_for_labels(counts.entries, labels);
      grid.entries.push_back(LabeledCountEntry{std::move(labels), count});
    }
  }
  sort_entries(grid.entries);
  return grid;
}

}  // namespace

// Zero means either no entry or an entry with a zero count; callers can't tell them apart.
std::uint32_t labeled_count_for_labels(std::span<const LabeledCountEntry> entries, std::span<const StatLabel> labels) {
  const LabeledCountEntry* entry = find_exact(entries, labels);
  return entry != nullptr ? entry->count : 0;
}

// The pair can be given in either order, since find_exact sorts it.
float labeled_float_sum_for_label_pair(std::span<const LabeledFloatSumEntry> entries, StatLabel a, StatLabel b) {
  const std::array<StatLabel, 2> labels = {a, b};
  const LabeledFloatSumEntry* entry = find_exact(entries, std::span<const StatLabel>(labels));
  return entry != nullptr ? entry->value : 0.0f;
}

LabeledCounts touch_label_grid(const LabeledCounts& counts) {
  using namespace stat_label;
  LabeledCounts grid;
  grid.entries.reserve(kHeightBandValues.size() * kSurfaceValues.size() * kDodgeStateValues.size() *
                       kKindValues.size());
  for (std::string_view height : kHeightBandValues) {
    for (std::string_view surface : kSurfaceValues) {
      for (std::string_view dodge : kDodgeStateValues) {
        for (std::string_view kind : kKindValues) {
          // Four labels per cell is just what kMaxLookupLabels allows; with a fifth key find_exact
          // would return null and every count would be zero.
          std::vector<StatLabel> labels =
              label_order({{kKind, kind}, {kHeightBand, height}, {kSurface, surface}, {kDodgeState, dodge}});
          const std::uint32_t count = labeled_count_for_labels(counts.entries, labels);
          grid.entries.push_back(LabeledCountEntry{std::move(labels), count});
        }
      }
    }
  }
  sort_entries(grid.entries);
  return grid;
}

LabeledCounts action_label_grid(const LabeledCounts& counts) {
  using namespace stat_label;
  return pair_grid(counts, kAction, kActionValues, kReception, kReceptionValues);
}

LabeledCounts possession_label_grid(const LabeledCounts& counts) {
  using namespace stat_label;
  return pair_grid(counts, kPossession, kPossessionValues, kReception, kReceptionValues);
}

// Gives one row of the grid, in the order of speed_bands and not in label order; speed_height_grid
// sorts after joining the rows.
std::vector<LabeledFloatSumEntry> speed_height_band_cells(HeightBand band, std::span<const std::string_view> speed_bands,
                                                          const LabeledFloatSums& sums) {
  std::vector<LabeledFloatSumEntry> cells;
  cells.reserve(speed_bands.size());
  for (std::string_view speed : speed_bands) {
    std::vector<StatLabel> labels =
        label_order({{stat_label::kSpeedBand, speed}, {stat_label::kHeightBand, height_band_text(band)}});
    const float value = labeled_float_sum_for_label_pair(sums.entries, labels[0], labels[1]);
    cells.push_back(LabeledFloatSumEntry{std::move(labels), value});
  }
  return cells;
}

LabeledFloatSums speed_height_grid(const LabeledFloatSums& sums) {
  LabeledFloatSums grid;
  // Nine is only a capacity: the number of cells is three height bands times the size of
  // kSpeedBandValues.
  grid.entries.reserve(9);
  for (HeightBand band : {HeightBand::Ground, HeightBand::LowAir, HeightBand::HighAir}) {
    std::vector<LabeledFloatSumEntry> row = speed_height_band_cells(band, stat_label::kSpeedBandValues, sums);
    std::move(row.begin(), row.end(), std::back_inserter(grid.entries));
  }
  sort_entries(grid.entries);
  return grid;
}

namespace {

// The stored number is the index into the table, and one past its end gives kUnknownLabelText
// instead of a read out of bounds.
template <std::size_t N>
std::string_view text_of(const std::array<std::string_view, N>& texts, std::uint8_t stored) noexcept {
  return stored < N ? texts[stored] : kUnknownLabelText;
}

// In these tables the position is the stored code, so a reordering changes the meaning of stored
// data. Here 1 gives "opponent" and 2 the table's own "unknown", while 3 falls back to
// kUnknownLabelText.
constexpr std::array<std::string_view, 3> kPickupFieldHalfTexts = {"own", "opponent", "unknown"};
constexpr std::array<std::string_view, 3> kPickupActivityTexts = {"active", "inactive", "unknown"};
constexpr std::array<std::string_view, 3> kPickupDetectionTexts = {"both", "inferred_only", "reported_only"};
// Runs from offensive to defensive, the reverse of kFieldThirdStateTexts: code 0 is "offensive"
// here and "defensive" there, so the two can't share a table.
constexpr std::array<std::string_view, 3> kPadZoneTexts = {"offensive", "neutral", "defensive"};
constexpr std::array<std::string_view, 2> kPlayerActivityTexts = {"tracked", "demolished"};
constexpr std::array<std::string_view, 3> kFieldThirdStateTexts = {"defensive", "neutral", "offensive"};
constexpr std::array<std::string_view, 2> kFieldHalfStateTexts = {"defensive", "offensive"};
constexpr std::array<std::string_view, 3> kBallDepthTexts = {"behind_ball", "level_with_ball", "ahead_of_ball"};
constexpr std::array<std::string_view, 5> kDepthRoleTexts = {"no_teammates", "most_back", "most_forward", "mid",
                                                             "other"};

}  // namespace

std::string_view pickup_field_half_text(std::uint8_t stored) noexcept { return text_of(kPickupFieldHalfTexts, stored); }
std::string_view pickup_activity_text(std::uint8_t stored) noexcept { return text_of(kPickupActivityTexts, stored); }
std::string_view pickup_detection_text(std::uint8_t stored) noexcept { return text_of(kPickupDetectionTexts, stored); }
std::string_view pad_zone_text(std::uint8_t stored) noexcept { return text_of(kPadZoneTexts, stored); }
// With two texts in the table, 1 gives "demolished" and 2 already falls back to kUnknownLabelText.
std::string_view player_activity_state_text(std::uint8_t stored) noexcept {
  return text_of(kPlayerActivityTexts, stored);
}
std::string_view field_third_state_text(std::uint8_t stored) noexcept { return text_of(kFieldThirdStateTexts, stored); }
std::string_view field_half_state_text(std::uint8_t stored) noexcept { return text_of(kFieldHalfStateTexts, stored); }
std::string_view ball_depth_state_text(std::uint8_t stored) noexcept { return text_of(kBallDepthTexts, stored); }
std::string_view depth_role_text(std::uint8_t stored) noexcept { return text_of(kDepthRoleTexts, stored); }

}  // namespace lumen_tally
