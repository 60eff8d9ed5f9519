// lumen-tally whiff-features: every whiff candidate the calculator resolves
// over each replay, with its 66 features and the built-in model's verdict,
// as tab-separated text. The whiff trainer reads this, so the features it
// learns from are exactly the ones the program computes.

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "lumen_tally/stats/calculators/whiff.hpp"
#include "tool_commands.hpp"

namespace lumen_tally::tools {

namespace {

struct WhiffDumpContext {
  std::string replay;
  std::uint64_t rows = 0;
};

void print_value(double value) {
  if (std::isnan(value)) {
    std::fputs("nan", stdout);
  } else {
    std::printf("%.17g", value);
  }
}

void print_candidate(void* context, const WhiffCalculator& calculator, const WhiffResolvedCandidate& resolved) {
  auto& dump = *static_cast<WhiffDumpContext*>(context);
  const WhiffFrameRecord& anchor = calculator.history[resolved.anchor_position];
  const WhiffFrameRecord& newest = calculator.history.back();
  std::printf("%s\t%zu\t%" PRIu64 "\t", dump.replay.c_str(), resolved.candidate.player, anchor.frame_number);
  print_value(anchor.time);
  std::printf("\t");
  print_value(newest.time - anchor.time);
  std::printf("\t%d", static_cast<int>(resolved.prediction.whiff_class));
  for (double p : resolved.prediction.probabilities) {
    std::printf("\t");
    print_value(p);
  }
  for (double value : resolved.features) {
    std::printf("\t");
    print_value(value);
  }
  std::printf("\n");
  dump.rows += 1;
}

}  // namespace

int run_whiff_features(std::span<const std::string> paths) {
  std::printf("replay\tplayer\tframe\ttime\tresolved_after\tclass\tp0\tp1\tp2\tp3");
  for (std::string_view name : whiff_feature_names()) std::printf("\t%.*s", static_cast<int>(name.size()), name.data());
  std::printf("\n");
  for (const std::string& path : paths) {
    const std::optional<trovine::ParsedReplay> parsed = load_replay(path);
    if (!parsed) return 1;
    WhiffDumpContext dump{std::filesystem::path(path).filename().string(), 0};
    CollectOptions options;
    options.modules = {"whiff"};
    bool hooked = false;
    options.after_frame = [&](std::uint64_t, const AnalysisGraph& graph) {
      if (hooked) return;
      hooked = true;
      const std::optional<StateRef> ref = graph.find_state(state_type_id_v<WhiffCalculator>);
      if (!ref || ref->as<WhiffCalculator>() == nullptr) return;
      // The graph hands its nodes out read-only; the calculator itself is
      // not const, and only its observer, which the graph never reads, is set.
      auto& calculator = const_cast<WhiffCalculator&>(*ref->as<WhiffCalculator>());
      calculator.observer = &print_candidate;
      calculator.observer_context = &dump;
    };
    auto metrics = collect_stats(*parsed, options);
    if (!metrics) {
      std::cerr << path << ": " << metrics.error() << "\n";
      return 1;
    }
    std::cerr << dump.replay << ": " << dump.rows << " candidates\n";
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace lumen_tally::tools
