#pragma once
// The one engine behind every payload record: a record is described once, as
// its fields in declaration order (name, member, presence), and that
// description drives both its reader (from the collected statistics) and its
// writer (into the payload JSON). lumen-tally's records come with their
// description; the payload's own wrappers and core parts are described in
// record_tables.hpp.
//
// Reading rules. A record is read from an object (members visited in
// ascending byte order of their keys; unknown keys skipped unread; after the
// last member the first required field still missing, in declaration order,
// fails) or from an array (elements stand for the fields in declaration
// order; a missing element fails unless its field is defaulted; surplus
// elements fail after every field was read). Optional fields take null or
// absence as no value; defaulted fields take their zero or empty value when
// absent. Every failure is one text with no position in it, and the first one
// ends the read.
//
// A flattened record (the two core records) has groups of fields that all
// stand in the record's own object: it is read only from an object, one group
// after the other, each group's wrong members (in key order) and then its
// missing fields being reported before the next group is looked at.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvane/payload/json_text.hpp"
#include "corvane/payload/metrics_payload.hpp"
#include "lumen_tally/stats/output/record_fields.hpp"
#include "trovine/result.hpp"

namespace corvane::payload_detail {

using Json = nlohmann::json;
template <class T>
using ReadResult = trovine::Result<T, std::string>;
using Status = trovine::Result<void, std::string>;

inline trovine::Unexpected<std::string> fail(std::string text) { return trovine::unexpected(std::move(text)); }

// ---------------------------------------------------------------------------
// Failure texts.

// "null", "boolean `true`", "integer `-1`", "floating point `7.0`",
// "string \"abc\"", "sequence", "map".
std::string kind_word(const Json& value);
std::string invalid_type(const Json& value, std::string_view expected);
std::string invalid_value(const Json& value, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view field);
std::string duplicate_field(std::string_view field);
// "unknown variant `x`, expected one of `a`, `b`, `c`" (or "`a` or `b"`, "`a`").
std::string unknown_variant(std::string_view name, std::span<const std::string_view> variants);
std::string short_name(std::string_view record);                      // "struct X"
std::string long_name(std::string_view record, std::size_t fields);  // "struct X with 2 elements"
inline constexpr std::string_view kTooLong = "fewer elements in array";

// The value of `key` in `object`, or null when `object` is no object or has
// no such member.
const Json& member_or_null(const Json& object, std::string_view key);

// Room reserved before reading a list: its length, but no more than 1 MiB.
template <class T>
std::size_t list_reserve(std::size_t length) {
  constexpr std::size_t cap = (std::size_t{1} << 20) / (sizeof(T) == 0 ? 1 : sizeof(T));
  return length < cap ? length : (cap == 0 ? 1 : cap);
}

// ---------------------------------------------------------------------------
// Writing: an object in progress.

struct ObjectWriter {
  std::string& out;
  bool first = true;
  void key(std::string_view name) {
    if (!first) out += ',';
    first = false;
    append_json_string(out, name);
    out += ':';
  }
};

// ---------------------------------------------------------------------------
// Value codecs: how one value of a field type is read and written.

enum class Presence : std::uint8_t { Required, Optional, Defaulted };

// The interface's TypeScript declarations as they are made
// (payload_typescript.cpp): every codec also names its value's type there.
struct TypeScriptTypes;
// Appends `name` to `out`, declaring `name` as `declaration` on first use.
void append_named_type_script(TypeScriptTypes& types, std::string& out, std::string_view name,
                              std::string_view declaration);
void append_rotation_role_type_script(std::string& out);

// The primary template is the record codec (below); every other field type
// has a specialisation.
template <class T>
struct Codec;

ReadResult<std::uint32_t> read_u32(const Json& value);
ReadResult<std::int32_t> read_i32(const Json& value);
ReadResult<std::uint64_t> read_usize(const Json& value);
ReadResult<float> read_f32(const Json& value);
ReadResult<bool> read_bool(const Json& value);
ReadResult<std::string> read_text(const Json& value);
ReadResult<trovine::PlayerId> read_player_id_value(const Json& value);
ReadResult<RotationRole> read_rotation_role(const Json& value);
ReadResult<GoalContextPosition> read_goal_context_position(const Json& value);
ReadResult<lumen_tally::StatLabel> read_stat_label(const Json& value);
ReadResult<ScoreboardSource> read_scoreboard_source(const Json& value);
ReadResult<ScoreboardCorrections> read_scoreboard_corrections(const Json& value);

void write_player_id(std::string& out, const trovine::PlayerId& id);
void write_rotation_role(std::string& out, RotationRole role);
void write_goal_context_position(std::string& out, const GoalContextPosition& position);
void write_stat_labels(std::string& out, const std::vector<lumen_tally::StatLabel>& labels);
void write_scoreboard_source(std::string& out, ScoreboardSource source);
void write_scoreboard_corrections(std::string& out, const ScoreboardCorrections& corrections);

template <class T>
struct ScalarCodec {
  static constexpr Presence kPresence = Presence::Required;
  static constexpr bool kOmittable = false;
  static bool omitted(const T&) { return false; }
};

// Numbers of the payload; a float is null when it is not finite.
struct IntegerType {
  static void type_script(TypeScriptTypes&, std::string& out) { out += "number"; }
};

template <>
struct Codec<std::uint32_t> : ScalarCodec<std::uint32_t>, IntegerType {
  static ReadResult<std::uint32_t> read(const Json& v) { return read_u32(v); }
  static void write(std::string& out, std::uint32_t v) { append_u64(out, v); }
};
template <>
struct Codec<std::int32_t> : ScalarCodec<std::int32_t>, IntegerType {
  static ReadResult<std::int32_t> read(const Json& v) { return read_i32(v); }
  static void write(std::string& out, std::int32_t v) { append_i64(out, v); }
};
template <>
struct Codec<std::uint64_t> : ScalarCodec<std::uint64_t>, IntegerType {
  static ReadResult<std::uint64_t> read(const Json& v) { return read_usize(v); }
  static void write(std::string& out, std::uint64_t v) { append_u64(out, v); }
};
template <>
struct Codec<float> : ScalarCodec<float> {
  static ReadResult<float> read(const Json& v) { return read_f32(v); }
  static void write(std::string& out, float v) { append_f32(out, v); }
  static void type_script(TypeScriptTypes&, std::string& out) { out += "number | null"; }
};
template <>
struct Codec<bool> : ScalarCodec<bool> {
  static ReadResult<bool> read(const Json& v) { return read_bool(v); }
  static void write(std::string& out, bool v) { out += v ? "true" : "false"; }
  static void type_script(TypeScriptTypes&, std::string& out) { out += "boolean"; }
};
template <>
struct Codec<std::string> : ScalarCodec<std::string> {
  static ReadResult<std::string> read(const Json& v) { return read_text(v); }
  static void write(std::string& out, const std::string& v) { append_json_string(out, v); }
  static void type_script(TypeScriptTypes&, std::string& out) { out += "string"; }
};
template <>
struct Codec<trovine::PlayerId> : ScalarCodec<trovine::PlayerId> {
  static ReadResult<trovine::PlayerId> read(const Json& v) { return read_player_id_value(v); }
  static void write(std::string& out, const trovine::PlayerId& v) { write_player_id(out, v); }
  static void type_script(TypeScriptTypes&, std::string& out) { out += "PlayerId"; }
};
template <>
struct Codec<RotationRole> : ScalarCodec<RotationRole> {
  static ReadResult<RotationRole> read(const Json& v) { return read_rotation_role(v); }
  static void write(std::string& out, RotationRole v) { write_rotation_role(out, v); }
  static void type_script(TypeScriptTypes&, std::string& out) { append_rotation_role_type_script(out); }
};
// The source by its text; the texts of the corrected members, in member
// order. The interface sees both as plain texts.
template <>
struct Codec<ScoreboardSource> : ScalarCodec<ScoreboardSource> {
  static ReadResult<ScoreboardSource> read(const Json& v) { return read_scoreboard_source(v); }
  static void write(std::string& out, ScoreboardSource v) { write_scoreboard_source(out, v); }
  static void type_script(TypeScriptTypes&, std::string& out) { out += "string"; }
};
template <>
struct Codec<ScoreboardCorrections> : ScalarCodec<ScoreboardCorrections> {
  static ReadResult<ScoreboardCorrections> read(const Json& v) { return read_scoreboard_corrections(v); }
  static void write(std::string& out, const ScoreboardCorrections& v) { write_scoreboard_corrections(out, v); }
  static void type_script(TypeScriptTypes&, std::string& out) { out += "Array<string>"; }
};
template <>
struct Codec<GoalContextPosition> : ScalarCodec<GoalContextPosition> {
  static ReadResult<GoalContextPosition> read(const Json& v) { return read_goal_context_position(v); }
  static void write(std::string& out, const GoalContextPosition& v) { write_goal_context_position(out, v); }
  static void type_script(TypeScriptTypes& types, std::string& out);
};
template <>
struct Codec<lumen_tally::StatLabel> : ScalarCodec<lumen_tally::StatLabel> {
  static ReadResult<lumen_tally::StatLabel> read(const Json& v) { return read_stat_label(v); }
  static void write(std::string& out, const lumen_tally::StatLabel& v) { write_stat_labels(out, {v}); }
  static void type_script(TypeScriptTypes& types, std::string& out) {
    append_named_type_script(types, out, "StatLabel", "{\n  key: string;\n  value: string;\n}");
  }
};

// Null or (in an object) absence is no value; anything else is read as T.
template <class T>
struct Codec<std::optional<T>> {
  static constexpr Presence kPresence = Presence::Optional;
  static constexpr bool kOmittable = false;
  static bool omitted(const std::optional<T>&) { return false; }
  static void type_script(TypeScriptTypes& types, std::string& out) {
    Codec<T>::type_script(types, out);
    if (!out.ends_with(" | null")) out += " | null";
  }
  static ReadResult<std::optional<T>> read(const Json& v) {
    if (v.is_null()) return std::optional<T>{};
    auto inner = Codec<T>::read(v);
    if (!inner) return fail(std::move(inner).error());
    return std::optional<T>{std::move(*inner)};
  }
  static void write(std::string& out, const std::optional<T>& v) {
    if (v) {
      Codec<T>::write(out, *v);
    } else {
      out += "null";
    }
  }
};

// An array, elements read in order; the first failing element ends it.
template <class T>
struct Codec<std::vector<T>> {
  static constexpr Presence kPresence = Presence::Required;
  static constexpr bool kOmittable = false;
  static bool omitted(const std::vector<T>&) { return false; }
  static void type_script(TypeScriptTypes& types, std::string& out) {
    out += "Array<";
    Codec<T>::type_script(types, out);
    out += '>';
  }
  static ReadResult<std::vector<T>> read(const Json& v) {
    if (!v.is_array()) return fail(invalid_type(v, "a sequence"));
    std::vector<T> list;
    list.reserve(list_reserve<T>(v.size()));
    for (const Json& element : v) {
      auto item = Codec<T>::read(element);
      if (!item) return fail(std::move(item).error());
      list.push_back(std::move(*item));
    }
    return list;
  }
  static void write(std::string& out, const std::vector<T>& v) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i > 0) out += ',';
      Codec<T>::write(out, v[i]);
    }
    out += ']';
  }
};

