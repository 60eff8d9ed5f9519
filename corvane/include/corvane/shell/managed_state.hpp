#pragma once
// The two states that the setup step hands to the shell as managed state: the
// running replay-folder watcher and the auto-save switch.

#include <memory>
#include <mutex>
#include <string>

namespace corvane::shell {

// A running replay-folder watcher; dropping it stops the watcher.
class ReplayWatcherHandle {
 public:
  virtual ~ReplayWatcherHandle() = default;
};

// The current replay watcher, or none.
struct WatcherState {
  std::mutex mutex;
  std::unique_ptr<ReplayWatcherHandle> watcher;
};

// The auto-save switch, shared by the auto-save thread and `set_auto_save`.
struct AutoSaveState {
  std::mutex mutex;
  bool enabled = false;
  std::string key = "F8";
};

}  // namespace corvane::shell
