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
  // A name for the map's keys, counted by the node that provides the state:
  // two of its states with the same non-zero keys hold the same keys in the
  // same entries, walked in the same order, so a calculator that met them
  // before trusts what it found at each place of the walk without comparing
  // ids again. 0 is "not known" (a state made by hand). Whoever adds or
  // erases an entry sets it to 0.
  std::uint64_t keys = 0;
  // The name is bookkeeping, not content.
  friend bool operator==(const PlayerControlState& a, const PlayerControlState& b) { return a.players == b.players; }
};

}  // namespace lumen_tally
