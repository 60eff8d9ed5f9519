/*
 * Turns text bytes into UTF-8 and checks bytes that should already be UTF-8. Both decoders pass
 * over their input once and send what they can't copy directly through append_utf8, the one place
 * where code points become bytes. Neither decoder reports failure: broken UTF-16 turns into
 * U+FFFD. The validator builds no text and fills its report only when it returns false.
 */
#include "trovine/text_encoding.hpp"

#include <array>

namespace trovine {

// Encodes without checking, so callers must pass neither a surrogate nor a value above 0x10FFFF.
// For example 0x20AC takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

namespace {

// Code points of 0x80..0x9F; the five unassigned bytes keep their own value.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

std::string decode_windows1252(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    // A run of ASCII bytes is the same in UTF-8: appended at once.
    std::size_t end = i;
    while (end < n && bytes[end] < 0x80) ++end;
    out.append(reinterpret_cast<const char*>(bytes.data()) + i, end - i);
    if (end == n) break;
    const std::uint8_t b = bytes[end];
    // Only 0x80..0x9F need the table, hence the offset: byte 0x80 reads entry 0, U+20AC. From 0xA0
    // up the byte is its own code point.
    append_utf8(out, b < 0xA0 ? char32_t{kCp1252High[b - 0x80]} : char32_t{b});
    i = end + 1;
  }
  return out;
}

std::string decode_utf16le(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t i) -> char16_t {
    return static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  };
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < units) {
        const char16_t low = unit(i + 1);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          // The extra increment below skips the low half just used.
          append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
          ++i;
          continue;
        }
      }
      // Only the lone high surrogate is replaced. The unit after it is not consumed and gets
      // decoded by itself in the next round.
      append_utf8(out, 0xFFFD);
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, u);
    }
  }
  if (bytes.size() % 2 != 0) append_utf8(out, 0xFFFD);
  return out;
}

bool validate_utf8(std::span<const std::uint8_t> bytes, Utf8Report& report) noexcept {
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  auto fail = [&](std::optional<std::uint8_t> len) {
    report.valid_up_to = i;
    report.error_len = len;
    return false;
  };
  while (i < n) {
    const std::uint8_t b = bytes[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t width;
    // Narrowed below for four lead bytes: E0 and F0 to refuse overlong forms, ED to refuse
    // surrogates, F4 to refuse values above 0x10FFFF.
    std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      width = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      width = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      width = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return fail(1);
    }
    // Walk the continuation bytes; the report's length is the number of bytes
    // that formed a valid prefix of a sequence before the offending byte.
    for (std::size_t k = 1; k < width; ++k) {
      // Input that ends inside a sequence has no error length, which tells it apart from a wrong
      // byte.
      if (i + k >= n) return fail(std::nullopt);
      const std::uint8_t c = bytes[i + k];
      const std::uint8_t l = (k == 1) ? lo : 0x80;
      const std::uint8_t h = (k == 1) ? hi : 0xBF;
      // For E2 82 41 the third byte fails with k = 2, so the length is 2 and valid_up_to stays at
      // the E2.
      if (c < l || c > h) return fail(static_cast<std::uint8_t>(k));
    }
    i += width;
  }
  return true;
}

}  // namespace trovine
