#pragma once
// Live play: the phase of play of each frame, decided by the "live_play" node
// from the gameplay state and the frame's goal records. Nearly every
// calculator counts only while `is_live_play` holds; the touch state also
// works while the game waits for the kickoff touch.

#include <cstdint>
#include <optional>
#include <string_view>

#include "stats/state_ids/live_play_state.hpp"

namespace lumen_tally {

// The numeric codes are read by other nodes and written out as they are.
enum class LivePlayPhase : std::uint8_t {
  Inactive = 0,              // before the first evaluated frame; never decided
  KickoffCountdown = 1,      // the kickoff countdown runs
  AwaitingKickoffTouch = 2,  // countdown over, the ball not hit yet
  Live = 3,                  // the ball is in play
  PostGoal = 4,              // after a goal until play resets, or in the post-goal or replay state
};

struct LivePlayState {
  bool is_live_play = false;  // phase == Live
  LivePlayPhase phase = LivePlayPhase::Inactive;
  friend bool operator==(const LivePlayState&, const LivePlayState&) = default;
};

// The phase of a stored code, or nothing for a code that names no phase.
std::optional<LivePlayPhase> live_play_phase_from_code(std::uint8_t code) noexcept;

// The phase's name ("Inactive", "KickoffCountdown", "AwaitingKickoffTouch",
// "Live", "PostGoal"); "Unknown" for a value outside the enumeration.
std::string_view live_play_phase_name(LivePlayPhase phase) noexcept;

// AwaitingKickoffTouch or Live: the two phases in which the ball can be
// touched in play (their codes differ only in the lowest bit).
constexpr bool is_kickoff_touch_or_live(LivePlayPhase phase) noexcept {
  return (static_cast<std::uint8_t>(phase) & 0xFEu) == 2u;
}

}  // namespace lumen_tally
