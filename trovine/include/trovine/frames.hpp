#pragma once
// The decoded network stream: frames of new actors, deleted actors and
// attribute updates, each list in stream order. The lists of a decoded stream
// live in one arena per parse (see frame_storage.hpp); they are owning vectors
// like any other.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "trovine/attribute_value.hpp"
#include "trovine/compact_attribute.hpp"
#include "trovine/frame_storage.hpp"
#include "trovine/ids.hpp"

namespace trovine {

// Which of location and rotation a spawn carries follows from the object's
// placement kind: Unplaced neither, Located location only, LocatedAndRotated both.
struct SpawnPlacement {
  std::optional<Vector3i> location;
  std::optional<Rotation> rotation;
  friend bool operator==(const SpawnPlacement&, const SpawnPlacement&) = default;
};

struct ActorSpawn {
  ActorId actor_id;
  std::optional<std::int32_t> name_id;
  ObjectId object_id;
  SpawnPlacement initial_trajectory;
  friend bool operator==(const ActorSpawn&, const ActorSpawn&) = default;
};

// 24 bytes: the value inline when small and plain, else out of line (see
// compact_attribute.hpp).
struct UpdatedAttribute {
  ActorId actor_id;
  StreamId stream_id;
  // The object id of the property's name (from the stream binding), not the actor's object.
  ObjectId object_id;
  CompactAttribute attribute;
  friend bool operator==(const UpdatedAttribute&, const UpdatedAttribute&) = default;
};

struct ReplayFrame {
  float time = 0;   // seconds
  float delta = 0;  // seconds
  FrameVector<ActorSpawn> new_actors;
  FrameVector<ActorId> deleted_actors;
  FrameVector<UpdatedAttribute> updated_actors;
  friend bool operator==(const ReplayFrame&, const ReplayFrame&) = default;
};

struct FrameList {
  FrameVector<ReplayFrame> frames;
  friend bool operator==(const FrameList&, const FrameList&) = default;
};

}  // namespace trovine
