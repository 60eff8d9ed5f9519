/*
 * Turns JSON values into typed records, player ids, labels and scoreboard data, and writes them
 * back as JSON text appended to a caller's string. Readers return a value or an error message, and
 * the first failure ends the read, so the order of checks decides which message the caller sees.
 * Record handling is table driven: read_fields and write_fields walk a RecordShape whose Field
 * entries work on an untyped record pointer. Player ids and rotation roles use name tables in
 * which a position doubles as the variant index or enum value, so reader and writer both depend on
 * the table order.
 */
#include "record_codec.hpp"

#include <cmath>
#include <limits>

#include "lumen_tally/stats/label_interner.hpp"
#include "record_tables.hpp"

namespace corvane::payload_detail {

namespace {

// A string as a reading error shows it: between double quotes, with quotes,
// backslashes and control characters escaped.
std::string quoted_for_error(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    // The unsigned copy matters for the range test below: where char is signed, a byte of 0x80 or
    // more would be negative and count as a control character. As it is, such bytes pass through
    // unchanged and UTF-8 sequences stay whole.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          static constexpr char hex[] = "0123456789abcdef";
          out += "\\u{";
          if (c >= 0x10) out += hex[c >> 4];
          out += hex[c & 0xF];
          out += '}';
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

// The variant an enumeration value names: a string (no content) or an object
// with exactly one member (its value the content). The name is looked up
// before any content is examined.
struct NamedVariant {
  // Position in the variants table that was passed in; callers cast it to their enum, so table and
  // enum must share one order.
  std::size_t index = 0;
  // Null when the value was a bare string. Otherwise it points into the JSON that was read and is
  // valid only as long as that JSON is.
  const Json* content = nullptr;
};

// Accepts both spellings of a variant: "first_man" gives its index with null content, and
// {"first_man": null} gives the same index with content pointing at the JSON null. Whether content
// is allowed or required is left to the caller.
ReadResult<NamedVariant> read_variant_name(const Json& v, std::span<const std::string_view> variants) {
  std::string_view name;
  const Json* content = nullptr;
  if (v.is_string()) {
    name = v.get_ref<const std::string&>();
  } else if (v.is_object()) {
    // An empty object is rejected here too, so begin() below always has a member to refer to.
    if (v.size() != 1) return fail(invalid_value(v, "map with a single key"));
    name = v.begin().key();
    content = &*v.begin();
  } else {
    return fail(invalid_type(v, "string or map"));
  }
  std::size_t index = 0;
  while (index < variants.size() && variants[index] != name) ++index;
  if (index == variants.size()) return fail(unknown_variant(name, variants));
  return NamedVariant{index, content};
}

// Tests an integer against lo..hi without mixing signed and unsigned comparison. The value must
// already be known to be an integer. An unsigned value is compared with hi alone, which is right
// only while lo is zero or negative, as it is for the callers here.
bool integer_in(const Json& v, std::int64_t lo, std::uint64_t hi) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= hi;
  const std::int64_t i = v.get<std::int64_t>();
  // The i < 0 test comes before the cast because a negative number cast to unsigned becomes huge.
  // With the i32 limits, -5 passes through i < 0, while 3000000000 fails against hi.
  return i >= lo && (i < 0 || static_cast<std::uint64_t>(i) <= hi);
}

}  // namespace

// Describes the value found, for the middle part of a type or value error. Scalars show their
// content, such as integer `-1`, while arrays and objects give only their kind, which keeps the
// message short however large they are.
std::string kind_word(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + plain_shortest_f64(value.get<double>()) + "`";
    case Json::value_t::string: return "string " + quoted_for_error(value.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: break;
  }
  return "null";
}

// For a value of the wrong JSON kind: read_u32 on the string x reports: invalid type: string "x",
// expected u32.
std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + kind_word(value) + ", expected " + std::string(expected);
}

// For a value of an accepted kind whose content does not fit: read_u32 on -1 reports: invalid
// value: integer `-1`, expected u32.
std::string invalid_value(const Json& value, std::string_view expected) {
  return "invalid value: " + kind_word(value) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view field) { return "missing field `" + std::string(field) + "`"; }

std::string duplicate_field(std::string_view field) { return "duplicate field `" + std::string(field) + "`"; }

