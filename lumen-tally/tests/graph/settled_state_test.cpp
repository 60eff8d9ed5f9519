// States settled on read: a node leaves part of its state to the first read
// after an evaluate. Every way of reading a state (a reference's as<State>(),
// a context lookup, the graph's find_state) settles it first, once per
// evaluate, from the sources as they are at the read.

#include <gtest/gtest.h>

#include <memory>

#include "fake_nodes.hpp"
#include "lumen_tally/stats/frame_input.hpp"
#include "stats/module_state.hpp"

namespace graph_test {
namespace {

using lumen_tally::AnalysisContext;
using lumen_tally::StateRef;
using lumen_tally::state_type_id_v;

using Settled = Letter<'s'>;

// Its state's `evaluations` is the source's value at the read that settled
// it; `finishes` counts the settles that did work.
class SettledNode final : public lumen_tally::MemberStateNode<Settled> {
 public:
  explicit SettledNode(const int* source) : source_(source) { settle_state_on_read(); }
  Status evaluate(const AnalysisContext&) override {
    pending_ = true;
    return {};
  }
  int settles() const noexcept { return state_.finishes; }

 private:
  void settle_state() override {
    if (!pending_) return;
    pending_ = false;
    state_.evaluations = *source_;
    state_.finishes += 1;
  }
  const int* source_;
  bool pending_ = false;
};

TEST(SettledState, EveryReadPathSettlesOncePerEvaluateFromTheLatestSources) {
  int source = 1;
  SettledNode node(&source);
  const AnalysisContext none;
  const StateRef ref = node.state();
  EXPECT_TRUE(ref.settled_on_read());
  EXPECT_EQ(ref.type_id(), state_type_id_v<Settled>);

  // Nothing pending yet: a read does no work.
  ASSERT_NE(ref.as<Settled>(), nullptr);
  EXPECT_EQ(node.settles(), 0);

  // A read settles, a second read does not build again: a source that moved
  // after the read is not seen until the next evaluate.
  ASSERT_TRUE(node.evaluate(none));
  EXPECT_EQ(node.settles(), 0);
  EXPECT_EQ(ref.as<Settled>()->evaluations, 1);
  source = 2;
  EXPECT_EQ(ref.as<Settled>()->evaluations, 1);
  EXPECT_EQ(node.settles(), 1);

  // Evaluates in a row without a read: one settle, from the latest sources.
  ASSERT_TRUE(node.evaluate(none));
  source = 3;
  ASSERT_TRUE(node.evaluate(none));
  source = 4;
  ASSERT_TRUE(node.evaluate(none));
  EXPECT_EQ(node.settles(), 1);
  EXPECT_EQ(ref.as<Settled>()->evaluations, 4);
  EXPECT_EQ(node.settles(), 2);

  // A lookup in a context settles; peeking at the address does not.
  AnalysisContext context;
  context.state_map_insert(state_type_id_v<Settled>, node.state());
  source = 5;
  ASSERT_TRUE(node.evaluate(none));
  const Settled* peeked = context.find(state_type_id_v<Settled>)->unsettled_as<Settled>();
  EXPECT_EQ(peeked, ref.unsettled_as<Settled>());
  EXPECT_EQ(node.settles(), 2);
  auto found = lumen_tally::get_state<Settled>(context);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, peeked);
  EXPECT_EQ((*found)->evaluations, 5);
  EXPECT_EQ(node.settles(), 3);
  // A reference narrowed to another type is no read; settle() is one.
  source = 6;
  ASSERT_TRUE(node.evaluate(none));
  EXPECT_EQ(ref.as<Letter<'t'>>(), nullptr);
  EXPECT_EQ(node.settles(), 3);
  ref.settle();
  EXPECT_EQ(node.settles(), 4);
  EXPECT_EQ(ref.unsettled_as<Settled>()->evaluations, 6);
}

TEST(SettledState, TheGraphHandsOutSettlingReferences) {
  int source = 10;
  lumen_tally::AnalysisGraph graph;
  graph.declare_input_state<lumen_tally::FrameInput>();
  auto owned = std::make_unique<SettledNode>(&source);
  SettledNode& node = *owned;
  graph.add_node(std::move(owned));
  ASSERT_TRUE(graph.build_analysis_graph());
  const lumen_tally::FrameInput input;
  const lumen_tally::InputState inputs[] = {lumen_tally::InputState::of(input)};
  for (int frame = 0; frame < 3; ++frame) {
    source = 20 + frame;
    ASSERT_TRUE(graph.evaluate_frame(inputs));
  }
  EXPECT_EQ(node.settles(), 0);
  auto state = lumen_tally::builtin_module_state<Settled>(graph, "settled");
  ASSERT_TRUE(state);
  EXPECT_EQ((*state)->evaluations, 22);
  EXPECT_EQ(node.settles(), 1);
  const std::optional<StateRef> ref = graph.find_state(state_type_id_v<Settled>);
  ASSERT_TRUE(ref.has_value());
  EXPECT_TRUE(ref->settled_on_read());
  EXPECT_EQ(ref->as<Settled>()->evaluations, 22);
  EXPECT_EQ(node.settles(), 1);
}

TEST(SettledState, AnOrdinaryReferenceHasNoSettle) {
  Settled plain;
  const StateRef ref = StateRef::of(plain);
  EXPECT_FALSE(ref.settled_on_read());
  ref.settle();
  EXPECT_EQ(ref.as<Settled>(), &plain);
  EXPECT_EQ(ref.unsettled_as<Settled>(), &plain);
}

}  // namespace
}  // namespace graph_test
