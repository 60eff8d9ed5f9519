// Parser throughput and memory over the replay corpus.
//
//   trovine_bench [DIR]      (default: the corpus folder the build names)
//
// Per file: header-only parse (frames skipped) with CRCs never and always
// verified, and the full parse with frames required, in MB/s of file bytes;
// the medians of each column; the CRC's own throughput; and the peak resident
// memory of a fresh process that reads and fully parses the file, against the
// peak of one that does nothing, as a multiple of the file size; and the peak
// of live heap bytes while that process holds the file and parses it (the file
// buffer included, and the bytes the frame arena holds in blocks it maps
// itself rather than takes from the heap), as a multiple of the file size. The heap figure is the
// parser's own memory, free of the fixed cost of a process and its runtime.
//
// Then the whole process: the built `trovine summary FILE` (the tool beside this
// benchmark) spawned per file and timed wall-clock, start to exit, against
// `md5sum FILE` spawned the same way in the same run, alternating the two; per
// file the median of the runs, and over the files of 900 KB and more the MB/s
// of both and their ratio.
//
//   trovine_bench --process-only [DIR]   runs only the whole-process part

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <new>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "trovine/crc.hpp"
#include "trovine/frame_storage.hpp"
#include "trovine/replay.hpp"

extern char** environ;

// Live and peak heap bytes, counted only in the child mode.
namespace heap {
bool counting = false;
std::size_t live = 0;
std::size_t peak = 0;
}  // namespace heap

// The replacement pair allocates with malloc and frees with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  if (heap::counting) {
    heap::live += malloc_usable_size(p);
    heap::peak = std::max(heap::peak, heap::live);
  }
  return p;
}
void operator delete(void* p) noexcept {
  if (p && heap::counting) heap::live -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
// The aligned forms (the frame arena's smaller blocks) are counted the same way.
void* operator new(std::size_t n, std::align_val_t align) {
  void* p = std::aligned_alloc(static_cast<std::size_t>(align), (n + static_cast<std::size_t>(align) - 1) /
                                                                    static_cast<std::size_t>(align) *
                                                                    static_cast<std::size_t>(align));
  if (!p) throw std::bad_alloc();
  if (heap::counting) {
    heap::live += malloc_usable_size(p);
    heap::peak = std::max(heap::peak, heap::live);
  }
  return p;
}
void operator delete(void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { operator delete(p); }

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Repeats `fn` until at least `min_seconds` have passed (and at least twice);
// returns the best single-run time in seconds.
template <class F>
double best_time(F&& fn, double min_seconds = 0.25) {
  double best = 1e300;
  double total = 0;
  int runs = 0;
  while (total < min_seconds || runs < 2) {
    const auto t0 = Clock::now();
    fn();
    const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
    best = std::min(best, dt);
    total += dt;
    ++runs;
  }
  return best;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The process's own peak resident set in KiB (VmHWM). Unlike the rusage of a
// spawned child, it does not inherit the parent's peak across exec.
long own_peak_rss_kib() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
  }
  std::fclose(f);
  return kib;
}

// The child mode: read and fully parse one file, print the peak resident set
// and exit. An empty path measures the process's own baseline.
int rss_child(const char* path) {
  int rc = 0;
  heap::counting = true;
  if (*path != 0) {
    auto bytes = trovine::read_file_bytes(path);
    if (!bytes) return 3;
    auto r = trovine::parse_replay_bytes({*bytes, trovine::CrcPolicy::Unset, trovine::FramePolicy::DecodeRequired});
    rc = r ? 0 : 4;
  }
  heap::counting = false;
  std::printf("%ld %zu\n", own_peak_rss_kib(), heap::peak + trovine::FrameArena::mapped_usage().peak);
  return rc;
}

struct ChildPeaks {
  long rss_kib = -1;
  long heap_bytes = -1;
};

// Peak resident set (KiB) and peak live heap (bytes) of a fresh child process; -1 on failure.
ChildPeaks child_peaks(const std::string& self, const std::string& path) {
  std::vector<std::string> args = {self, "--rss-child", path};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return {};
  }
  std::string out;
  char buf[64];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  char* end = nullptr;
  ChildPeaks peaks;
  peaks.rss_kib = std::strtol(out.c_str(), &end, 10);
  peaks.heap_bytes = std::strtol(end, nullptr, 10);
  return peaks;
}

