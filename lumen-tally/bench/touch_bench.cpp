// The touch calculator over a real replay: its time and heap allocations,
// measured as the difference between a graph of its providers alone and the
// same graph with the "touch" node, over the same frame inputs. The
// calculator allocates when it appends an event (the event's tags, and the
// follow-ups it opens); frames without a touch should allocate nothing.
//
// Usage: lumen_tally_touch_bench [replay file] [rounds]
// Without a file, the largest replay of the shared corpus is used.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "processor/bootstrap.hpp"
#include "lumen_tally/processor/frame_input_source.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/fifty_fifty_state.hpp"
#include "stats/calculators/player_vertical_state.hpp"
#include "stats/calculators/possession_state.hpp"
#include "stats/calculators/touch.hpp"
#include "lumen_tally/stats/frame_input.hpp"
#include "frame_inputs.hpp"
#include "measured_pass.hpp"
#include "replay_file.hpp"

namespace {

using namespace lumen_tally;

struct PassFigures {
  double seconds = 0;
  std::uint64_t allocations = 0;
  std::size_t events = 0;
  std::size_t revised = 0;
};

// One pass of a fresh graph over every input.
std::optional<PassFigures> timed_pass(const std::vector<FrameInput>& inputs, bool with_touch) {
  AnalysisGraph graph;
  graph.declare_input_state<FrameInput>();
  for (NodeFactory make : {&make_provider_node<PlayerVerticalState>, &make_provider_node<PossessionState>,
                           &make_provider_node<FiftyFiftyState>}) {
    graph.add_node(make());
  }
  if (with_touch) graph.add_node(make_provider_node<TouchCalculator>());
  const std::optional<bench::MeasuredPass> measured = bench::measured_pass(graph, inputs);
  if (!measured) return std::nullopt;
  PassFigures figures;
  figures.seconds = measured->seconds;
  figures.allocations = measured->allocations;
  if (with_touch) {
    const auto* touch = graph.find_state(state_type_id_v<TouchCalculator>)->as<TouchCalculator>();
    figures.events = touch->events.size();
    figures.revised = touch->revised_events.size();
  }
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path path;
  std::optional<trovine::ParsedReplay> replay = bench::load_replay(argc, argv, path);
  if (!replay) return 1;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::optional<std::vector<FrameInput>> inputs = bench::frame_inputs(*replay);
  if (!inputs || inputs->empty()) return 1;

  const auto passes = bench::paired_passes(rounds, [&](bool with_touch) { return timed_pass(*inputs, with_touch); });
  if (!passes) return 1;
  const PassFigures& without = passes->without;
  const PassFigures& with = passes->with;
  const double frames = static_cast<double>(inputs->size());
  const double touch_s = passes->with_seconds - passes->without_seconds;
  const double touch_allocations = static_cast<double>(with.allocations) - static_cast<double>(without.allocations);
  std::printf("touch_bench: %s, %zu frame inputs, %d rounds (medians)\n", path.filename().string().c_str(),
              inputs->size(), rounds);
  std::printf("providers alone: %.2f ms; with the touch node: %.2f ms; touch node: %.3f ms (%.1f ns per frame)\n",
              passes->without_seconds * 1e3, passes->with_seconds * 1e3, touch_s * 1e3,
              touch_s / frames * 1e9);
  std::printf("touch events: %zu; revisions listed: %zu\n", with.events, with.revised);
  std::printf("touch node heap allocations: %.0f in the pass, %.3f per frame, %.2f per event\n", touch_allocations,
              touch_allocations / frames,
              with.events > 0 ? touch_allocations / static_cast<double>(with.events) : 0.0);
  return 0;
}
