// The whole compute_metrics of one replay on one core, stage by stage: read
// the file, parse its header and its network frames, process and analyse
// (the collection run up to its module outputs), assemble the document,
// write the cache file (zstd JSON), read it back and convert it into the
// payload. Prints the median of each stage over the runs, the whole in ms
// and per 10,000 frames, the frames and players, a per-node profile of one
// more run, and the peak heap and resident memory as multiples of the file
// size. The end-to-end job (compute_metrics_run with an empty cache) is timed
// as well, as a check on the sum of the stages. Last (measured first), the
// peak resident set of `corvane-metrics --no-cache FILE` run as a process of
// its own (from wait4's resource usage), beside the file's size, for the five
// largest replays of the corpus: the memory a user's machine sees, start-up
// included.
//
//   corvane_compute_metrics_bench [REPLAY] [RUNS]
// REPLAY defaults to 59d3.replay of the corpus (10,309 frames, 1.67 MB, the
// largest 3 v 3 game). d818.replay (10,823 frames, the same six players
// throughout) is a lighter 3 v 3; 81d1.replay (10,841 frames, 19 players
// coming and going over a 4 v 4 game) is the heavier case.

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../lumen-tally/bench/allocation_counter.hpp"
#include "../../lumen-tally/bench/node_profile.hpp"
#include "corvane/jobs/metrics_jobs.hpp"
#include "lumen_tally/collector/collect_stats.hpp"
#include "trovine/header_property.hpp"
#include "trovine/replay.hpp"
#include "one_core.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

long max_rss_bytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss * 1024L;
}

enum Stage { kRead, kHeader, kParse, kAnalyse, kDocument, kWrite, kReadBack, kConvert, kStages };
constexpr const char* kStageNames[kStages] = {
    "read file",          "parse header",     "parse network frames", "process + analyse + module outputs",
    "document assembly",  "cache write (zstd JSON)", "cache read back", "convert to payload"};

struct RunFigures {
  double ms[kStages] = {};
  std::size_t frames = 0;
  std::size_t team_zero = 0, team_one = 0;
  std::uint64_t peak_heap = 0;
};

struct Failure {
  std::string text;
};

// One compute_metrics, stage by stage, into a fresh cache folder.
RunFigures run_stages(const std::string& path, const std::filesystem::path& cache, lumen_tally::CollectOptions collect) {
  RunFigures f;
  bench::reset_peak_bytes();
  const std::uint64_t heap_before = bench::live_bytes();
  auto t0 = Clock::now();
  auto bytes = trovine::read_file_bytes(path);
  if (!bytes) throw Failure{"couldn't read file: " + bytes.error()};
  auto t1 = Clock::now();
  std::string id;
  {
    auto header = trovine::parse_replay_bytes(
        trovine::ParseOptions::from_policy_word(*bytes, trovine::kHeaderOnlyPolicyWord));
    if (!header) throw Failure{header.error().to_string()};
    const auto text = trovine::property_text(header->properties, "Id");
    id = text ? std::string(*text) : std::string("bench");
  }
  auto t2 = Clock::now();
  auto full = trovine::parse_replay_bytes(trovine::ParseOptions::from_policy_word(*bytes, trovine::kFullParsePolicyWord));
  if (!full || !full->network_frames) throw Failure{full ? "no frames decoded" : full.error().to_string()};
  f.frames = full->network_frames->frames.size();
  auto t3 = Clock::now();
  Clock::time_point outputs_done{};
  auto on_finished = collect.on_finished;
  collect.on_finished = [&](const lumen_tally::AnalysisGraph& graph) {
    if (on_finished) on_finished(graph);
    outputs_done = Clock::now();
  };
  // As the job does: the frames are released once walked.
  auto record = lumen_tally::collect_stats(std::move(*full), collect);
  if (!record) throw Failure{record.error()};
  auto t4 = Clock::now();
  const auto replay = corvane::replay_fingerprint(*bytes);
  if (!corvane::write_cached_metrics(cache, id, replay, *record)) throw Failure{"cache write failed"};
  auto t5 = Clock::now();
  auto back = corvane::read_cached_metrics(cache, id, replay);
  if (!back) throw Failure{"cache read back failed"};
  auto t6 = Clock::now();
  auto payload = corvane::raw_metrics_to_payload(*back);
  if (!payload) throw Failure{"conversion failed: " + payload.error()};
  auto t7 = Clock::now();
  f.peak_heap = bench::peak_bytes() - heap_before;

  const auto& meta = record->stats["replay_meta"];
  f.team_zero = meta["team_zero"].size();
  f.team_one = meta["team_one"].size();
  f.ms[kRead] = ms_between(t0, t1);
  f.ms[kHeader] = ms_between(t1, t2);
  f.ms[kParse] = ms_between(t2, t3);
  f.ms[kAnalyse] = ms_between(t3, outputs_done);
  f.ms[kDocument] = ms_between(outputs_done, t4);
  f.ms[kWrite] = ms_between(t4, t5);
  f.ms[kReadBack] = ms_between(t5, t6);
  f.ms[kConvert] = ms_between(t6, t7);
  std::filesystem::remove_all(cache);
  return f;
}

// The peak resident set in bytes of one run of `corvane-metrics --no-cache
// FILE`, its output discarded; -1 when it could not run or failed.
long child_peak_rss_bytes(const std::string& file) {
  std::vector<std::string> args = {CORVANE_METRICS_EXE, "--no-cache", file};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss * 1024L;
}

