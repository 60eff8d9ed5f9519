// The whiff classifier's evaluation on hand-made ensembles: the tree walk,
// the missing-value rule, the accumulation order, softmax and the decision
// rule's boundaries.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lumen_tally/stats/calculators/whiff_classifier.hpp"

namespace lumen_tally::whiff_classifier_test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The threshold and the child indices are fillers, since the feature marker alone ends the walk
// here. Only the value reaches the margins.
WhiffTreeNode whiff_leaf(double value) { return {-2.0, value, kWhiffLeaf, -1, -1}; }
// Children are fixed at indices 1 and 2, so this fits only as node 0 of an array laid out as
// split, first child, second child. A value at or below the threshold takes the first child.
WhiffTreeNode whiff_split(std::uint16_t feature, double threshold) { return {threshold, 0.0, feature, 1, 2}; }

// Every feature gets a value, so a test needs to overwrite only the ones its splits read.
WhiffFeatures whiff_filled(double value) {
  WhiffFeatures f;
  f.fill(value);
  return f;
}

// Limits apply when class 0 or 1 ranks first, and the fallback then compares classes 2 and 3
// alone. With {0.45, 0.3, 0.1, 0.15}, class 0 leads but misses 0.5, and 0.15 beats 0.1, so
// NonAttempt wins although class 1 holds 0.3.
TEST(WhiffDecision, BoundariesAndFallback) {
  struct Case {
    const char* name;
    std::array<double, 4> p;
    WhiffClass expected;
  };
  const Case cases[] = {
      {"whiff at exactly 0.5 stays", {0.5, 0.2, 0.2, 0.1}, WhiffClass::CleanWhiff},
      {"whiff below 0.5 falls back, never to class 1", {0.45, 0.3, 0.1, 0.15}, WhiffClass::NonAttempt},
      {"disrupted at exactly 0.4 stays", {0.3, 0.4, 0.2, 0.1}, WhiffClass::DisruptedAttempt},
      {"disrupted below 0.4 falls back", {0.3, 0.39, 0.2, 0.11}, WhiffClass::Contact},
      {"fallback tie goes to class 2", {0.46, 0.0, 0.27, 0.27}, WhiffClass::Contact},
      {"a top class 3 is the result", {0.2, 0.2, 0.2, 0.4}, WhiffClass::NonAttempt},
      {"a tie at the top ranks class 0 first, which then falls back", {0.3, 0.3, 0.3, 0.1}, WhiffClass::Contact},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decide_whiff_class(c.p), c.expected);
  }
}

// With no trees the features are never read and the learning rate scales nothing. The tolerance
// matches the six decimals of the expected values.
TEST(WhiffEnsemble, NoTreesGiveTheSoftmaxOfTheBaseMargins) {
  const WhiffModel model{kWhiffBaseMargins, 0.1, {}};
  const WhiffPrediction p = classify_whiff(model, whiff_filled(0.0));
  const double expected[] = {0.131600, 0.205547, 0.364732, 0.298121};
  for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(p.probabilities[k], expected[k], 1e-6);
  EXPECT_EQ(p.whiff_class, WhiffClass::Contact);
}

TEST(WhiffEnsemble, WalksSplitsAndReadsNaNAsMinus999) {
  // One iteration: class 0 splits feature 3 at -500 (NaN, read as -999, goes
  // first), class 1 splits feature 4 at 0.5; classes 2 and 3 are leaves.
  const WhiffTreeNode class0[] = {whiff_split(3, -500.0), whiff_leaf(30.0), whiff_leaf(-30.0)};
  const WhiffTreeNode class1[] = {whiff_split(4, 0.5), whiff_leaf(10.0), whiff_leaf(-10.0)};
  const WhiffTreeNode nothing[] = {whiff_leaf(0.0)};
  // Trees are stored in groups of four, one per class, so a tree's position modulo 4 is its class.
  const WhiffTree trees[] = {{class0, 3}, {class1, 3}, {nothing, 1}, {nothing, 1}};
  const WhiffModel model{{0.0, 0.0, 0.0, 0.0}, 0.1, trees};

  WhiffFeatures x = whiff_filled(0.0);
  x[3] = kNaN;
  x[4] = 0.5;  // at the threshold: first child
  std::array<double, 4> m = whiff_margins(model, x);
  // Exact equality works because the base margin is 0.0 and a single scaled leaf is added to it.
  EXPECT_EQ(m[0], 0.1 * 30.0);
  EXPECT_EQ(m[1], 0.1 * 10.0);
  // Margins of about 3, 1, 0 and 0 give class 0 a probability near 0.81, above its 0.5 limit.
  EXPECT_EQ(classify_whiff(model, x).whiff_class, WhiffClass::CleanWhiff);

  // A real -400 lies above the -500 threshold and takes the second child, unlike the NaN before
  // it.
  x[3] = -400.0;
  // The next double above 0.5 must go second. Rounding the feature to float would turn it back
  // into 0.5 and send it first.
  x[4] = std::nextafter(0.5, 1.0);
  m = whiff_margins(model, x);
  EXPECT_EQ(m[0], 0.1 * -30.0);
  EXPECT_EQ(m[1], 0.1 * -10.0);
}

