/*
 * Names the metrics cache's folders and files, prunes what earlier versions and dead writers left
 * behind, and lists, measures or clears the rest. Starting sets the process-wide folders first and
 * then hands the root to a detached thread, so pruning runs beside reads and writes of the current
 * folder. Folders are held as descriptors while they are walked, and entries are examined and
 * unlinked relative to them. The name checks decide what may be deleted while pruning; clearing
 * ignores them and removes the whole root.
 */
#include "corvane/cache/cache_maintenance.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

#include "corvane/cache/metrics_cache.hpp"
#include "corvane/platform/error_line.hpp"
#include "corvane/platform/files.hpp"
#include "corvane/text/ascii.hpp"
#include "trovine/text_encoding.hpp"

namespace corvane {
namespace {

constexpr std::string_view kCacheSuffix = ".json.zst";

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Empty text counts as not digits; the name checks rely on this to refuse a missing number, as in
// "v-lumen-1" or "1..2".
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// One entry of a folder listing, its metadata read without following links.
struct ListedEntry {
  std::string name;
  struct stat st {};
  // While false, `st` holds zeros and says nothing about the entry, so its type and size must not
  // be used.
  bool has_stat = false;
};

// Lists a folder opened without following a link; false when it can't be.
bool list_folder(int dir_fd, const std::function<void(const ListedEntry&)>& visit) {
  // The stream takes ownership of the descriptor it is given, so it gets a duplicate and the
  // caller's stays open. Both share one read position: a second listing through the same `dir_fd`
  // would start where the first ended, which is why each caller lists a freshly opened folder
  // once.
  const int own = ::dup(dir_fd);
  if (own < 0) return false;
  DIR* dir = ::fdopendir(own);
  if (dir == nullptr) {
    ::close(own);
    return false;
  }
  while (dirent* d = ::readdir(dir)) {
    const std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    ListedEntry entry;
    entry.name = std::string(name);
    entry.has_stat = ::fstatat(dir_fd, d->d_name, &entry.st, AT_SYMLINK_NOFOLLOW) == 0;
    visit(entry);
  }
  ::closedir(dir);
  return true;
}

// O_NOFOLLOW refuses a link only in the last part of the path; links in its parent folders are
// still followed. The result is invalid when the folder is missing or is something else.
platform::UniqueFd open_folder(const std::filesystem::path& path) {
  return platform::UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
}

void print_prune_failure(const std::filesystem::path& path, const std::string& reason) {
  platform::print_error_line("metrics cache: couldn't prune " + path.string() + ": " + reason);
}

// The writer's part of a temporary name: "<pid>-<n>" as writes name them now,
// "<n>" as older builds did (the writing thread's number alone).
struct TempWriter {
  // Empty for the number-only form, which temp_writer_gone takes as a finished writer.
  std::optional<long> pid;
};

// Parses from the end: "abc.json.zst.4242-7.tmp" loses ".tmp", the last dot splits off "4242-7",
// what precedes it must end in the cache suffix, and the pid is 4242. "abc.json.zst.7.tmp" gives a
// writer without a pid. Any other shape gives none, so the file is not treated as the cache's.
std::optional<TempWriter> temp_writer(std::string_view name) {
  constexpr std::string_view kTemp = ".tmp";
  if (!ends_with(name, kTemp)) return std::nullopt;
  name.remove_suffix(kTemp.size());
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || !ends_with(name.substr(0, dot), kCacheSuffix)) return std::nullopt;
  const std::string_view writer = name.substr(dot + 1);
  const auto dash = writer.find('-');
  if (dash == std::string_view::npos) {
    if (!all_digits(writer)) return std::nullopt;
    return TempWriter{};
  }
  const std::string_view pid = writer.substr(0, dash);
  // At most nine digits keep the value below 2^31, so std::stol can't throw and the cast to pid_t
  // loses nothing.
  if (!all_digits(pid) || pid.size() > 9 || !all_digits(writer.substr(dash + 1))) return std::nullopt;
  return TempWriter{std::stol(std::string(pid))};
}

// Whether the write that made a temporary file can no longer finish: its
// process is gone, or an older build (which named no process) made it.
bool temp_writer_gone(std::string_view name) {
  const auto writer = temp_writer(name);
  if (!writer) return false;
  if (!writer->pid) return true;
  // Signal 0 delivers nothing and only tests whether the process exists. Only ESRCH proves it
  // gone; EPERM means that it lives under another user, so the file stays. Pid 0 is excluded
  // because kill would take it as the caller's own process group. A reused pid merely keeps the
  // file for a later run.
  return *writer->pid > 0 && ::kill(static_cast<pid_t>(*writer->pid), 0) != 0 && errno == ESRCH;
}

// Links and folders fail the regular-file test even when their names match. Whether a temporary
// file's writer still lives is not asked here, unlike in prune_leftovers.
bool is_own_file(const ListedEntry& entry) {
  return entry.has_stat && S_ISREG(entry.st.st_mode) &&
         (is_cache_file_name(entry.name) || is_cache_temp_name(entry.name));
}

// Empties a stale version folder of its cache and temporary files, then
// removes it. Anything else in it keeps it in place.
void prune_folder(int root_fd, const std::filesystem::path& path, const std::string& name) {
  // Opened relative to the root and without following a link, so a name replaced by a link since
  // the listing fails here instead of leading the deletions elsewhere.
  const platform::UniqueFd folder(::openat(root_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  const int fd = folder.get();
  if (fd < 0) {
    print_prune_failure(path, platform::errno_text(errno));
    return;
  }
  list_folder(fd, [&](const ListedEntry& entry) {
    if (!is_own_file(entry)) return;
    if (::unlinkat(fd, entry.name.c_str(), 0) != 0) print_prune_failure(path / entry.name, platform::errno_text(errno));
  });
  if (::unlinkat(root_fd, name.c_str(), AT_REMOVEDIR) != 0) {
    const int error = errno;
    print_prune_failure(path, error == ENOTEMPTY || error == EEXIST
                                  ? "it holds entries that are not cache files; left in place"
                                  : platform::errno_text(error));
  }
}

// Removes from the current folder the temporary files of writes that can no
// longer finish (killed before their rename); a live writer's stays.
void prune_leftovers(int root_fd, const std::filesystem::path& path, const std::string& name) {
  const platform::UniqueFd folder(::openat(root_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  // The folder is created by the first write, so its absence is normal and goes unreported.
  if (!folder.valid()) return;
  std::vector<std::string> gone;
  list_folder(folder.get(), [&](const ListedEntry& entry) {
    if (entry.has_stat && S_ISREG(entry.st.st_mode) && temp_writer_gone(entry.name)) gone.push_back(entry.name);
  });
  for (const auto& leftover : gone) {
    // ENOENT means that something else removed the file after the listing, which is the wanted
    // outcome.
    if (::unlinkat(folder.get(), leftover.c_str(), 0) != 0 && errno != ENOENT) {
      print_prune_failure(path / leftover, platform::errno_text(errno));
    }
  }
}

}  // namespace

// For "v3-lumen-1.20.4" the first dash is at 2, "3" is the format, "-lumen-" fills positions 2 to
// 8 and the version "1.20.4" starts at 9. The loop checks each run between dots, so a leading,
// doubled or trailing dot leaves an empty run and fails.
bool is_cache_folder_name(std::string_view name) {
  // v<format>-lumen-<version>, the version made of digits and single dots.
  if (name.size() > 64 || name.size() < 2 || (name[0] != 'v' && name[0] != 'V')) return false;
  const auto dash = name.find('-');
  if (dash == std::string_view::npos || !all_digits(name.substr(1, dash - 1))) return false;
  constexpr std::string_view kMiddle = "-lumen-";
  if (!text::ascii_iequals(name.substr(dash, kMiddle.size()), kMiddle)) return false;
  std::string_view version = name.substr(std::min(name.size(), dash + kMiddle.size()));
  if (version.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const auto dot = version.find('.', start);
    if (!all_digits(version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start)))
      return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

bool is_cache_file_name(std::string_view name) { return ends_with(name, kCacheSuffix); }

bool is_cache_temp_name(std::string_view name) { return temp_writer(name).has_value(); }

void prune_metrics_cache(std::filesystem::path root_dir) {
  const platform::UniqueFd root = open_folder(root_dir);
  if (!root.valid()) return;
  const int root_fd = root.get();
  const std::string current = current_cache_folder_name();
  // Collect first, so that removals do not disturb the listing.
  std::vector<ListedEntry> entries;
  list_folder(root_fd, [&](const ListedEntry& entry) { entries.push_back(entry); });
  for (const ListedEntry& entry : entries) {
    // The current folder must be skipped here, since prune_folder would delete its sound entries
    // too. Without metadata the type is unknown, so the entry is left alone.
    if (entry.name == current || !entry.has_stat) continue;
    const auto path = root_dir / entry.name;
    if (S_ISDIR(entry.st.st_mode) && is_cache_folder_name(entry.name)) {
      prune_folder(root_fd, path, entry.name);
    } else if (is_own_file(entry)) {
      if (::unlinkat(root_fd, entry.name.c_str(), 0) != 0) print_prune_failure(path, platform::errno_text(errno));
    }
  }
  // Live writers of this version work in the current folder, so it gets only the check for dead
  // writers' files.
  prune_leftovers(root_fd, root_dir / current, current);
}

bool start_metrics_cache(const std::filesystem::path& local_data_dir) {
  // Fails when the folders were already set, so pruning starts at most once in a process. It must
  // come before the thread, whose root is read back from what it stored; the thread owns its copy
  // of that path.
  if (!init_metrics_cache_dirs(local_data_dir)) return false;
  std::thread(prune_metrics_cache, metrics_cache_dirs()->root_dir).detach();
  return true;
}

bool start_metrics_cache() {
  auto data_dir = platform::app_local_data_dir();
  if (!data_dir) {
    platform::print_error_line("metrics cache disabled: " + data_dir.error());
    return false;
  }
  return start_metrics_cache(*data_dir);
}

// Ids come in the order the folder yields them, unsorted. Temporary files drop out because their
// names end in ".tmp", and names that are not valid UTF-8 are skipped. An unreadable folder gives
// an empty list, the same as an empty one.
std::vector<std::string> list_cached_metrics_ids(const std::filesystem::path& current_dir) {
  std::vector<std::string> ids;
  const platform::UniqueFd folder = open_folder(current_dir);
  if (!folder.valid()) return ids;
  list_folder(folder.get(), [&](const ListedEntry& entry) {
    if (!is_cache_file_name(entry.name)) return;
    trovine::Utf8Report report;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(entry.name.data());
    if (!trovine::validate_utf8(std::span(bytes, entry.name.size()), report)) return;
    ids.push_back(entry.name.substr(0, entry.name.size() - kCacheSuffix.size()));
  });
  return ids;
}

MetricsCacheInfo measure_metrics_cache(const std::filesystem::path& current_dir) {
  MetricsCacheInfo info;
  const platform::UniqueFd folder = open_folder(current_dir);
  if (!folder.valid()) return info;
  list_folder(folder.get(), [&](const ListedEntry& entry) {
    const bool cache_file = is_cache_file_name(entry.name);
    if (!cache_file && !is_cache_temp_name(entry.name)) return;
    // Only finished entries are counted, while the bytes below include temporary files, so the
    // size can be above zero with no entries.
    if (cache_file) ++info.entries;
    if (entry.has_stat && entry.st.st_size > 0) info.bytes += static_cast<std::uint64_t>(entry.st.st_size);
  });
  return info;
}

// A root that doesn't exist counts as cleared. The stored folder paths stay set, and the next
// write_cached_metrics creates the folders again.
trovine::Result<void, CommandError> clear_metrics_cache(const std::filesystem::path& root_dir) {
  std::error_code ec;
  // remove_all removes links as links and never descends through them.
  std::filesystem::remove_all(root_dir, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    return failure(ErrorKind::Io, "couldn't clear metrics cache: " + ec.message());
  }
  return {};
}

}  // namespace corvane
