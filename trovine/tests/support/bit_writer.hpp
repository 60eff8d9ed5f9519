#pragma once
// BitWriter: builds little-endian, least-significant-bit-first bit streams for
// tests, the inverse of BitReader. Every write appends; bytes() pads the last
// byte with zero bits.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace trovine::test {

class BitWriter {
 public:
  // The low n bits of value (n in 0..64), lowest bit first.
  BitWriter& bits(std::uint64_t value, unsigned n);
  BitWriter& bit(bool value) { return bits(value ? 1 : 0, 1); }
  BitWriter& u8(std::uint8_t value) { return bits(value, 8); }
  BitWriter& u16(std::uint16_t value) { return bits(value, 16); }
  BitWriter& u32(std::uint32_t value) { return bits(value, 32); }
  BitWriter& i32(std::int32_t value) { return bits(static_cast<std::uint32_t>(value), 32); }
  BitWriter& u64(std::uint64_t value) { return bits(value, 64); }
  BitWriter& i64(std::int64_t value) { return bits(static_cast<std::uint64_t>(value), 64); }
  BitWriter& f32(float value);
  BitWriter& bytes(std::span<const std::uint8_t> data);
  BitWriter& bytes(std::initializer_list<std::uint8_t> data) {
    return bytes(std::span<const std::uint8_t>(data.begin(), data.size()));
  }
  // n copies of one byte.
  BitWriter& fill(std::uint8_t byte, std::size_t n);

  // The form read_bounded(bits, limit) reads back as `value`: the low `bits`
  // bits, then the extra bit when (low + 2^bits) < limit.
  BitWriter& bounded(std::uint32_t value, unsigned bits, std::int64_t limit);

  // A compressed vector in the smallest size that holds every component, or in
  // the given size (0..21; it must stay below the net version's size limit).
  BitWriter& vector3i(const Vector3i& v, std::int32_t net_version, std::optional<unsigned> size = std::nullopt);
  // A vector of hundredths: each component times 100, rounded.
  BitWriter& vector3f(const Vector3f& v, std::int32_t net_version);
  BitWriter& rotation(const Rotation& r);
  BitWriter& active_actor(bool active, std::int32_t actor) { return bit(active).i32(actor); }

  // Texts: a length and Windows-1252 bytes (the given bytes are written as
  // they are) with a 0 terminator; or UTF-16LE code units with a two-byte
  // terminator and the negated unit count as length.
  BitWriter& text(std::string_view latin1_bytes);
  BitWriter& text_utf16(std::u16string_view units);
  // A bare length word, for hostile lengths.
  BitWriter& text_length(std::int32_t length) { return i32(length); }

  // The remote id of a unique id (no system id) as decode_unique_id reads it.
  BitWriter& remote_id(const PlayerId& id, std::int32_t net_version);
  // System id, remote id, local id.
  BitWriter& unique_id(const UniqueId& id, std::int32_t net_version);

  // A loadout as its version byte says; a version of 22 or more adds three zero words.
  BitWriter& loadout(const Loadout& l);

  // The rotation of a rigid body: the index of the omitted component and three 18-bit values,
  // or three 16-bit values of the legacy form.
  BitWriter& compressed_quaternion(unsigned missing, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return bits(missing, 2).bits(a, 18).bits(b, 18).bits(c, 18);
  }
  BitWriter& legacy_quaternion(std::uint16_t x, std::uint16_t y, std::uint16_t z) { return u16(x).u16(y).u16(z); }

  std::size_t bit_count() const noexcept { return bit_count_; }
  const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }
  std::span<const std::uint8_t> span() const noexcept { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t bit_count_ = 0;
};

}  // namespace trovine::test
