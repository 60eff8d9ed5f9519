// list_replays over 5,000 replays (copies of the shared ones in a temporary
// folder) on two cores, each run including the reply's JSON:
// - cold: the summary cache empty and the files' pages out of the page cache
//   (posix_fadvise DONTNEED on every file; with --drop-caches, which needs
//   root, the whole page, inode and entry caches are dropped instead), so
//   that every header comes from the disk;
// - headers in memory: the summary cache empty, the files' pages cached;
// - warm: answered from the summary cache.
// Prints the median and the spread of each beside its target, and the bytes
// a cold listing read beside the size of the replays' header sections and of
// the whole files.
//
//   corvane_replay_listing_bench [COUNT] [--links] [--drop-caches] [--threads N] [--all-cores] [--folder DIR]
//                                [--only cold|memory|warm]
// COUNT defaults to 5000; --links fills the folder with symbolic links to the
// shared replays instead of copies (then the cold figure is not one: many
// links share one file's pages); --threads sets the scan's threads (default:
// the listing's own choice); --all-cores leaves the process on every core it
// may use rather than the first two; --folder fills DIR (when it holds no
// replays yet) and keeps it, so that later runs (under a profiler, say) time
// the listing without first copying gigabytes; --only runs the one kind of
// listing, for a profile of it alone. Beside each wall-clock time the process's CPU
// time for the run is printed, which a busy machine stretches less.

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corvane/library/header_summary_cache.hpp"
#include "corvane/library/replay_listing.hpp"
#include "bench_clock.hpp"
#include "bytes_read.hpp"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::ms_since;
using bench::bytes_read_so_far;
using bench::disk_bytes_so_far;
using bench::header_section_bytes;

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

// Writes the files back and takes their pages out of the page cache (each
// once: a link's target only through the link).
bool evict_files(const std::vector<fs::path>& files) {
  bool all = true;
  for (const auto& file : files) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      all = false;
      continue;
    }
    ::fdatasync(fd);
    if (::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) all = false;
    ::close(fd);
  }
  return all;
}

// The CPU time of the whole process (every thread), in milliseconds.
double process_cpu_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

