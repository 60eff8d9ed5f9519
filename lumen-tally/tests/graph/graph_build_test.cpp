// Building the analysis graph: completion through default factories, the
// depth-first order, and every build error with its exact text.

#include <gtest/gtest.h>

#include "fake_nodes.hpp"
#include "lumen_tally/stats/state_ids/frame_input.hpp"

namespace graph_test {
namespace {

using lumen_tally::AnalysisGraph;
using lumen_tally::FrameInput;

// A new fixture, and so an empty graph, is made for each test. The fakes' scripts are reached
// through scripts() and are no member of it, so SetUp resets them to keep one test's scripts out
// of the next.
class GraphBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_fakes();
    // With FrameInput declared, a dependency on it is met by the input itself and adds no provider
    // node to the order.
    graph.declare_input_state<FrameInput>();
  }
  // Returns the text of the expected build failure. EXPECT is used because the ASSERT macros need
  // a void function. The early return keeps error() from being read on a success, and "<built>"
  // then fails the caller's comparison as well.
  std::string build_error() {
    auto built = graph.build_analysis_graph();
    EXPECT_FALSE(built);
    if (built) return "<built>";
    EXPECT_TRUE(built.error().is<lumen_tally::error_kind::CallbackError>());
    return error_text(built.error());
  }
  AnalysisGraph graph;
};

TEST_F(GraphBuild, CompletesMissingProvidersAndOrdersDepthFirst) {
  // a needs b and c; b and c both need d, which needs a further e: one d, one
  // e, created in later passes, then ordered after their providers.
  scripts()['a'].deps = {dep<'b'>(), dep<'c'>()};
  scripts()['b'].deps = {dep<'d'>()};
  scripts()['c'].deps = {dep<'d'>(), lumen_tally::dependency_on<FrameInput>()};
  scripts()['d'].deps = {dep<'e'>()};
  graph.add_node(make_fake<'a'>());
  ASSERT_TRUE(graph.build_analysis_graph());
  EXPECT_TRUE(graph.built());
  // The walk goes a, b, d, e and places a node once its providers are placed: e, d, b. Back in a
  // it takes c, whose d is already there, then a itself.
  EXPECT_EQ(node_names(graph), (std::vector<std::string>{"e", "d", "b", "c", "a"}));
}

TEST_F(GraphBuild, SharedMissingDependencyOfTwoRootsGetsOneProviderOrderedByInsertion) {
  // Roots x then y both need z (with a factory); y also needs w, inserted
  // after y. Order: the first root's providers, the root, then the rest.
  scripts()['x'].deps = {dep<'z'>()};
  scripts()['y'].deps = {dep<'w'>(), dep<'z'>()};
  graph.add_node(make_fake<'x'>());
  graph.add_node(make_fake<'y'>());
  graph.add_node(make_fake<'w'>());
  ASSERT_TRUE(graph.build_analysis_graph());
  // x pulls in z before itself. y then asks for w, which moves ahead of y, and for z, which x has
  // already placed.
  EXPECT_EQ(node_names(graph), (std::vector<std::string>{"z", "x", "w", "y"}));
}

TEST_F(GraphBuild, BuildingABuiltGraphKeepsTheOrderAndAddingANodeRebuildsFromIt) {
  scripts()['a'].deps = {dep<'b'>()};
  graph.add_node(make_fake<'a'>());
  ASSERT_TRUE(graph.build_analysis_graph());
  ASSERT_EQ(node_names(graph), (std::vector<std::string>{"b", "a"}));
  ASSERT_TRUE(graph.build_analysis_graph());
  EXPECT_EQ(node_names(graph), (std::vector<std::string>{"b", "a"}));

  // c needs a: after it. A redeclared input changes nothing; a new one does.
  scripts()['c'].deps = {dep<'a'>(nullptr)};
  graph.add_node(make_fake<'c'>());
  EXPECT_FALSE(graph.built());
  ASSERT_TRUE(graph.build_analysis_graph());
  EXPECT_EQ(node_names(graph), (std::vector<std::string>{"b", "a", "c"}));
  graph.declare_input_state<FrameInput>();
  EXPECT_TRUE(graph.built());
  // A new input can meet a dependency or clash with a node that provides the same state, so the
  // finished order no longer counts.
  graph.declare_input_state<Letter<'q'>>();
  EXPECT_FALSE(graph.built());
}

