#include "corvane/library/header_summary_cache.hpp"

#include <unordered_set>

namespace corvane::library {

HeaderSummaryCache& HeaderSummaryCache::process() {
  static HeaderSummaryCache cache;
  return cache;
}

SharedSummary HeaderSummaryCache::look_up(const std::filesystem::path& path, std::uint64_t size,
                                          std::int64_t modified) const {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(path);
  if (found == entries_.end()) return nullptr;
  const HeaderSummaryCacheEntry& entry = found->second;
  if (entry.size != size || !entry.modified || *entry.modified != modified) return nullptr;
  return entry.summary;
}

SharedSummary HeaderSummaryCache::store(const std::filesystem::path& path, ReplaySummary summary, std::uint64_t size,
                                        std::optional<std::int64_t> modified) {
  // Written before the lock is taken.
  auto listed = std::make_shared<ListedSummary>();
  listed->summary = std::move(summary);
  serialize_replay_summary(listed->json, listed->summary);
  HeaderSummaryCacheEntry entry{listed, size, modified};
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(path, std::move(entry));
  return listed;
}

void HeaderSummaryCache::prune(const std::vector<std::filesystem::path>& keep) {
  // The set is built before the lock is taken.
  const std::unordered_set<std::filesystem::path, PathHash> wanted(keep.begin(), keep.end());
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const auto& item) { return !wanted.contains(item.first); });
}

void HeaderSummaryCache::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

std::size_t HeaderSummaryCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace corvane::library
