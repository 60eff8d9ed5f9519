/*
 * Holds one watcher state and one auto-save state behind a mutex: once a slot is filled, a later
 * `manage` is refused with false.
 */
#include "corvane/shell/command_request.hpp"
#include "corvane/shell/managed_state.hpp"

namespace corvane::shell {

bool ManagedState::manage(std::shared_ptr<WatcherState> state) {
  std::lock_guard lock(mutex_);
  if (watcher_) return false;
  watcher_ = std::move(state);
  return true;
}

bool ManagedState::manage(std::shared_ptr<AutoSaveState> state) {
  std::lock_guard lock(mutex_);
  if (auto_save_) return false;
  auto_save_ = std::move(state);
  return true;
}

// The returned pointer shares ownership, so it stays valid after the lock is released.
std::shared_ptr<WatcherState> ManagedState::watcher_state() const {
  std::lock_guard lock(mutex_);
  return watcher_;
}

std::shared_ptr<AutoSaveState> ManagedState::auto_save_state() const {
  std::lock_guard lock(mutex_);
  return auto_save_;
}

}  // namespace corvane::shell
