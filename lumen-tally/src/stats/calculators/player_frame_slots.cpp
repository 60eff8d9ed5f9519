// Slots of the listed players, kept in the player state itself so that the
// node that provides it and a test that builds one by hand assign them alike.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

#include "stats/calculators/same_player_id.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"

namespace lumen_tally {

std::uint32_t PlayerFrameState::find_slot(const trovine::PlayerId& player) const noexcept {
  // A match lists a handful of players: a scan beats any hashing.
  for (std::size_t slot = 0; slot < slot_ids.size(); ++slot) {
    if (calculators_detail::same_player_id(slot_ids[slot], player)) return static_cast<std::uint32_t>(slot);
  }
  return kNoPlayerSlot;
}

namespace {

void rank_player_slots(PlayerFrameState& state) {
  const std::vector<trovine::PlayerId>& ids = state.slot_ids;
  std::vector<std::uint32_t> order(ids.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return trovine::player_id_less(ids[a], ids[b]); });
  state.slot_ranks.assign(ids.size(), 0);
  for (std::size_t rank = 0; rank < order.size(); ++rank) state.slot_ranks[order[rank]] = static_cast<std::uint32_t>(rank);
}

}  // namespace

void assign_player_slots(PlayerFrameState& state, std::uint64_t generation) {
  // The first call names a roster even for an empty list: 0 stays "never
  // assigned".
  bool changed = state.roster == 0 || state.roster_slots.size() != state.players.size();
  const std::size_t known = state.slot_ids.size();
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
  if (state.slot_ids.size() != known) rank_player_slots(state);
  if (changed) state.roster = generation != 0 && generation != state.roster ? generation : next_roster_generation();
}

}  // namespace lumen_tally
