#pragma once
// Test helpers of the replay library: an application that records its events
// and answers the save dialog, temporary folders and the shared replays.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "corvane/shell/command_request.hpp"
#include "replay_writer.hpp"

namespace corvane::library::testing {

namespace fs = std::filesystem;

class RecordingApp final : public shell::AppHandle {
 public:
  void emit_event(std::string_view event, std::string payload_json) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(std::string(event) + " " + payload_json);
    }
    changed_.notify_all();
  }

  trovine::Result<std::optional<fs::path>, std::string> pick_save_path(std::string suggested_name) override {
    std::lock_guard lock(mutex_);
    asked_.push_back(std::move(suggested_name));
    if (!save_error.empty()) return trovine::unexpected(save_error);
    return save_answer;
  }

  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  // Waits until at least `count` events arrived or the time is up; the number seen.
  std::size_t wait_for_events(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return events_.size() >= count; });
    return events_.size();
  }

  std::optional<fs::path> save_answer;  // nothing: the user cancels
  std::string save_error;               // set: the chosen location is no path

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  std::vector<std::string> asked_;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "corvane-library-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    // Open to others for reading, for checks run as an unprivileged user.
    fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  }
  ~TempFolder() {
    std::error_code ec;
    // Folders a test made read-only are opened again first.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, ec);
    }
    fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The shared replay files, sorted by name; empty when the folder is absent.
inline std::vector<fs::path> shared_replays() {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(CORVANE_REPLAY_DIR, ec)) {
    if (entry.path().extension() == ".replay") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The bytes of a small replay file whose header reads (no network frames),
// told apart by `name` (its ReplayName) and carrying `id` as its Id.
inline std::string replay_bytes(const std::string& name, const std::string& id = "0123456789ABCDEF0123456789ABCDEF") {
  auto contents = trovine::test::sample_replay_contents();
  for (auto& [key, value] : contents.properties) {
    if (key == "Id") value = trovine::HeaderProperty(trovine::prop::Str{id});
  }
  contents.properties.push_back(trovine::test::str_prop("ReplayName", name));
  const auto bytes = trovine::test::write_replay(contents);
  return std::string(bytes.begin(), bytes.end());
}

inline bool running_as_root() { return ::geteuid() == 0; }

// Runs `check` with the rights of an ordinary user, so that folder
// permissions bind: as it is when the tests don't run as root, else in a child
// process that has dropped to the unprivileged user 65534 (the folders it
// reads must then be open to others). The text `check` returns.
template <class Check>
std::string as_unprivileged_user(Check check) {
  if (!running_as_root()) return check();
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    std::string text = (::setgid(65534) == 0 && ::setuid(65534) == 0) ? check() : "couldn't drop privileges";
    [[maybe_unused]] auto written = ::write(out[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return text;
}

}  // namespace corvane::library::testing