// The list of names changes form with its size: one name stands alone, two are joined as `a` or
// `b`, and three or more read one of `a`, `b`, `c`.
std::string unknown_variant(std::string_view name, std::span<const std::string_view> variants) {
  std::string out = "unknown variant `" + std::string(name) + "`, expected ";
  if (variants.size() >= 3) out += "one of ";
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (i > 0) out += variants.size() == 2 ? " or " : ", ";
    out += '`';
    out += variants[i];
    out += '`';
  }
  return out;
}

std::string short_name(std::string_view record) { return "struct " + std::string(record); }

// Names the record together with its field count, for array length errors, as in struct Ps4Id with
// 3 elements. The singular is used for a count of one.
std::string long_name(std::string_view record, std::size_t fields) {
  return "struct " + std::string(record) + " with " + std::to_string(fields) + (fields == 1 ? " element" : " elements");
}

// Looks a member up without failing: a value that is not an object and an object lacking the key
// both give a shared JSON null. The result is a reference, either to that static null or into the
// object, so the object must outlive its use.
const Json& member_or_null(const Json& object, std::string_view key) {
  static const Json null_value;
  if (!object.is_object()) return null_value;
  const auto it = object.find(key);
  return it == object.end() ? null_value : *it;
}

// ---------------------------------------------------------------------------
// Records.

Status read_fields(const Json& value, void* record, const RecordShape& shape) {
  // Fills the record from an object by name, or from an array by position if the shape is not
  // flattened. The record is written field by field, so after an error it may be partly filled and
  // should not be used.
  const std::span<const Field> fields = shape.fields;
  const std::size_t n = fields.size();
  // Marks the fields already read, by their index in the shape, and is shared by the visits of all
  // groups. Its size limits a shape to 64 fields.
  std::array<bool, 64> filled{};

  // Members of the object in key order (std::map order is byte order); with
  // `group` set only the fields of that group are read, then that group's
  // missing required fields are reported.
  const auto visit = [&](std::optional<std::uint8_t> group) -> Status {
    // Walking the value's members rather than the field table means that, of several bad members,
    // the one with the lowest key is reported. A key that matches no field is passed over without
    // an error.
    for (auto it = value.begin(); it != value.end(); ++it) {
      const std::string& key = it.key();
      for (std::size_t i = 0; i < n; ++i) {
        if ((group && fields[i].group != *group) || fields[i].name != key) continue;
        if (filled[i]) return fail(duplicate_field(fields[i].name));
        if (Status s = fields[i].read(*it, record); !s) return s;
        filled[i] = true;
        break;
      }
    }
    // An absent optional field is no value, whatever the record's own
    // default (a source not kept yet is not the default source).
    static const Json absent;
    // Runs only after the present members were read, so a malformed member is reported ahead of a
    // missing one. A field that is neither Required nor Optional keeps the value the record came
    // with.
    for (std::size_t i = 0; i < n; ++i) {
      if ((group && fields[i].group != *group) || filled[i]) continue;
      if (fields[i].presence == Presence::Required) return fail(missing_field(fields[i].name));
      if (fields[i].presence == Presence::Optional) {
        if (Status s = fields[i].read(absent, record); !s) return s;
      }
    }
    return {};
  };

  // A flattened record is read one group at a time and has no array form. All of group 0 is
  // settled, its missing fields included, before group 1 is looked at, so a missing field in group
  // 0 is reported ahead of a bad value in group 1.
  if (shape.flattened) {
    if (!value.is_object()) return fail(invalid_type(value, short_name(shape.name)));
    std::uint8_t groups = 0;
    // One more than the highest group number in use: fields in groups 0, 0 and 2 give 3, and the
    // visit for the empty group 1 then does nothing.
    for (const Field& f : fields) groups = f.group >= groups ? static_cast<std::uint8_t>(f.group + 1) : groups;
    for (std::uint8_t g = 0; g < groups; ++g) {
      if (Status s = visit(g); !s) return s;
    }
    return {};
  }
  if (value.is_object()) return visit(std::nullopt);
  if (!value.is_array()) return fail(invalid_type(value, short_name(shape.name)));
  const std::size_t length = value.size();
  // In an array the position alone selects the field, so reordering a shape's fields changes what
  // stored arrays mean.
  for (std::size_t i = 0; i < n; ++i) {
    if (i < length) {
      if (Status s = fields[i].read(value[i], record); !s) return s;
    } else if (fields[i].presence != Presence::Defaulted) {
      // Array elements may be left off only for Defaulted fields; an Optional field may be absent
      // from an object but not from an array. The number reported is the index of the field that
      // could not be filled.
      return fail(invalid_length(i, long_name(shape.name, n)));
    }
  }
  // Surplus elements are looked at last, so a bad value among the first n is reported before the
  // excess length.
  if (length > n) return fail(invalid_length(length, kTooLong));
  return {};
}

