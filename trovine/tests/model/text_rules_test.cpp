/*
 * Pins the exact text that floats and quoted strings take in debug output, by comparing calls into
 * debug_text.hpp with tables of literals. Two small wrappers turn appending functions into ones
 * that return a string, so a table row is just an input and its text. The last test feeds seeded
 * random bytes through the quoting and judges the result with a UTF-8 check written here, so that
 * a mistake in the tested decoder cannot hide itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "trovine/debug_text.hpp"

namespace trovine {
namespace {

std::string debug_float(float v) {
  std::string out;
  append_debug_float(out, v);
  return out;
}

std::string quote_text(std::string_view text) {
  std::string out;
  append_quoted_text(out, text);
  return out;
}

TEST(FloatText, DebugForm) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    const char* text;
  };
  // Digits are the shortest that read back as the same float, so 1/3 ends at 0.33333334, and
  // 16777217 prints as 16777216.0 because a float has 24 significant bits. Magnitudes from 0.0001
  // up to, but not including, 1e16 are positional; the nextafter rows sit one float below each
  // bound.
  const Case cases[] = {
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {1.0f, "1.0"},
      {0.5f, "0.5"},
      {-2.5f, "-2.5"},
      {100.0f, "100.0"},
      {0.1f, "0.1"},
      {1.0f / 3.0f, "0.33333334"},
      {0.0001f, "0.0001"},  // the float nearest 0.0001 is inside the positional range
      {std::nextafter(0.0001f, 0.0f), "9.999999e-5"},
      {0.00001f, "1e-5"},
      {0.000015f, "1.5e-5"},
      {-0.000015f, "-1.5e-5"},
      {1e16f, "1e16"},  // the float nearest 1e16 is outside
      {std::nextafter(1e16f, 0.0f), "9999999000000000.0"},
      {1000000000000000.0f, "1000000000000000.0"},
      {9999999.0f, "9999999.0"},
      {16777217.0f, "16777216.0"},
      {92.75f, "92.75"},
      {std::numeric_limits<float>::max(), "3.4028235e38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {std::nanf(""), "NaN"},
      {inf, "inf"},
      {-inf, "-inf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(debug_float(c.value), c.text) << c.text;
    // The second entry point is held to the same table, so the two cannot drift apart.
    std::string f32;
    f32_debug_text(f32, c.value);
    EXPECT_EQ(f32, c.text);
  }
}

TEST(FloatText, PlainForm) {
  struct Case {
    float value;
    const char* text;
  };
  // No row has an exponent or a forced ".0". 1e20f is its shortest digit padded with zeros, not
  // the exact value 100000002004087734272.
  const Case cases[] = {
      {1.0f, "1"},
      {0.5f, "0.5"},
      {0.033f, "0.033"},
      {1e-7f, "0.0000001"},
      {1e20f, "100000000000000000000"},
      {0.0f, "0"},
      {-0.0f, "-0"},
      {-12.25f, "-12.25"},
      {std::nanf(""), "NaN"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(plain_text(c.value), c.text) << c.text;
}

TEST(QuotedText, EscapesAndUnicodeClasses) {
  struct Case {
    std::string in;
    const char* out;
  };
  // The literal is split after \xa0 because the b of "break" is a hex digit and would join the
  // escape. The nul row passes its length, 7, or the string would end at the zero byte.
  const Case cases[] = {
      {"", R"("")"},
      {"plain text ~", R"("plain text ~")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {std::string("nul\0end", 7), R"("nul\0end")"},
      {"it's", R"("it's")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"no\xc2\xa0" "break", R"("no\u{a0}break")"},          // U+00A0 space separator
      {"e\xcc\x81", R"("e\u{301}")"},                         // U+0301 combining acute
      {"zero\xe2\x80\x8bwidth", R"("zero\u{200b}width")"},    // U+200B format
      {"\xef\xbb\xbf", R"("\u{feff}")"},                      // U+FEFF format
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u{2028}\u{2029}")"},  // line and paragraph separators
      {"\xe3\x80\x80", R"("\u{3000}")"},                      // ideographic space
      {"\xcd\xb8", R"("\u{378}")"},                           // unassigned U+0378
      {"\xee\x80\x80", R"("\u{e000}")"},                      // private use
      {"\xf4\x8f\xbf\xbf", R"("\u{10ffff}")"},                // noncharacter, unassigned
      {"\xef\xb8\x8f", R"("\u{fe0f}")"},                      // variation selector extends
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},           // emoji stays
      {"\xe4\xb8\xad", "\"\xe4\xb8\xad\""},                   // CJK stays
      {"J\xc3\xa4ger", "\"J\xc3\xa4ger\""},                   // precomposed letter stays
  };
  for (const Case& c : cases) EXPECT_EQ(quote_text(c.in), c.out) << c.out;
}

TEST(QuotedText, InvalidUtf8PrintsReplacementEscapes) {
  struct Case {
    std::string in;
    const char* out;
  };
  // The number of replacements depends on how far a sequence could still become valid: E4 B8 is a
  // good start and gives one, while ED may not be followed by A0, so ED, A0 and 80 give one each.
  const Case cases[] = {
      {"a\xff" "b", R"("a\u{fffd}b")"},
      {"\xe4\xb8", R"("\u{fffd}")"},                         // truncated sequence: one replacement
      {"\xe4\xb8" "x", R"("\u{fffd}x")"},
      {"\xc0\xaf", R"("\u{fffd}\u{fffd}")"},                 // overlong form
      {"\xed\xa0\x80", R"("\u{fffd}\u{fffd}\u{fffd}")"},     // encoded surrogate
      {"\x80", R"("\u{fffd}")"},
  };
  for (const Case& c : cases) EXPECT_EQ(quote_text(c.in), c.out) << c.out;
}

// Strict UTF-8 check of the test's own, independent of the code under test.
bool valid_utf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // n counts the continuation bytes; 9 marks a byte that cannot lead, such as C0, C1 or F5 and
    // above.
    std::size_t n = b < 0x80 ? 0 : b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : 9;
    // For a multi-byte lead this fails when the last index i + n lies past the end: E4 B8 alone
    // gives 0 + 2 >= 2. For ASCII the added 1 keeps the comparison false.
    if (n == 9 || i + n >= s.size() + (n ? 0 : 1)) return false;
    std::uint32_t cp = n == 0 ? b : n == 1 ? (b & 0x1Fu) : n == 2 ? (b & 0x0Fu) : (b & 0x07u);
    for (std::size_t k = 1; k <= n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    // The smallest code point for each length rejects overlong forms: E0 80 80 decodes to 0, below
    // 0x800.
    const std::uint32_t min[] = {0, 0x80, 0x800, 0x10000};
    if (cp < min[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

TEST(QuotedText, AnyBytesGiveOneLineOfValidUtf8) {
  std::mt19937 rng(12345);
  // Biased towards bytes that start or continue multi-byte sequences.
  const unsigned char pool[] = {0x00, 0x0A, 0x0D, 0x22, 0x5C, 0x41, 0x7F, 0x80, 0x8F, 0xA0,
                                0xBF, 0xC2, 0xCC, 0xDF, 0xE0, 0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  for (int round = 0; round < 20000; ++round) {
    std::string in(rng() % 12, '\0');
    for (char& c : in) {
      c = static_cast<char>(rng() % 3 == 0 ? static_cast<unsigned char>(rng()) : pool[rng() % sizeof pool]);
    }
    const std::string out = quote_text(in);
    ASSERT_TRUE(valid_utf8(out)) << round;
    ASSERT_GE(out.size(), 2u);
    ASSERT_EQ(out.front(), '"');
    ASSERT_EQ(out.back(), '"');
    // Bytes of multi-byte characters are 0x80 or more, so this catches raw ASCII controls, such as
    // a newline that would break the line.
    for (unsigned char c : out) ASSERT_TRUE(c >= 0x20 && c != 0x7F) << round;
  }
}

}  // namespace
}  // namespace trovine
