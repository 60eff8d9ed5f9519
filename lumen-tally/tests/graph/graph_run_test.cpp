// Running a built graph: inputs, what each node can see in each pass, the
// first error ending a pass, the timeline-event stream check, and the
// module state accessors over the finished graph.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "fake_nodes.hpp"
#include "lumen_tally/processor/replay_meta.hpp"
#include "stats/module_state.hpp"
#include "lumen_tally/stats/state_ids/frame_input.hpp"

namespace graph_test {
namespace {

using lumen_tally::AnalysisGraph;
using lumen_tally::FrameInput;
using lumen_tally::InputState;

// Text for a state that a node asks for but cannot see in the current pass, in evaluate as in
// finish.
std::string missing_state(std::string_view path) {
  return graph_error("Missing state ", path, " in analysis context");
}

// Declaring FrameInput in SetUp gives it no value: a frame must still pass it if a node depends on
// it, as a fake does until its script's deps are replaced.
class GraphRun : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_fakes();
    graph.declare_input_state<FrameInput>();
  }
  AnalysisGraph graph;
};

TEST_F(GraphRun, InputChecksNameTheStatesInvolved) {
  graph.add_node(make_fake<'a'>());  // needs FrameInput
  ASSERT_TRUE(graph.build_analysis_graph());

  auto none = graph.evaluate_frame({});
  ASSERT_FALSE(none);
  EXPECT_EQ(error_text(none.error()),
            graph_error("Missing input state ", kFrameInputPath, " for evaluation"));

  // The same id twice: the later input's name, the earlier's, the later's.
  const InputState given = frame_input_state();
  // Two names for one state_type_id: the id decides that they clash, the names only fill the text.
  const InputState twice[] = {InputState{"first", given.state, given.state_type_id},
                              InputState{"second", given.state, given.state_type_id}};
  auto duplicate = graph.evaluate_frame(twice);
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(error_text(duplicate.error()), graph_error("Duplicate input states for second: first and second"));
  EXPECT_TRUE(call_log().empty()) << "no node runs when the inputs are wrong";

  // An undeclared extra input is accepted and visible.
  Letter<'u'> extra;
  scripts()['a'].evaluate_reads = {read<'u'>(), read_frame_input()};
  const InputState both[] = {given, InputState::of(extra)};
  EXPECT_TRUE(graph.evaluate_frame(both));
}

TEST_F(GraphRun, DeclaredInputThatNoNodeNeedsMayBeMissing) {
  // Without this the fake depends on FrameInput, and the empty input list below would be refused.
  scripts()['a'].deps = {};
  graph.add_node(make_fake<'a'>());
  EXPECT_TRUE(graph.evaluate_frame({})) << "evaluate builds the graph first";
  EXPECT_TRUE(graph.built());
}

TEST_F(GraphRun, NodeSeesOnlyStatesPublishedBeforeItInTheSamePass) {
  // Order a, b: b reads a and sees this frame's count; a reads b and fails,
  // on the second frame as well, although b's state exists since frame one.
  scripts()['b'].deps = {dep<'a'>(), lumen_tally::dependency_on<FrameInput>()};
  // The count tells which frame's a is seen: 1 in the first and 2 in the second, since a's
  // evaluate has run before b's each time.
  scripts()['b'].evaluate_reads = {[](const lumen_tally::AnalysisContext& context) -> lumen_tally::Status {
    auto a = lumen_tally::get_state<Letter<'a'>>(context);
    if (!a) return lumen_tally::fail(std::move(a).error());
    call_log().push_back("b saw a at " + std::to_string((*a)->evaluations));
    return {};
  }};
  graph.add_node(make_fake<'b'>());
  const InputState inputs[] = {frame_input_state()};
  ASSERT_TRUE(graph.evaluate_frame(inputs));
  ASSERT_TRUE(graph.evaluate_frame(inputs));
  EXPECT_EQ(call_log(), (std::vector<std::string>{"evaluate:a", "evaluate:b", "b saw a at 1", "evaluate:a",
                                                  "evaluate:b", "b saw a at 2"}));

  // a stands before b in the order, so in this third pass b has not published yet; its state from
  // the two earlier passes does not count.
  scripts()['a'].evaluate_reads = {read<'b'>()};
  auto later = graph.evaluate_frame(inputs);
  ASSERT_FALSE(later);
  EXPECT_EQ(error_text(later.error()), missing_state("tests::Sb"));
}

