#pragma once
// The collection run's frame inputs of a replay, built once before a
// benchmark so that only the graph and its nodes are measured, and one pass
// of the graph over them.

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "lumen_tally/processor/bootstrap.hpp"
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

}  // namespace bench
