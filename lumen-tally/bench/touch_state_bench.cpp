// The "touch_state" node over a real replay: its time per frame, as the best
// of several passes of a graph with the node less the best pass of a graph of
// its providers alone over the same frame inputs, and the touches it finds.
// The best of several passes keeps the figure steady on a busy machine.
//
// Usage: lumen_tally_touch_state_bench [replay file] [rounds]
// Without a file, the largest replay of the shared corpus is used.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "frame_inputs.hpp"
#include "stats/calculators/touch_state.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/state_ids/ball_frame_state.hpp"
#include "lumen_tally/stats/state_ids/frame_info.hpp"
#include "stats/state_ids/live_play_state.hpp"
#include "replay_file.hpp"

namespace {

using namespace lumen_tally;

struct Best {
  double seconds = std::numeric_limits<double>::infinity();
  std::size_t touches = 0;
};

// The best of `rounds` passes, each of a fresh graph.
std::optional<Best> best_pass(const std::vector<FrameInput>& inputs, bool with_touch_state, int rounds) {
  Best best;
  for (int r = 0; r < rounds; ++r) {
    AnalysisGraph graph;
    graph.declare_input_state<FrameInput>();
    for (NodeFactory make : {&make_provider_node<FrameInfo>, &make_provider_node<BallFrameState>,
                             &make_provider_node<PlayerFrameState>, &make_provider_node<FrameEventsState>,
                             &make_provider_node<LivePlayState>}) {
      graph.add_node(make());
    }
    if (with_touch_state) graph.add_node(make_provider_node<TouchState>());
    if (auto built = graph.build_analysis_graph(); !built) {
      std::fprintf(stderr, "build failed: %s\n", to_string(built.error()).c_str());
      return std::nullopt;
    }
    std::size_t touches = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const FrameInput& input : inputs) {
      const InputState states[] = {InputState::of(input)};
      if (Status s = graph.evaluate_frame(states); !s) {
        std::fprintf(stderr, "failed: %s\n", to_string(s.error()).c_str());
        return std::nullopt;
      }
      if (with_touch_state) touches += graph.find_state(state_type_id_v<TouchState>)->as<TouchState>()->touches.size();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best.seconds = std::min(best.seconds, seconds);
    best.touches = touches;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path path;
  std::optional<trovine::ParsedReplay> replay = bench::load_replay(argc, argv, path);
  if (!replay) return 1;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  std::optional<std::vector<FrameInput>> inputs = bench::frame_inputs(*replay);
  if (!inputs || inputs->empty()) return 1;
  const std::optional<Best> providers = best_pass(*inputs, false, rounds);
  const std::optional<Best> with_node = best_pass(*inputs, true, rounds);
  if (!providers || !with_node) return 1;
  const double frames = static_cast<double>(inputs->size());
  const double node_seconds = std::max(0.0, with_node->seconds - providers->seconds);
  std::printf("touch_state_bench: %s, %zu frame inputs, best of %d passes\n", path.filename().string().c_str(),
              inputs->size(), rounds);
  std::printf("providers alone: %.3f ms; with touch_state: %.3f ms\n", providers->seconds * 1e3,
              with_node->seconds * 1e3);
  std::printf("touch_state: %.0f ns per frame (%.3f ms in all), %zu touches\n", node_seconds / frames * 1e9,
              node_seconds * 1e3, with_node->touches);
  return 0;
}
