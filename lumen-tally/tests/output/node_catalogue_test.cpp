// Every node type of the catalogue: its factory makes a fresh node of the
// declared name and state, and the dependency lists name states whose
// providers exist.

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "lumen_tally/stats/analysis_graph.hpp"
#include "lumen_tally/stats/frame_input.hpp"
#include "stats/nodes/node_catalogue.hpp"

namespace lumen_tally {
namespace {

TEST(NodeCatalogue, FactoriesMakeTheDeclaredNodes) {
  std::set<std::string_view> names;
  for (const NodeCatalogueEntry& entry : node_catalogue()) {
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    std::unique_ptr<AnalysisNode> a = entry.factory();
    std::unique_ptr<AnalysisNode> b = entry.factory();
    ASSERT_TRUE(a && b) << entry.name;
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->name(), entry.name);
    EXPECT_EQ(a->state_type_name(), entry.state_type_name);
    EXPECT_EQ(a->state_type_id(), entry.state_type_id);
    EXPECT_EQ(a->state().type_id(), entry.state_type_id) << entry.name;
    EXPECT_EQ(find_catalogue_entry(entry.name), &entry);
    // A dependency either is the frame input (no factory) or has a provider
    // whose node is in the catalogue.
    for (const NodeDependency& dependency : a->dependencies()) {
      if (dependency.state_type_id == state_type_id_v<FrameInput>) {
        EXPECT_EQ(dependency.default_factory, nullptr) << entry.name;
        continue;
      }
      ASSERT_NE(dependency.default_factory, nullptr) << entry.name << " -> " << dependency.state_type_name;
      bool listed = false;
      for (const NodeCatalogueEntry& other : node_catalogue()) listed |= other.state_type_id == dependency.state_type_id;
      EXPECT_TRUE(listed) << entry.name << " -> " << dependency.state_type_name;
    }
  }
  EXPECT_EQ(find_catalogue_entry("no_such_node"), nullptr);
}

TEST(NodeCatalogue, EveryNodeTogetherBuildsOneGraph) {
  AnalysisGraph graph;
  graph.declare_input_state<FrameInput>();
  for (const NodeCatalogueEntry& entry : node_catalogue()) graph.add_node(entry.factory());
  ASSERT_TRUE(graph.build_analysis_graph().has_value());
  EXPECT_EQ(graph.node_count(), node_catalogue().size());
}

}  // namespace
}  // namespace lumen_tally
