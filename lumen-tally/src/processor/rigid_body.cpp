/*
 * Brings rigid-body states to common units and computes states between two samples or shortly
 * after one. normalize_rigid_body comes first, since the other steps apply no scale and expect
 * rotations to be quaternions already. Interpolation checks the order of the times, blends the
 * location linearly and turns the rotation along a slerp. The slerp is split in two: slerp_path
 * does the work that depends only on the two rotations, and slerp_along evaluates it at a
 * fraction, so one path can serve many times between the same samples.
 */
#include "lumen_tally/processor/rigid_body.hpp"

#include <cmath>
#include <optional>

namespace lumen_tally {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kHalfPi = 1.57079632679489661923f;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr Quaternion kIdentity{0.0f, 0.0f, 0.0f, 1.0f};

bool near_one(float v) { return std::fabs(v - 1.0f) < kFloatEpsilon; }

Vector3f scaled(const Vector3f& v, float s) { return Vector3f{v.x * s, v.y * s, v.z * s}; }

}  // namespace

// The stored values are fractions of pi, and a quaternion needs half angles, hence the factor pi /
// 2. With y = 0.5 and x = z = 0, b is pi/4 and the result is about (0, 0, 0.707, 0.707), a yaw of
// 90 degrees. The stored w is not read.
Quaternion legacy_angles_to_quaternion(const Quaternion& packed) {
  // The stored y is the yaw, x the pitch and the negated z the roll:
  // Qz(y*pi) (x) Qy(x*pi) (x) Qx(-z*pi).
  const float a = packed.x * kPi / 2.0f;
  const float b = packed.y * kPi / 2.0f;
  const float c = -packed.z * kPi / 2.0f;
  const float sa = std::sin(a), ca = std::cos(a);
  const float sb = std::sin(b), cb = std::cos(b);
  const float sc = std::sin(c), cc = std::cos(c);
  return Quaternion{
      ca * cb * sc - sa * sb * cc,
      sa * cb * cc + ca * sb * sc,
      ca * sb * cc - sa * cb * sc,
      ca * cb * cc + sa * sb * sc,
  };
}

RigidBody normalize_rigid_body(const RigidBody& body, const RigidBodyUnits& units) {
  const bool unit_position = near_one(units.position_scale);
  const bool unit_velocity = near_one(units.velocity_scale);
  if (unit_position && unit_velocity && !units.legacy_rotation) return body;
  RigidBody out = body;
  if (!unit_position) out.location = scaled(body.location, units.position_scale);
  if (units.legacy_rotation) out.rotation = legacy_angles_to_quaternion(body.rotation);
  if (!unit_velocity) {
    // A velocity that is absent stays absent and does not become zero; interpolation depends on
    // that difference.
    if (body.linear_velocity) out.linear_velocity = scaled(*body.linear_velocity, units.velocity_scale);
    if (body.angular_velocity) out.angular_velocity = scaled(*body.angular_velocity, units.velocity_scale);
  }
  return out;
}

// Expects k from 0 to 1, as slerp_path supplies it after folding negative values. Above 1 the
// square root would be of a negative number.
float approx_acos(float k) noexcept {
  const float poly =
      1.5707963050f +
      k * (-0.2145988016f +
           k * (0.0889789874f +
                k * (-0.0501743046f +
                     k * (0.0308918810f + k * (-0.0170881256f + k * (0.0066700901f + k * -0.0012624911f))))));
  return std::sqrt(1.0f - k) * poly;
}

float approx_sin(float x) noexcept {
  // Reduce to [-pi, pi], then mirror into [-pi/2, pi/2].
  const float n = std::nearbyint(x / kTwoPi);
  float r = x - kTwoPi * n;
  // sin(pi - r) equals sin(r), so r = 2.5 becomes about 0.642 with the same sine. The polynomial
  // below then gets only small arguments, where its few terms are enough.
  if (r > kHalfPi) {
    r = kPi - r;
  } else if (r < -kHalfPi) {
    r = -kPi - r;
  }
  const float r2 = r * r;
  return r * (1.0f +
              r2 * (-0.16666667f +
                    r2 * (0.0083333310f + r2 * (-0.00019840874f + r2 * (2.7525562e-6f - 2.3889859e-8f * r2)))));
}

Quaternion unit_quaternion_or_identity(const Quaternion& q) noexcept {
  const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  // A finite squared length means finite components: the usual case needs
  // no test of each one.
  if (!(std::isfinite(squared) && squared > 0.0f)) {
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w)) return kIdentity;
    // A zero length has no direction to scale, and dividing by it would give NaN.
    if (!(squared > 0.0f)) return kIdentity;
  }
  const float length = std::sqrt(squared);
  return Quaternion{q.x / length, q.y / length, q.z / length, q.w / length};
}