// ---------------------------------------------------------------------------
// Record descriptions. A field reads into and writes from a record seen as
// untyped storage, so that one reader and one writer (record_codec.cpp)
// serve every record; only the small per-field functions are typed.

struct Field {
  std::string_view name;
  Presence presence = Presence::Required;
  Status (*read)(const Json& value, void* record) = nullptr;
  void (*write)(ObjectWriter& object, std::string_view name, const void* record) = nullptr;
  bool written = true;      // the core goal-time lists are read but never written
  std::uint8_t group = 0;   // flattened records only
  bool omittable = false;   // left out of the payload when empty
  void (*type_script)(TypeScriptTypes& types, std::string& out) = nullptr;
};

// Specialised once per record: `name`, `fields` (declaration order) and
// `flattened`.
template <class R>
struct RecordTraits;

struct RecordShape {
  std::string_view name;
  std::span<const Field> fields;
  bool flattened = false;
};

template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
  using Class = C;
  using Type = T;
};

// A field reached through one member pointer or a chain of them (a member of
// a part record).
template <auto First, auto... Rest>
struct FieldPath {
  using Record = typename MemberOf<decltype(First)>::Class;
  static auto& get(Record& r) { return (((r).*First) .* ... .* Rest); }
  static const auto& get(const Record& r) { return (((r).*First) .* ... .* Rest); }
  using Type = std::remove_cvref_t<decltype(get(std::declval<Record&>()))>;
};

