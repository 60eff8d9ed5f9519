#pragma once
// Looking after the metrics cache: pruning what other cache formats or
// analysis versions left in the cache root, listing and measuring the cache
// files of the current folder, and clearing the whole cache.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/errors/command_error.hpp"
#include "trovine/result.hpp"

namespace corvane {

struct MetricsCacheInfo {
  std::uint32_t entries = 0;  // cache files in the current folder
  std::uint64_t bytes = 0;    // their summed size, with that of temporary files left there
};

// True for a name of the cache folder form "v<digits>-lumen-<version>" (the
// fixed letters in any case), the only folders pruning removes.
bool is_cache_folder_name(std::string_view name);

// True for "<anything>.json.zst" and for a writer's temporary
// "<anything>.json.zst.<pid>-<n>.tmp" (or "<anything>.json.zst.<n>.tmp", as
// older builds named them): the only files pruning removes.
bool is_cache_file_name(std::string_view name);
bool is_cache_temp_name(std::string_view name);

// Removes from `root_dir` every folder of the cache folder form other than the
// current one, and every cache or temporary file lying loose in it. A folder
// is emptied of its cache and temporary files and then removed; links are
// never followed and anything else is left alone (such a folder then stays,
// with a message). In the current folder it removes the temporary files of
// writes that can no longer finish: their process is gone (or an older build
// made them). Each failed removal writes "metrics cache: couldn't prune
// <path>: <reason>" on standard error; a root that can't be listed ends the
// pass in silence.
void prune_metrics_cache(std::filesystem::path root_dir);

// The application's start-up step for the cache: sets the process-wide cache
// folders under `local_data_dir` and, only when this call set them, starts
// prune_metrics_cache on the root in a detached thread. True when it set them.
bool start_metrics_cache(const std::filesystem::path& local_data_dir);

// The same under the platform's local data folder; when that can't be
// resolved, writes "metrics cache disabled: <reason>" on standard error and
// leaves caching off.
bool start_metrics_cache();

// The ids of the cache files in `current_dir`, in listing order: every entry
// named "<id>.json.zst" whose name is valid UTF-8. An unreadable folder gives
// none.
std::vector<std::string> list_cached_metrics_ids(const std::filesystem::path& current_dir);

// Counts the cache files of `current_dir` (names valid UTF-8 or not) and sums
// their sizes as listed (links not followed), and those of the temporary
// files there, which take room on the disk too until pruning removes them.
MetricsCacheInfo measure_metrics_cache(const std::filesystem::path& current_dir);

// Removes `root_dir` with everything in it (links inside are removed as links,
// never followed). A missing root is success; otherwise an Io error,
// "couldn't clear metrics cache: <reason>".
trovine::Result<void, CommandError> clear_metrics_cache(const std::filesystem::path& root_dir);

}  // namespace corvane
