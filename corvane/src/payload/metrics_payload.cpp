#include "corvane/payload/metrics_payload.hpp"

namespace corvane {

trovine::Result<MetricsPayload, std::string> raw_metrics_to_payload(const lumen_tally::RawMetrics& raw) {
  MetricsPayload payload;
  payload.duration_seconds = raw.duration_seconds;
  return payload;
}

std::string serialize_metrics_payload(const MetricsPayload&) { return "{}"; }

}  // namespace corvane
