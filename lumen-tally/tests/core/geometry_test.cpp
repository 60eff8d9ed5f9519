#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "domain/arena_geometry.hpp"

namespace lumen_tally {
namespace {

using V = trovine::Vector3f;

RigidBody at(V location, std::optional<V> velocity = std::nullopt, std::optional<V> spin = std::nullopt) {
  RigidBody b;
  b.location = location;
  b.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
  b.linear_velocity = velocity;
  b.angular_velocity = spin;
  return b;
}

std::optional<ShapeContact> sweep(V from, V to, std::span<const ArenaShape> shapes) {
  return sweep_ball_against_shapes(at(from), at(to), shapes);
}

void expect_vec(const V& actual, const V& expected) {
  EXPECT_FLOAT_EQ(actual.x, expected.x);
  EXPECT_FLOAT_EQ(actual.y, expected.y);
  EXPECT_FLOAT_EQ(actual.z, expected.z);
}

// Shape indices in the two fixed sets.
constexpr std::size_t kFloor = 0;
constexpr std::size_t kWallPosX = 1;
constexpr std::size_t kOpenPostPosXFar = 5;   // post at x = 967.755, y = 5120
constexpr std::size_t kOpenCrossbarFar = 6;   // crossbar at y = 5120

TEST(ArenaShapes, ClosedSetAddsBackWallsAroundTheSameGoalFrames) {
  const auto open = arena_shapes_without_back_walls();
  const auto closed = arena_shapes_with_back_walls();
  ASSERT_EQ(open.size(), 10u);
  ASSERT_EQ(closed.size(), 16u);
  // Floor and side walls first, the ceiling last among the planes, then the
  // same six bars in the same order.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(closed[i], open[i]);
  EXPECT_EQ(closed[9], open[3]);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(closed[10 + i], open[4 + i]);
  for (std::size_t i = 3; i < 9; ++i) {
    const auto* wall = closed[i].plane();
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->offset, -5120.0f);
    EXPECT_EQ(std::fabs(wall->normal.y), 1.0f);
  }
}

struct SweepCase {
  std::string name;
  V from;
  V to;
  std::optional<float> fraction;  // none: no contact expected
  V normal;
};

TEST(SweepBall, FloorCases) {
  const std::span<const ArenaShape> floor = arena_shapes_without_back_walls().subspan(kFloor, 1);
  const std::vector<SweepCase> cases = {
      {"rolling at exactly one radius: no approach", {0, 0, 91.25f}, {500, 0, 91.25f}, std::nullopt, {}},
      {"moving up, away from the floor", {0, 0, 200}, {0, 0, 400}, std::nullopt, {}},
      {"starts overlapping and moves down", {0, 0, 50}, {0, 0, 40}, 0.0f, {0, 0, 1}},
      {"reaches the floor half way", {0, 0, 191.25f}, {0, 0, -8.75f}, 0.5f, {0, 0, 1}},
      {"stops short of the floor", {0, 0, 300}, {0, 0, 91.5f}, std::nullopt, {}},
      {"beyond the goal line there is no floor", {0, 5300, 191.25f}, {0, 5300, -8.75f}, std::nullopt, {}},
      {"overlapping beyond the goal line", {0, 5300, 50}, {0, 5300, 40}, std::nullopt, {}},
      {"box edge within the tolerance", {0, 5120.0005f, 191.25f}, {0, 5120.0005f, -8.75f}, 0.5f, {0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto hit = sweep(c.from, c.to, floor);
    ASSERT_EQ(hit.has_value(), c.fraction.has_value());
    if (!hit) continue;
    EXPECT_FLOAT_EQ(hit->fraction, *c.fraction);
    expect_vec(hit->normal, c.normal);
    EXPECT_EQ(hit->shape, floor[0]);
  }
}

TEST(SweepBall, PlacementLiftsAnOverlappingBallOntoTheFloor) {
  const auto shapes = arena_shapes_without_back_walls();
  const auto hit = sweep({10, 20, 50}, {10, 20, 30}, shapes);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->fraction, 0.0f);
  // The plane uses its own normal, whatever normal is passed.
  const RigidBody placed = place_ball_against_shape(at({10, 20, 50}, V{1, 2, 3}), hit->shape, {0.3f, 0.4f, 0.5f});
  expect_vec(placed.location, {10, 20, 91.25f});
  EXPECT_EQ(placed.linear_velocity, (V{1, 2, 3}));
}

TEST(SweepBall, EqualFractionsKeepTheEarlierShapeAndSmallerFractionsWin) {
  // Into the corner of floor and the side wall x = 4096: both reached at 0.5.
  const V from{4096.0f - 191.25f, 0, 191.25f};
  const V to{4096.0f + 8.75f, 0, -8.75f};
  const auto open = arena_shapes_without_back_walls();
  const std::vector<ArenaShape> floor_first = {open[kFloor], open[kWallPosX]};
  const std::vector<ArenaShape> wall_first = {open[kWallPosX], open[kFloor]};

  auto hit = sweep(from, to, floor_first);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->shape, open[kFloor]);
  EXPECT_FLOAT_EQ(hit->fraction, 0.5f);
  hit = sweep(from, to, wall_first);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->shape, open[kWallPosX]);

