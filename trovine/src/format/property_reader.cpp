#include "trovine/property_reader.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

namespace trovine {

namespace {

using PropertyResult = Result<PropertyList, ReplayParseError>;

// Smallest encoding of a property list: the terminator key, a length and "None" + terminator.
constexpr std::size_t kMinPropertyListBytes = 9;

// How one list is read: its form, and what of it is kept. A list nested in a
// dropped property is read with nothing kept.
struct ListRead {
  bool zero_version = false;
  const PropertyKeys* keep = nullptr;  // null: every property
  bool nothing = false;                // no property at all

  bool keeps(std::string_view key) const noexcept { return !nothing && (keep == nullptr || keep->contains(key)); }
  ListRead inside(bool kept) const noexcept { return ListRead{zero_version, keep, nothing || !kept}; }
};

PropertyResult read_list_at(ByteCursor& cursor, const ListRead& how, int depth);

#define TROVINE_TRY(var, expr)                                  \
  auto var = (expr);                                            \
  if (!var) return unexpected(std::move(var).error())

Result<PropertyList, ReplayParseError> read_nested(ByteCursor& cursor, const ListRead& how, int depth) {
  if (depth > kMaxPropertyNesting) {
    // The error kinds of the parser are fixed, so a list nested too deeply is
    // reported as a section failure "property nesting" around ListTooLong
    // carrying the nesting depth that was refused.
    return unexpected(ReplayParseError::section(
        "property nesting", cursor.offset(),
        ReplayParseError(parse_error::ListTooLong{static_cast<std::uint64_t>(depth)})));
  }
  return read_list_at(cursor, how, depth);
}

// A list is gathered in the thread's scratch list of its nesting level and
// then moved once into storage of its exact size: a header's lists are read
// by the thousand when a folder is listed, and growing each from empty cost
// an allocation and a move of every property read so far at each doubling.
// The level's scratch keeps its capacity for the next list of that level.
PropertyList& scratch_list(int depth) {
  thread_local std::array<PropertyList, kMaxPropertyNesting + 1> levels;
  PropertyList& gathered = levels[static_cast<std::size_t>(depth)];
  gathered.clear();  // left over when a read of this level threw
  return gathered;
}

PropertyList exact_copy(PropertyList& gathered) {
  PropertyList list;
  list.reserve(gathered.size());
  std::move(gathered.begin(), gathered.end(), std::back_inserter(list));
  gathered.clear();
  return list;
}

// A limited text, decoded only when it is kept.
Result<std::string, ReplayParseError> text_value(ByteCursor& cursor, bool kept) {
  if (kept) return read_text(cursor);
  auto skipped = skip_text(cursor);
  if (!skipped) return unexpected(std::move(skipped).error());
  return std::string();
}

// A strict UTF-8 text, copied only when it is kept.
Result<std::string, ReplayParseError> utf8_value(ByteCursor& cursor, bool kept) {
  auto text = read_utf8_view(cursor);
  if (!text) return unexpected(std::move(text).error());
  return kept ? std::string(*text) : std::string();
}

PropertyResult read_list_at(ByteCursor& cursor, const ListRead& how, int depth) {
  PropertyList& list = scratch_list(depth);
  const bool zero_version = how.zero_version;
  while (true) {
    // The key and the kind are compared as views of the input; only a kept
    // key is copied.
    TROVINE_TRY(key, read_utf8_view(cursor));
    if (*key == "None") return exact_copy(list);
    TROVINE_TRY(kind, read_utf8_view(cursor));
    const bool kept = how.keeps(*key);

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
      TROVINE_TRY(v, text_value(cursor, kept));
      value = prop::Str{std::move(v).value()};
    } else if (k == "NameProperty") {
      TROVINE_TRY(v, text_value(cursor, kept));
      value = prop::Name{std::move(v).value()};
    } else if (k == "ByteProperty") {
      if (zero_version) {
        TROVINE_TRY(v, text_value(cursor, kept));
        value = prop::Byte{std::move(v).value(), std::nullopt};
      } else {
        TROVINE_TRY(byte_kind, read_utf8_view(cursor));
        if (*byte_kind == "None") {
          // A "None" byte kind carries one byte and no entry.
          TROVINE_TRY(skipped, cursor.read_u8());
          continue;
        }
        TROVINE_TRY(byte_value, utf8_value(cursor, kept));
        value = prop::Byte{kept ? std::string(*byte_kind) : std::string(), std::move(byte_value).value()};
      }
    } else if (k == "StructProperty") {
      TROVINE_TRY(name, utf8_value(cursor, kept));
      TROVINE_TRY(fields, read_nested(cursor, how.inside(kept), depth + 1));
      value = prop::Struct{std::move(name).value(), std::move(fields).value()};
    } else if (k == "ArrayProperty") {
      const std::int32_t at = cursor.offset();
      auto raw = cursor.read_i32();
      if (!raw) return unexpected(ReplayParseError::section("array property size", at, std::move(raw).error()));
      const auto count = static_cast<std::uint64_t>(static_cast<std::int64_t>(*raw));
      if (count > kMaxListCount) return unexpected(ReplayParseError(parse_error::ListTooLong{count}));
      prop::Array array;
      const ListRead element_read = how.inside(kept);
      if (kept) {
        array.lists.reserve(
            static_cast<std::size_t>(std::min<std::uint64_t>(count, cursor.remaining() / kMinPropertyListBytes)));
      }
      for (std::uint64_t i = 0; i < count; ++i) {
        TROVINE_TRY(element, read_nested(cursor, element_read, depth + 1));
        if (kept) array.lists.push_back(std::move(element).value());
      }
      value = std::move(array);
    } else {
      return unexpected(ReplayParseError(parse_error::UnknownPropertyKind{std::string(k)}));
    }
    if (kept) list.push_back(Property{std::string(*key), std::move(value)});
  }
}

#undef TROVINE_TRY

}  // namespace

Result<PropertyList, ReplayParseError> read_property_list(ByteCursor& cursor, bool zero_version,
                                                          const PropertyKeys* keep) {
  return read_list_at(cursor, ListRead{zero_version, keep, false}, 1);
}

}  // namespace trovine