// Members go out in the shape's own order, whereas read_fields takes them in key order. A field
// not marked as written is left out of the text, though read_fields still accepts it.
void write_fields(std::string& out, const void* record, const RecordShape& shape) {
  ObjectWriter object{out};
  out += '{';
  for (const Field& f : shape.fields) {
    if (f.written) f.write(object, f.name, record);
  }
  out += '}';
}

// ---------------------------------------------------------------------------
// Scalars.

ReadResult<std::uint32_t> read_u32(const Json& v) {
  if (!v.is_number_integer()) return fail(invalid_type(v, "u32"));
  // The kind is tested before the range, so 1.5 is an invalid type while 4294967296, one above the
  // maximum, is an invalid value.
  if (!integer_in(v, 0, std::numeric_limits<std::uint32_t>::max())) return fail(invalid_value(v, "u32"));
  return static_cast<std::uint32_t>(v.get<std::uint64_t>());
}

ReadResult<std::int32_t> read_i32(const Json& v) {
  if (!v.is_number_integer()) return fail(invalid_type(v, "i32"));
  if (!integer_in(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())) {
    return fail(invalid_value(v, "i32"));
  }
  return static_cast<std::int32_t>(v.get<std::int64_t>());
}

ReadResult<std::uint64_t> read_usize(const Json& v) {
  if (!v.is_number_integer()) return fail(invalid_type(v, "usize"));
  if (!integer_in(v, 0, std::numeric_limits<std::uint64_t>::max())) return fail(invalid_value(v, "usize"));
  // A non-negative number may be held in either integer form. The range check has ruled out
  // negatives, so the cast of the signed form keeps the value.
  return v.is_number_unsigned() ? v.get<std::uint64_t>() : static_cast<std::uint64_t>(v.get<std::int64_t>());
}

// Every number, rounded to the nearest f32. The stats writers store a NaN or
// infinite f32 as null, so a null here is read back as NaN (and written out
// again as null): a non-finite figure must not make a replay's metrics
// unreadable. Optional floats keep null as "no value" (their codec sees the
// null first).
ReadResult<float> read_f32(const Json& v) {
  switch (v.type()) {
    // Large integers lose low digits here without an error: 16777217 becomes 16777216, since a
    // float holds 24 significant bits.
    case Json::value_t::number_unsigned: return static_cast<float>(v.get<std::uint64_t>());
    case Json::value_t::number_integer: return static_cast<float>(v.get<std::int64_t>());
    case Json::value_t::number_float: return static_cast<float>(v.get<double>());
    case Json::value_t::null: return std::numeric_limits<float>::quiet_NaN();
    default: return fail(invalid_type(v, "f32"));
  }
}

