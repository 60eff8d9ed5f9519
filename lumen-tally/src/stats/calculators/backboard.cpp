// The "backboard" node: a copy of every rebound the bounce state reports.

#include "stats/calculators/backboard.hpp"

#include <memory>
#include <utility>

#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/node_inputs.hpp"
#include "lumen_tally/stats/state_ids/frame_info.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {
using BackboardInputs = NodeInputs<FrameInfo, BackboardBounceState>;
}  // namespace

std::span<const NodeOutput> BackboardCalculator::outputs() const {
  // The function-local static keeps the array alive after the return, so the returned span stays
  // valid.
  static const std::array kOutputs{
      node_output("backboard", "BackboardNode", "BackboardCalculator", EventStreamDeclaration{0, 0.0f, "backboard"}, "backboard_bounce")};
  return kOutputs;
}

std::vector<NodeDependency> BackboardCalculator::dependencies() const { return BackboardInputs::dependencies(); }

Status BackboardCalculator::evaluate(const AnalysisContext& context) {
  Result<BackboardInputs::Values> inputs = BackboardInputs::read(context, input_hints_);
  // When the inputs cannot be read, the error is passed on and events stays as it was.
  if (!inputs) return fail(std::move(inputs.error()));
  const auto& [info, bounces] = *inputs;
  update_frame(bounces);
  return {};
}

// The bounce state clears its own list at each update, so a frame's rebounds have to be copied
// while they are still listed. Nothing here checks for duplicates: a second call with the same
// state would append the same rebounds again.
void BackboardCalculator::update_frame(const BackboardBounceState& bounces) {
  events.insert(events.end(), bounces.events.begin(), bounces.events.end());
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<BackboardCalculator>() {
  return std::make_unique<BackboardCalculator>();
}

}  // namespace lumen_tally