  // A later shape reached earlier replaces the first contact.
  const V to_floor_late{4096.0f + 8.75f, 0, 91.25f - 20.0f};
  hit = sweep(from, to_floor_late, floor_first);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->shape, open[kWallPosX]);
}

TEST(SweepBall, GoalMouthIsOpenInBothSets) {
  // Clear of posts and crossbar by the ball radius (|x| < 801.505, z < 551.525)
  // and of the floor.
  const std::vector<std::pair<V, V>> paths = {
      {{800.0f, 5000.0f, 550.0f}, {800.0f, 5300.0f, 550.0f}},
      {{-801.0f, 5000.0f, 92.0f}, {-801.0f, 5300.0f, 92.0f}},
      {{0.0f, -5000.0f, 300.0f}, {0.0f, -5300.0f, 300.0f}},
  };
  for (const auto& [from, to] : paths) {
    EXPECT_FALSE(sweep(from, to, arena_shapes_without_back_walls()));
    EXPECT_FALSE(sweep(from, to, arena_shapes_with_back_walls()));
  }
}

TEST(SweepBall, BackWallsBesideAndAboveTheGoalExistOnlyInTheClosedSet) {
  const auto closed = arena_shapes_with_back_walls();
  struct Case {
    V from, to;
    std::size_t shape_index;
  };
  const std::vector<Case> cases = {
      {{1500, 4928.75f, 300}, {1500, 5128.75f, 300}, 4},    // y = 5120, right of the goal
      {{-1500, 4928.75f, 300}, {-1500, 5128.75f, 300}, 3},  // y = 5120, left of the goal
      {{0, 4928.75f, 1000}, {0, 5128.75f, 1000}, 5},        // y = 5120, above the goal
      {{0, -4928.75f, 1000}, {0, -5128.75f, 1000}, 8},      // y = -5120, above the goal
  };
  for (const auto& c : cases) {
    const auto hit = sweep(c.from, c.to, closed);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->shape, closed[c.shape_index]);
    EXPECT_FLOAT_EQ(hit->fraction, 0.5f);
    EXPECT_FALSE(sweep(c.from, c.to, arena_shapes_without_back_walls()));
  }
}

