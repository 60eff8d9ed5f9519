#pragma once
// The fifty-fifty calculator: the "fifty_fifty" node collects every contest
// that the fifty-fifty state resolves, in order of resolution. It detects
// nothing itself; its event list is its product, from which the stats
// projection derives the match and player records and the module writes its
// events. A contest still
// active when the replay ends is not collected.

#include <span>
#include <vector>

#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/fifty_fifty_state.hpp"
#include "stats/state_ids/fifty_fifty_calculator.hpp"

namespace lumen_tally {

struct FiftyFiftyCalculator final : SelfStateNode<FiftyFiftyCalculator> {
 public:
  // In order of resolution.
  std::vector<FiftyFiftyEvent> events;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  // Appends the contests resolved in this frame; a missing state fails the
  // frame and appends nothing.
  Status evaluate(const AnalysisContext& context) override;

  void append_resolved(const FiftyFiftyState& state);
};

}  // namespace lumen_tally