TEST_F(GraphBuild, CycleTextNamesThePathFromTheTopLevelStart) {
  scripts()['a'].deps = {dep_without_factory<'b'>()};
  scripts()['b'].deps = {dep_without_factory<'c'>()};
  scripts()['c'].deps = {dep_without_factory<'b'>()};
  graph.add_node(make_fake<'a'>());
  graph.add_node(make_fake<'b'>());
  graph.add_node(make_fake<'c'>());
  // a is not part of the loop, yet the text starts there: it gives the path from where the walk
  // began to the second meeting with b.
  EXPECT_EQ(build_error(), graph_error("Cycle detected in analysis node graph: a -> b -> c -> b"));
  EXPECT_FALSE(graph.built());
}

TEST_F(GraphBuild, SelfDependencyIsACycle) {
  // a provides the state it asks for, so the walk meets a again while a still waits for its
  // providers.
  scripts()['a'].deps = {dep<'a'>()};
  graph.add_node(make_fake<'a'>());
  EXPECT_EQ(build_error(), graph_error("Cycle detected in analysis node graph: a -> a"));
}

TEST_F(GraphBuild, ProviderConflictsNameBothParties) {
  Letter<'a'> impostor_state;
  graph.add_node(make_fake<'a'>());
  graph.add_node(std::make_unique<RawNode>("other", lumen_tally::state_type_id_v<Letter<'a'>>, "tests::Sa",
                                           lumen_tally::StateRef::of(impostor_state)));
  EXPECT_EQ(build_error(), graph_error("Duplicate providers for state tests::Sa: 'a' and 'other'"));
}

TEST_F(GraphBuild, NodeProvidingADeclaredInputIsADuplicateProvider) {
  graph.add_node(make_fake<'a'>());
  // SetUp declared FrameInput, so this node competes with the input and not with another node; the
  // text puts no quotes around the input side.
  graph.add_node(std::make_unique<RawNode>("frame_input_maker", lumen_tally::state_type_id_v<FrameInput>,
                                           kFrameInputPath, frame_input_state().state));
  EXPECT_EQ(build_error(),
            graph_error("Duplicate providers for input state ", kFrameInputPath, ": input and 'frame_input_maker'"));
}

TEST_F(GraphBuild, FactoryThatBuildsAnotherStateFailsAndNodesOfEarlierPassesStay) {
  // Pass 1 creates b; pass 2 asks b's dependency factory for c and gets d.
  scripts()['a'].deps = {dep<'b'>()};
  // make_fake<'d'> is handed over as the factory for c. What the returned node provides is
  // compared with what was asked for, so d is refused and only a and b remain.
  scripts()['b'].deps = {dep<'c'>(&make_fake<'d'>)};
  graph.add_node(make_fake<'a'>());
  EXPECT_EQ(build_error(), graph_error("Default factory for tests::Sc returned node 'd' providing tests::Sd"));
  EXPECT_EQ(node_names(graph), (std::vector<std::string>{"a", "b"}));
}

TEST_F(GraphBuild, DependencyThatNothingProvidesNamesTheNodeAndTheState) {
  struct Case {
    const char* what;
    bool declare_frame_input;
    std::vector<NodeDependency> deps;
    std::string_view missing;
  };
  const std::vector<Case> cases = {
      {"default dependency on an undeclared FrameInput", false, {lumen_tally::dependency_on<FrameInput>()},
       kFrameInputPath},
      {"dependency without a factory", true, {dep_without_factory<'b'>()}, "tests::Sb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_fakes();
    // The fixture's graph already declares FrameInput, which would satisfy the first case, so each
    // case builds its own.
    AnalysisGraph fresh;
    if (c.declare_frame_input) fresh.declare_input_state<FrameInput>();
    scripts()['a'].deps = c.deps;
    fresh.add_node(make_fake<'a'>());
    auto built = fresh.build_analysis_graph();
    ASSERT_FALSE(built);
    EXPECT_EQ(error_text(built.error()),
              graph_error("Node 'a' depends on missing state ", c.missing));
    EXPECT_EQ(fresh.node_count(), 1u) << "a dependency without factory creates nothing";
  }
}

TEST_F(GraphBuild, EmptyGraphBuildsEvaluatesAndFinishes) {
  AnalysisGraph empty = lumen_tally::analysis_graph_new();
  ASSERT_TRUE(empty.build_analysis_graph());
  // No node needs an input, so an empty input list is enough.
  ASSERT_TRUE(empty.evaluate_frame({}));
  ASSERT_TRUE(empty.finish_nodes());
}

}  // namespace
}  // namespace graph_test
