#pragma once
// Per-position lookups that trust a repeated roster (PlayerFrameState::roster):
// what was found at a position of the list under a roster is still right at
// the next frame with the same roster, so a steady list costs no id
// comparison at all. A roster of 0 (not known) falls back to confirming each
// entry by one comparison, as PlayerSlots does. RosterEntryCache lives in
// roster_entry_cache.hpp, with PlayerEntryCache, its form for lists without a
// roster; this header adds RosterSlots.

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "stats/calculators/player_slots.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct PlayerFrameState;

}  // namespace lumen_tally

namespace lumen_tally::calculators_detail {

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
  std::span<const std::uint32_t> assign(const PlayerFrameState& state);

 private:
  std::uint64_t roster_ = 0;
  std::span<const std::uint32_t> frame_;
};

}  // namespace lumen_tally::calculators_detail
