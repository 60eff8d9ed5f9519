#include "trovine/byte_cursor.hpp"

namespace trovine {

Result<std::uint8_t, ReplayParseError> ByteCursor::read_u8() noexcept { return read_fixed<std::uint8_t>(); }
Result<std::int32_t, ReplayParseError> ByteCursor::read_i32() noexcept { return read_fixed<std::int32_t>(); }
Result<std::uint32_t, ReplayParseError> ByteCursor::read_u32() noexcept { return read_fixed<std::uint32_t>(); }
Result<float, ReplayParseError> ByteCursor::read_f32() noexcept { return read_fixed<float>(); }
Result<std::uint64_t, ReplayParseError> ByteCursor::read_u64() noexcept { return read_fixed<std::uint64_t>(); }

Result<std::span<const std::uint8_t>, ReplayParseError> ByteCursor::peek(std::int64_t count) const noexcept {
  const auto n = static_cast<std::uint64_t>(count);
  if (!has(n)) return unexpected(ReplayParseError::truncated(count, remaining_));
  return std::span<const std::uint8_t>(pos_, static_cast<std::size_t>(n));
}

Result<std::span<const std::uint8_t>, ReplayParseError> ByteCursor::take(std::int64_t count) noexcept {
  auto bytes = peek(count);
  if (bytes) advance(bytes->size());
  return bytes;
}

Result<std::string, ReplayParseError> read_text(ByteCursor& cursor) {
  auto length = cursor.read_i32();
  if (!length) return unexpected(std::move(length).error());
  const std::int32_t n = *length;
  if (static_cast<std::uint32_t>(n) + static_cast<std::uint32_t>(kMaxTextLength) >=
      static_cast<std::uint32_t>(2 * kMaxTextLength + 1)) {
    return unexpected(ReplayParseError(parse_error::TextTooLong{n}));
  }
  if (n >= 0) {
    auto bytes = cursor.take(n);
    if (!bytes) return unexpected(std::move(bytes).error());
    if (n == 0) return std::string();
    return decode_windows1252(bytes->first(bytes->size() - 1));
  }
  auto bytes = cursor.take(2 * static_cast<std::int64_t>(-n));
  if (!bytes) return unexpected(std::move(bytes).error());
  return decode_utf16le(bytes->first(bytes->size() - 2));
}

Result<std::string, ReplayParseError> read_utf8_text(ByteCursor& cursor) {
  auto length = cursor.read_i32();
  if (!length) return unexpected(std::move(length).error());
  auto bytes = cursor.take(*length);
  if (!bytes) return unexpected(std::move(bytes).error());
  if (bytes->empty()) return std::string();
  const auto text = bytes->first(bytes->size() - 1);
  Utf8Report report;
  if (!validate_utf8(text, report)) return unexpected(ReplayParseError(parse_error::InvalidUtf8{report}));
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

Result<std::size_t, ReplayParseError> read_list_count(ByteCursor& cursor) {
  auto raw = cursor.read_i32();
  if (!raw) return unexpected(std::move(raw).error());
  const auto count = static_cast<std::uint64_t>(static_cast<std::int64_t>(*raw));
  if (count > kMaxListCount) return unexpected(ReplayParseError(parse_error::ListTooLong{count}));
  return static_cast<std::size_t>(count);
}

}  // namespace trovine
