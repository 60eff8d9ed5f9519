#include "corvane/platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace corvane::platform {
namespace {

bool absolute_text(const char* value) { return value != nullptr && value[0] == '/'; }

}  // namespace

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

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

trovine::Result<std::vector<std::uint8_t>, std::string> read_whole_file(const std::filesystem::path& path,
                                                                       std::uint64_t max_bytes) {
  // Non-blocking open, so that a FIFO or device of that name cannot stall the caller.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return trovine::unexpected(errno_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return trovine::unexpected(errno_text(errno));
  if (S_ISDIR(st.st_mode)) return trovine::unexpected(errno_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return trovine::unexpected(std::string("not a regular file"));
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > max_bytes) {
    return trovine::unexpected("file of " + std::to_string(size) + " bytes is larger than the limit of " +
                               std::to_string(max_bytes) + " bytes");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return trovine::unexpected(errno_text(errno));
    }
    if (n == 0) break;  // the file shrank while being read
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

trovine::Result<void, std::string> write_new_file_durably(const std::filesystem::path& path,
                                                          std::span<const std::uint8_t> bytes) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return trovine::unexpected(errno_text(errno));
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (fd.get() < 0) return trovine::unexpected(errno_text(errno));
  auto fail = [&](int error) -> trovine::Result<void, std::string> {
    ::unlink(path.c_str());
    return trovine::unexpected(errno_text(error));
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
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (const int error = fd.close_now(); error != 0) return fail(error);
  return {};
}

trovine::Result<void, std::string> sync_folder(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return trovine::unexpected(errno_text(errno));
  if (::fsync(fd.get()) != 0) return trovine::unexpected(errno_text(errno));
  return {};
}

std::uint64_t this_thread_number() noexcept {
  static std::atomic<std::uint64_t> next{1};
  thread_local const std::uint64_t number = next.fetch_add(1, std::memory_order_relaxed);
  return number;
}

}  // namespace corvane::platform
