#pragma once
// Reader of the content section's body tables.

#include "trovine/byte_cursor.hpp"
#include "trovine/parse_error.hpp"
#include "trovine/replay.hpp"
#include "trovine/result.hpp"

namespace trovine {

// Reads the eleven body sections in file order from the cursor. The network
// data is located as a view into the cursor's input, which must outlive the
// result. A failure is wrapped in its section's context.
Result<BodySections, ReplayParseError> read_body_sections(ByteCursor& cursor);

}  // namespace trovine
