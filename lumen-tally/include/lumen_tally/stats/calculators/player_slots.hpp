#pragma once
// Per-player state by slot: every player a calculator meets gets a small
// index for the whole match, so that per-frame state can live in vectors
// indexed by slot instead of maps hashed by PlayerId. A frame's player list
// mostly repeats the previous frame's order, so a player's slot is usually
// confirmed with one comparison.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <utility>
#include <span>
#include <variant>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct PlayerFrame;

}  // namespace lumen_tally

namespace lumen_tally::calculators_detail {

// a == b, with the number-only kinds compared without a visit of the variant.
inline bool same_player_id(const trovine::PlayerId& a, const trovine::PlayerId& b) noexcept {
  if (a.index() != b.index()) return false;
  const trovine::PlayerIdVariant& va = a.variant();
  const trovine::PlayerIdVariant& vb = b.variant();
  switch (a.kind()) {
    case trovine::PlayerId::Kind::Steam:
      return std::get_if<trovine::pid::Steam>(&va)->id == std::get_if<trovine::pid::Steam>(&vb)->id;
    case trovine::PlayerId::Kind::Xbox:
      return std::get_if<trovine::pid::Xbox>(&va)->id == std::get_if<trovine::pid::Xbox>(&vb)->id;
    case trovine::PlayerId::Kind::QQ:
      return std::get_if<trovine::pid::QQ>(&va)->id == std::get_if<trovine::pid::QQ>(&vb)->id;
    case trovine::PlayerId::Kind::SplitScreen:
      return std::get_if<trovine::pid::SplitScreen>(&va)->id == std::get_if<trovine::pid::SplitScreen>(&vb)->id;
    case trovine::PlayerId::Kind::Epic:
      return std::get_if<trovine::pid::Epic>(&va)->id == std::get_if<trovine::pid::Epic>(&vb)->id;
    default:
      return a == b;
  }
}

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

// Pointers into a calculator's own maps (whose entries are never erased),
// one per slot, found the first time they are asked for. A copy starts
// empty: its pointers would lead into the source's maps.
template <class T>
class SlotPointers {
 public:
  SlotPointers() = default;
  SlotPointers(const SlotPointers&) {}
  SlotPointers& operator=(const SlotPointers&) {
    pointers_.clear();
    return *this;
  }

  // The slot's entry, made by `make` (which returns a reference) when unknown.
  template <class Make>
  T& get(std::uint32_t slot, Make&& make) {
    T*& p = place(slot);
    if (p == nullptr) p = &make();
    return *p;
  }
  // The slot's entry, or null while `find` (which returns a pointer) finds none.
  template <class Find>
  T* find(std::uint32_t slot, Find&& lookup) {
    T*& p = place(slot);
    if (p == nullptr) p = lookup();
    return p;
  }

 private:
  T*& place(std::uint32_t slot) {
    if (slot >= pointers_.size()) pointers_.resize(static_cast<std::size_t>(slot) + 1, nullptr);
    return pointers_[slot];
  }
  std::vector<T*> pointers_;
};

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
