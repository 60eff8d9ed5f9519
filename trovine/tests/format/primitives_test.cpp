// Byte cursor, text encodings, UTF-8 validation, counted lists and the CRC.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "replay_writer.hpp"
#include "trovine/byte_cursor.hpp"
#include "trovine/crc.hpp"
#include "trovine/text_encoding.hpp"

namespace trovine {
namespace {

using test::ByteWriter;

// Feeds hand-built byte sequences to the low-level readers and checks the exact value or error
// text that comes back. The cursor and text tests also check how far the cursor moved, on failure
// as well as success, since a caller that reports an offset depends on it. Most groups are tables
// of small cases walked by one loop. The two text tests share a case type and a builder that puts
// a chosen length in front of a body, so a length can disagree with the bytes that follow it.
std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(ReplayCrc, CheckValues) {
  EXPECT_EQ(replay_crc32(as_bytes("123456789")), 0xDBFA7673u);
  EXPECT_EQ(replay_crc32(as_bytes("")), 0xEFCBF201u);
  EXPECT_EQ(replay_crc32(as_bytes("abc")), 0x7479044Cu);
}

TEST(ReplayCrc, SixteenByteStepsAgreeWithBitwiseAtEveryLengthAndAlignment) {
  // The fixed seed gives the same bytes on each run, so a failing start and length can be
  // reproduced.
  std::mt19937 rng(7);
  std::vector<std::uint8_t> data(300);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  // Seventeen starts cover the sixteen possible offsets within a 16-byte step and wrap round to
  // the first again.
  for (std::size_t start = 0; start < 17; ++start) {
    // The step grows with the length: 0 to 8 one by one, then 10, 12, 14, 16, 19 and so on. Short
    // inputs and tails are covered densely without running the bitwise version at each length up
    // to 300.
    for (std::size_t len = 0; start + len <= data.size(); len += 1 + len / 8) {
      std::span<const std::uint8_t> s(data.data() + start, len);
      ASSERT_EQ(replay_crc32(s), replay_crc32_bitwise(s)) << "start " << start << " len " << len;
    }
  }
}

TEST(TextEncoding, Windows1252MapsEveryByte) {
  // 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character in Windows-1252; they are expected to become
  // the control code of the same number, not a replacement character or an error.
  const std::vector<std::uint8_t> in = {'A', 0x80, 0x81, 0x8D, 0x8F, 0x90, 0x9D, 0x9F, 0xA0, 0xE9, 0xFF};
  EXPECT_EQ(decode_windows1252(in), "A\u20AC\u0081\u008D\u008F\u0090\u009D\u0178\u00A0\u00E9\u00FF");
}

TEST(TextEncoding, Utf16LeSurrogates) {
  struct Case {
    std::vector<std::uint8_t> in;
    std::string out;
  };
  // Bytes are low half first, so 3D D8 00 DE is D83D then DE00, giving 0x10000 + (0x3D << 10) +
  // 0x200 = 0x1F600. A lone surrogate costs one U+FFFD and the unit after it is still decoded.
  const std::vector<Case> cases = {
      {{'h', 0, 'i', 0}, "hi"},
      {{0x3D, 0xD8, 0x00, 0xDE}, "\U0001F600"},         // a surrogate pair
      {{0x3D, 0xD8, 'x', 0}, "\uFFFDx"},                // lone high surrogate
      {{0x00, 0xDE, 'x', 0}, "\uFFFDx"},                // lone low surrogate
      {{'x', 0, 0x3D, 0xD8}, "x\uFFFD"},                // high surrogate at the end
      {{0xFF, 0xFE, 'a', 0}, "\uFEFFa"},                // no byte-order-mark handling
      {{'a', 0, 'b'}, "a\uFFFD"},                       // odd trailing byte
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf16le(c.in), c.out);
}

TEST(TextEncoding, Utf8ValidatorReport) {
  struct Case {
    std::vector<std::uint8_t> in;
    bool valid;
    // Number of good bytes before the bad sequence; read only for invalid cases.
    std::size_t up_to;
    // How many bytes the bad sequence spans, or nullopt when the input ends before the sequence
    // could be completed. E2 82 28 gives 2, because 28 is the byte that cannot continue it.
    std::optional<std::uint8_t> len;
  };
  const std::vector<Case> cases = {
      {{'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}, true, 0, {}},
      {{0xC3, 0x28}, false, 0, 1},
      {{'a', 'b', 0x80}, false, 2, 1},         // stray continuation byte
      {{0xC0, 0x80}, false, 0, 1},             // overlong lead byte
      {{0xE0, 0x80, 0x80}, false, 0, 1},       // overlong three-byte form
      {{0xED, 0xA0, 0x80}, false, 0, 1},       // surrogate
      {{0xF4, 0x90, 0x80, 0x80}, false, 0, 1}, // above U+10FFFF
      {{0xF5}, false, 0, 1},
      {{0xE2, 0x82, 0x28}, false, 0, 2},
      {{0xF0, 0x9F, 0x98, 0x28}, false, 0, 3},
      {{'x', 0xE2, 0x82}, false, 1, std::nullopt},  // ends inside a sequence
      {{0xF0}, false, 0, std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    Utf8Report r;
    ASSERT_EQ(validate_utf8(c.in, r), c.valid) << "case " << i;
    // The report is compared only after a failure, so what it holds for valid input is left open.
    if (!c.valid) {
      EXPECT_EQ(r, (Utf8Report{c.up_to, c.len})) << "case " << i;
    }
  }
}

TEST(ByteCursor, ShortFixedReadFailsAndConsumesNothing) {
  const std::vector<std::uint8_t> in = {1, 2};
  ByteCursor c(in);
  auto r = c.read_i32();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "Insufficient data. Expected 4 bytes, but only 2 left");
  // The failed 4-byte read must leave both bytes in place; the one-byte read below then still
  // succeeds.
  EXPECT_EQ(c.consumed(), 0u);
  EXPECT_FALSE(c.read_u64());
  auto b = c.read_u8();
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, 1);
  EXPECT_EQ(c.consumed(), 1u);
  EXPECT_EQ(c.remaining(), 1u);
}

TEST(ByteCursor, NegativeTakeFails) {
  const std::vector<std::uint8_t> in(100, 0);
  ByteCursor c(in);
  // The count is treated as unsigned 32-bit, so -1 becomes 4294967295 and fails as a request for
  // more than the 100 bytes left.
  auto r = c.take(-1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "Insufficient data. Expected 4294967295 bytes, but only 100 left");
}

// One row for either text reader. A set text means success is expected and error is ignored;
// nullopt means failure with exactly that error. The consumed count is checked both ways.
struct TextCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::optional<std::string> text;  // expected text, or
  std::string error;                // expected error text
  std::uint32_t consumed;
};

// Writes n as given and never compares it with the body size, which lets a row claim more or fewer
// bytes than it has.
std::vector<std::uint8_t> limited(std::int32_t n, std::vector<std::uint8_t> body) {
  ByteWriter w;
  w.i32(n).bytes(body);
  return w.take();
}

TEST(ReadText, Boundaries) {
  std::vector<std::uint8_t> max(10000, 'a');
  std::vector<std::uint8_t> max_utf16(20000, 0);
  // Stops before the last unit: i ends at 19996, which makes 9999 letters and leaves the final two
  // bytes zero as the terminator.
  for (std::size_t i = 0; i + 2 < max_utf16.size(); i += 2) max_utf16[i] = 'b';
  // The length counts the terminator, and a negative one counts UTF-16 units: -3 takes 6 bytes
  // after the 4 of the length, 10 in all. The size limit is tested before the bytes are taken, so
  // 10001 over a 10000-byte body reports the limit, not missing data.
  const std::vector<TextCase> cases = {
      {"10,000 bytes is read", limited(10000, max), std::string(9999, 'a'), "", 10004},
      {"10,001 is too long", limited(10001, max), std::nullopt, "Text of size 10001 is too large", 4},
      {"-10,000 is read", limited(-10000, max_utf16), std::string(9999, 'b'), "", 20004},
      {"-10,001 is too long", limited(-10001, max), std::nullopt, "Text of size -10001 is too large", 4},
      {"length 1 is the terminator only", limited(1, {0}), std::string(), "", 5},
      {"length 0 consumes only the length", limited(0, {'z'}), std::string(), "", 4},
      {"the last byte is dropped whatever it is", limited(5, {'a', 'b', 'c', 'd', 'e'}), "abcd", "", 9},
      {"one-byte form is Windows-1252", limited(3, {0x80, 0xE9, 0}), "\u20AC\u00E9", "", 7},
      {"length -3 is two UTF-16 units", limited(-3, {'h', 0, 'i', 0, 'x', 'x'}), "hi", "", 10},
      {"missing bytes keep the length consumed", limited(8, {'a', 'b'}), std::nullopt,
       "Insufficient data. Expected 8 bytes, but only 2 left", 4},
      {"missing UTF-16 bytes", limited(-3, {'a', 0}), std::nullopt,
       "Insufficient data. Expected 6 bytes, but only 2 left", 4},
      {"short length", {1, 0}, std::nullopt, "Insufficient data. Expected 4 bytes, but only 2 left", 0},
  };
  for (const auto& c : cases) {
    ByteCursor cur(c.bytes);
    auto r = read_text(cur);
    if (c.text) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().to_string();
      EXPECT_EQ(*r, *c.text) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().to_string(), c.error) << c.name;
    }
    EXPECT_EQ(cur.consumed(), c.consumed) << c.name;
  }
}

