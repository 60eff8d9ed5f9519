#include "corvane/library/replay_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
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
// Headers not in the page cache are read by four threads a core (at most
// 16), each opening a run of files and asking for all their heads before it
// reads the first (see list_replays_in), about 128 files open and in flight
// in all. With a replay folder of 5,000 copies on two cores (8 threads, runs
// of 16), a cold listing took 75 to 92 ms; one blocking read a thread, on 16
// threads, took 113 to 138 ms and half again the processor time, switching
// twice as often between threads that waited on the disk.
constexpr unsigned kReadThreadsPerCore = 4;
constexpr unsigned kMaxReadThreads = 16;
constexpr std::size_t kHeadsInFlight = 128;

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

trovine::Result<ListedFolder, CommandError> open_listed_folder(const fs::path& folder) {
  ListedFolder listed{OpenDir(::opendir(folder.c_str())), {}};
  if (!listed.dir) {
    return failure(ErrorKind::Io, "couldn't read replays dir " + in_quotes(folder.native()) + ": " +
                                                    platform::errno_text(errno));
  }
  while (const dirent* entry = ::readdir(listed.dir.get())) {
    if (has_replay_extension(entry->d_name)) listed.names.emplace_back(entry->d_name);
  }
  std::sort(listed.names.begin(), listed.names.end());
  return listed;
}

// `name` within `folder` as the path operator joins them: a separator
// between the two unless the folder's text is empty or ends with one.
std::string joined_path(const std::string& folder, const std::string& name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder);
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

// The entries of a first pass that a thread takes at a time: their cache
// entries are looked up under one hold of the cache's lock.
constexpr std::size_t kLookUpRun = 64;

// The first look at one listed entry, `name` within the folder open as
// `folder_fd`, which `path` names and whose last component is `file_name`,
// with what the cache holds for its path: its texts and, while the file's
// size and last-write time are those the stored summary was read at, that
// summary. True when its header is still to be read. The file of an entry
// the cache holds nothing for is not looked at here: its read takes the size
// and time from the file it opens, so that its name is looked up once.
bool look_at_entry(ReplayListEntry& entry, int folder_fd, const char* name, const std::string& path,
                   std::string_view file_name, const HeaderSummaryCacheEntry& cached) {
  entry.path = lossy_utf8(path);
  entry.file_name = lossy_utf8(file_name);
  if (!cached.summary) return true;
  struct stat st {};
  if (::fstatat(folder_fd, name, &st, 0) != 0) {
    entry.error = read_failure(path, platform::errno_text(errno)).message;
    return false;
  }
  entry.size_bytes = static_cast<std::uint64_t>(st.st_size);
  if (!cached.answers(entry.size_bytes,
                      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec)) {
    return true;
  }
  entry.meta = cached.summary;
  return false;
}

// The header reads of the entries the cache could not answer go in two
// steps: the file opened and its head asked for from the disk, then the head
// read and summarised.
void fail_read(ReplayListEntry& entry, ReplayFailureText failure, ReplayFailureReporter& reporter) {
  reporter.report_replay_failure(kStageHeader, failure.report, ReplayReportContext{});
  entry.error = std::move(failure.message);
}

std::optional<platform::ReadableFile> open_entry(ReplayListEntry& entry, int folder_fd, const char* name,
                                                 const std::string& path, ReplayFailureReporter& reporter) {
  // Opened by the file's own name, not its lossy text, so that any name can be read.
  auto file = platform::ReadableFile::open_at(folder_fd, name, trovine::kMaxReplayFileSize);
  if (!file) {
    // The entry still shows its size; one whose metadata can't be read (a
    // link to nothing) fails as that says, unreported.
    struct stat st {};
    if (::fstatat(folder_fd, name, &st, 0) != 0) {
      entry.error = read_failure(path, platform::errno_text(errno)).message;
      return std::nullopt;
    }
    entry.size_bytes = static_cast<std::uint64_t>(st.st_size);
    fail_read(entry, read_failure(path, file.error()), reporter);
    return std::nullopt;
  }
  entry.size_bytes = file->size();
  fetch_replay_head(*file);
  return std::move(*file);
}

void summarise_entry(ReplayListEntry& entry, const platform::ReadableFile& file, const std::string& path,
                     HeaderSummaryCache& cache, ReplayFailureReporter& reporter) {
  auto summary = build_replay_summary_from(file, path);
  if (!summary) {
    fail_read(entry, std::move(summary.error()), reporter);
    return;
  }
  entry.meta = cache.store_text(path, std::move(*summary), file.size(), file.modified_ns());
}

// Runs work(begin, end) over [0, count) in runs of at most `run` indices, on
// up to `threads` threads (the calling one among them), each index once.
template <class Work>
void run_each(std::size_t count, unsigned threads, std::size_t run, const Work& work) {
  std::atomic<std::size_t> next{0};
  auto drain = [&] {
    for (std::size_t begin = next.fetch_add(run); begin < count; begin = next.fetch_add(run)) {
      work(begin, std::min(count, begin + run));
    }
  };
  std::vector<std::thread> pool;
  const unsigned helpers = static_cast<unsigned>(std::min<std::size_t>(threads, (count + run - 1) / run));
  for (unsigned t = 1; t < helpers; ++t) {
    try {
      pool.emplace_back(drain);
    } catch (const std::system_error&) {
      break;  // fewer helpers; the calling thread scans the rest
    }
  }
  drain();
  for (auto& thread : pool) thread.join();
}

