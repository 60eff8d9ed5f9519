#pragma once
// The collection run: one fully parsed replay through the frame processor and
// the analysis graph, every requested stats module's output, and the
// collected-statistics document {"modules", "replay_meta"} with the match
// duration, and the typed records it is written from.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumen_tally/collector/collected_records.hpp"
#include "trovine/result.hpp"

namespace trovine {
struct ParsedReplay;
}

namespace lumen_tally {

class AnalysisGraph;

struct RawMetrics {
  double duration_seconds = 0;
  nlohmann::json stats;  // the collected-statistics document
  // The records the document was written from; a collection run sets them,
  // a document read back from storage has none.
  std::optional<CollectedRecords> records;
};

struct CollectOptions {
  // The requested modules, in output order; empty means the default list.
  std::vector<std::string_view> modules;
  // When set, called after every evaluated frame with the frame's index and
  // the graph (read it only). The collection run itself keeps nothing of it.
  std::function<void(std::uint64_t frame_index, const AnalysisGraph& graph)> after_frame;
  // Time every node's evaluate (see AnalysisGraph::node_profile).
  bool profile_nodes = false;
  // With profile_nodes: a process-wide heap allocation count, read around
  // each node's evaluate.
  std::uint64_t (*allocation_count)() = nullptr;
  // When set, called once the module outputs are written, before the graph
  // is released.
  std::function<void(const AnalysisGraph& graph)> on_finished;
};

// The run; every failure is one text: "couldn't compute stats: <error debug
// text>" or "couldn't serialize collected stats: <message>".
trovine::Result<RawMetrics, std::string> collect_stats(const trovine::ParsedReplay& replay,
                                                       const CollectOptions& options = {});
// The same run over a replay its caller no longer needs whole: its decoded
// frames are released once walked, before the module outputs and the
// document are built (the frames are the larger part of the run's memory).
// The rest of the replay (header, tables) stays as it was.
trovine::Result<RawMetrics, std::string> collect_stats(trovine::ParsedReplay&& replay,
                                                       const CollectOptions& options = {});

}  // namespace lumen_tally
