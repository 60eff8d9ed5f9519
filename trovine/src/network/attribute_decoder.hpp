#pragma once
// Attribute decoders: read one AttributeValue of a given AttributeKind from the
// network bit stream. Each kind is a fixed sequence of reads, some gated by the
// replay's version, and each fails with one error naming the kind.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "trovine/attribute_value.hpp"
#include "network/bit_reader.hpp"
#include "trovine/player_id.hpp"
#include "trovine/replay.hpp"
#include "trovine/result.hpp"

namespace trovine {

// The failure of one decode.
namespace attribute_error {
// A read ran out of data; `label` names the item being read (a static text).
struct NotEnoughDataFor {
  std::string_view label;
  friend bool operator==(const NotEnoughDataFor&, const NotEnoughDataFor&) = default;
};
struct UnrecognizedRemoteId {
  std::uint8_t system_id = 0;
  friend bool operator==(const UnrecognizedRemoteId&, const UnrecognizedRemoteId&) = default;
};
// The NotImplemented kind: there is no decoder for it.
struct Unimplemented {
  friend bool operator==(const Unimplemented&, const Unimplemented&) = default;
};
// A text whose length is out of bounds; carries the length as read.
struct TooBigString {
  std::int32_t size = 0;
  friend bool operator==(const TooBigString&, const TooBigString&) = default;
};
}  // namespace attribute_error

using AttributeDecodeErrorVariant =
    std::variant<attribute_error::NotEnoughDataFor, attribute_error::UnrecognizedRemoteId,
                 attribute_error::Unimplemented, attribute_error::TooBigString>;

class AttributeDecodeError : public AttributeDecodeErrorVariant {
 public:
  AttributeDecodeError() : AttributeDecodeErrorVariant(attribute_error::Unimplemented{}) {}
  using AttributeDecodeErrorVariant::AttributeDecodeErrorVariant;

  static AttributeDecodeError not_enough_data_for(std::string_view label) {
    return AttributeDecodeError(attribute_error::NotEnoughDataFor{label});
  }
  static AttributeDecodeError unrecognized_remote_id(std::uint8_t system_id) {
    return AttributeDecodeError(attribute_error::UnrecognizedRemoteId{system_id});
  }
  static AttributeDecodeError unimplemented() { return AttributeDecodeError(attribute_error::Unimplemented{}); }
  static AttributeDecodeError too_big_string(std::int32_t size) {
    return AttributeDecodeError(attribute_error::TooBigString{size});
  }

  bool is_unimplemented() const noexcept { return std::holds_alternative<attribute_error::Unimplemented>(*this); }

  // "Not enough data to decode attribute {label}", "Unrecognized remote id of {id}",
  // "Does not have an attribute implementation", "Unexpected size for string: {size}".
  std::string to_string() const;

