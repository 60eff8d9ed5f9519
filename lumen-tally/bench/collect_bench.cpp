// The whole collection run over one replay (default: the largest of the
// shared corpus): the median time of several runs, frames per second, the
// ratio to parse plus processor alone, heap allocations per frame, and the
// time of each analysis node.
//
// Usage: lumen_tally_collect_bench [replay file] [runs]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "allocation_counter.hpp"
#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/processor/events.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "node_profile.hpp"
#include "replay_file.hpp"
#include "trovine/replay.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Takes its vector by value, so sorting leaves the caller's samples in run order. The vector must
// not be empty. An even count gives the upper of the two middle values: with 4 samples, index 2 is
// the third smallest.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
  // A path given on the command line is taken as it is; a bad one shows up only when the file is
  // read below.
  const std::optional<std::filesystem::path> chosen =
      argc > 1 ? std::optional<std::filesystem::path>(argv[1]) : bench::largest_replay();
  if (!chosen) {
    std::fprintf(stderr, "no replay given and none found in %s\n", CORVANE_REPLAY_DIR);
    return 1;
  }
  // atoi gives 0 for text that isn't a number, and max lifts that to 1, so at least one run
  // happens and each median has a sample.
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  auto bytes = trovine::read_file_bytes(chosen->string());
  if (!bytes) {
    std::fprintf(stderr, "couldn't read file: %s\n", bytes.error().c_str());
    return 1;
  }
  // Built once before the loop, so this step stays out of the parse times.
  const auto options = trovine::ParseOptions::from_policy_word(*bytes, trovine::kFullParsePolicyWord);

  std::vector<double> parse_s, process_s, collect_s;
  std::size_t frames = 0;
  std::uint64_t allocations = 0;
  std::uint64_t frame_allocations = 0;
  std::uint64_t evaluated_frames = 0;
  std::vector<lumen_tally::AnalysisGraph::NodeTime> profile;
  for (int run = 0; run < runs; ++run) {
    auto start = Clock::now();
    auto parsed = trovine::parse_replay_bytes(options);
    parse_s.push_back(seconds_since(start));
    // A replay that parses but carries no network frames ends the benchmark too; error() is read
    // only when the parse itself failed.
    if (!parsed || !parsed->network_frames) {
      std::fprintf(stderr, "%s\n", parsed ? "no frames decoded" : parsed.error().to_string().c_str());
      return 1;
    }
    frames = parsed->network_frames->frames.size();

    start = Clock::now();
    auto processor = lumen_tally::process_replay(*parsed);
    process_s.push_back(seconds_since(start));
    if (!processor) {
      std::fprintf(stderr, "%s\n", lumen_tally::to_string(processor.error()).c_str());
      return 1;
    }

    // The last run is profiled per node; the others are timed whole.
    lumen_tally::CollectOptions collect;
    // With the default 5 runs, runs 0 to 3 are timed and run 4 is profiled. A single run is timed
    // instead, which keeps collect_s from being empty and leaves the profile empty.
    const bool profiled = run + 1 == runs && runs > 1;
    collect.profile_nodes = profiled;
    collect.allocation_count = &bench::allocations;
    if (profiled) collect.on_finished = [&](const lumen_tally::AnalysisGraph& graph) { profile = graph.node_profile(); };
    // Allocations between the first and the last evaluated frame: the steady
    // per-frame cost, without start-up and the module outputs.
    std::uint64_t first_frame = 0, last_frame = 0, evaluated = 0;
    if (!profiled) {
      // last_frame moves on with each call while first_frame keeps the count after the first one,
      // so their difference spans evaluated - 1 frames. Counts of 100, 102 and 106 give 6
      // allocations over 2 frames.
      collect.after_frame = [&](std::uint64_t, const lumen_tally::AnalysisGraph&) {
        last_frame = bench::allocations();
        if (evaluated++ == 0) first_frame = last_frame;
      };
    }
    // Read after the options and callbacks are set up, so their own allocations aren't counted.
    const std::uint64_t before = bench::allocations();
    start = Clock::now();
    auto metrics = lumen_tally::collect_stats(*parsed, collect);
    const double took = seconds_since(start);
    if (!metrics) {
      std::fprintf(stderr, "%s\n", metrics.error().c_str());
      return 1;
    }
    if (!profiled) {
      collect_s.push_back(took);
      // Each timed run overwrites these counts, so the report shows the last timed run's
      // allocations next to median times.
      allocations = bench::allocations() - before;
      frame_allocations = last_frame - first_frame;
      evaluated_frames = evaluated;
    }
  }

  const double parse = median(parse_s);
  const double process = median(process_s);
  const double collect = median(collect_s);
  std::printf("file: %s (%zu bytes, %zu frames)\n", chosen->c_str(), bytes->size(), frames);
  std::printf("runs: %zu timed (medians) + 1 profiled\n", collect_s.size());
  std::printf("parse: %.2f ms; processor alone: %.2f ms\n", parse * 1e3, process * 1e3);
  std::printf("collection run (processor + graph + outputs + document): %.2f ms, %.0f frames/s\n", collect * 1e3,
              static_cast<double>(frames) / collect);
  // The collection run starts from the parsed replay, so parsing counts only in the divisor: 20 ms
  // against 30 ms + 10 ms prints 0.50.
  std::printf("collection run / (parse + processor): %.2f\n", collect / (parse + process));
  std::printf("heap allocations in the collection run: %llu, %.2f per frame\n",
              static_cast<unsigned long long>(allocations),
              static_cast<double>(allocations) / static_cast<double>(frames));
  // The divisor is one less than the evaluated frames, matching the span measured. The guard
  // avoids dividing by zero at one frame and unsigned wrap-around at none.
  std::printf("of which while walking the frames: %llu, %.3f per evaluated frame\n",
              static_cast<unsigned long long>(frame_allocations),
              evaluated_frames > 1 ? static_cast<double>(frame_allocations) / static_cast<double>(evaluated_frames - 1)
                                   : 0.0);
  bench::print_node_profile(std::move(profile));
  return 0;
}
