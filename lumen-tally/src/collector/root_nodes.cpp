/*
 * Seeds the graph with its three root nodes; the expected-goals switch reaches the two timeline
 * nodes through their factories, while the play log takes no option.
 */
#include "collector/root_nodes.hpp"

#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/nodes/play_log.hpp"
#include "stats/nodes/stats_timeline_events.hpp"
#include "stats/nodes/stats_timeline_frame.hpp"

namespace lumen_tally {

void add_root_nodes(AnalysisGraph& graph, const RootNodeOptions& options) {
  graph.add_node(make_play_log_node());
  graph.add_node(make_stats_timeline_frame_node(options.include_expected_goals));
  graph.add_node(make_stats_timeline_events_node(options.include_expected_goals));
}

}  // namespace lumen_tally