// One conversion per member type, shared by every field of that type (the
// per-field functions only locate the member).
template <class T>
[[gnu::noinline]] Status read_member(const Json& value, T& member) {
  auto read = Codec<T>::read(value);
  if (!read) return fail(std::move(read).error());
  member = std::move(*read);
  return {};
}

template <class T>
[[gnu::noinline]] void write_member(ObjectWriter& object, std::string_view key, const T& member) {
  if (Codec<T>::omitted(member)) return;
  object.key(key);
  Codec<T>::write(object.out, member);
}

template <auto... Members>
constexpr Field field(std::string_view name, std::optional<Presence> presence = std::nullopt,
                      std::uint8_t group = 0, bool written = true) {
  using Path = FieldPath<Members...>;
  using R = typename Path::Record;
  using T = typename Path::Type;
  Field f;
  f.name = name;
  f.presence = presence.value_or(Codec<T>::kPresence);
  f.read = [](const Json& value, void* record) -> Status {
    return read_member<T>(value, Path::get(*static_cast<R*>(record)));
  };
  f.write = [](ObjectWriter& object, std::string_view key, const void* record) {
    write_member<T>(object, key, Path::get(*static_cast<const R*>(record)));
  };
  f.written = written;
  f.group = group;
  f.omittable = Codec<T>::kOmittable;
  f.type_script = [](TypeScriptTypes& types, std::string& out) { Codec<T>::type_script(types, out); };
  return f;
}