  const AttributeDecodeErrorVariant& variant() const noexcept { return *this; }
  friend bool operator==(const AttributeDecodeError& a, const AttributeDecodeError& b) {
    return a.variant() == b.variant();
  }
};

// Object indices of the six product attribute classes in the replay's object
// list (0 when the replay has no such object), with the replay's version.
struct ProductValueDecoder {
  ReplayVersion version;
  std::uint32_t user_color = 0;
  std::uint32_t painted = 0;
  std::uint32_t special_edition = 0;
  std::uint32_t team_edition = 0;
  std::uint32_t title = 0;
  std::uint32_t certified = 0;
  friend bool operator==(const ProductValueDecoder&, const ProductValueDecoder&) = default;
};

// The decoding context, built once per replay.
struct AttributeDecoder {
  ReplayVersion version;
  ProductValueDecoder product_decoder;
  // True when the replay's build decodes the QWordString kind as a text.
  bool qword_as_string = false;
  friend bool operator==(const AttributeDecoder&, const AttributeDecoder&) = default;
};

inline constexpr std::size_t kAttributeScratchSize = 1024;
using AttributeScratch = std::span<std::uint8_t, kAttributeScratchSize>;

// Reads one value of `kind`. NotImplemented fails with Unimplemented without
// reading. The kinds the frame decoder reads itself (Boolean, Byte, Float,
// Int, ActiveActor, RigidBody) are decoded here the same way. On failure
// the position is wherever the failing read stopped.
Result<AttributeValue, AttributeDecodeError> decode_attribute(AttributeKind kind, BitReader& bits,
                                                              const AttributeDecoder& decoder,
                                                              AttributeScratch scratch);

// The compressed integer vector: a size field below 22 (net_version >= 7) or 20,
// then three components of size + 2 bits each, biased by 2^(size + 1). When the
// data ends before all three components, none of them is read.
namespace detail {
// The three components of `width` bits each, the first lowest in `word`.
[[gnu::always_inline]] inline Vector3i split_vector3i(std::uint64_t word, unsigned width) noexcept {
  const std::int32_t bias = static_cast<std::int32_t>(1u << (width - 1));
  const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
  Vector3i v;
  v.x = static_cast<std::int32_t>(word & mask) - bias;
  v.y = static_cast<std::int32_t>((word >> width) & mask) - bias;
  v.z = static_cast<std::int32_t>((word >> (2 * width)) & mask) - bias;
  return v;
}

// The three components, for a caller that checked has_bits(3 * width).
[[gnu::always_inline]] inline Vector3i read_vector3i_components(BitReader& bits, unsigned width) noexcept {
  if (3 * width <= 57) {
    // The usual widths: all three components from one load.
    const std::uint64_t word = bits.peek_bits();
    bits.skip_bits_unchecked(3 * width);
    return split_vector3i(word, width);
  }
  const std::int32_t bias = static_cast<std::int32_t>(1u << (width - 1));
  Vector3i v;
  v.x = static_cast<std::int32_t>(bits.read_bits_unchecked(width)) - bias;
  v.y = static_cast<std::int32_t>(bits.read_bits_unchecked(width)) - bias;
  v.z = static_cast<std::int32_t>(bits.read_bits_unchecked(width)) - bias;
  return v;
}
}  // namespace detail

// The bits of the widest vector: the size field, its extra bit and three
// components of 23 bits.
inline constexpr unsigned kMaxVector3iBits = 4 + 1 + 3 * 23;

// decode_vector3i for a caller that checked has_bits(kMaxVector3iBits). The
// size field and the first two components come from one load (51 bits at the
// most), the third too at the usual widths.
[[gnu::always_inline]] inline Vector3i decode_vector3i_unchecked(BitReader& bits, std::int32_t net_version) noexcept {
  const unsigned limit = net_version >= 7 ? 22u : 20u;
  const std::uint64_t word = bits.peek_bits();
  unsigned size = static_cast<unsigned>(word & 15);
  unsigned head = 4;
  if (size + 16 < limit) {
    if ((word >> 4) & 1) size += 16;
    head = 5;
  }
  const unsigned width = size + 2;
  if (head + 3 * width <= 57) {
    bits.skip_bits_unchecked(head + 3 * width);
    return detail::split_vector3i(word >> head, width);
  }
  bits.skip_bits_unchecked(head + 2 * width);
  Vector3i v = detail::split_vector3i(word >> head, width);
  v.z = static_cast<std::int32_t>(bits.read_bits_unchecked(width)) - static_cast<std::int32_t>(1u << (width - 1));
  return v;
}

// The same anywhere in the data.
[[gnu::always_inline]] inline std::optional<Vector3i> decode_vector3i(BitReader& bits,
                                                                      std::int32_t net_version) noexcept {
  if (bits.has_bits(kMaxVector3iBits)) return decode_vector3i_unchecked(bits, net_version);
  const unsigned limit = net_version >= 7 ? 22u : 20u;
  if (!bits.has_bits(4)) return std::nullopt;
  unsigned size = bits.read_bits_unchecked(4);
  if (size + 16 < limit) {
    if (!bits.has_bits(1)) return std::nullopt;
    if (bits.read_bit_unchecked()) size += 16;
  }
  // The size field stays consumed when the components do not fit.
  const unsigned width = size + 2;
  if (!bits.has_bits(3ull * width)) return std::nullopt;
  return detail::read_vector3i_components(bits, width);
}

// A vector's components divided by 100 in float32.
[[gnu::always_inline]] inline Vector3f vector3f_from(const Vector3i& v) noexcept {
  return Vector3f{static_cast<float>(v.x) / 100.0f, static_cast<float>(v.y) / 100.0f,
                  static_cast<float>(v.z) / 100.0f};
}

// decode_vector3i with each component divided by 100 in float32.
[[gnu::always_inline]] inline std::optional<Vector3f> decode_vector3f(BitReader& bits,
                                                                      std::int32_t net_version) noexcept {
  const auto v = decode_vector3i(bits, net_version);
  if (!v) return std::nullopt;
  return vector3f_from(*v);
}

// Yaw, pitch, roll: each a presence bit, then 8 bits as int8 when set.
inline std::optional<Rotation> decode_rotation(BitReader& bits) noexcept {
  Rotation r;
  std::optional<std::int8_t>* parts[3] = {&r.yaw, &r.pitch, &r.roll};
  if (bits.has_bits(27)) {
    // Far from the end: the three parts (27 bits at the most) from one load.
    std::uint64_t word = bits.peek_bits();
    unsigned used = 0;
    for (auto* part : parts) {
      const unsigned width = (word & 1) ? 9 : 1;
      if (width == 9) *part = static_cast<std::int8_t>(static_cast<std::uint8_t>(word >> 1));
      word >>= width;
      used += width;
    }
    bits.skip_bits_unchecked(used);
    return r;
  }
  for (auto* part : parts) {
    const auto present = bits.read_bit();
    if (!present) return std::nullopt;
    if (*present) {
      const auto value = bits.read_u8();
      if (!value) return std::nullopt;
      *part = static_cast<std::int8_t>(*value);
    }
  }
  return r;
}

// A presence bit, then a 32-bit actor id when set.
std::optional<std::optional<ActorId>> decode_pickup_instigator(BitReader& bits) noexcept;

// A length-prefixed text: a positive length L is L Windows-1252 bytes with a
// terminator, a negative one -2L UTF-16LE bytes with a two-byte terminator.
// Fails with NotEnoughDataFor "text string" without a length and with
// TooBigString for a length above 1024 bytes or beyond the data.
Result<std::string, AttributeDecodeError> decode_text(BitReader& bits, AttributeScratch scratch);

// The remote id for an already read system id, then the 8-bit local id.
Result<UniqueId, AttributeDecodeError> decode_unique_id(BitReader& bits, std::int32_t net_version,
                                                        std::uint8_t system_id, AttributeScratch scratch);

// An 8-bit system id (NotEnoughDataFor "System id" when missing), then decode_unique_id.
Result<UniqueId, AttributeDecodeError> decode_full_unique_id(BitReader& bits, std::int32_t net_version,
                                                             AttributeScratch scratch);

// A version byte, then the loadout's fields as that version has them.
std::optional<Loadout> decode_loadout(BitReader& bits) noexcept;

// The value of one product by its object index.
std::optional<ProductValue> decode_product_value(BitReader& bits, const ProductValueDecoder& decoder,
                                                 std::uint32_t object_ind, AttributeScratch scratch);

// An 8-bit count of lists, each an 8-bit count of products. Any failed read,
// a failed title text included, fails the whole list.
std::optional<ProductLists> decode_online_loadout(BitReader& bits, const ProductValueDecoder& decoder,
                                                  AttributeScratch scratch);

}  // namespace trovine
