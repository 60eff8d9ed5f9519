// Header property lists: every kind, the zero-version form, the "None" forms,
// nesting limits and the lookups.

#include <gtest/gtest.h>

#include <algorithm>

#include "replay_writer.hpp"
#include "trovine/property_reader.hpp"
#include "trovine/replay.hpp"

namespace trovine {
namespace {

using namespace trovine::test;

// Builds property lists byte by byte or with the test writer, parses them in the current or the
// zero-version form, and compares the parsed list or the exact error text. A shared list holding
// each property kind serves both as input and as expected result. Nested input comes from a
// generator that can also stop just before the innermost list, which gives the offset where a
// nesting failure must appear. The last reader tests parse the same bytes twice, whole and with
// only some keys kept, and require the two to agree even on damaged input.
Result<PropertyList, ReplayParseError> read(const std::vector<std::uint8_t>& bytes, bool zero_version,
                                            std::uint32_t* consumed = nullptr) {
  ByteCursor c(bytes);
  auto r = read_property_list(c, zero_version);
  if (consumed) *consumed = c.consumed();
  return r;
}

// Entry order matters: a test below patches the Str entry by its index, 5. The list also holds an
// empty nested Struct, an empty Array element and repeated keys, both at the top and within one
// element.
PropertyList every_kind() {
  return {
      int_prop("Int", -7),
      float_prop("Float", 1.5f),
      qword_prop("QWord", 0xFFFFFFFFFFFFFFFFull),
      bool_prop("True", true),
      bool_prop("False", false),
      str_prop("Str", "caf\xE9"),
      name_prop("Name", "Stadium_P"),
      byte_prop("Byte", "OnlinePlatform", "OnlinePlatform_Steam"),
      struct_prop("Struct", "Inner", {int_prop("A", 1), struct_prop("Deeper", "X", {})}),
      array_prop("Array", {{str_prop("Name", "p1")}, {}, {int_prop("Goals", 2), int_prop("Goals", 3)}}),
      int_prop("Int", 9),  // repeated keys stay
  };
}

TEST(PropertyReader, ReadsEveryKindInFileOrder) {
  ByteWriter w;
  write_property_list(w, every_kind());
  w.u8(0xAA);  // nothing after the terminator is read
  std::uint32_t consumed = 0;
  auto r = read(w.data(), false, &consumed);
  ASSERT_TRUE(r) << r.error().to_string();
  // Differs from what was written in one entry: the single byte E9 comes back as the two-byte
  // UTF-8 form of U+00E9.
  PropertyList expected = every_kind();
  // Str and Name texts are Windows-1252 in the file.
  std::get<prop::Str>(expected[5].value).value = "caf\u00E9";
  EXPECT_EQ(*r, expected);
  // The one byte not consumed is the 0xAA placed after the terminator.
  EXPECT_EQ(consumed, w.size() - 1);
}

TEST(PropertyReader, ZeroVersionForm) {
  // Bool takes 4 bytes (true only when the first is 1), Byte is one limited text.
  ByteWriter w;
  // An entry is the key, the kind name, two 32-bit size words and then the value.
  w.utf8("B").utf8("BoolProperty").u32(4).u32(0).bytes(std::vector<std::uint8_t>{1, 0, 0, 0});
  // The first byte is 2, so the value is false although the other three bytes are 1.
  w.utf8("C").utf8("BoolProperty").u32(4).u32(0).bytes(std::vector<std::uint8_t>{2, 1, 1, 1});
  // Both size words are 0 and the entry still reads, so the length of the value comes from its own
  // encoding. The text lands in the kind and the value stays unset.
  w.utf8("P").utf8("ByteProperty").u32(0).u32(0).text("OnlinePlatform_Steam");
  // After the struct's name comes a complete list of its own, read in the same zero-version form.
  w.utf8("S").utf8("StructProperty").u32(0).u32(0).utf8("N");
  w.utf8("Inner").utf8("BoolProperty").u32(4).u32(0).bytes(std::vector<std::uint8_t>{1, 0, 0, 0});
  // The first "None" ends the fields of S, the second the outer list.
  w.utf8("None").utf8("None");
  auto r = read(w.data(), true);
  ASSERT_TRUE(r) << r.error().to_string();
  const PropertyList expected = {bool_prop("B", true), bool_prop("C", false),
                                 byte_prop("P", "OnlinePlatform_Steam", std::nullopt),
                                 struct_prop("S", "N", {bool_prop("Inner", true)})};
  EXPECT_EQ(*r, expected);

  // The writer's zero-version form round-trips.
  ByteWriter w2;
  write_property_list(w2, expected, true);
  auto r2 = read(w2.data(), true);
  ASSERT_TRUE(r2);
  EXPECT_EQ(*r2, expected);
}

TEST(PropertyReader, NoneForms) {
  {
    // A leading "None" ends the list and consumes only that key.
    ByteWriter w;
    w.utf8("None").utf8("IntProperty");
    std::uint32_t consumed = 0;
    auto r = read(w.data(), false, &consumed);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->empty());
    // Four bytes of length, four letters and the terminator.
    EXPECT_EQ(consumed, 9u);
  }
  {
    // A ByteProperty of kind "None" consumes one byte and adds nothing.
    ByteWriter w;
    w.utf8("Skipped").utf8("ByteProperty").u32(0).u32(0).utf8("None").u8(0x33);
    // Appends to the same writer, so the skipped entry and "Next" belong to one list. If the extra
    // byte were not consumed, the key "Next" would be read from the wrong position.
    write_property_list(w, {int_prop("Next", 4)});
    auto r = read(w.data(), false);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(*r, (PropertyList{int_prop("Next", 4)}));
  }
  {
    // A Bool byte of 2 is false.
    ByteWriter w;
    w.utf8("B").utf8("BoolProperty").u32(1).u32(0).u8(2).utf8("None");
    auto r = read(w.data(), false);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (PropertyList{bool_prop("B", false)}));
  }
}

