#pragma once
// Prints a graph's per-node profile: every node's evaluate time, slowest
// first, per frame, and its heap allocations per frame.

#include <algorithm>
#include <cstdio>
#include <vector>

#include "lumen_tally/stats/analysis_graph.hpp"

namespace bench {

inline void print_node_profile(std::vector<lumen_tally::AnalysisGraph::NodeTime> profile) {
  std::sort(profile.begin(), profile.end(), [](const auto& a, const auto& b) { return a.nanoseconds > b.nanoseconds; });
  std::uint64_t total = 0;
  for (const auto& node : profile) total += node.nanoseconds;
  std::printf("per-node evaluate time (profiled run; all nodes %.3f ms):\n", static_cast<double>(total) / 1e6);
  for (const auto& node : profile) {
    const double calls = node.calls ? static_cast<double>(node.calls) : 1.0;
    std::printf("  %-28.*s %9.3f ms  %7.1f ns/frame  %6.3f allocations/frame\n", static_cast<int>(node.name.size()),
                node.name.data(), static_cast<double>(node.nanoseconds) / 1e6,
                static_cast<double>(node.nanoseconds) / calls, static_cast<double>(node.allocations) / calls);
  }
}

}  // namespace bench
