#include "trovine/network/stream.hpp"

namespace trovine {

// Placeholder until the frame decoder lands.
Result<FrameList, NetworkParseError> decode_network_stream(const NetworkStreamInput&) {
  return unexpected(NetworkParseError("network stream decoding is not available"));
}

}  // namespace trovine
