#pragma once
// The root nodes of a collection run's graph: the play log the module records
// are made from and the two timeline nodes. Every other node enters the graph
// as a provider of what these read.

namespace lumen_tally {

class AnalysisGraph;

struct RootNodeOptions {
  // Whether the expected-goals model takes part (the default run leaves it
  // out): the timeline nodes then depend on it, and the module records fold
  // it as soon as the graph holds it.
  bool include_expected_goals = false;
};

void add_root_nodes(AnalysisGraph& graph, const RootNodeOptions& options);

}  // namespace lumen_tally
