#pragma once
// The live actors of the replay, frame by frame: every actor's replicated
// attributes and the values that the updaters derive from them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumen_tally/error.hpp"
#include "lumen_tally/processor/hash.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/frames.hpp"
#include "trovine/ids.hpp"

namespace lumen_tally {

using trovine::AttributeValue;
using trovine::ReplayFrame;

// A value with the index of the frame that set it.
struct StoredAttribute {
  AttributeValue value;
  std::uint64_t frame_index = 0;
};

// What the boost step estimates on a boost component: the amount (0 to 255,
// drained while boosting between replicated updates) and the replicated
// amount it last saw.
struct BoostEstimate {
  float amount = 0.0f;
  std::uint8_t last_replicated = 0;
  std::uint64_t frame_index = 0;
  friend bool operator==(const BoostEstimate&, const BoostEstimate&) = default;
};

// One live actor.
struct ActorState {
  // Index into the replay's `names` list, as spawned.
  std::optional<std::int32_t> name_id;
  // The last value of each replicated property, keyed by the property's object id.
  ObjectMap<StoredAttribute> attributes;
  // Set by the boost step on boost components.
  std::optional<BoostEstimate> boost_estimate;
  // The object the actor was spawned from.
  ObjectId object_id;
};

// Attributes whose holders the model keeps as it applies frames, so that "the
// actor holding this attribute" is answered without visiting every actor.
enum class WatchedAttribute : std::uint8_t {
  GamePlaylist,
  MatchTypeClass,
  // The four attributes that mark the game-event actor.
  SecondsRemaining,
  GameStateName,
  GameStateTimeRemaining,
  BallHasBeenHit,
};
inline constexpr std::size_t kWatchedAttributeCount = 6;

// Invariant: an actor id is in `actor_states` exactly when it is in the list
// of its state's object id in `actor_ids_by_object`; it is in the holders of
// a watched attribute exactly when its state holds that attribute.
struct ActorStateModel {
  // The object id of each watched attribute (absent: not in the replay).
  std::array<std::optional<ObjectId>, kWatchedAttributeCount> watched{};
  // The live actors holding each watched attribute, ascending.
  std::array<std::vector<ActorId>, kWatchedAttributeCount> holders{};

  ActorMap<ActorState> actor_states;
  // The live actors of each object, in creation order (oldest first).
  ObjectMap<std::vector<ActorId>> actor_ids_by_object;
  // The states removed by the current frame's deletions.
  ActorMap<ActorState> recently_deleted_actor_states;
};

// A new empty model that watches the given attributes.
inline ActorStateModel new_actor_state(const std::array<std::optional<ObjectId>, kWatchedAttributeCount>& watched = {}) {
  ActorStateModel model;
  model.watched = watched;
  return model;
}

// The holders of a watched attribute, ascending.
inline const std::vector<ActorId>& attribute_holders(const ActorStateModel& model, WatchedAttribute attribute) {
  return model.holders[static_cast<std::size_t>(attribute)];
}

// Applies one frame: deletions, then spawns, then attribute updates, each in
// stream order. Stops at the first failing entry (what was applied stays):
//   - deleting an id that is not live: NoStateForActorId;
//   - spawning a live id from another object: ActorIdAlreadyExists (the
//     spawn's object id); the same object again is ignored;
//   - updating an id that is not live: UpdatedActorIdDoesNotExist.
Status update_actor_map(ActorStateModel& model, const ReplayFrame& frame, std::uint64_t frame_index);


// An independent deep copy (texts, lists and boxed records included).
inline AttributeValue clone_attribute_value(const AttributeValue& value) { return value; }

}  // namespace lumen_tally
