#include <iostream>

#include "lumen_tally/collector/collect_stats.hpp"
#include "tool_commands.hpp"

namespace lumen_tally::tools {

int run_stats(const std::string& path, std::uint64_t every_nth_frame) {
  const std::optional<trovine::ParsedReplay> parsed = load_replay(path);
  if (!parsed) return 1;
  CollectOptions options;
  (void)every_nth_frame;
  auto metrics = collect_stats(*parsed, options);
  if (!metrics) {
    std::cerr << metrics.error() << "\n";
    return 1;
  }
  std::cout << metrics->stats.dump(2) << "\n";
  return std::cout.good() ? 0 : 1;
}

}  // namespace lumen_tally::tools