ReadResult<bool> read_bool(const Json& v) {
  if (!v.is_boolean()) return fail(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

ReadResult<std::string> read_text(const Json& v) {
  if (!v.is_string()) return fail(invalid_type(v, "a string"));
  return v.get<std::string>();
}

// ---------------------------------------------------------------------------
// Player identifiers.

namespace {

// The order is part of the code's logic: read_platform_id_value casts a position in this table to
// PlayerId::Kind, and write_player_id picks the name by the id's index. A new or moved entry must
// match both.
constexpr std::array<std::string_view, 8> kPlayerIdVariants = {"PlayStation", "PsyNet", "SplitScreen", "Steam",
                                                               "Switch",      "Xbox",   "QQ",          "Epic"};

// A 64-bit id written as decimal text.
struct StringifiedU64 {
  std::uint64_t value = 0;
};
// The byte list of the platform ids.
struct ByteList {
  std::vector<std::uint8_t> bytes;
};

// The stored form of a PlayStation id. Member names become the JSON keys through CV_F, so renaming
// one changes what can be read, and write_player_id spells the same keys by hand and must change
// with them.
struct Ps4Wire {
  StringifiedU64 online_id;
  std::string name;
  ByteList unknown1;
};
struct PsyNetWire {
  StringifiedU64 online_id;
  ByteList unknown1;
};
struct SwitchWire {
  StringifiedU64 online_id;
  ByteList unknown1;
};

// Parses decimal digits with at most one leading plus sign. A lone plus, a minus sign and spaces
// all count as an invalid digit, while leading zeros are accepted.
ReadResult<std::uint64_t> read_stringified_u64(const Json& v) {
  if (!v.is_string()) return fail(invalid_type(v, "a stringified integer"));
  std::string_view text = v.get_ref<const std::string&>();
  if (text.empty()) return fail("cannot parse integer from empty string");
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return fail("invalid digit found in string");
  std::uint64_t value = 0;
  bool overflow = false;
  for (const char c : text) {
    if (c < '0' || c > '9') return fail("invalid digit found in string");
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned arithmetic would wrap silently. With value
    // 1844674407370955161, digit 5 gives a limit equal to value and yields the 64-bit maximum,
    // while digit 6 lowers the limit by one and is refused.
    if (!overflow && value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
    if (overflow) return fail("number too large to fit in target type");
    value = value * 10 + digit;
  }
  return value;
}

ReadResult<std::vector<std::uint8_t>> read_byte_list(const Json& v) {
  if (!v.is_array()) return fail(invalid_type(v, "a sequence"));
  std::vector<std::uint8_t> bytes;
  // The cap of 1048576 applies only to the memory reserved up front. A longer list is still read
  // in full, with the vector growing as needed.
  bytes.reserve(v.size() < (std::size_t{1} << 20) ? v.size() : (std::size_t{1} << 20));
  for (const Json& element : v) {
    if (!element.is_number_integer()) return fail(invalid_type(element, "u8"));
    if (!integer_in(element, 0, 255)) return fail(invalid_value(element, "u8"));
    bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
  }
  return bytes;
}

}  // namespace

namespace {

void append_bytes(std::string& out, const std::vector<std::uint8_t>& bytes) {
  out += '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ',';
    append_u64(out, bytes[i]);
  }
  out += ']';
}

void append_quoted_u64(std::string& out, std::uint64_t value) {
  out += '"';
  append_u64(out, value);
  out += '"';
}

}  // namespace

// This specialisation and the next must be declared before anything that would instantiate Codec
// for their types, so they stand ahead of the field tables that name such members.
template <>
struct Codec<StringifiedU64> : ScalarCodec<StringifiedU64> {
  static ReadResult<StringifiedU64> read(const Json& v) {
    auto value = read_stringified_u64(v);
    if (!value) return fail(std::move(value).error());
    return StringifiedU64{*value};
  }
  static void write(std::string& out, StringifiedU64 v) { append_quoted_u64(out, v.value); }
  static void type_script(TypeScriptTypes&, std::string& out) { out += "string"; }
};
template <>
struct Codec<ByteList> : ScalarCodec<ByteList> {
  static ReadResult<ByteList> read(const Json& v) {
    auto bytes = read_byte_list(v);
    if (!bytes) return fail(std::move(bytes).error());
    return ByteList{std::move(*bytes)};
  }
  static void write(std::string& out, const ByteList& v) { append_bytes(out, v.bytes); }
  static void type_script(TypeScriptTypes&, std::string& out) { out += "Array<number>"; }
};

#define CV_F(m) field<&Rec::m>(#m)
template <>
struct RecordTraits<Ps4Wire> {
  using Rec = Ps4Wire;
  static constexpr std::string_view name = "Ps4Id";
  static constexpr bool flattened = false;
  // The order here sets the positions for the array form: online_id, then name, then unknown1.
  static constexpr auto fields = std::to_array<Field>({CV_F(online_id), CV_F(name), CV_F(unknown1)});
};
template <>
struct RecordTraits<PsyNetWire> {
  using Rec = PsyNetWire;
  static constexpr std::string_view name = "PsyNetId";
  static constexpr bool flattened = false;
  static constexpr auto fields = std::to_array<Field>({CV_F(online_id), CV_F(unknown1)});
};
template <>
struct RecordTraits<SwitchWire> {
  using Rec = SwitchWire;
  static constexpr std::string_view name = "SwitchId";
  static constexpr bool flattened = false;
  static constexpr auto fields = std::to_array<Field>({CV_F(online_id), CV_F(unknown1)});
};
#undef CV_F

namespace {

ReadResult<trovine::PlayerId> read_platform_id_value(const Json& v) {
  auto named = read_variant_name(v, kPlayerIdVariants);
  if (!named) return fail(std::move(named).error());
  const std::size_t variant = named->index;
  const Json* const content = named->content;
  const std::string_view name = kPlayerIdVariants[variant];
  // A bare string such as "Steam" names a platform but carries no id, so it is refused here,
  // before content is dereferenced below.
  if (content == nullptr) return fail("invalid type: unit variant, expected newtype variant");

  // Shared by the platforms whose whole content is one 64-bit id in text form; make wraps the
  // parsed number in that platform's own type.
  const auto id64 = [&](auto make) -> ReadResult<trovine::PlayerId> {
    auto value = read_stringified_u64(*content);
    if (!value) return fail(std::move(value).error());
    return trovine::PlayerId(make(*value));
  };
  switch (static_cast<trovine::PlayerId::Kind>(variant)) {
    case trovine::PlayerId::Kind::PlayStation: {
      auto wire = read_record<Ps4Wire>(*content);
      if (!wire) return fail(std::move(wire).error());
      return trovine::PlayerId(trovine::Ps4Id{wire->online_id.value, std::move(wire->name),
                                              std::move(wire->unknown1.bytes)});
    }
    case trovine::PlayerId::Kind::PsyNet: {
      auto wire = read_record<PsyNetWire>(*content);
      if (!wire) return fail(std::move(wire).error());
      return trovine::PlayerId(trovine::PsyNetId{wire->online_id.value, std::move(wire->unknown1.bytes)});
    }
    case trovine::PlayerId::Kind::SplitScreen: {
      auto value = read_u32(*content);
      if (!value) return fail(std::move(value).error());
      return trovine::PlayerId::split_screen(*value);
    }
    case trovine::PlayerId::Kind::Steam:
      return id64([](std::uint64_t id) { return trovine::pid::Steam{id}; });
    case trovine::PlayerId::Kind::Switch: {
      auto wire = read_record<SwitchWire>(*content);
      if (!wire) return fail(std::move(wire).error());
      return trovine::PlayerId(trovine::SwitchId{wire->online_id.value, std::move(wire->unknown1.bytes)});
    }
    case trovine::PlayerId::Kind::Xbox:
      return id64([](std::uint64_t id) { return trovine::pid::Xbox{id}; });
    case trovine::PlayerId::Kind::QQ:
      return id64([](std::uint64_t id) { return trovine::pid::QQ{id}; });
    case trovine::PlayerId::Kind::Epic: {
      auto text = read_text(*content);
      if (!text) return fail(std::move(text).error());
      return trovine::PlayerId::epic(std::move(*text));
    }
  }
  // Reached only when the index matches none of the cases above.
  return fail(unknown_variant(name, kPlayerIdVariants));
}

}  // namespace

// A split-screen guest's id carries its index in a member beside the
// platform member; every other id is the platform member alone.
ReadResult<trovine::PlayerId> read_player_id_value(const Json& v) {
  // Only a two-member object holding the index member takes the longer path. Other shapes go
  // straight on, and read_platform_id_value then refuses an object that does not have exactly one
  // member.
  if (!v.is_object() || v.size() != 2) return read_platform_id_value(v);
  const auto index = v.find(std::string(trovine::kSplitScreenMember));
  if (index == v.end()) return read_platform_id_value(v);
  // The index is checked before the platform member, so when both are bad the error is about the
  // index.
  if (!index->is_number_integer()) return fail(invalid_type(*index, "u8"));
  if (!integer_in(*index, 0, 255)) return fail(invalid_value(*index, "u8"));
  // The platform reader insists on a single key, so it is given a copy without the index member.
  // An id stored as {"Steam":"42"} plus an index of 1 is read as plain {"Steam":"42"}, and the 1
  // is set on the result afterwards.
  Json platform = Json::object();
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (it != index) platform[it.key()] = *it;
  }
  auto id = read_platform_id_value(platform);
  if (id) id->split_screen_index = static_cast<std::uint8_t>(index->get<std::uint64_t>());
  return id;
}

// Writes the object form that read_player_id_value accepts: 64-bit ids as quoted text, a
// split-screen id as a bare number and an Epic id as a string.
void write_player_id(std::string& out, const trovine::PlayerId& id) {
  out += "{";
  append_json_string(out, kPlayerIdVariants[id.index()]);
  out += ':';
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, trovine::Ps4Id>) {
          out += "{\"online_id\":";
          append_quoted_u64(out, v.online_id);
          out += ",\"name\":";
          append_json_string(out, v.name);
          out += ",\"unknown1\":";
          append_bytes(out, v.unknown1);
          out += '}';
        } else if constexpr (std::is_same_v<V, trovine::PsyNetId> || std::is_same_v<V, trovine::SwitchId>) {
          out += "{\"online_id\":";
          append_quoted_u64(out, v.online_id);
          out += ",\"unknown1\":";
          append_bytes(out, v.unknown1);
          out += '}';
        } else if constexpr (std::is_same_v<V, trovine::pid::SplitScreen>) {
          append_u64(out, v.id);
        } else if constexpr (std::is_same_v<V, trovine::pid::Epic>) {
          append_json_string(out, v.id);
        } else {
          // The remaining types are those with a single 64-bit id, which the id64 helper reads
          // back from quoted text.
          append_quoted_u64(out, v.id);
        }
      },
      id.variant());
  // Index 0 is left out, and a missing member leaves the index unset on reading, so an id stored
  // with an explicit 0 comes back out without the member.
  if (id.split_screen_index != 0) {
    out += ',';
    append_json_string(out, trovine::kSplitScreenMember);
    out += ':';
    append_u64(out, id.split_screen_index);
  }
  out += '}';
}

