#pragma once
// The replay JSON form: the parsed replay and its parts as in-memory JSON
// values. Objects keep keys in ascending byte order (a repeated key replaces
// the earlier value); 64-bit integers are decimal strings; float32 values are
// widened exactly, non-finite ones become null.

#include <nlohmann/json.hpp>

#include "trovine/attribute_value.hpp"
#include "trovine/frames.hpp"
#include "trovine/header_property.hpp"
#include "trovine/player_id.hpp"
#include "trovine/replay.hpp"

namespace trovine {

using Json = nlohmann::json;

Json replay_to_json(const ParsedReplay& replay);
Json header_property_to_json(const HeaderProperty& property);
Json property_list_to_json(const PropertyList& list);
Json player_id_to_json(const PlayerId& id);
Json unique_id_to_json(const UniqueId& id);
Json attribute_value_to_json(const AttributeValue& value);
Json frame_to_json(const ReplayFrame& frame);
Json frames_to_json(const FrameList& frames);  // {"frames": [...]}

// float32 widened exactly; null when not finite.
Json float_to_json(float v);
// Decimal digits.
Json u64_to_json(std::uint64_t v);
Json i64_to_json(std::int64_t v);

}  // namespace trovine
