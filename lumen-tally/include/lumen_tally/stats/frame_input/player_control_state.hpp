#pragma once
// PlayerControlState, the state of the "player_control_state" node: each
// player's controls at the frame, copied from its FrameInput
// (stats/frame_input.hpp).

#include <cstdint>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/state_ids/player_control_state.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

// The lowest bit of ReplicatedActive of the car's double-jump and dodge
// components; false when the component or the value is missing.
struct PlayerControl {
  bool double_jump_active = false;
  bool dodge_active = false;
  friend bool operator==(const PlayerControl&, const PlayerControl&) = default;
};

struct PlayerControlState {
  // Every player of the frame has an entry. Unordered: sort where order matters.
  PlayerMap<PlayerControl> players;
  // The roster of the map's keys: two states with the same non-zero roster
  // hold the same keys in the same entries, walked in the same order, so a
  // calculator that met them before trusts what it found at each place of the
  // walk without comparing ids again. It changes only when an entry may have
  // come or gone, not with each roster generation of the input (a new
  // generation whose entries are all found again keeps the map as it was).
  // Taken from the input whose entries were copied where it has a
  // generation newer than the roster it replaces, else a new one from
  // next_roster_generation(); 0 is "not known" (a state made by hand).
  // Whoever adds or erases an entry sets it to 0.
  std::uint64_t roster = 0;
  // The roster is bookkeeping, not content.
  friend bool operator==(const PlayerControlState& a, const PlayerControlState& b) { return a.players == b.players; }
};

}  // namespace lumen_tally
