#pragma once
// The collection run's frame inputs of a replay, built once before a
// benchmark so that only the graph and its nodes are measured, and one pass
// of the graph over them.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "processor/bootstrap.hpp"
#include "lumen_tally/processor/frame_input_source.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "lumen_tally/stats/frame_input.hpp"
#include "trovine/replay.hpp"

namespace bench {

using namespace lumen_tally;

// The collection run's inputs for every frame with a time.
inline std::optional<std::vector<FrameInput>> frame_inputs(const trovine::ParsedReplay& replay) {
  auto boot = bootstrap_processor(replay);
  if (!boot) {
    std::fprintf(stderr, "bootstrap failed: %s\n", to_string(boot.error()).c_str());
    return std::nullopt;
  }
  const auto& frames = replay.network_frames->frames;
  std::vector<FrameInput> inputs;
  inputs.reserve(frames.size());
  FrameEventsCursor cursor;
  std::optional<float> previous_time;
  const ProcessorInputSource source(*boot);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (Status step = process_frame(*boot, frames[i], i); !step) {
      std::fprintf(stderr, "frame %zu failed: %s\n", i, to_string(step.error()).c_str());
      return std::nullopt;
    }
    if (std::isnan(frames[i].time)) continue;
    FrameEventsState events = collect_frame_events(source, cursor, build_demolition_pairs(source));
    const float dt = frame_time_step(frames[i].time, previous_time);
    previous_time = frames[i].time;
    inputs.push_back(build_frame_input(source, i, frames[i].time, dt, std::move(events)));
  }
  return inputs;
}

inline bool run_pass(AnalysisGraph& graph, const std::vector<FrameInput>& inputs) {
  for (const FrameInput& input : inputs) {
    const InputState states[] = {InputState::of(input)};
    if (Status s = graph.evaluate_frame(states); !s) {
      std::fprintf(stderr, "frame %llu failed: %s\n", static_cast<unsigned long long>(input.frame_number),
                   to_string(s.error()).c_str());
      return false;
    }
  }
  return true;
}

// A node's cost as the difference of two graphs over the same inputs: `run`
// (bool with_node) -> std::optional<Pass>, where Pass has `seconds`, is
// called without and with the node for each round. The last passes of each
// kind are kept, with the median times.
template <class Pass>
struct PairedPasses {
  Pass without;
  Pass with;
  double without_seconds = 0;  // medians
  double with_seconds = 0;
};

template <class Run>
auto paired_passes(int rounds, Run&& run) -> std::optional<PairedPasses<typename decltype(run(false))::value_type>> {
  using Pass = typename decltype(run(false))::value_type;
  std::vector<double> without_s, with_s;
  PairedPasses<Pass> out;
  for (int r = 0; r < rounds; ++r) {
    std::optional<Pass> without = run(false);
    std::optional<Pass> with = run(true);
    if (!without || !with) return std::nullopt;
    without_s.push_back(without->seconds);
    with_s.push_back(with->seconds);
    out.without = *without;
    out.with = *with;
  }
  std::sort(without_s.begin(), without_s.end());
  std::sort(with_s.begin(), with_s.end());
  out.without_seconds = without_s[without_s.size() / 2];
  out.with_seconds = with_s[with_s.size() / 2];
  return out;
}

}  // namespace bench
