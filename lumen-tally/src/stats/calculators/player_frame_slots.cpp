// Slots of the listed players, kept in the player state itself so that the
// node that provides it and a test that builds one by hand assign them alike.

#include <cstddef>
#include <cstdint>

#include "lumen_tally/stats/calculators/same_player_id.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"

namespace lumen_tally {

std::uint32_t PlayerFrameState::find_slot(const trovine::PlayerId& player) const noexcept {
  // A match lists a handful of players: a scan beats any hashing.
  for (std::size_t slot = 0; slot < slot_ids.size(); ++slot) {
    if (calculators_detail::same_player_id(slot_ids[slot], player)) return static_cast<std::uint32_t>(slot);
  }
  return kNoPlayerSlot;
}

void assign_player_slots(PlayerFrameState& state) {
  // The first call names a roster even for an empty list: 0 stays "never
  // assigned".
  bool changed = state.roster == 0 || state.roster_slots.size() != state.players.size();
  state.roster_slots.resize(state.players.size(), kNoPlayerSlot);
  for (std::size_t position = 0; position < state.players.size(); ++position) {
    PlayerFrame& player = state.players[position];
    const bool kept = player.slot < state.slot_ids.size() &&
                      calculators_detail::same_player_id(state.slot_ids[player.slot], player.player_id);
    if (!kept) {
      player.slot = state.find_slot(player.player_id);
      if (player.slot == kNoPlayerSlot) {
        player.slot = static_cast<std::uint32_t>(state.slot_ids.size());
        state.slot_ids.push_back(player.player_id);
      }
    }
    if (state.roster_slots[position] != player.slot) {
      state.roster_slots[position] = player.slot;
      changed = true;
    }
  }
  if (changed) ++state.roster;
}

}  // namespace lumen_tally
