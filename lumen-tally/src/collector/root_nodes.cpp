#include "lumen_tally/collector/root_nodes.hpp"

#include "lumen_tally/stats/analysis_graph.hpp"
#include "lumen_tally/stats/nodes/stats_projection.hpp"

namespace lumen_tally {

void add_root_nodes(AnalysisGraph& graph, const RootNodeOptions& options) {
  graph.add_node(stats_projection_node_new(options.include_expected_goals));
}

}  // namespace lumen_tally
