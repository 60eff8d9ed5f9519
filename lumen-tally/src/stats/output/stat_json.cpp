/*
 * Supplies the small writers that put typed values under a key of a JSON object, and the guards
 * that turn JSON exceptions into error results. The field writers go through one helper that
 * creates or replaces the member, and floats go through one conversion, so a number looks the same
 * wherever it is written. The writers themselves catch nothing: a JSON exception travels up to
 * build_object, if the writer runs inside its callback. A second path takes a finished JSON value
 * and copies it with non-finite numbers replaced.
 */
#include "lumen_tally/stats/output/stat_json.hpp"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "lumen_tally/stats/labeled_stats.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/json.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

namespace {

// The object owns its keys, hence the string built from the view. An existing key is overwritten,
// so writing a field twice keeps the last value.
Json& member(Json& object, std::string_view key) { return object[std::string(key)]; }

// Labels become an array of key and value pairs rather than an object, which keeps their order and
// any repeated key.
Json labels_json(std::span<const StatLabel> labels) {
  Json array = Json::array();
  for (const StatLabel& label : labels) {
    Json entry = Json::object();
    entry["key"] = std::string(label.key);
    entry["value"] = std::string(label.value);
    array.push_back(std::move(entry));
  }
  return array;
}

}  // namespace

// The single point where this file turns a float into JSON; changing it changes vectors, positions
// and labelled sums too.
Json float_json(float value) { return trovine::float_to_json(value); }

Json opt_float_json(std::optional<float> value) { return value ? float_json(*value) : Json(nullptr); }

// Gives [x, y, z] by position, whereas write_position_field gives an object with named members.
Json vector_json(const trovine::Vector3f& value) {
  Json array = Json::array();
  array.push_back(float_json(value.x));
  array.push_back(float_json(value.y));
  array.push_back(float_json(value.z));
  return array;
}

Json player_id_json(const trovine::PlayerId& id) { return trovine::player_id_to_json(id); }

void write_count_field(Json& object, std::string_view key, std::uint32_t value) { member(object, key) = value; }
void write_signed_count_field(Json& object, std::string_view key, std::int32_t value) {
  member(object, key) = value;
}
void write_frame_field(Json& object, std::string_view key, std::uint64_t value) { member(object, key) = value; }
void write_float_field(Json& object, std::string_view key, float value) { member(object, key) = float_json(value); }
void write_flag_field(Json& object, std::string_view key, bool value) { member(object, key) = value; }
void write_text_field(Json& object, std::string_view key, std::string_view value) {
  member(object, key) = std::string(value);
}
void write_vector_field(Json& object, std::string_view key, const trovine::Vector3f& value) {
  member(object, key) = vector_json(value);
}
void write_position_field(Json& object, std::string_view key, float x, float y, float z) {
  Json position = Json::object();
  position["x"] = float_json(x);
  position["y"] = float_json(y);
  position["z"] = float_json(z);
  member(object, key) = std::move(position);
}
void write_player_id_field(Json& object, std::string_view key, const trovine::PlayerId& id) {
  member(object, key) = player_id_json(id);
}
// The optional writers store null for an absent value, so the key is always there. Callers that
// want the key left out must test the value first.
void write_opt_float_field(Json& object, std::string_view key, std::optional<float> value) {
  member(object, key) = opt_float_json(value);
}
void write_opt_frame_field(Json& object, std::string_view key, std::optional<std::uint64_t> value) {
  // Both arms are wrapped in Json because the conditional operator needs one common type.
  member(object, key) = value ? Json(*value) : Json(nullptr);
}
void write_opt_flag_field(Json& object, std::string_view key, std::optional<bool> value) {
  member(object, key) = value ? Json(*value) : Json(nullptr);
}
void write_opt_signed_count_field(Json& object, std::string_view key, std::optional<std::int32_t> value) {
  member(object, key) = value ? Json(*value) : Json(nullptr);
}
void write_opt_vector_field(Json& object, std::string_view key, const std::optional<trovine::Vector3f>& value) {
  member(object, key) = value ? vector_json(*value) : Json(nullptr);
}
void write_opt_player_id_field(Json& object, std::string_view key, const std::optional<trovine::PlayerId>& id) {
  member(object, key) = id ? player_id_json(*id) : Json(nullptr);
}
void write_optional_text_field(Json& object, std::string_view key, const std::optional<std::string>& value) {
  member(object, key) = value ? Json(*value) : Json(nullptr);
}
void write_optional_text_field(Json& object, std::string_view key, std::optional<std::string_view> value) {
  // The text is copied into a string, so the JSON does not depend on the lifetime of the view.
  member(object, key) = value ? Json(std::string(*value)) : Json(nullptr);
}
// Taken by value so that a caller can move a large array in without a copy.
void write_value_field(Json& object, std::string_view key, Json value) { member(object, key) = std::move(value); }

