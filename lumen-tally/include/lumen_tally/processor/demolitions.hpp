#pragma once
// Demolition detection. A replay carries a demolition as a payload on a car:
// a plain Demolish ("TAGame.Car_TA:ReplicatedDemolish", the only form until
// early 2020), a DemolishFx ("...:ReplicatedDemolishGoalExplosion" or
// "...:ReplicatedDemolish_CustomFX", sometimes beside a plain copy of the same
// demolition) or a DemolishExtended ("...:ReplicatedDemolishExtended"). The
// payload stays in the car's state after it arrives, and the game sends it
// again now and then (seen up to 134 frames later). The updater offers the
// payloads of the car states and of the frame's updates, resolves attacker
// and victim, drops repeats and records one DemolitionRecord per demolition.
// A car can also blow up with no player to blame (the goal explosion; a car
// that destroys itself, as bots and some modes' cars do): its payload names
// no attacker, and its record has none, so that every reader knows the car
// is a wreck and its player will respawn.
// A payload whose players or data cannot be resolved yet is kept pending and
// tried again when it is offered again, for a limited time.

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
struct ActorState;
struct ObjectIds;

// One demolition payload; equal when the same variant with equal fields.
using DemolishInfo = std::variant<trovine::DemolishFx, trovine::DemolishExtended, trovine::Demolish>;

// What every form of payload says: the two cars and their velocities.
struct DemolishParts {
  trovine::ActorId attacker_car;
  trovine::ActorId victim_car;
  trovine::Vector3f attacker_velocity;
  trovine::Vector3f victim_velocity;
  friend bool operator==(const DemolishParts&, const DemolishParts&) = default;
};
DemolishParts demolish_parts(const DemolishInfo& info) noexcept;

// Whether the payload names an attacking car other than the victim's. The
// game sends a payload too for a car that no player destroyed (the goal
// explosion, a car that blows itself up): without an attacker (-1) or with
// the victim as its own attacker.
bool names_an_attacker(const DemolishParts& parts) noexcept;

// The demolition a car's state holds, with the index of the frame that set
// it: of the demolition attributes the car holds with a value of their form,
// the one set last (on a tie the Extended, then the Fx, then the plain form,
// so that the copies of one demolition in two forms give one payload); none
// when that payload names no attacker (such a payload is recorded from the
// frame that sends it, and is no demolition between two players).
struct StoredDemolish {
  DemolishInfo demolish;
  std::uint64_t frame_index = 0;
};
std::optional<StoredDemolish> car_demolish(const ObjectIds& ids, const ActorState& car);

struct DemolitionRecord {
  // None: the car blew up with no player to blame.
  std::optional<trovine::PlayerId> attacker;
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

// What the step's look at the cars' payloads found at `frame`: whether every
// payload was already settled (recorded, or found a repeat). The next frame's
// look would find the same, and do nothing, unless that frame spawns or
// deletes actors or replicates a payload attribute; it is then passed over.
// `owner` is the actor map looked at, so a copy of the processor never takes
// another's word.
// Where a list of the cars' payloads was read (the processor) and how many
// payload changes it had counted then (FrameProcessor::demolish_payload_changes).
struct DemolishPayloadMark {
  const void* owner = nullptr;
  std::uint64_t changes = 0;
  friend bool operator==(const DemolishPayloadMark&, const DemolishPayloadMark&) = default;
};

struct DemolitionStepMemory {
  std::optional<std::uint64_t> frame;
  const void* owner = nullptr;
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

// A pending payload older than kDemolitionWindowFrames - 1 frames is forgotten.
inline constexpr std::uint64_t kDemolitionWindowFrames = 150;

// What record_demolition did with a payload.
enum class DemolitionOutcome : std::uint8_t { Recorded, Repeat, Waiting, Pending };

// Offers the car states' payloads and then the frame's demolition updates.
// Always succeeds (a replay without car objects has no car payloads).
//
// A payload is a repeat when a recorded demolition has the same cars and
// velocities, however long ago: the game sends the value it holds again
// (after keyframes, to cars coming into relevance, in a second form), while
// a new demolition always comes with velocities of its own. Comparing cars
// rather than players keeps a re-send apart from a new demolition even when
// a car's actor id has passed to another player meanwhile.
//
// A payload read from a car's state is offered only when the attribute's frame
// index differs from the one at which that car's payload was last recorded or
// found to be a repeat, so a payload resting on a car costs nothing per frame.
// `update_marks`, the union process_frame makes of the frame's update marks,
// tells whether an update replicates a payload without looking at each.
Status update_demolitions(FrameProcessor& processor, const trovine::ReplayFrame& frame, std::uint64_t frame_index,
                          std::optional<std::uint8_t> update_marks = std::nullopt);

// The car actors' current payloads, in the order of the cars' creation, each
// with its car and the attribute's frame index.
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
