#pragma once
// Ball and arena collision geometry for the ball-path prediction.
//
// The arena is a fixed list of shapes: bounded planes (floor, ceiling, side
// walls, back-wall sections around the goal mouths) and bars without end caps
// (goal posts and crossbars). The ball is a sphere of radius 91.25; all
// arithmetic is single precision. Every operation here is a pure function of
// its arguments and never fails: degenerate or non-finite directions give zero
// normals, and a zero or non-finite normal leaves a bounce without effect.

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "trovine/attribute_value.hpp"

namespace lumen_tally {

using trovine::RigidBody;
using trovine::Vector3f;

namespace arena {
inline constexpr float kBallRadius = 91.25f;
inline constexpr float kBoundTolerance = 0.001f;
inline constexpr float kEpsilon = 1.1920929e-7f;  // 2^-23
inline constexpr float kRootWindowTop = 1.0000001f;
inline constexpr float kSlideThreshold = 50.0f;
inline constexpr float kNormalFactor = 1.6f;
inline constexpr float kFriction = 0.285f;
inline constexpr float kFrictionRatioFactor = 2.0f;
inline constexpr float kSpinFactor = 0.027375001f;
inline constexpr float kSpeedCap = 6000.0f;
}  // namespace arena

// The axis of a bar. Its lateral coordinates are the two others, in this
// order: X -> (y, z), Y -> (x, z), Z -> (x, y).
enum class CylinderAxis : std::uint8_t { X, Y, Z };

struct ArenaShape {
  // A face that exists only inside an axis-aligned box. For a point p,
  // normal·p − offset is its signed distance, positive on the playing side.
  struct Plane {
    Vector3f box_min;
    Vector3f box_max;
    Vector3f normal;  // unit length, pointing into the playing space
    float offset = 0.0f;
    friend bool operator==(const Plane&, const Plane&) = default;
  };
  // A bar that the ball stays outside of. Only the two lateral coordinates of
  // `center` are used; `axial_min`..`axial_max` is its extent along the axis.
  struct Cylinder {
    Vector3f center;
    float radius = 0.0f;
    float axial_min = 0.0f;
    float axial_max = 0.0f;
    CylinderAxis axis = CylinderAxis::Z;
    friend bool operator==(const Cylinder&, const Cylinder&) = default;
  };

  std::variant<Plane, Cylinder> kind;

  const Plane* plane() const { return std::get_if<Plane>(&kind); }
  const Cylinder* cylinder() const { return std::get_if<Cylinder>(&kind); }
  friend bool operator==(const ArenaShape&, const ArenaShape&) = default;
};

// The earliest contact of a sweep.
struct ShapeContact {
  Vector3f normal;        // unit length, or zero when no direction can be formed
  float fraction = 0.0f;  // share of the swept segment travelled at contact, in [0, 1]
  ArenaShape shape;       // copy of the shape that was hit
};

// Moves the ball centre along the straight segment from start.location to
// end.location and returns the earliest contact with any shape, or none.
// On equal fractions the shape that comes first in the list wins.
std::optional<ShapeContact> sweep_ball_against_shapes(const RigidBody& start, const RigidBody& end,
                                                      std::span<const ArenaShape> shapes);

// Moves the ball centre so that the ball just touches the shape. A plane uses
// its own normal; a bar uses the lateral part of the given normal, falling back
// to the direction from its axis to the ball centre.
RigidBody place_ball_against_shape(const RigidBody& body, const ArenaShape& shape, const Vector3f& normal);

// The surface response of a contact with the given normal: slide below the
// slide threshold, otherwise restitution, friction, spin and the speed cap.
RigidBody bounce_ball(const RigidBody& body, const Vector3f& normal);

// The static pass: for each shape in list order, a ball that overlaps it is
// placed against it and bounced with the overlap normal.
RigidBody resolve_ball_overlaps(const RigidBody& body, std::span<const ArenaShape> shapes);

// The goal lines are open: floor, side walls, ceiling, posts and crossbars (10 shapes).
std::span<const ArenaShape> arena_shapes_without_back_walls();
// The full arena: the back walls are closed except for the goal mouths (16 shapes).
std::span<const ArenaShape> arena_shapes_with_back_walls();

}  // namespace lumen_tally
