#pragma once
// Errors of the network stage and the failure report.
//
// FrameDecodeError is raised by the frame decoder; NetworkParseError is what
// the network stage returns. A frame error travels with a DecodeFailureSnapshot
// of the decoder's state at the moment of failure, from which the multi-line
// failure report is written. The snapshot lives in its own heap allocation so
// that the error value itself stays small.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "trovine/debug_text.hpp"
#include "trovine/frames.hpp"
#include "trovine/ids.hpp"
#include "network/attribute_decoder.hpp"
#include "network/stream_table.hpp"

namespace trovine {

namespace frame_error {
// The data ended while reading the named field (a static text: "Time", "Delta",
// "Actor data", "Actor Id", "Is new actor", "New Actor", "Is prop present", "Prop id").
struct DataExhausted {
  std::string_view field;
  friend bool operator==(const DataExhausted&, const DataExhausted&) = default;
};
struct BadFrameTime {
  float time = 0;
  friend bool operator==(const BadFrameTime&, const BadFrameTime&) = default;
};
struct BadFrameDelta {
  float delta = 0;
  friend bool operator==(const BadFrameDelta&, const BadFrameDelta&) = default;
};
struct SpawnObjectOutOfRange {
  ObjectId object_id;
  friend bool operator==(const SpawnObjectOutOfRange&, const SpawnObjectOutOfRange&) = default;
};
struct UpdateForUnknownActor {
  ActorId actor_id;
  friend bool operator==(const UpdateForUnknownActor&, const UpdateForUnknownActor&) = default;
};
struct ObjectWithoutAttributes {
  ActorId actor_id;
  ObjectId object_id;
  friend bool operator==(const ObjectWithoutAttributes&, const ObjectWithoutAttributes&) = default;
};
struct UnknownStream {
  ActorId actor_id;
  ObjectId object_id;  // the actor's object
  StreamId stream_id;
  friend bool operator==(const UnknownStream&, const UnknownStream&) = default;
};
struct AttributeFailure {
  ActorId actor_id;
  ObjectId object_id;  // the actor's object
  StreamId stream_id;
  AttributeDecodeError error;
  friend bool operator==(const AttributeFailure&, const AttributeFailure&) = default;
};
}  // namespace frame_error

using FrameDecodeErrorVariant =
    std::variant<frame_error::DataExhausted, frame_error::BadFrameTime, frame_error::BadFrameDelta,
                 frame_error::SpawnObjectOutOfRange, frame_error::UpdateForUnknownActor,
                 frame_error::ObjectWithoutAttributes, frame_error::UnknownStream, frame_error::AttributeFailure>;

class FrameDecodeError : public FrameDecodeErrorVariant {
 public:
  FrameDecodeError() : FrameDecodeErrorVariant(frame_error::DataExhausted{"Time"}) {}
  using FrameDecodeErrorVariant::FrameDecodeErrorVariant;
  const FrameDecodeErrorVariant& variant() const noexcept { return *this; }
  friend bool operator==(const FrameDecodeError& a, const FrameDecodeError& b) { return a.variant() == b.variant(); }
  // The error's own text (frame_error_text).
  std::string to_string() const;
};

// The decoder's state when it failed.
struct DecodeFailureSnapshot {
  std::vector<std::string> objects;
  std::vector<std::optional<ObjectStreamTable>> stream_tables;  // per object index
  FrameArenaRef arena;                                          // the storage of the frames' lists
  FrameVector<ReplayFrame> frames;                              // completed before the failure
  std::vector<ActorSpawn> new_actors;                           // of the frame being decoded
  std::vector<UpdatedAttribute> updated_actors;                 // of the frame being decoded
  std::unordered_map<ActorId, ObjectId> actors;                 // live at the failure
};

namespace network_error {
// A net cache property names an object index outside the objects list.
struct StreamObjectOutOfRange {
  std::int32_t stream_id = 0;
  std::int32_t object_index = 0;
  friend bool operator==(const StreamObjectOutOfRange&, const StreamObjectOutOfRange&) = default;
};
// NumFrames is negative or exceeds the network data's byte count.
struct FrameCountTooLarge {
  std::int32_t num_frames = 0;
  friend bool operator==(const FrameCountTooLarge&, const FrameCountTooLarge&) = default;
};
struct FrameDecodeFailed {
  FrameDecodeError error;
  std::shared_ptr<const DecodeFailureSnapshot> snapshot;  // never null when made by the decoder
};
}  // namespace network_error

using NetworkParseErrorVariant = std::variant<network_error::StreamObjectOutOfRange,
                                              network_error::FrameCountTooLarge, network_error::FrameDecodeFailed>;

class NetworkParseError : public NetworkParseErrorVariant {
 public:
  NetworkParseError() : NetworkParseErrorVariant(network_error::FrameCountTooLarge{}) {}
  using NetworkParseErrorVariant::NetworkParseErrorVariant;
  const NetworkParseErrorVariant& variant() const noexcept { return *this; }

  // The frame error when the decoder failed, else null.
  const FrameDecodeError* frame_error() const noexcept {
    const auto* failed = std::get_if<network_error::FrameDecodeFailed>(this);
    return failed ? &failed->error : nullptr;
  }
  const DecodeFailureSnapshot* snapshot() const noexcept {
    const auto* failed = std::get_if<network_error::FrameDecodeFailed>(this);
    return failed ? failed->snapshot.get() : nullptr;
  }

  // The display text (frame_failure_text), failure report included.
  std::string to_string() const;
};

// The texts. Each writer appends to the sink and returns false as soon as a
// write fails.
bool frame_error_text(const FrameDecodeError& error, TextSink& sink);
std::string frame_error_text(const FrameDecodeError& error);

bool frame_failure_text(const NetworkParseError& error, TextSink& sink);
std::string frame_failure_text(const NetworkParseError& error);

// The report of the decoder's position: the current frame and its last update
// or new actor, or a retrace to the newest completed frame that has either.
bool write_failure_report(const DecodeFailureSnapshot& snapshot, TextSink& sink);
bool write_last_update(const DecodeFailureSnapshot& snapshot, const UpdatedAttribute& update, TextSink& sink);
bool write_last_spawn(const DecodeFailureSnapshot& snapshot, const ActorSpawn& spawn, TextSink& sink);

}  // namespace trovine
