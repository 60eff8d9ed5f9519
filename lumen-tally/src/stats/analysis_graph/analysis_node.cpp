/*
 * Gives AnalysisNode its base behaviour: a dependency on FrameInput, and replay-meta and finish
 * steps that succeed without doing anything.
 */
#include "lumen_tally/stats/analysis_node.hpp"

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_ids/frame_input.hpp"

namespace lumen_tally {

Status AnalysisNode::on_replay_meta(const ReplayMeta&) { return {}; }

std::vector<NodeDependency> AnalysisNode::dependencies() const { return {dependency_on<FrameInput>()}; }

Status AnalysisNode::finish(const AnalysisContext&) { return {}; }

}  // namespace lumen_tally
