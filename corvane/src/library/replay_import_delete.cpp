// import_replay and delete_replay: the two commands that change the replay
// folder. Both act through a descriptor of the opened folder, so that a link
// or a swapped path component cannot make them write or delete elsewhere.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "corvane/cache/metrics_cache.hpp"
#include "corvane/jobs/replay_file.hpp"
#include "corvane/library/library_commands.hpp"
#include "corvane/library/replay_folder.hpp"
#include "corvane/library/replay_names.hpp"
#include "corvane/platform/files.hpp"
#include "trovine/header_property.hpp"
#include "trovine/replay.hpp"

namespace corvane::library {
namespace {

namespace fs = std::filesystem;
using platform::errno_text;
using platform::UniqueFd;

// How many suffixed names an import tries before it gives up.
constexpr int kMaxImportSuffix = 999;
constexpr std::size_t kCopyChunk = 1 << 20;

// "name (n).ext", the extension kept as it was written.
std::string suffixed_name(const std::string& name, int n) {
  const auto dot = name.rfind('.');
  return name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
}

bool read_exactly(int fd, std::uint8_t* into, std::size_t count, off_t at) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, into + done, count - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Whether the regular file (not a link) `name` in the folder holds `bytes`.
bool holds_same_bytes(int dir, const std::string& name, std::span<const std::uint8_t> bytes) {
  UniqueFd existing(::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!existing.valid()) return false;
  struct stat st {};
  if (::fstat(existing.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != bytes.size()) {
    return false;
  }
  std::vector<std::uint8_t> chunk(std::min(kCopyChunk, bytes.size()));
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t count = std::min(chunk.size(), bytes.size() - at);
    if (!read_exactly(existing.get(), chunk.data(), count, static_cast<off_t>(at))) return false;
    if (!std::equal(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(count), bytes.begin() + static_cast<std::ptrdiff_t>(at))) {
      return false;
    }
    at += count;
  }
  return true;
}

// Writes all of `bytes` into the new file; the errno value on failure, 0 on success.
int write_all(int target, std::span<const std::uint8_t> bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t w = ::write(target, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno;
    done += static_cast<std::size_t>(w);
  }
  return 0;
}

// A copy being written into the folder under no name a reader would take: an
// unnamed file where the file system has them, else a hidden temporary name
// that does not end in ".replay". `name` links it to its final name without
// replacing anything; a copy never named is removed when it goes away.
class PendingCopy {
 public:
  explicit PendingCopy(int dir) : dir_(dir) {}
  PendingCopy(const PendingCopy&) = delete;
  PendingCopy& operator=(const PendingCopy&) = delete;
  ~PendingCopy() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_name_.empty()) ::unlinkat(dir_, temp_name_.c_str(), 0);
  }

  // Writes the copy's bytes and flushes them; the errno value on failure, 0 on success.
  int write(std::span<const std::uint8_t> bytes) {
    fd_ = ::openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
      std::string temp = ".corvane-import-" + std::to_string(::getpid()) + "-" + std::to_string(next_temp_number());
      fd_ = ::openat(dir_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd_ < 0) return errno;
      temp_name_ = std::move(temp);
    }
    if (const int error = write_all(fd_, bytes); error != 0) return error;
    return ::fsync(fd_) == 0 ? 0 : errno;
  }

  // 0 once the copy is at `target`; EEXIST when something else took that name.
  int name(const std::string& target) {
    const int linked = temp_name_.empty()
                           ? ::linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd_)).c_str(), dir_,
                                      target.c_str(), AT_SYMLINK_FOLLOW)
                           : ::linkat(dir_, temp_name_.c_str(), dir_, target.c_str(), 0);
    if (linked != 0) return errno;
    ::fsync(dir_);
    return 0;
  }

 private:
  static unsigned next_temp_number() {
    static std::atomic<unsigned> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed);
  }

  int dir_;
  int fd_ = -1;
  std::string temp_name_;
};

// The absolute path of an opened folder, as the system reports it.
std::optional<fs::path> opened_folder_path(int dir, const fs::path& fallback) {
  char buffer[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(dir);
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
  if (n > 0 && buffer[0] == '/') return fs::path(std::string(buffer, static_cast<std::size_t>(n)));
  char* real = ::realpath(fallback.c_str(), nullptr);  // no /proc: the path it was opened by
  if (real == nullptr) return std::nullopt;
  fs::path resolved(real);
  std::free(real);
  return resolved;
}

// The metrics cache's key of a replay file in the folder: its header's id and
// what the cache records of the file. None when it isn't a replay with an id.
struct CacheKey {
  std::string id;
  ReplayFingerprint replay;
};

std::optional<CacheKey> cache_key_of(int dir, const std::string& name, const struct stat& st) {
  UniqueFd file(::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!file.valid() || static_cast<std::uint64_t>(st.st_size) > trovine::kMaxReplayFileSize) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  if (!read_exactly(file.get(), bytes.data(), bytes.size(), 0)) return std::nullopt;
  auto header = trovine::parse_replay_bytes(
      trovine::ParseOptions::from_policy_word(bytes, trovine::kHeaderOnlyPolicyWord));
  if (!header) return std::nullopt;
  const auto id = trovine::property_text(header->properties, "Id");
  if (!id) return std::nullopt;
  return CacheKey{std::string(*id), replay_fingerprint(bytes)};
}

}  // namespace

