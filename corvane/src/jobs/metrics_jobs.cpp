#include "corvane/jobs/metrics_jobs.hpp"

#include <algorithm>

#include "corvane/jobs/replay_file.hpp"
#include "lumen_tally/collector/collect_stats.hpp"
#include "trovine/header_property.hpp"
#include "trovine/replay.hpp"

namespace corvane {
namespace {

using PayloadResult = trovine::Result<MetricsPayload, CommandError>;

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
    if (!env_.dirs) {
      auto bytes = read_replay_bytes(path);
      if (!bytes) return failed(std::move(bytes.error()).command_error());
      return run(path, std::span<const std::uint8_t>(*bytes), false, &*bytes);
    }
    std::vector<std::uint8_t> bytes;
    bool looked_up = false;
    {
      // A hit needs nothing of the file but its header section: the id, the
      // report context and what the entry is checked against all come from
      // it. The parsed header is released before the full pass.
      // A file cut short can't meet the size its entry records.
      auto head = read_replay_head(path, HeadCheck::HeaderOnly);
      if (!head) {
        if (!head.error().parsed) return failed(std::move(head.error().text).command_error());
        return reported(kStageHeader, std::move(head.error().text));
      }
      take_header(head->header);
      if (auto hit = cached_answer(head->file_size, head->bytes)) return from_cache(std::move(*hit));
      if (head->whole) {
        bytes = std::move(head->bytes);
        looked_up = true;
      } else {
        auto read = read_replay_bytes(path);
        if (!read) return failed(std::move(read.error()).command_error());
        bytes = std::move(*read);
        // The miss holds for the file read whole unless it changed since its
        // header was read; then it is taken as it is now.
        looked_up = bytes.size() == head->file_size &&
                    std::equal(head->bytes.begin(), head->bytes.end(), bytes.begin());
      }
    }
    return run(path, bytes, looked_up, &bytes);
  }

  // `name` is how the messages name the replay: its path, or what the caller
  // calls bytes that have none. The header pass over the whole file comes
  // first, so that a file whose body is damaged fails in it, whether or not
  // its header section was read before (`looked_up`: the cache has been
  // asked about this very file, and missed). When the run owns the bytes
  // (`owned`), it frees them once the frames are decoded: the analysis, the
  // conversion and the cache write never read them, and the analysis is the
  // run's peak.
  ComputeMetricsOutcome run(std::string_view name, std::span<const std::uint8_t> bytes, bool looked_up = false,
                            std::vector<std::uint8_t>* owned = nullptr) {
    {
      // The parsed header is released before the full pass.
      auto header = parse_replay_header(name, bytes);
      if (!header) {
        context_ = {};
        return reported(kStageHeader, std::move(header.error()));
      }
      take_header(*header);
      if (!looked_up) {
        if (auto hit = cached_answer(bytes.size(), bytes)) return from_cache(std::move(*hit));
      }
    }
    return compute(name, bytes, owned);
  }

 private:
  // What the header gives: the report context and the cache id. The cache
  // takes part only with its folders set and a text id; an id that names no
  // cache file (metrics_cache_path) is neither read nor written.
  void take_header(const trovine::ParsedReplay& header) {
    context_ = replay_report_context(header);
    cache_id_.reset();
    if (env_.dirs) cache_id_ = header_text(header, "Id");
  }

  // The answer from the cache when it holds a record made from this file (by
  // its size and its header section, which `leading` begins with) that
  // converts.
  std::optional<MetricsPayload> cached_answer(std::uint64_t file_size, std::span<const std::uint8_t> leading) {
    cached_record_unusable_ = false;
    if (!cache_id_) return std::nullopt;
    if (auto cached = read_cached_metrics(env_.dirs->current_dir, *cache_id_, replay_fingerprint(file_size, leading))) {
      auto payload = env_.convert(*cached);
      if (payload) return std::move(*payload);
      // A record this build can't convert counts as a miss: computed afresh
      // and replaced below, so the replay never stays unviewable.
      cached_record_unusable_ = true;
    }
    return std::nullopt;
  }

  // After a miss: the full pass over the whole file, the collection, the
  // conversion and the cache write.
  ComputeMetricsOutcome compute(std::string_view name, std::span<const std::uint8_t> bytes,
                                std::vector<std::uint8_t>* owned) {
    auto full = trovine::parse_replay_bytes(
        trovine::ParseOptions::from_policy_word(bytes, trovine::kFullParsePolicyWord));
    if (!full) return reported(kStageNetwork, parse_failure(name, full.error()));
    // What the entry is checked against: this file, by its size and header.
    std::optional<ReplayFingerprint> replay;
    if (cache_id_) replay = replay_fingerprint(bytes);
    if (owned) {
      std::vector<std::uint8_t>().swap(*owned);
      bytes = {};
    }

    auto record = lumen_tally::collect_stats(std::move(*full));
    if (!record) return reported(kStageStats, stats_failure(name, record.error()));

    // Converted before it is stored: a record that doesn't convert is never cached.
    auto payload = env_.convert(*record);
    if (!payload) {
      if (cached_record_unusable_) remove_cached_metrics(env_.dirs->current_dir, *cache_id_);
      return reported(kStageAdapter, conversion_failure(name, payload.error()));
    }
    if (cache_id_) write_cached_metrics(env_.dirs->current_dir, *cache_id_, *replay, *record);
    return ComputeMetricsOutcome{std::move(*payload), MetricsSource::Fresh};
  }

  static ComputeMetricsOutcome from_cache(MetricsPayload payload) {
    return ComputeMetricsOutcome{std::move(payload), MetricsSource::Cache};
  }

  static ComputeMetricsOutcome failed(CommandError error) {
    return ComputeMetricsOutcome{trovine::unexpected(std::move(error)), MetricsSource::Failed};
  }

  // The report carries the failure's own text; the caller gets the sentence.
  ComputeMetricsOutcome reported(std::string_view stage, ReplayFailureText text) {
    reporter_.report_replay_failure(stage, text.report, context_);
    return failed(std::move(text).command_error());
  }

  const MetricsJobEnv& env_;
  ReplayFailureReporter& reporter_;
  ReplayReportContext context_;  // empty until the header is parsed
  std::optional<std::string> cache_id_;
  bool cached_record_unusable_ = false;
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

ComputeMetricsOutcome compute_metrics_bytes(std::span<const std::uint8_t> bytes, const MetricsJobEnv& env,
                                            std::string_view name) {
  return ComputeMetrics(env).run(name, bytes);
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

trovine::Result<void, CommandError> clear_metrics_cache_job(const MetricsJobEnv& env) {
  if (!env.dirs) return {};
  return clear_metrics_cache(env.dirs->root_dir);
}

trovine::Result<void, CommandError> clear_metrics_cache_job() {
  return clear_metrics_cache_job(process_metrics_job_env());
}

}  // namespace corvane
