/*
 * Keeps the summaries of replay headers in memory, so that a listing can reuse one while its
 * file's size and last-write time still match. Entries are found by path text with runs of
 * separators collapsed, and the overloads taking filesystem paths only pass their text on. One
 * mutex guards the entries; keys, JSON and sets of paths are prepared before it is taken, which
 * keeps the holds short. Summaries are handed out as shared pointers, so one already given out
 * outlives its entry's replacement or removal.
 */
#include "corvane/library/header_summary_cache.hpp"

#include <algorithm>
#include <unordered_set>

namespace corvane::library {
namespace {

// The path's text with each run of separators as one ("/r//a" is "/r/a").
// Null when the text has no such run and is its own key, which is what a
// listing's paths are.
std::optional<std::string> collapsed_key(std::string_view path) {
  if (path.find("//") == std::string_view::npos) return std::nullopt;
  std::string key;
  key.reserve(path.size());
  for (const char c : path) {
    // The empty test comes first because back() needs a character. "/r///a/" becomes "/r/a/": a
    // single trailing separator stays, so that text and "/r/a" are different keys.
    if (c == '/' && !key.empty() && key.back() == '/') continue;
    key.push_back(c);
  }
  return key;
}

}  // namespace

HeaderSummaryCache& HeaderSummaryCache::process() {
  static HeaderSummaryCache cache;
  return cache;
}

SharedSummary HeaderSummaryCache::look_up(const std::filesystem::path& path, std::uint64_t size,
                                          std::int64_t modified) const {
  return look_up_text(path.native(), size, modified);
}

SharedSummary HeaderSummaryCache::store(const std::filesystem::path& path, ReplaySummary summary, std::uint64_t size,
                                        std::optional<std::int64_t> modified) {
  return store_text(path.native(), std::move(summary), size, modified);
}

void HeaderSummaryCache::prune(const std::vector<std::filesystem::path>& keep) {
  std::vector<std::string> texts;
  texts.reserve(keep.size());
  for (const auto& path : keep) texts.push_back(path.native());
  prune_texts(texts);
}

SharedSummary HeaderSummaryCache::look_up_text(std::string_view path, std::uint64_t size,
                                               std::int64_t modified) const {
  const auto collapsed = collapsed_key(path);
  // The view may point into collapsed, which therefore has to live until the search is done.
  const std::string_view key = collapsed ? std::string_view(*collapsed) : path;
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(key);
  // An entry that doesn't answer for this size and time counts as a miss but stays until a store
  // replaces it or it is pruned or cleared.
  if (found == entries_.end() || !found->second.answers(size, modified)) return nullptr;
  return found->second.summary;
}

// Fills found[i] for paths[i] with i in [begin, end), so found must already reach end. Size and
// time are not compared here; the caller does that.
void HeaderSummaryCache::find_texts(const std::vector<std::string>& paths, std::size_t begin, std::size_t end,
                                    std::vector<HeaderSummaryCacheEntry>& found) const {
  // The keys are made before the lock is taken.
  std::vector<std::optional<std::string>> collapsed(end - begin);
  // Indexed from the run's start: with begin 64, the key of paths[70] is in collapsed[6].
  for (std::size_t i = begin; i < end; ++i) collapsed[i - begin] = collapsed_key(paths[i]);
  std::lock_guard lock(mutex_);
  for (std::size_t i = begin; i < end; ++i) {
    const auto& own = collapsed[i - begin];
    const auto entry = entries_.find(own ? std::string_view(*own) : std::string_view(paths[i]));
    found[i] = entry == entries_.end() ? HeaderSummaryCacheEntry{} : entry->second;
  }
}

SharedSummary HeaderSummaryCache::store_text(std::string_view path, ReplaySummary summary, std::uint64_t size,
                                             std::optional<std::int64_t> modified) {
  // Written before the lock is taken.
  auto listed = std::make_shared<ListedSummary>();
  listed->summary = std::move(summary);
  // Serialized from the stored summary, as the argument has been moved from by now.
  serialize_replay_summary(listed->json, listed->summary);
  HeaderSummaryCacheEntry entry{listed, size, modified};
  std::string key = collapsed_key(path).value_or(std::string(path));
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(std::move(key), std::move(entry));
  return listed;
}

void HeaderSummaryCache::prune_texts(const std::vector<std::string>& keep) {
  // The set is built before the lock is taken; it refers to the given texts
  // where they are their own keys.
  std::vector<std::string> collapsed;
  std::unordered_set<std::string_view> wanted;
  wanted.reserve(keep.size());
  for (const auto& path : keep) {
    if (auto key = collapsed_key(path)) collapsed.push_back(std::move(*key));
    else wanted.insert(path);
  }
  // Added only once collapsed has stopped growing: a reallocation would move short strings and
  // leave views of them dangling.
  wanted.insert(collapsed.begin(), collapsed.end());
  std::lock_guard lock(mutex_);
  // An empty keep list removes everything.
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