TEST(PropertyReader, Failures) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string error;
  };
  // Everything up to the value: 6 bytes for the key, 4 + n + 1 for a kind name of n letters, and 8
  // for the size words. It returns the writer so that each case can append its own value.
  auto entry = [](std::string_view kind) {
    ByteWriter w;
    w.utf8("K").utf8(kind).u32(0).u32(0);
    return w;
  };
  std::vector<Case> cases;
  // An unknown kind ends the read with an error; it is not skipped by its size.
  cases.push_back({"unknown kind", entry("FooProperty").utf8("None").take(),
                   "Did not expect a property of: FooProperty"});
  {
    ByteWriter w;
    // The key takes 6 bytes and "IntProperty" 16, so the size word starts at the reported offset
    // 22.
    w.utf8("K").utf8("IntProperty").u8(1).u8(2);  // 2 bytes of the value size
    cases.push_back({"short value size", w.take(),
                     "Could not decode replay property size at offset (22): Insufficient data. Expected 4 bytes, but "
                     "only 2 left"});
  }
  {
    ByteWriter w;
    w.utf8("K").utf8("IntProperty").u32(0).u8(9);  // second half of the size is short: bare
    cases.push_back({"short second size word", w.take(), "Insufficient data. Expected 4 bytes, but only 1 left"});
  }
  // 6 + 18 + 8 = 32, the offset of the count. Unlike a short value, a short count is reported with
  // its section and offset.
  cases.push_back({"short array count", entry("ArrayProperty").u8(1).take(),
                   "Could not decode replay array property size at offset (32): Insufficient data. Expected 4 bytes, "
                   "but only 1 left"});
  // No elements follow, yet the error names the limit: the count is checked before an element is
  // read.
  cases.push_back({"array count above the limit", entry("ArrayProperty").i32(25001).take(),
                   "list of size 25001 is too large"});
  cases.push_back({"negative array count", entry("ArrayProperty").i32(-1).take(),
                   "list of size 18446744073709551615 is too large"});
  cases.push_back({"short qword", entry("QWordProperty").u32(1).take(),
                   "Insufficient data. Expected 8 bytes, but only 4 left"});
  cases.push_back({"text too long", entry("StrProperty").i32(10001).take(), "Text of size 10001 is too large"});
  {
    ByteWriter w;
    // The length 3 includes the terminator, so only C3 28 is validated, and 28 cannot follow C3.
    w.i32(3).u8(0xC3).u8(0x28).u8(0);
    cases.push_back({"invalid key", w.take(),
                     "Unable decode data as utf8: invalid utf-8 sequence of 1 bytes from index 0"});
  }
  // The value itself is complete; the read fails on the length of the next key, because the end of
  // the bytes does not end a list.
  cases.push_back({"missing terminator", entry("IntProperty").i32(5).take(),
                   "Insufficient data. Expected 4 bytes, but only 0 left"});
  for (const auto& c : cases) {
    auto r = read(c.bytes, false);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().to_string(), c.error) << c.name;
  }
}

