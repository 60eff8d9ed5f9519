#pragma once
// The bodies of the replay-library commands: the replay folder and its
// watcher, the listing, summaries, header dumps, import, deletion and the save
// dialog. The command handler runs the background ones on its blocking pool
// and answers their results; the JSON texts are what the page receives.

#include <memory>
#include <optional>
#include <string>

#include "corvane/cache/metrics_cache.hpp"
#include "corvane/errors/command_error.hpp"
#include "corvane/shell/command_request.hpp"
#include "corvane/shell/managed_state.hpp"
#include "trovine/result.hpp"

namespace corvane::library {

template <class T>
using Outcome = trovine::Result<T, CommandError>;

// The configured replay folder (the setting `replayFolder`), stored as given.
void set_configured_replay_folder(std::optional<std::string> folder);

// replay_folder: the folder information {"path", "error", "custom"} as JSON.
std::string replay_folder_info_json();

// set_replay_folder's first half: stores the folder choice (none: the
// automatic folder) and clears the header-summary cache.
Outcome<void> apply_replay_folder(std::optional<std::string> path);

// Starts a watcher on the folder that resolves now; only a successful start
// replaces the one in `state`. Folder changes reach the page as the event
// "replays-changed".
Outcome<void> start_replay_watcher(std::shared_ptr<shell::AppHandle> app, shell::WatcherState& state);

// The background bodies.
Outcome<std::string> list_replays_job();                           // JSON array of list entries
Outcome<std::string> parse_replay_job(const std::string& path);    // JSON replay summary
Outcome<std::string> import_replay_job(const std::string& path);   // the copy's path (plain text)
// Deletes the replay the path names in the replay folder (a link there as a
// link) and, when it was a replay file, its metrics cache entry in `cache`;
// the plain form uses the process's cache folders.
Outcome<void> delete_replay_job(const std::string& path, const std::optional<MetricsCacheDirs>& cache);
Outcome<void> delete_replay_job(const std::string& path);
Outcome<std::string> dump_replay_header_job(const std::string& path);  // JSON object
Outcome<bool> save_json_file_job(shell::AppHandle& app, const std::string& suggested_name,
                                 const std::string& contents);

}  // namespace corvane::library
