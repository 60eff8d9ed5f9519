#pragma once
// The backboard calculator: the "backboard" node keeps every backboard hit
// that the backboard bounce state attributes to a player, one record per
// hit in the order the hits were reported. It detects nothing itself.
//
// The calculator is its own published state and keeps no counters: the
// module records count its events and the backboard module writes them.

#include <span>
#include <vector>

#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/backboard_bounce.hpp"
#include "stats/state_ids/backboard_calculator.hpp"

namespace lumen_tally {

struct BackboardCalculator final : SelfStateNode<BackboardCalculator> {
 public:
  // Every attributed hit so far; only grows, also over stoppages.
  std::vector<BackboardBounceEvent> events;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  Status evaluate(const AnalysisContext& context) override;

  // Appends the frame's rebounds in their order.
  void update_frame(const BackboardBounceState& bounces);
};

}  // namespace lumen_tally