TEST(PropertyReader, EmptyArrayAndLimitArray) {
  ByteWriter w;
  // An Array without elements stays in the result as an entry with no lists; it is not dropped.
  write_property_list(w, {array_prop("A", {})});
  auto r = read(w.data(), false);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (PropertyList{array_prop("A", {})}));
}

// Writes `depth` lists nested in one another, alternating Struct fields and
// Array elements, without closing them: the reader must give up first.
std::vector<std::uint8_t> nested_lists(int depth, bool close) {
  ByteWriter w;
  // Starts at 1 because the outermost list already counts as one level: a depth of 33 opens 32
  // more.
  for (int i = 1; i < depth; ++i) {
    if (i % 2) {
      w.utf8("S").utf8("StructProperty").u32(0).u32(0).utf8("N");
    } else {
      // The count of 1 makes the next list the only element of this Array.
      w.utf8("A").utf8("ArrayProperty").u32(0).u32(0).i32(1);
    }
  }
  // Left open, the bytes stop exactly where the first key of the innermost list would start, so
  // their size is that list's offset. Closed, there is one "None" for each level, the outermost
  // included.
  if (close) {
    for (int i = 0; i < depth; ++i) w.utf8("None");
  }
  return w.take();
}

TEST(PropertyReader, NestingUpToTheLimitIsRead) {
  auto r = read(nested_lists(kMaxPropertyNesting, true), false);
  ASSERT_TRUE(r) << r.error().to_string();
  // Walk down to the innermost list.
  int depth = 1;
  const PropertyList* list = &*r;
  // Each list but the innermost holds exactly one entry, so following the first entry visits each
  // level once.
  while (!list->empty()) {
    const auto& v = (*list)[0].value.variant();
    if (const auto* s = std::get_if<prop::Struct>(&v)) {
      list = &s->fields;
    } else {
      list = &std::get<prop::Array>(v).lists.at(0);
    }
    ++depth;
  }
  EXPECT_EQ(depth, kMaxPropertyNesting);
}

TEST(PropertyReader, DeeperNestingFailsWithoutExhaustingTheStack) {
  // One level too many and a hundred thousand must fail alike. The second shows that the depth is
  // checked on the way down, before the recursion can follow the input.
  for (int depth : {kMaxPropertyNesting + 1, 100000}) {
    const auto bytes = nested_lists(depth, true);
    auto r = read(bytes, false);
    ASSERT_FALSE(r) << depth;
    const auto& e = r.error();
    ASSERT_EQ(e.kind(), ReplayParseError::Kind::SectionFailure);
    const auto& s = std::get<parse_error::SectionFailure>(e.variant());
    EXPECT_STREQ(s.section, "property nesting");
    // The failure surfaces where the 33rd list would start.
    const auto prefix = nested_lists(kMaxPropertyNesting + 1, false);
    EXPECT_EQ(s.offset, static_cast<std::int32_t>(prefix.size()));
    // The nesting error borrows the wording of the list limit; the 33 is the depth, not a number
    // of elements.
    EXPECT_EQ(e.to_string(), "Could not decode replay property nesting at offset (" + std::to_string(prefix.size()) +
                                 "): list of size 33 is too large");
  }
}

