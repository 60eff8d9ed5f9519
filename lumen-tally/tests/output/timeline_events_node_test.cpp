// The stats_timeline_events root node: its dependency list and what a graph
// built from it holds, its marker state and the switch.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lumen_tally/stats/analysis_graph.hpp"
#include "lumen_tally/stats/frame_input.hpp"
#include "stats/nodes/stats_timeline_events.hpp"

namespace lumen_tally {
namespace {

// Holds the table of event sources and the node built from it to each other. The first test walks
// the table, gathers the state name of each row that has a dependency maker, and expects the node
// to list those names in table order for both values of the switch, with the expected goals
// dependency last when it is on. The second test puts the node alone into a graph and expects the
// build to bring in a node for each row with a maker.
TEST(TimelineEventsNode, SourcesMakeDependenciesOnTheirOwnNodes) {
  const std::span<const TimelineEventSource> sources = timeline_event_sources();
  ASSERT_FALSE(sources.empty());
  EXPECT_EQ(sources.front().node_name, "frame_info");

  std::set<std::string_view> names;
  std::vector<std::string_view> want_deps;
  for (const TimelineEventSource& source : sources) {
    EXPECT_TRUE(names.insert(source.node_name).second) << "repeated " << source.node_name;
    // Expected goals has a source of its own behind the switch; a row here would make the graph
    // hold it with the switch off too.
    EXPECT_NE(source.node_name, "expected_goals");
    // A row without a maker still has its name checked above but adds no dependency, so want_deps
    // can be shorter than the table.
    if (source.dependency == nullptr) continue;
    const NodeDependency dep = source.dependency();
    ASSERT_NE(dep.default_factory, nullptr) << source.node_name;
    // The row's maker names the state of the row's node.
    EXPECT_EQ(dep.default_factory()->name(), source.node_name);
    want_deps.push_back(dep.state_type_name);
  }

  for (bool xg : {false, true}) {
    const std::unique_ptr<AnalysisNode> node = make_stats_timeline_events_node(xg);
    std::vector<std::string_view> deps;
    for (const NodeDependency& d : node->dependencies()) deps.push_back(d.state_type_name);
    std::vector<std::string_view> want = want_deps;
    if (xg && timeline_expected_goals_source().dependency != nullptr) {
      want.push_back(timeline_expected_goals_source().dependency().state_type_name);
    }
    EXPECT_EQ(deps, want) << "switch " << xg;
    const StatsTimelineEventsState* state = node->state().as<StatsTimelineEventsState>();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->include_expected_goals, xg);
  }
}

TEST(TimelineEventsNode, GraphFromTheNodeAloneHoldsItsSources) {
  AnalysisGraph graph;
  graph.declare_input_state<FrameInput>();
  // The only node added by hand; the others the checks below look for must come from its
  // dependencies.
  graph.add_node(make_provider_node<StatsTimelineEventsState>());
  ASSERT_TRUE(graph.build_analysis_graph());

  std::set<std::string_view> in_graph;
  for (std::size_t i = 0; i < graph.node_count(); ++i) in_graph.insert(graph.node(i).name());
  for (const TimelineEventSource& source : timeline_event_sources()) {
    if (source.dependency == nullptr) continue;
    EXPECT_TRUE(in_graph.count(source.node_name)) << source.node_name;
  }
  EXPECT_FALSE(in_graph.count("expected_goals"));
  EXPECT_FALSE(in_graph.count("threat_features"));
  // The node is a root: it comes last, after every provider.
  EXPECT_EQ(graph.node(graph.node_count() - 1).name(), "stats_timeline_events");
  EXPECT_TRUE(graph.node(graph.node_count() - 1).outputs().empty());

}

}  // namespace
}  // namespace lumen_tally
