#pragma once
// The replay-folder watcher: inotify on the folder (not its subfolders), the
// changes of each path merged until they have settled, and one
// "replays-changed" event to the page for every delivered batch that names a
// replay.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "corvane/errors/command_error.hpp"
#include "corvane/shell/command_request.hpp"
#include "corvane/shell/managed_state.hpp"
#include "trovine/result.hpp"

namespace corvane::library {

enum class WatchEventKind { Create, Modify, Remove, Rename };

// One settled change; a rename names the old path, then the new one.
struct WatchEvent {
  WatchEventKind kind = WatchEventKind::Modify;
  std::vector<std::filesystem::path> paths;
};

// True when a path of the batch has a replay name (the kind of change is not looked at).
bool batch_names_a_replay(const std::vector<WatchEvent>& batch);

// Emits "replays-changed" (payload null) once when the batch names a replay.
void handle_watch_events(shell::AppHandle& app, const std::vector<WatchEvent>& batch);

struct WatcherTiming {
  std::chrono::milliseconds tick{250};     // how often settled changes are delivered
  std::chrono::milliseconds settle{1000};  // how long a path must be quiet first
};

// Watches `folder` and emits through `app` while the application lives (the
// watcher holds it weakly, since the application's state holds the watcher).
// Dropping the handle stops both threads and waits for them.
trovine::Result<std::unique_ptr<shell::ReplayWatcherHandle>, CommandError> watch_replay_folder(
    const std::filesystem::path& folder, std::weak_ptr<shell::AppHandle> app, WatcherTiming timing = {});

}  // namespace corvane::library