TEST(PropertyReader, DeeplyNestedFileFailsInTheHeaderProperties) {
  ByteWriter header;
  header.i32(868).i32(32).i32(10).text("TAGame.Replay_Soccar_TA");
  // The 8 is the framing that stands before the header data, since offsets in errors count from
  // the start of the file. It has to be taken before the nested lists are appended.
  const std::size_t properties_at = 8 + header.size();
  header.bytes(nested_lists(100000, true));
  const auto file = frame_replay(header.data(), content_section(ReplayContents{}));
  auto r = parse_replay_bytes({file, CrcPolicy::VerifyAlways, FramePolicy::DecodeSkip});
  ASSERT_FALSE(r);
  const std::string at = std::to_string(properties_at + nested_lists(kMaxPropertyNesting + 1, false).size());
  // Both the outer and the inner message carry the offset where the reader stopped, not where the
  // properties began.
  EXPECT_EQ(r.error().to_string(), "Could not decode replay header properties at offset (" + at +
                                       "): Could not decode replay property nesting at offset (" + at +
                                       "): list of size 33 is too large");
}

// The whole list with only the properties of `keys` kept at every level, as
// a kept read should give it.
PropertyList only_keys(const PropertyList& list, const std::vector<std::string>& keys) {
  PropertyList out;
  for (const auto& property : list) {
    // Each entry is judged by its key alone, so repeated keys are all kept or all dropped and
    // their order stays. A dropped Struct or Array takes its contents with it, even those whose
    // keys are listed.
    if (std::find(keys.begin(), keys.end(), property.key) == keys.end()) continue;
    HeaderProperty value = property.value;
    // A kept Struct stays even when none of its fields match; it then has no fields.
    if (auto* s = std::get_if<prop::Struct>(&value)) s->fields = only_keys(s->fields, keys);
    if (auto* a = std::get_if<prop::Array>(&value)) {
      // Elements are filtered but never removed, so the Array keeps its length. With "Array",
      // "Name" and "Int" kept, the three elements of the shared list become one with Name and two
      // empty ones.
      for (auto& element : a->lists) element = only_keys(element, keys);
    }
    out.push_back(Property{property.key, std::move(value)});
  }
  return out;
}

// Reads the bytes whole and with only `keys` kept: both fail alike, or the
// kept read is the whole one filtered and ends where it does.
void expect_kept_read_agrees(const std::vector<std::uint8_t>& bytes, bool zero_version,
                             const std::vector<std::string>& keys, const std::string& what) {
  // The views point into keys, which the caller holds for the whole call.
  const PropertyKeys keep(std::vector<std::string_view>(keys.begin(), keys.end()));
  std::uint32_t whole_end = 0, kept_end = 0;
  const auto whole = read(bytes, zero_version, &whole_end);
  ByteCursor c(bytes);
  const auto kept = read_property_list(c, zero_version, &keep);
  kept_end = c.consumed();
  // Leaves only this helper on a mismatch; the calling test goes on with its next input.
  ASSERT_EQ(static_cast<bool>(whole), static_cast<bool>(kept)) << what;
  if (!whole) {
    // Equal text means the same cause and, where the message has one, the same offset, so the kept
    // read may not fail later or elsewhere.
    EXPECT_EQ(kept.error().to_string(), whole.error().to_string()) << what;
    return;
  }
  EXPECT_EQ(*kept, only_keys(*whole, keys)) << what;
  // Dropped properties have to be consumed in full, otherwise whatever follows the list would be
  // read from the wrong place.
  EXPECT_EQ(kept_end, whole_end) << what;
}

