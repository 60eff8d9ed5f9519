#pragma once
// Texts from outside (paths, names, arguments the page sent) as they appear
// inside the program's messages.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::text {

// Text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Longest part of an outside text that a message quotes; a path of any real
// folder fits, a page's 100 KB argument does not.
inline constexpr std::size_t kMaxQuotedChars = 200;

// The text in double quotes, as messages name a file or an argument: invalid
// UTF-8 replaced, a double quote inside made a single one and control
// characters made '?', so that the quoted part is always one passage on one
// line (the failed-replay report elides quoted passages, and with them the
// user's file names); cut after kMaxQuotedChars characters with an ellipsis.
std::string in_quotes(std::string_view text);

}  // namespace corvane::text
