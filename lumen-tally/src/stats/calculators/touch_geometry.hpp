#pragma once
// How close a car is to the ball, and how touch records are ordered: the
// distance from the ball centre to a car's hitbox, its swept form over a
// short window, the contact geometry of a touch, and the three orders of
// touch records (candidate quality, chronological, latest). Nothing here
// allocates, except the list that sort_touch_refs returns.

#include <cmath>
#include <compare>
#include <optional>
#include <span>
#include <vector>

#include "lumen_tally/processor/car_hitbox.hpp"
#include "lumen_tally/processor/touch_record.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

// Taken off a centre-to-hitbox distance to give the contact gap.
inline constexpr float kBallContactRadius = 92.75f;
// The quality key adds the penalty to gaps above the threshold and takes the
// bonus off dodge touches.
inline constexpr float kTouchGapPenaltyThreshold = 5.0f;
inline constexpr float kTouchGapPenalty = 100.0f;
inline constexpr float kTouchDodgeBonus = 1.0f;
// The swept window: kSweptSamples offsets from kSweptStart to kSweptStart + kSweptSpan s.
inline constexpr int kSweptSamples = 10;
inline constexpr float kSweptStart = -0.12f;
inline constexpr float kSweptSpan = 0.15f;

struct HitboxDistance {
  float distance = 0;                       // 0 inside the box
  trovine::Vector3f local_ball_position;    // the ball centre in hitbox coordinates
  trovine::Vector3f local_closest_point;    // the nearest point of the box, same coordinates
};

struct SweptHitboxDistance {
  float current_distance = 0;
  float min_distance = 0;  // the smallest of the current and the 10 swept samples
};

struct ContactGeometry {
  trovine::Vector3f local_ball_position;
  trovine::Vector3f local_contact_point;
  trovine::Vector3f contact_point;  // local_contact_point in world coordinates
};

// The rotation normalised, or the identity when a component is not finite or
// its squared length is not above 0.
trovine::Quaternion car_rotation_or_identity(const trovine::Quaternion& q) noexcept;
// v rotated by the unit quaternion q, and by its inverse.
trovine::Vector3f rotate_by(const trovine::Quaternion& q, const trovine::Vector3f& v) noexcept;
trovine::Vector3f rotate_by_inverse(const trovine::Quaternion& q, const trovine::Vector3f& v) noexcept;
// The hitbox pitch as a rotation about the car's y axis.
trovine::Quaternion hitbox_pitch_rotation(const CarHitbox& hitbox) noexcept;

// A car at this location climbs a wall: at least 120 high and on the back
// wall beside the goal (|y| >= 5000, |x| > 900) or on a side wall
// (|y| < 5000, |x| >= 3600). High in the goal mouth is not on a wall.
bool car_is_on_wall(const trovine::Vector3f& location) noexcept;

// Distance from the ball centre to the car's hitbox; absent when the ball in
// hitbox coordinates or the distance is not finite.
std::optional<HitboxDistance> ball_hitbox_distance(const trovine::Vector3f& ball_centre, const trovine::RigidBody& car,
                                                   const CarHitbox& hitbox) noexcept;
// The same for a car at `location` turned by `rotation`.
std::optional<HitboxDistance> ball_hitbox_distance(const trovine::Vector3f& ball_centre,
                                                   const trovine::Vector3f& location,
                                                   const trovine::Quaternion& rotation,
                                                   const CarHitbox& hitbox) noexcept;
// The same from the ball already in the car's frame (the car's unit rotation
// inverted on ball_centre − location) and the hitbox's pitch rotation, for a
// caller that needs those too.
std::optional<HitboxDistance> ball_hitbox_distance_in_car_frame(const trovine::Vector3f& local_ball,
                                                                const CarHitbox& hitbox,
                                                                const trovine::Quaternion& pitch) noexcept;

// The current distance and the minimum over the swept window, ball and car
// moved along their velocities (the car also turned by its angular velocity);
// absent when any sample is.
std::optional<SweptHitboxDistance> swept_hitbox_distance(const trovine::RigidBody& ball, const trovine::RigidBody& car,
                                                         const CarHitbox& hitbox) noexcept;

