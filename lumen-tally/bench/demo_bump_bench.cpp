// The demolition and bump calculators over a real replay: each node's time
// and heap allocations, measured as the difference between a graph of their
// providers alone and the same graph with the node, over the same frame
// inputs. Each node allocates only when it appends an event or meets a new
// pair of players; steady frames should allocate nothing.
//
// Usage: lumen_tally_demo_bump_bench [replay file] [rounds]
// Without a file, the largest replay of the shared corpus is used.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/state_ids/live_play_state.hpp"
#include "measured_pass.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/bump.hpp"
#include "stats/calculators/demo.hpp"
#include "stats/calculators/fifty_fifty_state.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "lumen_tally/stats/frame_input.hpp"
#include "replay_file.hpp"

namespace {

using namespace lumen_tally;

enum class Extra { None, Demo, Bump };

struct PassFigures {
  double seconds = 0;
  std::uint64_t allocations = 0;
  std::size_t events = 0;
};

std::optional<PassFigures> timed_pass(const std::vector<FrameInput>& inputs, Extra extra) {
  AnalysisGraph graph;
  graph.declare_input_state<FrameInput>();
  for (NodeFactory make : {&make_provider_node<FrameInfo>, &make_provider_node<PlayerFrameState>,
                           &make_provider_node<FrameEventsState>, &make_provider_node<LivePlayState>,
                           &make_provider_node<FiftyFiftyState>}) {
    graph.add_node(make());
  }
  if (extra == Extra::Demo) graph.add_node(make_provider_node<DemoCalculator>());
  if (extra == Extra::Bump) graph.add_node(make_provider_node<BumpCalculator>());
  const std::optional<bench::MeasuredPass> pass = bench::measured_pass(graph, inputs);
  if (!pass) return std::nullopt;
  PassFigures figures{pass->seconds, pass->allocations, 0};
  if (extra == Extra::Demo) {
    figures.events = graph.find_state(state_type_id_v<DemoCalculator>)->as<DemoCalculator>()->events.size();
  }
  if (extra == Extra::Bump) {
    figures.events = graph.find_state(state_type_id_v<BumpCalculator>)->as<BumpCalculator>()->events.size();
  }
  return figures;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path path;
  std::optional<trovine::ParsedReplay> replay = bench::load_replay(argc, argv, path);
  if (!replay) return 1;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::optional<std::vector<FrameInput>> inputs = bench::frame_inputs(*replay);
  if (!inputs || inputs->empty()) return 1;

  std::vector<double> base_s, demo_s, bump_s;
  std::optional<PassFigures> base, demo, bump;
  for (int r = 0; r < rounds; ++r) {
    base = timed_pass(*inputs, Extra::None);
    demo = timed_pass(*inputs, Extra::Demo);
    bump = timed_pass(*inputs, Extra::Bump);
    if (!base || !demo || !bump) return 1;
    base_s.push_back(base->seconds);
    demo_s.push_back(demo->seconds);
    bump_s.push_back(bump->seconds);
  }
  const double frames = static_cast<double>(inputs->size());
  std::printf("demo_bump_bench: %s, %zu frame inputs, %d rounds (medians)\n", path.filename().string().c_str(),
              inputs->size(), rounds);
  std::printf("providers alone: %.2f ms\n", median(base_s) * 1e3);
  const auto report = [&](const char* name, const std::vector<double>& seconds, const PassFigures& with) {
    const double node_s = median(seconds) - median(base_s);
    const double allocations = static_cast<double>(with.allocations) - static_cast<double>(base->allocations);
    std::printf("%s node: %.3f ms (%.1f ns per frame); %zu events; %.0f heap allocations (%.4f per frame)\n", name,
                node_s * 1e3, node_s / frames * 1e9, with.events, allocations, allocations / frames);
  };
  report("demo", demo_s, *demo);
  report("bump", bump_s, *bump);
  return 0;
}
