#pragma once
// The process-wide cache of replay summaries by listed path, with the size and
// modification time each was read at, so that an unchanged file is not read
// again by the next listing.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "corvane/library/replay_summary.hpp"

namespace corvane::library {

struct HeaderSummaryCacheEntry {
  ReplaySummary summary;
  std::uint64_t size = 0;
  std::optional<std::int64_t> modified;  // last-write time in nanoseconds since the epoch
};

// Each operation holds the one lock for its own duration only.
class HeaderSummaryCache {
 public:
  // The cache of the process (created empty on first use).
  static HeaderSummaryCache& process();

  // A copy of the stored summary when the entry's size and modification time
  // equal the given ones; a stale entry stays where it is.
  std::optional<ReplaySummary> look_up(const std::filesystem::path& path, std::uint64_t size,
                                       std::int64_t modified) const;
  // Replaces the whole entry of the path.
  void store(const std::filesystem::path& path, ReplaySummary summary, std::uint64_t size,
             std::optional<std::int64_t> modified);
  // Keeps only the entries of the given paths.
  void prune(const std::vector<std::filesystem::path>& keep);
  void clear();
  std::size_t size() const;

 private:
  struct PathHash {
    std::size_t operator()(const std::filesystem::path& path) const noexcept {
      return std::filesystem::hash_value(path);
    }
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::filesystem::path, HeaderSummaryCacheEntry, PathHash> entries_;
};

}  // namespace corvane::library
