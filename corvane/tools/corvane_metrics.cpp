// corvane-metrics: the metrics of one replay as the interface receives them.
//
//   corvane-metrics FILE [--cache DIR] [--cached] [--no-cache]
//
// Prints the payload JSON that compute_metrics answers for FILE (from the
// metrics cache when it holds the replay). With --cached it answers as
// cached_metrics does for the replay's header id: the cached payload, or null.
// DIR is the cache root (the folder that holds the version folders); it
// defaults to the "metrics" folder in the application's local data folder.
// Errors go to standard error, with exit status 1.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "corvane/jobs/metrics_jobs.hpp"
#include "corvane/jobs/replay_file.hpp"
#include "corvane/platform/files.hpp"
#include "trovine/header_property.hpp"

namespace {

constexpr const char* kUsage =
    "usage: corvane-metrics FILE [--cache DIR] [--cached] [--no-cache]\n"
    "  --cache DIR  the cache root, holding the version folders (default: the \"metrics\" folder\n"
    "               of the application's local data folder)\n"
    "  --cached     answer as cached_metrics does for the replay's id: the cached payload or null\n"
    "  --no-cache   neither read nor write the cache\n";

#if defined(__linux__)
// The program's code, as the linker bounds it.
extern "C" char __executable_start;
extern "C" char etext;
#endif

// The code of the static binary is mapped from its file, and by default the
// kernel maps the cached pages around each one a run touches as well: for
// one replay that put about 4 MB of code that never runs among the resident
// pages, a third of a run's peak on a 1.5 MB replay. Asked for random access,
// it maps only the pages the run touches; the ones start-up touched are let
// go too and come back as they are needed (they are the file's pages, never
// written).
void map_code_as_touched() {
#if defined(__linux__) && defined(MADV_RANDOM)
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(&__executable_start) / page * page;
  const auto end = reinterpret_cast<std::uintptr_t>(&etext);
  if (end <= begin) return;
  auto* start = reinterpret_cast<void*>(begin);
  ::madvise(start, end - begin, MADV_RANDOM);
  ::madvise(start, end - begin, MADV_DONTNEED);
#endif
}

int fail(const std::string& text) {
  std::cerr << "corvane-metrics: " << text << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  map_code_as_touched();
  std::string file;
  std::string cache_root;
  bool cached = false;
  bool no_cache = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--cache") {
      if (i + 1 >= argc) return fail(std::string("--cache needs a folder\n") + kUsage);
      cache_root = argv[++i];
    } else if (arg == "--cached") {
      cached = true;
    } else if (arg == "--no-cache") {
      no_cache = true;
    } else if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      return fail("unknown option " + arg + "\n" + kUsage);
    } else if (file.empty()) {
      file = arg;
    } else {
      return fail(std::string("one replay file at a time\n") + kUsage);
    }
  }
  if (file.empty()) return fail(std::string("no replay file given\n") + kUsage);

  corvane::MetricsJobEnv env;
  if (!no_cache) {
    if (cache_root.empty()) {
      auto data_dir = corvane::platform::app_local_data_dir();
      if (!data_dir) return fail("metrics cache disabled: " + data_dir.error());
      env.dirs = corvane::metrics_cache_dirs_for(*data_dir);
    } else {
      env.dirs = corvane::MetricsCacheDirs{cache_root, std::filesystem::path(cache_root) /
                                                           corvane::current_cache_folder_name()};
    }
  }

  if (cached) {
    // cached_metrics takes the replay's id; read it from the header alone.
    auto head = corvane::read_replay_head(file, corvane::HeadCheck::BodySize);
    if (!head) return fail(head.error().text.message);
    const auto id = trovine::property_text(head->header.properties, "Id");
    if (!id) return fail("replay header has no Id");
    const auto payload = corvane::cached_metrics_job(*id, env);
    std::cout << (payload ? corvane::serialize_metrics_payload(*payload) : std::string("null")) << "\n";
    return 0;
  }

  auto payload = corvane::compute_metrics_job(file, env);
  if (!payload) return fail(payload.error().message);
  std::cout << corvane::serialize_metrics_payload(*payload) << "\n";
  return std::cout.good() ? 0 : fail("couldn't write the payload");
}
