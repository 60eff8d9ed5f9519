#pragma once
// Car-to-car contact geometry for the bump calculator: a car's hitbox as an
// oriented box, the separation of two boxes (0 when they overlap, by the
// separating-axis test over 15 axes), and a body interpolated between two
// frames. Nothing here allocates.

#include <array>
#include <optional>

#include "lumen_tally/processor/car_hitbox.hpp"
#include "trovine/attribute_value.hpp"

namespace lumen_tally {

// An axis of squared length at or below this never separates.
inline constexpr float kSeparatingAxisMinLengthSquared = 1.1920929e-7f;

struct OrientedBox {
  trovine::Vector3f centre;
  // The box's unit axes in world coordinates.
  std::array<trovine::Vector3f, 3> axes{trovine::Vector3f{1, 0, 0}, trovine::Vector3f{0, 1, 0},
                                        trovine::Vector3f{0, 0, 1}};
  // Non-negative half lengths along the axes.
  std::array<float, 3> half_extents{};
};

// The box of a car's hitbox on a body: centre = location + (offset_x, 0,
// offset_z) turned by the body's rotation (normalised; the identity when not
// finite or of zero length), axes = that rotation followed by the hitbox
// pitch about the car's y axis, half extents = length, width and height / 2.
OrientedBox car_hitbox_box(const trovine::RigidBody& body, const CarHitbox& hitbox) noexcept;

// True when one of the 15 axes (three of each box, nine cross products)
// separates the boxes.
bool boxes_separated(const OrientedBox& a, const OrientedBox& b) noexcept;

// 0 when no axis separates the boxes; otherwise the smallest distance from a
// corner of either box to the other box, or between an edge of one and an
// edge of the other. Absent when the result is not finite.
std::optional<float> box_separation(const OrientedBox& a, const OrientedBox& b) noexcept;

// Distance between the segments p0-p1 and q0-q1 (parameters clamped to [0, 1]).
float segment_distance(const trovine::Vector3f& p0, const trovine::Vector3f& p1, const trovine::Vector3f& q0,
                       const trovine::Vector3f& q1) noexcept;

// The body between the previous and the current one at t (at most 1):
// location by linear, rotation by spherical interpolation the short way
// round. Velocities are the current body's.
trovine::RigidBody interpolate_body(const trovine::RigidBody& previous, const trovine::RigidBody& current,
                                    float t) noexcept;

}  // namespace lumen_tally