TEST(ReadUtf8Text, Boundaries) {
  std::vector<std::uint8_t> big(20001, 'k');
  // The bytes are taken before they are validated, so a bad sequence still consumes the whole
  // text: 4 + 3 = 7. The last byte is dropped first, which is why E2 82 followed by the terminator
  // counts as incomplete rather than invalid.
  const std::vector<TextCase> cases = {
      {"no upper limit", limited(20001, big), std::string(20000, 'k'), "", 20005},
      {"multi-byte text", limited(4, {0xC3, 0xA9, 'x', 0}), "\u00E9x", "", 8},
      {"length 0", limited(0, {}), std::string(), "", 4},
      {"terminator only", limited(1, {0x7F}), std::string(), "", 5},
      {"invalid sequence", limited(3, {0xC3, 0x28, 0}), std::nullopt,
       "Unable decode data as utf8: invalid utf-8 sequence of 1 bytes from index 0", 7},
      {"incomplete sequence", limited(4, {'a', 0xE2, 0x82, 0}), std::nullopt,
       "Unable decode data as utf8: incomplete utf-8 byte sequence from index 1", 8},
      {"the terminator is not validated", limited(2, {'a', 0xFF}), "a", "", 6},
      {"negative length", limited(-1, {0, 0, 0}), std::nullopt,
       "Insufficient data. Expected 4294967295 bytes, but only 3 left", 4},
  };
  for (const auto& c : cases) {
    ByteCursor cur(c.bytes);
    auto r = read_utf8_text(cur);
    if (c.text) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().to_string();
      EXPECT_EQ(*r, *c.text) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().to_string(), c.error) << c.name;
    }
    EXPECT_EQ(cur.consumed(), c.consumed) << c.name;
  }
}

