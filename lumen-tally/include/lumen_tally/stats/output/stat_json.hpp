#pragma once
// The rules every stats writer shares: member writers that add one member of
// a record to an object under construction, by the member's kind.
//
// Objects keep their members in ascending byte order of the keys whatever the
// order they are added in, and a repeated key replaces the earlier value. An
// f32 is widened exactly to a 64-bit number (0.1f is 0.10000000149011612) and
// becomes null when not finite; integers are exact; an absent optional value
// is null (members that are left out when absent are simply not written by
// their caller).
//
// Included by the output writers only (it brings the JSON library).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "lumen_tally/error.hpp"

namespace trovine {
struct Vector3f;
class PlayerId;
}  // namespace trovine

namespace lumen_tally {

struct StatLabel;
struct LabeledCounts;
struct LabeledFloatSums;

using Json = nlohmann::json;

// An array of write(event) for each event, in the span's order.
template <class Event, class Write>
Json events_json(std::span<const Event> events, Write write) {
  Json array = Json::array();
  array.get_ref<Json::array_t&>().reserve(events.size());
  for (const Event& event : events) array.push_back(write(event));
  return array;
}

// Values.
Json float_json(float value);
Json opt_float_json(std::optional<float> value);
Json vector_json(const trovine::Vector3f& value);
Json player_id_json(const trovine::PlayerId& id);

// Members.
void write_count_field(Json& object, std::string_view key, std::uint32_t value);
void write_signed_count_field(Json& object, std::string_view key, std::int32_t value);
void write_frame_field(Json& object, std::string_view key, std::uint64_t value);
void write_float_field(Json& object, std::string_view key, float value);
void write_flag_field(Json& object, std::string_view key, bool value);
void write_text_field(Json& object, std::string_view key, std::string_view value);
void write_vector_field(Json& object, std::string_view key, const trovine::Vector3f& value);
// {"x", "y", "z"}, each by the float rule.
void write_position_field(Json& object, std::string_view key, float x, float y, float z);
void write_player_id_field(Json& object, std::string_view key, const trovine::PlayerId& id);
void write_opt_float_field(Json& object, std::string_view key, std::optional<float> value);
void write_opt_frame_field(Json& object, std::string_view key, std::optional<std::uint64_t> value);
void write_opt_flag_field(Json& object, std::string_view key, std::optional<bool> value);
void write_opt_signed_count_field(Json& object, std::string_view key, std::optional<std::int32_t> value);
void write_opt_vector_field(Json& object, std::string_view key, const std::optional<trovine::Vector3f>& value);
void write_opt_player_id_field(Json& object, std::string_view key, const std::optional<trovine::PlayerId>& id);
void write_optional_text_field(Json& object, std::string_view key, const std::optional<std::string>& value);
void write_optional_text_field(Json& object, std::string_view key, std::optional<std::string_view> value);
// A member holding a nested value (a record built by its own writer).
void write_value_field(Json& object, std::string_view key, Json value);

// [{"key", "value"}, ...] in stored order.
void write_labels_field(Json& object, std::string_view key, std::span<const StatLabel> labels);
// {"entries": [{"labels", "count"}...]} / {"entries": [{"labels", "value"}...]}.
// Callers leave the member out when there are no entries.
void write_labeled_counts_field(Json& object, std::string_view key, const LabeledCounts& counts);
void write_labeled_float_sums_field(Json& object, std::string_view key, const LabeledFloatSums& sums);
// The same, leaving the member out when empty (what every record does).
void write_nonempty_labeled_counts_field(Json& object, std::string_view key, const LabeledCounts& counts);
void write_nonempty_labeled_float_sums_field(Json& object, std::string_view key, const LabeledFloatSums& sums);

// The error of a failed conversion: kind StatsSerializationError with the
// JSON library's message ("{} at line {} column {}" when it has a line).
LumenTallyError stats_serialization_error(std::string message);

namespace stat_json_detail {
using BuildFn = void (*)(void* context, Json& object);
// Runs build on a fresh object; a JSON-library exception becomes the error.
Result<Json> build_object(BuildFn build, void* context);
}  // namespace stat_json_detail

// A module value built by `build(Json& object)` on a fresh object, or the
// StatsSerializationError of the first JSON failure (nothing partial).
template <class Build>
  requires std::is_invocable_v<Build&, Json&>
Result<Json> to_stats_json(Build&& build) {
  return stat_json_detail::build_object(
      [](void* context, Json& object) { (*static_cast<std::remove_reference_t<Build>*>(context))(object); },
      static_cast<void*>(&build));
}

// A deep copy of a built value in which non-finite numbers are null.
Result<Json> to_stats_json(const Json& value);

}  // namespace lumen_tally
