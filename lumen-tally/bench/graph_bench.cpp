// Frames per second of the analysis graph's own machinery over a 74-node
// graph of trivial nodes, and the heap allocations it makes per frame (global
// operator new is counted in this binary). Each node reads the frame input
// and two earlier nodes' states through the typed lookups, as real nodes do.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "allocation_counter.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "lumen_tally/stats/analysis_node.hpp"

namespace bench {
// Measures graph overhead with nodes that do almost no work. Each node N adds the frame number to
// the value of node N - 1 and XORs in that of node N / 2, so the graph has to order the nodes and
// serve typed lookups on every frame. The main function builds the graph, runs one uncounted
// frame, then times the rest and turns the allocation count into the exit code.
template <int N>
struct State {
  std::uint64_t value = 0;
};
struct Input {
  std::uint64_t frame = 0;
};
}  // namespace bench

namespace lumen_tally {
template <int N>
struct StateIdentity<bench::State<N>> {
  // Spells a distinct name for each N at compile time, since the id is made from it: N = 7 gives
  // bench::S07. Two digits are enough up to N = 99.
  static constexpr char path_chars[] = {'b', 'e', 'n', 'c', 'h', ':', ':', 'S', static_cast<char>('0' + N / 10),
                                        static_cast<char>('0' + N % 10), '\0'};
  static constexpr std::string_view type_name{path_chars, sizeof(path_chars) - 1};
  // Skips the seven characters of the bench:: prefix, leaving for example S07.
  static constexpr std::string_view node_name{path_chars + 7, 3};
  static constexpr bool has_provider = false;
  static constexpr StateTypeId id = make_state_type_id(type_name);
};
LUMEN_TALLY_INPUT_STATE_TYPE(bench::Input, "bench::Input");
}  // namespace lumen_tally

namespace bench {

using lumen_tally::AnalysisContext;
using lumen_tally::NodeDependency;
using lumen_tally::Status;

template <int N>
class Node final : public lumen_tally::MemberStateNode<State<N>> {
 public:
  // Must list every state that evaluate reads. Node 0 has only the input, and node 1 skips the N /
  // 2 entry because it would be State<0> again.
  std::vector<NodeDependency> dependencies() const override {
    std::vector<NodeDependency> deps{lumen_tally::dependency_on<Input>()};
    if constexpr (N > 0) deps.push_back(lumen_tally::dependency_on<State<N - 1>>());
    if constexpr (N > 1) deps.push_back(lumen_tally::dependency_on<State<N / 2>>());
    return deps;
  }
  // For frame 5, node 0 gives 5, node 1 gives 5 + 5 = 10, and node 2 gives (5 + 10) ^ 10 = 5. A
  // failed lookup is passed on as the node's own error.
  Status evaluate(const AnalysisContext& context) override {
    auto input = lumen_tally::get_state<Input>(context);
    if (!input) return lumen_tally::fail(std::move(input).error());
    std::uint64_t sum = (*input)->frame;
    if constexpr (N > 0) {
      auto previous = lumen_tally::get_state<State<N - 1>>(context);
      if (!previous) return lumen_tally::fail(std::move(previous).error());
      sum += (*previous)->value;
    }
    if constexpr (N > 1) {
      auto half = lumen_tally::get_state<State<N / 2>>(context);
      if (!half) return lumen_tally::fail(std::move(half).error());
      sum ^= (*half)->value;
    }
    this->state_.value = sum;
    return {};
  }
};

// The comma fold runs left to right, so with 74 nodes Ns = 0 adds Node<73> first and Ns = 73 adds
// Node<0> last.
template <int... Ns>
void add_nodes(lumen_tally::AnalysisGraph& graph, std::integer_sequence<int, Ns...>) {
  // Inserted last to first so that building has to reorder them.
  constexpr int count = sizeof...(Ns);
  (graph.add_node(std::make_unique<Node<count - 1 - Ns>>()), ...);
}

}  // namespace bench

int main() {
  constexpr int kNodes = 74;
  lumen_tally::AnalysisGraph graph;
  graph.declare_input_state<bench::Input>();
  bench::add_nodes(graph, std::make_integer_sequence<int, kNodes>{});
  if (auto built = graph.build_analysis_graph(); !built) {
    std::fprintf(stderr, "build failed: %s\n", lumen_tally::to_string(built.error()).c_str());
    return 1;
  }

  bench::Input input;
  // Made once and reused for all frames; the loop changes only input.frame, so input has to stay
  // alive as long as this array is used.
  const lumen_tally::InputState inputs[] = {lumen_tally::InputState::of(input)};
  // Warm-up frame: anything allocated once (the reused context) happens here.
  if (!graph.evaluate_frame(inputs)) return 1;

  constexpr std::uint64_t kFrames = 200000;
  // Read after the build and the warm-up frame, so that only repeated frames are counted.
  const std::uint64_t allocations_before = bench::allocations();
  const auto start = std::chrono::steady_clock::now();
  for (std::uint64_t frame = 0; frame < kFrames; ++frame) {
    input.frame = frame;
    if (auto s = graph.evaluate_frame(inputs); !s) {
      std::fprintf(stderr, "frame %llu failed: %s\n", static_cast<unsigned long long>(frame),
                   lumen_tally::to_string(s.error()).c_str());
      return 1;
    }
  }
  const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::uint64_t allocations = bench::allocations() - allocations_before;

  // The last node depends on all the others through the N - 1 chain, so its value as checksum
  // draws on the whole graph.
  const auto* last = graph.find_state(lumen_tally::state_type_id_v<bench::State<kNodes - 1>>)->as<bench::State<kNodes - 1>>();
  std::printf("graph_bench: %d nodes, %llu frames in %.3f s\n", kNodes, static_cast<unsigned long long>(kFrames),
              elapsed);
  std::printf("frames per second: %.0f\n", static_cast<double>(kFrames) / elapsed);
  std::printf("node evaluations per second: %.0f\n", static_cast<double>(kFrames) * kNodes / elapsed);
  std::printf("heap allocations per frame: %.3f (total %llu)\n", static_cast<double>(allocations) / kFrames,
              static_cast<unsigned long long>(allocations));
  std::printf("checksum: %llu\n", static_cast<unsigned long long>(last->value));
  // Exit code 2 means that the frames ran but allocated, which keeps it apart from 1 for a failed
  // build or frame.
  return allocations == 0 ? 0 : 2;
}
