#pragma once
// Errors of the network stage. (Placeholder shape: the network stage defines
// the full FrameDecodeError, NetworkParseError and the failure report here.)

#include <string>

namespace trovine {

class NetworkParseError {
 public:
  NetworkParseError() = default;
  explicit NetworkParseError(std::string text) : text_(std::move(text)) {}
  // The error's display text (shown unchanged by ReplayParseError::FrameFailure).
  std::string to_string() const { return text_; }

 private:
  std::string text_;
};

}  // namespace trovine
