#pragma once
// The network stage's entry: builds the per-replay stream tables and runs the
// frame decoder over the network data.

#include <cstdint>
#include <optional>
#include <span>

#include "trovine/frames.hpp"
#include "trovine/header_property.hpp"
#include "network/errors.hpp"
#include "trovine/replay.hpp"
#include "trovine/result.hpp"

namespace trovine {

struct NetworkStreamInput {
  std::int32_t major_version = 0;
  std::int32_t minor_version = 0;
  std::optional<std::int32_t> net_version;
  const PropertyList* properties = nullptr;
  const BodySections* body = nullptr;
};

Result<FrameList, NetworkParseError> decode_network_stream(const NetworkStreamInput& input);

}  // namespace trovine
