#pragma once
// Rigid-body arithmetic: unit normalisation of stored samples (older replays
// store locations and velocities in other units and rotations as packed
// angles), interpolation between two samples and extrapolation from one.
// All arithmetic is float32. Interpolation uses fixed polynomial
// approximations (so its results do not depend on the C library); the angle
// conversion and extrapolation use the library sine and cosine.
//
// The sampling of an actor at a replay time, which searches the frames for a
// neighbouring update, is a FrameProcessor operation (frame_processor.hpp).

#include <optional>

#include "lumen_tally/error.hpp"
#include "trovine/attribute_value.hpp"

namespace lumen_tally {

using trovine::Quaternion;
using trovine::RigidBody;
using trovine::Vector3f;

inline constexpr float kFloatEpsilon = 1.1920929e-7f;
// Above this quaternion dot product interpolation is linear (exactly 1 - 2^-23).
inline constexpr float kSlerpLinearThreshold = 0.99999988f;

// The replay's units, fixed by its net version.
struct RigidBodyUnits {
  float position_scale = 1.0f;
  float velocity_scale = 1.0f;
  // Rotations stored as three angles in units of pi (x pitch, y yaw, z roll).
  bool legacy_rotation = false;
};

// Sample in current units with a quaternion rotation; unchanged when the
// units are already current.
RigidBody normalize_rigid_body(const RigidBody& body, const RigidBodyUnits& units);

// The packed-angle rotation of legacy replays as a quaternion (library trig).
Quaternion legacy_angles_to_quaternion(const Quaternion& packed);

// The part of a spherical interpolation between two rotations that does not
// depend on where between them it is asked: the unit rotations (the second
// one turned onto the short way round) and their angle.
struct SlerpPath {
  Quaternion from;
  Quaternion to;
  // Close enough for a normalised linear interpolation; theta and sin_theta
  // are then unused.
  bool linear = false;
  float theta = 0.0f;
  float sin_theta = 0.0f;
};

// Between sample a (time t0) and b (time t1) at time t. Fails with
// InterpolationTimeOrderError unless t0 <= t <= t1, all finite. Returns a
// unchanged when t0 == t1 or either sample lacks a linear velocity.
Result<RigidBody> interpolate_rigid_body(const RigidBody& a, float t0, const RigidBody& b, float t1, float t);
// The same for a caller that asks again between the same two samples: the
// rotations' path is made on the first interpolation into `path` (left
// empty for new samples) and taken from there afterwards.
Result<RigidBody> interpolate_rigid_body(const RigidBody& a, float t0, const RigidBody& b, float t1, float t,
                                         std::optional<SlerpPath>& path);

// A normalised sample moved by `delta` seconds: location along the linear
// velocity, rotation about the angular velocity (library trig).
RigidBody extrapolate_normalized_rigid_body(const RigidBody& normalized, float delta);

// The building blocks of the interpolation, exposed for tests.
// arc cosine of k in [0, 1], by formula 4.4.46 of Abramowitz and Stegun.
float approx_acos(float k) noexcept;
// sine by range reduction to [-pi/2, pi/2] and an 11th-degree polynomial.
float approx_sin(float x) noexcept;
// Unit-length quaternion, or the identity when a component is not finite or
// the squared length is not above 0.
Quaternion unit_quaternion_or_identity(const Quaternion& q) noexcept;
// Spherical interpolation from q0 to q1 (the short way round), s in [0, 1]:
// slerp_along(slerp_path(q0, q1), s).
Quaternion slerp_quaternion(const Quaternion& q0, const Quaternion& q1, float s) noexcept;
SlerpPath slerp_path(const Quaternion& q0, const Quaternion& q1) noexcept;
Quaternion slerp_along(const SlerpPath& path, float s) noexcept;
// Hamilton product a (x) b.
Quaternion quaternion_multiply(const Quaternion& a, const Quaternion& b) noexcept;

}  // namespace lumen_tally