TEST(SweepBall, PostIsMetOnItsSideWithANormalAcrossTheAxis) {
  const auto open = arena_shapes_without_back_walls();
  const std::span<const ArenaShape> post = open.subspan(kOpenPostPosXFar, 1);
  const float reach = 75.0f + 91.25f;
  // Straight at the post along y: the contact begins half way.
  const V from{967.755f, 5120.0f - reach - 100.0f, 300.0f};
  const V to{967.755f, 5120.0f - reach + 100.0f, 300.0f};
  auto hit = sweep(from, to, post);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->fraction, 0.5f, 1e-5f);
  expect_vec(hit->normal, {0, -1, 0});

  // Placement puts the centre exactly radius + 91.25 from the axis, keeping z.
  const RigidBody placed = place_ball_against_shape(at({967.755f, 4900.0f, 300.0f}), post[0], hit->normal);
  expect_vec(placed.location, {967.755f, 5120.0f - reach, 300.0f});
  // A normal with no lateral part falls back to the direction from the axis.
  const RigidBody beside = place_ball_against_shape(at({1067.755f, 5120.0f, 300.0f}), post[0], {0, 0, 1});
  expect_vec(beside.location, {967.755f + reach, 5120.0f, 300.0f});
}

TEST(SweepBall, MotionAlongThePostAxisOnlyReportsAnExistingOverlap) {
  const std::span<const ArenaShape> post = arena_shapes_without_back_walls().subspan(kOpenPostPosXFar, 1);
  // Beside the post, not overlapping, moving straight down.
  EXPECT_FALSE(sweep({967.755f + 170.0f, 5120.0f, 600.0f}, {967.755f + 170.0f, 5120.0f, 200.0f}, post));
  // Overlapping the post: a contact at once, the normal pointing out of the bar.
  auto hit = sweep({967.755f + 100.0f, 5120.0f, 600.0f}, {967.755f + 100.0f, 5120.0f, 200.0f}, post);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->fraction, 0.0f);
  expect_vec(hit->normal, {1, 0, 0});
  // Overlapping with the centre on the axis and no lateral motion: no direction.
  hit = sweep({967.755f, 5120.0f, 600.0f}, {967.755f, 5120.0f, 200.0f}, post);
  ASSERT_TRUE(hit);
  expect_vec(hit->normal, {0, 0, 0});
  // Above the post's top (717.775) beyond one radius: no contact at all.
  EXPECT_FALSE(sweep({967.755f + 100.0f, 5120.0f, 900.0f}, {967.755f + 100.0f, 5120.0f, 850.0f}, post));
}

TEST(SweepBall, CrossbarHasNoEndCaps) {
  const std::span<const ArenaShape> bar = arena_shapes_without_back_walls().subspan(kOpenCrossbarFar, 1);
  const float y0 = 5120.0f - 166.25f - 100.0f;
  const float y1 = 5120.0f - 166.25f + 100.0f;
  // Just beyond the bar's end (within one ball radius of it): a lateral contact.
  auto hit = sweep({967.755f + 50.0f, y0, 717.775f}, {967.755f + 50.0f, y1, 717.775f}, bar);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->fraction, 0.5f, 1e-5f);
  expect_vec(hit->normal, {0, -1, 0});
  // Further out than one radius (plus tolerance): nothing.
  EXPECT_FALSE(sweep({967.755f + 92.0f, y0, 717.775f}, {967.755f + 92.0f, y1, 717.775f}, bar));
}

TEST(SweepBall, BarWithoutRadiusIsNeverHit) {
  ArenaShape::Cylinder thin{{0, 0, 0}, 0.0f, -100.0f, 100.0f, CylinderAxis::Z};
  const std::vector<ArenaShape> shapes = {ArenaShape{thin}};
  EXPECT_FALSE(sweep({0, 0, 0}, {10, 0, 0}, shapes));
  EXPECT_FALSE(sweep({-300, 0, 0}, {300, 0, 0}, shapes));
}

struct BounceCase {
  std::string name;
  V velocity;
  V spin;
  V normal;
  V expected_velocity;
  V expected_spin;
};

