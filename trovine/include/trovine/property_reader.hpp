#pragma once
// Reader of the header's self-describing property lists.

#include "trovine/byte_cursor.hpp"
#include "trovine/header_property.hpp"
#include "trovine/parse_error.hpp"
#include "trovine/result.hpp"

namespace trovine {

// Property lists nest through Struct fields and Array elements. The format sets
// no limit; the reader allows this many levels, the header's own list being
// level 1, so that crafted input can neither exhaust the stack nor make many
// nested lists reserve storage.
inline constexpr int kMaxPropertyNesting = 32;

// Reads one property list up to its "None" key. `zero_version` selects the
// form of replays whose major and minor versions are both 0 (4-byte Bool, a
// single limited text for Byte) and applies to every nested list.
Result<PropertyList, ReplayParseError> read_property_list(ByteCursor& cursor, bool zero_version);

}  // namespace trovine
