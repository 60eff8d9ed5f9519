#include "lumen_tally/stats/analysis_node.hpp"

#include "lumen_tally/stats/analysis_context.hpp"

namespace lumen_tally {

Status AnalysisNode::on_replay_meta(const ReplayMeta&) { return {}; }

std::vector<NodeDependency> AnalysisNode::dependencies() const { return {dependency_on<FrameInput>()}; }

Status AnalysisNode::finish(const AnalysisContext&) { return {}; }

Result<std::vector<TimelineEventEntry>> AnalysisNode::project_timeline_events(const AnalysisContext&) const {
  return std::vector<TimelineEventEntry>{};
}

}  // namespace lumen_tally
