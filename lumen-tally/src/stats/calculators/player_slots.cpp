// The slot assignments of a frame's player list, out of line so that the
// slot headers, held by many calculators' headers, need no frame input.

#include "stats/calculators/same_player_id.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "stats/calculators/roster_cache.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"

namespace lumen_tally::calculators_detail {

std::span<const std::uint32_t> PlayerSlots::assign(const std::vector<PlayerFrame>& players) {
  frame_.resize(players.size(), kNone);
  for (std::size_t i = 0; i < players.size(); ++i) {
    const std::uint32_t kept = frame_[i];
    if (kept != kNone && same_player_id(ids_[kept], players[i].player_id)) continue;
    frame_[i] = slot_of(players[i].player_id);
  }
  return frame_;
}

std::span<const std::uint32_t> RosterSlots::assign(const PlayerFrameState& state) {
  if (state.roster == 0 || state.roster != roster_) {
    frame_ = PlayerSlots::assign(state.players);
    roster_ = state.roster;
  }
  return frame_;
}

}  // namespace lumen_tally::calculators_detail
