#pragma once
// The blocking bodies of the interface's metrics commands: compute_metrics
// (a replay path to its metrics payload, answered from the metrics cache when
// the cache holds the replay), cached_metrics, cached_metrics_ids,
// metrics_cache_info and clear_metrics_cache.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/cache/cache_maintenance.hpp"
#include "corvane/cache/metrics_cache.hpp"
#include "corvane/jobs/replay_failure_report.hpp"
#include "corvane/payload/metrics_payload.hpp"
#include "trovine/result.hpp"

namespace trovine {
struct ParsedReplay;
}

namespace corvane {

// A conversion may take the record's typed records (raw_metrics_to_payload
// does); the document stays for the cache.
using PayloadConversion = trovine::Result<MetricsPayload, std::string> (*)(lumen_tally::RawMetrics&);

// What a job works with: the cache folders (none: caching off), the
// failed-replay reporter and the conversion of a record into the payload.
// The plain job functions use the process-wide folders, the process's
// reporter (silent unless start-up installed one) and raw_metrics_to_payload.
struct MetricsJobEnv {
  std::optional<MetricsCacheDirs> dirs;
  ReplayFailureReporter* reporter = nullptr;  // null: the silent reporter
  PayloadConversion convert = &raw_metrics_to_payload;
};

MetricsJobEnv process_metrics_job_env();

// Where a compute_metrics answer came from.
enum class MetricsSource { Failed, Cache, Fresh };

struct ComputeMetricsOutcome {
  trovine::Result<MetricsPayload, CommandError> result;
  MetricsSource source = MetricsSource::Failed;
};

// The report context of a parsed header: the version text and the texts of
// "BuildVersion", "MapName" and "MatchType" (first property of each name, when
// it is a name or string property).
ReplayReportContext replay_report_context(const trovine::ParsedReplay& header);

// The version text: "major.minor", then ".net" when the header carries one.
std::string replay_version_text(const trovine::ParsedReplay& header);

// compute_metrics: reads the file, parses its header, answers from the cache
// when it holds a record for the header's "Id" made from this very file (its
// size and header, see ReplayFingerprint) that converts, and otherwise parses
// the whole replay, collects its statistics, converts them and, only when
// they convert, stores the record in the cache. Failures of the parses, the
// collection and the conversion are reported under "header", "network",
// "stats" and "adapter" with their own texts, and answered with sentences
// that name the file (replay_file.hpp); a failure to read the file is not
// reported.
ComputeMetricsOutcome compute_metrics_run(const std::string& path, const MetricsJobEnv& env);
// The same for a file's bytes already in memory (the fuzz and mutation
// checks); `name` stands for the file in the messages.
ComputeMetricsOutcome compute_metrics_bytes(std::span<const std::uint8_t> bytes, const MetricsJobEnv& env,
                                            std::string_view name = "replay bytes");
trovine::Result<MetricsPayload, CommandError> compute_metrics_job(const std::string& path,
                                                                       const MetricsJobEnv& env);
trovine::Result<MetricsPayload, CommandError> compute_metrics_job(const std::string& path);

// cached_metrics: the payload of the cached record of `id`; none when the
// cache is off or holds no record of the id that reads and converts (the
// interface then computes the replay afresh).
std::optional<MetricsPayload> cached_metrics_job(std::string_view id, const MetricsJobEnv& env);
std::optional<MetricsPayload> cached_metrics_job(std::string_view id);

std::vector<std::string> cached_metrics_ids_job(const MetricsJobEnv& env);
std::vector<std::string> cached_metrics_ids_job();

MetricsCacheInfo metrics_cache_info_job(const MetricsJobEnv& env);
MetricsCacheInfo metrics_cache_info_job();

trovine::Result<void, CommandError> clear_metrics_cache_job(const MetricsJobEnv& env);
trovine::Result<void, CommandError> clear_metrics_cache_job();

}  // namespace corvane