void write_labels_field(Json& object, std::string_view key, std::span<const StatLabel> labels) {
  member(object, key) = labels_json(labels);
}

// Wraps the list as {"entries": [{"labels": [...], "count": n}]}; with no entries the key is still
// written, holding an empty list.
void write_labeled_counts_field(Json& object, std::string_view key, const LabeledCounts& counts) {
  Json entries = Json::array();
  for (const LabeledCountEntry& entry : counts.entries) {
    Json e = Json::object();
    e["labels"] = labels_json(entry.labels);
    e["count"] = entry.count;
    entries.push_back(std::move(e));
  }
  Json value = Json::object();
  value["entries"] = std::move(entries);
  member(object, key) = std::move(value);
}

// Same shape as the counts, with "value" in place of "count" and the float conversion applied to
// it.
void write_labeled_float_sums_field(Json& object, std::string_view key, const LabeledFloatSums& sums) {
  Json entries = Json::array();
  for (const LabeledFloatSumEntry& entry : sums.entries) {
    Json e = Json::object();
    e["labels"] = labels_json(entry.labels);
    e["value"] = float_json(entry.value);
    entries.push_back(std::move(e));
  }
  Json value = Json::object();
  value["entries"] = std::move(entries);
  member(object, key) = std::move(value);
}

// With no entries the key is left out entirely, unlike in the plain writer above.
void write_nonempty_labeled_counts_field(Json& object, std::string_view key, const LabeledCounts& counts) {
  if (!counts.entries.empty()) write_labeled_counts_field(object, key, counts);
}
void write_nonempty_labeled_float_sums_field(Json& object, std::string_view key, const LabeledFloatSums& sums) {
  if (!sums.entries.empty()) write_labeled_float_sums_field(object, key, sums);
}

LumenTallyError stats_serialization_error(std::string message) {
  return make_lumen_tally_error(error_kind::StatsSerializationError{std::move(message)});
}

namespace stat_json_detail {

// The context is handed back to build untouched, so one compiled function can serve different
// callbacks. If build throws a JSON exception, the half-filled object is discarded and the caller
// gets an error; other exceptions, such as a failed allocation, pass through.
Result<Json> build_object(BuildFn build, void* context) {
  try {
    Json object = Json::object();
    build(context, object);
    return object;
  } catch (const nlohmann::json::parse_error& e) {
    // Only parse errors carry a position; value building never does.
    return fail(stats_serialization_error(e.what()));
  } catch (const nlohmann::json::exception& e) {
    // The base class comes second, since placed first it would also catch the parse errors.
    return fail(stats_serialization_error(e.what()));
  }
}

}  // namespace stat_json_detail

namespace {
// Rebuilds the value recursively, so {"a": [1.0, NaN]} becomes {"a": [1.0, null]}. JSON has no
// notation for NaN or infinity, and null keeps the element's place so that later array indexes do
// not shift.
Json finite_copy(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_float: {
      const double d = value.get<double>();
      return std::isfinite(d) ? Json(d) : Json(nullptr);
    }
    case Json::value_t::array: {
      Json out = Json::array();
      for (const Json& element : value) out.push_back(finite_copy(element));
      return out;
    }
    case Json::value_t::object: {
      Json out = Json::object();
      for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = finite_copy(it.value());
      return out;
    }
    // Integers, strings, booleans and null hold no float and are copied as they are.
    default:
      return value;
  }
}
}  // namespace

// The input stays unchanged, as the cleaning works on a copy. build_object does not run this pass
// itself.
Result<Json> to_stats_json(const Json& value) {
  try {
    return finite_copy(value);
  } catch (const nlohmann::json::exception& e) {
    return fail(stats_serialization_error(e.what()));
  }
}

}  // namespace lumen_tally