// The record's interface, declared on first use under the record's name;
// its members are the written fields, in order.
void append_record_type_script(TypeScriptTypes& types, std::string& out, const RecordShape& shape);

// The reading rules over a record's fields, filling `record` (a value of the
// described type, zero-initialised); and the writer of its object.
Status read_fields(const Json& value, void* record, const RecordShape& shape);
void write_fields(std::string& out, const void* record, const RecordShape& shape);

template <class R>
constexpr RecordShape shape_of() {
  using Traits = RecordTraits<R>;
  static_assert(Traits::fields.size() <= 64, "a record has at most 64 fields");
  return RecordShape{Traits::name, Traits::fields, Traits::flattened};
}

// A lumen-tally record is described by its own field list; a field added
// after the first stored documents is defaulted when a document lacks it, a
// held one is read when given and never written.
template <class Row>
constexpr std::optional<Presence> described_presence(const Row& row) {
  return row.added_later || !row.written ? std::optional<Presence>(Presence::Defaulted) : std::nullopt;
}

// Own rows that stored statistics kept as a part of their own, from `first`
// to `last`: they are read as one group, as a part is, so that a broken
// document fails on the member it failed on then.
template <class R>
struct ReadAsPart {
  static constexpr std::string_view first{};
  static constexpr std::string_view last{};
};
template <>
struct ReadAsPart<CorePlayerStats> {
  static constexpr std::string_view first = "goals_conceded_while_last_defender";
  static constexpr std::string_view last = "last_scoring_goal_last_touch_position";
};

// The reading group of each row: 0 for the record's own rows, then one per
// part (flattened or read as one) in row order.
template <lumen_tally::DescribedRecord R>
constexpr std::array<std::uint8_t, lumen_tally::record_field_count<R>> described_groups() {
  std::array<std::uint8_t, lumen_tally::record_field_count<R>> groups{};
  std::uint8_t next = 1;
  std::uint8_t run = 0;
  std::size_t i = 0;
  lumen_tally::for_each_record_field<R>([&](const auto& row) {
    if (!ReadAsPart<R>::first.empty() && row.name == ReadAsPart<R>::first) run = next++;
    groups[i++] = row.flattened ? next++ : run;
    if (row.name == ReadAsPart<R>::last) run = 0;
  });
  return groups;
}

template <lumen_tally::DescribedRecord R, std::size_t I>
constexpr std::size_t described_row_width() {
  if constexpr (lumen_tally::record_row<R, I>.flattened) {
    return lumen_tally::record_field_count<lumen_tally::record_row_type<R, I>>;
  } else {
    return 1;
  }
}

// A member of row I's part, reached through the row's member.
template <lumen_tally::DescribedRecord R, std::size_t I, std::size_t J>
constexpr Field described_part_field() {
  constexpr auto row = lumen_tally::record_row<R, I>;
  constexpr auto part = lumen_tally::record_row<lumen_tally::record_row_type<R, I>, J>;
  return field<row.member, part.member>(part.name, described_presence(part), described_groups<R>()[I], part.written);
}

// Row I as its field, or its part's fields when it is flattened.
template <lumen_tally::DescribedRecord R, std::size_t I>
constexpr std::array<Field, described_row_width<R, I>()> described_row_fields() {
  constexpr auto row = lumen_tally::record_row<R, I>;
  if constexpr (row.flattened) {
    return [&]<std::size_t... J>(std::index_sequence<J...>) {
      return std::array<Field, sizeof...(J)>{described_part_field<R, I, J>()...};
    }(std::make_index_sequence<described_row_width<R, I>()>{});
  } else {
    return {field<row.member>(row.name, described_presence(row), described_groups<R>()[I], row.written)};
  }
}

template <lumen_tally::DescribedRecord R, std::size_t... I>
constexpr auto described_fields(std::index_sequence<I...>) {
  std::array<Field, (described_row_width<R, I>() + ... + 0)> fields{};
  std::size_t n = 0;
  const auto append = [&](const auto& row_fields) {
    for (const Field& f : row_fields) fields[n++] = f;
  };
  (append(described_row_fields<R, I>()), ...);
  return fields;
}

