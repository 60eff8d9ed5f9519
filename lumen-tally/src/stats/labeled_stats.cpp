/*
 * Keeps counts and float sums per set of labels in a sorted vector. Each added set is sorted
 * first, so the order in which a caller lists its labels does not matter; an equal set is then
 * updated in place, and a new one is inserted where it keeps the entries sorted. The increment and
 * add functions all end in add_entry, while LabeledFloatSumsRebuild follows the same steps over an
 * existing list and reuses its storage. A rebuild needs finish() after the last add.
 */
#include "lumen_tally/stats/labeled_stats.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "stats/small_sort.hpp"

namespace lumen_tally {

namespace {

// Label texts are program constants, so equal texts mostly sit at the same
// place: that is checked before the bytes are.

// Bytewise, a prefix first (std::string_view compares as unsigned bytes).
int compare_text(std::string_view a, std::string_view b) noexcept {
  return a.data() == b.data() && a.size() == b.size() ? 0 : a.compare(b);
}

// Orders by key, and by value for equal keys: (a, 2) comes before (b, 1).
int compare_label(const StatLabel& a, const StatLabel& b) noexcept {
  if (const int c = compare_text(a.key, b.key); c != 0) return c;
  return compare_text(a.value, b.value);
}

bool same_text(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && (a.data() == b.data() || a == b);
}

// Compares position by position, so both lists must already be sorted. Repeated labels count: {a,
// a} is not {a}.
bool same_labels(const std::vector<StatLabel>& a, std::span<const StatLabel> b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_text(a[i].key, b[i].key) || !same_text(a[i].value, b[i].value)) return false;
  }
  return true;
}

// The first differing label decides; if there is none, the shorter list comes first, so {a}
// precedes {a, b}.
bool label_span_less(std::span<const StatLabel> a, std::span<const StatLabel> b) noexcept {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (const int c = compare_label(a[i], b[i]); c != 0) return c < 0;
  }
  return a.size() < b.size();
}

// `labels` is sorted in place; a new entry copies it (or takes `owned`, the
// same labels as a list, when the caller has one), so a label set already
// present costs no allocation.
template <class Entry, class Update, class Init>
void add_entry(std::vector<Entry>& entries, std::span<StatLabel> labels, std::vector<StatLabel>* owned, Update update,
               Init init) {
  // Must come before the search, since stored lists are sorted and same_labels does not look for
  // reordered labels.
  stable_insertion_sort(labels.begin(), labels.end(), stat_label_less);
  for (Entry& entry : entries) {
    if (same_labels(entry.labels, labels)) {
      update(entry);
      return;
    }
  }
  // The entries are sorted and none equals the new set: it goes before the
  // first greater list.
  const auto at = std::upper_bound(entries.begin(), entries.end(), labels,
                                   [](std::span<const StatLabel> x, const Entry& y) { return label_span_less(x, y.labels); });
  Entry entry{};
  // When owned is given, labels views its elements, which were sorted above, so the moved list is
  // already in order. The insertion point has been found by now, and labels is not read again.
  entry.labels = owned != nullptr ? std::move(*owned) : std::vector<StatLabel>(labels.begin(), labels.end());
  init(entry);
  entries.insert(at, std::move(entry));
}

// The array is taken by value, so the sort in add_entry works on this copy and a known label set
// needs no heap allocation.
template <class Entry, class Update, class Init, std::size_t N>
void add_fixed(std::vector<Entry>& entries, std::array<StatLabel, N> labels, Update update, Init init) {
  add_entry(entries, std::span<StatLabel>(labels), nullptr, update, init);
}

auto count_up() {
  return [](LabeledCountEntry& e) { e.count += 1; };
}
auto count_one() {
  return [](LabeledCountEntry& e) { e.count = 1; };
}
auto sum_up(float value) {
  return [value](LabeledFloatSumEntry& e) { e.value += value; };
}
// Assigns instead of adding to zero, so a first value of -0.0 keeps its sign.
auto sum_first(float value) {
  return [value](LabeledFloatSumEntry& e) { e.value = value; };
}

}  // namespace

