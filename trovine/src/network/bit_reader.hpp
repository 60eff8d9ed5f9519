#pragma once
// BitReader: a little-endian bit stream over borrowed bytes. Within each byte
// the least significant bit comes first, bytes in order; an n-bit field's first
// bit read is its lowest bit.
//
// Every checked read either returns the value and advances, or returns nothing
// and leaves the position unchanged; no read ever touches a byte past the end.
// The hot paths are inline: where at least 8 bytes remain from the current byte
// a read is one unaligned 64-bit load, a shift and a mask; near the end the
// remaining bytes are gathered one by one.
//
// With TROVINE_CHECKED_BIT_READS defined (the sanitizer build defines it) every
// unchecked read asserts that it stays within the data, and a caller that
// skipped its has_bits check stops the process with a message.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#if defined(TROVINE_CHECKED_BIT_READS)
#include <cstdio>
#include <cstdlib>
#endif

namespace trovine {

#if defined(TROVINE_CHECKED_BIT_READS)
namespace detail {
[[noreturn]] inline void bit_read_overrun(const char* read, std::uint64_t position, std::uint64_t wanted,
                                          std::uint64_t total) noexcept {
  std::fprintf(stderr,
               "trovine: unchecked %s of %llu bits at bit %llu runs past the end of the data (%llu bits)\n", read,
               static_cast<unsigned long long>(wanted), static_cast<unsigned long long>(position),
               static_cast<unsigned long long>(total));
  std::abort();
}
}  // namespace detail
#define TROVINE_ASSERT_BITS(read, n) \
  ((n) <= total_bits_ - pos_ ? void(0) : ::trovine::detail::bit_read_overrun((read), pos_, (n), total_bits_))
#else
#define TROVINE_ASSERT_BITS(read, n) ((void)0)
#endif

class BitReader {
 public:
  BitReader() = default;
  explicit BitReader(std::span<const std::uint8_t> data) noexcept
      : data_(data.data()),
        size_(data.size()),
        total_bits_(static_cast<std::uint64_t>(data.size()) * 8),
        full_load_end_(data.size() >= 8 ? static_cast<std::uint64_t>(data.size() - 7) * 8 : 0) {}

  // Bits consumed so far, counted from the first byte.
  std::uint64_t bit_position() const noexcept { return pos_; }
  std::uint64_t remaining_bits() const noexcept { return total_bits_ - pos_; }
  bool has_bits(std::uint64_t n) const noexcept { return n <= total_bits_ - pos_; }
  bool is_empty() const noexcept { return pos_ == total_bits_; }

  // n in 0..32: the next n bits as an unsigned number. n above 32 yields nothing.
  std::optional<std::uint32_t> read_bits(unsigned n) noexcept {
    if (n > 32 || !has_bits(n)) return std::nullopt;
    return read_bits_unchecked(n);
  }

  // n in 0..64: the next n bits as an unsigned 64-bit number.
  std::optional<std::uint64_t> read_bits64(unsigned n) noexcept {
    if (n > 64 || !has_bits(n)) return std::nullopt;
    return read_bits64_unchecked(n);
  }

  std::optional<bool> read_bit() noexcept {
    if (pos_ >= total_bits_) return std::nullopt;
    return read_bit_unchecked();
  }

  std::optional<std::uint8_t> read_u8() noexcept {
    if (!has_bits(8)) return std::nullopt;
    return static_cast<std::uint8_t>(read_bits_unchecked(8));
  }
  std::optional<std::uint32_t> read_u32() noexcept { return read_bits(32); }
  std::optional<std::int32_t> read_i32() noexcept {
    if (!has_bits(32)) return std::nullopt;
    return static_cast<std::int32_t>(read_bits_unchecked(32));
  }
  std::optional<float> read_f32() noexcept {
    if (!has_bits(32)) return std::nullopt;
    return std::bit_cast<float>(read_bits_unchecked(32));
  }
  std::optional<std::uint64_t> read_u64() noexcept { return read_bits64(64); }
  std::optional<std::int64_t> read_i64() noexcept {
    if (!has_bits(64)) return std::nullopt;
    return static_cast<std::int64_t>(read_bits64_unchecked(64));
  }

  // Reads `bits` bits as v; when v + 2^bits < limit, reads one more bit and adds
  // 2^bits when it is set. With bits = floor(log2(limit)) the result lies in
  // 0 .. limit - 1. Computed in 64-bit, so any limit (a negative one included:
  // then no extra bit is read) is safe. `bits` must be 0..31, otherwise nothing
  // is returned. When the data ends in between, nothing is read at all.
  std::optional<std::uint32_t> read_bounded(unsigned bits, std::int64_t limit) noexcept {
    if (bits > 31 || !has_bits(bits)) return std::nullopt;
    const std::uint64_t start = pos_;
    const std::uint64_t v = read_bits_unchecked(bits);
    const std::uint64_t high = std::uint64_t{1} << bits;
    if (static_cast<std::int64_t>(v + high) < limit) {
      if (pos_ >= total_bits_) {
        pos_ = start;
        return std::nullopt;
      }
      if (read_bit_unchecked()) return static_cast<std::uint32_t>(v + high);
    }
    return static_cast<std::uint32_t>(v);
  }

