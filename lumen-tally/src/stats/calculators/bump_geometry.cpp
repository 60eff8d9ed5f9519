// Oriented-box separation for car-to-car contact.

#include "stats/calculators/bump_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "domain/vector_math.hpp"
#include "lumen_tally/processor/rigid_body.hpp"
#include "stats/calculators/touch_geometry.hpp"

namespace lumen_tally {

using trovine::Quaternion;
using trovine::RigidBody;
using trovine::Vector3f;

namespace {

using Corners = std::array<Vector3f, 8>;

// Corner i has sign bit k set for +half along axis k.
Corners corners_of(const OrientedBox& box) noexcept {
  Corners corners{};
  for (int i = 0; i < 8; ++i) {
    Vector3f p = box.centre;
    for (int k = 0; k < 3; ++k) {
      // Bit k of i picks the side along axis k: i = 5 is binary 101, so that corner lies at +half
      // on axis 0, -half on axis 1 and +half on axis 2. The edge table relies on this numbering.
      const float sign = (i >> k) & 1 ? 1.0f : -1.0f;
      p = vec::add(p, vec::scale(box.axes[static_cast<std::size_t>(k)],
                                 sign * box.half_extents[static_cast<std::size_t>(k)]));
    }
    corners[static_cast<std::size_t>(i)] = p;
  }
  return corners;
}

// The 12 edges as corner index pairs: corners that differ in one sign bit.
constexpr std::array<std::array<int, 2>, 12> kEdges = {{
    {0, 1}, {2, 3}, {4, 5}, {6, 7},  // along axis 0
    {0, 2}, {1, 3}, {4, 6}, {5, 7},  // along axis 1
    {0, 4}, {1, 5}, {2, 6}, {3, 7},  // along axis 2
}};

// Half the length of the box's shadow on the axis. The axis need not be of unit length: the result
// grows with its length, exactly as the centre gap in axis_separates does, so the two compare
// without normalising.
float projected_radius(const OrientedBox& box, const Vector3f& axis) noexcept {
  float r = 0.0f;
  for (std::size_t k = 0; k < 3; ++k) r += std::fabs(vec::dot(box.axes[k], axis)) * box.half_extents[k];
  return r;
}

bool axis_separates(const OrientedBox& a, const OrientedBox& b, const Vector3f& axis) noexcept {
  // Parallel edges give a cross product near zero, whose direction is only rounding noise. The
  // negated test also turns away a NaN length.
  if (!(vec::length_squared(axis) > kSeparatingAxisMinLengthSquared)) return false;
  const float gap = std::fabs(vec::dot(vec::sub(b.centre, a.centre), axis));
  // Strict, so boxes that just touch are not separated: on a unit axis with radii 1 and 2 and
  // centres 3 apart, 3 > 3 is false.
  return gap > projected_radius(a, axis) + projected_radius(b, axis);
}

// Takes the point into the box's frame, clamps it to the box and measures what is left over, so a
// point inside gives 0. With half extents (2, 1, 1) and local point (5, 0, 5) the leftovers are 3,
// 0 and 4, and the distance is 5. The axes must be unit and perpendicular, and the half extents
// non-negative, as std::clamp needs its bounds in order.
float point_box_distance(const Vector3f& point, const OrientedBox& box) noexcept {
  const Vector3f d = vec::sub(point, box.centre);
  float squared = 0.0f;
  for (std::size_t k = 0; k < 3; ++k) {
    const float local = vec::dot(d, box.axes[k]);
    const float clamped = std::clamp(local, -box.half_extents[k], box.half_extents[k]);
    const float off = local - clamped;
    squared += off * off;
  }
  return std::sqrt(squared);
}

}  // namespace

OrientedBox car_hitbox_box(const RigidBody& body, const CarHitbox& hitbox) noexcept {
  const Quaternion rotation = car_rotation_or_identity(body.rotation);
  const Quaternion orientation = quaternion_multiply(rotation, hitbox_pitch_rotation(hitbox));
  OrientedBox box;
  // The offset is turned by the body's rotation alone. The hitbox pitch tilts the box about its
  // own centre and must not move that centre.
  box.centre = vec::add(body.location, rotate_by(rotation, Vector3f{hitbox.offset_x, 0.0f, hitbox.offset_z}));
  box.axes = {rotate_by(orientation, Vector3f{1, 0, 0}), rotate_by(orientation, Vector3f{0, 1, 0}),
              rotate_by(orientation, Vector3f{0, 0, 1})};
  box.half_extents = {hitbox.length * 0.5f, hitbox.width * 0.5f, hitbox.height * 0.5f};
  return box;
}

// Stops at the first separating axis, trying the six face axes before the nine cross products. The
// cross products are needed because two boxes can pass edge to edge with no face axis between
// them.
bool boxes_separated(const OrientedBox& a, const OrientedBox& b) noexcept {
  for (const Vector3f& axis : a.axes) {
    if (axis_separates(a, b, axis)) return true;
  }
  for (const Vector3f& axis : b.axes) {
    if (axis_separates(a, b, axis)) return true;
  }
  for (const Vector3f& u : a.axes) {
    for (const Vector3f& v : b.axes) {
      if (axis_separates(a, b, vec::cross(u, v))) return true;
    }
  }
  return false;
}

std::optional<float> box_separation(const OrientedBox& a, const OrientedBox& b) noexcept {
  // The distances below describe separated boxes only. For two disjoint convex boxes the closest
  // points include a corner of one or lie on an edge of each, so corners and edge pairs cover
  // every case.
  if (!boxes_separated(a, b)) return 0.0f;
  const Corners ca = corners_of(a);
  const Corners cb = corners_of(b);
  float best = std::numeric_limits<float>::infinity();
  // The corners go first because they give a small best early, which lets the edge loops skip more
  // pairs. With best as the first argument, std::min keeps it when the new distance is NaN.
  for (const Vector3f& p : ca) best = std::min(best, point_box_distance(p, b));
  for (const Vector3f& p : cb) best = std::min(best, point_box_distance(p, a));
  // An edge pair is measured only when it could come closer than the best
  // so far: every point of an edge lies within its half length of its
  // midpoint, so the midpoint's distance to the other box (or to the other
  // edge's midpoint) less the half lengths bounds the pair's distance from
  // below. The margin covers the rounding of the corners and of the bound;
  // a skipped pair could never have lowered the minimum.
  constexpr float kBoundMargin = 1.0f;
  std::array<Vector3f, 12> mid_b{};
  for (std::size_t k = 0; k < kEdges.size(); ++k) {
    mid_b[k] = vec::scale(vec::add(cb[static_cast<std::size_t>(kEdges[k][0])], cb[static_cast<std::size_t>(kEdges[k][1])]),
                          0.5f);
  }
  for (std::size_t ka = 0; ka < kEdges.size(); ++ka) {
    const auto& ea = kEdges[ka];
    const Vector3f& pa0 = ca[static_cast<std::size_t>(ea[0])];
    const Vector3f& pa1 = ca[static_cast<std::size_t>(ea[1])];
    const Vector3f mid_a = vec::scale(vec::add(pa0, pa1), 0.5f);
    // The edge table lists four edges per axis, so index / 4 is the axis an edge runs along: edge
    // 6 lies along axis 1. Reordering the table would break this.
    const float half_a = a.half_extents[ka / 4];
    if (point_box_distance(mid_a, b) - half_a - kBoundMargin > best) continue;
    for (std::size_t kb = 0; kb < kEdges.size(); ++kb) {
      // Worked out anew for each pair because best may have shrunk. With best 10, half lengths 60
      // and 40 and the margin of 1, reach is 111, and midpoints farther apart than that are
      // skipped. Squares are compared to save a square root.
      const float reach = best + half_a + b.half_extents[kb / 4] + kBoundMargin;
      if (vec::length_squared(vec::sub(mid_b[kb], mid_a)) > reach * reach) continue;
      const auto& eb = kEdges[kb];
      const float d = segment_distance(pa0, pa1, cb[static_cast<std::size_t>(eb[0])], cb[static_cast<std::size_t>(eb[1])]);
      best = std::min(best, d);
    }
  }
  if (!std::isfinite(best)) return std::nullopt;
  return best;
}

float segment_distance(const Vector3f& p0, const Vector3f& p1, const Vector3f& q0, const Vector3f& q1) noexcept {
  // Closest points of two segments, each parameter clamped to [0, 1].
  const Vector3f d1 = vec::sub(p1, p0);
  const Vector3f d2 = vec::sub(q1, q0);
  const Vector3f r = vec::sub(p0, q0);
  const float a = vec::dot(d1, d1);
  const float e = vec::dot(d2, d2);
  const float f = vec::dot(d2, r);
  constexpr float kTiny = 1e-12f;
  float s = 0.0f;
  float t = 0.0f;
  // Segments shorter than the threshold count as points, which keeps the divisions by a and e
  // below away from zero.
  if (a <= kTiny && e <= kTiny) {
    return vec::distance(p0, q0);
  }
  if (a <= kTiny) {
    t = std::clamp(f / e, 0.0f, 1.0f);
  } else {
    const float c = vec::dot(d1, r);
    if (e <= kTiny) {
      s = std::clamp(-c / a, 0.0f, 1.0f);
    } else {
      const float b = vec::dot(d1, d2);
      const float denom = a * e - b * b;
      // A denominator of 0 means parallel segments, where any s will do as a start, so 0 is taken
      // and t is solved from it.
      s = denom > 0.0f ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
      t = (b * s + f) / e;
      // Once t is forced to an end of the second segment, the earlier s is no longer the nearest
      // and is solved again for that end. For p from (0, 0, 0) to (10, 0, 0) and q from (4, 3, 0)
      // to (4, 8, 0), t comes out as -0.6 and becomes 0, s is 40 / 100 = 0.4, and the distance is
      // 3.
      if (t < 0.0f) {
        t = 0.0f;
        s = std::clamp(-c / a, 0.0f, 1.0f);
      } else if (t > 1.0f) {
        t = 1.0f;
        s = std::clamp((b - c) / a, 0.0f, 1.0f);
      }
    }
  }
  const Vector3f cp = vec::add(p0, vec::scale(d1, s));
  const Vector3f cq = vec::add(q0, vec::scale(d2, t));
  return vec::distance(cp, cq);
}

RigidBody interpolate_body(const RigidBody& previous, const RigidBody& current, float t) noexcept {
  // Only the upper end is limited here; a t below 0 passes through as it is.
  const float s = std::min(t, 1.0f);
  RigidBody body = current;
  body.location = vec::lerp(previous.location, current.location, s);
  body.rotation = slerp_quaternion(previous.rotation, current.rotation, s);
  return body;
}

}  // namespace lumen_tally
