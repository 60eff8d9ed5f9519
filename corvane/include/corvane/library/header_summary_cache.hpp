#pragma once
// The process-wide cache of replay summaries by listed path, with the size and
// modification time each was read at, so that an unchanged file is not read
// again by the next listing.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "corvane/library/replay_summary.hpp"

namespace corvane::library {

// A summary as the listing keeps and answers it: the summary and its JSON
// object (serialize_replay_summary), written once when it is stored. It is
// shared and never changed afterwards, so that a listing of unchanged files
// neither copies nor writes a summary again.
struct ListedSummary {
  ReplaySummary summary;
  std::string json;
};
using SharedSummary = std::shared_ptr<const ListedSummary>;

struct HeaderSummaryCacheEntry {
  SharedSummary summary;
  std::uint64_t size = 0;
  std::optional<std::int64_t> modified;  // last-write time in nanoseconds since the epoch

  // Whether the entry answers for a file of this size and last-write time.
  bool answers(std::uint64_t file_size, std::int64_t file_modified) const noexcept {
    return summary != nullptr && size == file_size && modified && *modified == file_modified;
  }
};

// Each operation holds the one lock for its own duration only.
class HeaderSummaryCache {
 public:
  // The cache of the process (created empty on first use).
  static HeaderSummaryCache& process();

  // The stored summary when the entry's size and modification time equal the
  // given ones, else null; a stale entry stays where it is.
  SharedSummary look_up(const std::filesystem::path& path, std::uint64_t size, std::int64_t modified) const;
  // Replaces the whole entry of the path; the summary as stored.
  SharedSummary store(const std::filesystem::path& path, ReplaySummary summary, std::uint64_t size,
                      std::optional<std::int64_t> modified);
  // Keeps only the entries of the given paths.
  void prune(const std::vector<std::filesystem::path>& keep);

  // The same three for paths given as their text (a listing's own, joined
  // from the folder and the names it read), so that a listing builds no path
  // object for each of its entries.
  SharedSummary look_up_text(std::string_view path, std::uint64_t size, std::int64_t modified) const;
  SharedSummary store_text(std::string_view path, ReplaySummary summary, std::uint64_t size,
                           std::optional<std::int64_t> modified);
  void prune_texts(const std::vector<std::string>& keep);
  // The entries of paths[i] for i in [begin, end) into found[i] (an empty
  // entry where there is none), under one hold of the lock: a listing's
  // threads look up their entries a run at a time rather than contend for
  // the lock once per file.
  void find_texts(const std::vector<std::string>& paths, std::size_t begin, std::size_t end,
                  std::vector<HeaderSummaryCacheEntry>& found) const;

  void clear();
  std::size_t size() const;

 private:
  // Entries are keyed by the path's text with each run of separators taken
  // as one, which names the same path as the path's own comparison does.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::string, HeaderSummaryCacheEntry, KeyHash, std::equal_to<>> entries_;
};

}  // namespace corvane::library
