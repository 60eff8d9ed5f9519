#include "corvane/library/replay_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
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

struct DirCloser {
  void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using OpenDir = std::unique_ptr<DIR, DirCloser>;

// The folder, kept open while it is listed: its entries are looked at and
// opened relative to it (fstatat, openat), so that the system resolves the
// folder's path once rather than once or twice for each replay.
struct ListedFolder {
  OpenDir dir;
  std::vector<std::string> names;  // the replay names of its one level, in byte order
};

trovine::Result<ListedFolder, std::string> open_listed_folder(const fs::path& folder) {
  ListedFolder listed{OpenDir(::opendir(folder.c_str())), {}};
  if (!listed.dir) {
    return trovine::unexpected("couldn't read replays dir " + in_quotes(folder.native()) + ": " + platform::errno_text(errno));
  }
  while (const dirent* entry = ::readdir(listed.dir.get())) {
    if (has_replay_extension(entry->d_name)) listed.names.emplace_back(entry->d_name);
  }
  std::sort(listed.names.begin(), listed.names.end());
  return listed;
}

// One listed entry, `name` within the folder open as `folder_fd`, which
// `path` names.
ReplayListEntry scan_replay_entry(int folder_fd, const char* name, const fs::path& path, HeaderSummaryCache& cache,
                                  ReplayFailureReporter& reporter) {
  ReplayListEntry entry;
  entry.path = path_text(path);
  entry.file_name = lossy_utf8(path_file_name(path).value_or(""));
  struct stat st {};
  if (::fstatat(folder_fd, name, &st, 0) != 0) {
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
  // Opened by the file's own name, not its lossy text, so that any name can be read.
  auto summary = build_replay_summary_at(folder_fd, name, path.native());
  if (!summary) {
    reporter.report_replay_failure(kStageHeader, summary.error().report, ReplayReportContext{});
    entry.error = std::move(summary.error().message);
    return entry;
  }
  entry.meta = cache.store(path, std::move(*summary), size, modified);
  return entry;
}

void run_scans(int folder_fd, const std::vector<std::string>& names, const std::vector<fs::path>& paths,
               std::vector<ReplayListEntry>& entries, HeaderSummaryCache& cache, ReplayFailureReporter& reporter,
               unsigned threads) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < paths.size(); i = next++) {
      try {
        entries[i] = scan_replay_entry(folder_fd, names[i].c_str(), paths[i], cache, reporter);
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
  return scan_replay_entry(AT_FDCWD, path.c_str(), path, cache, reporter);
}

trovine::Result<std::vector<ReplayListEntry>, std::string> list_replays_in(const fs::path& folder,
                                                                          const ListingTools& tools) {
  auto listed = open_listed_folder(folder);
  if (!listed) return trovine::unexpected(std::move(listed.error()));
  std::vector<fs::path> paths;
  paths.reserve(listed->names.size());
  for (const auto& name : listed->names) paths.push_back(folder / name);

  HeaderSummaryCache& cache = tools.cache != nullptr ? *tools.cache : HeaderSummaryCache::process();
  ReplayFailureReporter& reporter = tools.reporter != nullptr ? *tools.reporter : silent_replay_failure_reporter();
  cache.prune(paths);
  std::vector<ReplayListEntry> entries(paths.size());
  const unsigned threads = tools.threads != 0 ? tools.threads : std::min(usable_cores(), kMaxScanThreads);
  run_scans(::dirfd(listed->dir.get()), listed->names, paths, entries, cache, reporter, threads);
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
