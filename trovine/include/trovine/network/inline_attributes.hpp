#pragma once
// The four attribute kinds the frame decoder reads in its own loop: flags,
// single bytes, actor references and rigid-body physics states. Data ending
// inside a value fails with NotEnoughDataFor and the kind's own label.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "trovine/attribute_value.hpp"
#include "trovine/network/attribute_decoder.hpp"
#include "trovine/network/bit_reader.hpp"
#include "trovine/result.hpp"

namespace trovine {

inline constexpr std::string_view kBooleanLabel = "Boolean";
inline constexpr std::string_view kByteLabel = "Byte";
inline constexpr std::string_view kActiveActorLabel = "Active Actor";
inline constexpr std::string_view kRigidBodyLabel = "Rigid Body";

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
std::optional<Quaternion> decode_rigid_body_rotation(BitReader& bits, std::int32_t net_version) noexcept;

// The rigid body itself: sleeping bit, location, rotation, and when awake the
// linear and angular velocities. A velocity cut off by the end of the data is
// absent, without error.
Result<RigidBody, AttributeDecodeError> decode_rigid_body(BitReader& bits, std::int32_t net_version);

inline Result<AttributeValue, AttributeDecodeError> decode_rigid_body_attribute(BitReader& bits,
                                                                                std::int32_t net_version) {
  auto body = decode_rigid_body(bits, net_version);
  if (!body) return unexpected(std::move(body).error());
  return AttributeValue(std::move(body).value());
}

}  // namespace trovine
