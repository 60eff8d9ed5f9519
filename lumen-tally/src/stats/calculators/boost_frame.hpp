#pragma once
// What one frame's boost update reads, shared by the update and the pickup
// detection.

#include <optional>

#include "stats/calculators/boost.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"

namespace lumen_tally {

struct FrameEventsState;
struct PlayerVerticalState;

struct BoostFrameContext {
  const FrameInfo& info;
  const PlayerFrameState& players;
  const FrameEventsState& frame_events;
  const PlayerVerticalState& vertical;
  BoostFrameFlags flags;
};

// The car's location; absent without a rigid body.
inline std::optional<trovine::Vector3f> boost_car_location(const PlayerFrame& record) {
  if (!record.rigid_body) return std::nullopt;
  return record.rigid_body->location;
}

// Opponent when the position lies beyond 128 uu into the other team's half
// (y negated for team one), own when not, unknown without a position.
inline PickupFieldHalf pickup_field_half_of(const std::optional<trovine::Vector3f>& position, bool is_team_0) {
  if (!position) return PickupFieldHalf::Unknown;
  return (is_team_0 ? position->y : -position->y) > 128.0f ? PickupFieldHalf::Opponent : PickupFieldHalf::Own;
}

}  // namespace lumen_tally
