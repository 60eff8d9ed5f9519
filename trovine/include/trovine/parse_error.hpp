#pragma once
// ReplayParseError: the single error value of the replay parser. Its display
// texts are part of the interface (callers match on "Insufficient data",
// "Crc mismatch" and "Replay is corrupt").

#include <cstdint>
#include <memory>
#include <string>
#include <optional>
#include <variant>

namespace trovine {

class NetworkParseError;
class ReplayParseError;

// The strict UTF-8 validator's report.
struct Utf8Report {
  std::size_t valid_up_to = 0;
  std::optional<std::uint8_t> error_len;  // 1..3; absent when the input ends inside a sequence
  friend bool operator==(const Utf8Report&, const Utf8Report&) = default;
};

namespace parse_error {
struct SectionFailure {
  std::int32_t offset = 0;
  const char* section = "";  // static text
  std::shared_ptr<const ReplayParseError> inner;
};
struct InvalidUtf8 { Utf8Report report; };
struct TextTooLong { std::int32_t length = 0; };
struct DataTruncated { std::int32_t expected = 0; std::int32_t left = 0; };
struct UnknownPropertyKind { std::string kind; };
struct ChecksumMismatch { std::uint32_t stored = 0; std::uint32_t computed = 0; };
struct CorruptSection {
  std::shared_ptr<const ReplayParseError> inner;
  std::string section;
};
struct ListTooLong { std::uint64_t count = 0; };
struct FrameFailure { std::shared_ptr<const NetworkParseError> error; };
}  // namespace parse_error

using ReplayParseErrorVariant =
    std::variant<parse_error::SectionFailure, parse_error::InvalidUtf8, parse_error::TextTooLong,
                 parse_error::DataTruncated, parse_error::UnknownPropertyKind, parse_error::ChecksumMismatch,
                 parse_error::CorruptSection, parse_error::ListTooLong, parse_error::FrameFailure>;

class ReplayParseError {
 public:
  enum class Kind : std::uint8_t {
    SectionFailure,
    InvalidUtf8,
    TextTooLong,
    DataTruncated,
    UnknownPropertyKind,
    ChecksumMismatch,
    CorruptSection,
    ListTooLong,
    FrameFailure
  };

  ReplayParseError() : v_(parse_error::DataTruncated{}) {}
  ReplayParseError(ReplayParseErrorVariant v) : v_(std::move(v)) {}

  static ReplayParseError section(const char* section, std::int32_t offset, ReplayParseError inner);
  static ReplayParseError truncated(std::int64_t expected, std::uint64_t left);
  static ReplayParseError from_network(NetworkParseError error);

  Kind kind() const noexcept { return static_cast<Kind>(v_.index()); }
  const ReplayParseErrorVariant& variant() const noexcept { return v_; }

  // The display text, nested section contexts outermost first.
  std::string to_string() const;

 private:
  ReplayParseErrorVariant v_;
};

std::string utf8_report_text(const Utf8Report& report);

}  // namespace trovine
