// The expected-goals nodes over one replay with threat views (default: the
// largest such replay of the shared corpus): each node's time and heap
// allocations per frame in a collection run that requests the module, and
// the network alone:
// time and heap allocations of one calibrated evaluation (two passes).
//
// Usage: lumen_tally_expected_goals_bench [replay file]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "allocation_counter.hpp"
#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/expected_goals_model.hpp"
#include "lumen_tally/stats/calculators/threat_features.hpp"
#include "trovine/replay.hpp"

namespace {

// Looks for the first candidate replay whose collection run produces threat views, reports on it
// and stops there. A file that can't be read or decoded, or that gives no views, is passed over,
// while a failed collection run ends the program with 1. Callbacks set before the run fill the
// view count, one sample view and the node profile; the sample then feeds the timed loop over the
// network.
std::optional<trovine::ParsedReplay> parse(const std::filesystem::path& path) {
  auto bytes = trovine::read_file_bytes(path.string());
  if (!bytes) return std::nullopt;
  auto parsed = trovine::parse_replay_bytes(trovine::ParseOptions::from_policy_word(*bytes, trovine::kFullParsePolicyWord));
  if (!parsed || !parsed->network_frames) return std::nullopt;
  return std::move(*parsed);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> candidates;
  if (argc > 1) {
    candidates.emplace_back(argv[1]);
  } else {
    std::error_code ec;
    // The error code turns a folder that can't be opened into an empty range instead of an
    // exception, so the run falls through to the message at the end.
    for (const auto& entry : std::filesystem::directory_iterator(CORVANE_REPLAY_DIR, ec)) {
      if (entry.path().extension() == ".replay") candidates.push_back(entry.path());
    }
    // Largest first, as the loop below stops at the first replay with views.
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
      return std::filesystem::file_size(a) > std::filesystem::file_size(b);
    });
  }
  for (const auto& path : candidates) {
    std::optional<trovine::ParsedReplay> parsed = parse(path);
    if (!parsed) continue;
    lumen_tally::CollectOptions options;
    options.modules = {"expected_goals"};
    options.profile_nodes = true;
    options.allocation_count = &bench::allocations;
    std::vector<lumen_tally::AnalysisGraph::NodeTime> profile;
    std::uint64_t views = 0;
    std::optional<lumen_tally::ThreatView> sample;
    options.after_frame = [&](std::uint64_t, const lumen_tally::AnalysisGraph& graph) {
      const auto ref = graph.find_state(lumen_tally::state_type_id_v<lumen_tally::ThreatFeaturesState>);
      const auto* features = ref ? ref->as<lumen_tally::ThreatFeaturesState>() : nullptr;
      // Frames without a current view are left out of the count, so views can be lower than the
      // number of frames evaluated.
      if (features == nullptr || !features->current) return;
      ++views;
      if (!sample) {
        sample.emplace();
        // Keeps the first kThreatViewSize values of the first such frame, copied so that they can
        // be used once the run is over.
        std::copy(features->current->begin(), features->current->begin() + lumen_tally::kThreatViewSize,
                  sample->begin());
      }
    };
    options.on_finished = [&](const lumen_tally::AnalysisGraph& graph) { profile = graph.node_profile(); };
    auto metrics = lumen_tally::collect_stats(*parsed, options);
    if (!metrics) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), metrics.error().c_str());
      return 1;
    }
    // The sample is set together with the first counted view, so passing this check also means
    // that sample holds a value for the loop below.
    if (views == 0) continue;  // no live play with both teams on the field
    std::printf("file: %s (%llu frames with threat views)\n", path.c_str(), static_cast<unsigned long long>(views));
    for (const auto& node : profile) {
      if (node.name != "threat_features" && node.name != "expected_goals") continue;
      // A node with no calls is divided by 1, which avoids a division by zero. With 3,000,000 ns
      // over 1,000 calls the line shows 3.000 ms and 3000.0 ns/frame.
      const double calls = node.calls ? static_cast<double>(node.calls) : 1.0;
      std::printf("  %-16.*s %9.3f ms  %9.1f ns/frame  %6.3f allocations/frame\n", static_cast<int>(node.name.size()),
                  node.name.data(), static_cast<double>(node.nanoseconds) / 1e6,
                  static_cast<double>(node.nanoseconds) / calls, static_cast<double>(node.allocations) / calls);
    }
    constexpr int kEvaluations = 20000;
    // Summed and printed so that the compiler can't drop the calls as unused.
    float sink = 0;
    const std::uint64_t before = bench::allocations();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kEvaluations; ++i) {
      sink += lumen_tally::calibrated_team_probability(lumen_tally::THREAT_VALUE_MODEL, sample->data());
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    std::printf("calibrated_team_probability: %.1f ns per call, %llu heap allocations in %d calls (sum %g)\n",
                ns / kEvaluations, static_cast<unsigned long long>(bench::allocations() - before), kEvaluations,
                static_cast<double>(sink));
    return 0;
  }
  std::fprintf(stderr, "no replay with threat views found\n");
  return 1;
}
