#pragma once
// The game event's phase as the frame-input questions answer it, apart from
// the questions themselves so that the frame input can hold it without them.

#include <cstdint>

namespace lumen_tally {

// The game event's phase: code 53 in the countdown before play, 67 after a
// goal and during its replay; `present` is 0 (and the code 0) otherwise.
struct GameStatePhase {
  std::uint32_t present = 0;
  std::uint32_t code = 0;
  friend bool operator==(const GameStatePhase&, const GameStatePhase&) = default;
};
inline constexpr std::uint32_t kGameStateCountdown = 53;
inline constexpr std::uint32_t kGameStateGoalScored = 67;

}  // namespace lumen_tally