Outcome<std::string> import_replay_job(const std::string& path) {
  const auto name = path_file_name(path);
  if (!name || !has_replay_extension(*name)) {
    return failure(ErrorKind::NotAReplay, in_quotes(path) + " isn't a .replay file");
  }
  auto folder = resolve_replays_dir();
  if (!folder) return trovine::unexpected(std::move(folder.error()));
  auto copy_error = [&](const std::string& why) {
    return failure(ErrorKind::Io,
                          "couldn't copy " + in_quotes(path) + " into " + in_quotes(folder->native()) + ": " + why);
  };

  // Only a regular file (a link is followed to one) within the parser's size
  // limit, and only one whose header reads as a replay's, is copied: the
  // command would otherwise copy any file the page names, of any size. The
  // copy is made from the bytes that were checked.
  auto bytes = read_replay_bytes(path);
  if (!bytes) return trovine::unexpected(std::move(bytes.error()).command_error());
  if (auto header = parse_replay_header(path, *bytes); !header) {
    return trovine::unexpected(std::move(header.error()).command_error());
  }
  UniqueFd dir(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return copy_error(errno_text(errno));

  // The copy is written whole before it gets its name, so a crash mid-copy
  // leaves no partial replay in the folder; it is made at the first free name.
  std::optional<PendingCopy> copy;
  for (int n = 0; n <= kMaxImportSuffix; ++n) {
    const std::string candidate = n == 0 ? *name : suffixed_name(*name, n);
    struct stat there {};
    if (::fstatat(dir.get(), candidate.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
      // The same replay is there already: nothing to copy. Anything else of
      // that name (other bytes, a link, a folder) is left alone and the next
      // free suffixed name is tried.
      if (holds_same_bytes(dir.get(), candidate, *bytes)) return path_text(*folder / candidate);
      continue;
    }
    if (errno != ENOENT) return copy_error(errno_text(errno));
    if (!copy) {
      copy.emplace(dir.get());
      if (const int error = copy->write(*bytes); error != 0) return copy_error(errno_text(error));
    }
    // Never over anything already there: a name taken meanwhile moves on.
    const int error = copy->name(candidate);
    if (error == 0) return path_text(*folder / candidate);
    if (error != EEXIST) return copy_error(errno_text(error));
    if (holds_same_bytes(dir.get(), candidate, *bytes)) return path_text(*folder / candidate);
  }
  return copy_error("no free name for the copy");
}

Outcome<void> delete_replay_job(const std::string& path, const std::optional<MetricsCacheDirs>& cache) {
  auto folder = resolve_replays_dir();
  if (!folder) return trovine::unexpected(std::move(folder.error()));
  const std::string shown = in_quotes(path);
  UniqueFd dir(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  auto unresolved_folder = [&](int error) {
    return failure(ErrorKind::Io,
                          "couldn't resolve replays dir " + in_quotes(folder->native()) + ": " + errno_text(error));
  };
  if (!dir.valid()) return unresolved_folder(errno);
  const auto canonical_folder = opened_folder_path(dir.get(), *folder);
  if (!canonical_folder) return unresolved_folder(errno);

  // The entry the path names is what goes, never what a link there points
  // to: only its folder is resolved, and the name is removed from the opened
  // replay folder, so a link is deleted as a link (a dangling one too).
  auto not_ours = [&] {
    return failure(ErrorKind::InvalidArgument, shown + " isn't a replay in the replays folder");
  };
  auto failed = [&](std::string_view what, int error) {
    return failure(ErrorKind::Io, std::string(what) + " " + shown + ": " + errno_text(error));
  };
  const fs::path named(path);
  const std::string name = named.filename().string();
  if (name.empty() || name == "." || name == ".." || !has_replay_extension(name)) return not_ours();
  const fs::path parent = named.has_parent_path() ? named.parent_path() : fs::path(".");
  char* real = ::realpath(parent.c_str(), nullptr);
  if (real == nullptr) return failed("couldn't resolve", errno);
  const fs::path resolved_parent(real);
  std::free(real);
  if (resolved_parent != *canonical_folder) return not_ours();

  struct stat entry_st {};
  if (::fstatat(dir.get(), name.c_str(), &entry_st, AT_SYMLINK_NOFOLLOW) != 0) {
    return failed("couldn't resolve", errno);
  }
  if (S_ISDIR(entry_st.st_mode)) return failed("couldn't delete", EISDIR);
  // A replay file's metrics go with it; a link's target keeps its own.
  const auto cached = S_ISREG(entry_st.st_mode) && cache ? cache_key_of(dir.get(), name, entry_st) : std::nullopt;
  if (::unlinkat(dir.get(), name.c_str(), 0) != 0) {
    return failed("couldn't delete", errno);
  }
  // Only the entry made from this very file: another file with the same id
  // (a changed copy) keeps its own.
  if (cached && cached_metrics_replay(cache->current_dir, cached->id) == cached->replay) {
    remove_cached_metrics(cache->current_dir, cached->id);
  }
  return {};
}

Outcome<void> delete_replay_job(const std::string& path) { return delete_replay_job(path, metrics_cache_dirs()); }

}  // namespace corvane::library
