/*
 * Builds the JSON form of the replay model. The overloads of to_json_value choose the form by a
 * value's static type; a record passes through visit_fields, whose visitor calls to_json_value
 * again on each field, so nested records and lists are handled by recursion. Attribute values
 * become a one-member object keyed by the variant's name, while header properties carry no type
 * tag. The public functions at the end are thin entries into this overload set.
 */
#include "trovine/json.hpp"

#include <cmath>
#include <string>
#include <variant>

#include "model/record_fields.hpp"
#include "trovine/debug_text.hpp"  // kPasswordMask

namespace trovine {
namespace {

// ---- Value forms --------------------------------------------------------------

Json to_json_value(bool v) { return Json(v); }
// Integers of up to 32 bits stay JSON numbers, a uint8_t too; 64-bit ones turn into strings
// through u64_to_json and i64_to_json.
Json to_json_value(std::uint8_t v) { return Json(static_cast<std::uint64_t>(v)); }
Json to_json_value(std::uint16_t v) { return Json(static_cast<std::uint64_t>(v)); }
Json to_json_value(std::uint32_t v) { return Json(static_cast<std::uint64_t>(v)); }
Json to_json_value(std::int8_t v) { return Json(static_cast<std::int64_t>(v)); }
Json to_json_value(std::int32_t v) { return Json(static_cast<std::int64_t>(v)); }
Json to_json_value(std::uint64_t v) { return u64_to_json(v); }
Json to_json_value(std::int64_t v) { return i64_to_json(v); }
Json to_json_value(float v) { return float_to_json(v); }
Json to_json_value(const std::string& v) { return Json(v); }
Json to_json_value(ActorId v) { return to_json_value(v.value); }
Json to_json_value(ObjectId v) { return to_json_value(v.value); }
Json to_json_value(StreamId v) { return to_json_value(v.value); }

// The forms that stand for a field's stored value.
Json to_json_value(fields::MaskedPassword) { return Json(std::string(kPasswordMask)); }
// JSON shows the stored unsigned number, not the object id.
Json to_json_value(fields::ProductObjectIndex v) { return to_json_value(v.value); }

Json to_json_value(const PlayerId& v) { return player_id_to_json(v); }
Json compact_attribute_to_json(const CompactAttribute& value);
Json to_json_value(const CompactAttribute& v) { return compact_attribute_to_json(v); }
Json to_json_value(const PropertyList& v) { return property_list_to_json(v); }

// Declared ahead of the list and optional forms and of the field visitors,
// which find their element forms by ordinary lookup (these overloads are not
// visible to ADL).
Json to_json_value(const ProductValue& v);
// Constrained to NamedRecord, so a payload without a record_name, such as product::Certified, does
// not match and has to be sent through fields_to_json or values_to_json explicitly.
template <fields::NamedRecord R>
Json to_json_value(const R& record);

// An empty optional becomes null, so the field keeps its key.
template <class T>
Json to_json_value(const std::optional<T>& v) {
  return v ? to_json_value(*v) : Json(nullptr);
}

template <class T, class A>
Json to_json_value(const std::vector<T, A>& v);
template <class T>
Json to_json_value(const FrameVector<T>& v);

template <class List>
Json list_json(const List& v) {
  // Starting from Json::array() gives an empty list as [] rather than null, and get_ref needs the
  // value to be an array already.
  Json out = Json::array();
  out.get_ref<Json::array_t&>().reserve(v.size());
  for (const auto& e : v) out.push_back(to_json_value(e));
  return out;
}
template <class T, class A>
Json to_json_value(const std::vector<T, A>& v) {
  return list_json(v);
}
template <class T>
Json to_json_value(const FrameVector<T>& v) {
  return list_json(v);
}

template <class T, std::size_t N>
Json to_json_value(const std::array<T, N>& v) {
  Json out = Json::array();
  for (const T& e : v) out.push_back(to_json_value(e));
  return out;
}

// A byte vector is an array of numbers.
Json to_json_value(const std::vector<std::uint8_t>& v) {
  // Being no template, this overload wins over the vector template for this type; bytes 1 and 255
  // give [1,255].
  Json out = Json::array();
  out.get_ref<Json::array_t&>().reserve(v.size());
  for (std::uint8_t b : v) out.push_back(static_cast<std::uint64_t>(b));
  return out;
}

// Sets each field under its name; keys end up sorted by the object's map.
struct FieldKeys {
  // Refers to the caller's object; the call operator returns true each time, so visit_fields runs
  // through all fields.
  Json& object;
  template <class T>
  bool operator()(const char* name, const T& value) {
    object[name] = to_json_value(value);
    return true;
  }
};

// Appends each field's value, by position.
struct FieldValues {
  Json& array;
  template <class T>
  bool operator()(const char*, const T& value) {
    array.push_back(to_json_value(value));
    return true;
  }
};

// A record as an object of its fields.
template <class R>
Json fields_to_json(const R& record) {
  Json out = Json::object();
  fields::visit_fields(record, FieldKeys{out});
  return out;
}

// A tuple-like payload as an array of its field values.
template <class T>
Json values_to_json(const T& payload) {
  // With no keys in the output, the order of the calls in visit_fields is the format:
  // attr::GameMode gives [bits, value].
  Json out = Json::array();
  fields::visit_fields(payload, FieldValues{out});
  return out;
}

template <fields::NamedRecord R>
Json to_json_value(const R& record) {
  return fields_to_json(record);
}

Json tagged(const char* name, Json payload) {
  Json out = Json::object();
  out[name] = std::move(payload);
  return out;
}

Json to_json_value(const ProductValue& v) {
  const char* name = product_value_variant_name(v);
  return std::visit(
      [&](const auto& p) -> Json {
        using P = std::decay_t<decltype(p)>;
        // Nothing but the name is written for these two: the result is a bare string, not an
        // object.
        if constexpr (std::is_same_v<P, product::NoColor> || std::is_same_v<P, product::Absent>) {
          return Json(name);
        } else if constexpr (std::is_same_v<P, product::Certified>) {
          return tagged(name, fields_to_json(p));
        } else {
          // Each remaining alternative needs a member named value; one without it fails to compile
          // here.
          return tagged(name, to_json_value(p.value));
        }
      },
      v);
}

// ---- Attribute payloads -------------------------------------------------------

template <class T>
Json attribute_payload(const T& v) {
  return to_json_value(v);
}
// A null Box is written as a default-constructed T, so the payload keeps its shape with or without
// stored content.
template <class T>
Json attribute_payload(const Box<T>& v) {
  return v ? to_json_value(*v) : to_json_value(T{});
}
// The non-template overloads win over the templates above for their exact type and unwrap a
// single-value payload: an attr::Int of 5 gives 5, not an object.
Json attribute_payload(const attr::Boolean& v) { return to_json_value(v.value); }
Json attribute_payload(const attr::Byte& v) { return to_json_value(v.value); }
Json attribute_payload(const attr::Enum& v) { return to_json_value(v.value); }
Json attribute_payload(const attr::FlaggedByte& v) { return values_to_json(v); }
Json attribute_payload(const attr::Float& v) { return to_json_value(v.value); }
Json attribute_payload(const attr::GameMode& v) { return values_to_json(v); }
Json attribute_payload(const attr::Int& v) { return to_json_value(v.value); }
Json attribute_payload(const attr::Int64& v) { return to_json_value(v.value); }
Json attribute_payload(const attr::Location& v) { return to_json_value(v.value); }
Json attribute_payload(const attr::PlayerHistoryKey& v) { return to_json_value(v.value); }
Json attribute_payload(const attr::QWord& v) { return to_json_value(v.value); }
Json attribute_payload(const attr::Title& v) { return values_to_json(v); }
Json attribute_payload(const attr::String& v) { return to_json_value(v.value); }
// Unlike a null Box, an absent leader id becomes null.
Json attribute_payload(const attr::PartyLeader& v) { return v.id ? unique_id_to_json(*v.id) : Json(nullptr); }
Json attribute_payload(const attr::PrivateMatch& v) {
  // Absent settings are written as defaults, and the password mask then appears too.
  return v.settings ? to_json_value(*v.settings) : to_json_value(PrivateMatchSettings{});
}
Json attribute_payload(const attr::LoadoutOnline& v) { return to_json_value(v.lists); }

// ---- Header properties --------------------------------------------------------

struct PropertyForm {
  // The JSON holds no property type: a Str and a Name with the same text look alike, and a QWord
  // of 7 is the string "7". Array elements are property lists, which lead back here through
  // property_list_to_json.
  Json operator()(const prop::Array& v) const { return to_json_value(v.lists); }
  Json operator()(const prop::Bool& v) const { return to_json_value(v.value); }
  // A named record, so it becomes an object with the members kind and value.
  Json operator()(const prop::Byte& v) const { return to_json_value(v); }
  Json operator()(const prop::Float& v) const { return to_json_value(v.value); }
  Json operator()(const prop::Int& v) const { return to_json_value(v.value); }
  Json operator()(const prop::Name& v) const { return to_json_value(v.value); }
  Json operator()(const prop::QWord& v) const { return to_json_value(v.value); }
  Json operator()(const prop::Str& v) const { return to_json_value(v.value); }
  Json operator()(const prop::Struct& v) const { return to_json_value(v); }
};

// The form of a frame's value, the same as of the value it holds.
Json compact_attribute_to_json(const CompactAttribute& value) {
  return tagged(attribute_variant_name(value.index()),
                value.visit([](const auto& payload) { return attribute_payload(payload); }));
}

}  // namespace

// JSON has no NaN or infinity, hence null. The widening to double is exact, so 0.1f is stored as
// about 0.10000000149, not 0.1.
Json float_to_json(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(nullptr); }
// A string keeps all digits: a reader that holds numbers as doubles would take 9007199254740993,
// which is 2^53 + 1, as 9007199254740992.
Json u64_to_json(std::uint64_t v) { return Json(std::to_string(v)); }
Json i64_to_json(std::int64_t v) { return Json(std::to_string(v)); }

Json player_id_to_json(const PlayerId& id) {
  const char* name = player_id_variant_name(id.kind());
  Json out = std::visit(
      [&](const auto& p) -> Json {
        using P = std::decay_t<decltype(p)>;
        // The kinds with a record of their own nest its fields under the platform name; the others
        // hold one id, whose type decides its JSON form.
        if constexpr (fields::NamedRecord<P>) {
          return tagged(name, to_json_value(p));
        } else {
          return tagged(name, to_json_value(p.id));
        }
      },
      id.variant());
  // Beside the platform member only for a split-screen guest, so that every
  // other id keeps its one-member form.
  if (id.split_screen_index != 0) out[std::string(kSplitScreenMember)] = id.split_screen_index;
  return out;
}

Json unique_id_to_json(const UniqueId& id) { return fields_to_json(id); }

// Gives the same form as compact_attribute_to_json. Both look the tag up by index(), so the two
// types must number their alternatives alike.
Json attribute_value_to_json(const AttributeValue& value) {
  return tagged(attribute_variant_name(value.index()),
                std::visit([](const auto& payload) { return attribute_payload(payload); }, value.variant()));
}

Json header_property_to_json(const HeaderProperty& property) { return std::visit(PropertyForm{}, property.variant()); }

Json property_list_to_json(const PropertyList& list) {
  // Starts as an object so that an empty list gives {} and not null.
  Json out = Json::object();
  // Inserted in file order: a repeated key keeps the later property.
  for (const Property& p : list) out[p.key] = header_property_to_json(p.value);
  return out;
}

Json frame_to_json(const ReplayFrame& frame) { return fields_to_json(frame); }

// The result is an object with the one member frames, not a bare array.
Json frames_to_json(const FrameList& frames) { return fields_to_json(frames); }

// The whole replay is built as one tree of Json values in memory, so its size grows with the
// number of attribute updates.
Json replay_to_json(const ParsedReplay& replay) { return fields_to_json(replay); }

}  // namespace trovine
