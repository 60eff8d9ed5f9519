// import_replay and delete_replay: the two commands that change the replay
// folder. Both act through a descriptor of the opened folder, so that a link
// or a swapped path component cannot make them write or delete elsewhere.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "corvane/library/library_commands.hpp"
#include "corvane/library/replay_folder.hpp"
#include "corvane/library/replay_names.hpp"
#include "corvane/platform/files.hpp"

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

// Whether the regular file (not a link) `name` in the folder holds the same bytes as the source.
bool holds_same_bytes(int dir, const std::string& name, int source, const struct stat& source_st) {
  UniqueFd existing(::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!existing.valid()) return false;
  struct stat st {};
  if (::fstat(existing.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != source_st.st_size) return false;
  if (st.st_dev == source_st.st_dev && st.st_ino == source_st.st_ino) return true;  // the source itself
  std::vector<std::uint8_t> a(kCopyChunk), b(kCopyChunk);
  for (off_t at = 0; at < st.st_size;) {
    const auto count = static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(kCopyChunk), st.st_size - at));
    if (!read_exactly(source, a.data(), count, at) || !read_exactly(existing.get(), b.data(), count, at)) return false;
    if (!std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(count), b.begin())) return false;
    at += static_cast<off_t>(count);
  }
  return true;
}

// Copies the whole source into the new file; the errno value on failure, 0 on success.
int copy_into(int source, int target) {
  std::vector<std::uint8_t> buffer(kCopyChunk);
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(source, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(target, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return errno;
      done += w;
    }
    at += n;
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

  // Copies the whole source in and flushes it; the errno value on failure, 0 on success.
  int write(int source) {
    fd_ = ::openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
      std::string temp = ".corvane-import-" + std::to_string(::getpid()) + "-" + std::to_string(next_temp_number());
      fd_ = ::openat(dir_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd_ < 0) return errno;
      temp_name_ = std::move(temp);
    }
    if (const int error = copy_into(source, fd_); error != 0) return error;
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

}  // namespace

Outcome<std::string> import_replay_job(const std::string& path) {
  const auto name = path_file_name(path);
  if (!name || !has_replay_extension(*name)) return trovine::unexpected(lossy_utf8(path) + " isn't a .replay file");
  auto folder = resolve_replays_dir();
  if (!folder) return trovine::unexpected(std::move(folder.error()));
  auto copy_error = [&](const std::string& why) {
    return trovine::unexpected("couldn't copy replay into " + path_text(*folder) + ": " + why);
  };

  UniqueFd source(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!source.valid()) return copy_error(errno_text(errno));
  struct stat source_st {};
  if (::fstat(source.get(), &source_st) != 0) return copy_error(errno_text(errno));
  if (S_ISDIR(source_st.st_mode)) return copy_error(errno_text(EISDIR));
  if (!S_ISREG(source_st.st_mode)) return copy_error("not a regular file");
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
      if (holds_same_bytes(dir.get(), candidate, source.get(), source_st)) return path_text(*folder / candidate);
      continue;
    }
    if (errno != ENOENT) return copy_error(errno_text(errno));
    if (!copy) {
      copy.emplace(dir.get());
      if (const int error = copy->write(source.get()); error != 0) return copy_error(errno_text(error));
    }
    // Never over anything already there: a name taken meanwhile moves on.
    const int error = copy->name(candidate);
    if (error == 0) return path_text(*folder / candidate);
    if (error != EEXIST) return copy_error(errno_text(error));
    if (holds_same_bytes(dir.get(), candidate, source.get(), source_st)) return path_text(*folder / candidate);
  }
  return copy_error("no free name for the copy");
}

Outcome<void> delete_replay_job(const std::string& path) {
  auto folder = resolve_replays_dir();
  if (!folder) return trovine::unexpected(std::move(folder.error()));
  const std::string shown = lossy_utf8(path);
  UniqueFd dir(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return trovine::unexpected("couldn't resolve replays dir: " + errno_text(errno));
  const auto canonical_folder = opened_folder_path(dir.get(), *folder);
  if (!canonical_folder) return trovine::unexpected("couldn't resolve replays dir: " + errno_text(errno));

  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return trovine::unexpected("couldn't resolve " + shown + ": " + errno_text(errno));
  const fs::path canonical(real);
  std::free(real);
  const std::string name = canonical.filename().string();
  auto not_ours = [&] { return trovine::unexpected(shown + " isn't a replay in the replays folder"); };
  if (canonical.parent_path() != *canonical_folder || !has_replay_extension(name)) return not_ours();

  // The entry as the opened folder holds it must be the file resolved above,
  // so a component swapped since then cannot redirect the deletion.
  struct stat resolved_st {}, entry_st {};
  if (::stat(canonical.c_str(), &resolved_st) != 0) {
    return trovine::unexpected("couldn't resolve " + shown + ": " + errno_text(errno));
  }
  if (::fstatat(dir.get(), name.c_str(), &entry_st, AT_SYMLINK_NOFOLLOW) != 0) {
    return trovine::unexpected("couldn't delete " + shown + ": " + errno_text(errno));
  }
  if (entry_st.st_dev != resolved_st.st_dev || entry_st.st_ino != resolved_st.st_ino) return not_ours();
  if (S_ISDIR(entry_st.st_mode)) return trovine::unexpected("couldn't delete " + shown + ": " + errno_text(EISDIR));
  if (::unlinkat(dir.get(), name.c_str(), 0) != 0) {
    return trovine::unexpected("couldn't delete " + shown + ": " + errno_text(errno));
  }
  return {};
}

}  // namespace corvane::library