TEST_F(GraphRun, NodesStillSeeEachOtherWhenAFrameBringsEnoughInputsToGrowTheContext) {
  // The nodes' context slots are bound once; a frame whose extra inputs make
  // the table grow moves them, and the next frames must bind them again.
  scripts()['b'].deps = {dep<'a'>(), lumen_tally::dependency_on<FrameInput>()};
  std::string seen;
  scripts()['b'].evaluate_reads = {[&](const lumen_tally::AnalysisContext& context) -> lumen_tally::Status {
    auto a = lumen_tally::get_state<Letter<'a'>>(context);
    if (!a) return lumen_tally::fail(std::move(a).error());
    seen += std::to_string((*a)->evaluations);
    // p is the last of the extra inputs: "p" tells that the list arrived in a large frame, the
    // dash that it is gone again in a small one.
    seen += lumen_tally::get_state<Letter<'p'>>(context) ? "p " : "- ";
    return {};
  }};
  graph.add_node(make_fake<'b'>());
  // a and b are left out, as nodes provide them. These 14 letters and FrameInput make 15 inputs in
  // a large frame against one in a small frame.
  std::tuple<Letter<'c'>, Letter<'d'>, Letter<'e'>, Letter<'f'>, Letter<'g'>, Letter<'h'>, Letter<'i'>, Letter<'j'>,
             Letter<'k'>, Letter<'l'>, Letter<'m'>, Letter<'n'>, Letter<'o'>, Letter<'p'>>
      extras;
  const std::vector<InputState> many = std::apply(
      [](const auto&... letters) { return std::vector<InputState>{frame_input_state(), InputState::of(letters)...}; },
      extras);
  const InputState one[] = {frame_input_state()};
  ASSERT_TRUE(graph.evaluate_frame(one));
  ASSERT_TRUE(graph.evaluate_frame(many));
  // The large frame before this one makes the table grow; here b must still find a, now with count
  // 3, through a slot bound again.
  ASSERT_TRUE(graph.evaluate_frame(one));
  ASSERT_TRUE(graph.evaluate_frame(many));
  EXPECT_EQ(seen, "1- 2p 3- 4p ");
}

TEST_F(GraphRun, AnUndeclaredInputUnderANodesStateIdCoversItOnlyUntilTheNodePublishes) {
  // Order b, a, c: b reads a without depending on it, c depends on it. An
  // extra input under a's id is what b sees; from a's evaluate on, and in
  // every later frame, a's own state is, also after a frame that failed.
  const auto saw_a = [](std::string who) -> Read {
    // who is captured by value because the parameter is gone once saw_a returns. A missing state
    // is logged as "none" and the read still succeeds, so the pass goes on to the next node.
    return [who](const AnalysisContext& context) -> Status {
      auto a = lumen_tally::get_state<Letter<'a'>>(context);
      call_log().push_back(who + " saw " + (a ? std::to_string((*a)->evaluations) : std::string("none")));
      return {};
    };
  };
  scripts()['b'].evaluate_reads = {saw_a("b")};
  scripts()['c'].deps = {dep<'a'>()};
  scripts()['c'].evaluate_reads = {saw_a("c")};
  graph.add_node(make_fake<'b'>());
  graph.add_node(make_fake<'a'>());
  graph.add_node(make_fake<'c'>());
  Letter<'a'> cover;
  // a's own count runs from 1 to 5 here, so 100 can only come from the cover.
  cover.evaluations = 100;
  const InputState plain[] = {frame_input_state()};
  const InputState covered[] = {frame_input_state(), InputState::of(cover)};

  ASSERT_TRUE(graph.evaluate_frame(covered));
  ASSERT_TRUE(graph.evaluate_frame(plain));
  // This frame ends at a, after b has read the cover and before c runs, so it leaves one line, "b
  // saw 100". a still counts the failed evaluate, which is why c sees 4 and not 3 in the next
  // frame.
  scripts()['a'].fail_evaluate = true;
  ASSERT_FALSE(graph.evaluate_frame(covered));
  scripts()['a'].fail_evaluate = false;
  ASSERT_TRUE(graph.evaluate_frame(plain));
  ASSERT_TRUE(graph.evaluate_frame(plain));

  std::vector<std::string> seen;
  for (const std::string& line : call_log())
    if (line.find(" saw ") != std::string::npos) seen.push_back(line);
  EXPECT_EQ(seen, (std::vector<std::string>{"b saw 100", "c saw 1", "b saw none", "c saw 2", "b saw 100",
                                            "b saw none", "c saw 4", "b saw none", "c saw 5"}));
}

