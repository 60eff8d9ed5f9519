#pragma once
// The whiff classifier: a gradient-boosted ensemble of small regression
// trees over the 66 whiff features, four outcome classes, softmax, and the
// decision rule that keeps an unsure whiff or disrupted attempt out of the
// events. A pure function: no state, no allocation, no failure.

#include <array>
#include <cstdint>
#include <span>

#include "lumen_tally/stats/calculators/whiff_features.hpp"

namespace lumen_tally {

enum class WhiffClass : std::uint8_t {
  CleanWhiff = 0,        // a committed attempt that missed: a "whiff" event
  DisruptedAttempt = 1,  // another player's touch took the ball first: a "disrupted_attempt" event
  Contact = 2,           // the player reached the ball: no event
  NonAttempt = 3,        // no committed attempt: no event
};

struct WhiffPrediction {
  std::array<double, 4> probabilities{};
  WhiffClass whiff_class = WhiffClass::Contact;
};

inline constexpr std::uint16_t kWhiffLeaf = 0xFFFE;

struct WhiffTreeNode {
  double threshold = -2.0;
  double value = 0.0;
  std::uint16_t feature = kWhiffLeaf;  // top bit set: a leaf
  std::int16_t first_child = -1;       // taken when the feature is at most the threshold
  std::int16_t second_child = -1;
};

struct WhiffTree {
  const WhiffTreeNode* nodes = nullptr;
  std::uint16_t node_count = 0;
};

struct WhiffModel {
  std::array<double, 4> base_margins{};
  double learning_rate = 0.1;
  // Entry 4·r + k: the tree of iteration r for class k.
  std::span<const WhiffTree> trees;
};

inline constexpr std::array<double, 4> kWhiffBaseMargins{-2.0279891718995375, -1.5820802342218223,
                                                         -1.0085935540410635, -1.2102542963235114};

using WhiffClassify = WhiffPrediction (*)(const WhiffFeatures&) noexcept;

// The program's trained model (whiff_model_table.cpp).
const WhiffModel& builtin_whiff_model() noexcept;

// The class margins: NaN inputs read as −999, trees walked in iteration
// order, each class summing its own leaves.
std::array<double, 4> whiff_margins(const WhiffModel& model, const WhiffFeatures& features) noexcept;
// Softmax of the margins.
std::array<double, 4> whiff_probabilities(const std::array<double, 4>& margins) noexcept;
// The decision of four probabilities: the top class, unless it is a whiff
// below 0.5 or a disrupted attempt below 0.4, which fall back to the better
// of the two non-event classes.
WhiffClass decide_whiff_class(const std::array<double, 4>& probabilities) noexcept;

WhiffPrediction classify_whiff(const WhiffModel& model, const WhiffFeatures& features) noexcept;
WhiffPrediction classify_whiff_builtin(const WhiffFeatures& features) noexcept;

}  // namespace lumen_tally
