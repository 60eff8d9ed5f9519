#pragma once
// Boost pad events: pickups and respawns of the boost pad actors, with
// repeated replication of one pickup dropped, and the identification of each
// pad actor as a pad of the standard field from the car locations at its
// pickups.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "lumen_tally/error.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/frames.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

class FrameProcessor;

namespace boost_pad_kind {
struct PickedUp {
  // The PickupNew byte (never 255), or 1 for the older Pickup value.
  std::uint8_t pickup_value = 0;
  friend bool operator==(const PickedUp&, const PickedUp&) = default;
};
struct Available {
  friend bool operator==(const Available&, const Available&) = default;
};
}  // namespace boost_pad_kind

using BoostPadEventKind = std::variant<boost_pad_kind::PickedUp, boost_pad_kind::Available>;

struct BoostPadEvent {
  // The pad actor's spawn name, else its object's name.
  std::string pad_name;
  // The player whose car took the pad; absent for Available and for a car without a player.
  std::optional<trovine::PlayerId> player;
  std::optional<trovine::Vector3f> player_position;
  std::uint64_t frame = 0;
  float time = 0.0f;
  BoostPadEventKind kind;
  // The car that took the pad (absent for Available): a keyframe sends a
  // taken pad's pickup again with the car that took it.
  std::optional<trovine::ActorId> car;
  friend bool operator==(const BoostPadEvent&, const BoostPadEvent&) = default;
};

// A pickup of the same pad with the same value this soon after the last
// recorded one is the same pickup replicated again.
inline constexpr float kBoostPickupRepeatSeconds = 4.0f;
// The PickupNew byte of an available pad.
inline constexpr std::uint8_t kPickupNewAvailable = 255;

// The event kind of a Pickup or PickupNew value; none for any other value and
// for the combinations that mean neither (e.g. an instigator with byte 255).
std::optional<BoostPadEventKind> classify_boost_pickup(const trovine::CompactAttribute& value);

// Empties current_frame_boost_pad_events and records the frame's pad events.
// Fails only with NoStateForActorId when a pickup update's pad actor has
// neither a spawn name nor an object name.
Status update_boost_pads(FrameProcessor& processor, const trovine::ReplayFrame& frame, std::uint64_t frame_index);

}  // namespace lumen_tally
