// The contact states (touch, possession, fifty-fifty, backboard bounce, roof
// carries) with the core states they read, through the analysis graph over a
// real replay: frames per second and heap allocations per frame after a
// warm-up pass.
//
// Usage: lumen_tally_contact_states_bench [replay file] [rounds]
// Without a file, the largest replay of the shared corpus is used.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "allocation_counter.hpp"
#include "frame_inputs.hpp"
#include "stats/calculators/backboard_bounce.hpp"
#include "stats/calculators/continuous_ball_control.hpp"
#include "stats/calculators/fifty_fifty_state.hpp"
#include "stats/calculators/touch_state.hpp"
#include "replay_file.hpp"

using namespace lumen_tally;

int main(int argc, char** argv) {
  std::filesystem::path path;
  std::optional<trovine::ParsedReplay> replay = bench::load_replay(argc, argv, path);
  if (!replay) return 1;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  std::optional<std::vector<FrameInput>> inputs = bench::frame_inputs(*replay);
  if (!inputs || inputs->empty()) return 1;

  AnalysisGraph graph;
  graph.declare_input_state<FrameInput>();
  graph.add_node(make_provider_node<FiftyFiftyState>());  // brings touch and possession state
  graph.add_node(make_provider_node<BackboardBounceState>());
  graph.add_node(make_provider_node<ContinuousBallControlState>());
  if (auto built = graph.build_analysis_graph(); !built) {
    std::fprintf(stderr, "build failed: %s\n", to_string(built.error()).c_str());
    return 1;
  }
  if (!bench::run_pass(graph, *inputs)) return 1;

  std::size_t touches = 0;
  const auto* touch = graph.find_state(state_type_id_v<TouchState>)->as<TouchState>();
  const std::uint64_t allocations_before = bench::allocations();
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    for (const FrameInput& input : *inputs) {
      const InputState states[] = {InputState::of(input)};
      if (Status s = graph.evaluate_frame(states); !s) {
        std::fprintf(stderr, "failed: %s\n", to_string(s.error()).c_str());
        return 1;
      }
      touches += touch->touches.size();
    }
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::uint64_t allocations = bench::allocations() - allocations_before;
  const double frames = static_cast<double>(inputs->size()) * rounds;
  std::printf("contact_states_bench: %s, %zu frame inputs, %zu nodes, %d rounds in %.3f s\n",
              path.filename().string().c_str(), inputs->size(), graph.node_count(), rounds, elapsed);
  std::printf("frames per second: %.0f (%.2f us per frame)\n", frames / elapsed, elapsed / frames * 1e6);
  std::printf("heap allocations per frame: %.3f (total %llu, %zu touches)\n",
              static_cast<double>(allocations) / frames, static_cast<unsigned long long>(allocations), touches);
  return 0;
}
