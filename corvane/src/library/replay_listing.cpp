#include "corvane/library/replay_listing.hpp"

#include <dirent.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "corvane/library/library_commands.hpp"
#include "corvane/library/replay_folder.hpp"
#include "corvane/library/replay_names.hpp"
#include "corvane/payload/json_text.hpp"
#include "corvane/platform/files.hpp"

namespace corvane::library {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kMaxScanThreads = 8;

unsigned usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  return std::max(1u, std::thread::hardware_concurrency());
}

// The replay names of one folder level, in byte order (the path order of
// paths that share their folder).
trovine::Result<std::vector<std::string>, std::string> replay_names_in(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    return trovine::unexpected("couldn't read replays dir " + in_quotes(folder.native()) + ": " + platform::errno_text(errno));
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (has_replay_extension(entry->d_name)) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

void run_scans(const std::vector<fs::path>& paths, std::vector<ReplayListEntry>& entries, HeaderSummaryCache& cache,
               ReplayFailureReporter& reporter, unsigned threads) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < paths.size(); i = next++) {
      try {
        entries[i] = scan_replay_headers(paths[i], cache, reporter);
      } catch (const std::exception& error) {  // out of memory, say: this entry alone fails
        entries[i] = ReplayListEntry{path_text(paths[i]), lossy_utf8(path_file_name(paths[i]).value_or("")), 0,
                                     nullptr, read_failure(paths[i].native(), error.what()).message};
      }
    }
  };
  std::vector<std::thread> pool;
  const unsigned count = std::min<std::size_t>(threads, paths.size());
  for (unsigned t = 1; t < count; ++t) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer helpers; the calling thread scans the rest
    }
  }
  work();
  for (auto& thread : pool) thread.join();
}

}  // namespace

ReplayListEntry scan_replay_headers(const fs::path& path, HeaderSummaryCache& cache, ReplayFailureReporter& reporter) {
  ReplayListEntry entry;
  entry.path = path_text(path);
  entry.file_name = lossy_utf8(path_file_name(path).value_or(""));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    entry.error = read_failure(path.native(), platform::errno_text(errno)).message;
    return entry;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const std::int64_t modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  entry.size_bytes = size;
  if (auto cached = cache.look_up(path, size, modified)) {
    entry.meta = std::move(cached);
    return entry;
  }
  // The file's own name, not its lossy text, so that any name can be read.
  auto summary = build_replay_summary(path.native());
  if (!summary) {
    reporter.report_replay_failure(kStageHeader, summary.error().report, ReplayReportContext{});
    entry.error = std::move(summary.error().message);
    return entry;
  }
  entry.meta = cache.store(path, std::move(*summary), size, modified);
  return entry;
}

trovine::Result<std::vector<ReplayListEntry>, std::string> list_replays_in(const fs::path& folder,
                                                                          const ListingTools& tools) {
  auto names = replay_names_in(folder);
  if (!names) return trovine::unexpected(std::move(names.error()));
  std::vector<fs::path> paths;
  paths.reserve(names->size());
  for (const auto& name : *names) paths.push_back(folder / name);

  HeaderSummaryCache& cache = tools.cache != nullptr ? *tools.cache : HeaderSummaryCache::process();
  ReplayFailureReporter& reporter = tools.reporter != nullptr ? *tools.reporter : silent_replay_failure_reporter();
  cache.prune(paths);
  std::vector<ReplayListEntry> entries(paths.size());
  const unsigned threads = tools.threads != 0 ? tools.threads : std::min(usable_cores(), kMaxScanThreads);
  run_scans(paths, entries, cache, reporter, threads);
  return entries;
}

std::string serialize_replay_list(const std::vector<ReplayListEntry>& entries) {
  // Room for the whole reply (the keys, a path's escapes aside), so that it
  // is never moved while it grows.
  std::size_t room = 2;
  for (const auto& entry : entries) {
    room += 80 + entry.path.size() + entry.file_name.size() + (entry.meta ? entry.meta->json.size() : 4) +
            (entry.error ? entry.error->size() + 2 : 4);
  }
  std::string out;
  out.reserve(room);
  out.push_back('[');
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    if (i > 0) out.push_back(',');
    out.append("{\"path\":");
    append_json_string(out, entry.path);
    out.append(",\"file_name\":");
    append_json_string(out, entry.file_name);
    out.append(",\"size_bytes\":");
    append_u64(out, entry.size_bytes);
    out.append(",\"meta\":");
    if (entry.meta) out.append(entry.meta->json);
    else out.append("null");
    out.append(",\"error\":");
    if (entry.error) append_json_string(out, *entry.error);
    else out.append("null");
    out.push_back('}');
  }
  out.push_back(']');
  return out;
}

Outcome<std::string> list_replays_job() {
  auto folder = resolve_replays_dir();
  if (!folder) return trovine::unexpected(std::move(folder.error()));
  ListingTools tools;
  tools.reporter = &process_replay_failure_reporter();
  auto entries = list_replays_in(*folder, tools);
  if (!entries) return trovine::unexpected(std::move(entries.error()));
  return serialize_replay_list(*entries);
}

}  // namespace corvane::library
