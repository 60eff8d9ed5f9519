#include "corvane/library/replay_watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "corvane/crash/crash_client.hpp"
#include "corvane/library/library_commands.hpp"
#include "corvane/library/replay_folder.hpp"
#include "corvane/library/replay_names.hpp"
#include "corvane/platform/files.hpp"

namespace corvane::library {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY |
                                     IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK;

// One watched folder: the reader thread turns inotify records into pending
// changes per path; the debouncer thread hands over, every tick, the changes
// whose path has been quiet for the settle time. Both threads share the core
// with the handle, so the core outlives a thread that the handle had to leave
// running (see WatcherHandle).
class WatchCore {
 public:
  // Takes ownership of both descriptors.
  WatchCore(fs::path folder, int inotify_fd, int wake_fd, std::weak_ptr<shell::AppHandle> app, WatcherTiming timing)
      : folder_(std::move(folder)), inotify_(inotify_fd), wake_(wake_fd), app_(std::move(app)), timing_(timing) {}

  int inotify_fd() const { return inotify_.get(); }

  void request_stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wakeup_.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto ignored = ::write(wake_.get(), &one, sizeof one);
  }

 private:
  struct Pending {
    WatchEventKind kind;
    std::vector<fs::path> paths;
    Clock::time_point last;
  };
  struct MoveStart {
    fs::path from;
    Clock::time_point at;
  };

  void note(const fs::path& path, WatchEventKind kind, std::vector<fs::path> paths, Clock::time_point now) {
    auto [it, fresh] = pending_.try_emplace(path, Pending{kind, std::move(paths), now});
    if (fresh) return;
    Pending& entry = it->second;
    entry.last = now;
    // A file created and then written is still a creation; any other later kind wins.
    if (!(entry.kind == WatchEventKind::Create && kind == WatchEventKind::Modify)) entry.kind = kind;
    if (kind == WatchEventKind::Rename) entry.paths = std::move(paths);
  }

  void take_record(const inotify_event& event, Clock::time_point now) {
    if (event.mask & IN_Q_OVERFLOW) {
      errors_.emplace_back("the change queue overflowed");
      return;
    }
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
      errors_.emplace_back("the watched folder was removed or moved");
      return;
    }
    if (event.len == 0) return;
    const fs::path path = folder_ / std::string(event.name);  // the name is NUL-padded
    if (event.mask & IN_MOVED_FROM) {
      moves_[event.cookie] = MoveStart{path, now};
    } else if (event.mask & IN_MOVED_TO) {
      if (auto from = moves_.find(event.cookie); from != moves_.end()) {
        // Both sides of the rename become one change, named by the new path.
        pending_.erase(from->second.from);
        note(path, WatchEventKind::Rename, {from->second.from, path}, now);
        moves_.erase(from);
      } else {
        note(path, WatchEventKind::Create, {path}, now);  // moved in from elsewhere
      }
    } else if (event.mask & IN_CREATE) {
      note(path, WatchEventKind::Create, {path}, now);
    } else if (event.mask & IN_DELETE) {
      note(path, WatchEventKind::Remove, {path}, now);
    } else {
      note(path, WatchEventKind::Modify, {path}, now);
    }
  }

 public:
  void read_loop() {
    alignas(inotify_event) char buffer[16 * 1024];
    pollfd fds[2] = {{inotify_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    while (true) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        std::lock_guard lock(mutex_);
        errors_.push_back(platform::errno_text(errno));
        return;
      }
      if (fds[1].revents != 0) return;  // stop
      if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0) {
        std::lock_guard lock(mutex_);
        errors_.emplace_back("the change notices can't be read");
        return;
      }
      if ((fds[0].revents & POLLIN) == 0) continue;
      const ssize_t n = ::read(inotify_.get(), buffer, sizeof buffer);
      if (n <= 0) {
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        std::lock_guard lock(mutex_);
        errors_.push_back(platform::errno_text(n < 0 ? errno : EIO));
        return;
      }
      const auto now = Clock::now();
      std::lock_guard lock(mutex_);
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        const auto size = static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (at + size > n) break;  // a record that doesn't fit what was read
        take_record(*event, now);
        at += size;
      }
    }
  }

 private:
  // The settled changes; called with the lock held.
  std::vector<WatchEvent> take_settled(Clock::time_point now) {
    std::vector<WatchEvent> batch;
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (now - it->second.last < timing_.settle) {
        ++it;
        continue;
      }
      batch.push_back(WatchEvent{it->second.kind, std::move(it->second.paths)});
      it = pending_.erase(it);
    }
    // A move out of the folder has no second side: a removal once it has settled.
    for (auto it = moves_.begin(); it != moves_.end();) {
      if (now - it->second.at < timing_.settle) {
        ++it;
        continue;
      }
      batch.push_back(WatchEvent{WatchEventKind::Remove, {std::move(it->second.from)}});
      it = moves_.erase(it);
    }
    return batch;
  }

 public:
  void debounce_loop() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      if (wakeup_.wait_for(lock, timing_.tick, [this] { return stop_; })) break;
      auto batch = take_settled(Clock::now());
      // Errors (an overflowed queue, a folder gone) form no event and no
      // message: they are dropped here.
      errors_.clear();
      if (batch.empty()) continue;
      lock.unlock();
      if (auto app = app_.lock()) handle_watch_events(*app, batch);
      lock.lock();
    }
  }

 private:
  fs::path folder_;
  platform::UniqueFd inotify_;
  platform::UniqueFd wake_;
  std::weak_ptr<shell::AppHandle> app_;
  WatcherTiming timing_;

  std::mutex mutex_;
  std::condition_variable wakeup_;
  bool stop_ = false;
  std::map<fs::path, Pending> pending_;
  std::unordered_map<std::uint32_t, MoveStart> moves_;
  std::vector<std::string> errors_;

};

