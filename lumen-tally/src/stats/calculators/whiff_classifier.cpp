// The whiff classifier's evaluation: tree walks in iteration order, softmax
// and the decision rule.

#include "lumen_tally/stats/calculators/whiff_classifier.hpp"

#include <bit>
#include <cmath>

#include "lumen_tally/stats/float_order.hpp"

namespace lumen_tally {

namespace {

constexpr double kMissingValue = -999.0;

// The leaf reached from the root; a malformed link (a child outside the
// tree, or more steps than the tree has nodes) ends the walk with nothing.
// `x` holds the features with NaN already read as the missing value. A leaf
// (top bit set) and a feature out of range share one test, as do a child
// below 0 and one past the end.
double leaf_value(const WhiffTree& tree, const WhiffFeatures& x) noexcept {
  const WhiffTreeNode* const nodes = tree.nodes;
  const unsigned count = tree.node_count;
  if (nodes == nullptr || count == 0) return 0.0;
  const WhiffTreeNode* node = nodes;
  for (unsigned step = 0; step <= count; ++step) {
    const unsigned feature = node->feature;
    if (feature >= kWhiffFeatureCount) return (feature & 0x8000u) != 0 ? node->value : 0.0;
    const int next = x[feature] <= node->threshold ? node->first_child : node->second_child;
    if (static_cast<unsigned>(next) >= count) return 0.0;
    node = nodes + next;
  }
  return 0.0;
}

// Whether class a ranks before class b: the larger probability, the lower
// index on a tie.
bool ranks_before(const std::array<double, 4>& p, std::size_t a, std::size_t b) noexcept {
  const std::int64_t ka = f64_total_order_key(p[a]);
  const std::int64_t kb = f64_total_order_key(p[b]);
  return ka != kb ? ka > kb : a < b;
}

}  // namespace

std::array<double, 4> whiff_margins(const WhiffModel& model, const WhiffFeatures& features) noexcept {
  // Once for all the trees' nodes.
  WhiffFeatures x = features;
  for (double& value : x) {
    if (std::isnan(value)) value = kMissingValue;
  }
  std::array<double, 4> m = model.base_margins;
  const std::size_t iterations = model.trees.size() / 4;
  for (std::size_t r = 0; r < iterations; ++r) {
    for (std::size_t k = 0; k < 4; ++k) m[k] += model.learning_rate * leaf_value(model.trees[4 * r + k], x);
  }
  return m;
}

std::array<double, 4> whiff_probabilities(const std::array<double, 4>& m) noexcept {
  double top = m[0];
  for (std::size_t k = 1; k < 4; ++k) top = std::fmax(top, m[k]);
  std::array<double, 4> e{};
  for (std::size_t k = 0; k < 4; ++k) e[k] = std::exp(m[k] - top);
  const double sum = ((e[0] + e[1]) + e[2]) + e[3];
  for (std::size_t k = 0; k < 4; ++k) e[k] /= sum;
  return e;
}

WhiffClass decide_whiff_class(const std::array<double, 4>& p) noexcept {
  std::size_t first = 0;
  for (std::size_t k = 1; k < 4; ++k) {
    if (ranks_before(p, k, first)) first = k;
  }
  const std::size_t fallback = ranks_before(p, 3, 2) ? 3 : 2;
  if (first == 0 && p[0] < 0.5) return static_cast<WhiffClass>(fallback);
  if (first == 1 && p[1] < 0.4) return static_cast<WhiffClass>(fallback);
  return static_cast<WhiffClass>(first);
}

WhiffPrediction classify_whiff(const WhiffModel& model, const WhiffFeatures& features) noexcept {
  WhiffPrediction prediction;
  prediction.probabilities = whiff_probabilities(whiff_margins(model, features));
  prediction.whiff_class = decide_whiff_class(prediction.probabilities);
  return prediction;
}

WhiffPrediction classify_whiff_builtin(const WhiffFeatures& features) noexcept {
  return classify_whiff(builtin_whiff_model(), features);
}

}  // namespace lumen_tally
