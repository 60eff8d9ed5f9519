#pragma once
// The forward-only little-endian byte cursor under the replay parser, and the
// format's text and list readers. Every reader returns its value or a
// ReplayParseError without section context; callers add the context.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "trovine/parse_error.hpp"
#include "trovine/result.hpp"
#include "trovine/text_encoding.hpp"

namespace trovine {

class ByteCursor {
 public:
  explicit ByteCursor(std::span<const std::uint8_t> input) noexcept
      : pos_(input.data()), remaining_(input.size()) {}

  std::uint64_t remaining() const noexcept { return remaining_; }
  // Bytes consumed since the start of the input, 32 bits wide; the offset that
  // error contexts show.
  std::uint32_t consumed() const noexcept { return consumed_; }
  std::int32_t offset() const noexcept { return static_cast<std::int32_t>(consumed_); }

  // Fixed-width reads consume exactly their width, or nothing on failure
  // (DataTruncated (width, remaining)).
  Result<std::uint8_t, ReplayParseError> read_u8() noexcept;
  Result<std::int32_t, ReplayParseError> read_i32() noexcept;
  Result<std::uint32_t, ReplayParseError> read_u32() noexcept;
  Result<float, ReplayParseError> read_f32() noexcept;
  Result<std::uint64_t, ReplayParseError> read_u64() noexcept;

  // The next `count` bytes without consuming / consuming them. The count is
  // sign-extended and compared as unsigned, so a negative count always fails
  // with DataTruncated (count, remaining).
  Result<std::span<const std::uint8_t>, ReplayParseError> peek(std::int64_t count) const noexcept;
  Result<std::span<const std::uint8_t>, ReplayParseError> take(std::int64_t count) noexcept;

 private:
  bool has(std::uint64_t n) const noexcept { return remaining_ >= n; }
  void advance(std::uint64_t n) noexcept {
    pos_ += n;
    remaining_ -= n;
    consumed_ += static_cast<std::uint32_t>(n);
  }
  template <class T>
  Result<T, ReplayParseError> read_fixed() noexcept {
    if (!has(sizeof(T))) return unexpected(ReplayParseError::truncated(sizeof(T), remaining_));
    T v;
    std::memcpy(&v, pos_, sizeof(T));  // the format and every supported host are little-endian
    advance(sizeof(T));
    return v;
  }

  const std::uint8_t* pos_;
  std::uint64_t remaining_;
  std::uint32_t consumed_ = 0;
};

// Limits of the format's readers.
inline constexpr std::int32_t kMaxTextLength = 10000;     // limited texts: -10,000..10,000
inline constexpr std::uint64_t kMaxListCount = 25000;     // every counted list

// The limited text: an int32 length n; n >= 0 is Windows-1252 of n bytes, n < 0
// UTF-16LE of 2|n| bytes; the last byte (code unit) is a terminator and is
// dropped whatever its value. The length bytes stay consumed on failure.
Result<std::string, ReplayParseError> read_text(ByteCursor& cursor);
// The same text checked and passed over, not decoded: it fails exactly where
// read_text would (decoding itself never fails).
Result<void, ReplayParseError> skip_text(ByteCursor& cursor);

// The strict UTF-8 text: an int32 length n (no upper limit), n bytes of which
// the first n - 1 must be valid UTF-8.
Result<std::string, ReplayParseError> read_utf8_text(ByteCursor& cursor);
// The same text as a view of the cursor's input, for a reader that only
// compares it or keeps it in a string of its own.
Result<std::string_view, ReplayParseError> read_utf8_view(ByteCursor& cursor);

// The count of a counted list: ListTooLong for a count above 25,000 or negative.
Result<std::size_t, ReplayParseError> read_list_count(ByteCursor& cursor);

// A counted list. `read_element(cursor)` returns Result<T, ReplayParseError>;
// the first element failure ends the list. Storage is reserved up front from
// the count, but never for more elements than the remaining bytes could hold
// at `min_element_size` bytes each.
template <class T, class F>
Result<std::vector<T>, ReplayParseError> read_list(ByteCursor& cursor, F&& read_element,
                                                   std::size_t min_element_size = 1) {
  auto count = read_list_count(cursor);
  if (!count) return unexpected(std::move(count).error());
  std::vector<T> out;
  const std::uint64_t fit = cursor.remaining() / std::max<std::size_t>(min_element_size, 1);
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*count, fit)));
  for (std::size_t i = 0; i < *count; ++i) {
    auto element = read_element(cursor);
    if (!element) return unexpected(std::move(element).error());
    out.push_back(std::move(element).value());
  }
  return out;
}

}  // namespace trovine
