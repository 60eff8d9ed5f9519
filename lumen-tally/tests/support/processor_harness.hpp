#pragma once
// Drives a FrameProcessor over a built replay in tests.

#include <cstddef>
#include <limits>

#include "lumen_tally/processor/frame_processor.hpp"
#include "trovine/replay.hpp"

namespace lumen_tally::testing {

// Runs process_frame over frames [first, last] (inclusive, clamped to the
// replay); stops at and returns the first error.
Status run_frames(FrameProcessor& processor, std::size_t first = 0,
                  std::size_t last = std::numeric_limits<std::size_t>::max());

// The expectation text of an error kind, for EXPECT_EQ on failures: "ok" for
// a success, else the kind's debug text.
std::string kind_text(const Status& status);
template <class T>
std::string kind_text(const Result<T>& result) {
  return result.has_value() ? "ok" : to_string(result.error().variant());
}

}  // namespace lumen_tally::testing
