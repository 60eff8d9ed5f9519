/*
 * Reads a rigid body's physics state from the bit stream: sleeping bit, location, rotation and,
 * for an awake body, two velocities. Reads advance the shared BitReader, so the order of calls has
 * to match the order of the data. The net version selects the rotation's layout.
 */
#include "trovine/network/inline_attributes.hpp"

#include <cmath>

namespace trovine {

std::optional<Quaternion> decode_rigid_body_rotation(BitReader& bits, std::int32_t net_version) noexcept {
  if (net_version >= 7) {
    // One check covers 2 + 3 * 18 bits, which the unchecked reads below rely on.
    if (!bits.has_bits(56)) return std::nullopt;
    const unsigned missing = bits.read_bits_unchecked(2);
    float c[3];
    for (float& component : c) {
      const float s = static_cast<float>(bits.read_bits_unchecked(18));
      // Each step rounds to float32: divide, add -0.5, double, scale by 1/sqrt(2).
      float v = s / 262143.0f;
      // Raw 262143 goes 1.0, 0.5, 1.0, 0.70710677; raw 0 goes 0, -0.5, -1.0, -0.70710677.
      v = v + -0.5f;
      v = v * 2.0f;
      v = v * 0.70710677f;
      component = v;
    }
    // t ends as 1 minus the three squares, so d completes a unit quaternion, taken as the
    // non-negative root.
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
  if (!bits.has_bits(48)) return std::nullopt;
  constexpr float kScale = 1.0f / 32767.0f;
  Quaternion q;
  // Raw 32768 becomes 0 and raw 65535 becomes 1.0.
  q.x = static_cast<float>(static_cast<std::int32_t>(bits.read_bits_unchecked(16)) - 32768) * kScale;
  q.y = static_cast<float>(static_cast<std::int32_t>(bits.read_bits_unchecked(16)) - 32768) * kScale;
  q.z = static_cast<float>(static_cast<std::int32_t>(bits.read_bits_unchecked(16)) - 32768) * kScale;
  q.w = 0.0f;
  return q;
}

Result<RigidBody, AttributeDecodeError> decode_rigid_body(BitReader& bits, std::int32_t net_version) {
  const auto fail = [] { return unexpected(AttributeDecodeError::not_enough_data_for(kRigidBodyLabel)); };
  RigidBody body;
  const auto sleeping = bits.read_bit();
  if (!sleeping) return fail();
  body.sleeping = *sleeping;
  const auto location = decode_vector3f(bits, net_version);
  if (!location) return fail();
  body.location = *location;
  const auto rotation = decode_rigid_body_rotation(bits, net_version);
  if (!rotation) return fail();
  body.rotation = *rotation;
  // A sleeping body carries no velocity bits; reading them anyway would consume the value that
  // follows.
  if (!body.sleeping) {
    // Velocities cut off by the end of the data are absent, not an error.
    body.linear_velocity = decode_vector3f(bits, net_version);
    body.angular_velocity = decode_vector3f(bits, net_version);
  }
  return body;
}

}  // namespace trovine
