/*
 * Analyses one replay and prints its statistics as indented JSON, preceded by one compact line per
 * sampled frame when sampling is on. The frame hook shares its counter and first error with the
 * function by reference.
 */
#include <iostream>

#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/frames/stats_frame.hpp"
#include "lumen_tally/stats/output/module_registry.hpp"
#include "tool_commands.hpp"

namespace lumen_tally::tools {

int run_stats(const std::string& path, const StatsRequest& request) {
  const std::optional<trovine::ParsedReplay> parsed = load_replay(path);
  if (!parsed) return 1;
  CollectOptions options;
  options.modules = request.modules;
  const std::vector<std::string_view>& modules = request.modules.empty() ? default_stats_modules() : request.modules;
  std::optional<std::string> frame_error;
  std::uint64_t evaluated = 0;
  if (request.every_nth_frame > 0) {
    // Every Nth evaluated frame, the first one included, as one JSON line.
    options.after_frame = [&](std::uint64_t, const AnalysisGraph& graph) {
      // With N = 3, counts 0, 3 and 6 are printed; after an error, later frames are neither
      // counted nor printed.
      if (frame_error || evaluated++ % request.every_nth_frame != 0) return;
      Result<StatsFrame> frame = snapshot_stats_frame(modules, graph);
      if (!frame) {
        frame_error = to_string(frame.error());
        return;
      }
      std::cout << stats_frame_to_json(*frame).dump() << "\n";
    };
  }
  auto metrics = collect_stats(*parsed, options);
  // The hook returns nothing, so its recorded error is checked here, ahead of the collection
  // result.
  if (frame_error) {
    std::cerr << "couldn't take a stats frame: " << *frame_error << "\n";
    return 1;
  }
  if (!metrics) {
    std::cerr << metrics.error() << "\n";
    return 1;
  }
  std::cout << metrics->stats.dump(2) << "\n";
  return std::cout.good() ? 0 : 1;
}

}  // namespace lumen_tally::tools
