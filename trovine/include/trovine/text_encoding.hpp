#pragma once
// Text encodings of the replay format: Windows-1252 and UTF-16LE decoding into
// UTF-8, and the strict UTF-8 validator with its position report.

#include <cstdint>
#include <span>
#include <string>

#include "trovine/parse_error.hpp"

namespace trovine {

// Every byte maps to one character: the five bytes without a printable
// character in the 0x80-0x9F block (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the
// control character of the same value.
std::string decode_windows1252(std::span<const std::uint8_t> bytes);

// Little-endian code units; an unpaired surrogate (and a trailing odd byte)
// becomes U+FFFD. A leading FF FE is not treated as a byte-order mark.
std::string decode_utf16le(std::span<const std::uint8_t> bytes);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
// Returns true when the whole input is valid; otherwise fills the report with
// the length of the valid prefix and the length (1..3) of the invalid
// sequence, which is absent when the input ends inside a sequence.
bool validate_utf8(std::span<const std::uint8_t> bytes, Utf8Report& report) noexcept;

// Appends the UTF-8 form of a scalar value (the caller guarantees it is one).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace trovine
