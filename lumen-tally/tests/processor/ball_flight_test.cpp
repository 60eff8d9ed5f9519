/*
 * Tests the ball flight prediction, from a single integration step up to the full description of a
 * shot. The step tests fix how gravity, the speed cap and spin change a BallState. The flight
 * tests launch balls toward either goal and compare the goal line crossing and the end of the
 * flight with points worked out by hand. The last group passes a ball and an optional car to
 * shot_details_from_states, whose result carries both predictions. Team zero attacks the goal line
 * at y = 5120 and team one the line at y = -5120.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "lumen_tally/processor/ball_flight.hpp"

namespace lumen_tally {
namespace {

using V = trovine::Vector3f;

// The orientation starts as the identity, so a change in it can come from the spin alone. An
// absent velocity is a different input from a zero one: the first gives empty fields, the second
// gives zeros.
BallState ball(V location, std::optional<V> velocity, std::optional<V> spin = std::nullopt) {
  BallState b;
  b.location = location;
  b.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
  b.linear_velocity = velocity;
  b.angular_velocity = spin;
  return b;
}

float length(const V& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The numbers depend on the order. Gravity of 650 over 0.5 s makes the vertical speed -325, and
// the new speed then moves the ball by -162.5, from 500 to 337.5. Moving with the old velocity
// first would leave z at 500.
TEST(FreeFlightStep, GravityThenLocationWithTheNewVelocity) {
  const BallState out = ball_free_flight_step(ball({10, 20, 500}, V{100, 0, 0}), 0.5f);
  ASSERT_TRUE(out.linear_velocity);
  EXPECT_EQ(*out.linear_velocity, (V{100, 0, -325}));
  EXPECT_EQ(out.location, (V{60, 20, 337.5f}));
  EXPECT_EQ(out.rotation, (trovine::Quaternion{0, 0, 0, 1}));  // no spin: orientation kept
}

// A step of zero length adds no gravity and no movement, so the cap is the one thing that can
// alter the velocity here.
TEST(FreeFlightStep, SpeedIsCappedAt6000) {
  const BallState out = ball_free_flight_step(ball({0, 0, 500}, V{0, 7000, 0}), 0.0f);
  ASSERT_TRUE(out.linear_velocity);
  EXPECT_FLOAT_EQ(length(*out.linear_velocity), 6000.0f);
  EXPECT_EQ(out.location, (V{0, 0, 500}));
}

// Half a turn about z is the quaternion (0, 0, sin 90°, cos 90°) = (0, 0, 1, 0). The spin itself
// must come out of the step unchanged.
TEST(FreeFlightStep, SpinTurnsTheOrientation) {
  const float pi = 3.14159265f;
  // Half a turn about z in one second.
  BallState out = ball_free_flight_step(ball({0, 0, 500}, V{0, 0, 0}, V{0, 0, pi}), 1.0f);
  EXPECT_NEAR(out.rotation.x, 0.0f, 1e-6f);
  EXPECT_NEAR(out.rotation.y, 0.0f, 1e-6f);
  EXPECT_NEAR(out.rotation.z, 1.0f, 1e-6f);
  EXPECT_NEAR(out.rotation.w, 0.0f, 1e-6f);
  EXPECT_EQ(out.angular_velocity, (V{0, 0, pi}));

  // A zero spin leaves the orientation; a zero-length orientation becomes the identity.
  BallState zero = ball({0, 0, 500}, V{0, 0, 0}, V{0, 0, 0});
  // This orientation is deliberately not of unit length (its squares add up to 0.95), so the exact
  // comparison would also notice a step that normalizes it despite the zero spin.
  zero.rotation = {0.1f, 0.2f, 0.3f, 0.9f};
  EXPECT_EQ(ball_free_flight_step(zero, 0.5f).rotation, zero.rotation);
  // The spin has to be non-zero here, otherwise the zero-spin rule would just hand the zero
  // quaternion back. A zero quaternion has no length to divide by when normalizing, hence the
  // identity.
  BallState degenerate = ball({0, 0, 500}, V{0, 0, 0}, V{1, 0, 0});
  degenerate.rotation = {0, 0, 0, 0};
  EXPECT_EQ(ball_free_flight_step(degenerate, 0.5f).rotation, (trovine::Quaternion{0, 0, 0, 1}));
}

// The first argument is x and the second is height. The mouth reaches slightly below the floor, to
// -45.625, and each rejected point lies less than 0.1 outside one limit, apart from the other
// coordinate, which is well inside.
TEST(OnTarget, TheGoalMouthBoxWithItsMargins) {
  EXPECT_TRUE(is_on_target(0, 0));
  EXPECT_TRUE(is_on_target(-1029.63f, -45.625f));
  EXPECT_TRUE(is_on_target(1029.63f, 779.65f));
  EXPECT_FALSE(is_on_target(1029.7f, 300));
  EXPECT_FALSE(is_on_target(0, 779.7f));
  EXPECT_FALSE(is_on_target(0, -45.7f));
}

// For a crossing, kind is 1 when the point lies in the goal mouth and 0 when it is above or beside
// it. For an outcome it is one of the kFlight constants.
struct Expected {
  float time;
  float x, y, z;
  std::uint8_t kind;
};

// An empty crossing or outcome means that no prediction is expected. from_free_flight is compared
// only if there is a crossing.
struct FlightCase {
  std::string name;
  V location;
  V velocity;
  bool team_zero;
  std::optional<Expected> crossing;
  bool from_free_flight;
  std::optional<Expected> outcome;
};

// Times are those of the straight path to the event (distance / speed along y);
// heights come from the 120 Hz integration and get a looser tolerance.
TEST(BallFlight, ShotPredictions) {
  // Distance from the post's axis to the ball's centre at contact: 75 + 91.25 = 166.25. The centre
  // therefore stops at y = 4953.75, which takes 1953.75 / 3000 = 0.65125 s.
  const float reach = 75.0f + 91.25f;
  const std::vector<FlightCase> cases = {
      {"straight into the goal", {0, 3000, 400}, {0, 3000, 100}, true,
       Expected{2120.0f / 3000.0f, 0, 5120, 306.45f, 1}, false,
       Expected{2120.0f / 3000.0f, 0, 5120, 306.45f, kFlightEntersGoal}},
      {"straight into team one's goal", {0, -3000, 400}, {0, -3000, 100}, false,
       Expected{2120.0f / 3000.0f, 0, -5120, 306.45f, 1}, false,
       Expected{2120.0f / 3000.0f, 0, -5120, 306.45f, kFlightEntersGoal}},
      {"rolling on the floor into the goal", {0, 3000, 91.25f}, {0, 2000, 0}, true,
       Expected{2120.0f / 2000.0f, 0, 5120, 91.25f, 1}, false,
       Expected{2120.0f / 2000.0f, 0, 5120, 91.25f, kFlightEntersGoal}},
      // Crosses above 779.65, then meets the back wall above the goal at the line.
      {"over the crossbar", {0, 3000, 1000}, {0, 3000, 200}, true,
       Expected{2120.0f / 3000.0f, 0, 5120, 977.12f, 0}, false,
       Expected{(5120.0f - 91.25f - 3000.0f) / 3000.0f, 0, 5120, 984.79f, kFlightHitsBackWall}},
      {"wide of the post into the back wall", {2000, 3000, 300}, {0, 3000, 0}, true,
       Expected{2120.0f / 3000.0f, 2000, 5120, 135.78f, 0}, false,
       Expected{(5120.0f - 91.25f - 3000.0f) / 3000.0f, 2000, 5120, 149.54f, kFlightHitsBackWall}},
      // Straight at the post: the outcome point lies on the post's surface, 75
      // from its axis. The ball bounces back, so the crossing comes from the
      // collision-free fallback.
      {"off the post", {967.755f, 3000, 300}, {0, 3000, 150}, true,
       Expected{2120.0f / 3000.0f, 967.755f, 5120, 241.78f, 1}, true,
       Expected{(5120.0f - reach - 3000.0f) / 3000.0f, 967.755f, 5120.0f - 75.0f, 258.09f,
                kFlightHitsPostOrCrossbar}},
      {"on the goal line moving in", {0, 5120, 300}, {0, 1000, 0}, true, Expected{0, 0, 5120, 300, 1}, false,
       Expected{0, 0, 5120, 300, kFlightEntersGoal}},
      {"moving away from the goal", {0, 0, 93}, {0, -500, 0}, true, std::nullopt, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BallState b = ball(c.location, c.velocity);
    const auto crossing = simulate_goal_line_crossing(b, c.team_zero);
    // This must be an ASSERT: the block below dereferences both optionals after testing just the
    // simulated one.
    ASSERT_EQ(crossing.has_value(), c.crossing.has_value());
    if (crossing) {
      // The tolerance is far below one step of 1/120 s (about 0.0083 s), so the time must be
      // located within the step. 2120 / 3000 s is 84.8 steps, and rounding to a whole step would
      // fail.
      EXPECT_NEAR(crossing->time, c.crossing->time, 1e-4f);
      EXPECT_FLOAT_EQ(crossing->x, c.crossing->x);
      EXPECT_EQ(crossing->y, c.crossing->y);
      EXPECT_NEAR(crossing->z, c.crossing->z, 0.05f);
      EXPECT_EQ(crossing->kind, c.crossing->kind);
      EXPECT_EQ(crossing->from_free_flight, c.from_free_flight);
      EXPECT_TRUE(crossing->velocity);
      EXPECT_FALSE(crossing->slot_index);
      EXPECT_FALSE(crossing->slot_value);
    }
    const auto outcome = simulate_flight_outcome(b, c.team_zero);
    ASSERT_EQ(outcome.has_value(), c.outcome.has_value());
    if (outcome) {
      EXPECT_NEAR(outcome->time, c.outcome->time, 1e-4f);
      EXPECT_FLOAT_EQ(outcome->x, c.outcome->x);
      // The outcome's point lies on the surface that was hit, not at the ball's centre. For the
      // back wall, y is 5120 although the time is that of the centre reaching 5028.75.
      EXPECT_FLOAT_EQ(outcome->y, c.outcome->y);
      EXPECT_NEAR(outcome->z, c.outcome->z, 0.05f);
      EXPECT_EQ(outcome->kind, c.outcome->kind);
      EXPECT_TRUE(outcome->velocity);
    }
  }
}

// Gravity acts along z alone, so y speed keeps its launch value of 3000 until a bounce changes it.
TEST(BallFlight, PostOutcomeCarriesTheVelocityAtContact) {
  const auto outcome = simulate_flight_outcome(ball({967.755f, 3000, 300}, V{0, 3000, 150}), true);
  ASSERT_TRUE(outcome && outcome->velocity);
  // Placed against the post, not yet bounced: still moving toward the goal.
  EXPECT_FLOAT_EQ(outcome->velocity->y, 3000.0f);
}

TEST(BallFlight, NoVelocityOrNonFiniteStateGivesNoPrediction) {
  EXPECT_FALSE(simulate_goal_line_crossing(ball({0, 4000, 93}, std::nullopt), true));
  EXPECT_FALSE(simulate_flight_outcome(ball({0, 4000, 93}, std::nullopt), true));
  // Comparisons with NaN are false, so a limit test on such a position would not trigger. The
  // state must end in no prediction rather than in a result full of NaN.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const BallState broken = ball({nan, 4000, 93}, V{nan, nan, nan}, V{nan, 0, 0});
  EXPECT_FALSE(simulate_goal_line_crossing(broken, true));
  EXPECT_FALSE(simulate_flight_outcome(broken, true));
}

TEST(ShotDetails, FieldsFromBallAndCar) {
  trovine::RigidBody car;
  car.location = {0, 2800, 17};
  car.linear_velocity = V{0, 1500, 0};
  const BallState b = ball({0, 3000, 400}, V{0, 3000, 100});
  const float speed = std::sqrt(3000.0f * 3000.0f + 100.0f * 100.0f);

  const ShotDetails d = shot_details_from_states(b, car, true);
  EXPECT_EQ(d.ball_velocity, (V{0, 3000, 100}));
  ASSERT_TRUE(d.ball_speed && d.goal_alignment && d.velocity_toward_goal);
  EXPECT_FLOAT_EQ(*d.ball_speed, speed);
  // The goal target takes the ball's own height, so the direction to it here is exactly +y. The
  // alignment is the cosine between that and the velocity, 3000 / speed, and the climb of 100
  // lowers it slightly below 1.
  EXPECT_FLOAT_EQ(*d.goal_alignment, 3000.0f / speed);
  EXPECT_FLOAT_EQ(*d.velocity_toward_goal, 3000.0f);
  EXPECT_EQ(d.shooter_car_location, (V{0, 2800, 17}));
  EXPECT_EQ(d.shooter_car_velocity, (V{0, 1500, 0}));
  EXPECT_EQ(d.shooter_car_speed, 1500.0f);
  ASSERT_TRUE(d.shooter_car_ball_distance);
  // The car is 200 behind the ball and 400 - 17 = 383 below it.
  EXPECT_FLOAT_EQ(*d.shooter_car_ball_distance, std::sqrt(200.0f * 200.0f + 383.0f * 383.0f));
  EXPECT_EQ(d.ball_location, (V{0, 3000, 400}));
  EXPECT_EQ(d.shot_location, d.ball_location);
  EXPECT_EQ(d.goal_target, (V{0, 5120, 400}));
  EXPECT_EQ(d.goal_target_distance, 2120.0f);
  EXPECT_EQ(d.distance_to_goal_line, 2120.0f);
  EXPECT_EQ(d.classification, 255);
  EXPECT_FALSE(d.second_player);
  ASSERT_TRUE(d.goal_line_crossing && d.flight_outcome);
  EXPECT_EQ(d.goal_line_crossing->kind, 1);
  EXPECT_EQ(d.flight_outcome->kind, kFlightEntersGoal);

  // The same ball for team one: attacking the far goal, away from this velocity.
  const ShotDetails other = shot_details_from_states(b, std::nullopt, false);
  EXPECT_EQ(other.goal_target, (V{0, -5120, 400}));
  // Measured to the line at y = -5120: 3000 + 5120 = 8120.
  EXPECT_EQ(other.distance_to_goal_line, 8120.0f);
  EXPECT_FLOAT_EQ(*other.goal_alignment, -3000.0f / speed);
  EXPECT_FALSE(other.shooter_car_location);
  EXPECT_FALSE(other.shooter_car_ball_distance);
}

TEST(ShotDetails, BallAtRestHasLocationsButNoPredictions) {
  trovine::RigidBody parked;  // a car without velocity: location and distance only
  parked.location = {0, 3000, 17};
  const ShotDetails d = shot_details_from_states(ball({0, 3000, 93}, std::nullopt), parked, true);
  EXPECT_FALSE(d.ball_velocity);
  EXPECT_FALSE(d.ball_speed);
  EXPECT_FALSE(d.goal_alignment);
  EXPECT_FALSE(d.velocity_toward_goal);
  EXPECT_FALSE(d.goal_line_crossing);
  EXPECT_FALSE(d.flight_outcome);
  EXPECT_EQ(d.ball_location, (V{0, 3000, 93}));
  EXPECT_EQ(d.goal_target, (V{0, 5120, 93}));
  // The distance needs locations only, so it is present for a parked car: 93 - 17 = 76.
  EXPECT_EQ(d.shooter_car_ball_distance, 76.0f);
  EXPECT_FALSE(d.shooter_car_velocity);
  EXPECT_FALSE(d.shooter_car_speed);
}

TEST(ShotDetails, DegenerateDirectionsGiveZero) {
  // A ball with a zero velocity vector: alignment 0, not a division by zero.
  const ShotDetails still = shot_details_from_states(ball({500, 0, 93}, V{0, 0, 0}), std::nullopt, true);
  // The field must hold 0; an empty optional would not compare equal. That separates a zero
  // velocity from an absent one.
  EXPECT_EQ(still.goal_alignment, 0.0f);
  EXPECT_EQ(still.velocity_toward_goal, 0.0f);
  // At the goal target itself there is no goal direction; beyond the line the
  // distance to it is 0.
  const ShotDetails on_target = shot_details_from_states(ball({0, 5120, 300}, V{0, 1000, 0}), std::nullopt, true);
  EXPECT_EQ(on_target.goal_alignment, 0.0f);
  EXPECT_EQ(on_target.velocity_toward_goal, 0.0f);
  EXPECT_EQ(on_target.distance_to_goal_line, 0.0f);
  // The ball is 180 past the line, and the distance is held at 0 instead of becoming negative.
  const ShotDetails beyond = shot_details_from_states(ball({0, 5300, 300}, V{0, 1000, 0}), std::nullopt, true);
  EXPECT_EQ(beyond.distance_to_goal_line, 0.0f);
}

}  // namespace
}  // namespace lumen_tally
