#pragma once
// The few operating-system services the metrics road needs: the per-user data
// folder, whole-file reads with a size bound, durable file writes and a
// process-unique thread number.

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

// Reads a whole regular file. A file larger than `max_bytes`, or one that is
// not a regular file, is refused before anything is allocated for it. The
// error is the system's message text.
trovine::Result<std::vector<std::uint8_t>, std::string> read_whole_file(const std::filesystem::path& path,
                                                                       std::uint64_t max_bytes);

// Creates `path` exclusively (a stale file or link of that name is unlinked
// first, never followed), writes all of `bytes`, and flushes them to the disk
// before closing. On failure the partial file is removed. The error is the
// system's message text.
trovine::Result<void, std::string> write_new_file_durably(const std::filesystem::path& path,
                                                          std::span<const std::uint8_t> bytes);

// Flushes a folder's entries (a rename inside it) to the disk.
trovine::Result<void, std::string> sync_folder(const std::filesystem::path& folder);

// A positive number that no other thread of this process has; stable for the
// calling thread's lifetime.
std::uint64_t this_thread_number() noexcept;

// The text of an errno value.
std::string errno_text(int error);

}  // namespace corvane::platform
