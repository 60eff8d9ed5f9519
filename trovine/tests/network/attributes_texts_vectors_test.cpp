/*
 * Checks the readers for vectors, rotations and texts, which are called directly here and not
 * through an attribute kind. The tests write raw bits, or use the writer's own helpers, then
 * compare the decoded value and the reader's final position. The failure cases also fix how far
 * the reader has moved when a value cannot be read, which for vectors and texts is just past the
 * size or length.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>

#include "attributes_test_support.hpp"

namespace trovine {
namespace {

using test::BitWriter;

// When fifth is set and true, size is size_field + 16; otherwise size equals size_field. An empty
// fifth means that no bit is written, so a decoder that expects one would read into the first
// component.
struct VectorCase {
  const char* what;
  std::int32_t net;
  std::uint32_t size_field;        // the first four bits
  std::optional<bool> fifth;       // the extra size bit, when one is due
  unsigned size;                   // the resulting size
};

// The size field: a fifth bit is read only while v + 16 stays below the limit
// (20 before net version 7, 22 from it).
TEST(AttributesVectors, SizeFieldAndLimitByNetVersion) {
  const VectorCase cases[] = {
      {"net 6, v 3 takes a fifth bit (clear)", 6, 3, false, 3},
      {"net 6, v 3 takes a fifth bit (set)", 6, 3, true, 19},
      {"net 6, v 4 takes none", 6, 4, std::nullopt, 4},
      {"net 7, v 5 takes a fifth bit", 7, 5, true, 21},
      {"net 7, v 6 takes none", 7, 6, std::nullopt, 6},
      {"net 0, v 15 takes none", 0, 15, std::nullopt, 15},
  };
  for (const auto& c : cases) {
    BitWriter w;
    w.bits(c.size_field, 4);
    if (c.fifth) w.bit(*c.fifth);
    // A component is size + 2 bits wide and stored with 2 << size added. For size 3 that is 5 bits
    // and a bias of 16, so the stored 17, 15 and 0 decode to 1, -1 and -16.
    const unsigned width = c.size + 2;
    // Components bias+1, bias-1 (so +1, -1) and 0 (so -bias).
    const std::uint64_t bias = std::uint64_t{2} << c.size;
    w.bits(bias + 1, width).bits(bias - 1, width).bits(0, width);
    BitReader r(w.span());
    const auto v = decode_vector3i(r, c.net);
    ASSERT_TRUE(v) << c.what;
    EXPECT_EQ(*v, (Vector3i{1, -1, -static_cast<std::int32_t>(bias)})) << c.what;
    EXPECT_EQ(r.bit_position(), w.bit_count()) << c.what;
  }
}

TEST(AttributesVectors, SizeFourWithZeroBitsIsMinus32) {
  BitWriter w;
  // Size 4 gives 6-bit components and a bias of 32, hence 4 + 3 * 6 = 22 bits. The net version
  // matters: at 7 a fifth size bit would be read, since 4 + 16 is below 22.
  w.bits(4, 4).bits(0, 18);
  BitReader r(w.span());
  EXPECT_EQ(decode_vector3i(r, 6), (Vector3i{-32, -32, -32}));
  EXPECT_EQ(r.bit_position(), 22u);
}

TEST(AttributesVectors, MissingComponentsReadNothingButTheSize) {
  BitWriter w;
  w.bits(10, 4).bits(0, 28);  // size 10 (no fifth bit at net 7) needs 36 component bits
  BitReader r(w.span());
  EXPECT_FALSE(decode_vector3i(r, 7));
  // The room for all three components is checked before the first is read, so the 28 bits stay
  // available even though two components would fit.
  EXPECT_EQ(r.bit_position(), 4u);
  EXPECT_EQ(r.remaining_bits(), 28u);

  BitReader empty{std::span<const std::uint8_t>{}};
  EXPECT_FALSE(decode_vector3i(empty, 7));
}

TEST(AttributesVectors, WriterRoundTripsExtremesAndHundredths) {
  for (std::int32_t net : {0, 7}) {
    // The largest size is 21 from net version 7 and 19 before it, so the bias is 1 << 22 or 1 <<
    // 20. The smallest value is minus the bias, stored as 0, and the largest is the bias minus 1.
    const std::int32_t max = net >= 7 ? (1 << 22) - 1 : (1 << 20) - 1;
    for (const Vector3i& v : {Vector3i{0, 0, 0}, Vector3i{max, -max - 1, 7}, Vector3i{150, -250, 0}}) {
      BitWriter w;
      // The marker is read back after the vector, which fails if the decoder stops early or late.
      w.vector3i(v, net).bits(0b101, 3);
      BitReader r(w.span());
      EXPECT_EQ(decode_vector3i(r, net), v);
      EXPECT_EQ(r.read_bits(3), 0b101u);
    }
  }
  BitWriter w;
  w.vector3i({150, -250, 0}, 7);
  BitReader r(w.span());
  // The float form is the integer form divided by 100.
  EXPECT_EQ(decode_vector3f(r, 7), (Vector3f{1.5f, -2.5f, 0.0f}));
}

TEST(AttributesVectors, RotationPartsArePresentOrAbsent) {
  BitWriter w;
  // Each part is a presence bit followed, if set, by a signed byte: 9 + 1 + 9 = 19 bits. 0x80 and
  // 0x7F are the two ends of the signed range.
  w.bit(true).u8(0x80).bit(false).bit(true).u8(0x7F);
  BitReader r(w.span());
  EXPECT_EQ(decode_rotation(r), (Rotation{-128, std::nullopt, 127}));
  EXPECT_EQ(r.bit_position(), 19u);

  BitWriter cut;
  // Even with the last byte padded, only 7 bits follow the presence bit, one fewer than the part
  // needs.
  cut.bit(true).bits(0, 6);
  BitReader c(cut.span());
  EXPECT_FALSE(decode_rotation(c));
}

// Far from the end of the data the three parts come from one load; near the
// end each is read with its checks. Every combination of present parts reads
// alike both ways, at every bit offset within a byte.
TEST(AttributesVectors, RotationsReadAlikeFarFromAndNearTheEnd) {
  // The bits of present select yaw, pitch and roll. With 0 the rotation is three clear bits, and
  // with 7 it is 27 bits.
  for (unsigned present = 0; present < 8; ++present) {
    Rotation expected;
    if (present & 1) expected.yaw = std::int8_t{-128};
    if (present & 2) expected.pitch = std::int8_t{-1};
    if (present & 4) expected.roll = std::int8_t{127};
    for (unsigned lead = 0; lead < 8; ++lead) {
      for (const std::size_t tail : {std::size_t{0}, std::size_t{8}}) {
        BitWriter w;
        w.bits(0, lead).rotation(expected);
        const std::uint64_t end = w.bit_count();
        // Set bits would look like present parts if the decoder took them for its own.
        w.fill(0xFF, tail);  // what follows must stay unread
        BitReader r(w.span());
        ASSERT_TRUE(r.skip_bits(lead));
        EXPECT_EQ(decode_rotation(r), expected) << present << ", lead " << lead << ", tail " << tail;
        EXPECT_EQ(r.bit_position(), end) << present << ", lead " << lead << ", tail " << tail;
      }
    }
  }
}

struct TextResult {
  Result<std::string, AttributeDecodeError> text;
  std::uint64_t consumed;
};

// Returns the text or error with the bits consumed. byte_limit must not exceed the size of the
// data, because resize would otherwise append zero bytes.
TextResult read_text(const BitWriter& w, std::optional<std::size_t> byte_limit = std::nullopt) {
  std::vector<std::uint8_t> data = w.bytes();
  if (byte_limit) data.resize(*byte_limit);
  BitReader r(data);
  std::array<std::uint8_t, kAttributeScratchSize> scratch{};
  auto t = decode_text(r, scratch);
  return {std::move(t), r.bit_position()};
}

TEST(AttributesTexts, LengthsAndEncodings) {
  struct Case {
    const char* what;
    std::function<void(BitWriter&)> write;
    std::string expected;
    std::uint64_t consumed;
  };
  // A positive length counts single bytes and a negative one counts two-byte units, both including
  // the terminator. So "h", an accented letter and a surrogate pair make 4 units plus 1, or 32 + 5
  // * 16 bits. Both limits come to 1024 bytes: 1023 characters plus one, or 511 units plus one.
  // Results are UTF-8, with an unpaired surrogate replaced by U+FFFD.
  const Case cases[] = {
      {"length 0", [](BitWriter& w) { w.i32(0); }, "", 32},
      {"length 1: only the terminator", [](BitWriter& w) { w.i32(1).u8(0); }, "", 40},
      {"length -1: only the two-byte terminator", [](BitWriter& w) { w.i32(-1).u16(0); }, "", 48},
      {"Windows-1252 upper half", [](BitWriter& w) { w.text("\x80 caf\xE9"); }, "\xE2\x82\xAC caf\xC3\xA9", 32 + 7 * 8},
      {"the terminator byte is dropped whatever it is", [](BitWriter& w) { w.i32(3).u8('a').u8('b').u8('c'); }, "ab", 56},
      {"UTF-16 with a surrogate pair", [](BitWriter& w) { w.text_utf16(u"h\xE9\U0001F600"); },
       "h\xC3\xA9\xF0\x9F\x98\x80", 32 + 5 * 16},
      {"UTF-16 unpaired surrogate", [](BitWriter& w) { w.text_utf16(std::u16string(1, char16_t(0xD800)) + u"x"); },
       "\xEF\xBF\xBDx", 32 + 3 * 16},
      {"1024 bytes is the largest", [](BitWriter& w) { w.text(std::string(1023, 'q')); }, std::string(1023, 'q'),
       32 + 1024 * 8},
      {"-512 units is the largest", [](BitWriter& w) { w.text_utf16(std::u16string(511, u'z')); },
       std::string(511, 'z'), 32 + 1024 * 8},
  };
  for (const auto& c : cases) {
    BitWriter w;
    c.write(w);
    w.bits(1, 1);  // an unaligned tail so nothing depends on ending the data
    const auto r = read_text(w);
    // The message is built only on failure, so error() is not called on a result that holds a
    // text.
    ASSERT_TRUE(r.text) << c.what << ": " << r.text.error().to_string();
    EXPECT_EQ(*r.text, c.expected) << c.what;
    EXPECT_EQ(r.consumed, c.consumed) << c.what;
  }
}

TEST(AttributesTexts, BadLengthsFailWithTooBigStringAfterTheLength) {
  const std::int32_t min = std::numeric_limits<std::int32_t>::min();
  struct Case {
    const char* what;
    std::int32_t length;
    std::size_t bytes_after;  // data bytes following the length
  };
  // A length fails if its byte count is above 1024 or above what is left: -3 means 6 bytes, one
  // more than the 5 present. Doubling -1073741824 gives 2^31, one past the largest int32, so the
  // count must not be computed in 32 signed bits.
  const Case cases[] = {
      {"1025", 1025, 2000},
      {"5 with 3 bytes left", 5, 3},
      {"-513 (1026 bytes)", -513, 2000},
      {"-3 with 5 bytes left", -3, 5},
      {"int32 min: the doubled count overflows", min, 2000},
      {"-1073741824: doubled is exactly 2^31", -1073741824, 2000},
      {"int32 max", std::numeric_limits<std::int32_t>::max(), 8},
  };
  for (const auto& c : cases) {
    BitWriter w;
    w.i32(c.length).fill(0x41, c.bytes_after);
    const auto r = read_text(w);
    ASSERT_FALSE(r.text) << c.what;
    // The error keeps the signed length as it was read, -513 and not 1026.
    EXPECT_EQ(r.text.error(), AttributeDecodeError::too_big_string(c.length)) << c.what;
    EXPECT_EQ(r.consumed, 32u) << c.what << ": only the length is consumed";
  }
}

TEST(AttributesTexts, MissingLengthIsNotEnoughData) {
  BitWriter w;
  w.i32(4);
  // Three of the length's four bytes remain, so there is no length to report and the error is a
  // shortage.
  const auto r = read_text(w, 3);
  ASSERT_FALSE(r.text);
  EXPECT_EQ(r.text.error(), test::not_enough("text string"));
}

}  // namespace
}  // namespace trovine