// ---------------------------------------------------------------------------
// Rotation roles, positions and labels.

namespace {
// Positions are cast to and from RotationRole, so the order must follow the enum. The first entry
// also serves as the fallback when writing.
constexpr std::array<std::string_view, 5> kRotationRoles = {"unknown", "first_man", "second_man", "third_man",
                                                            "ambiguous"};
}  // namespace

ReadResult<RotationRole> read_rotation_role(const Json& v) {
  auto named = read_variant_name(v, kRotationRoles);
  if (!named) return fail(std::move(named).error());
  const std::size_t variant = named->index;
  const Json* const content = named->content;
  // A role has no content, so the object form is accepted only with null as its member's value.
  if (content != nullptr && !content->is_null()) return fail(invalid_type(*content, "unit"));
  return static_cast<RotationRole>(variant);
}

void append_rotation_role_type_script(std::string& out) {
  for (std::size_t i = 0; i < kRotationRoles.size(); ++i) {
    if (i > 0) out += " | ";
    append_json_string(out, kRotationRoles[i]);
  }
}

void write_rotation_role(std::string& out, RotationRole role) {
  const auto index = static_cast<std::size_t>(role);
  // A role outside the table is written as "unknown" rather than indexing past the end.
  append_json_string(out, index < kRotationRoles.size() ? kRotationRoles[index] : kRotationRoles[0]);
}

