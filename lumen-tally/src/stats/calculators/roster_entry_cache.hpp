#pragma once
// Per-position lookups into a calculator's own per-player maps: an entry
// found at a position of the frame's player list is confirmed at the next
// frame by the roster, or by one id comparison.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "stats/calculators/same_player_id.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally::calculators_detail {

// Entries of one of a calculator's PlayerMaps by position in the frame's
// player list, each stamped by the roster (PlayerFrameState::roster) it was
// confirmed under: while the roster repeats, the entry met at a position is
// taken as is; with another roster, or none (0), it is confirmed by one id
// comparison (the list mostly repeats the previous frame's order), and only
// a mismatch costs a hashed lookup. Node addresses survive a rehash, so the
// entries stay valid while the map is only added to; whoever erases from the
// map (or clears it) calls forget(). A copy starts empty: its entries would
// lead into the source's map.
template <class V>
class RosterEntryCache {
 public:
  using Map = std::unordered_map<trovine::PlayerId, V, SeededPlayerIdHash>;

  RosterEntryCache() = default;
  RosterEntryCache(const RosterEntryCache&) {}
  RosterEntryCache& operator=(const RosterEntryCache&) {
    places_.clear();
    return *this;
  }

  // map.find(player) for the entry at `position` of a list with `roster`:
  // the value, or null.
  V* find(Map& map, std::size_t position, const trovine::PlayerId& player, std::uint64_t roster) {
    Place& place = at(position);
    if (!confirmed(place, player, roster)) {
      const auto found = map.find(player);
      place.entry = found != map.end() ? &*found : nullptr;
      place.roster = roster;
    }
    return place.entry != nullptr ? &place.entry->second : nullptr;
  }
  // map.try_emplace(player, value) for the entry at `position` of a list
  // with `roster`: the value and whether it was inserted.
  std::pair<V*, bool> try_emplace(Map& map, std::size_t position, const trovine::PlayerId& player, const V& value,
                                  std::uint64_t roster) {
    Place& place = at(position);
    if (confirmed(place, player, roster)) return {&place.entry->second, false};
    const auto [found, inserted] = map.try_emplace(player, value);
    place.entry = &*found;
    place.roster = roster;
    return {&place.entry->second, inserted};
  }
  void forget() noexcept { places_.clear(); }

 private:
  using Entry = std::pair<const trovine::PlayerId, V>;
  struct Place {
    Entry* entry = nullptr;
    std::uint64_t roster = 0;
  };

  // The place holds the player's entry: by its stamp when the roster is
  // known and repeated, else by one comparison.
  static bool confirmed(Place& place, const trovine::PlayerId& player, std::uint64_t roster) noexcept {
    if (place.entry == nullptr) return false;
    if (roster != 0 && place.roster == roster) return true;
    if (!same_player_id(place.entry->first, player)) return false;
    place.roster = roster;
    return true;
  }
  Place& at(std::size_t position) {
    if (position >= places_.size()) places_.resize(position + 1);
    return places_[position];
  }
  std::vector<Place> places_;
};

// RosterEntryCache for lists without a roster: every entry met at a
// position is confirmed by one id comparison.
template <class V>
class PlayerEntryCache {
 public:
  using Map = typename RosterEntryCache<V>::Map;

  // map.find(player) for the list entry at `position`: the value, or null.
  V* find(Map& map, std::size_t position, const trovine::PlayerId& player) {
    return entries_.find(map, position, player, 0);
  }
  // map.try_emplace(player, value) for the list entry at `position`: the
  // value and whether it was inserted.
  std::pair<V*, bool> try_emplace(Map& map, std::size_t position, const trovine::PlayerId& player, const V& value) {
    return entries_.try_emplace(map, position, player, value, 0);
  }
  void forget() noexcept { entries_.forget(); }

 private:
  RosterEntryCache<V> entries_;
};

}  // namespace lumen_tally::calculators_detail