// Out of memory, say: this entry alone fails.
void fail_entry(ReplayListEntry& entry, const std::string& path, std::string_view file_name,
                const std::exception& error) {
  entry = ReplayListEntry{lossy_utf8(path), lossy_utf8(file_name), 0, nullptr, read_failure(path, error.what()).message};
}

}  // namespace

ReplayListEntry scan_replay_headers(const fs::path& path, HeaderSummaryCache& cache, ReplayFailureReporter& reporter) {
  ReplayListEntry entry;
  const std::string file_name = path_file_name(path).value_or("");
  const std::vector<std::string> paths{path.native()};
  std::vector<HeaderSummaryCacheEntry> found(1);
  cache.find_texts(paths, 0, 1, found);
  if (look_at_entry(entry, AT_FDCWD, path.c_str(), path.native(), file_name, found[0])) {
    if (const auto file = open_entry(entry, AT_FDCWD, path.c_str(), path.native(), reporter)) {
      summarise_entry(entry, *file, path.native(), cache, reporter);
    }
  }
  return entry;
}

trovine::Result<std::vector<ReplayListEntry>, CommandError> list_replays_in(const fs::path& folder,
                                                                                  const ListingTools& tools) {
  auto listed = open_listed_folder(folder);
  if (!listed) return trovine::unexpected(std::move(listed.error()));
  const int folder_fd = ::dirfd(listed->dir.get());
  const std::vector<std::string>& names = listed->names;
  // A name read from the folder is its path's last component as it is: it
  // has no separator, and "." and ".." have no replay extension.
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const auto& name : names) paths.push_back(joined_path(folder.native(), name));

  HeaderSummaryCache& cache = tools.cache != nullptr ? *tools.cache : HeaderSummaryCache::process();
  ReplayFailureReporter& reporter = tools.reporter != nullptr ? *tools.reporter : silent_replay_failure_reporter();
  cache.prune_texts(paths);
  std::vector<ReplayListEntry> entries(paths.size());

  // Looking at the entries and answering them from the cache is work for the
  // cores; the headers left to read mostly wait on the disk, so they are read
  // by more threads than there are cores (see kReadThreadsPerCore).
  std::vector<HeaderSummaryCacheEntry> found(paths.size());
  std::vector<char> to_read(paths.size(), 0);
  run_each(paths.size(), tools.threads != 0 ? tools.threads : std::min(usable_cores(), kMaxScanThreads), kLookUpRun,
           [&](std::size_t begin, std::size_t end) {
             try {
               cache.find_texts(paths, begin, end, found);
             } catch (const std::exception&) {
               // Read them all, then.
             }
             for (std::size_t i = begin; i < end; ++i) {
               try {
                 to_read[i] = look_at_entry(entries[i], folder_fd, names[i].c_str(), paths[i], names[i], found[i]);
               } catch (const std::exception& error) {
                 fail_entry(entries[i], paths[i], names[i], error);
               }
               found[i] = {};
             }
           });
  std::vector<std::size_t> unread;
  for (std::size_t i = 0; i < to_read.size(); ++i) {
    if (to_read[i]) unread.push_back(i);
  }
  // Each thread opens a run of files and asks for all their heads before it
  // reads the first, so that the disk fetches them while it reads and
  // summarises the ones before: a thread seldom waits, and a few threads a
  // core keep as many fetches in flight as eight times the threads did with
  // one blocking read each.
  const unsigned read_threads =
      tools.threads != 0 ? tools.threads : std::min(usable_cores() * kReadThreadsPerCore, kMaxReadThreads);
  run_each(unread.size(), read_threads, std::max<std::size_t>(1, kHeadsInFlight / read_threads),
           [&](std::size_t begin, std::size_t end) {
             // On the stack: nothing of a run's own can fail to be had.
             std::array<std::optional<platform::ReadableFile>, kHeadsInFlight> opened;
             for (std::size_t k = begin; k < end; ++k) {
               const std::size_t i = unread[k];
               try {
                 auto file = open_entry(entries[i], folder_fd, names[i].c_str(), paths[i], reporter);
                 if (file) opened[k - begin].emplace(std::move(*file));
               } catch (const std::exception& error) {
                 fail_entry(entries[i], paths[i], names[i], error);
               }
             }
             for (std::size_t k = begin; k < end; ++k) {
               const std::size_t i = unread[k];
               auto& file = opened[k - begin];
               if (!file) continue;
               try {
                 summarise_entry(entries[i], *file, paths[i], cache, reporter);
               } catch (const std::exception& error) {
                 fail_entry(entries[i], paths[i], names[i], error);
               }
               file.reset();
             }
           });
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
