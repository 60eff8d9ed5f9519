// The player order cache of the state timelines' calculators.

#include "lumen_tally/stats/calculators/player_state_timeline.hpp"

#include <algorithm>
#include <limits>

namespace lumen_tally {

void PlayerOrderCache::meet(const trovine::PlayerId& player) {
  if (ranks_.contains(player)) return;
  const auto at = std::upper_bound(sorted_.begin(), sorted_.end(), player, [](const auto& a, const auto& b) {
    return trovine::player_id_less(a, b);
  });
  sorted_.insert(at, player);
  ranks_.clear();
  for (std::size_t i = 0; i < sorted_.size(); ++i) ranks_.emplace(sorted_[i], i);
}

std::uint64_t PlayerOrderCache::rank(const trovine::PlayerId& player) const {
  const auto found = ranks_.find(player);
  return found != ranks_.end() ? found->second : std::numeric_limits<std::uint64_t>::max();
}

}  // namespace lumen_tally