TEST(PropertyReader, KeptKeysReadAsTheWholeListFiltered) {
  // Kept and dropped properties of every kind, at the top and nested, in
  // both forms.
  ByteWriter current;
  write_property_list(current, every_kind());
  ByteWriter zero;
  // "Str" is a Bool at the top and a text inside the Struct, so a filter that looked at the kind
  // as well as the key would show up here.
  write_property_list(zero,
                      {byte_prop("Byte", "OnlinePlatform_Steam", std::nullopt), bool_prop("Str", true),
                       struct_prop("Struct", "N", {str_prop("Str", "kept"), byte_prop("Name", "dropped", std::nullopt)}),
                       str_prop("Other", "dropped")},
                      true);
  for (const auto& [bytes, zero_version] :
       {std::pair{current.take(), false}, std::pair{zero.take(), true}}) {
    // The last set matches nothing and must give an empty list. In the third, "Deeper" and "Goals"
    // occur only below parents that are not kept, so they vanish with them.
    for (const auto& keys : std::vector<std::vector<std::string>>{
             {"Str", "Struct", "A"}, {"Array", "Name", "Int"}, {"Byte", "Goals", "Deeper"}, {"x", "y", "z"}}) {
      // The label uses the first two keys, so a set added here needs at least two.
      const std::string what = std::string(zero_version ? "zero-version " : "") + keys[0] + "," + keys[1];
      expect_kept_read_agrees(bytes, zero_version, keys, what);
      // Cut anywhere, or with any one byte spoilt, the list fails (or reads)
      // the same whatever is kept: a dropped property is checked as a kept one.
      for (std::size_t at = 0; at < bytes.size(); ++at) {
        expect_kept_read_agrees(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at)),
                                zero_version, keys, what + " cut at " + std::to_string(at));
        auto spoilt = bytes;
        // A byte that is already 0xFF, as in the QWord value, leaves the input unchanged, and the
        // two reads must still agree.
        spoilt[at] = 0xFF;
        expect_kept_read_agrees(spoilt, zero_version, keys, what + " spoilt at " + std::to_string(at));
      }
    }
  }
  // Too deep under a dropped property fails as it does under a kept one.
  expect_kept_read_agrees(nested_lists(kMaxPropertyNesting + 1, true), false, {"x", "y", "z"}, "too deep");
}

TEST(HeaderPropertyLookup, FirstOccurrenceAndVariantChecks) {
  const PropertyList list = {int_prop("NumFrames", 10), int_prop("NumFrames", 20), str_prop("Id", "abc"),
                             name_prop("Map", "m"), qword_prop("OnlineID", 42), float_prop("Fps", 30.0f),
                             bool_prop("b", true), array_prop("PlayerStats", {{}, {}})};
  EXPECT_EQ(property_int(list, "NumFrames"), 10);
  // A value of another kind gives nullopt, not a conversion.
  EXPECT_EQ(property_int(list, "Id"), std::nullopt);
  EXPECT_EQ(property_text(list, "Id"), "abc");
  // Text lookup accepts a Name as well as a Str.
  EXPECT_EQ(property_text(list, "Map"), "m");
  EXPECT_EQ(property_text(list, "NumFrames"), std::nullopt);
  EXPECT_EQ(property_qword(list, "OnlineID"), 42u);
  EXPECT_EQ(property_float(list, "Fps"), 30.0f);
  EXPECT_EQ(property_bool(list, "b"), true);
  // Stops here on null, because the next line dereferences the result.
  ASSERT_NE(property_array(list, "PlayerStats"), nullptr);
  EXPECT_EQ(property_array(list, "PlayerStats")->size(), 2u);
  EXPECT_EQ(find_property(list, "missing"), nullptr);

  EXPECT_TRUE(header_online_id_matches(42, list));
  EXPECT_FALSE(header_online_id_matches(43, list));
  // The number is equal but the kind is Int, and only a QWord can match.
  EXPECT_FALSE(header_online_id_matches(42, {int_prop("OnlineID", 42)}));
  EXPECT_FALSE(header_online_id_matches(42, {}));
  // The first "OnlineID" decides.
  EXPECT_FALSE(header_online_id_matches(42, {int_prop("OnlineID", 42), qword_prop("OnlineID", 42)}));
}

}  // namespace
}  // namespace trovine