bool drop_all_caches() {
  ::sync();
  std::ofstream drop("/proc/sys/vm/drop_caches");
  drop << "3\n";
  drop.flush();
  return static_cast<bool>(drop);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t count = 5000;
  bool links = false;
  bool drop_caches = false;
  bool all_cores = false;
  unsigned threads = 0;
  std::string kept_folder, only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--links") == 0) links = true;
    else if (std::strcmp(argv[i], "--drop-caches") == 0) drop_caches = true;
    else if (std::strcmp(argv[i], "--all-cores") == 0) all_cores = true;
    else if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc) kept_folder = argv[++i];
    else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
    else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) threads = static_cast<unsigned>(std::atoi(argv[++i]));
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
  if (!kept_folder.empty()) {
    fs::create_directories(kept_folder, ec);
  } else if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path folder = kept_folder.empty() ? fs::path(pattern) : fs::path(kept_folder);
  const bool refill = kept_folder.empty() || fs::is_empty(folder, ec);
  std::uintmax_t bytes = 0, header_bytes = 0;
  std::vector<fs::path> files;
  for (std::size_t i = 0; i < count; ++i) {
    const fs::path& source = sources[i % sources.size()];
    char name[64];
    std::snprintf(name, sizeof name, "%05zu-%s", i, source.filename().c_str());
    if (refill && links) fs::create_symlink(source, folder / name);
    else if (refill) fs::copy_file(source, folder / name);
    files.push_back(folder / name);
    bytes += fs::file_size(source);
    header_bytes += header_section_bytes(source);
  }

  int cores = 0;
  if (all_cores) {
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) cores = CPU_COUNT(&allowed);
  } else {
    cores = pin_to_two_cores();
  }
  std::printf("replay listing: %zu replays (%s %zu shared files, %.0f MB, header sections %.1f MB), %d cores\n",
              count, links ? "links to" : "copies of", sources.size(), static_cast<double>(bytes) / 1e6,
              static_cast<double>(header_bytes) / 1e6, cores);

  corvane::library::HeaderSummaryCache cache;
  const corvane::library::ListingTools tools{&cache, nullptr, threads};
  std::size_t listed = 0, failed = 0;
  double cpu_ms = 0;
  auto run = [&] {
    const double cpu_start = process_cpu_ms();
    const auto start = Clock::now();
    auto entries = corvane::library::list_replays_in(folder, tools);
    const std::string json = corvane::library::serialize_replay_list(*entries);
    const double ms = ms_since(start);
    cpu_ms = process_cpu_ms() - cpu_start;
    listed = entries->size();
    failed = static_cast<std::size_t>(std::count_if(entries->begin(), entries->end(), [](const auto& e) { return e.error.has_value(); }));
    return ms;
  };

  std::vector<double> cold, in_memory, warm, cold_cpu, in_memory_cpu, warm_cpu;
  long long cold_read = -1, cold_disk = -1;
  bool evicted = true;
  auto wanted = [&](const char* kind) { return only.empty() || only == kind; };
  for (int r = 0; r < 5; ++r) {
    if (wanted("cold")) {
      cache.clear();
      evicted = (drop_caches ? drop_all_caches() : evict_files(files)) && evicted;
      const long long before = bytes_read_so_far(), disk_before = disk_bytes_so_far();
      cold.push_back(run());
      cold_cpu.push_back(cpu_ms);
      if (before >= 0) cold_read = bytes_read_so_far() - before;
      if (disk_before >= 0) cold_disk = disk_bytes_so_far() - disk_before;
    }
    if (wanted("memory") || wanted("warm")) {
      cache.clear();
      in_memory.push_back(run());
      in_memory_cpu.push_back(cpu_ms);
    }
    for (int w = 0; w < 20 && wanted("warm"); ++w) {
      warm.push_back(run());
      warm_cpu.push_back(cpu_ms);
    }
  }
  if (!cold.empty()) {
    const auto c = listing_spread(cold);
    std::printf("cold (%s): median %.1f ms, best %.1f, worst %.1f over %zu runs, CPU median %.1f ms  (target 100 ms)\n",
                drop_caches ? "all caches dropped" : "files' pages evicted", c.median, c.best, c.worst, cold.size(),
                listing_spread(cold_cpu).median);
    if (!evicted) std::printf("  note: the caches could not be dropped, so \"cold\" is not cold\n");
  }
  if (!in_memory.empty()) {
    const auto m = listing_spread(in_memory);
    std::printf("headers in memory (summary cache empty): median %.1f ms, best %.1f, worst %.1f over %zu runs, CPU "
                "median %.1f ms\n",
                m.median, m.best, m.worst, in_memory.size(), listing_spread(in_memory_cpu).median);
  }
  if (!warm.empty()) {
    const auto h = listing_spread(warm);
    std::printf("warm (summary cache): median %.2f ms, best %.2f, worst %.2f over %zu runs, CPU median %.2f ms  "
                "(target 20 ms)\n",
                h.median, h.best, h.worst, warm.size(), listing_spread(warm_cpu).median);
  }
  if (cold_read >= 0) {
    // Beyond the header sections a listing reads the body's size word of each
    // replay, so that a file cut inside its body shows as damaged.
    std::printf("bytes read by a cold listing: %.2f MB, header sections %.2f MB (%.1f bytes a replay beyond them), "
                "whole files %.0f MB\n",
                static_cast<double>(cold_read) / 1e6, static_cast<double>(header_bytes) / 1e6,
                (static_cast<double>(cold_read) - static_cast<double>(header_bytes)) / static_cast<double>(count),
                static_cast<double>(bytes) / 1e6);
  }
  if (cold_disk >= 0) {
    std::printf("bytes a cold listing fetched from the disk (read-ahead included): %.2f MB\n",
                static_cast<double>(cold_disk) / 1e6);
  }
  std::printf("entries %zu, of which unreadable %zu\n", listed, failed);
  if (kept_folder.empty()) fs::remove_all(folder, ec);
  return 0;
}
