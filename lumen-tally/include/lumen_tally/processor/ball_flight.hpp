#pragma once
// Shot details and the ball-flight prediction of a shot.
//
// From the ball's state at the shot frame two short simulations of its free
// flight (gravity, bounces, spin; at most 6 seconds at 120 steps a second) are
// run: one against the arena without back walls, to find where and when the
// ball crosses the attacked goal line and whether that point is on target; one
// against the full arena, to classify the outcome (enters the goal, hits the
// back wall beside or above it, hits a post or the crossbar). All arithmetic is
// single precision; these are pure functions of their arguments.
//
// Team 0 attacks the goal at y = +5120, team 1 the goal at y = −5120.

#include <cstdint>
#include <optional>

#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

// The ball's physics state: location, rotation, optional velocities, sleeping flag.
using BallState = trovine::RigidBody;

namespace ball_flight {
inline constexpr float kHorizon = 6.0f;             // seconds simulated
inline constexpr float kStep = 1.0f / 120.0f;       // one tick
inline constexpr std::uint32_t kMaxTicks = 1000000;  // loop guard
inline constexpr int kMaxSubSteps = 17;              // contact sub-steps per tick
inline constexpr float kGravity = -650.0f;
inline constexpr float kMaxSpeed = 6000.0f;
inline constexpr float kContactTimeFloor = 0.000001f;  // a contact at or below this time is "immediate"
inline constexpr float kOnTargetHalfWidth = 1029.63f;
inline constexpr float kOnTargetBottom = -45.625f;
inline constexpr float kOnTargetTop = 779.65f;
inline constexpr std::uint8_t kShotClassificationUnset = 255;
}  // namespace ball_flight

// Kinds of a FlightOutcome.
inline constexpr std::uint8_t kFlightEntersGoal = 0;
inline constexpr std::uint8_t kFlightHitsBackWall = 1;
inline constexpr std::uint8_t kFlightHitsPostOrCrossbar = 2;

// Where and when the ball crosses the attacked goal line (arena without back walls).
struct GoalLineCrossing {
  std::optional<std::uint64_t> slot_index;  // always absent in records built here
  std::optional<float> slot_value;          // always absent in records built here
  std::optional<trovine::Vector3f> velocity;
  float time = 0.0f;  // seconds from the shot frame
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  std::uint8_t kind = 0;  // 1 when the crossing is on target, else 0
  bool from_free_flight = false;  // found by the collision-free fallback
  friend bool operator==(const GoalLineCrossing&, const GoalLineCrossing&) = default;
};

// What the ball does next in the full arena.
struct FlightOutcome {
  std::optional<std::uint64_t> slot_index;  // always absent in records built here
  std::optional<float> slot_value;          // always absent in records built here
  std::optional<trovine::Vector3f> velocity;
  float time = 0.0f;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  std::uint8_t kind = 0;  // kFlightEntersGoal, kFlightHitsBackWall or kFlightHitsPostOrCrossbar
  friend bool operator==(const FlightOutcome&, const FlightOutcome&) = default;
};

// A slot for another player's data; never filled by the shot builder.
struct ShotSecondPlayer {
  trovine::PlayerId player_id;
  std::optional<trovine::Vector3f> position;
  std::uint64_t slot_index = 0;
  float slot_value = 0.0f;
  std::uint8_t slot_kind = 0;
  friend bool operator==(const ShotSecondPlayer&, const ShotSecondPlayer&) = default;
};

struct ShotDetails {
  std::optional<GoalLineCrossing> goal_line_crossing;
  std::optional<FlightOutcome> flight_outcome;
  std::optional<ShotSecondPlayer> second_player;
  std::optional<trovine::Vector3f> ball_velocity;
  std::optional<float> ball_speed;
  std::optional<trovine::Vector3f> shooter_car_location;
  std::optional<trovine::Vector3f> shooter_car_velocity;
  std::optional<float> shooter_car_speed;
  std::optional<float> shooter_car_ball_distance;
  std::optional<float> goal_alignment;
  std::optional<float> velocity_toward_goal;
  trovine::Vector3f ball_location;
  trovine::Vector3f shot_location;
  trovine::Vector3f goal_target;
  float goal_target_distance = 0.0f;
  float distance_to_goal_line = 0.0f;
  std::uint8_t classification = ball_flight::kShotClassificationUnset;
  friend bool operator==(const ShotDetails&, const ShotDetails&) = default;
};

// |x| ≤ 1029.63 and −45.625 ≤ z ≤ 779.65.
bool is_on_target(float x, float z);

// Free flight over h seconds: gravity on the velocity (capped at speed 6000),
// the orientation turned by the spin, then the location moved by the new velocity.
BallState ball_free_flight_step(const BallState& state, float h);

// Simulation A: the first crossing of the attacked goal line within 6 seconds
// in the arena without back walls, else from a collision-free flight; none
// when neither crosses or the ball has no linear velocity.
std::optional<GoalLineCrossing> simulate_goal_line_crossing(const BallState& ball, bool is_team_zero);

// Simulation B: the flight outcome within 6 seconds in the full arena; none
// when nothing happens or the ball has no linear velocity.
std::optional<FlightOutcome> simulate_flight_outcome(const BallState& ball, bool is_team_zero);

// The shot record from the ball's state at the shot frame and, when it could be
// read, the shooter's car state. Both predictions are absent without a ball velocity.
ShotDetails shot_details_from_states(const BallState& ball, const std::optional<trovine::RigidBody>& shooter_car,
                                     bool is_team_zero);

}  // namespace lumen_tally
