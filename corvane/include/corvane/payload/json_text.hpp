#pragma once
// The text forms of the payload JSON: escaped strings and the shortest
// decimal forms of numbers. Each appends to an output text.

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// A JSON string: quotation mark and backslash escaped, \b \t \n \f \r for
// those control characters, \u00xx (lower-case hex) for the other codes below
// 32; every other byte (solidus, DEL, non-ASCII UTF-8) copied unchanged.
void append_json_string(std::string& out, std::string_view text);

// An f32: null when not finite; otherwise the shortest text that reads back
// as the same f32, plain when the decimal exponent of the first significant
// digit is in [-6, 12] (always with a digit after the point: 3.0, 0.000001,
// -0.0), else exponent form (1e+13, 1.5e+20, 1e-7).
void append_f32(std::string& out, float value);

// An f64: as append_f32 with the shortest f64 text and plain notation for
// exponents in [-5, 15].
void append_f64(std::string& out, double value);

void append_u64(std::string& out, std::uint64_t value);
void append_i64(std::string& out, std::int64_t value);

// The shortest text that reads back as the same f64, always in plain
// notation and with a decimal point (7.0, 0.5, 100000000000000000000.0);
// used where a reading error names a floating-point value.
std::string plain_shortest_f64(double value);

}  // namespace corvane
