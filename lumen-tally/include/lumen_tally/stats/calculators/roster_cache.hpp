#pragma once
// Per-position lookups that trust a repeated roster (PlayerFrameState::roster):
// what was found at a position of the list under a roster is still right at
// the next frame with the same roster, so a steady list costs no id
// comparison at all. A roster of 0 (not known) falls back to confirming each
// entry by one comparison, as PlayerEntryCache and PlayerSlots do.

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/calculators/frame_components.hpp"
#include "lumen_tally/stats/calculators/player_slots.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally::calculators_detail {

// PlayerEntryCache with each position's entry stamped by the roster it was
// confirmed under. The same rules hold: entries stay valid while the map is
// only added to; whoever erases from the map (or clears it) calls forget();
// a copy starts empty.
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

// PlayerSlots that hands back the last frame's slots when the roster
// repeats. Lists are assigned by their state only, so that the kept slots
// always belong to the kept roster. A copy keeps the slots but forgets the
// roster: its span would lead into the source.
class RosterSlots : public PlayerSlots {
 public:
  RosterSlots() = default;
  RosterSlots(const RosterSlots& other) : PlayerSlots(other) {}
  RosterSlots& operator=(const RosterSlots& other) {
    PlayerSlots::operator=(other);
    roster_ = 0;
    frame_ = {};
    return *this;
  }

  // PlayerSlots::assign(state.players), without a look at the ids when
  // state.roster is the last one assigned (valid until the next call).
  std::span<const std::uint32_t> assign(const PlayerFrameState& state) {
    if (state.roster == 0 || state.roster != roster_) {
      frame_ = PlayerSlots::assign(state.players);
      roster_ = state.roster;
    }
    return frame_;
  }

 private:
  std::uint64_t roster_ = 0;
  std::span<const std::uint32_t> frame_;
};

}  // namespace lumen_tally::calculators_detail
