#pragma once
// The attribute kinds the frame decoder reads in its own loop: flags, single
// bytes, actor references and rigid-body physics states here, and the plain
// 32-bit floats and ints (the most frequent kind of all) with the labels below.
// They are defined here so that they inline into the decoder's loop. Data ending
// inside a value fails with NotEnoughDataFor and the kind's own label.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "trovine/attribute_value.hpp"
#include "network/attribute_decoder.hpp"
#include "network/bit_reader.hpp"
#include "trovine/result.hpp"

namespace trovine {

inline constexpr std::string_view kBooleanLabel = "Boolean";
inline constexpr std::string_view kByteLabel = "Byte";
inline constexpr std::string_view kActiveActorLabel = "Active Actor";
inline constexpr std::string_view kRigidBodyLabel = "Rigid Body";
inline constexpr std::string_view kFloatLabel = "Float";
inline constexpr std::string_view kIntLabel = "Int";

// One bit.
inline Result<AttributeValue, AttributeDecodeError> decode_boolean_attribute(BitReader& bits) {
  const auto bit = bits.read_bit();
  if (!bit) return unexpected(AttributeDecodeError::not_enough_data_for(kBooleanLabel));
  return AttributeValue(attr::Boolean{*bit});
}

// Eight bits.
inline Result<AttributeValue, AttributeDecodeError> decode_byte_attribute(BitReader& bits) {
  const auto byte = bits.read_u8();
  if (!byte) return unexpected(AttributeDecodeError::not_enough_data_for(kByteLabel));
  return AttributeValue(attr::Byte{*byte});
}

// `active` 1 bit, then `actor` 32 bits as int32; both or neither are read.
inline Result<AttributeValue, AttributeDecodeError> decode_active_actor_attribute(BitReader& bits) {
  if (!bits.has_bits(33)) return unexpected(AttributeDecodeError::not_enough_data_for(kActiveActorLabel));
  ActiveActor a;
  a.active = bits.read_bit_unchecked();
  a.actor = ActorId{static_cast<std::int32_t>(bits.read_bits_unchecked(32))};
  return AttributeValue(a);
}

// The rotation of a rigid body: for net_version >= 7 a 2-bit index of the
// omitted component and three 18-bit components (56 bits), the omitted one
// recovered from the unit length; below 7 three 16-bit components and w = 0
// (48 bits). Nothing is read when the data ends before the whole rotation.
namespace detail {
// The compressed form, its 56 bits lowest in `word`.
[[gnu::always_inline]] inline Quaternion compressed_rotation(std::uint64_t word) noexcept {
  const auto missing = static_cast<unsigned>(word & 3);
  const auto component = [word](unsigned i) {
    const float s = static_cast<float>(static_cast<std::uint32_t>((word >> (2 + 18 * i)) & 0x3FFFF));
    // Each step rounds to float32: divide, add -0.5, double, scale by 1/sqrt(2).
    float v = s / 262143.0f;
    v = v + -0.5f;
    v = v * 2.0f;
    v = v * 0.70710677f;
    return v;
  };
  const float c[3] = {component(0), component(1), component(2)};
  float t = std::fmaf(c[0], -c[0], 1.0f);
  t = std::fmaf(c[1], -c[1], t);
  t = std::fmaf(c[2], -c[2], t);
  const float d = std::sqrt(t);
  switch (missing) {
    case 0: return Quaternion{d, c[0], c[1], c[2]};
    case 1: return Quaternion{c[0], d, c[1], c[2]};
    case 2: return Quaternion{c[0], c[1], d, c[2]};
    default: return Quaternion{c[0], c[1], c[2], d};
  }
}

// The form below net version 7, its 48 bits lowest in `word`.
[[gnu::always_inline]] inline Quaternion legacy_rotation(std::uint64_t word) noexcept {
  constexpr float kScale = 1.0f / 32767.0f;
  const auto part = [word](unsigned i) {
    return static_cast<float>(static_cast<std::int32_t>((word >> (16 * i)) & 0xFFFF) - 32768) * kScale;
  };
  Quaternion q;
  q.x = part(0);
  q.y = part(1);
  q.z = part(2);
  q.w = 0.0f;
  return q;
}

constexpr unsigned rotation_bits(std::int32_t net_version) noexcept { return net_version >= 7 ? 56 : 48; }

// The rotation from one load, for a caller that checked has_bits(rotation_bits(net_version)).
[[gnu::always_inline]] inline Quaternion read_rotation(BitReader& bits, std::int32_t net_version) noexcept {
  const std::uint64_t word = bits.peek_bits();
  bits.skip_bits_unchecked(rotation_bits(net_version));
  return net_version >= 7 ? compressed_rotation(word) : legacy_rotation(word);
}
}  // namespace detail

[[gnu::always_inline]] inline std::optional<Quaternion> decode_rigid_body_rotation(BitReader& bits,
                                                                                 std::int32_t net_version) noexcept {
  if (!bits.has_bits(detail::rotation_bits(net_version))) return std::nullopt;
  return detail::read_rotation(bits, net_version);
}

// The bits of the largest rigid body: the sleeping bit, three of the widest
// vectors and the compressed rotation.
inline constexpr unsigned kMaxRigidBodyBits = 1 + 3 * kMaxVector3iBits + 56;

// The rigid body itself: sleeping bit, location, rotation, and when awake the
// linear and angular velocities, read into `body` (whose velocities are
// absent). This form is for a caller that checked has_bits(kMaxRigidBodyBits):
// none of its reads can then run out of data.
[[gnu::always_inline]] inline void decode_rigid_body_unchecked(BitReader& bits, std::int32_t net_version,
                                                               RigidBody& body) noexcept {
  body.sleeping = bits.read_bit_unchecked();
  const Vector3i location = decode_vector3i_unchecked(bits, net_version);
  body.rotation = detail::read_rotation(bits, net_version);
  body.location = vector3f_from(location);
  if (!body.sleeping) {
    body.linear_velocity = vector3f_from(decode_vector3i_unchecked(bits, net_version));
    body.angular_velocity = vector3f_from(decode_vector3i_unchecked(bits, net_version));
  }
}

// The same anywhere in the data. A velocity cut off by the end of the data is
// absent, without error.
inline Result<RigidBody, AttributeDecodeError> decode_rigid_body(BitReader& bits, std::int32_t net_version) {
  RigidBody body;
  if (bits.has_bits(kMaxRigidBodyBits)) {
    decode_rigid_body_unchecked(bits, net_version, body);
    return body;
  }
  const auto fail = [] { return unexpected(AttributeDecodeError::not_enough_data_for(kRigidBodyLabel)); };
  const auto sleeping = bits.read_bit();
  if (!sleeping) return fail();
  body.sleeping = *sleeping;
  const auto location = decode_vector3f(bits, net_version);
  if (!location) return fail();
  body.location = *location;
  const auto rotation = decode_rigid_body_rotation(bits, net_version);
  if (!rotation) return fail();
  body.rotation = *rotation;
  if (!body.sleeping) {
    // Velocities cut off by the end of the data are absent, not an error.
    body.linear_velocity = decode_vector3f(bits, net_version);
    body.angular_velocity = decode_vector3f(bits, net_version);
  }
  return body;
}

inline Result<AttributeValue, AttributeDecodeError> decode_rigid_body_attribute(BitReader& bits,
                                                                                std::int32_t net_version) {
  auto body = decode_rigid_body(bits, net_version);
  if (!body) return unexpected(std::move(body).error());
  return AttributeValue(std::move(body).value());
}

}  // namespace trovine
