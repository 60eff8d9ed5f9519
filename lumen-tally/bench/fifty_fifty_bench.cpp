// The fifty-fifty and beaten-to-ball calculators over a real replay: their
// time and heap allocations, measured as the difference between a graph of
// their providers alone and the same graph with the two nodes, over the
// same frame inputs. They allocate when they append an event (and when a
// player's motion history first grows to its 1.25 s); a frame in steady
// state should allocate nothing.
//
// Usage: lumen_tally_fifty_fifty_bench [replay file] [rounds]
// Without a file, the largest replay of the shared corpus is used.

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "frame_inputs.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/beaten_to_ball.hpp"
#include "stats/calculators/fifty_fifty.hpp"
#include "lumen_tally/stats/frame_input.hpp"
#include "stats/state_ids/touch_state.hpp"
#include "measured_pass.hpp"
#include "replay_file.hpp"

namespace {

using namespace lumen_tally;

struct Pass {
  double seconds = 0;
  std::uint64_t allocations = 0;
  std::size_t contests = 0;
  std::size_t beaten = 0;
};

std::optional<Pass> timed_pass(const std::vector<FrameInput>& inputs, bool with_nodes) {
  AnalysisGraph graph;
  graph.declare_input_state<FrameInput>();
  graph.add_node(make_provider_node<FiftyFiftyState>());
  graph.add_node(make_provider_node<TouchState>());
  if (with_nodes) {
    graph.add_node(make_provider_node<FiftyFiftyCalculator>());
    graph.add_node(make_provider_node<BeatenToBallCalculator>());
  }
  const std::optional<bench::MeasuredPass> measured = bench::measured_pass(graph, inputs);
  if (!measured) return std::nullopt;
  Pass pass;
  pass.seconds = measured->seconds;
  pass.allocations = measured->allocations;
  if (with_nodes) {
    pass.contests = graph.find_state(state_type_id_v<FiftyFiftyCalculator>)->as<FiftyFiftyCalculator>()->events.size();
    pass.beaten = graph.find_state(state_type_id_v<BeatenToBallCalculator>)->as<BeatenToBallCalculator>()->events.size();
  }
  return pass;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path path;
  std::optional<trovine::ParsedReplay> replay = bench::load_replay(argc, argv, path);
  if (!replay) return 1;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::optional<std::vector<FrameInput>> inputs = bench::frame_inputs(*replay);
  if (!inputs || inputs->empty()) return 1;

  const auto passes = bench::paired_passes(rounds, [&](bool with_nodes) { return timed_pass(*inputs, with_nodes); });
  if (!passes) return 1;
  const Pass& without = passes->without;
  const Pass& with = passes->with;
  const double frames = static_cast<double>(inputs->size());
  const double nodes_s = passes->with_seconds - passes->without_seconds;
  const double allocations = static_cast<double>(with.allocations) - static_cast<double>(without.allocations);
  const double events = static_cast<double>(with.contests + with.beaten);
  std::printf("fifty_fifty_bench: %s, %zu frame inputs, %d rounds (medians)\n", path.filename().string().c_str(),
              inputs->size(), rounds);
  std::printf("providers alone: %.2f ms; with both nodes: %.2f ms; the two nodes: %.3f ms (%.1f ns per frame)\n",
              passes->without_seconds * 1e3, passes->with_seconds * 1e3, nodes_s * 1e3, nodes_s / frames * 1e9);
  std::printf("contests: %zu; beaten-to-ball events: %zu\n", with.contests, with.beaten);
  std::printf("heap allocations of the two nodes: %.0f in the pass, %.4f per frame, %.2f per event\n", allocations,
              allocations / frames, events > 0 ? allocations / events : 0.0);
  return 0;
}