// Only the core player record holds positions, read from its buffered
// members: a too long array names the expected length as a sequence length.
ReadResult<GoalContextPosition> read_goal_context_position(const Json& v) {
  // An object goes through the ordinary record reader, which also reports values that are neither
  // object nor array.
  if (!v.is_array()) return read_record<GoalContextPosition>(v);
  GoalContextPosition position;
  float* const coordinates[] = {&position.x, &position.y, &position.z};
  for (std::size_t i = 0; i < 3; ++i) {
    // The length is checked as each coordinate is reached: [1, 2] reads two values and then
    // reports length 2, but ["a"] fails on the type of its first element.
    if (i >= v.size()) return fail(invalid_length(i, long_name("GoalContextPosition", 3)));
    auto value = read_f32(v[i]);
    if (!value) return fail(std::move(value).error());
    *coordinates[i] = *value;
  }
  if (v.size() > 3) return fail(invalid_length(v.size(), "3 elements in sequence"));
  return position;
}

void Codec<GoalContextPosition>::type_script(TypeScriptTypes& types, std::string& out) {
  append_record_type_script(types, out, shape_of<GoalContextPosition>());
}

void write_goal_context_position(std::string& out, const GoalContextPosition& position) {
  write_record(out, position);
}

// ---------------------------------------------------------------------------
// The scoreboard's source and the members the header corrected.

