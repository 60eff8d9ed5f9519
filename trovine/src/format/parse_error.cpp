/*
 * Builds the nested parse errors and turns them into text. A section failure owns its cause
 * through a shared pointer, so wrapped errors form a chain from the outermost section to the
 * original fault. Printing walks that chain, writes one prefix per section and ends with the
 * message of the innermost error.
 */
#include "trovine/parse_error.hpp"

#include <string>

#include "network/errors.hpp"

namespace trovine {

// The inner error is held by pointer because an error cannot contain another of its own type by
// value. It is const, so copies of the outer error can share it.
ReplayParseError ReplayParseError::section(const char* section, std::int32_t offset, ReplayParseError inner) {
  return ReplayParseError(parse_error::SectionFailure{
      offset, section, std::make_shared<const ReplayParseError>(std::move(inner))});
}

ReplayParseError ReplayParseError::truncated(std::int64_t expected, std::uint64_t left) {
  // Both values print as signed 32-bit numbers; `left` is the low 32 bits of the remaining count.
  return ReplayParseError(parse_error::DataTruncated{static_cast<std::int32_t>(expected),
                                                     static_cast<std::int32_t>(static_cast<std::uint32_t>(left))});
}

// The network decoder's error is kept whole, and its own to_string supplies the text later.
ReplayParseError ReplayParseError::from_network(NetworkParseError error) {
  return ReplayParseError(parse_error::FrameFailure{std::make_shared<const NetworkParseError>(std::move(error))});
}

std::string utf8_report_text(const Utf8Report& report) {
  // With a length, the bytes are wrong: "abc" followed by 0xFF gives index 3 and length 1. Without
  // one, the input stopped inside a sequence, as when "abc" is followed by a lone 0xE2.
  if (report.error_len) {
    return "invalid utf-8 sequence of " + std::to_string(*report.error_len) + " bytes from index " +
           std::to_string(report.valid_up_to);
  }
  return "incomplete utf-8 byte sequence from index " + std::to_string(report.valid_up_to);
}

namespace {

void append_text(std::string& out, const ReplayParseError& error) {
  // Nested section failures are iterated rather than recursed into, so an
  // error of any depth prints without growing the stack.
  const ReplayParseError* e = &error;
  // For example, a truncation of 4 against 2 bytes inside "levels" at offset 20 prints "Could not
  // decode replay levels at offset (20): Insufficient data. Expected 4 bytes, but only 2 left".
  while (true) {
    const auto& v = e->variant();
    if (const auto* s = std::get_if<parse_error::SectionFailure>(&v)) {
      out += "Could not decode replay ";
      out += s->section;
      out += " at offset (" + std::to_string(s->offset) + "): ";
      // A section failure without a cause ends the text after its own prefix.
      if (!s->inner) return;
      e = s->inner.get();
      continue;
    }
    // A kind without a branch below still compiles but adds no text, so a new kind needs its own
    // branch. Section failures never get here, as the loop has handled them.
    std::visit(
        [&](const auto& k) {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, parse_error::InvalidUtf8>) {
            out += "Unable decode data as utf8: " + utf8_report_text(k.report);
          } else if constexpr (std::is_same_v<K, parse_error::TextTooLong>) {
            out += "Text of size " + std::to_string(k.length) + " is too large";
          } else if constexpr (std::is_same_v<K, parse_error::DataTruncated>) {
            // Sizes as the file's words hold them: a length word of
            // 0xFFFFFFFF reads as 4294967295 bytes, not as -1.
            out += "Insufficient data. Expected " + std::to_string(static_cast<std::uint32_t>(k.expected)) +
                   " bytes, but only " + std::to_string(static_cast<std::uint32_t>(k.left)) + " left";
          } else if constexpr (std::is_same_v<K, parse_error::UnknownPropertyKind>) {
            out += "Did not expect a property of: " + k.kind;
          } else if constexpr (std::is_same_v<K, parse_error::ChecksumMismatch>) {
            out += "Crc mismatch. Expected " + std::to_string(k.stored) + " but received " + std::to_string(k.computed);
          } else if constexpr (std::is_same_v<K, parse_error::CorruptSection>) {
            // The section's own failure travels inside this error but is not printed.
            out += "Failed to parse " + k.section + " and crc check failed. Replay is corrupt";
          } else if constexpr (std::is_same_v<K, parse_error::ListTooLong>) {
            out += "list of size " + std::to_string(k.count) + " is too large";
          } else if constexpr (std::is_same_v<K, parse_error::FrameFailure>) {
            if (k.error) out += k.error->to_string();
          }
        },
        v);
    return;
  }
}

}  // namespace

std::string ReplayParseError::to_string() const {
  std::string out;
  append_text(out, *this);
  return out;
}

}  // namespace trovine
