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
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/calculators/player_slots.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

namespace projection_slots_detail {

// Equal bytes, compared eight at a time inline.
inline bool same_bytes(const void* a, const void* b, std::size_t n) noexcept {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t u = 0;
    std::uint64_t v = 0;
    std::memcpy(&u, x + i, 8);
    std::memcpy(&v, y + i, 8);
    if (u != v) return false;
  }
  for (; i < n; ++i) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

inline bool same_text(const std::string& a, const std::string& b) noexcept {
  return a.size() == b.size() && same_bytes(a.data(), b.data(), a.size());
}

inline bool same_byte_list(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) noexcept {
  return a.size() == b.size() && same_bytes(a.data(), b.data(), a.size());
}

}  // namespace projection_slots_detail

// a == b, with the texts and byte lists compared inline: the slot hints
// confirm a player by one comparison per list entry and frame.
inline bool same_player_id_inline(const trovine::PlayerId& a, const trovine::PlayerId& b) noexcept {
  using namespace projection_slots_detail;
  using Kind = trovine::PlayerId::Kind;
  if (a.index() != b.index()) return false;
  const trovine::PlayerIdVariant& va = a.variant();
  const trovine::PlayerIdVariant& vb = b.variant();
  switch (a.kind()) {
    case Kind::PlayStation: {
      const trovine::Ps4Id& x = *std::get_if<trovine::Ps4Id>(&va);
      const trovine::Ps4Id& y = *std::get_if<trovine::Ps4Id>(&vb);
      return x.online_id == y.online_id && same_text(x.name, y.name) && same_byte_list(x.unknown1, y.unknown1);
    }
    case Kind::PsyNet: {
      const trovine::PsyNetId& x = *std::get_if<trovine::PsyNetId>(&va);
      const trovine::PsyNetId& y = *std::get_if<trovine::PsyNetId>(&vb);
      return x.online_id == y.online_id && same_byte_list(x.unknown1, y.unknown1);
    }
    case Kind::Switch: {
      const trovine::SwitchId& x = *std::get_if<trovine::SwitchId>(&va);
      const trovine::SwitchId& y = *std::get_if<trovine::SwitchId>(&vb);
      return x.online_id == y.online_id && same_byte_list(x.unknown1, y.unknown1);
    }
    case Kind::Epic:
      return same_text(std::get_if<trovine::pid::Epic>(&va)->id, std::get_if<trovine::pid::Epic>(&vb)->id);
    default:
      return calculators_detail::same_player_id(a, b);
  }
}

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
    if (hint == kNone || !same_player_id_inline(slots_.id(hint), player)) hint = slots_.slot_of(player);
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
