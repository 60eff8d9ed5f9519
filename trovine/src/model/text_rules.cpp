/*
 * Appends text forms of floats and UTF-8 strings to the end of a caller's string. Both float forms
 * first let append_special_float take NaN, infinities and zeros, then write the sign themselves
 * and pass the magnitude to shortest_digits, whose digits and exponent a positional or exponential
 * writer lays out. The quoted form walks the bytes, handles ASCII in a switch and sends the rest
 * through decode_utf8 and the escaped-range lookup.
 */
#include "model/text_rules.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>

namespace trovine::text_rules {
namespace {

// Both ends are inclusive.
struct CodePointRange {
  char32_t lo;
  char32_t hi;
};

#include "model/unicode_tables.inc"

// The shortest round-trip digits of a finite, non-zero, non-negative float:
// value = 0.d1 d2 ... dn x 10^(exp + 1), i.e. d1.d2...dn x 10^exp.
struct ShortestDigits {
  // Not null-terminated; only the first count entries are set. A float's shortest form needs at
  // most 9 digits, so 16 is enough.
  char digits[16];
  int count = 0;
  int exp = 0;
};

// Splits the scientific form into digits and exponent: 1500 prints as "1.5e+03" and gives digits
// "15", count 2, exp 3.
ShortestDigits shortest_digits(float magnitude) {
  char buf[48];
  auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  ShortestDigits d;
  const char* p = buf;
  const char* end = res.ptr;
  while (p < end && *p != 'e') {
    if (*p != '.' && d.count < static_cast<int>(sizeof d.digits)) d.digits[d.count++] = *p;
    ++p;
  }
  if (p < end) ++p;  // 'e'
  bool neg_exp = false;
  // The sign is consumed by hand because std::from_chars rejects a leading '+'.
  if (p < end && (*p == '+' || *p == '-')) {
    neg_exp = *p == '-';
    ++p;
  }
  int e = 0;
  std::from_chars(p, end, e);
  d.exp = neg_exp ? -e : e;
  return d;
}

void append_positional(std::string& out, const ShortestDigits& d, bool force_fraction) {
  // With digits "15" and exp 3, int_len is 4, so two zeros pad it to "1500". With "125" and exp 1
  // the point falls inside the digits: "12.5".
  if (d.exp >= 0) {
    const int int_len = d.exp + 1;
    const int from_digits = std::min(int_len, d.count);
    out.append(d.digits, static_cast<std::size_t>(from_digits));
    if (int_len > d.count) out.append(static_cast<std::size_t>(int_len - d.count), '0');
    if (d.count > int_len) {
      out.push_back('.');
      out.append(d.digits + int_len, static_cast<std::size_t>(d.count - int_len));
    } else if (force_fraction) {
      out.append(".0");
    }
  } else {
    out.append("0.");
    // For 0.00125 the exponent is -3, so two zeros go between the point and "125".
    out.append(static_cast<std::size_t>(-d.exp - 1), '0');
    out.append(d.digits, static_cast<std::size_t>(d.count));
  }
}

void append_exponential(std::string& out, const ShortestDigits& d) {
  out.push_back(d.digits[0]);
  if (d.count > 1) {
    out.push_back('.');
    out.append(d.digits + 1, static_cast<std::size_t>(d.count - 1));
  }
  out.push_back('e');
  char buf[16];
  auto res = std::to_chars(buf, buf + sizeof buf, d.exp);
  out.append(buf, res.ptr);
}

// NaN, infinities and zeros, shared by both float forms; false when v is none of them.
bool append_special_float(std::string& out, float v, bool debug_form) {
  if (std::isnan(v)) {
    out.append("NaN");
    return true;
  }
  if (std::isinf(v)) {
    out.append(v < 0 ? "-inf" : "inf");
    return true;
  }
  // Negative zero also compares equal to zero, so only signbit can tell it apart.
  if (v == 0.0f) {
    if (std::signbit(v)) out.push_back('-');
    out.append(debug_form ? "0.0" : "0");
    return true;
  }
  return false;
}

void append_hex_escape(std::string& out, char32_t cp) {
  char buf[16];
  auto res = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint32_t>(cp), 16);
  out.append("\\u{");
  out.append(buf, res.ptr);
  out.push_back('}');
}

// Length of a valid UTF-8 sequence starting at s[i] and its code point, or the
// length of the maximal invalid subsequence (at least 1) with valid = false.
struct Decoded {
  std::size_t length;
  char32_t cp;
  bool valid;
};

// Needs i < s.size(). An ASCII byte comes back as invalid, so the caller must handle those first.
Decoded decode_utf8(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    // These tighter second-byte bounds reject overlong forms (E0, F0), surrogates (ED) and values
    // above U+10FFFF (F4).
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {1, 0, false};
  }
  std::size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= s.size()) return {k, 0, false};
    const auto b = static_cast<unsigned char>(s[i + k]);
    // The offending byte is left out of the length and gets decoded afresh: E2 82 41 yields one
    // invalid run of 2, then 'A'.
    if (b < lo || b > hi) return {k, 0, false};
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  return {k, cp, true};
}

}  // namespace

bool code_point_escaped(char32_t cp) noexcept {
  const CodePointRange* first = kEscapedRanges;
  const CodePointRange* last = kEscapedRanges + kEscapedRangeCount;
  // First range whose upper end is not below cp.
  const CodePointRange* it =
      std::lower_bound(first, last, cp, [](const CodePointRange& r, char32_t c) { return r.hi < c; });
  // The binary search relies on the table being sorted and free of overlaps.
  return it != last && it->lo <= cp;
}

void append_debug_float(std::string& out, float v) {
  if (append_special_float(out, v, true)) return;
  if (std::signbit(v)) out.push_back('-');
  const float magnitude = std::fabs(v);
  const ShortestDigits d = shortest_digits(magnitude);
  // Outside this range the exponent form is used, so 1e16 prints as "1e16", not as 17 digits.
  if (magnitude >= 0.0001f && magnitude < 1e16f) {
    append_positional(out, d, true);
  } else {
    append_exponential(out, d);
  }
}

void append_plain_float(std::string& out, float v) {
  if (append_special_float(out, v, false)) return;
  if (std::signbit(v)) out.push_back('-');
  // There is no exponent form here, so 1e20 is written as a 1 and twenty zeros.
  append_positional(out, shortest_digits(std::fabs(v)), false);
}

void append_quoted_text(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '\0': out.append("\\0"); break;
        case '\t': out.append("\\t"); break;
        case '\r': out.append("\\r"); break;
        case '\n': out.append("\\n"); break;
        case '\\': out.append("\\\\"); break;
        case '"': out.append("\\\""); break;
        default:
          if (c < 0x20 || c == 0x7F) {
            append_hex_escape(out, c);
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    const Decoded d = decode_utf8(text, i);
    if (!d.valid) {
      append_hex_escape(out, 0xFFFD);
    } else if (code_point_escaped(d.cp)) {
      append_hex_escape(out, d.cp);
    } else {
      out.append(text.substr(i, d.length));
    }
    // The length is at least 1 even for invalid input, so the loop always advances.
    i += d.length;
  }
  out.push_back('"');
}

}  // namespace trovine::text_rules
