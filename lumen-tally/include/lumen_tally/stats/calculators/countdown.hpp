#pragma once
// The countdown calculator: the "countdown" node notes each kickoff countdown
// as it begins (the game state turning to 53).

#include <cstdint>
#include <vector>

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct CountdownCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(CountdownCalculator, "countdown",
                            "lumen_tally::stats::calculators::countdown::CountdownCalculator");

struct CountdownEvent {
  float time = 0.0f;
  std::uint64_t frame = 0;
};

struct CountdownCalculator final : SelfStateNode<CountdownCalculator> {
 public:
  std::vector<CountdownEvent> events;
  bool in_countdown = false;

  std::vector<NodeDependency> dependencies() const override;
  Status evaluate(const AnalysisContext& context) override;
};

}  // namespace lumen_tally
