#pragma once
// The metrics cache: one zstd-compressed JSON file per replay id holding the
// collected record of one stats collection, so that a replay seen before is
// converted from its file instead of being decoded and analysed again.
//
// Layout: <local data folder>/metrics/v<format>-lumen-<analysis version>/<id>.json.zst.
// A file is written whole into a temporary file beside it, flushed, and then
// renamed over the final name, so readers only ever meet complete files; its
// checksum and its preamble (the id and the replay file it belongs to) let a
// reader refuse a damaged entry or one that is not this replay's.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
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

// What an entry records of the replay file it was computed from, so that a
// read tells an entry of this file from one of another file under the same
// id (a copy changed since its entry was made, an entry copied by hand): the
// file's size and a BLAKE2b hash of its header section as the file frames
// it, the size and CRC words and the header_size bytes after them. Both come
// from the file's size and its first bytes, never from the rest of it.
struct ReplayFingerprint {
  std::uint64_t file_size = 0;
  std::array<std::uint8_t, 32> header_hash{};
  friend bool operator==(const ReplayFingerprint&, const ReplayFingerprint&) = default;
};

// The fingerprint of a replay file of `file_size` bytes that begins with
// `leading`, which holds at least its header section (or the whole file).
ReplayFingerprint replay_fingerprint(std::uint64_t file_size, std::span<const std::uint8_t> leading);
// The same for a whole file in memory.
ReplayFingerprint replay_fingerprint(std::span<const std::uint8_t> file);

// Reads the record of `id` from `folder`. With `replay`, only an entry made
// for that replay file is a hit; without it (cached_metrics asks by id
// alone) any sound entry of `id` is. Every failure is a miss, with no
// message. A damaged entry is removed as well, so that the cache holds only
// entries that read: one whose checksum, preamble or record doesn't read, one
// of the older layout without a preamble, one made for another id, a link or
// a non-regular file is left for the next write to replace. An entry of
// another replay file with the same id is sound and stays (this file's next
// write replaces it).
std::optional<lumen_tally::RawMetrics> read_cached_metrics(const std::filesystem::path& folder, std::string_view id,
                                                           const std::optional<ReplayFingerprint>& replay = {});

// The replay file the entry of `id` was written for, from its preamble alone;
// none when there is no entry or its preamble doesn't read.
std::optional<ReplayFingerprint> cached_metrics_replay(const std::filesystem::path& folder, std::string_view id);

// Writes the record of `id`, computed from the replay file `replay`, into
// `folder` (created when missing). The temporary file's name carries the
// process and a number no other write of the process takes, and is created
// exclusively, so writers in several processes never share one. A folder or
// other non-file standing at the entry's name is removed first, so that it
// can't turn every later request into a miss. A failure is one line
// "metrics cache: couldn't write <path>: <reason>" on standard error; an
// invalid id writes nothing and says nothing. True when the file was written.
bool write_cached_metrics(const std::filesystem::path& folder, std::string_view id, const ReplayFingerprint& replay,
                          const lumen_tally::RawMetrics& record);

// Removes the cache file of `id` from `folder` (a link of that name is removed
// as a link). Nothing happens for an invalid id or a missing file.
void remove_cached_metrics(const std::filesystem::path& folder, std::string_view id);

// The entry's file content. First a zstd skippable frame (which decompressors
// pass over) holding the preamble, all integers little-endian:
//   "CVMC", layout version (u16, 1), id length (u16), replay file size (u64),
//   header hash (32 bytes), the id's bytes;
// then one zstd frame (level 3, content size and content checksum in it) of
// the record's compact JSON text {"duration_seconds":…,"stats":…}, a
// non-finite duration written as null. Decompressed, the file is that text.
trovine::Result<std::string, std::string> encode_cached_metrics(std::string_view id, const ReplayFingerprint& replay,
                                                                const lumen_tally::RawMetrics& record);

}  // namespace corvane
