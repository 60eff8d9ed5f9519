#pragma once
// The low-level text rules behind the debug text: float formatting, the
// quoted-text escapes and the code point classes they rely on.

#include <cstdint>
#include <string>
#include <string_view>

namespace trovine::text_rules {

// True for a code point that the quoted-text form writes as \u{hex}: one that
// extends the preceding grapheme, or one that is not printable.
bool code_point_escaped(char32_t cp) noexcept;

// Float rules: the debug form ("1.0", "1e16") and the plain form ("1", digits only).
void append_debug_float(std::string& out, float v);
void append_plain_float(std::string& out, float v);

// The quoted-text form of a UTF-8 text; bytes that are not valid UTF-8 print
// as \u{fffd}, one per maximal invalid subsequence.
void append_quoted_text(std::string& out, std::string_view text);

}  // namespace trovine::text_rules
