#pragma once
// The processor's start-up: creation from a parsed replay, a walk over the
// first frames that establishes the players, their links and both team lists,
// and the reset of the per-frame state before the collection run walks the
// frames again from frame 0.

#include <cstdint>

#include "lumen_tally/error.hpp"
#include "lumen_tally/processor/frame_processor.hpp"

namespace lumen_tally {

// The walk stops after the frame with this index.
inline constexpr std::uint64_t kBootstrapLastFrame = 301;

// Fails with NoNetworkFrames when the replay carries no decoded frames, or with
// the first error of a per-frame step within the walk. A replay without
// players, teams, ball or "PlayerStats" header is not an error here.
Result<FrameProcessor> bootstrap_processor(const ParsedReplay& replay);

// A new empty actor map; the ball, the deleted-id set, every event list and
// the updaters' per-frame memory emptied; kickoff_phase false. Keeps the object
// tables, cached ids, links, loadouts, camera settings, both team lists and
// match_type_info.
void reset_processor(FrameProcessor& processor);

}  // namespace lumen_tally
