// The whiff node over one replay (default: the largest of the shared corpus):
// its time and heap allocations per frame in a collection run that requests
// the module; the features and the classifier again for every candidate it
// resolves, counting the allocations of those calls alone; and the
// classifier by itself over the candidates' feature vectors, 20,000 calls.
//
// Usage: lumen_tally_whiff_bench [replay file]

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "allocation_counter.hpp"
#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "lumen_tally/stats/calculators/whiff.hpp"
#include "replay_file.hpp"

namespace {

// Gathers what the observer sees during a collection run, for main to print and reuse. Main starts
// collect_stats with only the whiff module; after the first evaluated frame a hook gives the
// calculator the observer and a pointer to this record. The observer then repeats the feature and
// classifier work for each candidate it is handed and keeps the feature vectors. Once the run is
// over, main times the classifier alone over those vectors, so the record must outlive the
// collection run.
struct WhiffBenchRun {
  std::vector<lumen_tally::WhiffFeatures> vectors;  // reserved up front: pushes outside the counted calls
  std::uint64_t candidates = 0;
  std::uint64_t counted_allocations = 0;  // of the repeated feature and classifier calls
  std::uint64_t class_counts[4] = {0, 0, 0, 0};
};

// The context pointer is untyped, so it must be the WhiffBenchRun that main stored beside the
// observer. The features are computed up to the newest history entry, size() - 1, which relies on
// the history holding at least one.
void whiff_bench_observe(void* context, const lumen_tally::WhiffCalculator& calculator,
                         const lumen_tally::WhiffResolvedCandidate& resolved) {
  auto& run = *static_cast<WhiffBenchRun*>(context);
  lumen_tally::WhiffFeatures features;
  const std::uint64_t before = bench::allocations();
  lumen_tally::compute_whiff_features(calculator.history, resolved.anchor_position, calculator.history.size() - 1,
                                      resolved.candidate.player, calculator.players, features);
  const lumen_tally::WhiffPrediction prediction = lumen_tally::classify_whiff_builtin(features);
  // The count is closed here, before the bookkeeping below, so that only the two calls are
  // charged.
  run.counted_allocations += bench::allocations() - before;
  run.candidates += 1;
  // The mask keeps the index inside the four counters whatever the class value is.
  run.class_counts[static_cast<std::size_t>(prediction.whiff_class) & 3u] += 1;
  // Pushing only into spare capacity means the vector never reallocates. Candidates beyond that
  // are still counted above, but their features are not kept.
  if (run.vectors.size() < run.vectors.capacity()) run.vectors.push_back(features);
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path path;
  std::optional<trovine::ParsedReplay> parsed = bench::load_replay(argc, argv, path);
  if (!parsed) return 1;

  WhiffBenchRun run;
  // This also sets the limit on stored vectors, 16,384; without it the capacity would be 0 and the
  // observer would store none.
  run.vectors.reserve(1 << 14);
  lumen_tally::CollectOptions options;
  options.modules = {"whiff"};
  options.profile_nodes = true;
  options.allocation_count = &bench::allocations;
  bool hooked = false;
  options.after_frame = [&](std::uint64_t, const lumen_tally::AnalysisGraph& graph) {
    if (hooked) return;
    // Set before the lookup, so a missing calculator is not looked for again on later frames; the
    // run then ends with no vectors and exit code 1.
    hooked = true;
    const auto ref = graph.find_state(lumen_tally::state_type_id_v<lumen_tally::WhiffCalculator>);
    if (!ref || ref->as<lumen_tally::WhiffCalculator>() == nullptr) return;
    // Only the observer is set, which the graph never reads.
    auto& calculator = const_cast<lumen_tally::WhiffCalculator&>(*ref->as<lumen_tally::WhiffCalculator>());
    calculator.observer = &whiff_bench_observe;
    calculator.observer_context = &run;
  };
  std::vector<lumen_tally::AnalysisGraph::NodeTime> profile;
  // The profile is taken out here because the graph is released after this callback.
  options.on_finished = [&](const lumen_tally::AnalysisGraph& graph) { profile = graph.node_profile(); };
  auto metrics = lumen_tally::collect_stats(*parsed, options);
  if (!metrics) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), metrics.error().c_str());
    return 1;
  }

  std::printf("file: %s\n", path.c_str());
  for (const auto& node : profile) {
    if (node.name != "whiff") continue;
    // A node with no calls divides by 1 rather than by zero.
    const double calls = node.calls ? static_cast<double>(node.calls) : 1.0;
    std::printf("  whiff node: %9.3f ms over %llu frames, %9.1f ns/frame, %6.3f allocations/frame\n",
                static_cast<double>(node.nanoseconds) / 1e6, static_cast<unsigned long long>(node.calls),
                static_cast<double>(node.nanoseconds) / calls, static_cast<double>(node.allocations) / calls);
  }
  // The labels follow the counter index, 0 to 3, so they must change together with the numbering
  // of the whiff classes.
  std::printf("  candidates resolved: %llu (classes: %llu whiff, %llu disrupted, %llu contact, %llu no attempt)\n",
              static_cast<unsigned long long>(run.candidates), static_cast<unsigned long long>(run.class_counts[0]),
              static_cast<unsigned long long>(run.class_counts[1]),
              static_cast<unsigned long long>(run.class_counts[2]),
              static_cast<unsigned long long>(run.class_counts[3]));
  std::printf("  features + classifier per candidate: %llu heap allocations in %llu calls\n",
              static_cast<unsigned long long>(run.counted_allocations),
              static_cast<unsigned long long>(run.candidates));
  // The modulo in the loop below needs at least one vector.
  if (run.vectors.empty()) {
    std::fprintf(stderr, "no whiff candidate in %s\n", path.c_str());
    return 1;
  }

  constexpr std::size_t kCalls = 20000;
  // Summing a result from each call and printing the sum keeps the compiler from dropping the
  // calls as unused.
  double sink = 0;
  const std::uint64_t before = bench::allocations();
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < kCalls; ++i) {
    // Cycles through the stored vectors: with 300 of them, the first 200 are classified 67 times
    // and the rest 66.
    sink += lumen_tally::classify_whiff_builtin(run.vectors[i % run.vectors.size()]).probabilities[0];
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  std::printf("  classify_whiff_builtin: %.1f ns per call, %llu heap allocations in %zu calls over %zu vectors "
              "(sum %g)\n",
              ns / static_cast<double>(kCalls), static_cast<unsigned long long>(bench::allocations() - before), kCalls,
              run.vectors.size(), sink);
  return 0;
}