TEST(BounceBall, SurfaceResponse) {
  const std::vector<BounceCase> cases = {
      // Normal speed exactly 50: the normal part is removed, spin untouched.
      {"slide at the threshold", {300, 0, -50}, {1, 2, 3}, {0, 0, 1}, {300, 0, 0}, {1, 2, 3}},
      // Just above 50: restitution 0.6, friction 0.285·min(2·60/300, 1), spin from the impulse.
      {"bounce above the threshold", {300, 0, -60}, {0, 0, 0}, {0, 0, 1}, {265.8f, 0, 36}, {0, 0.936225f, 0}},
      // The normal need not be unit length.
      {"unnormalised normal", {300, 0, -60}, {0, 0, 0}, {0, 0, 2}, {265.8f, 0, 36}, {0, 0.936225f, 0}},
      // Spin alone drives the surface velocity: the friction capped at 2·|v⊥|
      // pushes the ball along +x and takes spin off.
      {"spin drives friction", {0, 0, -100}, {0, 10, 0}, {0, 0, 1}, {57, 0, 60}, {0, 8.439625f, 0}},
      // A wall hit: the same response in the wall's frame.
      {"side wall", {400, 0, 300}, {0, 0, 0}, {-1, 0, 0}, {-240, 0, 214.5f}, {0, 2.3405625f, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RigidBody out = bounce_ball(at({0, 0, 91.25f}, c.velocity, c.spin), c.normal);
    ASSERT_TRUE(out.linear_velocity && out.angular_velocity);
    expect_vec(*out.linear_velocity, c.expected_velocity);
    expect_vec(*out.angular_velocity, c.expected_spin);
  }
}

TEST(BounceBall, SpeedIsCappedAt6000) {
  // 9000 along the floor and 6000 into it: 6435 along and 3600 up, scaled down.
  const RigidBody out = bounce_ball(at({0, 0, 91.25f}, V{9000, 0, -6000}), {0, 0, 1});
  ASSERT_TRUE(out.linear_velocity);
  const V v = *out.linear_velocity;
  EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 6000.0f, 0.01f);
  EXPECT_NEAR(v.x / v.z, 6435.0f / 3600.0f, 1e-5f);
}

TEST(BounceBall, NoEffectCases) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const RigidBody moving = at({0, 0, 91.25f}, V{100, 0, -300}, V{1, 2, 3});
  EXPECT_EQ(bounce_ball(moving, {0, nan, 1}), moving);
  EXPECT_EQ(bounce_ball(moving, {0, 0, inf}), moving);
  EXPECT_EQ(bounce_ball(moving, {0, 0, 0}), moving);
  EXPECT_EQ(bounce_ball(moving, {0, 0, 0.0001f}), moving);  // squared length below 2^-23
  // Moving away from the surface, and a ball without velocities.
  EXPECT_EQ(bounce_ball(at({0, 0, 91.25f}, V{100, 0, 300}), {0, 0, 1}), at({0, 0, 91.25f}, V{100, 0, 300}));
  EXPECT_EQ(bounce_ball(at({0, 0, 91.25f}), {0, 0, 1}), at({0, 0, 91.25f}));
}

TEST(ResolveOverlaps, SettlesEveryOverlapInListOrder) {
  const auto open = arena_shapes_without_back_walls();
  // In the corner: floor first (lifted and bounced), then the side wall.
  const RigidBody corner = at({4050, 0, 50}, V{200, 0, -300});
  const RigidBody out = resolve_ball_overlaps(corner, open);
  expect_vec(out.location, {4096.0f - 91.25f, 0, 91.25f});
  ASSERT_TRUE(out.linear_velocity);
  EXPECT_LT(out.linear_velocity->x, 0.0f);  // reflected off the wall
  EXPECT_GT(out.linear_velocity->z, 0.0f);  // reflected off the floor

  // Inside a post's reach: pushed out across the axis to radius + 91.25.
  const RigidBody near_post = resolve_ball_overlaps(at({967.755f - 100.0f, 5120.0f, 300.0f}), open);
  expect_vec(near_post.location, {967.755f - 166.25f, 5120.0f, 300.0f});

  // Clear of everything: unchanged.
  const RigidBody free = at({0, 0, 500}, V{1, 2, 3}, V{4, 5, 6});
  EXPECT_EQ(resolve_ball_overlaps(free, arena_shapes_with_back_walls()), free);
}

}  // namespace
}  // namespace lumen_tally
