#pragma once
// The few operating-system services the metrics road needs: the per-user data
// folder, whole-file reads with a size bound and durable file writes.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "trovine/result.hpp"

namespace corvane::platform {

// Owns one file descriptor and closes it when dropped.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  // Closes now; the close's own failure (a late write-back error) as an errno
  // value, 0 on success.
  int close_now() noexcept;

 private:
  int fd_;
};

// The application identifier; the per-user folders are named after it.
inline constexpr std::string_view kApplicationId = "dev.jasko.corvane";

// The per-user local data folder of the application: $XDG_DATA_HOME (when set
// to an absolute path), else $HOME/.local/share, joined with the application
// identifier. The folder is not created. Fails when neither variable is usable.
trovine::Result<std::filesystem::path, std::string> app_local_data_dir();

// The same rule over explicit values of the two variables (null when unset).
trovine::Result<std::filesystem::path, std::string> app_local_data_dir_from(const char* xdg_data_home,
                                                                            const char* home);

// The per-user config folder of the application (where the page's settings,
// its rating index and the window state live): $XDG_CONFIG_HOME (when
// absolute), else $HOME/.config, joined with the application identifier. Not
// created here.
trovine::Result<std::filesystem::path, std::string> app_config_dir();
trovine::Result<std::filesystem::path, std::string> app_config_dir_from(const char* xdg_config_home,
                                                                        const char* home);

// A regular file opened for reading, with the size it had when it was opened.
// Opening never blocks (a FIFO or device of the name is refused, not waited
// on), and a file larger than the given limit is refused before anything is
// read or allocated for it.
class ReadableFile {
 public:
  // The error is the system's message text.
  static trovine::Result<ReadableFile, std::string> open(const std::filesystem::path& path, std::uint64_t max_bytes);
  // The same for `name` within the folder open as `folder_fd` (or AT_FDCWD),
  // so that a folder's entries are opened by the names read from it rather
  // than by paths the system resolves again for each one.
  static trovine::Result<ReadableFile, std::string> open_at(int folder_fd, const char* name, std::uint64_t max_bytes);

  std::uint64_t size() const noexcept { return size_; }
  // The last-write time the file had when it was opened, in nanoseconds
  // since the epoch.
  std::int64_t modified_ns() const noexcept { return modified_ns_; }

  // Tells the system that the file is read in pieces rather than from start
  // to end, so that a read fetches from the disk only the pages it asks for
  // and no read-ahead. Advice only: the reads are the same without it.
  void advise_random_access() const noexcept;
  // Asks the system to start fetching the given range into the page cache
  // without waiting for it, so that one fetch from the disk can serve
  // several reads of that range. Advice only, as above.
  void advise_will_need(std::uint64_t offset, std::uint64_t count) const noexcept;

  // Appends the file's bytes from `offset` on, at most `count` of them, to
  // `out`: fewer when the file ends first (it shrank since it was opened),
  // and never more than the size it was opened with, whatever it grew to.
  trovine::Result<void, std::string> read_into(std::vector<std::uint8_t>& out, std::uint64_t offset,
                                               std::uint64_t count) const;

 private:
  ReadableFile(UniqueFd fd, std::uint64_t size, std::int64_t modified_ns) noexcept
      : fd_(std::move(fd)), size_(size), modified_ns_(modified_ns) {}
  UniqueFd fd_;
  std::uint64_t size_;
  std::int64_t modified_ns_;
};

// Reads a whole regular file under the rules of ReadableFile.
trovine::Result<std::vector<std::uint8_t>, std::string> read_whole_file(const std::filesystem::path& path,
                                                                       std::uint64_t max_bytes);

// Creates `path` exclusively (a stale file or link of that name is unlinked
// first, never followed), writes all of `bytes`, and flushes them to the disk
// before closing. On failure the partial file is removed. The error is the
// system's message text.
trovine::Result<void, std::string> write_new_file_durably(const std::filesystem::path& path,
                                                          std::span<const std::uint8_t> bytes);

// The same without the unlink: anything already at `path` is left alone and
// the call fails with EEXIST. The error is the errno value.
trovine::Result<void, int> create_file_durably(const std::filesystem::path& path,
                                               std::span<const std::uint8_t> bytes);

// Flushes a folder's entries (a rename inside it) to the disk.
trovine::Result<void, std::string> sync_folder(const std::filesystem::path& folder);

// The text of an errno value.
std::string errno_text(int error);

}  // namespace corvane::platform
