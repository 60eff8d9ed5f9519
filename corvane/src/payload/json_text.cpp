/*
 * Appends JSON strings, integers and floating-point numbers to a string the caller owns. A float
 * is first turned into its shortest round-trip digits and a decimal exponent, then laid out
 * plainly or with an exponent, depending on the range its type is given. In JSON output a
 * non-finite value becomes null, while plain_shortest_f64 spells it out and never uses an
 * exponent.
 */
#include "corvane/payload/json_text.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace corvane {

namespace {

// The shortest round-trip digits of a finite non-zero value and the decimal
// exponent of its first digit: value = 0.d1d2d3... * 10^(exponent + 1).
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// The type matters: 0.1f gives the single digit 1, which it wouldn't after widening to double.
// 1234.5 prints as "1.2345e+03" and becomes digits "12345", exponent 3. Callers handle infinities
// and NaN first, because their text has no exponent to find.
template <class F>
Decimal shortest_decimal(F value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  Decimal d;
  std::size_t i = 0;
  if (text[i] == '-') {
    d.negative = true;
    ++i;
  }
  const std::size_t e = text.find('e');
  for (; i < e; ++i) {
    if (text[i] != '.') d.digits += text[i];
  }
  int exponent = 0;
  // from_chars accepts a minus sign but not a plus, so a plus is stepped over.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  d.exponent = exponent;
  // to_chars never yields trailing zeros in the shortest form but a single
  // digit; trim them anyway so the forms below stay minimal.
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

void append_plain(std::string& out, const Decimal& d) {
  if (d.negative) out += '-';
  const int n = static_cast<int>(d.digits.size());
  // Exponent -3 with digit 5 gives two zeros after the point: 0.005.
  if (d.exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out += d.digits;
    return;
  }
  // All digits lie before the point: "15" with exponent 3 is padded with two zeros to 1500.0. The
  // ".0" keeps the number recognisable as a float.
  if (n <= d.exponent + 1) {
    out += d.digits;
    out.append(static_cast<std::size_t>(d.exponent + 1 - n), '0');
    out += ".0";
    return;
  }
  // "12345" with exponent 3 splits after four digits into 1234.5. At least one digit is left for
  // the fraction, as the case above took the rest.
  out.append(d.digits, 0, static_cast<std::size_t>(d.exponent + 1));
  out += '.';
  out.append(d.digits, static_cast<std::size_t>(d.exponent + 1));
}

// The exponent has a sign but no padding: 1e-7, where to_chars would write 1e-07.
void append_exponent(std::string& out, const Decimal& d) {
  if (d.negative) out += '-';
  out += d.digits[0];
  if (d.digits.size() > 1) {
    out += '.';
    out.append(d.digits, 1);
  }
  out += 'e';
  out += d.exponent < 0 ? '-' : '+';
  out += std::to_string(d.exponent < 0 ? -d.exponent : d.exponent);
}

// Both bounds are inclusive and apply to the first digit's exponent. With append_f64's -5 and 15,
// 0.00001 stays plain and 0.000001 becomes 1e-6.
template <class F>
void append_float(std::string& out, F value, int lowest_plain, int highest_plain) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // Zero has no first significant digit, so it is settled here; -0.0 also compares equal to 0 and
  // needs signbit to keep its sign.
  if (value == 0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  const Decimal d = shortest_decimal(value);
  if (d.exponent >= lowest_plain && d.exponent <= highest_plain) {
    append_plain(out, d);
  } else {
    append_exponent(out, d);
  }
}

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

// Copies stretches that need no escape in one go; `run` marks where the current stretch begins.
// Bytes from 0x80 up pass unchanged, so UTF-8 text stays as it is.
void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would otherwise be negative and be taken for
    // control characters.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text, run);
  out += '"';
}

void append_f32(std::string& out, float value) { append_float(out, value, -6, 12); }

void append_f64(std::string& out, double value) { append_float(out, value, -5, 15); }

void append_u64(std::string& out, std::uint64_t value) {
  // The largest value has 20 digits, so to_chars can't run out of room.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void append_i64(std::string& out, std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Has no exponent form, so the text can be long: 1e300 is written with 301 digits before ".0".
std::string plain_shortest_f64(double value) {
  std::string out;
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  append_plain(out, shortest_decimal(value));
  return out;
}

}  // namespace corvane