TEST(WhiffEnsemble, EachClassSumsItsLeavesInIterationOrder) {
  // Leaves 1e17, 1, -1e17 over three iterations: in iteration order the 1 is
  // lost (0.1 * 1e17 + 0.1 swallows it); any other order keeps something.
  const WhiffTreeNode big[] = {whiff_leaf(1e17)};
  const WhiffTreeNode one[] = {whiff_leaf(1.0)};
  const WhiffTreeNode minus[] = {whiff_leaf(-1e17)};
  const WhiffTreeNode zero[] = {whiff_leaf(0.0)};
  // Class 0 owns positions 0, 4 and 8, which hold the three leaves in iteration order.
  const WhiffTree trees[] = {{big, 1}, {zero, 1}, {zero, 1}, {zero, 1},  {one, 1},  {zero, 1},
                             {zero, 1}, {zero, 1}, {minus, 1}, {zero, 1}, {zero, 1}, {zero, 1}};
  const WhiffModel model{{0.0, 0.0, 0.0, 0.0}, 0.1, trees};
  const std::array<double, 4> m = whiff_margins(model, whiff_filled(0.0));
  // The expected sum repeats the evaluator's steps. Near 1e16 doubles are 2 apart, so adding 0.1
  // changes nothing and the total ends at 0; adding the two large terms first would leave 0.1.
  double expected = 0.0;
  expected += 0.1 * 1e17;
  expected += 0.1 * 1.0;
  expected += 0.1 * -1e17;
  EXPECT_EQ(m[0], expected);
  EXPECT_EQ(m[1], 0.0);
}

TEST(WhiffEnsemble, AllNaNAndMalformedTreesStillGiveAValidPrediction) {
  const WhiffTreeNode bad_child[] = {{0.0, 0.0, 2, 5, 7}};    // children outside the tree
  const WhiffTreeNode bad_feature[] = {{0.0, 0.0, 400, 1, 2}, whiff_leaf(1.0), whiff_leaf(2.0)};
  // Both children point back to node 0, so the walk needs a bound of its own for this test to
  // finish.
  const WhiffTreeNode loop[] = {{0.0, 0.0, 1, 0, 0}};          // a node that leads to itself
  const WhiffTreeNode leaf[] = {whiff_leaf(3.0)};
  const WhiffTree trees[] = {{bad_child, 1}, {bad_feature, 3}, {loop, 1}, {leaf, 1}};
  const WhiffModel model{kWhiffBaseMargins, 0.1, trees};
  // NaN is read as -999, below the 0.0 thresholds, while infinity compares above them, so the two
  // inputs aim at opposite children.
  for (const WhiffFeatures& x : {whiff_filled(kNaN), whiff_filled(std::numeric_limits<double>::infinity())}) {
    const WhiffPrediction p = classify_whiff(model, x);
    double sum = 0.0;
    for (double v : p.probabilities) {
      EXPECT_TRUE(std::isfinite(v));
      sum += v;
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
  }
}

TEST(WhiffEnsemble, TheBuiltInModelHasTheFixedLayout) {
  const WhiffModel& model = builtin_whiff_model();
  EXPECT_EQ(model.base_margins, kWhiffBaseMargins);
  EXPECT_EQ(model.learning_rate, 0.1);
  // Each iteration must be complete, or the trees after a gap would count towards the wrong class.
  EXPECT_EQ(model.trees.size() % 4, 0u);
  for (const WhiffTree& tree : model.trees) {
    ASSERT_GT(tree.node_count, 0u);
    for (std::uint16_t i = 0; i < tree.node_count; ++i) {
      const WhiffTreeNode& node = tree.nodes[i];
      if (node.feature == kWhiffLeaf) continue;
      EXPECT_LT(node.feature, kWhiffFeatureCount);
      // A first child placed after its parent means that this branch can only move forward through
      // the array.
      EXPECT_GT(node.first_child, static_cast<std::int16_t>(i));
      EXPECT_LT(node.second_child, static_cast<std::int16_t>(tree.node_count));
      // Each threshold must survive a round trip through float: 0.5 does, 0.1 would not.
      EXPECT_EQ(static_cast<double>(static_cast<float>(node.threshold)), node.threshold);
    }
  }
}

// The included rows fill these fields by position, so their order must match the data.
struct WhiffStoredVector {
  WhiffFeatures features;
  std::array<double, 4> probabilities;
  int whiff_class;
};

// Feature vectors from held-out replays (and one of all NaN) with the
// trainer's probabilities, computed in the evaluator's order.
const WhiffStoredVector kWhiffStoredVectors[] = {
#include "whiff_model_vectors.inc"
};

TEST(WhiffEnsemble, TheBuiltInModelReproducesTheTrainer) {
  for (const WhiffStoredVector& v : kWhiffStoredVectors) {
    const WhiffPrediction p = classify_whiff_builtin(v.features);
    // Probabilities are compared bit for bit in value, without a tolerance, so even a reordered
    // addition that shifts the last digit can fail here.
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(p.probabilities[k], v.probabilities[k]) << "class " << k;
    EXPECT_EQ(static_cast<int>(p.whiff_class), v.whiff_class);
  }
}

}  // namespace
}  // namespace lumen_tally::whiff_classifier_test
