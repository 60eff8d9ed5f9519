/*
 * Reads numbers, byte ranges, length-prefixed texts and list counts from a position that moves
 * through the input. Byte ranges are bounds-checked by peek, and take adds the advance. The texts
 * build on take: the sign of a limited text's length selects its encoding, while the UTF-8 readers
 * validate in place. Failures come back as ReplayParseError values.
 */
#include "trovine/byte_cursor.hpp"

namespace trovine {

Result<std::uint8_t, ReplayParseError> ByteCursor::read_u8() noexcept { return read_fixed<std::uint8_t>(); }
Result<std::int32_t, ReplayParseError> ByteCursor::read_i32() noexcept { return read_fixed<std::int32_t>(); }
Result<std::uint32_t, ReplayParseError> ByteCursor::read_u32() noexcept { return read_fixed<std::uint32_t>(); }
Result<float, ReplayParseError> ByteCursor::read_f32() noexcept { return read_fixed<float>(); }
Result<std::uint64_t, ReplayParseError> ByteCursor::read_u64() noexcept { return read_fixed<std::uint64_t>(); }

Result<std::span<const std::uint8_t>, ReplayParseError> ByteCursor::peek(std::int64_t count) const noexcept {
  // A negative count becomes a huge unsigned number, so the bounds check refuses it along with
  // counts that are merely too large.
  const auto n = static_cast<std::uint64_t>(count);
  if (!has(n)) return unexpected(ReplayParseError::truncated(count, remaining_));
  return std::span<const std::uint8_t>(pos_, static_cast<std::size_t>(n));
}

Result<std::span<const std::uint8_t>, ReplayParseError> ByteCursor::take(std::int64_t count) noexcept {
  auto bytes = peek(count);
  // On failure the position stays put, so the caller's error offset points at the start of the
  // refused range.
  if (bytes) advance(bytes->size());
  return bytes;
}

namespace {

// A limited text's bytes, its terminator included, and whether they are UTF-16LE.
struct TextBytes {
  std::span<const std::uint8_t> bytes;
  bool utf16 = false;
};

Result<TextBytes, ReplayParseError> take_text(ByteCursor& cursor) {
  auto length = cursor.read_i32();
  if (!length) return unexpected(std::move(length).error());
  const std::int32_t n = *length;
  // One unsigned comparison accepts -kMaxTextLength to kMaxTextLength. One below the lower end
  // wraps to 4294967295 and is refused. The smallest 32-bit value is refused too, so negating n
  // below cannot overflow.
  if (static_cast<std::uint32_t>(n) + static_cast<std::uint32_t>(kMaxTextLength) >=
      static_cast<std::uint32_t>(2 * kMaxTextLength + 1)) {
    return unexpected(ReplayParseError(parse_error::TextTooLong{n}));
  }
  // A negative length counts 16-bit units: -5 takes 10 bytes, terminator included.
  auto bytes = n >= 0 ? cursor.take(n) : cursor.take(2 * static_cast<std::int64_t>(-n));
  if (!bytes) return unexpected(std::move(bytes).error());
  return TextBytes{*bytes, n < 0};
}

}  // namespace

Result<std::string, ReplayParseError> read_text(ByteCursor& cursor) {
  auto text = take_text(cursor);
  if (!text) return unexpected(std::move(text).error());
  // A UTF-16 text has a length of at least one unit, so removing the two terminator bytes cannot
  // underflow.
  if (text->utf16) return decode_utf16le(text->bytes.first(text->bytes.size() - 2));
  // A length of zero has no terminator to remove, and size() - 1 would wrap around.
  if (text->bytes.empty()) return std::string();
  return decode_windows1252(text->bytes.first(text->bytes.size() - 1));
}

Result<void, ReplayParseError> skip_text(ByteCursor& cursor) {
  // Skipping shares the length limit and bounds check with read_text, so the cursor ends at the
  // same place either way.
  auto text = take_text(cursor);
  if (!text) return unexpected(std::move(text).error());
  return {};
}

Result<std::string_view, ReplayParseError> read_utf8_view(ByteCursor& cursor) {
  auto length = cursor.read_i32();
  if (!length) return unexpected(std::move(length).error());
  // Here the sign has no encoding meaning: a negative length fails as truncated data.
  auto bytes = cursor.take(*length);
  if (!bytes) return unexpected(std::move(bytes).error());
  if (bytes->empty()) return std::string_view();
  const auto text = bytes->first(bytes->size() - 1);
  Utf8Report report;
  if (!validate_utf8(text, report)) return unexpected(ReplayParseError(parse_error::InvalidUtf8{report}));
  // The view points into the input and is valid only as long as that buffer.
  return std::string_view(reinterpret_cast<const char*>(text.data()), text.size());
}

Result<std::string, ReplayParseError> read_utf8_text(ByteCursor& cursor) {
  auto text = read_utf8_view(cursor);
  if (!text) return unexpected(std::move(text).error());
  return std::string(*text);
}

Result<std::size_t, ReplayParseError> read_list_count(ByteCursor& cursor) {
  auto raw = cursor.read_i32();
  if (!raw) return unexpected(std::move(raw).error());
  // Widening with the sign turns -1 into 18446744073709551615, so the single upper limit also
  // refuses negative counts.
  const auto count = static_cast<std::uint64_t>(static_cast<std::int64_t>(*raw));
  if (count > kMaxListCount) return unexpected(ReplayParseError(parse_error::ListTooLong{count}));
  return static_cast<std::size_t>(count);
}

}  // namespace trovine
