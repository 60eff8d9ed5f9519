/*
 * Builds test bit streams by funnelling every write through bits(), which appends to a byte vector
 * and a running bit count. Because the count need not be a multiple of 8, whole bytes and words
 * may start in the middle of a byte. The compound writers emit their parts in the order a reader
 * must consume them, and each returns the writer so that calls can be chained.
 */
#include "bit_writer.hpp"

#include <bit>
#include <cmath>
#include <variant>

namespace trovine::test {

// On an empty writer, bits(5, 3) sets bits 0 and 2 and gives 0x05; a following bits(1, 1) sets bit
// 3 of the same byte and gives 0x0D.
BitWriter& BitWriter::bits(std::uint64_t value, unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    // A new byte is added just before its first bit, so back() is always the byte being filled.
    if ((bit_count_ & 7) == 0) bytes_.push_back(0);
    if ((value >> i) & 1u) bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (1u << (bit_count_ & 7)));
    ++bit_count_;
  }
  return *this;
}

BitWriter& BitWriter::f32(float value) { return u32(std::bit_cast<std::uint32_t>(value)); }

// Goes through u8 because the stream may not be at a byte boundary, where a plain copy into the
// vector would misplace the bits.
BitWriter& BitWriter::bytes(std::span<const std::uint8_t> data) {
  for (std::uint8_t b : data) u8(b);
  return *this;
}

BitWriter& BitWriter::fill(std::uint8_t byte, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) u8(byte);
  return *this;
}

// With n = 3 and limit = 10, 9 is written as low bits 1 and, since 1 + 8 < 10, an extra 1 bit. 5
// needs no extra bit, since 5 + 8 is not below 10. The value must be below both the limit and
// 2^(n+1) to be recoverable.
BitWriter& BitWriter::bounded(std::uint32_t value, unsigned n, std::int64_t limit) {
  const std::uint64_t high = std::uint64_t{1} << n;
  const std::uint64_t low = value & (high - 1);
  bits(low, n);
  if (static_cast<std::int64_t>(low + high) < limit) bit(value >= high);
  return *this;
}

BitWriter& BitWriter::vector3i(const Vector3i& v, std::int32_t net_version, std::optional<unsigned> size) {
  const unsigned limit = net_version >= 7 ? 22u : 20u;
  unsigned s = 0;
  if (size) {
    s = *size;
  } else {
    // Size 6 has bias 128 and holds -128 to 127, so a largest component of 100 selects it and is
    // stored as 228 in 8 bits.
    const auto fits = [](std::int64_t c, unsigned sz) {
      const std::int64_t bias = std::int64_t{2} << sz;
      return c >= -bias && c < bias;
    };
    while (s + 1 < limit && !(fits(v.x, s) && fits(v.y, s) && fits(v.z, s))) ++s;
  }
  // Same form as bounded(s, 4, limit): with limit 22, sizes 0 to 5 need a 0 bit to tell them from
  // 16 to 21, while 6 to 15 are unambiguous.
  if (s >= 16) {
    bits(s - 16, 4);
    bit(true);
  } else {
    bits(s, 4);
    if (s + 16 < limit) bit(false);
  }
  const unsigned width = s + 2;
  const std::int64_t bias = std::int64_t{2} << s;
  bits(static_cast<std::uint64_t>(v.x + bias), width);
  bits(static_cast<std::uint64_t>(v.y + bias), width);
  bits(static_cast<std::uint64_t>(v.z + bias), width);
  return *this;
}

BitWriter& BitWriter::vector3f(const Vector3f& v, std::int32_t net_version) {
  const auto scaled = [](float c) { return static_cast<std::int32_t>(std::lround(static_cast<double>(c) * 100.0)); };
  return vector3i(Vector3i{scaled(v.x), scaled(v.y), scaled(v.z)}, net_version);
}

BitWriter& BitWriter::rotation(const Rotation& r) {
  for (const auto& part : {r.yaw, r.pitch, r.roll}) {
    bit(part.has_value());
    if (part) u8(static_cast<std::uint8_t>(*part));
  }
  return *this;
}

BitWriter& BitWriter::text(std::string_view latin1_bytes) {
  i32(static_cast<std::int32_t>(latin1_bytes.size() + 1));
  for (char c : latin1_bytes) u8(static_cast<std::uint8_t>(c));
  return u8(0);
}

BitWriter& BitWriter::text_utf16(std::u16string_view units) {
  i32(-static_cast<std::int32_t>(units.size() + 1));
  for (char16_t u : units) u16(static_cast<std::uint16_t>(u));
  return u16(0);
}

BitWriter& BitWriter::remote_id(const PlayerId& id, std::int32_t net_version) {
  (void)net_version;  // the byte lists are written as the id holds them
  std::visit(
      [this](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, pid::SplitScreen>) {
          bits(v.id, 24);
        } else if constexpr (std::is_same_v<T, pid::Steam> || std::is_same_v<T, pid::Xbox> ||
                             std::is_same_v<T, pid::QQ>) {
          u64(v.id);
        } else if constexpr (std::is_same_v<T, Ps4Id>) {
          // The name field is exactly 16 bytes: shorter names are padded with zeros, longer ones
          // cut.
          for (std::size_t i = 0; i < 16; ++i) u8(i < v.name.size() ? static_cast<std::uint8_t>(v.name[i]) : 0);
          bytes(v.unknown1);
          u64(v.online_id);
        } else if constexpr (std::is_same_v<T, SwitchId> || std::is_same_v<T, PsyNetId>) {
          u64(v.online_id);
          bytes(v.unknown1);
        } else {
          text(v.id);
        }
      },
      id.variant());
  return *this;
}

BitWriter& BitWriter::unique_id(const UniqueId& id, std::int32_t net_version) {
  u8(id.system_id);
  remote_id(id.remote_id, net_version);
  return u8(id.local_id);
}

BitWriter& BitWriter::loadout(const Loadout& l) {
  u8(l.version);
  for (std::uint32_t w : {l.body, l.decal, l.wheels, l.rocket_trail, l.antenna, l.topper, l.unknown1}) u32(w);
  // An absent value still takes its four bytes, so later fields keep their places.
  const auto opt = [this](const std::optional<std::uint32_t>& w) { u32(w.value_or(0)); };
  if (l.version > 10) opt(l.unknown2);
  if (l.version >= 16) {
    opt(l.engine_audio);
    opt(l.trail);
    opt(l.goal_explosion);
  }
  if (l.version >= 17) opt(l.banner);
  if (l.version >= 19) opt(l.product_id);
  if (l.version >= 22) u32(0).u32(0).u32(0);
  return *this;
}

}  // namespace trovine::test
