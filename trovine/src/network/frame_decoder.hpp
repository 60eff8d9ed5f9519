#pragma once
// The frame decoder: reads the replay's network data, a little-endian bit
// stream, into frames of new actors, deleted actors and attribute updates. It
// keeps a table of live actors so that an update, which names only an actor id
// and a stream id, decodes against the stream table of the object the actor
// was spawned with.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "trovine/frames.hpp"
#include "network/attribute_decoder.hpp"
#include "network/errors.hpp"
#include "network/stream_table.hpp"
#include "trovine/network/tables.hpp"
#include "trovine/replay.hpp"
#include "trovine/result.hpp"

namespace trovine {

// Everything the decoder reads; all borrowed for the duration of the call.
struct FrameDecoderSetup {
  std::span<const std::uint8_t> network_data;
  std::span<const std::string> objects;                               // object names, for reports
  std::span<const PlacementKind> placements;                          // per object index
  std::span<const std::optional<ObjectStreamTable>> stream_tables;    // per object index
  std::int64_t frame_limit = 0;                                       // at most this many frames
  ReplayVersion version;
  std::uint32_t max_channels = 1023;  // exclusive bound of actor ids
  std::uint32_t channel_bits = 9;     // floor(log2(max_channels))
  bool is_lan = false;
  AttributeDecoder attribute_decoder;
};

// Decodes frames until the data ends, frame_limit frames are decoded, or a
// frame with time and delta both zero. On failure the error carries a snapshot
// of the decoder's state for the failure report.
Result<FrameList, network_error::FrameDecodeFailed> decode_frames(const FrameDecoderSetup& setup);

}  // namespace trovine
