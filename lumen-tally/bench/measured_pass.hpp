#pragma once
// One timed pass of a graph over prepared frame inputs, with its heap
// allocations counted.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "allocation_counter.hpp"
#include "frame_inputs.hpp"

namespace bench {

struct MeasuredPass {
  double seconds = 0;
  std::uint64_t allocations = 0;
};

// Builds the graph and runs one pass, timing it and counting its heap
// allocations.
inline std::optional<MeasuredPass> measured_pass(AnalysisGraph& graph, const std::vector<FrameInput>& inputs) {
  if (auto built = graph.build_analysis_graph(); !built) {
    std::fprintf(stderr, "build failed: %s\n", to_string(built.error()).c_str());
    return std::nullopt;
  }
  const std::uint64_t before = allocations();
  const auto start = std::chrono::steady_clock::now();
  if (!run_pass(graph, inputs)) return std::nullopt;
  MeasuredPass pass;
  pass.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  pass.allocations = allocations() - before;
  return pass;
}

}  // namespace bench
