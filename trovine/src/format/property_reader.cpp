#include "trovine/property_reader.hpp"

#include <string_view>

namespace trovine {

namespace {

using PropertyResult = Result<PropertyList, ReplayParseError>;

// Smallest encoding of a property list: the terminator key, a length and "None" + terminator.
constexpr std::size_t kMinPropertyListBytes = 9;

PropertyResult read_list_at(ByteCursor& cursor, bool zero_version, int depth);

#define TROVINE_TRY(var, expr)                                  \
  auto var = (expr);                                            \
  if (!var) return unexpected(std::move(var).error())

Result<PropertyList, ReplayParseError> read_nested(ByteCursor& cursor, bool zero_version, int depth) {
  if (depth > kMaxPropertyNesting) {
    // The error kinds of the parser are fixed, so a list nested too deeply is
    // reported as a section failure "property nesting" around ListTooLong
    // carrying the nesting depth that was refused.
    return unexpected(ReplayParseError::section(
        "property nesting", cursor.offset(),
        ReplayParseError(parse_error::ListTooLong{static_cast<std::uint64_t>(depth)})));
  }
  return read_list_at(cursor, zero_version, depth);
}

PropertyResult read_list_at(ByteCursor& cursor, bool zero_version, int depth) {
  PropertyList list;
  while (true) {
    TROVINE_TRY(key, read_utf8_text(cursor));
    if (*key == "None") return list;
    TROVINE_TRY(kind, read_utf8_text(cursor));

    // The 8-byte value size is skipped: every kind knows its own extent.
    {
      const std::int32_t at = cursor.offset();
      auto first = cursor.read_u32();
      if (!first) return unexpected(ReplayParseError::section("property size", at, std::move(first).error()));
      TROVINE_TRY(second, cursor.read_u32());
    }

    const std::string_view k = *kind;
    HeaderProperty value;
    if (k == "IntProperty") {
      TROVINE_TRY(v, cursor.read_i32());
      value = prop::Int{*v};
    } else if (k == "FloatProperty") {
      TROVINE_TRY(v, cursor.read_f32());
      value = prop::Float{*v};
    } else if (k == "QWordProperty") {
      TROVINE_TRY(v, cursor.read_u64());
      value = prop::QWord{*v};
    } else if (k == "BoolProperty") {
      TROVINE_TRY(v, cursor.take(zero_version ? 4 : 1));
      value = prop::Bool{(*v)[0] == 1};
    } else if (k == "StrProperty") {
      TROVINE_TRY(v, read_text(cursor));
      value = prop::Str{std::move(v).value()};
    } else if (k == "NameProperty") {
      TROVINE_TRY(v, read_text(cursor));
      value = prop::Name{std::move(v).value()};
    } else if (k == "ByteProperty") {
      if (zero_version) {
        TROVINE_TRY(v, read_text(cursor));
        value = prop::Byte{std::move(v).value(), std::nullopt};
      } else {
        TROVINE_TRY(byte_kind, read_utf8_text(cursor));
        if (*byte_kind == "None") {
          // A "None" byte kind carries one byte and no entry.
          TROVINE_TRY(skipped, cursor.read_u8());
          continue;
        }
        TROVINE_TRY(byte_value, read_utf8_text(cursor));
        value = prop::Byte{std::move(byte_kind).value(), std::move(byte_value).value()};
      }
    } else if (k == "StructProperty") {
      TROVINE_TRY(name, read_utf8_text(cursor));
      TROVINE_TRY(fields, read_nested(cursor, zero_version, depth + 1));
      value = prop::Struct{std::move(name).value(), std::move(fields).value()};
    } else if (k == "ArrayProperty") {
      const std::int32_t at = cursor.offset();
      auto raw = cursor.read_i32();
      if (!raw) return unexpected(ReplayParseError::section("array property size", at, std::move(raw).error()));
      const auto count = static_cast<std::uint64_t>(static_cast<std::int64_t>(*raw));
      if (count > kMaxListCount) return unexpected(ReplayParseError(parse_error::ListTooLong{count}));
      prop::Array array;
      array.lists.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, cursor.remaining() / kMinPropertyListBytes)));
      for (std::uint64_t i = 0; i < count; ++i) {
        TROVINE_TRY(element, read_nested(cursor, zero_version, depth + 1));
        array.lists.push_back(std::move(element).value());
      }
      value = std::move(array);
    } else {
      return unexpected(ReplayParseError(parse_error::UnknownPropertyKind{std::move(kind).value()}));
    }
    list.push_back(Property{std::move(key).value(), std::move(value)});
  }
}

#undef TROVINE_TRY

}  // namespace

Result<PropertyList, ReplayParseError> read_property_list(ByteCursor& cursor, bool zero_version) {
  return read_list_at(cursor, zero_version, 1);
}

}  // namespace trovine