TEST(ReadList, CountLimitAndElementFailure) {
  auto read_u8 = [](ByteCursor& c) { return c.read_u8(); };
  {
    ByteWriter w;
    w.i32(25000).zeros(25000);
    ByteCursor c(w.data());
    auto r = read_list<std::uint8_t>(c, read_u8);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), 25000u);
  }
  struct Case {
    std::int32_t count;
    std::string error;
  };
  // A negative count is widened to 64 bits with its sign before it is printed, so INT32_MIN shows
  // as 2^64 - 2^31. It then fails the upper limit like any other large count.
  for (const Case& k : {Case{25001, "list of size 25001 is too large"},
                        Case{-1, "list of size 18446744073709551615 is too large"},
                        Case{INT32_MIN, "list of size 18446744071562067968 is too large"},
                        Case{3, "Insufficient data. Expected 1 bytes, but only 0 left"}}) {
    ByteWriter w;
    // Two element bytes follow the count, so a count of 3 passes the limit and fails on its third
    // element, with the element's own error.
    w.i32(k.count).zeros(2);
    ByteCursor c(w.data());
    auto r = read_list<std::uint8_t>(c, read_u8);
    ASSERT_FALSE(r) << k.count;
    EXPECT_EQ(r.error().to_string(), k.error);
  }
}

}  // namespace
}  // namespace trovine
