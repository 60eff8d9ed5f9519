#pragma once
// Demolition detection. A replay carries a demolition as a DemolishExtended or
// a DemolishFx payload on the attacker's car; the payload stays in the car's
// state after it arrives. The updater learns which form the replay uses,
// offers the payloads of the car states and of the frame's updates, resolves
// attacker and victim, drops repeats and records one DemolitionRecord per
// demolition. A payload whose players or data cannot be resolved yet is kept
// pending and tried again when it is offered again, for a limited time.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "lumen_tally/error.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/frames.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

class FrameProcessor;

enum class DemolishFormat : std::uint8_t {
  // "TAGame.Car_TA:ReplicatedDemolishGoalExplosion" with DemolishFx values.
  Fx = 0,
  // "TAGame.Car_TA:ReplicatedDemolishExtended" with DemolishExtended values.
  Extended = 1,
};

// One demolition payload; equal when the same variant with equal fields.
using DemolishInfo = std::variant<trovine::DemolishFx, trovine::DemolishExtended>;

struct DemolitionRecord {
  trovine::PlayerId attacker;
  trovine::PlayerId victim;
  std::optional<trovine::Vector3f> attacker_position;
  std::uint64_t frame = 0;
  float time = 0.0f;
  // The game clock at the record's frame.
  std::int32_t seconds_remaining = 0;
  // The payload's velocities times 100.
  trovine::Vector3f attacker_velocity;
  trovine::Vector3f victim_velocity;
  // The victim car's rigid-body location in current units.
  trovine::Vector3f victim_position;
  friend bool operator==(const DemolitionRecord&, const DemolitionRecord&) = default;
};

// What the step's look at the cars' payloads found at `frame`: the format it
// read them in and whether every payload was already settled (recorded, or
// found a repeat). The next frame's look would find the same, and do nothing,
// unless that frame spawns or deletes actors, replicates a payload attribute
// or the format changed meanwhile; it is then passed over. `owner` is the
// actor map looked at, so a copy of the processor never takes another's word.
struct DemolitionStepMemory {
  std::optional<std::uint64_t> frame;
  const void* owner = nullptr;
  std::optional<DemolishFormat> format;
  bool settled = false;
};

struct PendingDemolition {
  // The frame at which it was first kept.
  std::uint64_t frame = 0;
  DemolishInfo demolish;
  // The failure that made it pending was a player lookup that found no player.
  bool player_missing = false;
  friend bool operator==(const PendingDemolition&, const PendingDemolition&) = default;
};

// A record with the same players and velocities less than this many frames
// away makes a payload a repeat; a pending payload older than
// kDemolitionWindowFrames - 1 frames is forgotten.
inline constexpr std::uint64_t kDemolitionWindowFrames = 150;

// What record_demolition did with a payload.
enum class DemolitionOutcome : std::uint8_t { Recorded, Repeat, Waiting, Pending };

// Detects the format, offers the car states' payloads and then the frame's
// demolition updates. Fails only with ObjectIdNotFound for
// "Archetypes.Car.Car_Default".
//
// A payload read from a car's state is offered only when the attribute's frame
// index differs from the one at which that car's payload was last recorded or
// found to be a repeat: attributes are never cleared, so the same payload
// stays on the car and would otherwise be recorded again once the 150-frame
// repeat window has passed. Payloads that arrive as frame updates always go
// through the repeat window.
Status update_demolitions(FrameProcessor& processor, const trovine::ReplayFrame& frame, std::uint64_t frame_index);

// The car actors' current payloads in the detected format, in the order of the
// cars' creation, each with its car and the attribute's frame index.
struct CarDemolish {
  trovine::ActorId car;
  DemolishInfo demolish;
  std::uint64_t attribute_frame = 0;
};
Result<std::vector<CarDemolish>> car_demolishes(FrameProcessor& processor);

// Expires old pending payloads, then records the payload, recognises it as a
// repeat, or keeps it pending.
DemolitionOutcome record_demolition(FrameProcessor& processor, const DemolishInfo& info, std::uint64_t frame_index,
                                    float time);

}  // namespace lumen_tally
