#pragma once
// The metrics payload: the typed form of one replay's statistics that the
// interface receives, read from the collected-statistics document and written
// as the compact JSON reply of the metrics commands.

#include <cstdint>
#include <string>
#include <vector>

#include "lumen_tally/collector/collect_stats.hpp"
#include "trovine/player_id.hpp"
#include "trovine/result.hpp"

namespace corvane {

struct PayloadPlayer {
  trovine::PlayerId player_id;
  std::string name;
  std::uint8_t team = 0;
};

struct MetricsPayload {
  std::vector<PayloadPlayer> players;
  double duration_seconds = 0;
};

// Reads the collected-statistics document of `raw` into the payload; the
// first part of the document that cannot be read ends it with that text.
trovine::Result<MetricsPayload, std::string> raw_metrics_to_payload(const lumen_tally::RawMetrics& raw);

// The payload as one compact JSON object.
std::string serialize_metrics_payload(const MetricsPayload& payload);

}  // namespace corvane
