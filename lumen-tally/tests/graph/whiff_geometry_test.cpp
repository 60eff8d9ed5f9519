// The whiff samples' gap floor: the value their gap is surely not below,
// which lets the candidate scan, the approach walks and the nearby minimum
// pass far cars by without working their geometry out. It must hold for
// every body and hitbox, including the unusual rotations and coordinates a
// hostile file can give.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>

#include "lumen_tally/processor/car_hitbox.hpp"
#include "lumen_tally/stats/calculators/whiff_features.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "replay_builder.hpp"

namespace lumen_tally::whiff_geometry_test {
namespace {

using trovine::Quaternion;
using trovine::Vector3f;

constexpr float kInf = std::numeric_limits<float>::infinity();

// A box of the given extents, pitch and offsets.
CarHitbox whiff_box(float length, float width, float height, float pitch, float offset_x, float offset_z) {
  return CarHitbox{length, width, height, pitch, 0.0f, 0.0f, offset_x, offset_z, 0};
}

PlayerFrame whiff_car(const Vector3f& location, const Quaternion& rotation, const CarHitbox& box) {
  PlayerFrame frame;
  frame.rigid_body = testing::rigid_body_at(location, std::nullopt, std::nullopt, rotation);
  frame.car_hitbox = box;
  return frame;
}

// The sample and its geometry worked out, for a car and a ball.
struct Worked {
  WhiffPlayerSample sample;
  WhiffBallGeometry geometry;
};
Worked whiff_work(const PlayerFrame& car, const std::optional<Vector3f>& ball) {
  Worked w;
  whiff_player_sample(car, ball, false, whiff_hitbox_shape(car.car_hitbox), w.sample);
  w.geometry = whiff_ball_geometry(ball, w.sample);
  return w;
}

// Over many pitched, offset boxes turned every way, with the ball from
// touching to far off, the gap is never below the floor; and for a car
// well beyond a candidate's gap the floor says so, so that the scan passes
// it by.
TEST(WhiffGapFloor, NeverAboveTheGapAndRulesOutFarCars) {
  std::mt19937 random(20240611);  // the same cases on every run
  const auto uniform = [&random](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
  int ruled_out = 0, far_cars = 0;
  for (int i = 0; i < 20000; ++i) {
    const CarHitbox box = whiff_box(uniform(100, 140), uniform(70, 90), uniform(30, 50),
                                    uniform(-5, 5), uniform(-20, 20), uniform(-5, 20));
    // Any rotation, normalised or not (squared lengths from 0.3 to 3).
    Quaternion q{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
    const float scale = uniform(0.55f, 1.7f) / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    q = {q.x * scale, q.y * scale, q.z * scale, q.w * scale};
    const Vector3f car{uniform(-4000, 4000), uniform(-5000, 5000), uniform(0, 2000)};
    const Vector3f direction{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
    const float length = std::max(std::sqrt(direction.x * direction.x + direction.y * direction.y +
                                            direction.z * direction.z),
                                  1e-3f);
    const float away = uniform(0, 3000) / length;
    const Vector3f ball{car.x + direction.x * away, car.y + direction.y * away, car.z + direction.z * away};
    const Worked w = whiff_work(whiff_car(car, q, box), ball);
    ASSERT_TRUE(std::isfinite(w.geometry.gap)) << i;
    ASSERT_FALSE(w.geometry.gap < w.sample.gap_floor) << i << ": gap " << w.geometry.gap << ", floor "
                                                     << w.sample.gap_floor;
    if (w.geometry.gap > 900.0f) {
      ++far_cars;
      if (w.sample.gap_floor > 600.0f) ++ruled_out;
    }
  }
  EXPECT_GT(far_cars, 5000);
  EXPECT_EQ(ruled_out, far_cars);
}

// The floor rules nothing out where the geometry could go beyond what it
// assumes: the gap is then NaN or the floor is −inf (always worked out).
TEST(WhiffGapFloor, UnusualBodiesAreAlwaysWorkedOut) {
  const CarHitbox octane = whiff_box(118, 84, 36, -0.55f, 14, 21);
  const Quaternion unit{0, 0, 0, 1};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    PlayerFrame car;
    std::optional<Vector3f> ball;
    float floor;  // expected; NaN: any finite value
  };
  const Case cases[] = {
      {"no ball: no gap at all", whiff_car({0, 0, 17}, unit, octane), std::nullopt, kInf},
      {"a usual car", whiff_car({0, 0, 17}, unit, octane), Vector3f{3000, 0, 93}, nan},
      // Normalising a rotation this short gives one of length 0.8, which
      // would shrink the separation: the floor must not be trusted.
      {"a rotation of subnormal squared length", whiff_car({0, 0, 17}, {3e-23f, 0, 0, 0}, octane),
       Vector3f{0, 3000, 93}, -kInf},
      {"a rotation far from unit length", whiff_car({0, 0, 17}, {0, 0, 0, 3}, octane), Vector3f{0, 3000, 93},
       -kInf},
      {"a rotation with a NaN", whiff_car({0, 0, 17}, {nan, 0, 0, 1}, octane), Vector3f{0, 3000, 93}, -kInf},
      {"a car beyond any arena", whiff_car({2e7f, 0, 17}, unit, octane), Vector3f{0, 0, 93}, -kInf},
      {"a NaN ball", whiff_car({0, 0, 17}, unit, octane), Vector3f{nan, 0, 93}, -kInf},
      {"a hitbox beyond any bound", whiff_car({0, 0, 17}, unit, whiff_box(118, 84, 36, -0.55f, 2e7f, 21)),
       Vector3f{3000, 0, 93}, -kInf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Worked w = whiff_work(c.car, c.ball);
    if (std::isnan(c.floor)) {
      EXPECT_TRUE(std::isfinite(w.sample.gap_floor));
    } else {
      EXPECT_EQ(w.sample.gap_floor, c.floor);
    }
    EXPECT_TRUE(std::isnan(w.geometry.gap) || !(w.geometry.gap < w.sample.gap_floor));
  }
}

// The subnormal rotation above does give a gap far below what the
// separation and the reach alone would allow (its normalised form, of
// squared length 0.64, shrinks a separation across its axis): the guard is
// what keeps the floor true.
TEST(WhiffGapFloor, AShortRotationShrinksTheSeparation) {
  const CarHitbox octane = whiff_box(118, 84, 36, -0.55f, 14, 21);
  const Worked w = whiff_work(whiff_car({0, 0, 17}, {3e-23f, 0, 0, 0}, octane), Vector3f{0, 3000, 93});
  ASSERT_TRUE(std::isfinite(w.geometry.gap));
  EXPECT_LT(w.geometry.gap, 2000.0f);
}

// The geometry worked out on the first read is kept: later reads give the
// same values without working it out again.
TEST(WhiffGapFloor, GeometryIsWorkedOutOnceOnFirstRead) {
  WhiffFrameRecord frame;
  frame.ball_location = Vector3f{500, 0, 93};
  const CarHitbox octane = whiff_box(118, 84, 36, -0.55f, 14, 21);
  WhiffPlayerSample sample;
  whiff_player_sample(whiff_car({0, 0, 17}, {0, 0, 0, 1}, octane), frame.ball_location, false,
                      whiff_hitbox_shape(octane), sample);
  EXPECT_FALSE(sample.geometry);
  const WhiffBallGeometry& first = whiff_geometry(frame, sample);
  ASSERT_TRUE(sample.geometry);
  EXPECT_EQ(first, whiff_ball_geometry(frame.ball_location, sample));
  EXPECT_EQ(&whiff_geometry(frame, sample), &first);
  // Below and above the gap, and at it.
  EXPECT_TRUE(whiff_gap_below(frame, sample, first.gap + 1.0));
  EXPECT_FALSE(whiff_gap_below(frame, sample, first.gap));
  EXPECT_FALSE(whiff_gap_below(frame, sample, first.gap - 1.0));
}

}  // namespace
}  // namespace lumen_tally::whiff_geometry_test