  // The bits from the current position on, the next one lowest; at least 57
  // of them are the data's (zero past its end). With skip_bits_unchecked, a
  // run of short fields is cut out of one load.
  std::uint64_t peek_bits() const noexcept { return load_word() >> (pos_ & 7); }
  void skip_bits_unchecked(unsigned n) noexcept {
    TROVINE_ASSERT_BITS("skip_bits", n);
    pos_ += n;
  }

  // A bounded field (see read_bounded) at the bottom of `word`, such as the
  // bits of peek_bits(): its value and the number of bits it takes, `bits` or
  // one more. `bits` must be 0..31.
  struct BoundedField {
    std::uint32_t value = 0;
    unsigned width = 0;
  };
  static BoundedField bounded_field(std::uint64_t word, unsigned bits, std::int64_t limit) noexcept {
    const std::uint64_t high = std::uint64_t{1} << bits;
    std::uint64_t v = word & (high - 1);
    unsigned width = bits;
    if (static_cast<std::int64_t>(v + high) < limit) {
      if ((word >> bits) & 1) v += high;
      ++width;
    }
    return {static_cast<std::uint32_t>(v), width};
  }

  // read_bounded for a caller that checked has_bits(bits + 1), so that the
  // extra bit is there whenever it is wanted; `bits` must be 0..31.
  std::uint32_t read_bounded_unchecked(unsigned bits, std::int64_t limit) noexcept {
    TROVINE_ASSERT_BITS("read_bounded", std::uint64_t{bits} + 1);
    const BoundedField field = bounded_field(peek_bits(), bits, limit);
    pos_ += field.width;
    return field.value;
  }

  // Reads out.size() bytes of 8 bits each; false (nothing read) when too few remain.
  bool read_bytes(std::span<std::uint8_t> out) noexcept {
    const std::size_t n = out.size();
    if (n > (total_bits_ - pos_) / 8) return false;
    read_bytes_unchecked(out.data(), n);
    return true;
  }
  bool read_bytes(std::size_t n, std::uint8_t* out) noexcept { return read_bytes(std::span<std::uint8_t>(out, n)); }

  // Skips n bits; false (nothing skipped) when too few remain.
  bool skip_bits(std::uint64_t n) noexcept {
    if (!has_bits(n)) return false;
    pos_ += n;
    return true;
  }

  // The unchecked forms require has_bits(n) beforehand (they never read past
  // the end of the data even then, but the result would be meaningless).
  std::uint32_t read_bits_unchecked(unsigned n) noexcept {
    TROVINE_ASSERT_BITS("read_bits", n);
    const std::uint64_t word = load_word();
    const unsigned shift = static_cast<unsigned>(pos_ & 7);
    pos_ += n;
    return static_cast<std::uint32_t>((word >> shift) & ((std::uint64_t{1} << n) - 1));
  }

  std::uint64_t read_bits64_unchecked(unsigned n) noexcept {
    if (n <= 32) return read_bits_unchecked(n);
    const std::uint64_t low = read_bits_unchecked(32);
    const std::uint64_t high = read_bits_unchecked(n - 32);
    return low | (high << 32);
  }

  bool read_bit_unchecked() noexcept {
    TROVINE_ASSERT_BITS("read_bit", 1u);
    const bool bit = (data_[pos_ >> 3] >> (pos_ & 7)) & 1u;
    ++pos_;
    return bit;
  }

  void read_bytes_unchecked(std::uint8_t* out, std::size_t n) noexcept {
    TROVINE_ASSERT_BITS("read_bytes", static_cast<std::uint64_t>(n) * 8);
    if ((pos_ & 7) == 0) {
      if (n != 0) std::memcpy(out, data_ + (pos_ >> 3), n);
      pos_ += static_cast<std::uint64_t>(n) * 8;
      return;
    }
    std::size_t i = 0;
    // Four bytes per load while a full word is available.
    for (; i + 4 <= n; i += 4) {
      const std::uint32_t v = read_bits_unchecked(32);
      out[i] = static_cast<std::uint8_t>(v);
      out[i + 1] = static_cast<std::uint8_t>(v >> 8);
      out[i + 2] = static_cast<std::uint8_t>(v >> 16);
      out[i + 3] = static_cast<std::uint8_t>(v >> 24);
    }
    for (; i < n; ++i) out[i] = static_cast<std::uint8_t>(read_bits_unchecked(8));
  }

 private:
  // The 8 bytes from the current byte on as a little-endian number,
  // zero-filled past the end.
  std::uint64_t load_word() const noexcept {
    const auto byte = static_cast<std::size_t>(pos_ >> 3);
    std::uint64_t word = 0;
    if (pos_ < full_load_end_) {
      std::memcpy(&word, data_ + byte, 8);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      return word;
    }
    for (std::size_t i = 0; byte + i < size_; ++i) word |= static_cast<std::uint64_t>(data_[byte + i]) << (8 * i);
    return word;
  }

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::uint64_t total_bits_ = 0;
  // Below this position the 8 bytes from the current one on are all the data's.
  std::uint64_t full_load_end_ = 0;
  std::uint64_t pos_ = 0;
};

}  // namespace trovine

#undef TROVINE_ASSERT_BITS