// The child's peak beside the file size, for the largest replays of `dir`;
// the median of three runs each (the peak barely varies between runs). A
// child's peak includes what its parent held when it was spawned (the
// kernel counts the parent's pages shared up to the exec), so this runs
// before the benchmark holds anything of its own.
std::string child_peaks(const std::filesystem::path& dir) {
  constexpr std::size_t kFiles = 5;
  std::vector<std::pair<std::uintmax_t, std::filesystem::path>> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    if (e.path().extension() == ".replay") files.emplace_back(e.file_size(ec), e.path());
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  if (files.size() > kFiles) files.resize(kFiles);
  std::string report;
  char line[160];
  std::snprintf(line, sizeof line,
                "\npeak resident set of `corvane-metrics --no-cache FILE` as a process (median of 3 runs; this "
                "process held %ld KiB when it spawned them)\n",
                max_rss_bytes() / 1024);
  report += line;
  std::snprintf(line, sizeof line, "  %-14s %10s %10s %9s\n", "file", "bytes", "peak-KiB", "x file");
  report += line;
  for (const auto& [size, path] : files) {
    std::vector<double> peaks;
    for (int run = 0; run < 3; ++run) peaks.push_back(static_cast<double>(child_peak_rss_bytes(path.string())));
    const double peak = median(peaks);
    if (peak < 0) {
      std::snprintf(line, sizeof line, "  %-14s %10ju   failed to run\n", path.filename().c_str(), size);
    } else {
      std::snprintf(line, sizeof line, "  %-14s %10ju %10.0f %9.2f\n", path.filename().c_str(), size,
                    peak / 1024.0, peak / static_cast<double>(size));
    }
    report += line;
  }
  return report;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : std::string(CORVANE_REPLAY_DIR) + "/59d3.replay";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::error_code ec;
  const auto file_size = std::filesystem::file_size(path, ec);
  if (ec) {
    std::fprintf(stderr, "no replay at %s\n", path.c_str());
    return 1;
  }
  const std::string child_report = child_peaks(CORVANE_REPLAY_DIR);
  bench::pin_to_one_core();
  const std::filesystem::path cache =
      std::filesystem::temp_directory_path() / ("corvane-bench-cache-" + std::to_string(getpid()));

  try {
    std::vector<double> stage_ms[kStages];
    std::vector<double> whole_ms;
    RunFigures last;
    std::uint64_t peak_heap = 0;
    for (int run = 0; run < runs; ++run) {
      last = run_stages(path, cache, {});
      double whole = 0;
      for (int s = 0; s < kStages; ++s) {
        stage_ms[s].push_back(last.ms[s]);
        whole += last.ms[s];
      }
      whole_ms.push_back(whole);
      peak_heap = std::max(peak_heap, last.peak_heap);
    }

    // The job itself, end to end, with an empty cache each time.
    std::vector<double> job_ms;
    corvane::MetricsJobEnv env;
    env.dirs = corvane::MetricsCacheDirs{cache, cache / corvane::current_cache_folder_name()};
    for (int run = 0; run < runs; ++run) {
      const auto start = Clock::now();
      auto outcome = corvane::compute_metrics_run(path, env);
      job_ms.push_back(ms_between(start, Clock::now()));
      if (!outcome.result || outcome.source != corvane::MetricsSource::Fresh) throw Failure{"compute_metrics_run failed"};
      std::filesystem::remove_all(cache);
    }

    // One more run, profiled per node (its times include the profiling).
    std::vector<lumen_tally::AnalysisGraph::NodeTime> profile;
    lumen_tally::CollectOptions profiled;
    profiled.profile_nodes = true;
    profiled.allocation_count = &bench::allocations;
    profiled.on_finished = [&](const lumen_tally::AnalysisGraph& graph) { profile = graph.node_profile(); };
    run_stages(path, cache, profiled);

    const double whole = median(whole_ms);
    const double size = static_cast<double>(file_size);
    std::printf("file: %s (%llu bytes)\n", path.c_str(), static_cast<unsigned long long>(file_size));
    std::printf("frames: %zu; players: %zu (team zero) + %zu (team one)\n", last.frames, last.team_zero,
                last.team_one);
    std::printf("runs: %d timed (medians, one core) + 1 profiled\n", runs);
    for (int s = 0; s < kStages; ++s) std::printf("  %-36s %9.2f ms\n", kStageNames[s], median(stage_ms[s]));
    std::printf("whole compute_metrics (sum of the stages): %.2f ms; %.2f ms per 10,000 frames\n", whole,
                last.frames ? whole * 10000.0 / static_cast<double>(last.frames) : 0.0);
    std::printf("compute_metrics_run end to end (empty cache): %.2f ms\n", median(job_ms));
    std::printf("peak heap in one run: %.1f MiB = %.2f x the file size\n", static_cast<double>(peak_heap) / 1048576.0,
                static_cast<double>(peak_heap) / size);
    std::printf("peak resident set of the process: %.1f MiB = %.2f x the file size\n",
                static_cast<double>(max_rss_bytes()) / 1048576.0, static_cast<double>(max_rss_bytes()) / size);
    bench::print_node_profile(std::move(profile));
    std::fputs(child_report.c_str(), stdout);
  } catch (const Failure& failure) {
    std::filesystem::remove_all(cache, ec);
    std::fprintf(stderr, "%s\n", failure.text.c_str());
    return 1;
  }
  return 0;
}
