#pragma once
// Per-player state by slot: every player a calculator meets gets a small
// index for the whole match, so that per-frame state can live in vectors
// indexed by slot instead of maps hashed by PlayerId. A frame's player list
// mostly repeats the previous frame's order, so a player's slot is usually
// confirmed with one comparison. Beside it: pointers into a calculator's
// maps by slot (slot_pointers.hpp), and entries of its maps by list position
// (roster_entry_cache.hpp).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <span>
#include <vector>

#include "stats/calculators/same_player_id.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct PlayerFrame;

}  // namespace lumen_tally

namespace lumen_tally::calculators_detail {

// The indices of ids in player order (player_id_less); ids that order
// neither way keep their listed order.
inline std::vector<std::uint32_t> player_order(std::span<const trovine::PlayerId> ids) {
  std::vector<std::uint32_t> order(ids.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return trovine::player_id_less(ids[a], ids[b]); });
  return order;
}

class PlayerSlots {
 public:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  // The player's slot, or kNone when the player was never met.
  std::uint32_t find(const trovine::PlayerId& player) const noexcept {
    for (std::size_t i = 0; i < ids_.size(); ++i) {
      if (same_player_id(ids_[i], player)) return static_cast<std::uint32_t>(i);
    }
    return kNone;
  }

  // The player's slot; a player met for the first time gets the next one.
  std::uint32_t slot_of(const trovine::PlayerId& player) {
    const std::uint32_t found = find(player);
    if (found != kNone) return found;
    ids_.push_back(player);
    rerank();
    return static_cast<std::uint32_t>(ids_.size() - 1);
  }

  // The slots of the frame's list, in list order (valid until the next call).
  std::span<const std::uint32_t> assign(const std::vector<PlayerFrame>& players);

  const trovine::PlayerId& id(std::uint32_t slot) const noexcept { return ids_[slot]; }
  std::size_t size() const noexcept { return ids_.size(); }
  // The slot's place in player order (debug-text order) among all players
  // met so far; meeting a new player renumbers the others.
  std::uint32_t rank(std::uint32_t slot) const noexcept { return ranks_[slot]; }

 private:
  void rerank() {
    const std::vector<std::uint32_t> order = player_order(ids_);
    ranks_.assign(ids_.size(), 0);
    for (std::size_t r = 0; r < order.size(); ++r) ranks_[order[r]] = static_cast<std::uint32_t>(r);
  }

  std::vector<trovine::PlayerId> ids_;
  std::vector<std::uint32_t> ranks_;
  std::vector<std::uint32_t> frame_;
};

}  // namespace lumen_tally::calculators_detail
