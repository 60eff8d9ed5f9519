/*
 * Predicts where a ball goes from a single state and derives the details of a shot from it. Each
 * step moves the ball freely, sweeps that path against the arena's shapes, and on contact places
 * the ball at the surface and bounces it. simulate_goal_line_crossing leaves out the back walls
 * and reports any crossing of the goal line, on target or not. simulate_flight_outcome includes
 * them and ends at a hit on the goal frame or back wall, or at a crossing on target.
 * shot_details_from_states calls both when the ball has a velocity.
 */
#include "lumen_tally/processor/ball_flight.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>

#include "domain/arena_dimensions.hpp"
#include "domain/arena_geometry.hpp"
#include "domain/vector_math.hpp"

namespace lumen_tally {
namespace {

using namespace ball_flight;
using trovine::Quaternion;
using trovine::Vector3f;

constexpr float kEpsilon = arena::kEpsilon;

// The y of the goal line that the team attacks.
float attacked_goal_line_y(bool is_team_zero) { return is_team_zero ? arena::kGoalLineY : -arena::kGoalLineY; }

// One straight stretch of the ball's path within a tick.
struct Segment {
  BallState start;
  BallState end;
  float duration = 0.0f;
};

// Where a segment crosses the goal line, as a share of the segment.
std::optional<float> crossing_fraction(const Segment& seg, float goal_y) {
  // The sign mirrors the test, so both goals share one condition.
  const float s = goal_y > 0.0f ? 1.0f : -1.0f;
  const float y0 = seg.start.location.y;
  const float y1 = seg.end.location.y;
  // The segment must start on or before the line, end on or past it, and advance by more than
  // kEpsilon, which also keeps the division below away from zero. The negated form rejects NaN as
  // well. With the line at -100, a move from y -90 to -110 gives -10 / -20 = 0.5.
  if (!(s * (y0 - goal_y) <= 0.0f && s * (y1 - goal_y) >= 0.0f && s * (y1 - y0) > kEpsilon)) return std::nullopt;
  return std::clamp((goal_y - y0) / (y1 - y0), 0.0f, 1.0f);
}

// With a velocity at just one end, that one is used unchanged; with none the result is empty.
std::optional<Vector3f> interpolate_velocity(const Segment& seg, float phi) {
  const auto& v0 = seg.start.linear_velocity;
  const auto& v1 = seg.end.linear_velocity;
  if (v0 && v1) return vec::lerp(*v0, *v1, phi);
  if (v0) return v0;
  return v1;
}

// The crossing event of a segment that starts `elapsed` seconds after the shot.
template <class Event>
Event crossing_event(const Segment& seg, float phi, float elapsed, float goal_y) {
  Event e;
  e.velocity = interpolate_velocity(seg, phi);
  e.time = elapsed + phi * seg.duration;
  e.x = vec::lerp(seg.start.location.x, seg.end.location.x, phi);
  // Set to the line itself, so that rounding in the interpolation cannot shift it.
  e.y = goal_y;
  e.z = vec::lerp(seg.start.location.z, seg.end.location.z, phi);
  return e;
}

// The Hamilton product q * p; the order of the arguments matters.
Quaternion multiply(const Quaternion& q, const Quaternion& p) {
  return Quaternion{
      q.w * p.x + q.x * p.w + q.y * p.z - q.z * p.y,
      q.w * p.y - q.x * p.z + q.y * p.w + q.z * p.x,
      q.w * p.z + q.x * p.y - q.y * p.x + q.z * p.w,
      q.w * p.w - q.x * p.x - q.y * p.y - q.z * p.z,
  };
}

Quaternion renormalize(const Quaternion& q) {
  const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // A zero, infinite or NaN length cannot be divided by, so the identity rotation takes its place.
  if (!(len > 0.0f) || !std::isfinite(len)) return Quaternion{0.0f, 0.0f, 0.0f, 1.0f};
  return Quaternion{q.x / len, q.y / len, q.z / len, q.w / len};
}

// Velocity and location part of the free flight (no spin).
void advance_linear(BallState& state, float h) {
  // A missing velocity counts as zero, and the state has a velocity from here on.
  Vector3f v = state.linear_velocity ? *state.linear_velocity : Vector3f{};
  v.z = v.z + kGravity * h;
  v = vec::cap_length(v, kMaxSpeed);
  state.linear_velocity = v;
  // Uses the velocity after gravity and the cap, not the one at the start of the step; both flight
  // simulations depend on this order.
  state.location = vec::add(state.location, vec::scale(v, h));
}

// Step 5 of the goal-line prediction: the same flight without any collisions.
std::optional<GoalLineCrossing> collision_free_crossing(const BallState& ball, float goal_y) {
  BallState state = ball;
  float t = 0.0f;
  // The last step is cut short to end at kHorizon, and kMaxTicks bounds the loop separately.
  for (std::uint32_t tick = 0; t < kHorizon && tick < kMaxTicks; ++tick) {
    const float h = std::min(kHorizon - t, kStep);
    Segment seg{state, state, h};
    advance_linear(seg.end, h);
    if (const auto phi = crossing_fraction(seg, goal_y)) {
      auto e = crossing_event<GoalLineCrossing>(seg, *phi, t, goal_y);
      e.kind = is_on_target(e.x, e.z) ? 1 : 0;
      e.from_free_flight = true;
      return e;
    }
    state = seg.end;
    t += h;
  }
  return std::nullopt;
}

bool is_target_frame(const ArenaShape& shape, float goal_y) {
  const ArenaShape::Cylinder* bar = shape.cylinder();
  // The goal frame is told by a cylinder whose centre lies on the goal line, within the tolerance.
  return bar != nullptr && std::fabs(bar->center.y - goal_y) <= arena::kBoundTolerance;
}

bool is_target_back_wall(const ArenaShape& shape, float goal_y) {
  const ArenaShape::Plane* wall = shape.plane();
  // Rules out planes that hardly face along y before the division. The wall's y is then offset /
  // normal.y: an offset of -50 with a normal y of -1 gives 50.
  if (wall == nullptr || !(std::fabs(wall->normal.y) > kEpsilon)) return false;
  return std::fabs(wall->offset / wall->normal.y - goal_y) <= arena::kBoundTolerance;
}

}  // namespace

// The limits count as on target, and a NaN coordinate does not.
bool is_on_target(float x, float z) {
  return std::fabs(x) <= kOnTargetHalfWidth && z >= kOnTargetBottom && z <= kOnTargetTop;
}

BallState ball_free_flight_step(const BallState& state, float h) {
  BallState out = state;
  if (state.angular_velocity) {
    const Vector3f w = *state.angular_velocity;
    const float rate = vec::length(w);
    // A ball without spin keeps its rotation, and the axis is not divided by zero.
    if (rate > 0.0f) {
      // A rotation quaternion holds the sine and cosine of half the angle: 2 rad/s over 0.5 s
      // turns by 1 rad, so half is 0.5.
      const float half = rate * h / 2.0f;
      const float s = std::sin(half);
      const Quaternion turn{w.x / rate * s, w.y / rate * s, w.z / rate * s, std::cos(half)};
      out.rotation = renormalize(multiply(state.rotation, turn));
    }
  }

  advance_linear(out, h);
  return out;
}

// Empty without a velocity, or when neither the flight with collisions nor the one without them
// reaches the line within the limits.
std::optional<GoalLineCrossing> simulate_goal_line_crossing(const BallState& ball, bool is_team_zero) {
  if (!ball.linear_velocity) return std::nullopt;
  const float goal_y = attacked_goal_line_y(is_team_zero);
  const std::span<const ArenaShape> shapes = arena_shapes_without_back_walls();

  BallState state = ball;
  float t = 0.0f;
  // Each sub-step adds at most one segment, so the array cannot overflow.
  std::array<Segment, kMaxSubSteps> segments;
  for (std::uint32_t tick = 0; t < kHorizon && tick < kMaxTicks; ++tick) {
    const float h_tick = std::min(kHorizon - t, kStep);
    std::size_t count = 0;
    float remaining = h_tick;
    // A contact uses up part of the tick, and the next sub-step spends the rest from the bounced
    // state.
    for (int sub = 0; sub < kMaxSubSteps; ++sub) {
      if (remaining <= kEpsilon) break;
      const BallState predicted = ball_free_flight_step(state, remaining);
      const auto contact = sweep_ball_against_shapes(state, predicted, shapes);
      if (!contact) {
        segments[count++] = Segment{state, predicted, remaining};
        state = predicted;
        break;
      }
      // The fraction refers to the path over the remaining time: 0.25 of 0.008 s is a contact
      // after 0.002 s.
      const float t_c = contact->fraction * remaining;
      const BallState placed =
          place_ball_against_shape(ball_free_flight_step(state, t_c), contact->shape, contact->normal);
      const BallState bounced = bounce_ball(placed, contact->normal);
      // A contact at almost no time whose bounce changes nothing would only repeat in the next
      // sub-step.
      if (t_c <= kContactTimeFloor && bounced == placed) {
        // Stuck against a surface: settle the predicted state and end the tick.
        const BallState resolved = resolve_ball_overlaps(predicted, shapes);
        segments[count++] = Segment{state, resolved, remaining};
        state = resolved;
        break;
      }
      segments[count++] = Segment{state, placed, t_c};
      state = bounced;
      // A contact at almost no time costs an extra kContactTimeFloor, so that the sub-steps still
      // use up the tick; the clamp stops the time from going negative.
      remaining = t_c <= kContactTimeFloor ? std::max(remaining - t_c - kContactTimeFloor, 0.0f) : remaining - t_c;
    }

    // Segments are checked in flight order, so the earliest crossing in the tick is reported. Its
    // time is the start of the tick, plus the segments before it, plus the share of its own.
    float elapsed = t;
    for (std::size_t i = 0; i < count; ++i) {
      if (const auto phi = crossing_fraction(segments[i], goal_y)) {
        auto e = crossing_event<GoalLineCrossing>(segments[i], *phi, elapsed, goal_y);
        e.kind = is_on_target(e.x, e.z) ? 1 : 0;
        e.from_free_flight = false;
        return e;
      }
      elapsed = elapsed + segments[i].duration;
    }
    if (count > 0) state = segments[count - 1].end;
    t += h_tick;
  }
  // Starts again from the original ball, not from where the collisions left it; from_free_flight
  // tells the two results apart.
  return collision_free_crossing(ball, goal_y);
}

// Handles at most one contact per step, unlike the sub-steps of the goal-line prediction. A
// crossing outside the target does not end the flight.
std::optional<FlightOutcome> simulate_flight_outcome(const BallState& ball, bool is_team_zero) {
  if (!ball.linear_velocity) return std::nullopt;
  const float goal_y = attacked_goal_line_y(is_team_zero);
  const std::span<const ArenaShape> shapes = arena_shapes_with_back_walls();

  BallState state = ball;
  float t = 0.0f;
  for (std::uint32_t iteration = 0; t < kHorizon && iteration < kMaxTicks; ++iteration) {
    const float h = std::min(kHorizon - t, kStep);
    const BallState predicted = ball_free_flight_step(state, h);
    const auto contact = sweep_ball_against_shapes(state, predicted, shapes);
    if (contact) {
      const float t_c = contact->fraction * h;
      const BallState placed =
          place_ball_against_shape(ball_free_flight_step(state, t_c), contact->shape, contact->normal);
      const bool frame = is_target_frame(contact->shape, goal_y);
      // Tested before the line, so a hit on the frame or back wall wins over a crossing in the
      // same step.
      if (frame || is_target_back_wall(contact->shape, goal_y)) {
        // The placed location is the ball's centre; the reported point lies one radius back along
        // the normal, on the surface.
        const Vector3f point = vec::sub(placed.location, vec::scale(contact->normal, arena::kBallRadius));
        FlightOutcome e;
        e.velocity = placed.linear_velocity;
        e.time = t + t_c;
        e.x = point.x;
        e.y = point.y;
        e.z = point.z;
        e.kind = frame ? kFlightHitsPostOrCrossbar : kFlightHitsBackWall;
        return e;
      }
      const Segment seg{state, placed, t_c};
      if (const auto phi = crossing_fraction(seg, goal_y)) {
        auto e = crossing_event<FlightOutcome>(seg, *phi, t, goal_y);
        if (is_on_target(e.x, e.z)) {
          e.kind = kFlightEntersGoal;
          return e;
        }
      }
      const BallState bounced = bounce_ball(placed, contact->normal);
      if (t_c <= kContactTimeFloor && bounced == placed) {
        // Stuck against a surface (a ball rolling on the floor meets it at the
        // start of every step): the ball moves to the settled predicted state
        // over the whole step, so that path is where it can cross the line.
        const BallState resolved = resolve_ball_overlaps(predicted, shapes);
        const Segment moved{state, resolved, h};
        if (const auto phi = crossing_fraction(moved, goal_y)) {
          auto e = crossing_event<FlightOutcome>(moved, *phi, t, goal_y);
          if (is_on_target(e.x, e.z)) {
            e.kind = kFlightEntersGoal;
            return e;
          }
        }
        state = resolved;
      } else {
        state = bounced;
      }
    } else {
      const Segment seg{state, predicted, h};
      if (const auto phi = crossing_fraction(seg, goal_y)) {
        auto e = crossing_event<FlightOutcome>(seg, *phi, t, goal_y);
        if (is_on_target(e.x, e.z)) {
          e.kind = kFlightEntersGoal;
          return e;
        }
      }
      state = predicted;
    }
    // The step always counts in full, also when it ended at a contact.
    t += h;
  }
  return std::nullopt;
}

// Fields that need a missing velocity or car are left as they were constructed.
ShotDetails shot_details_from_states(const BallState& ball, const std::optional<trovine::RigidBody>& shooter_car,
                                     bool is_team_zero) {
  const float goal_y = attacked_goal_line_y(is_team_zero);
  const Vector3f& at = ball.location;
  ShotDetails d;

  if (ball.linear_velocity) {
    d.ball_velocity = ball.linear_velocity;
    d.ball_speed = vec::length(*ball.linear_velocity);
  }
  if (shooter_car) {
    d.shooter_car_location = shooter_car->location;
    d.shooter_car_ball_distance = vec::distance(shooter_car->location, at);
    if (shooter_car->linear_velocity) {
      d.shooter_car_velocity = shooter_car->linear_velocity;
      d.shooter_car_speed = vec::length(*shooter_car->linear_velocity);
    }
  }

  // Points to the middle of the goal line in the horizontal plane, so the ball's height plays no
  // part.
  const Vector3f toward{0.0f - at.x, goal_y - at.y, 0.0f};
  const float toward_len = vec::length(toward);
  Vector3f goal_direction{};
  // Fails for a length of zero, whose reciprocal is infinite, and for NaN; the direction then
  // stays zero, and so does the speed toward the goal for a finite velocity.
  if (std::isnormal(1.0f / toward_len)) {
    goal_direction = {toward.x / toward_len, toward.y / toward_len, toward.z / toward_len};
  }
  if (ball.linear_velocity) {
    const Vector3f& v = *ball.linear_velocity;
    const float along = vec::dot(v, goal_direction);
    const float speed_sq = vec::length_squared(v);
    // The cosine between the full velocity and the flat direction. A velocity of (0, 30, 40)
    // toward (0, 1, 0) has 30 along it and a speed of 50, so 0.6. A ball almost at rest gets 0.
    d.goal_alignment = speed_sq <= kEpsilon ? 0.0f : along / std::sqrt(speed_sq);
    d.velocity_toward_goal = along;
  }

  d.ball_location = at;
  d.shot_location = at;
  // Takes the ball's own height, which makes the distance below purely horizontal.
  d.goal_target = {0.0f, goal_y, at.z};
  const float dx = d.goal_target.x - at.x;
  const float dy = d.goal_target.y - at.y;
  d.goal_target_distance = std::sqrt(dx * dx + dy * dy);
  // Zero once the ball is past the line. For a line at -100 and a ball at y -90 the sum is 100 -
  // 90 = 10.
  d.distance_to_goal_line =
      is_team_zero ? std::max(0.0f, arena::kGoalLineY - at.y) : std::max(0.0f, arena::kGoalLineY + at.y);
  d.classification = kShotClassificationUnset;

  if (ball.linear_velocity) {
    d.goal_line_crossing = simulate_goal_line_crossing(ball, is_team_zero);
    d.flight_outcome = simulate_flight_outcome(ball, is_team_zero);
  }
  return d;
}

}  // namespace lumen_tally