// Wall-clock seconds of one run of `argv` (looked up in PATH), its standard
// output and error discarded; negative when it could not run or exited non-zero.
double timed_run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const auto t0 = Clock::now();
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? dt : -1;
}

// Whole-process throughput of `trovine summary` against md5sum, file by file.
void whole_process(const std::string& tool, const std::vector<fs::path>& files) {
  constexpr int kRuns = 7;
  constexpr std::uintmax_t kLargeFile = 900 * 1024;
  std::printf("\nwhole process: median wall time of %d runs each, `%s summary FILE` against `md5sum FILE`\n",
              kRuns, tool.c_str());
  std::printf("%-12s %9s %10s %10s %10s %10s %7s\n", "file", "bytes", "summary-ms", "MB/s", "md5sum-ms", "MB/s",
              "ratio");
  double large_bytes = 0, large_tool = 0, large_md5 = 0;
  double all_bytes = 0, all_tool = 0, all_md5 = 0;
  std::size_t large_files = 0;
  bool failed = false;
  for (const auto& path : files) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) continue;
    std::vector<double> tool_times, md5_times;
    for (int i = 0; i < kRuns; ++i) {
      tool_times.push_back(timed_run({tool, "summary", path.string()}));
      md5_times.push_back(timed_run({"md5sum", path.string()}));
    }
    const bool ok = *std::min_element(tool_times.begin(), tool_times.end()) >= 0 &&
                    *std::min_element(md5_times.begin(), md5_times.end()) >= 0;
    const double t = median(tool_times), m = median(md5_times);
    const double mb = static_cast<double>(size) / 1e6;
    if (!ok) {
      std::printf("%-12s %9ju   failed to run\n", path.filename().c_str(), size);
      failed = true;
      continue;
    }
    std::printf("%-12s %9ju %10.2f %10.1f %10.2f %10.1f %7.2f\n", path.filename().c_str(), size, t * 1e3, mb / t,
                m * 1e3, mb / m, m / t);
    all_bytes += mb;
    all_tool += t;
    all_md5 += m;
    if (size >= kLargeFile) {
      ++large_files;
      large_bytes += mb;
      large_tool += t;
      large_md5 += m;
    }
  }
  if (large_files > 0) {
    std::printf("files of 900 KB and more (%zu, %.1f MB): trovine summary %.1f MB/s, md5sum %.1f MB/s, ratio %.2f\n",
                large_files, large_bytes, large_bytes / large_tool, large_bytes / large_md5, large_tool > 0 ? large_md5 / large_tool : 0);
  }
  if (all_tool > 0) {
    std::printf("all files (%.1f MB): trovine summary %.1f MB/s, md5sum %.1f MB/s, ratio %.2f\n", all_bytes,
                all_bytes / all_tool, all_bytes / all_md5, all_md5 / all_tool);
  }
  if (failed) std::printf("(some runs failed: the tool must exit 0 on every file)\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--rss-child") == 0) return rss_child(argv[2]);
  const bool process_only = argc > 1 && std::strcmp(argv[1], "--process-only") == 0;
  const int dir_arg = process_only ? 2 : 1;
  const fs::path dir = argc > dir_arg ? fs::path(argv[dir_arg]) : fs::path(CORVANE_REPLAY_DIR);
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.path().extension() == ".replay") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no .replay files in %s\n", dir.c_str());
    return 1;
  }
  const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
  // The tool is built beside the benchmark.
  const std::string tool = (fs::path(self).parent_path() / "trovine").string();
  if (process_only) {
    whole_process(tool, files);
    return 0;
  }
  const long baseline = child_peaks(self, "").rss_kib;

  std::printf("%-12s %9s %12s %12s %12s %10s %9s %9s\n", "file", "bytes", "hdr-never", "hdr-always", "full",
              "peak-KiB", "rss/size", "heap/size");
  std::printf("%-12s %9s %12s %12s %12s %10s %9s %9s\n", "", "", "MB/s", "MB/s", "MB/s", "", "", "");
  std::vector<double> never_col, always_col, full_col, rss_col, heap_col;
  double heap_max = 0;
  std::size_t total_bytes = 0;
  std::vector<std::vector<std::uint8_t>> loaded;
  for (const auto& path : files) {
    auto bytes = trovine::read_file_bytes(path.string());
    if (!bytes) {
      std::printf("%-12s read failed: %s\n", path.filename().c_str(), bytes.error().c_str());
      continue;
    }
    const auto& b = *bytes;
    total_bytes += b.size();
    const double mb = static_cast<double>(b.size()) / 1e6;
    auto run = [&](trovine::CrcPolicy crc, trovine::FramePolicy frames) {
      bool ok = true;
      const double t = best_time([&] { ok = static_cast<bool>(trovine::parse_replay_bytes({b, crc, frames})) && ok; });
      return ok ? mb / t : -1.0;
    };
    const double never = run(trovine::CrcPolicy::VerifyNever, trovine::FramePolicy::DecodeSkip);
    const double always = run(trovine::CrcPolicy::VerifyAlways, trovine::FramePolicy::DecodeSkip);
    const double full = run(trovine::CrcPolicy::Unset, trovine::FramePolicy::DecodeRequired);
    const ChildPeaks peaks = child_peaks(self, path.string());
    const long peak = peaks.rss_kib;
    const double ratio =
        (peak >= 0 && baseline >= 0) ? static_cast<double>(peak - baseline) * 1024.0 / static_cast<double>(b.size()) : -1;
    const double heap_ratio =
        peaks.heap_bytes >= 0 ? static_cast<double>(peaks.heap_bytes) / static_cast<double>(b.size()) : -1;
    std::printf("%-12s %9zu %12.1f %12.1f %12.1f %10ld %9.2f %9.2f\n", path.filename().c_str(), b.size(), never,
                always, full, peak, ratio, heap_ratio);
    if (heap_ratio >= 0) {
      heap_col.push_back(heap_ratio);
      heap_max = std::max(heap_max, heap_ratio);
    }
    if (never > 0) never_col.push_back(never);
    if (always > 0) always_col.push_back(always);
    if (full > 0) full_col.push_back(full);
    if (ratio >= 0) rss_col.push_back(ratio);
    loaded.push_back(std::move(bytes).value());
  }
  std::printf("%-12s %9s %12.1f %12.1f %12.1f %10s %9.2f %9.2f\n", "median", "", median(never_col),
              median(always_col), median(full_col), "", median(rss_col), median(heap_col));
  std::printf("largest heap/size: %.2f\n", heap_max);
  std::printf("(-1: the parse failed; peak-KiB of a process that parses nothing: %ld; rss/size = (peak - that) / file size)\n",
              baseline);

  // CRC throughput over the whole corpus, file by file.
  std::uint32_t sink = 0;
  const double t = best_time([&] {
    for (const auto& b : loaded) sink += trovine::replay_crc32(b);
  }, 0.5);
  const double tb = best_time([&] {
    for (const auto& b : loaded) sink += trovine::replay_crc32_bitwise(b);
  }, 0.5);
  std::printf("crc32: %.2f GB/s table-driven, %.3f GB/s bitwise reference (%zu bytes, check %08x)\n",
              static_cast<double>(total_bytes) / t / 1e9, static_cast<double>(total_bytes) / tb / 1e9, total_bytes,
              sink);
  whole_process(tool, files);
  return 0;
}
