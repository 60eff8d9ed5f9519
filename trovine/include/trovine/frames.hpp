#pragma once
// The decoded network stream: frames of new actors, deleted actors and
// attribute updates, each list in stream order. The lists of a decoded stream
// live in one arena per parse, kept alive by the FrameList (see
// frame_storage.hpp); a list taken out of it is a heap list of its own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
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

// The frames of a stream and the arena they and their lists borrow from. The
// frames always go before the arena: in destruction (hence the order of the
// members) and in assignment. A move hands over the frames' storage as it is;
// a copy is all heap lists and needs no arena.
struct FrameList {
  FrameArenaRef arena;
  FrameVector<ReplayFrame> frames;

  FrameList() = default;
  // Frames that borrow from no arena (a decoded list's copy, or one built).
  explicit FrameList(FrameVector<ReplayFrame> list) : frames(std::move(list)) {}
  FrameList(const FrameList& other) : frames(other.frames) {}
  FrameList(FrameList&& other) noexcept : arena(std::move(other.arena)) { frames.take_storage(other.frames); }
  FrameList& operator=(const FrameList& other) {
    if (this != &other) {
      frames = other.frames;
      arena = FrameArenaRef();
    }
    return *this;
  }
  FrameList& operator=(FrameList&& other) {
    if (this != &other) {
      frames.take_storage(other.frames);
      arena = std::move(other.arena);
    }
    return *this;
  }
  ~FrameList() = default;

  friend bool operator==(const FrameList& a, const FrameList& b) { return a.frames == b.frames; }
};

}  // namespace trovine