namespace {

// Unlike read_variant_name, this takes only a bare string; the object form with one member is
// refused as an invalid type.
ReadResult<std::size_t> scoreboard_text_index(const Json& v, std::span<const std::string_view> variants) {
  if (!v.is_string()) return fail(invalid_type(v, "a string"));
  const std::string& text = v.get_ref<const std::string&>();
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (variants[i] == text) return i;
  }
  return fail(unknown_variant(text, variants));
}

// Stream must stay first and Header second, because read_scoreboard_source maps index 0 to Stream
// and the other index to Header. The texts come from the same function the writer calls, so the
// two directions agree on spelling.
const std::array<std::string_view, 2>& scoreboard_source_texts() {
  static const std::array<std::string_view, 2> texts = {lumen_tally::scoreboard_source_text(ScoreboardSource::Stream),
                                                        lumen_tally::scoreboard_source_text(ScoreboardSource::Header)};
  return texts;
}

}  // namespace

ReadResult<ScoreboardSource> read_scoreboard_source(const Json& v) {
  auto index = scoreboard_text_index(v, scoreboard_source_texts());
  if (!index) return fail(std::move(index).error());
  return *index == 0 ? ScoreboardSource::Stream : ScoreboardSource::Header;
}

void write_scoreboard_source(std::string& out, ScoreboardSource source) {
  append_json_string(out, lumen_tally::scoreboard_source_text(source));
}

ReadResult<ScoreboardCorrections> read_scoreboard_corrections(const Json& v) {
  if (!v.is_array()) return fail(invalid_type(v, "a sequence"));
  ScoreboardCorrections corrections;
  for (const Json& element : v) {
    auto member = scoreboard_text_index(element, lumen_tally::kScoreboardMembers);
    if (!member) return fail(std::move(member).error());
    // The mark is the member's position in kScoreboardMembers, and one unknown name fails the
    // whole list.
    corrections.mark(*member);
  }
  return corrections;
}

void write_scoreboard_corrections(std::string& out, const ScoreboardCorrections& corrections) {
  out += '[';
  bool first = true;
  // Goes by the member table, not by the order that was read, so names come out in table order and
  // at most once each.
  for (std::size_t i = 0; i < lumen_tally::kScoreboardMembers.size(); ++i) {
    if (!corrections.marked(i)) continue;
    if (!first) out += ',';
    first = false;
    append_json_string(out, lumen_tally::kScoreboardMembers[i]);
  }
  out += ']';
}

// Each label's texts go to the process-wide interner as soon as it is read.
ReadResult<lumen_tally::StatLabel> read_stat_label(const Json& v) {
  auto owned = read_record<OwnedStatLabel>(v);
  if (!owned) return fail(std::move(owned).error());
  // Both strings are moved out only after the whole record was read, so a malformed label adds
  // nothing to the interner. The label holds views, and owned is destroyed on return, so the views
  // must refer to the interned text and not to owned.
  const std::string_view key = lumen_tally::intern_static_str(std::move(owned->key));
  const std::string_view value = lumen_tally::intern_static_str(std::move(owned->value));
  return lumen_tally::StatLabel{key, value};
}

// Labels keep their order in the vector, and an empty vector gives [].
void write_stat_labels(std::string& out, const std::vector<lumen_tally::StatLabel>& labels) {
  out += '[';
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) out += ',';
    out += "{\"key\":";
    append_json_string(out, labels[i].key);
    out += ",\"value\":";
    append_json_string(out, labels[i].value);
    out += '}';
  }
  out += ']';
}

}  // namespace corvane::payload_detail
