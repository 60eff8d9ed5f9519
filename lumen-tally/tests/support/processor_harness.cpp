/*
 * Feeds a replay's frames to process_frame in index order and renders a Status as text that a test
 * can compare.
 */
#include "processor_harness.hpp"

namespace lumen_tally::testing {

Status run_frames(FrameProcessor& processor, std::size_t first, std::size_t last) {
  if (!processor.replay->network_frames) return {};
  const auto& frames = processor.replay->network_frames->frames;
  // The size test ends the loop when last is the largest size_t.
  for (std::size_t i = first; i < frames.size() && i <= last; ++i) {
    if (Status s = process_frame(processor, frames[i], i); !s) return s;
  }
  return {};
}

std::string kind_text(const Status& status) {
  if (status.has_value()) return "ok";
  return to_string(status.error().variant());
}

}  // namespace lumen_tally::testing
