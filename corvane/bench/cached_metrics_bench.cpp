// cached_metrics of a large replay, on one core: read the cache file,
// decompress, parse, convert and write the payload. Prints the median and the
// spread over the runs, the parts of one run, and the read rate on a
// synthetic record of a given size for records larger than today's.
//
//   corvane_cached_metrics_bench [REPLAY] [RUNS]
// REPLAY defaults to the largest replay of the corpus.

#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvane/jobs/metrics_jobs.hpp"
#include "trovine/header_property.hpp"
#include "trovine/replay.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Spread {
  double median = 0, p10 = 0, p90 = 0;
};

Spread spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))]; };
  return Spread{at(0.5), at(0.1), at(0.9)};
}

void pin_to_one_core() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cpu = sched_getcpu();
  CPU_SET(cpu < 0 ? 0 : cpu, &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) std::fprintf(stderr, "bench: couldn't pin to one core\n");
}

std::filesystem::path largest_replay() {
  std::filesystem::path best;
  std::uintmax_t best_size = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(CORVANE_REPLAY_DIR, ec)) {
    if (e.path().extension() != ".replay") continue;
    if (e.file_size() > best_size) {
      best_size = e.file_size();
      best = e.path();
    }
  }
  return best;
}

// A stats-like document of about `bytes` of JSON text: objects of counters,
// floats and nulls under module and player keys.
nlohmann::json synthetic_document(std::size_t bytes) {
  nlohmann::json modules = nlohmann::json::object();
  std::size_t n = 0;
  for (int m = 0; modules.dump().size() < bytes; ++m) {
    nlohmann::json players = nlohmann::json::array();
    for (int p = 0; p < 6; ++p) {
      nlohmann::json stats = nlohmann::json::object();
      for (int f = 0; f < 40; ++f) {
        const std::string key = "field_" + std::to_string(f);
        if (f % 3 == 0) stats[key] = ++n;
        else if (f % 3 == 1) stats[key] = static_cast<double>(static_cast<float>(n * 0.37));
        else stats[key] = nullptr;
      }
      players.push_back({{"player_id", {{"Steam", std::to_string(76561198000000000ull + p)}}}, {"stats", stats}});
    }
    modules["module_" + std::to_string(m)] = {{"player_stats", players}};
  }
  return {{"modules", modules}, {"replay_meta", nlohmann::json::object()}};
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path replay = argc > 1 ? std::filesystem::path(argv[1]) : largest_replay();
  const int runs = argc > 2 ? std::max(3, std::atoi(argv[2])) : 200;
  if (replay.empty()) {
    std::fprintf(stderr, "bench: no replay given and none in %s\n", CORVANE_REPLAY_DIR);
    return 1;
  }
  pin_to_one_core();

  char pattern[] = "/tmp/corvane-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::filesystem::path scratch = pattern;
  corvane::MetricsJobEnv env;
  env.dirs = corvane::metrics_cache_dirs_for(scratch);

  auto header = trovine::read_replay_header(replay.string());
  if (!header) {
    std::fprintf(stderr, "bench: %s\n", header.error().c_str());
    return 1;
  }
  const auto id_view = trovine::property_text(header->properties, "Id");
  if (!id_view) {
    std::fprintf(stderr, "bench: the replay has no Id\n");
    return 1;
  }
  const std::string id(*id_view);

  auto start = Clock::now();
  auto fresh = corvane::compute_metrics_job(replay.string(), env);
  const double fresh_ms = ms_since(start);
  if (!fresh) {
    std::fprintf(stderr, "bench: %s\n", fresh.error().c_str());
    return 1;
  }
  const std::string fresh_text = corvane::serialize_metrics_payload(*fresh);
  const auto file = *corvane::metrics_cache_path(env.dirs->current_dir, id);
  const auto stored = corvane::read_cached_metrics(env.dirs->current_dir, id);
  if (!stored || !std::filesystem::exists(file)) {
    std::fprintf(stderr, "bench: the record was not cached\n");
    return 1;
  }

  std::vector<double> whole, read, convert, write;
  std::size_t answer_bytes = 0;
  for (int i = 0; i < runs; ++i) {
    start = Clock::now();
    auto payload = corvane::cached_metrics_job(id, env);
    const std::string text = payload ? corvane::serialize_metrics_payload(*payload) : std::string("null");
    whole.push_back(ms_since(start));
    if (text != fresh_text) {
      std::fprintf(stderr, "bench: the cached answer differs from the fresh one\n");
      return 1;
    }
    answer_bytes = text.size();

    start = Clock::now();
    auto record = corvane::read_cached_metrics(env.dirs->current_dir, id);
    read.push_back(ms_since(start));
    start = Clock::now();
    auto converted = corvane::raw_metrics_to_payload(*record);
    convert.push_back(ms_since(start));
    start = Clock::now();
    const std::string again = corvane::serialize_metrics_payload(*converted);
    write.push_back(ms_since(start));
  }

  const auto w = spread(whole), r = spread(read), c = spread(convert), s = spread(write);
  std::printf("replay %s (%ju bytes), %d runs on one core\n", replay.filename().c_str(),
              static_cast<std::uintmax_t>(std::filesystem::file_size(replay)), runs);
  std::printf("cache file %ju bytes, record text %zu bytes, answer %zu bytes; fresh compute_metrics %.1f ms\n",
              static_cast<std::uintmax_t>(std::filesystem::file_size(file)), stored->stats.dump().size() + 40,
              answer_bytes, fresh_ms);
  std::printf("cached_metrics + payload write: median %.3f ms (p10 %.3f, p90 %.3f), target 10 ms\n", w.median, w.p10,
              w.p90);
  std::printf("  read+decompress+parse %.3f ms, convert %.3f ms, write %.3f ms (medians)\n", r.median, c.median,
              s.median);

  // Records larger than today's: the read's rate on synthetic documents.
  for (std::size_t target : {std::size_t{256} << 10, std::size_t{1} << 20, std::size_t{4} << 20}) {
    lumen_tally::RawMetrics synthetic{12.5, synthetic_document(target)};
    if (!corvane::write_cached_metrics(env.dirs->current_dir, "synthetic", synthetic)) return 1;
    std::vector<double> times;
    for (int i = 0; i < std::max(3, runs / 10); ++i) {
      start = Clock::now();
      auto back = corvane::read_cached_metrics(env.dirs->current_dir, "synthetic");
      times.push_back(ms_since(start));
      if (!back) return 1;
    }
    const double text_mb = static_cast<double>(synthetic.stats.dump().size()) / (1 << 20);
    const double median = spread(times).median;
    std::printf("synthetic record %.2f MiB of text: read+decompress+parse median %.3f ms (%.0f MiB/s)\n", text_mb,
                median, text_mb / (median / 1000));
  }

  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  return 0;
}
