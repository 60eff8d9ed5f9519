// list_replays over 1,000 replays (copies of the shared ones in a temporary
// folder) on two cores: cold, with an empty summary cache, so that every
// header is read and parsed; and warm, answered from the summary cache. Each
// run includes the reply's JSON. Prints the median and the spread of both.
//
//   corvane_replay_listing_bench [COUNT] [--links]
// COUNT defaults to 1000; --links fills the folder with symbolic links to the
// shared replays instead of copies.

#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "corvane/library/header_summary_cache.hpp"
#include "corvane/library/replay_listing.hpp"
#include "bench_clock.hpp"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::ms_since;

struct ListingSpread {
  double median = 0, best = 0, worst = 0;
};

ListingSpread listing_spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return ListingSpread{v[v.size() / 2], v.front(), v.back()};
}

// Keeps the process on the first two cores it may use.
int pin_to_two_cores() {
  cpu_set_t allowed, two;
  CPU_ZERO(&two);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
  int taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  }
  if (::sched_setaffinity(0, sizeof two, &two) != 0) return 0;
  return taken;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t count = 1000;
  bool links = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--links") == 0) links = true;
    else count = static_cast<std::size_t>(std::strtoul(argv[i], nullptr, 10));
  }
  std::vector<fs::path> sources;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(CORVANE_REPLAY_DIR, ec)) {
    if (entry.path().extension() == ".replay") sources.push_back(entry.path());
  }
  if (sources.empty() || count == 0) {
    std::printf("skipped: no shared replays at %s\n", CORVANE_REPLAY_DIR);
    return 0;
  }
  std::sort(sources.begin(), sources.end());

  std::string pattern = (fs::temp_directory_path() / "corvane-listing-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path folder = pattern;
  std::uintmax_t bytes = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const fs::path& source = sources[i % sources.size()];
    char name[64];
    std::snprintf(name, sizeof name, "%05zu-%s", i, source.filename().c_str());
    if (links) fs::create_symlink(source, folder / name);
    else fs::copy_file(source, folder / name);
    bytes += fs::file_size(source);
  }

  const int cores = pin_to_two_cores();
  std::printf("replay listing: %zu replays (%s %zu shared files, %.0f MB), %d cores\n", count,
              links ? "links to" : "copies of", sources.size(), static_cast<double>(bytes) / 1e6, cores);

  corvane::library::HeaderSummaryCache cache;
  const corvane::library::ListingTools tools{&cache, nullptr, 0};
  std::size_t listed = 0, failed = 0;
  auto run = [&] {
    const auto start = Clock::now();
    auto entries = corvane::library::list_replays_in(folder, tools);
    const std::string json = corvane::library::serialize_replay_list(*entries);
    const double ms = ms_since(start);
    listed = entries->size();
    failed = static_cast<std::size_t>(std::count_if(entries->begin(), entries->end(), [](const auto& e) { return e.error.has_value(); }));
    return ms;
  };

  std::vector<double> cold, warm;
  for (int r = 0; r < 5; ++r) {
    cache.clear();
    cold.push_back(run());
    for (int w = 0; w < 20; ++w) warm.push_back(run());
  }
  const auto c = listing_spread(cold);
  const auto h = listing_spread(warm);
  std::printf("cold (every header read): median %.1f ms, best %.1f, worst %.1f over %zu runs  (target 1000 ms)\n",
              c.median, c.best, c.worst, cold.size());
  std::printf("warm (summary cache):     median %.2f ms, best %.2f, worst %.2f over %zu runs  (target 20 ms)\n",
              h.median, h.best, h.worst, warm.size());
  std::printf("entries %zu, of which unreadable %zu\n", listed, failed);
  fs::remove_all(folder, ec);
  return 0;
}
