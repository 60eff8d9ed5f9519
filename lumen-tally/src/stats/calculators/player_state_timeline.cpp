// The player order cache of the state timelines' calculators.

#include "stats/calculators/player_state_timeline.hpp"

#include <algorithm>
#include <limits>

#include "stats/calculators/same_player_id.hpp"

namespace lumen_tally {

// Scans at most once round met_ from next_, wrapping by subtraction: with 4 players and next_ 3,
// the places tried are 3, 0, 1, 2. A hit moves next_ even though the method is const, so
// concurrent lookups on one cache need a lock.
std::size_t PlayerOrderCache::find(const trovine::PlayerId& player) const noexcept {
  const std::size_t n = met_.size();
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t i = next_ + k;
    if (i >= n) i -= n;
    if (calculators_detail::same_player_id(met_[i], player)) {
      next_ = i + 1 < n ? i + 1 : 0;
      return i;
    }
  }
  return kNotMet;
}

void PlayerOrderCache::meet(const trovine::PlayerId& player) {
  if (find(player) != kNotMet) return;
  const auto at = std::upper_bound(sorted_.begin(), sorted_.end(), player, [](const auto& a, const auto& b) {
    return trovine::player_id_less(a, b);
  });
  const auto place = static_cast<std::uint64_t>(at - sorted_.begin());
  sorted_.insert(at, player);
  // Runs before the new rank is appended, or that rank would be raised too. With ranks 0 and 1, a
  // player inserted at place 1 leaves 0 and 2 and takes 1.
  for (std::uint64_t& rank : ranks_) {
    if (rank >= place) ++rank;
  }
  met_.push_back(player);
  ranks_.push_back(place);
}

std::uint64_t PlayerOrderCache::rank(const trovine::PlayerId& player) const {
  const std::size_t found = find(player);
  return found != kNotMet ? ranks_[found] : std::numeric_limits<std::uint64_t>::max();
}

}  // namespace lumen_tally
