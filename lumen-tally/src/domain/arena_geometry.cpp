/*
 * Follows a ball, treated as a sphere, through a fixed list of bounded planes and bars. The sweep
 * sends each shape to a plane or bar test and keeps the smallest fraction of the path; it moves
 * nothing itself. Placement then sets the centre one ball radius off the surface, and the bounce
 * rewrites the velocities. The static pass chains those two steps for shapes that are already
 * overlapped, carrying the changed body from one shape to the next. Bars are solved in the two
 * coordinates across their axis, so a bar contact never has a normal along the axis.
 */
#include "domain/arena_geometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "domain/arena_dimensions.hpp"
#include "domain/vector_math.hpp"

namespace lumen_tally {
namespace {

using namespace arena;
using Plane = ArenaShape::Plane;
using Cylinder = ArenaShape::Cylinder;

// The two coordinates of a point across a bar's axis.
struct Lateral {
  float a = 0.0f;
  float b = 0.0f;
};

// The pairing of a and b with x, y and z must stay the same here, in embed and in with_lateral;
// otherwise a normal computed across a bar would come back on the wrong axes.
Lateral lateral(const Vector3f& v, CylinderAxis axis) {
  switch (axis) {
    case CylinderAxis::X: return {v.y, v.z};
    case CylinderAxis::Y: return {v.x, v.z};
    case CylinderAxis::Z: break;
  }
  return {v.x, v.y};
}

float axial(const Vector3f& v, CylinderAxis axis) {
  switch (axis) {
    case CylinderAxis::X: return v.x;
    case CylinderAxis::Y: return v.y;
    case CylinderAxis::Z: break;
  }
  return v.z;
}

// A lateral vector back in three dimensions, with a zero axial component.
Vector3f embed(const Lateral& q, CylinderAxis axis) {
  switch (axis) {
    case CylinderAxis::X: return {0.0f, q.a, q.b};
    case CylinderAxis::Y: return {q.a, 0.0f, q.b};
    case CylinderAxis::Z: break;
  }
  return {q.a, q.b, 0.0f};
}

// Replaces the lateral coordinates of v, keeping its axial one.
Vector3f with_lateral(const Vector3f& v, const Lateral& q, CylinderAxis axis) {
  switch (axis) {
    case CylinderAxis::X: return {v.x, q.a, q.b};
    case CylinderAxis::Y: return {q.a, v.y, q.b};
    case CylinderAxis::Z: break;
  }
  return {q.a, q.b, v.z};
}

Lateral sub(const Lateral& x, const Lateral& y) { return {x.a - y.a, x.b - y.b}; }
Lateral add(const Lateral& x, const Lateral& y) { return {x.a + y.a, x.b + y.b}; }
Lateral scale(const Lateral& x, float k) { return {x.a * k, x.b * k}; }
float dot(const Lateral& x, const Lateral& y) { return x.a * y.a + x.b * y.b; }
float length_squared(const Lateral& x) { return dot(x, x); }

// Rejects the reciprocal of a zero length (infinite), of an infinite length (zero) and of NaN, so
// both normalize overloads return a zero vector instead of spreading bad values.
bool usable_reciprocal(float inv) { return inv > 0.0f && std::isfinite(inv); }

Lateral normalize(const Lateral& x) {
  const float inv = 1.0f / std::sqrt(length_squared(x));
  if (!usable_reciprocal(inv)) return {};
  return scale(x, inv);
}

Vector3f normalize(const Vector3f& x) {
  const float inv = 1.0f / vec::length(x);
  if (!usable_reciprocal(inv)) return {};
  return vec::scale(x, inv);
}

// The limit applies to the squared length, so vectors up to about 0.000345 long count as zero. NaN
// compares false and is not degenerate, which is why bounce_ball tests for finiteness separately.
bool degenerate(const Lateral& x) { return length_squared(x) <= kEpsilon; }
bool degenerate(const Vector3f& x) { return vec::length_squared(x) <= kEpsilon; }

// Tests the ball's centre, not its whole sphere, with 0.001 of slack on each side. A NaN
// coordinate fails the test.
bool inside_box(const Plane& plane, const Vector3f& p) {
  return p.x + kBoundTolerance >= plane.box_min.x && p.x - kBoundTolerance <= plane.box_max.x &&
         p.y + kBoundTolerance >= plane.box_min.y && p.y - kBoundTolerance <= plane.box_max.y &&
         p.z + kBoundTolerance >= plane.box_min.z && p.z - kBoundTolerance <= plane.box_max.z;
}

bool within_axial_window(const Cylinder& bar, const Vector3f& p) {
  const float g = axial(p, bar.axis);
  return g + kBallRadius + kBoundTolerance >= bar.axial_min && g - kBallRadius - kBoundTolerance <= bar.axial_max;
}

// The contact normal of a bar at lateral offset r with lateral motion m.
Vector3f lateral_normal(const Lateral& r, const Lateral& m, CylinderAxis axis) {
  Lateral q = normalize(r);
  // The centre lies on the bar's axis, so the offset gives no direction. The reverse of the motion
  // is used instead, and if there is no lateral motion either the normal stays zero.
  if (degenerate(q)) {
    const Lateral back = normalize(m);
    q = {-back.a, -back.b};
  }
  return normalize(embed(q, axis));
}

Vector3f velocity_or_zero(const std::optional<Vector3f>& v) { return v ? *v : Vector3f{}; }

struct Hit {
  Vector3f normal;
  float fraction = 0.0f;
};

// Compares the signed distances of both ends of the path with the ball radius and interpolates
// between them. For the floor, a centre going from z = 191.25 to z = -8.75 has s0 = 191.25 and s1
// = -8.75, so the fraction is -100 / -200 = 0.5 and contact is at z = 91.25.
std::optional<Hit> sweep_plane(const Plane& plane, const Vector3f& start, const Vector3f& end, const Vector3f& d) {
  if (vec::dot(plane.normal, d) >= -kEpsilon) return std::nullopt;  // parallel or moving away
  const float s0 = vec::dot(plane.normal, start) - plane.offset;
  if (s0 < kBallRadius) {
    // Already touching the face, or behind it.
    if (inside_box(plane, start)) return Hit{plane.normal, 0.0f};
    return std::nullopt;
  }
  const float s1 = vec::dot(plane.normal, end) - plane.offset;
  if (s1 >= kBallRadius || s1 - s0 >= -kEpsilon) return std::nullopt;
  const float fraction = std::clamp((kBallRadius - s0) / (s1 - s0), 0.0f, 1.0f);
  // The plane is endless but the face is not: the centre at contact must lie in the box. This lets
  // a ball pass through the goal mouth although it crosses the back wall's plane.
  if (!inside_box(plane, vec::add(start, vec::scale(d, fraction)))) return std::nullopt;
  return Hit{plane.normal, fraction};
}

// Solves |r + t*m| = reach for t, a quadratic in the lateral coordinates, where reach is the
// distance between bar axis and ball centre at contact.
std::optional<Hit> sweep_cylinder(const Cylinder& bar, const Vector3f& start, const Vector3f& d) {
  if (!(bar.radius > 0.0f)) return std::nullopt;
  const float reach = bar.radius + kBallRadius;
  const Lateral r = sub(lateral(start, bar.axis), lateral(bar.center, bar.axis));
  const Lateral m = lateral(d, bar.axis);
  const float rr = length_squared(r);
  // An overlap at the start counts as a hit at fraction 0 whatever the direction of motion, unlike
  // a plane, which first rejects a ball that is moving away.
  if (rr < reach * reach - kEpsilon) {
    // The ball already overlaps the bar's surface.
    if (within_axial_window(bar, start)) return Hit{lateral_normal(r, m, bar.axis), 0.0f};
    return std::nullopt;
  }
  // Motion along the axis cannot close the lateral distance, and mm would be too near zero to
  // divide by below.
  if (degenerate(m)) return std::nullopt;
  const float b = 2.0f * dot(r, m);
  if (b >= 0.0f) return std::nullopt;  // not closing in on the axis
  const float mm = length_squared(m);
  const float disc = b * b - 4.0f * mm * (rr - reach * reach);
  if (disc < 0.0f) return std::nullopt;
  // The smaller root is where the ball enters; the larger is where it would leave. With reach
  // 166.25, a start 366.25 from the axis and a motion of 400 straight at it, t is 200 / 400 = 0.5.
  const float t = (-b - std::sqrt(disc)) / (2.0f * mm);
  // Roots just outside 0 to 1 are accepted as rounding error and clamped on the next line.
  if (t < -kEpsilon || t > kRootWindowTop) return std::nullopt;
  const float fraction = std::clamp(t, 0.0f, 1.0f);
  if (!within_axial_window(bar, vec::add(start, vec::scale(d, fraction)))) return std::nullopt;
  return Hit{lateral_normal(add(r, scale(m, fraction)), m, bar.axis), fraction};
}

ArenaShape plane(Vector3f box_min, Vector3f box_max, Vector3f normal, float offset) {
  return ArenaShape{Plane{box_min, box_max, normal, offset}};
}

// Together with the ball radius this gives a reach of 166.25. The post and crossbar axes below are
// shifted by the same radius, which keeps the bars' inner surfaces flush with the goal mouth.
constexpr float kGoalFrameRadius = 75.0f;

ArenaShape bar(CylinderAxis axis, Vector3f center, float axial_min, float axial_max) {
  return ArenaShape{Cylinder{center, kGoalFrameRadius, axial_min, axial_max, axis}};
}

// The posts and crossbar stand just outside the goal mouth, and the back-wall
// sections begin a ball radius outside it.
constexpr float kPostX = kGoalHalfWidth + kGoalFrameRadius;   // 967.755
constexpr float kBarHeight = kGoalHeight + kGoalFrameRadius;  // 717.775
constexpr float kOpeningX = kGoalHalfWidth + kBallRadius;     // 984.005
constexpr float kOpeningTop = kGoalHeight + kBallRadius;      // 734.025

const Vector3f kFieldMin{-kSideWallX, -kBackWallY, 0.0f};
const Vector3f kFieldMax{kSideWallX, kBackWallY, kCeilingZ};

ArenaShape floor_plane() { return plane(kFieldMin, kFieldMax, {0.0f, 0.0f, 1.0f}, 0.0f); }
// Offsets are negative where the normal points back towards the centre of the field: at x = 4000
// the signed distance is -4000 + 4096 = 96.
ArenaShape wall_pos_x() { return plane(kFieldMin, kFieldMax, {-1.0f, 0.0f, 0.0f}, -kSideWallX); }
ArenaShape wall_neg_x() { return plane(kFieldMin, kFieldMax, {1.0f, 0.0f, 0.0f}, -kSideWallX); }
ArenaShape ceiling_plane() { return plane(kFieldMin, kFieldMax, {0.0f, 0.0f, -1.0f}, -kCeilingZ); }

// The first three bars belong to the goal at y = +5120, the last three to the one at y = -5120.
// Both arena builders pick them by index.
std::array<ArenaShape, 6> goal_frames() {
  return {
      bar(CylinderAxis::Z, {-kPostX, kGoalLineY, 0.0f}, 0.0f, kBarHeight),
      bar(CylinderAxis::Z, {kPostX, kGoalLineY, 0.0f}, 0.0f, kBarHeight),
      bar(CylinderAxis::X, {0.0f, kGoalLineY, kBarHeight}, -kPostX, kPostX),
      bar(CylinderAxis::Z, {-kPostX, -kGoalLineY, 0.0f}, 0.0f, kBarHeight),
      bar(CylinderAxis::Z, {kPostX, -kGoalLineY, 0.0f}, 0.0f, kBarHeight),
      bar(CylinderAxis::X, {0.0f, -kGoalLineY, kBarHeight}, -kPostX, kPostX),
  };
}

// The three back-wall sections around one goal mouth.
std::array<ArenaShape, 3> back_wall(Vector3f normal) {
  // Left of the mouth, right of it, and above it. The boxes span the whole field in y, so the same
  // sections serve either end; the normal alone decides which wall they form.
  return {
      plane(kFieldMin, {-kOpeningX, kFieldMax.y, kFieldMax.z}, normal, -kBackWallY),
      plane({kOpeningX, kFieldMin.y, kFieldMin.z}, kFieldMax, normal, -kBackWallY),
      plane({-kOpeningX, kFieldMin.y, kOpeningTop}, {kOpeningX, kFieldMax.y, kFieldMax.z}, normal, -kBackWallY),
  };
}

// List order matters: it settles ties in the sweep and the sequence of the static pass. The array
// size must change with the list, as a shorter list would leave default planes with a zero normal.
std::array<ArenaShape, 10> build_open_arena() {
  const auto frames = goal_frames();
  return {floor_plane(), wall_pos_x(), wall_neg_x(), ceiling_plane(), frames[0],
          frames[1],     frames[2],    frames[3],    frames[4],       frames[5]};
}

std::array<ArenaShape, 16> build_closed_arena() {
  const auto frames = goal_frames();
  const auto far_wall = back_wall({0.0f, -1.0f, 0.0f});   // y = 5120
  const auto near_wall = back_wall({0.0f, 1.0f, 0.0f});   // y = -5120
  return {floor_plane(), wall_pos_x(),  wall_neg_x(),  far_wall[0],     far_wall[1], far_wall[2],
          near_wall[0],  near_wall[1],  near_wall[2],  ceiling_plane(), frames[0],   frames[1],
          frames[2],     frames[3],     frames[4],     frames[5]};
}

}  // namespace

std::optional<ShapeContact> sweep_ball_against_shapes(const RigidBody& start, const RigidBody& end,
                                                      std::span<const ArenaShape> shapes) {
  const Vector3f d = vec::sub(end.location, start.location);
  std::optional<ShapeContact> best;
  for (const ArenaShape& shape : shapes) {
    std::optional<Hit> hit;
    if (const Plane* p = shape.plane()) {
      hit = sweep_plane(*p, start.location, end.location, d);
    } else if (const Cylinder* c = shape.cylinder()) {
      hit = sweep_cylinder(*c, start.location, d);
    }
    if (!hit) continue;
    // Strictly less keeps the earlier shape on a tie. Ties are common at fraction 0, when the ball
    // starts out overlapping several shapes.
    if (!best || hit->fraction < best->fraction) best = ShapeContact{hit->normal, hit->fraction, shape};
  }
  return best;
}

RigidBody place_ball_against_shape(const RigidBody& body, const ArenaShape& shape, const Vector3f& normal) {
  RigidBody out = body;
  if (const Plane* p = shape.plane()) {
    // The push is negative when the ball is clear of the plane, which pulls it back into contact.
    // Under the ceiling at z = 2000 it is -2044 + 2000 + 91.25 = 47.25 along the downward normal,
    // giving z = 1952.75.
    const float push = p->offset - vec::dot(p->normal, body.location) + kBallRadius;
    out.location = vec::add(body.location, vec::scale(p->normal, push));
  } else if (const Cylinder* c = shape.cylinder()) {
    const Lateral axis_point = lateral(c->center, c->axis);
    Lateral q = normalize(lateral(normal, c->axis));
    // Reached with a zero or purely axial normal. If the centre is on the axis as well, q stays
    // zero and the ball is put on the axis.
    if (degenerate(q)) q = normalize(sub(lateral(body.location, c->axis), axis_point));
    out.location = with_lateral(body.location, add(axis_point, scale(q, c->radius + kBallRadius)), c->axis);
  }
  return out;
}

RigidBody bounce_ball(const RigidBody& body, const Vector3f& normal) {
  if (!vec::is_finite(normal) || degenerate(normal)) return body;
  const float n_len = vec::length(normal);
  const Vector3f n = {normal.x / n_len, normal.y / n_len, normal.z / n_len};
  const Vector3f v = velocity_or_zero(body.linear_velocity);
  const Vector3f w = velocity_or_zero(body.angular_velocity);

  const float vn = vec::dot(v, n);
  // A missing linear velocity counts as zero and also ends here, so it stays missing in the
  // result.
  if (vn >= 0.0f) return body;  // not moving into the surface

  const Vector3f v_perp = vec::scale(n, vn);
  const Vector3f v_par = vec::sub(v, v_perp);
  const float s_perp = vec::length(v_perp);

  RigidBody out = body;
  if (s_perp <= kSlideThreshold) {
    out.linear_velocity = v_par;  // slide along the surface; spin unchanged
    return out;
  }

  // The velocity of the ball's contact point along the surface: sliding plus the part that comes
  // from spin. Friction acts against this, not against v_par alone.
  const Vector3f surface = vec::add(v_par, vec::scale(vec::cross(n, w), kBallRadius));
  Vector3f impulse{};
  if (!degenerate(surface)) {
    // Friction grows with the impact until the ratio reaches 1. With a surface speed of 1000 and
    // an impact of 100 the ratio is 0.2 and the impulse 57; from an impact of 500 it stays at 285.
    const float ratio = std::min(kFrictionRatioFactor * s_perp / vec::length(surface), 1.0f);
    impulse = vec::scale(surface, -kFriction * ratio);
  }
  // Taking away 1.6 times the normal part reverses it at 0.6 of its size: an impact at 1000 leaves
  // at 600. The cap covers linear speed only, not spin.
  const Vector3f v_new = vec::cap_length(vec::add(vec::sub(v, vec::scale(v_perp, kNormalFactor)), impulse), kSpeedCap);
  const Vector3f w_new = vec::add(w, vec::scale(vec::cross(impulse, n), kSpinFactor));
  out.linear_velocity = v_new;
  out.angular_velocity = w_new;
  return out;
}

RigidBody resolve_ball_overlaps(const RigidBody& body, std::span<const ArenaShape> shapes) {
  RigidBody state = body;
  // Later shapes are tested against the body as earlier ones left it, so in a corner the wall sees
  // the position and velocity that the floor produced.
  for (const ArenaShape& shape : shapes) {
    std::optional<Vector3f> overlap_normal;
    if (const Plane* p = shape.plane()) {
      if (vec::dot(p->normal, state.location) - p->offset < kBallRadius && inside_box(*p, state.location)) {
        overlap_normal = p->normal;
      }
    } else if (const Cylinder* c = shape.cylinder()) {
      const Lateral r = sub(lateral(state.location, c->axis), lateral(c->center, c->axis));
      const float reach = c->radius + kBallRadius;
      if (within_axial_window(*c, state.location) && length_squared(r) < reach * reach) {
        // With the centre on the axis the zero normal makes placement use its own fallback
        // direction and leaves the bounce without effect.
        overlap_normal = degenerate(r) ? Vector3f{} : normalize(embed(normalize(r), c->axis));
      }
    }
    if (!overlap_normal) continue;
    state = bounce_ball(place_ball_against_shape(state, shape, *overlap_normal), *overlap_normal);
  }
  return state;
}

// The list is built on the first call and kept in static storage, so the returned span stays valid
// after the call.
std::span<const ArenaShape> arena_shapes_without_back_walls() {
  static const std::array<ArenaShape, 10> shapes = build_open_arena();
  return shapes;
}

std::span<const ArenaShape> arena_shapes_with_back_walls() {
  static const std::array<ArenaShape, 16> shapes = build_closed_arena();
  return shapes;
}

}  // namespace lumen_tally
