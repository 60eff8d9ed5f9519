// The "fifty_fifty" node: collects the resolved contests of the fifty-fifty
// state.

#include "stats/calculators/fifty_fifty.hpp"

#include <memory>
#include <utility>

#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {
using FiftyFiftyInputs = NodeInputs<FiftyFiftyState>;
}  // namespace

std::span<const NodeOutput> FiftyFiftyCalculator::outputs() const {
  // The array is static because the returned span only refers to it and has to stay valid after
  // the call.
  static const std::array kOutputs{
      node_output("fifty_fifty", "FiftyFiftyNode", "FiftyFiftyCalculator", EventStreamDeclaration{0, 0.0f, "fifty_fifty"}, "fifty_fifty")};
  return kOutputs;
}

std::vector<NodeDependency> FiftyFiftyCalculator::dependencies() const { return FiftyFiftyInputs::dependencies(); }

// Copies the frame's list onto the end of events, so earlier contests keep their places. There is
// no check for duplicates: the method relies on the state node clearing resolved_this_frame at the
// start of each update, and calling it twice for one frame would store a contest twice.
void FiftyFiftyCalculator::append_resolved(const FiftyFiftyState& state) {
  events.insert(events.end(), state.resolved_this_frame.begin(), state.resolved_this_frame.end());
}

Status FiftyFiftyCalculator::evaluate(const AnalysisContext& context) {
  Result<FiftyFiftyInputs::Values> inputs = FiftyFiftyInputs::read(context, input_hints_);
  // Leaves before events is touched, so a failed read adds nothing.
  if (!inputs) return fail(std::move(inputs.error()));
  const auto& [state] = *inputs;
  append_resolved(state);
  return {};
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<FiftyFiftyCalculator>() {
  return std::make_unique<FiftyFiftyCalculator>();
}

}  // namespace lumen_tally