// The farthest a point of the car's hitbox lies from the car's origin,
// whatever the rotations: the offset's length plus the half diagonal (not
// finite when one of them is not). Bounds that use it keep a margin for its
// rounding.
float car_hitbox_reach(const CarHitbox& hitbox) noexcept;

// max(min_distance − kBallContactRadius, 0).
float contact_gap(float min_distance) noexcept;

// True when the swept window's contact gap is surely above `gap`, from the
// centres' distance, their relative speed and the hitbox's reach alone (no
// sampling); false when it may not be, or a value is not finite. A cheap test
// before swept_hitbox_distance for cars far from the ball.
bool swept_gap_surely_above(const trovine::RigidBody& ball, const trovine::RigidBody& car, const CarHitbox& hitbox,
                            float gap) noexcept;

// The contact gap of the swept window (contact_gap of swept_hitbox_distance's
// min_distance, or nothing when that is absent) whenever that gap is at most
// `reach`; otherwise nothing or some gap above `reach`. For callers that ask
// only whether a car is within reach and how close: far cars and samples
// that surely cannot bring the gap within reach or lower it are not worked
// out.
std::optional<float> swept_contact_gap_within(const trovine::RigidBody& ball, const trovine::RigidBody& car,
                                              const CarHitbox& hitbox, float reach) noexcept;

namespace touch_geometry_detail {

// Coordinates this large lie far outside any arena. With every coordinate of
// a ball-to-car separation and of a hitbox within it, ball_hitbox_distance
// surely has a value: a normalised rotation (or the identity) has components
// of magnitude at most sqrt(1.5) (the worst rounding of a subnormal squared
// length), so a rotation multiplies the largest coordinate by less than 100;
// from 1e7 the steps stay below 1e12 and their squares below 1e25, far from
// overflow, and no step divides or takes the root of a negative number.
inline constexpr float kBoundedCoordinate = 1e7f;

inline bool bounded(float v) noexcept { return std::fabs(v) <= kBoundedCoordinate; }  // false for NaN
inline bool bounded(const trovine::Vector3f& v) noexcept { return bounded(v.x) && bounded(v.y) && bounded(v.z); }
inline bool bounded(const CarHitbox& h) noexcept {
  return bounded(h.length) && bounded(h.width) && bounded(h.height) && bounded(h.pitch_offset) &&
         bounded(h.offset_x) && bounded(h.offset_z);
}

}  // namespace touch_geometry_detail

// True when ball_hitbox_distance surely has a value for these inputs (the
// separation and the hitbox are finite and within a bound far beyond any
// arena, whatever the rotation); false says nothing. Inline: it is asked
// for every car of every frame.
inline bool ball_hitbox_distance_surely_finite(const trovine::Vector3f& ball_centre, const trovine::RigidBody& car,
                                               const CarHitbox& hitbox) noexcept {
  using touch_geometry_detail::bounded;
  return bounded(hitbox) && bounded(trovine::Vector3f{ball_centre.x - car.location.x, ball_centre.y - car.location.y,
                                                      ball_centre.z - car.location.z});
}

std::optional<ContactGeometry> contact_geometry(const trovine::Vector3f& ball_centre, const trovine::RigidBody& car,
                                                const CarHitbox& hitbox) noexcept;

// gap + penalty (gap above 5) − dodge bonus; +inf without a gap.
float touch_quality_key(const TouchRecord& record) noexcept;

// The identity order of players used to break ties between touch records:
// variant, then the number, then the text of each variant.
std::strong_ordering player_identity_order(const trovine::PlayerId& a, const trovine::PlayerId& b);

// Candidate quality: less is the better candidate.
std::strong_ordering touch_record_order(const TouchRecord& a, const TouchRecord& b);
// Frame, then time (total order), then quality.
std::strong_ordering chronological_touch_order(const TouchRecord& a, const TouchRecord& b);

// Stable sorts of records in place.
void sort_touches_by_quality(std::vector<TouchRecord>& records);
void sort_touches_chronologically(std::vector<TouchRecord>& records);

// References to the records in chronological touch order (stable).
std::vector<const TouchRecord*> sort_touch_refs(std::span<const TouchRecord> records);

// Among the records with the greatest (frame, time), the best by quality; the
// earlier in the slice among equals. Null for an empty slice.
const TouchRecord* latest_touch(std::span<const TouchRecord> records) noexcept;

}  // namespace lumen_tally