// Dropping the handle stops both threads and waits for them. The debouncer
// thread may itself drop the last reference to the application, and with it
// this handle: it cannot wait for itself, so it is left to end on its own,
// holding its share of the core.
class WatcherHandle final : public shell::ReplayWatcherHandle {
 public:
  explicit WatcherHandle(std::shared_ptr<WatchCore> core) : core_(std::move(core)) {}

  // The debouncer first; throws std::system_error when a thread cannot be
  // created (the destructor then stops what was started).
  void start() {
    debouncer_ = std::thread(
        [core = core_] { crash::run_reporting_exceptions("watcher debouncer", [&] { core->debounce_loop(); }); });
    reader_ = std::thread(
        [core = core_] { crash::run_reporting_exceptions("watcher reader", [&] { core->read_loop(); }); });
  }

  ~WatcherHandle() override {
    core_->request_stop();
    join(reader_);
    join(debouncer_);
  }

 private:
  static void join(std::thread& thread) {
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id()) thread.detach();
    else thread.join();
  }

  std::shared_ptr<WatchCore> core_;
  std::thread debouncer_;
  std::thread reader_;
};

}  // namespace

bool batch_names_a_replay(const std::vector<WatchEvent>& batch) {
  for (const auto& event : batch) {
    for (const auto& path : event.paths) {
      const auto name = path_file_name(path);
      if (name && has_replay_extension(*name)) return true;
    }
  }
  return false;
}

void handle_watch_events(shell::AppHandle& app, const std::vector<WatchEvent>& batch) {
  if (batch_names_a_replay(batch)) app.emit_event("replays-changed", "null");
}

trovine::Result<std::unique_ptr<shell::ReplayWatcherHandle>, CommandError> watch_replay_folder(
    const fs::path& folder, std::weak_ptr<shell::AppHandle> app, WatcherTiming timing) {
  std::error_code ec;
  fs::path absolute = fs::absolute(folder, ec);
  if (ec) absolute = folder;
  const int inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd < 0) {
    return failure(ErrorKind::Io, "couldn't create replay folder watcher: " + platform::errno_text(errno));
  }
  const int wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd < 0) {
    ::close(inotify_fd);
    return failure(ErrorKind::Io,
                          "couldn't create replay folder watcher: Failed to create wakeup semaphore.");
  }
  auto core = std::make_shared<WatchCore>(absolute, inotify_fd, wake_fd, std::move(app), timing);
  struct stat st {};
  if (::stat(absolute.c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))) {
    return failure(ErrorKind::Io, "couldn't watch " + in_quotes(folder.native()) +
                                                    ": Input watch path is neither a file nor a directory.");
  }
  if (::inotify_add_watch(core->inotify_fd(), absolute.c_str(), kWatchMask) < 0) {
    return failure(ErrorKind::Io,
                          "couldn't watch " + in_quotes(folder.native()) + ": " + platform::errno_text(errno));
  }
  auto watcher = std::make_unique<WatcherHandle>(std::move(core));
  try {
    watcher->start();
  } catch (const std::system_error& error) {
    return failure(ErrorKind::Io, "couldn't create replay folder watcher: " + std::string(error.what()));
  }
  return std::unique_ptr<shell::ReplayWatcherHandle>(std::move(watcher));
}

Outcome<void> start_replay_watcher(std::shared_ptr<shell::AppHandle> app, shell::WatcherState& state) {
  std::weak_ptr<shell::AppHandle> handler_app = app;
  auto folder = resolve_replays_dir();
  if (!folder) return trovine::unexpected(std::move(folder.error()));
  auto watcher = watch_replay_folder(*folder, std::move(handler_app));
  if (!watcher) return trovine::unexpected(std::move(watcher.error()));
  std::unique_ptr<shell::ReplayWatcherHandle> previous;
  {
    std::lock_guard lock(state.mutex);
    previous = std::exchange(state.watcher, std::move(*watcher));
  }
  // The previous watcher is stopped (and its threads waited for) outside the lock.
  previous.reset();
  return {};
}

}  // namespace corvane::library
