/*
 * Checks that BitReader takes fields out of a byte buffer lowest bit first, at any bit offset, and
 * that a checked read which cannot be met leaves the position where it was. Expected values come
 * from hand-written bytes, from a slow reference that picks single bits, or from the test
 * BitWriter, whose output is read back. The bounded read, whose width depends on the value itself,
 * is tested in its checked form, its unchecked form and as a field cut from a peeked word, and the
 * three must agree. Death tests cover unchecked reads past the end where the build guards them.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "bit_writer.hpp"
#include "network/bit_reader.hpp"

namespace trovine {
namespace {

// Reference: one bit at a time, lowest bit of each byte first.
std::uint64_t naive_bits(const std::vector<std::uint8_t>& data, std::uint64_t pos, unsigned n) {
  // The caller must keep pos + n within the data and n at 64 or less, as nothing is checked here.
  // Bit 13, for example, is bit 5 of byte 1.
  std::uint64_t v = 0;
  for (unsigned i = 0; i < n; ++i) {
    const std::uint64_t p = pos + i;
    v |= static_cast<std::uint64_t>((data[p >> 3] >> (p & 7)) & 1u) << i;
  }
  return v;
}

TEST(AttributesBitReader, FieldsAreLeastSignificantBitFirst) {
  const std::vector<std::uint8_t> data = {0b1011'0001, 0b0000'0011};
  BitReader r(data);
  // The first byte is used up as 1, then 000, then 1011, from its low end to its high end.
  EXPECT_EQ(r.read_bits(1), 1u);
  EXPECT_EQ(r.read_bits(3), 0u);
  EXPECT_EQ(r.read_bits(4), 0b1011u);
  // A field spanning no boundary after an aligned start, then the last bits.
  EXPECT_EQ(r.read_bits(2), 0b11u);
  EXPECT_EQ(r.bit_position(), 10u);
  EXPECT_EQ(r.remaining_bits(), 6u);
  EXPECT_EQ(r.read_bits(6), 0u);
  EXPECT_TRUE(r.is_empty());
}

// Random widths at every offset over buffers whose tails are shorter than a
// 64-bit load: the word path and the byte-wise tail must agree with the reference.
TEST(AttributesBitReader, MatchesBitByBitReferenceAtEveryOffsetAndTail) {
  // The seed is fixed, so the size, pos and n in a failure message can be reproduced.
  std::mt19937_64 rng(12345);
  for (std::size_t size : {0u, 1u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 64u}) {
    std::vector<std::uint8_t> data(size);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    for (int round = 0; round < 40; ++round) {
      BitReader r(data);
      std::uint64_t pos = 0;
      // Each round reads until a width exceeds what is left, so it ends on a failed read. Zero
      // widths succeed without moving, which also holds for the empty buffer.
      while (true) {
        const unsigned n = static_cast<unsigned>(rng() % 65);
        const std::uint64_t left = size * 8 - pos;
        // Widths up to 32 go through read_bits and those from 33 to 64 through read_bits64, so
        // both are compared with the same reference.
        if (n <= 32) {
          const auto v = r.read_bits(n);
          if (n > left) {
            ASSERT_FALSE(v.has_value());
            ASSERT_EQ(r.bit_position(), pos) << "a failed read must not move";
            break;
          }
          ASSERT_TRUE(v.has_value());
          ASSERT_EQ(*v, naive_bits(data, pos, n)) << "size " << size << " pos " << pos << " n " << n;
        } else {
          const auto v = r.read_bits64(n);
          if (n > left) {
            ASSERT_FALSE(v.has_value());
            ASSERT_EQ(r.bit_position(), pos);
            break;
          }
          ASSERT_TRUE(v.has_value());
          ASSERT_EQ(*v, naive_bits(data, pos, n)) << "size " << size << " pos " << pos << " n " << n;
        }
        pos += n;
        ASSERT_EQ(r.bit_position(), pos);
        ASSERT_EQ(r.remaining_bits(), size * 8 - pos);
      }
    }
  }
}

TEST(AttributesBitReader, TypedReadsReinterpretTheBits) {
  test::BitWriter w;
  // The single leading bit puts the later fields at bits 1, 33, 65 and 129, so none of them starts
  // on a byte boundary.
  w.bit(true).i32(-2).f32(1.5f).i64(-3).u64(0xFEDCBA9876543210ull);
  BitReader r(w.span());
  EXPECT_EQ(r.read_bit(), true);
  EXPECT_EQ(r.read_i32(), -2);
  EXPECT_EQ(r.read_f32(), 1.5f);
  EXPECT_EQ(r.read_i64(), -3);
  EXPECT_EQ(r.read_u64(), 0xFEDCBA9876543210ull);
}

TEST(AttributesBitReader, ExhaustionAndInvalidWidthsReadNothing) {
  const std::vector<std::uint8_t> data = {0xFF, 0xFF, 0xFF};
  BitReader r(data);
  // 23 of the 24 bits remain, too few for the typed reads below. That the later 23-bit read still
  // returns all ones shows that the failures used up nothing.
  ASSERT_TRUE(r.read_bits(1));
  EXPECT_FALSE(r.read_i32());
  EXPECT_FALSE(r.read_f32());
  EXPECT_FALSE(r.read_u64());
  EXPECT_FALSE(r.read_bits(33)) << "more than 32 bits is not a 32-bit read";
  EXPECT_FALSE(r.read_bits64(65));
  EXPECT_EQ(r.bit_position(), 1u);
  EXPECT_EQ(r.read_bits(0), 0u);
  EXPECT_EQ(r.read_bits(23), 0x7FFFFFu);
  EXPECT_FALSE(r.read_bit());
  EXPECT_EQ(r.read_bits(0), 0u) << "a zero-width read succeeds at the end";

  BitReader empty{std::span<const std::uint8_t>{}};
  EXPECT_FALSE(empty.read_bit());
  EXPECT_EQ(empty.remaining_bits(), 0u);
}

TEST(AttributesBitReader, ReadBytesAlignedAndUnaligned) {
  test::BitWriter w;
  // Three bits and 13 bytes make 107 bits, which fill 14 bytes with 5 bits over. The bytes are
  // therefore read across byte boundaries.
  w.bits(0b101, 3);
  for (int i = 0; i < 13; ++i) w.u8(static_cast<std::uint8_t>(0x10 + i));
  BitReader r(w.span());
  ASSERT_EQ(r.read_bits(3), 0b101u);
  std::array<std::uint8_t, 13> out{};
  ASSERT_TRUE(r.read_bytes(out));
  for (int i = 0; i < 13; ++i) EXPECT_EQ(out[i], 0x10 + i);
  // 5 padding bits remain: not a whole byte.
  std::array<std::uint8_t, 1> one{};
  EXPECT_FALSE(r.read_bytes(one));
  EXPECT_EQ(r.remaining_bits(), 5u);

  const std::vector<std::uint8_t> aligned = {1, 2, 3};
  BitReader a(aligned);
  std::array<std::uint8_t, 4> four{};
  // Four bytes are refused as a whole instead of being filled with the three that exist, so the
  // next read still starts at bit 0.
  EXPECT_FALSE(a.read_bytes(four));
  EXPECT_EQ(a.bit_position(), 0u);
  std::array<std::uint8_t, 3> three{};
  ASSERT_TRUE(a.read_bytes(three));
  EXPECT_EQ(three, (std::array<std::uint8_t, 3>{1, 2, 3}));
}

// One row for a bounded read. `bits` bits give v; if v + 2^bits is below `limit`, one more bit is
// read and, when set, adds 2^bits. `consumed` counts that extra bit too.
struct BoundedCase {
  const char* what;
  unsigned bits;
  std::int64_t limit;
  std::uint32_t low;                 // the first `bits` bits
  std::optional<bool> extra;         // the bit after them, when written
  std::uint32_t expected;
  std::uint64_t consumed;
};

TEST(AttributesBitReader, ReadBoundedTable) {
  // With 9 bits and limit 1023, 510 + 512 = 1022 is below the limit, so the tenth bit is read; 511
  // + 512 = 1023 is not. With 3 bits and limit 14, 5 + 8 = 13 still fits and 6 + 8 = 14 does not.
  const BoundedCase cases[] = {
      {"v < 511 reads one more bit, set", 9, 1023, 510, true, 1022, 10},
      {"v < 511 reads one more bit, clear", 9, 1023, 510, false, 510, 10},
      {"v = 0 reads one more bit", 9, 1023, 0, true, 512, 10},
      {"v = 511 is taken as is", 9, 1023, 511, true, 511, 9},
      {"limit a power of two: never an extra bit", 10, 1024, 1023, true, 1023, 10},
      {"old paint: v < 6 adds 8", 3, 14, 5, true, 13, 4},
      {"old paint: v = 6 stands", 3, 14, 6, true, 6, 3},
      {"zero bits, limit 1: nothing read", 0, 1, 0, true, 0, 0},
      {"zero bits, limit 2: one bit", 0, 2, 0, true, 1, 1},
      {"negative limit: no extra bit", 9, -5, 3, true, 3, 9},
      {"31 bits with a large limit, no overflow", 31, std::int64_t{1} << 40, 0x7FFFFFFF, true, 0xFFFFFFFFu, 32},
  };
  for (const auto& c : cases) {
    test::BitWriter w;
    w.bits(c.low, c.bits);
    // The bit is written even where it must not be read. Set after v = 511, it would turn the
    // result into 1023 if it were taken.
    if (c.extra) w.bit(*c.extra);
    w.bits(0, 7);
    BitReader r(w.span());
    const auto v = r.read_bounded(c.bits, c.limit);
    ASSERT_TRUE(v.has_value()) << c.what;
    EXPECT_EQ(*v, c.expected) << c.what;
    EXPECT_EQ(r.bit_position(), c.consumed) << c.what;

    // The unchecked form, and the field cut from a peeked word behind a flag
    // bit (as the frame decoder reads ids), agree at every bit offset within a byte.
    for (unsigned offset = 0; offset < 8; ++offset) {
      test::BitWriter f;
      f.bits(0, offset).bit(true).bits(c.low, c.bits);
      if (c.extra) f.bit(*c.extra);
      f.bits(0, 7);
      BitReader plain(f.span());
      // Skips the padding and the flag bit, so the field starts at bit 1 to 8 of the data.
      ASSERT_TRUE(plain.skip_bits(offset + 1));
      EXPECT_EQ(plain.read_bounded_unchecked(c.bits, c.limit), c.expected) << c.what << " at " << offset;
      EXPECT_EQ(plain.bit_position(), offset + 1 + c.consumed) << c.what << " at " << offset;
      BitReader flagged(f.span());
      ASSERT_TRUE(flagged.skip_bits(offset));
      // The lowest bit of the peeked word is the next unread bit, here the flag; shifting it out
      // leaves the field at bit 0, as bounded_field expects.
      const std::uint64_t word = flagged.peek_bits();
      EXPECT_EQ(word & 1, 1u) << c.what << " at " << offset;
      const auto field = BitReader::bounded_field(word >> 1, c.bits, c.limit);
      EXPECT_EQ(field.value, c.expected) << c.what << " at " << offset;
      // The width lets a caller working on a peeked word know how far to advance, since
      // bounded_field has no reader to move.
      EXPECT_EQ(field.width, c.consumed) << c.what << " at " << offset;
    }
  }
}

// The bits above a field stay out of it, whatever they hold.
TEST(AttributesBitReader, BoundedFieldIgnoresTheBitsAboveIt) {
  const std::uint64_t ones = ~std::uint64_t{0};
  // The low nine bits are 511, bit 9 is clear and the rest are ones. 511 + 512 reaches the limit,
  // so the width stays 9.
  EXPECT_EQ(BitReader::bounded_field(ones << 10 | 511, 9, 1023).value, 511u);
  EXPECT_EQ(BitReader::bounded_field(ones << 10 | 511, 9, 1023).width, 9u);
  // Here v = 5 and bit 9 is set, giving 5 + 512 = 517; the ones from bit 11 upwards must not show.
  const auto extra = BitReader::bounded_field(ones << 11 | 1 << 9 | 5, 9, 1023);
  EXPECT_EQ(extra.value, 517u);
  EXPECT_EQ(extra.width, 10u);
}

TEST(AttributesBitReader, ReadBoundedRoundTripsThroughTheWriter) {
  // 511 is the one value here written in nine bits. 1000 is written as 488 with the extra bit set,
  // and 1022 is the largest value below the limit.
  for (std::uint32_t v : {0u, 1u, 510u, 511u, 512u, 1000u, 1022u}) {
    test::BitWriter w;
    w.bounded(v, 9, 1023).bits(0x5, 3);
    BitReader r(w.span());
    EXPECT_EQ(r.read_bounded(9, 1023), v);
    EXPECT_EQ(r.read_bits(3), 0x5u) << "the next field follows directly";
  }
}

TEST(AttributesBitReader, ReadBoundedExhaustedReadsNothing) {
  const std::vector<std::uint8_t> two = {0x00, 0x00};
  BitReader r(two);
  ASSERT_TRUE(r.read_bits(8));
  EXPECT_FALSE(r.read_bounded(9, 1023)) << "fewer than 9 bits";
  EXPECT_EQ(r.bit_position(), 8u);

  BitReader s(two);
  ASSERT_TRUE(s.read_bits(7));
  // Exactly 9 bits remain: v = 0 wants a tenth bit that is not there.
  EXPECT_FALSE(s.read_bounded(9, 1023));
  EXPECT_EQ(s.bit_position(), 7u);
  // 0 + 512 is not below 512, so no tenth bit is wanted and the same nine bits are enough.
  EXPECT_EQ(s.read_bounded(9, 512), 0u) << "without the extra bit the 9 bits suffice";
  EXPECT_FALSE(BitReader(two).read_bounded(32, 100)) << "widths above 31 are refused";
}

// In the sanitizer build an unchecked read past the data stops the process;
// up to the last bit it reads normally.
TEST(AttributesBitReader, UncheckedReadsPastTheEndAreCaughtInCheckedBuilds) {
#if defined(TROVINE_CHECKED_BIT_READS)
  // Bit 8 is set and bits 9 to 15 are clear, and the data ends at bit 16.
  const std::vector<std::uint8_t> two = {0xFF, 0x01};
  // Returns a fresh reader for each check, so no check depends on how far an earlier one moved.
  const auto at = [&two](unsigned skip) {
    BitReader r(two);
    r.skip_bits(skip);
    return r;
  };
  EXPECT_EQ(at(9).read_bits_unchecked(7), 0u);
  EXPECT_TRUE(at(8).read_bit_unchecked());
  // Bits 10 to 16 are wanted and bit 16 does not exist. EXPECT_DEATH runs the call in a child
  // process and matches the text against what it wrote to stderr.
  EXPECT_DEATH(at(10).read_bits_unchecked(7), "unchecked read_bits of 7 bits at bit 10 runs past the end");
  EXPECT_DEATH(at(16).read_bit_unchecked(), "unchecked read_bit");
  // The message names 32 bits, not 33: the wide read takes a 32-bit piece first, and that piece
  // already runs past the 16 bits.
  EXPECT_DEATH(at(0).read_bits64_unchecked(33), "unchecked read_bits of 32 bits at bit 0");
  std::uint8_t out[2];
  EXPECT_DEATH(at(1).read_bytes_unchecked(out, 2), "unchecked read_bytes of 16 bits at bit 1");
#else
  // A skip keeps the test visible in the results where the guard is not compiled in, instead of
  // letting it pass with nothing checked.
  GTEST_SKIP() << "unchecked reads are asserted only where TROVINE_CHECKED_BIT_READS is defined (the sanitizer build)";
#endif
}

}  // namespace
}  // namespace trovine
