#pragma once
// The metrics cache: one zstd-compressed JSON file per replay id holding the
// collected record of one stats collection, so that a replay seen before is
// converted from its file instead of being decoded and analysed again.
//
// Layout: <local data folder>/metrics/v<format>-lumen-<analysis version>/<id>.json.zst.
// A file is written whole into a temporary file beside it, flushed, and then
// renamed over the final name, so readers only ever meet complete files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "trovine/result.hpp"

namespace lumen_tally {
struct RawMetrics;
}

namespace corvane {

inline constexpr int kMetricsCacheFormat = 4;
inline constexpr std::string_view kAnalysisVersion = "1.5.1";
inline constexpr std::string_view kMetricsCacheExtension = "json.zst";
// Longest id that names a cache file; real ids are 32 hexadecimal digits.
inline constexpr std::size_t kMaxCacheIdLength = 128;
// Largest decompressed record the reader accepts; larger files are misses.
inline constexpr std::uint64_t kMaxCachedRecordBytes = 64ull * 1024 * 1024;
// Deepest nesting of arrays and objects the reader accepts.
inline constexpr std::size_t kMaxCachedRecordDepth = 128;

struct MetricsCacheDirs {
  std::filesystem::path root_dir;     // <local data folder>/metrics
  std::filesystem::path current_dir;  // root_dir/v4-lumen-1.5.1
};

// "v4-lumen-1.5.1".
std::string current_cache_folder_name();

// The folders for a local data folder, without setting anything.
MetricsCacheDirs metrics_cache_dirs_for(const std::filesystem::path& local_data_dir);

// Sets the process-wide folders when they are still unset; true only when this
// call set them.
bool init_metrics_cache_dirs(const std::filesystem::path& local_data_dir);

// The process-wide folders; none while unset, and then caching is off.
std::optional<MetricsCacheDirs> metrics_cache_dirs();

// The cache file of an id inside `folder`: `<id>.json.zst`. None when the id is
// empty, longer than kMaxCacheIdLength, or holds anything but ASCII letters,
// digits, '_' and '-' (so it can never leave the folder). Touches no file.
std::optional<std::filesystem::path> metrics_cache_path(const std::filesystem::path& folder, std::string_view id);

// Reads the record of `id` from `folder`. Every failure is a miss (none), with
// no message: an invalid id, a missing file, a link or anything but a regular
// file, damaged or truncated compressed data, a record larger than
// kMaxCachedRecordBytes or nested deeper than kMaxCachedRecordDepth, malformed
// JSON, a missing, repeated or mistyped member, trailing characters.
std::optional<lumen_tally::RawMetrics> read_cached_metrics(const std::filesystem::path& folder, std::string_view id);

// Writes the record of `id` into `folder` (created when missing). A failure is
// one line "metrics cache: couldn't write <path>: <reason>" on standard error;
// an invalid id writes nothing and says nothing. True when the file was
// written.
bool write_cached_metrics(const std::filesystem::path& folder, std::string_view id,
                          const lumen_tally::RawMetrics& record);

// Removes the cache file of `id` from `folder` (a link of that name is removed
// as a link). Nothing happens for an invalid id or a missing file.
void remove_cached_metrics(const std::filesystem::path& folder, std::string_view id);

// The record's file content: one zstd frame (level 3) of its compact JSON text
// {"duration_seconds":…,"stats":…}, a non-finite duration written as null.
trovine::Result<std::string, std::string> encode_cached_metrics(const lumen_tally::RawMetrics& record);

}  // namespace corvane
