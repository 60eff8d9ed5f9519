/*
 * Makes arbitrary bytes fit to show in a message: lossy_utf8 turns them into valid UTF-8, and
 * in_quotes builds on that result to step through whole characters, replace quotes and ASCII
 * control characters, and cut long text.
 */
#include "corvane/text/message_text.hpp"

#include <cstdint>
#include <span>

#include "trovine/text_encoding.hpp"

namespace corvane::text {

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  auto rest = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  while (!rest.empty()) {
    trovine::Utf8Report report;
    if (trovine::validate_utf8(rest, report)) {
      out.append(reinterpret_cast<const char*>(rest.data()), rest.size());
      break;
    }
    out.append(reinterpret_cast<const char*>(rest.data()), report.valid_up_to);
    out.append("\xEF\xBF\xBD");
    // Without an error length the whole remainder is skipped, so a single U+FFFD stands for it and
    // the loop ends.
    const std::size_t skip = report.valid_up_to + (report.error_len ? *report.error_len : rest.size() - report.valid_up_to);
    rest = rest.subspan(skip);
  }
  return out;
}

std::string in_quotes(std::string_view text) {
  const std::string clean = lossy_utf8(text);
  std::string out = "\"";
  std::size_t chars = 0;
  for (std::size_t at = 0; at < clean.size();) {
    // Tested before a character is added, so text of exactly kMaxQuotedChars characters gets no
    // ellipsis.
    if (chars == kMaxQuotedChars) {
      out.append("\xE2\x80\xA6");  // …
      break;
    }
    const auto lead = static_cast<unsigned char>(clean[at]);
    // The text is valid UTF-8 now: the lead byte gives the length.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (lead == '"') {
      out.push_back('\'');
    } else if (lead < 0x20 || lead == 0x7F) {
      out.push_back('?');
    } else {
      out.append(clean, at, length);
    }
    at += length;
    ++chars;
  }
  out.push_back('"');
  return out;
}

}  // namespace corvane::text
