#include "corvane/jobs/metrics_jobs.hpp"

#include "corvane/platform/files.hpp"
#include "lumen_tally/collector/collect_stats.hpp"
#include "trovine/header_property.hpp"
#include "trovine/replay.hpp"

namespace corvane {
namespace {

using PayloadResult = trovine::Result<MetricsPayload, std::string>;

std::optional<std::string> header_text(const trovine::ParsedReplay& header, std::string_view name) {
  const auto text = trovine::property_text(header.properties, name);
  if (!text) return std::nullopt;
  return std::string(*text);
}

// One compute_metrics call: the reporter, and the answer with its source.
class ComputeMetrics {
 public:
  explicit ComputeMetrics(const MetricsJobEnv& env)
      : env_(env), reporter_(env.reporter != nullptr ? *env.reporter : silent_replay_failure_reporter()) {}

  ComputeMetricsOutcome run(const std::string& path) {
    auto bytes = platform::read_whole_file(path, trovine::kMaxReplayFileSize);
    if (!bytes) return failed("couldn't read file: " + bytes.error());
    return run(std::span<const std::uint8_t>(*bytes));
  }

  ComputeMetricsOutcome run(std::span<const std::uint8_t> bytes) {
    // The header pass: the report context and the cache id; the parsed header
    // is released before the full pass.
    std::optional<std::string> cache_id;
    {
      auto header = trovine::parse_replay_bytes(
          trovine::ParseOptions::from_policy_word(bytes, trovine::kHeaderOnlyPolicyWord));
      if (!header) return reported(kStageHeader, "couldn't parse replay: " + header.error().to_string());
      context_ = replay_report_context(*header);
      // The cache takes part only with its folders set and a text id; an id
      // that names no cache file (metrics_cache_path) is neither read nor written.
      if (env_.dirs) cache_id = header_text(*header, "Id");
    }
    bool cached_record_unusable = false;
    if (cache_id) {
      if (auto cached = read_cached_metrics(env_.dirs->current_dir, *cache_id)) {
        auto payload = env_.convert(*cached);
        if (payload) return ComputeMetricsOutcome{std::move(payload), MetricsSource::Cache};
        // A record this build can't convert counts as a miss: computed afresh
        // and replaced below, so the replay never stays unviewable.
        cached_record_unusable = true;
      }
    }

    auto full = trovine::parse_replay_bytes(
        trovine::ParseOptions::from_policy_word(bytes, trovine::kFullParsePolicyWord));
    if (!full) return reported(kStageNetwork, "couldn't parse replay: " + full.error().to_string());

    auto record = lumen_tally::collect_stats(*full);
    if (!record) return reported(kStageStats, std::move(record.error()));

    // Converted before it is stored: a record that doesn't convert is never cached.
    auto payload = env_.convert(*record);
    if (!payload) {
      if (cached_record_unusable) remove_cached_metrics(env_.dirs->current_dir, *cache_id);
      return reported(kStageAdapter, std::move(payload.error()));
    }
    if (cache_id) write_cached_metrics(env_.dirs->current_dir, *cache_id, *record);
    return ComputeMetricsOutcome{std::move(payload), MetricsSource::Fresh};
  }

 private:
  static ComputeMetricsOutcome failed(std::string text) {
    return ComputeMetricsOutcome{trovine::unexpected(std::move(text)), MetricsSource::Failed};
  }

  ComputeMetricsOutcome reported(std::string_view stage, std::string text) {
    reporter_.report_replay_failure(stage, text, context_);
    return failed(std::move(text));
  }

  const MetricsJobEnv& env_;
  ReplayFailureReporter& reporter_;
  ReplayReportContext context_;  // empty until the header is parsed
};

}  // namespace

MetricsJobEnv process_metrics_job_env() {
  MetricsJobEnv env;
  env.dirs = metrics_cache_dirs();
  env.reporter = &process_replay_failure_reporter();
  return env;
}

std::string replay_version_text(const trovine::ParsedReplay& header) {
  // Appended piece by piece (GCC 12 at -O3 misjudges "literal" + std::string).
  std::string text = std::to_string(header.major_version);
  text.append(".").append(std::to_string(header.minor_version));
  if (header.net_version) text.append(".").append(std::to_string(*header.net_version));
  return text;
}

ReplayReportContext replay_report_context(const trovine::ParsedReplay& header) {
  ReplayReportContext context;
  context.version = replay_version_text(header);
  context.build = header_text(header, "BuildVersion");
  context.map = header_text(header, "MapName");
  context.match_type = header_text(header, "MatchType");
  return context;
}

ComputeMetricsOutcome compute_metrics_run(const std::string& path, const MetricsJobEnv& env) {
  return ComputeMetrics(env).run(path);
}

ComputeMetricsOutcome compute_metrics_bytes(std::span<const std::uint8_t> bytes, const MetricsJobEnv& env) {
  return ComputeMetrics(env).run(bytes);
}

PayloadResult compute_metrics_job(const std::string& path, const MetricsJobEnv& env) {
  return compute_metrics_run(path, env).result;
}

PayloadResult compute_metrics_job(const std::string& path) {
  return compute_metrics_job(path, process_metrics_job_env());
}

std::optional<MetricsPayload> cached_metrics_job(std::string_view id, const MetricsJobEnv& env) {
  if (!env.dirs) return std::nullopt;
  auto record = read_cached_metrics(env.dirs->current_dir, id);
  if (!record) return std::nullopt;
  // A record that doesn't convert is a miss as well: the interface then asks
  // for compute_metrics, which replaces it. The file is left as it is here.
  auto payload = env.convert(*record);
  if (!payload) return std::nullopt;
  return std::move(*payload);
}

std::optional<MetricsPayload> cached_metrics_job(std::string_view id) {
  return cached_metrics_job(id, process_metrics_job_env());
}

std::vector<std::string> cached_metrics_ids_job(const MetricsJobEnv& env) {
  if (!env.dirs) return {};
  return list_cached_metrics_ids(env.dirs->current_dir);
}

std::vector<std::string> cached_metrics_ids_job() { return cached_metrics_ids_job(process_metrics_job_env()); }

MetricsCacheInfo metrics_cache_info_job(const MetricsJobEnv& env) {
  if (!env.dirs) return {};
  return measure_metrics_cache(env.dirs->current_dir);
}

MetricsCacheInfo metrics_cache_info_job() { return metrics_cache_info_job(process_metrics_job_env()); }

trovine::Result<void, std::string> clear_metrics_cache_job(const MetricsJobEnv& env) {
  if (!env.dirs) return {};
  return clear_metrics_cache(env.dirs->root_dir);
}

trovine::Result<void, std::string> clear_metrics_cache_job() {
  return clear_metrics_cache_job(process_metrics_job_env());
}

}  // namespace corvane
