#pragma once
// Players of the projection's rebuilt groups by slot. The movement and
// positioning steps rebuild a few records per player on every evaluate;
// finding each one by hashing its PlayerId (a text, for most players) and
// comparing ids cost more than the rebuild itself. Here every player gets a
// small index for the whole run, the lists walked every frame find a
// player's slot by one id comparison (their order mostly repeats), and the
// records are reached through pointers kept per slot.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/calculators/player_slots.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

// Slots of the players met so far, their player order, and what each of a
// few per-frame lists found at each position last time.
class ProjectionPlayers {
 public:
  // The player's slot; a player met for the first time gets the next one.
  std::uint32_t slot_of(const trovine::PlayerId& player) { return slots_.slot_of(player); }

  // The same for the player at `position` of the caller's list `list` (a
  // small number the caller keeps for one list): the slot found there last
  // time is confirmed by one id comparison.
  std::uint32_t slot_at(std::size_t list, std::size_t position, const trovine::PlayerId& player) {
    if (list >= hints_.size()) hints_.resize(list + 1);
    std::vector<std::uint32_t>& hints = hints_[list];
    if (position >= hints.size()) hints.resize(position + 1, kNone);
    std::uint32_t& hint = hints[position];
    if (hint == kNone || slots_.id(hint) != player) hint = slots_.slot_of(player);
    return hint;
  }

  const trovine::PlayerId& id(std::uint32_t slot) const noexcept { return slots_.id(slot); }
  std::size_t size() const noexcept { return slots_.size(); }
  // The slot's place in player order (debug-text order) among the players
  // met so far.
  std::uint32_t rank(std::uint32_t slot) const noexcept { return slots_.rank(slot); }

 private:
  static constexpr std::uint32_t kNone = calculators_detail::PlayerSlots::kNone;
  calculators_detail::PlayerSlots slots_;
  std::vector<std::vector<std::uint32_t>> hints_;
};

// Pointers to the records of one PlayerMap by slot. The map is followed
// from call to call: when it is another map than last time, or its size
// changed since the caller settled (someone else added or erased records),
// every pointer is forgotten and looked up again. A copy starts with none
// (they would lead into the source's map).
template <class V>
class SlotRecords {
 public:
  SlotRecords() = default;
  SlotRecords(const SlotRecords&) {}
  SlotRecords& operator=(const SlotRecords&) {
    forget();
    return *this;
  }

  // Starts a call on `map`.
  void follow(PlayerMap<V>& map) {
    if (map_ != &map || map.size() != size_) forget();
    map_ = &map;
  }
  // Ends a call: the map's size as this caller left it.
  void settle() noexcept { size_ = map_ != nullptr ? map_->size() : 0; }

  // The slot's record, or null when the map has none.
  V* find(std::uint32_t slot, const trovine::PlayerId& player) {
    Place& p = place(slot);
    if (!p.known) {
      const auto found = map_->find(player);
      p = {true, found != map_->end() ? &found->second : nullptr};
    }
    return p.record;
  }
  // The slot's record, made when the map has none.
  V& get(std::uint32_t slot, const trovine::PlayerId& player) {
    Place& p = place(slot);
    if (!p.known || p.record == nullptr) p = {true, &(*map_)[player]};
    return *p.record;
  }
  // Erases the slot's record, when the map has one.
  void erase(std::uint32_t slot, const trovine::PlayerId& player) {
    if (find(slot, player) == nullptr) return;
    map_->erase(player);
    place(slot) = {true, nullptr};
  }

 private:
  struct Place {
    bool known = false;
    V* record = nullptr;
  };
  Place& place(std::uint32_t slot) {
    if (slot >= places_.size()) places_.resize(static_cast<std::size_t>(slot) + 1);
    return places_[slot];
  }
  void forget() noexcept { places_.clear(); }

  PlayerMap<V>* map_ = nullptr;
  std::size_t size_ = 0;
  std::vector<Place> places_;
};

}  // namespace lumen_tally