// Both ends of a run read as a part name rows of the record, in order.
template <lumen_tally::DescribedRecord R>
constexpr bool read_as_part_named() {
  if (ReadAsPart<R>::first.empty()) return true;
  int seen = 0;
  lumen_tally::for_each_record_field<R>([&](const auto& row) {
    if (seen == 0 && row.name == ReadAsPart<R>::first) seen = 1;
    if (seen == 1 && row.name == ReadAsPart<R>::last) seen = 2;
  });
  return seen == 2;
}

template <lumen_tally::DescribedRecord R>
constexpr bool described_flattened() {
  bool flattened = false;
  lumen_tally::for_each_record_field<R>([&](const auto& row) { flattened = flattened || row.flattened; });
  return flattened || !ReadAsPart<R>::first.empty();
}

template <lumen_tally::DescribedRecord R>
struct RecordTraits<R> {
  static_assert(read_as_part_named<R>(), "a run read as a part names a row the record lacks");
  static constexpr std::string_view name = lumen_tally::RecordFields<R>::name;
  static constexpr bool flattened = described_flattened<R>();
  static constexpr auto fields =
      described_fields<R>(std::make_index_sequence<lumen_tally::record_field_count<R>>{});
};

template <class R>
ReadResult<R> read_record(const Json& value) {
  R record{};
  if (Status s = read_fields(value, &record, shape_of<R>()); !s) return fail(std::move(s).error());
  return record;
}

template <class R>
void write_record(std::string& out, const R& record) {
  write_fields(out, &record, shape_of<R>());
}

// Records: whatever has a description.
template <class T>
struct Codec {
  static constexpr Presence kPresence = Presence::Required;
  static constexpr bool kOmittable = false;
  static bool omitted(const T&) { return false; }
  static ReadResult<T> read(const Json& v) { return read_record<T>(v); }
  static void write(std::string& out, const T& v) { write_record(out, v); }
  static void type_script(TypeScriptTypes& types, std::string& out) {
    append_record_type_script(types, out, shape_of<T>());
  }
};

// Labelled lists: records of their own, defaulted to empty wherever they
// stand and left out of the payload when empty.
template <class List>
struct LabeledListCodec {
  static constexpr Presence kPresence = Presence::Defaulted;
  static constexpr bool kOmittable = true;
  static bool omitted(const List& v) { return v.entries.empty(); }
  static ReadResult<List> read(const Json& v) { return read_record<List>(v); }
  static void write(std::string& out, const List& v) { write_record(out, v); }
  static void type_script(TypeScriptTypes& types, std::string& out) {
    append_record_type_script(types, out, shape_of<List>());
  }
};
template <>
struct Codec<LabeledCounts> : LabeledListCodec<LabeledCounts> {};
template <>
struct Codec<LabeledFloatSums> : LabeledListCodec<LabeledFloatSums> {};

template <>
struct Codec<std::vector<lumen_tally::StatLabel>> {
  static constexpr Presence kPresence = Presence::Required;
  static constexpr bool kOmittable = false;
  static bool omitted(const std::vector<lumen_tally::StatLabel>&) { return false; }
  static void type_script(TypeScriptTypes& types, std::string& out) {
    out += "Array<";
    Codec<lumen_tally::StatLabel>::type_script(types, out);
    out += '>';
  }
  static ReadResult<std::vector<lumen_tally::StatLabel>> read(const Json& v) {
    if (!v.is_array()) return fail(invalid_type(v, "a sequence"));
    std::vector<lumen_tally::StatLabel> labels;
    labels.reserve(v.size() < 32768 ? v.size() : 32768);
    for (const Json& element : v) {
      auto label = read_stat_label(element);
      if (!label) return fail(std::move(label).error());
      labels.push_back(*label);
    }
    return labels;
  }
  static void write(std::string& out, const std::vector<lumen_tally::StatLabel>& v) { write_stat_labels(out, v); }
};

// The "team" and "player" members' values.
void write_team_section(std::string& out, const PayloadTeamSection& section);
void write_player_section(std::string& out, const PayloadPlayerSection& section);
// Each section's members with the type of their value, one line each.
// Each appends its section's member lines to `out` and its payload keys to `keys`.
void team_section_type_script(TypeScriptTypes& types, std::string& out, std::vector<std::string>& keys);
void player_section_type_script(TypeScriptTypes& types, std::string& out, std::vector<std::string>& keys);

}  // namespace corvane::payload_detail
