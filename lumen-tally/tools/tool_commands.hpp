#pragma once
// The commands of the lumen-tally tool; each returns the process exit code.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "trovine/replay.hpp"

namespace lumen_tally::tools {

// Reads and fully parses the replay; on failure prints the reason.
std::optional<trovine::ParsedReplay> load_replay(const std::string& path);

int run_events(const std::string& path);
struct StatsRequest {
  // 0: no stats frames.
  std::uint64_t every_nth_frame = 0;
  // Empty: the default module list.
  std::vector<std::string_view> modules;
};
int run_stats(const std::string& path, const StatsRequest& request);
// Tab-separated whiff candidates and their features, replay after replay.
int run_whiff_features(std::span<const std::string> paths);
// The threat networks' training data of the replays, in OUT.f32 and OUT.tsv.
int run_threat_features(const std::string& out, const std::vector<std::string>& paths);

}  // namespace lumen_tally::tools
