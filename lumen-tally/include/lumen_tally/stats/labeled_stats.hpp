#pragma once
// Counts and sums broken down by a set of labels (touches by kind and height
// band, boost by pad size and field half, ...): one entry per distinct label
// set. Label texts are program constants; an entry owns its label list.
//
// Kept in order at every update: the labels of an entry ascend (key, then
// value, bytewise, a prefix first; equal labels may repeat), no two entries
// have equal label lists, and the entries ascend by their label lists.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace lumen_tally {

struct StatLabel {
  std::string_view key;
  std::string_view value;
  friend bool operator==(const StatLabel&, const StatLabel&) = default;
};

struct LabeledCountEntry {
  std::vector<StatLabel> labels;
  std::uint32_t count = 0;
  friend bool operator==(const LabeledCountEntry&, const LabeledCountEntry&) = default;
};

struct LabeledFloatSumEntry {
  std::vector<StatLabel> labels;
  float value = 0;
  friend bool operator==(const LabeledFloatSumEntry&, const LabeledFloatSumEntry&) = default;
};

struct LabeledCounts {
  std::vector<LabeledCountEntry> entries;
  friend bool operator==(const LabeledCounts&, const LabeledCounts&) = default;
};

struct LabeledFloatSums {
  std::vector<LabeledFloatSumEntry> entries;
  friend bool operator==(const LabeledFloatSums&, const LabeledFloatSums&) = default;
};

// Label order and label-list order (a list that is a prefix of another first).
bool stat_label_less(const StatLabel& a, const StatLabel& b) noexcept;
bool stat_label_list_less(const std::vector<StatLabel>& a, const std::vector<StatLabel>& b) noexcept;

// Counts one occurrence of the label set (labels in any order).
void labeled_counts_increment(LabeledCounts& counts, std::vector<StatLabel> labels);
void labeled_counts_increment_1(LabeledCounts& counts, StatLabel a);
void labeled_counts_increment_2(LabeledCounts& counts, StatLabel a, StatLabel b);
void labeled_counts_increment_3(LabeledCounts& counts, StatLabel a, StatLabel b, StatLabel c);

// Adds value to the label set's sum (f32 addition); a new set starts at value.
void labeled_float_sums_add(LabeledFloatSums& sums, std::vector<StatLabel> labels, float value);
void labeled_float_sums_add_1(LabeledFloatSums& sums, StatLabel a, float value);
void labeled_float_sums_add_2(LabeledFloatSums& sums, StatLabel a, StatLabel b, float value);
void labeled_float_sums_add_3(LabeledFloatSums& sums, StatLabel a, StatLabel b, StatLabel c, float value);

// Rebuilds a sums list in place: the entries come out as adding each label
// set in turn to an empty list with labeled_float_sums_add would give them,
// but the list's entries and their label lists keep their storage: rebuilds
// that add the same label sets in the same order allocate nothing once the
// lists have grown to fit (after at most as many rebuilds as entries). Entries
// past the rebuilt ones are dropped by finish (or the destructor).
class LabeledFloatSumsRebuild {
 public:
  explicit LabeledFloatSumsRebuild(LabeledFloatSums& out) noexcept : out_(out) {}
  LabeledFloatSumsRebuild(const LabeledFloatSumsRebuild&) = delete;
  LabeledFloatSumsRebuild& operator=(const LabeledFloatSumsRebuild&) = delete;
  ~LabeledFloatSumsRebuild() { finish(); }

  // `labels` is sorted in place.
  void add(std::span<StatLabel> labels, float value);
  void finish();

 private:
  LabeledFloatSums& out_;
  std::size_t used_ = 0;
};

}  // namespace lumen_tally