bool stat_label_less(const StatLabel& a, const StatLabel& b) noexcept { return compare_label(a, b) < 0; }

bool stat_label_list_less(const std::vector<StatLabel>& a, const std::vector<StatLabel>& b) noexcept {
  return label_span_less(a, b);
}

// labels is passed twice, as the span to sort and as the list a new entry may take over.
void labeled_counts_increment(LabeledCounts& counts, std::vector<StatLabel> labels) {
  add_entry(counts.entries, std::span<StatLabel>(labels), &labels, count_up(), count_one());
}

void labeled_counts_increment_1(LabeledCounts& counts, StatLabel a) {
  add_fixed(counts.entries, std::array{a}, count_up(), count_one());
}
void labeled_counts_increment_2(LabeledCounts& counts, StatLabel a, StatLabel b) {
  add_fixed(counts.entries, std::array{a, b}, count_up(), count_one());
}
void labeled_counts_increment_3(LabeledCounts& counts, StatLabel a, StatLabel b, StatLabel c) {
  add_fixed(counts.entries, std::array{a, b, c}, count_up(), count_one());
}

void labeled_float_sums_add(LabeledFloatSums& sums, std::vector<StatLabel> labels, float value) {
  add_entry(sums.entries, std::span<StatLabel>(labels), &labels, sum_up(value), sum_first(value));
}

void labeled_float_sums_add_1(LabeledFloatSums& sums, StatLabel a, float value) {
  add_fixed(sums.entries, std::array{a}, sum_up(value), sum_first(value));
}
void labeled_float_sums_add_2(LabeledFloatSums& sums, StatLabel a, StatLabel b, float value) {
  add_fixed(sums.entries, std::array{a, b}, sum_up(value), sum_first(value));
}
void labeled_float_sums_add_3(LabeledFloatSums& sums, StatLabel a, StatLabel b, StatLabel c, float value) {
  add_fixed(sums.entries, std::array{a, b, c}, sum_up(value), sum_first(value));
}

// The first used_ entries are the rebuilt ones, sorted and without duplicates. Those behind them
// are leftovers whose label storage can be reused.
void LabeledFloatSumsRebuild::add(std::span<StatLabel> labels, float value) {
  stable_insertion_sort(labels.begin(), labels.end(), stat_label_less);
  std::vector<LabeledFloatSumEntry>& entries = out_.entries;
  // The search stops here, as a leftover with equal labels still holds an old value that must not
  // be added to.
  const auto used_end = entries.begin() + static_cast<std::ptrdiff_t>(used_);
  for (auto it = entries.begin(); it != used_end; ++it) {
    if (same_labels(it->labels, labels)) {
      it->value += value;
      return;
    }
  }
  const auto at = std::upper_bound(entries.begin(), used_end, labels, [](std::span<const StatLabel> x,
                                                                        const LabeledFloatSumEntry& y) {
    return label_span_less(x, y.labels);
  });
  // Kept as an index because appending an entry may reallocate and invalidate the iterators.
  const std::size_t position = static_cast<std::size_t>(at - entries.begin());
  // The first entry past the rebuilt ones takes the new set (its label list
  // keeps its storage) and is rotated into its place.
  if (used_ == entries.size()) entries.emplace_back();
  LabeledFloatSumEntry& spare = entries[used_];
  spare.labels.assign(labels.begin(), labels.end());
  spare.value = value;
  // Moves the new entry from the end of the rebuilt range to its position and shifts those between
  // up by one. With A, C, D rebuilt, B in the spare slot and position 1, the result is A, B, C, D.
  std::rotate(entries.begin() + static_cast<std::ptrdiff_t>(position),
              entries.begin() + static_cast<std::ptrdiff_t>(used_),
              entries.begin() + static_cast<std::ptrdiff_t>(used_ + 1));
  ++used_;
}

// Cuts off the leftovers that no add has reused; until then they still sit behind the rebuilt
// entries.
void LabeledFloatSumsRebuild::finish() {
  if (out_.entries.size() > used_) out_.entries.resize(used_);
}

}  // namespace lumen_tally
