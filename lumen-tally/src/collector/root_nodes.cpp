#include "lumen_tally/collector/root_nodes.hpp"

#include "lumen_tally/stats/analysis_graph.hpp"

namespace lumen_tally {

void add_root_nodes(AnalysisGraph& graph, const RootNodeOptions& options) {
  (void)graph;
  (void)options;
}

}  // namespace lumen_tally