TEST_F(GraphRun, FirstFailureEndsEachPass) {
  scripts()['b'].deps = {dep<'a'>()};
  scripts()['c'].deps = {dep<'b'>()};
  // Only c is added; the factories along the chain supply b and a, giving the order a, b, c with
  // the failing node in the middle.
  graph.add_node(make_fake<'c'>());
  ASSERT_TRUE(graph.build_analysis_graph());
  const InputState inputs[] = {frame_input_state()};

  scripts()['b'].fail_evaluate = true;
  auto evaluated = graph.evaluate_frame(inputs);
  ASSERT_FALSE(evaluated);
  EXPECT_TRUE(evaluated.error().is<lumen_tally::error_kind::NoGameActor>()) << "node errors pass unchanged";

  scripts()['b'].fail_meta = true;
  EXPECT_FALSE(graph.apply_replay_meta(lumen_tally::ReplayMeta{}));

  // c comes after b, so its state is not visible in b's finish and the read fails. In the log
  // below c appears in none of the three passes, while b's entry is written before it fails.
  scripts()['b'].finish_reads = {read<'c'>()};
  EXPECT_FALSE(graph.finish_nodes());
  EXPECT_EQ(call_log(), (std::vector<std::string>{"evaluate:a", "evaluate:b", "meta:a", "meta:b", "finish:a",
                                                  "finish:b"}));
}

TEST_F(GraphRun, FinishSeesEarlierNodesButNoInputs) {
  scripts()['b'].deps = {dep<'a'>()};
  scripts()['b'].finish_reads = {read<'a'>()};
  graph.add_node(make_fake<'b'>());
  const InputState inputs[] = {frame_input_state()};
  ASSERT_TRUE(graph.evaluate_frame(inputs));
  ASSERT_TRUE(graph.finish_nodes());

  scripts()['b'].finish_reads = {read_frame_input()};
  // A second finish pass over the same graph: the input that the last frame brought has not been
  // carried into it.
  auto finished = graph.finish_nodes();
  ASSERT_FALSE(finished);
  EXPECT_EQ(error_text(finished.error()), missing_state(kFrameInputPath));
}

TEST_F(GraphRun, StateOfAnotherDynamicTypeCountsAsMissing) {
  // The raw node claims Letter<'x'> but hands out a Letter<'y'>.
  Letter<'y'> wrong;
  graph.add_node(std::make_unique<RawNode>("x", lumen_tally::state_type_id_v<Letter<'x'>>, "tests::Sx",
                                           lumen_tally::StateRef::of(wrong)));
  // The build goes by the id the raw node claims, so this dependency is met; the wrong type shows
  // up only when b reads the state.
  scripts()['b'].deps = {dep_without_factory<'x'>()};
  scripts()['b'].evaluate_reads = {read<'x'>()};
  graph.add_node(make_fake<'b'>());
  auto evaluated = graph.evaluate_frame({});
  ASSERT_FALSE(evaluated);
  EXPECT_EQ(error_text(evaluated.error()), missing_state("tests::Sx"));

  EXPECT_FALSE(graph.find_state(lumen_tally::state_type_id_v<Letter<'x'>>));
  auto module = lumen_tally::builtin_module_state<Letter<'x'>>(graph, "touch");
  ASSERT_FALSE(module);
  EXPECT_EQ(error_text(module.error()), "missing analysis-node state for builtin stats module 'touch'");
}

TEST_F(GraphRun, FindStateStopsAtTheFirstProviderEvenWhenItLies) {
  // Unbuilt, so two providers of Letter<'x'> may sit side by side.
  Letter<'y'> wrong;
  // Building would refuse the two providers as duplicates, so find_state is asked on a graph that
  // was never built.
  AnalysisGraph unbuilt;
  unbuilt.add_node(std::make_unique<RawNode>("liar", lumen_tally::state_type_id_v<Letter<'x'>>, "tests::Sx",
                                             lumen_tally::StateRef::of(wrong)));
  unbuilt.add_node(make_fake<'x'>());
  // The search stops at the first node that claims the id, finds a Letter<'y'> there and gives up,
  // without trying the matching x behind it.
  EXPECT_FALSE(unbuilt.find_state(lumen_tally::state_type_id_v<Letter<'x'>>));
}

TEST_F(GraphRun, ModuleStateNamesTheModuleAsRequested) {
  scripts()['b'].deps = {dep<'a'>()};
  graph.add_node(make_fake<'b'>());
  const InputState inputs[] = {frame_input_state()};
  ASSERT_TRUE(graph.evaluate_frame(inputs));
  ASSERT_TRUE(graph.finish_nodes());

  auto a = lumen_tally::builtin_module_state<Letter<'a'>>(graph, "core");
  ASSERT_TRUE(a);
  EXPECT_EQ((*a)->evaluations, 1);
  EXPECT_EQ((*a)->finishes, 1);
  // No node provides z. The lookup goes by the state's type, so even "core" fails, which has just
  // served a; the module name only fills the text.
  for (std::string_view module : {"flip_reset", "core", ""}) {
    auto missing = lumen_tally::builtin_module_state<Letter<'z'>>(graph, module);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().is<lumen_tally::error_kind::CallbackError>());
    EXPECT_EQ(error_text(missing.error()),
              "missing analysis-node state for builtin stats module '" + std::string(module) + "'");
  }
}

}  // namespace
}  // namespace graph_test
