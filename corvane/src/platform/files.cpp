/*
 * Finds the per-user folders and reads and writes files through POSIX calls, handing system
 * failures back as results. Reading starts with one open that checks type and size, and later
 * reads keep to the size noted then. Writing creates a new file, syncs and closes it, and removes
 * it again if a step fails; the folder is synced by a separate call.
 */
#include "corvane/platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace corvane::platform {
namespace {

// An unset variable (null) and an empty one both count as not absolute, so the caller's next
// choice is tried.
bool absolute_text(const char* value) { return value != nullptr && value[0] == '/'; }

}  // namespace

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

// Returns the close error that the destructor would drop. The descriptor is forgotten even on
// failure, so its number isn't closed a second time after another open has reused it.
int UniqueFd::close_now() noexcept {
  const int rc = ::close(fd_);
  fd_ = -1;
  return rc == 0 ? 0 : errno;
}

std::string errno_text(int error) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not be in buffer.
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error) + ")";
}

// Only builds the path, without looking at the disk. With XDG_DATA_HOME unset and HOME=/home/u it
// gives /home/u/.local/share/ followed by the application id.
trovine::Result<std::filesystem::path, std::string> app_local_data_dir_from(const char* xdg_data_home,
                                                                            const char* home) {
  // A relative XDG_DATA_HOME is ignored, as the XDG folder rules require.
  if (absolute_text(xdg_data_home)) return std::filesystem::path(xdg_data_home) / kApplicationId;
  if (absolute_text(home)) return std::filesystem::path(home) / ".local" / "share" / kApplicationId;
  return trovine::unexpected(std::string("no data folder: neither XDG_DATA_HOME nor HOME is an absolute path"));
}

trovine::Result<std::filesystem::path, std::string> app_local_data_dir() {
  return app_local_data_dir_from(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

trovine::Result<std::filesystem::path, std::string> app_config_dir_from(const char* xdg_config_home,
                                                                        const char* home) {
  if (absolute_text(xdg_config_home)) return std::filesystem::path(xdg_config_home) / kApplicationId;
  if (absolute_text(home)) return std::filesystem::path(home) / ".config" / kApplicationId;
  return trovine::unexpected(std::string("no config folder: neither XDG_CONFIG_HOME nor HOME is an absolute path"));
}

trovine::Result<std::filesystem::path, std::string> app_config_dir() {
  return app_config_dir_from(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

trovine::Result<ReadableFile, std::string> ReadableFile::open(const std::filesystem::path& path,
                                                             std::uint64_t max_bytes) {
  return open_at(AT_FDCWD, path.c_str(), max_bytes);
}

trovine::Result<ReadableFile, std::string> ReadableFile::open_at(int folder_fd, const char* name,
                                                                std::uint64_t max_bytes) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the file type check below
  // then turns the FIFO away.
  UniqueFd fd(::openat(folder_fd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return trovine::unexpected(errno_text(errno));
  struct stat st {};
  // Asked of the descriptor, not the name, so the answers hold for the file that is read even if
  // the name is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) return trovine::unexpected(errno_text(errno));
  if (S_ISDIR(st.st_mode)) return trovine::unexpected(errno_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return trovine::unexpected(std::string("not a regular file"));
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > max_bytes) {
    return trovine::unexpected("file of " + std::to_string(size) + " bytes is larger than the limit of " +
                               std::to_string(max_bytes) + " bytes");
  }
  return ReadableFile(std::move(fd), size,
                      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec);
}

void ReadableFile::advise_random_access() const noexcept {
  (void)::posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_RANDOM);
}

void ReadableFile::advise_will_need(std::uint64_t offset, std::uint64_t count) const noexcept {
  (void)::posix_fadvise(fd_.get(), static_cast<off_t>(offset), static_cast<off_t>(count), POSIX_FADV_WILLNEED);
}

// Appends to what out already holds. With a size of 100, offset 90 and count 50 append 10 bytes;
// an offset at or past the end appends nothing and succeeds. pread takes its own offset, so calls
// don't depend on a shared file position.
trovine::Result<void, std::string> ReadableFile::read_into(std::vector<std::uint8_t>& out, std::uint64_t offset,
                                                           std::uint64_t count) const {
  if (offset >= size_) return {};
  count = std::min(count, size_ - offset);
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(count));
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd_.get(), out.data() + start + done, static_cast<std::size_t>(count) - done,
                              static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before the resize, which may change errno; out then returns to its old length,
      // without a partial read.
      const int error = errno;
      out.resize(start);
      return trovine::unexpected(errno_text(error));
    }
    if (n == 0) break;  // the file shrank while being read
    done += static_cast<std::size_t>(n);
  }
  out.resize(start + done);
  return {};
}

trovine::Result<std::vector<std::uint8_t>, std::string> read_whole_file(const std::filesystem::path& path,
                                                                       std::uint64_t max_bytes) {
  auto file = ReadableFile::open(path, max_bytes);
  if (!file) return trovine::unexpected(std::move(file.error()));
  std::vector<std::uint8_t> bytes;
  if (auto read = file->read_into(bytes, 0, file->size()); !read) return trovine::unexpected(std::move(read.error()));
  return bytes;
}

trovine::Result<void, int> create_file_durably(const std::filesystem::path& path,
                                               std::span<const std::uint8_t> bytes) {
  // O_EXCL makes an existing name fail with EEXIST. That return comes before the fail helper is
  // used, so a file this call didn't create is not removed.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (fd.get() < 0) return trovine::unexpected(errno);
  auto fail = [&](int error) -> trovine::Result<void, int> {
    ::unlink(path.c_str());
    return trovine::unexpected(error);
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  // Closing alone doesn't wait for the data to reach the disk. The close is checked as well,
  // because some file systems report a failed write only then.
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (const int error = fd.close_now(); error != 0) return fail(error);
  return {};
}

trovine::Result<void, std::string> write_new_file_durably(const std::filesystem::path& path,
                                                          std::span<const std::uint8_t> bytes) {
  // create_file_durably refuses an existing name, so the old file goes first; a missing one is no
  // error.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return trovine::unexpected(errno_text(errno));
  if (auto created = create_file_durably(path, bytes); !created) return trovine::unexpected(errno_text(created.error()));
  return {};
}

// Meant for after a file is created or removed: syncing the file itself doesn't ensure that its
// entry in the folder is on disk.
trovine::Result<void, std::string> sync_folder(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return trovine::unexpected(errno_text(errno));
  if (::fsync(fd.get()) != 0) return trovine::unexpected(errno_text(errno));
  return {};
}

}  // namespace corvane::platform