SlerpPath slerp_path(const Quaternion& a, const Quaternion& b) noexcept {
  SlerpPath path;
  path.from = unit_quaternion_or_identity(a);
  path.to = unit_quaternion_or_identity(b);
  const Quaternion& q0 = path.from;
  Quaternion& q1 = path.to;
  float k = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
  // q and -q are the same rotation. Flipping one when the dot product is negative takes the
  // shorter way round and brings k into the range approx_acos needs.
  if (k < 0.0f) {
    q1 = Quaternion{-q1.x, -q1.y, -q1.z, -q1.w};
    k = -k;
  }
  // For nearly equal rotations sin(theta) approaches zero and slerp_along would divide by it, so a
  // normalized linear blend is used and theta is not computed.
  path.linear = k > kSlerpLinearThreshold;
  if (!path.linear) {
    path.theta = approx_acos(k);
    // Uses the same approximation as the weights in slerp_along: at s = 1, w1 equals sin_theta
    // exactly and w0 is 0, so the end rotation is met without an approximation error.
    path.sin_theta = approx_sin(path.theta);
  }
  return path;
}

Quaternion slerp_along(const SlerpPath& path, float s) noexcept {
  const Quaternion& q0 = path.from;
  const Quaternion& q1 = path.to;
  if (path.linear) {
    const float u = 1.0f - s;
    const Quaternion l{q0.x * u + q1.x * s, q0.y * u + q1.y * s, q0.z * u + q1.z * s, q0.w * u + q1.w * s};
    const float length = std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z + l.w * l.w);
    return Quaternion{l.x / length, l.y / length, l.z / length, l.w / length};
  }
  const float theta = path.theta;
  const float w0 = approx_sin((1.0f - s) * theta);
  const float w1 = approx_sin(s * theta);
  const float st = path.sin_theta;
  return Quaternion{(q0.x * w0 + q1.x * w1) / st, (q0.y * w0 + q1.y * w1) / st, (q0.z * w0 + q1.z * w1) / st,
                    (q0.w * w0 + q1.w * w1) / st};
}

Quaternion slerp_quaternion(const Quaternion& a, const Quaternion& b, float s) noexcept {
  return slerp_along(slerp_path(a, b), s);
}

Quaternion quaternion_multiply(const Quaternion& a, const Quaternion& b) noexcept {
  return Quaternion{
      a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
      a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
      a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
      a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
  };
}

namespace {

// interpolate_rigid_body, with the slerp's path between the rotations of a
// and b asked of `path` only when the rotation is interpolated.
template <class Path>
Result<RigidBody> interpolate_with(const RigidBody& a, float t0, const RigidBody& b, float t1, float t, Path&& path) {
  // Finiteness is tested explicitly because comparisons with NaN are false and would let it pass
  // as ordered.
  if (!std::isfinite(t0) || !std::isfinite(t) || !std::isfinite(t1) || t < t0 || t1 < t) {
    return fail(error_kind::InterpolationTimeOrderError{t0, t, t1});
  }
  // Equal times would give 0 / 0 below. Without a linear velocity on either side nothing is
  // blended and the earlier state is held.
  if (t0 == t1 || !a.linear_velocity || !b.linear_velocity) return a;
  const float s = (t - t0) / (t1 - t0);
  const float u = 1.0f - s;
  // Everything but location and rotation, the velocities included, is taken from a unblended.
  RigidBody out = a;
  out.location = Vector3f{a.location.x * u + b.location.x * s, a.location.y * u + b.location.y * s,
                          a.location.z * u + b.location.z * s};
  out.rotation = slerp_along(path(), s);
  return out;
}

}  // namespace

Result<RigidBody> interpolate_rigid_body(const RigidBody& a, float t0, const RigidBody& b, float t1, float t) {
  return interpolate_with(a, t0, b, t1, t, [&] { return slerp_path(a.rotation, b.rotation); });
}

Result<RigidBody> interpolate_rigid_body(const RigidBody& a, float t0, const RigidBody& b, float t1, float t,
                                         std::optional<SlerpPath>& path) {
  return interpolate_with(a, t0, b, t1, t, [&]() -> const SlerpPath& {
    // The path is computed once and then reused without comparing rotations, so the caller must
    // reset it whenever a or b changes.
    if (!path) path = slerp_path(a.rotation, b.rotation);
    return *path;
  });
}

RigidBody extrapolate_normalized_rigid_body(const RigidBody& r, float delta) {
  if (delta == 0.0f) return r;
  RigidBody out = r;
  // A missing velocity counts as zero, so the location stays put.
  const Vector3f v = r.linear_velocity.value_or(Vector3f{});
  out.location = Vector3f{r.location.x + v.x * delta, r.location.y + v.y * delta, r.location.z + v.z * delta};

  const Vector3f w = r.angular_velocity.value_or(Vector3f{});
  const float speed = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
  const float inverse = 1.0f / speed;
  // A zero speed makes the inverse infinite and an infinite speed makes it zero; in both cases,
  // and for NaN, the rotation is kept.
  if (std::isfinite(inverse) && inverse > 0.0f) {
    const Vector3f axis{w.x * inverse, w.y * inverse, w.z * inverse};
    // Half the turn angle: a speed of 2 over a delta of 0.1 turns by 0.2, so h is 0.1.
    const float h = delta * speed * 0.5f;
    const float sh = std::sin(h);
    const Quaternion dq{axis.x * sh, axis.y * sh, axis.z * sh, std::cos(h)};
    const Quaternion q = quaternion_multiply(r.rotation, dq);
    const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (squared > 0.0f) {
      const float length = std::sqrt(squared);
      out.rotation = Quaternion{q.x / length, q.y / length, q.z / length, q.w / length};
    } else {
      out.rotation = kIdentity;
    }
  }
  return out;
}

}  // namespace lumen_tally
