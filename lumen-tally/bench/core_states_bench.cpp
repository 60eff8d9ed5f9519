// The per-frame core state nodes (frame info, gameplay, ball, players,
// controls, frame events, live play, height bands) through the analysis graph
// over a real replay: frames per second and heap allocations per frame once
// the first pass has sized every state.
//
// The frame inputs are built once beforehand, so only the nodes and the
// graph are measured.
//
// Usage: lumen_tally_core_states_bench [replay file] [rounds]
// Without a file, the largest replay of the shared corpus is used.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "allocation_counter.hpp"
#include "frame_inputs.hpp"
#include "processor/bootstrap.hpp"
#include "lumen_tally/processor/frame_input_source.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/player_vertical_state.hpp"
#include "lumen_tally/stats/frame_input.hpp"
#include "lumen_tally/stats/frame_input/player_control_state.hpp"
#include "stats/state_ids/ball_frame_state.hpp"
#include "lumen_tally/stats/state_ids/frame_info.hpp"
#include "replay_file.hpp"

using namespace lumen_tally;
using bench::frame_inputs;
using bench::run_pass;

int main(int argc, char** argv) {
  std::filesystem::path path;
  std::optional<trovine::ParsedReplay> replay = bench::load_replay(argc, argv, path);
  if (!replay) return 1;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  std::optional<std::vector<FrameInput>> inputs = frame_inputs(*replay);
  if (!inputs || inputs->empty()) return 1;

  AnalysisGraph graph;
  graph.declare_input_state<FrameInput>();
  // The two derived states and the copies that nothing here depends on; the
  // build adds the remaining providers.
  for (NodeFactory make : {&make_provider_node<LivePlayState>, &make_provider_node<PlayerVerticalState>,
                           &make_provider_node<FrameInfo>, &make_provider_node<BallFrameState>,
                           &make_provider_node<PlayerControlState>}) {
    graph.add_node(make());
  }
  if (auto built = graph.build_analysis_graph(); !built) {
    std::fprintf(stderr, "build failed: %s\n", to_string(built.error()).c_str());
    return 1;
  }
  // Warm-up pass: every state grows to the replay's largest frame here.
  if (!run_pass(graph, *inputs)) return 1;

  const std::uint64_t allocations_before = bench::allocations();
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    if (!run_pass(graph, *inputs)) return 1;
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::uint64_t allocations = bench::allocations() - allocations_before;
  const double frames = static_cast<double>(inputs->size()) * rounds;

  const auto* live = graph.find_state(state_type_id_v<LivePlayState>)->as<LivePlayState>();
  std::printf("core_states_bench: %s, %zu frame inputs, %zu nodes, %d rounds in %.3f s\n",
              path.filename().string().c_str(), inputs->size(), graph.node_count(), rounds, elapsed);
  std::printf("frames per second: %.0f (%.2f us per frame)\n", frames / elapsed, elapsed / frames * 1e6);
  std::printf("heap allocations per frame: %.3f (total %llu)\n", static_cast<double>(allocations) / frames,
              static_cast<unsigned long long>(allocations));
  std::printf("last phase: %s\n", std::string(live_play_phase_name(live->phase)).c_str());
  return 0;
}
