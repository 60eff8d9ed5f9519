// Rigid-body normalisation, interpolation, extrapolation and the sampling of
// an actor at a replay time. Exact comparisons where the arithmetic is exact
// in float32; tolerances where the library sine and cosine are involved.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "lumen_tally/processor/rigid_body.hpp"
#include "lumen_tally/processor/rigid_body_sampling.hpp"
#include "processor_harness.hpp"
#include "replay_builder.hpp"

namespace lumen_tally {
namespace {

using testing::ReplayBuilder;
using testing::rigid_body_at;
namespace attr = trovine::attr;

constexpr double kPi = 3.14159265358979323846;
const float kRootHalf = static_cast<float>(std::sqrt(0.5));

void expect_quaternion_near(const Quaternion& got, const Quaternion& want, float tolerance) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
  EXPECT_NEAR(got.w, want.w, tolerance);
}

Quaternion axis_angle(int axis, double angle) {
  const float s = static_cast<float>(std::sin(angle / 2));
  const float c = static_cast<float>(std::cos(angle / 2));
  return Quaternion{axis == 0 ? s : 0.0f, axis == 1 ? s : 0.0f, axis == 2 ? s : 0.0f, c};
}

TEST(NormalizeRigidBody, UnitsByNetVersion) {
  RigidBody stored = rigid_body_at({1.5f, -2.0f, 0.25f}, Vector3f{3, 4, 5}, Vector3f{-1, 0, 2}, {0.5f, 0, 0, 0.9f});
  stored.sleeping = true;

  // No net version: locations x100, velocities x10, packed angles converted.
  const RigidBody legacy = normalize_rigid_body(stored, RigidBodyUnits{100.0f, 10.0f, true});
  EXPECT_EQ(legacy.location, (Vector3f{150.0f, -200.0f, 25.0f}));
  EXPECT_EQ(legacy.linear_velocity, (Vector3f{30, 40, 50}));
  EXPECT_EQ(legacy.angular_velocity, (Vector3f{-10, 0, 20}));
  EXPECT_TRUE(legacy.sleeping);
  expect_quaternion_near(legacy.rotation, axis_angle(1, kPi / 2), 1e-6f);  // x = 0.5: pitch of pi/2

  // Net version 5 or 6: current units, packed angles.
  const RigidBody five = normalize_rigid_body(stored, RigidBodyUnits{1.0f, 1.0f, true});
  EXPECT_EQ(five.location, stored.location);
  EXPECT_EQ(five.linear_velocity, stored.linear_velocity);
  expect_quaternion_near(five.rotation, axis_angle(1, kPi / 2), 1e-6f);

  // Net version 7 and later: unchanged, the rotation as stored.
  EXPECT_EQ(normalize_rigid_body(stored, RigidBodyUnits{1.0f, 1.0f, false}), stored);

  // Absent velocities stay absent.
  const RigidBody bare = normalize_rigid_body(rigid_body_at({1, 1, 1}), RigidBodyUnits{100.0f, 10.0f, true});
  EXPECT_FALSE(bare.linear_velocity.has_value());
  EXPECT_FALSE(bare.angular_velocity.has_value());
}

TEST(NormalizeRigidBody, PackedAnglesAreYawPitchAndNegatedRoll) {
  // y is the yaw (about Z), x the pitch (about Y), -z the roll (about X).
  expect_quaternion_near(legacy_angles_to_quaternion({0, 0.5f, 0, 0}), axis_angle(2, kPi / 2), 1e-6f);
  expect_quaternion_near(legacy_angles_to_quaternion({0, 0, 0.5f, 0}), axis_angle(0, -kPi / 2), 1e-6f);
  // The w of the stored value is ignored.
  expect_quaternion_near(legacy_angles_to_quaternion({0, 0, 0, 7}), Quaternion{0, 0, 0, 1}, 0.0f);
  // Combined: Qz(y pi) (x) Qy(x pi) (x) Qx(-z pi).
  const float x = 0.3f, y = -0.7f, z = 0.45f;
  const Quaternion want = quaternion_multiply(quaternion_multiply(axis_angle(2, y * kPi), axis_angle(1, x * kPi)),
                                              axis_angle(0, -z * kPi));
  expect_quaternion_near(legacy_angles_to_quaternion({x, y, z, 0}), want, 1e-6f);
}

TEST(InterpolateRigidBody, LocationRotationAndTimeOrder) {
  const RigidBody a = rigid_body_at({0, 10, -4}, Vector3f{1, 1, 1}, Vector3f{9, 9, 9}, Quaternion{0, 0, 0, 1});
  const RigidBody b = rigid_body_at({100, 20, 4}, Vector3f{2, 2, 2}, std::nullopt, axis_angle(2, kPi / 2));
  Result<RigidBody> mid = interpolate_rigid_body(a, 1.0f, b, 2.0f, 1.5f);
  ASSERT_TRUE(mid.has_value());
  EXPECT_EQ(mid->location, (Vector3f{50, 15, 0}));
  expect_quaternion_near(mid->rotation, axis_angle(2, kPi / 4), 2e-7f);
  EXPECT_EQ(mid->linear_velocity, a.linear_velocity);  // velocities of the start sample
  EXPECT_EQ(mid->angular_velocity, a.angular_velocity);

  // The end points.
  EXPECT_EQ(interpolate_rigid_body(a, 1.0f, b, 2.0f, 2.0f)->location, b.location);

  // Equal times, or a sample without linear velocity: the start sample.
  EXPECT_EQ(interpolate_rigid_body(a, 1.0f, b, 1.0f, 1.0f).value(), a);
  const RigidBody still = rigid_body_at({5, 5, 5});
  EXPECT_EQ(interpolate_rigid_body(a, 1.0f, still, 2.0f, 1.5f).value(), a);
  EXPECT_EQ(interpolate_rigid_body(still, 1.0f, b, 2.0f, 1.5f).value(), still);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::pair<float, std::string> bad[] = {
      {0.5f, "InterpolationTimeOrderError { start_time: 1.0, time: 0.5, end_time: 2.0 }"},
      {2.5f, "InterpolationTimeOrderError { start_time: 1.0, time: 2.5, end_time: 2.0 }"},
      {nan, "InterpolationTimeOrderError { start_time: 1.0, time: NaN, end_time: 2.0 }"},
  };
  for (const auto& [t, text] : bad) {
    Result<RigidBody> r = interpolate_rigid_body(a, 1.0f, b, 2.0f, t);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(to_string(r.error().variant()), text);
  }
  EXPECT_FALSE(interpolate_rigid_body(a, 1.0f, b, std::numeric_limits<float>::infinity(), 1.5f).has_value());
}

TEST(InterpolateRigidBody, QuaternionsTakeTheShortWay) {
  const Quaternion quarter = axis_angle(2, kPi / 2);
  const Quaternion negated{-quarter.x, -quarter.y, -quarter.z, -quarter.w};
  expect_quaternion_near(slerp_quaternion({0, 0, 0, 1}, negated, 0.5f), axis_angle(2, kPi / 4), 2e-7f);
  // A non-finite or zero quaternion counts as the identity.
  const float inf = std::numeric_limits<float>::infinity();
  expect_quaternion_near(slerp_quaternion({inf, 0, 0, 1}, quarter, 0.5f), axis_angle(2, kPi / 4), 2e-7f);
  expect_quaternion_near(slerp_quaternion({0, 0, 0, 0}, quarter, 1.0f), quarter, 2e-7f);
  EXPECT_EQ(unit_quaternion_or_identity({0, 0, 0, 0}), (Quaternion{0, 0, 0, 1}));
  EXPECT_EQ(unit_quaternion_or_identity({0, 0, 3, 4}), (Quaternion{0, 0, 0.6f, 0.8f}));
  // Finite components whose squared length overflows are divided by an
  // infinite length; a NaN component makes the identity.
  EXPECT_EQ(unit_quaternion_or_identity({1e20f, 0, 0, 0}), (Quaternion{0, 0, 0, 0}));
  EXPECT_EQ(unit_quaternion_or_identity({0, std::numeric_limits<float>::quiet_NaN(), 0, 1}), (Quaternion{0, 0, 0, 1}));
  // Nearly equal rotations interpolate linearly (and stay unit length).
  const Quaternion near = unit_quaternion_or_identity({0, 0, 1e-4f, 1});
  const Quaternion lerped = slerp_quaternion({0, 0, 0, 1}, near, 0.5f);
  EXPECT_NEAR(lerped.z, 5e-5f, 1e-9f);
  EXPECT_NEAR(lerped.x * lerped.x + lerped.y * lerped.y + lerped.z * lerped.z + lerped.w * lerped.w, 1.0f, 1e-7f);
}

// A path kept between two samples answers bit for bit as the interpolation
// that makes its own, at every time between them, for spherical and linear
// paths, the short way round and rotations that count as the identity.
TEST(InterpolateRigidBody, KeptPathAnswersAsAFreshOne) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Quaternion quarter = axis_angle(2, kPi / 2);
  const Quaternion rotations[][2] = {{{0, 0, 0, 1}, quarter},
                                     {quarter, {-0.5f, 0.5f, -0.5f, -0.5f}},
                                     {{0, 0, 0, 1}, unit_quaternion_or_identity({0, 0, 1e-4f, 1})},
                                     {{0, 0, 0, 0}, {nan, 0, 0, 1}},
                                     {{0, 0, 2, 0}, {0, 3, 0, 4}}};
  for (const auto& [from, to] : rotations) {
    RigidBody a;
    a.location = {1, 2, 3};
    a.rotation = from;
    a.linear_velocity = Vector3f{1, 0, 0};
    RigidBody b = a;
    b.location = {-4, 8, 0.5f};
    b.rotation = to;
    std::optional<SlerpPath> path;
    for (const float t : {1.0f, 1.1f, 1.37f, 1.5f, 1.99f, 2.0f, 2.5f}) {
      const Result<RigidBody> fresh = interpolate_rigid_body(a, 1.0f, b, 2.0f, t);
      const Result<RigidBody> kept = interpolate_rigid_body(a, 1.0f, b, 2.0f, t, path);
      ASSERT_EQ(kept.has_value(), fresh.has_value()) << t;
      if (!fresh) continue;
      EXPECT_TRUE(path.has_value());
      // Bytes, so that NaN components compare too.
      EXPECT_EQ(std::memcmp(&kept->rotation, &fresh->rotation, sizeof(Quaternion)), 0) << t;
      EXPECT_EQ(kept->location, fresh->location) << t;
    }
  }
}

TEST(InterpolateRigidBody, PolynomialApproximations) {
  // Formula 4.4.46 is good to 2e-8; float32 evaluation adds rounding only.
  for (int i = 0; i <= 1000; ++i) {
    const float k = static_cast<float>(i) / 1000.0f;
    EXPECT_NEAR(approx_acos(k), std::acos(static_cast<double>(k)), 3e-7) << k;
  }
  for (int i = -2000; i <= 2000; ++i) {
    const float x = static_cast<float>(i) / 100.0f;
    EXPECT_NEAR(approx_sin(x), std::sin(static_cast<double>(x)), 1e-6) << x;
  }
  EXPECT_EQ(approx_sin(0.0f), 0.0f);
  EXPECT_EQ(approx_acos(1.0f), 0.0f);
}

TEST(ExtrapolateRigidBody, MovesAlongVelocityAndTurnsAboutTheSpinAxis) {
  const RigidBody r = rigid_body_at({10, 20, 30}, Vector3f{2, -4, 8}, Vector3f{0, 0, static_cast<float>(kPi)});
  const RigidBody moved = extrapolate_normalized_rigid_body(r, 0.5f);
  EXPECT_EQ(moved.location, (Vector3f{11, 18, 34}));
  expect_quaternion_near(moved.rotation, axis_angle(2, kPi / 2), 1e-6f);
  EXPECT_EQ(moved.linear_velocity, r.linear_velocity);

  EXPECT_EQ(extrapolate_normalized_rigid_body(r, 0.0f), r);
  // No spin, or no velocities at all: rotation and location kept.
  const RigidBody no_spin = rigid_body_at({1, 2, 3}, Vector3f{1, 0, 0}, Vector3f{0, 0, 0}, {0, 0.6f, 0, 0.8f});
  EXPECT_EQ(extrapolate_normalized_rigid_body(no_spin, 2.0f).rotation, no_spin.rotation);
  const RigidBody bare = rigid_body_at({1, 2, 3});
  EXPECT_EQ(extrapolate_normalized_rigid_body(bare, 2.0f), bare);
}

// Actor 5 with rigid-body updates at t = 0 (x = 0), 1 (x = 100, not a
// neighbour of t = 0 through frame 2 without update) and a respawn later.
ReplayBuilder sampled_actor() {
  ReplayBuilder b = ReplayBuilder::standard();
  b.frame(0.0f, 0.0f).spawn(5, "Some.Body").rigid_body(5, rigid_body_at({0, 0, 0}, Vector3f{10, 0, 0}));
  b.frame(0.5f, 0.5f);
  b.frame(1.0f, 0.5f).rigid_body(5, rigid_body_at({100, 0, 0}, Vector3f{10, 0, 0}, std::nullopt, {0, 0, 1, 0}));
  b.frame(2.0f, 1.0f).remove(5).spawn(5, "Some.Body").rigid_body(5, rigid_body_at({-50, 0, 0}, Vector3f{0, 0, 0}));
  b.frame(3.0f, 1.0f);
  return b;
}

TEST(ActorRigidBodyAt, SampleInterpolationAndExtrapolation) {
  const trovine::ParsedReplay replay = sampled_actor().build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p, 0, 1).has_value());  // stored sample: frame 0

  // Within the tolerance of the sample's frame: the stored sample.
  EXPECT_EQ(p.get_actor_rigid_body_at(ActorId{5}, 0.0f, 0.0f)->location, (Vector3f{0, 0, 0}));
  EXPECT_EQ(p.get_actor_rigid_body_at(ActorId{5}, 0.2f, 0.25f)->location, (Vector3f{0, 0, 0}));
  // Forward: interpolated towards the update of frame 2.
  EXPECT_EQ(p.get_actor_rigid_body_at(ActorId{5}, 0.25f, 0.0f)->location, (Vector3f{25, 0, 0}));
  // At the neighbour's time within the tolerance: that update.
  EXPECT_EQ(p.get_actor_rigid_body_at(ActorId{5}, 0.95f, 0.1f)->location, (Vector3f{100, 0, 0}));
  // Past the neighbour update: never clamped.
  EXPECT_EQ(to_string(p.get_actor_rigid_body_at(ActorId{5}, 1.5f, 0.0f).error().variant()),
            "InterpolationTimeOrderError { start_time: 0.0, time: 1.5, end_time: 1.0 }");
  // Before the first sample: no earlier update, extrapolated backwards.
  EXPECT_EQ(p.get_actor_rigid_body_at(ActorId{5}, -0.5f, 0.0f)->location, (Vector3f{-5, 0, 0}));

  ASSERT_TRUE(testing::run_frames(p, 2, 2).has_value());  // stored sample: frame 2 (t = 1)
  // Backward: interpolated from the update of frame 0.
  EXPECT_EQ(p.get_actor_rigid_body_at(ActorId{5}, 0.75f, 0.0f)->location, (Vector3f{75, 0, 0}));
  // Forward: frame 3 respawns the id, so the search stops and extrapolates.
  EXPECT_EQ(p.get_actor_rigid_body_at(ActorId{5}, 1.5f, 0.0f)->location, (Vector3f{105, 0, 0}));

  ASSERT_TRUE(testing::run_frames(p, 3, 4).has_value());  // the new actor's sample: frame 3
  // Backward from the respawn frame: the search stops at once.
  EXPECT_EQ(p.get_actor_rigid_body_at(ActorId{5}, 1.0f, 0.0f)->location, (Vector3f{-50, 0, 0}));
  // Forward to the end of the frames: extrapolated (no velocity: unchanged).
  EXPECT_EQ(p.get_actor_rigid_body_at(ActorId{5}, 9.0f, 0.0f)->location, (Vector3f{-50, 0, 0}));
}

TEST(ActorRigidBodyAt, LegacyUnitsAndFailures) {
  ReplayBuilder b = sampled_actor();
  b.net_version(std::nullopt);
  b.frame_at(1).update(5, names::kRigidBodyState, attr::Int{1});  // not a rigid body
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p, 0, 0).has_value());
  // The stored sample, normalised: x100 location (0 stays 0), x10 velocity.
  EXPECT_EQ(p.get_actor_rigid_body_at(ActorId{5}, 0.0f, 0.0f)->linear_velocity, (Vector3f{100, 0, 0}));
  // Extrapolation normalises first: 100 units/s for 0.5 s backwards.
  EXPECT_EQ(p.get_actor_rigid_body_at(ActorId{5}, -0.5f, 0.0f)->location, (Vector3f{-50, 0, 0}));
  EXPECT_EQ(to_string(p.get_actor_rigid_body_at(ActorId{5}, 0.25f, 0.0f).error().variant()),
            "UnexpectedAttributeType { expected_type: \"trovine::Attribute::RigidBody\", actual_type: \"Int\" }");
  EXPECT_EQ(to_string(p.get_ball_rigid_body_at(0.0f, 0.0f).error().variant()), "BallActorNotFound");
  EXPECT_EQ(to_string(p.get_actor_rigid_body_at(ActorId{6}, 0.0f, 0.0f).error().variant()),
            "NoStateForActorId { actor_id: ActorId(6) }");
}

// One sampler kept through the frames, asked in both directions, within and
// past the tolerances, across a sample that changes and an id respawned:
// every answer is get_actor_rigid_body_at's, a failure a null.
TEST(RigidBodySampler, AnswersAsTheLookupThroughChangingSamples) {
  struct Question {
    float time;
    float tolerance;
  };
  const Question questions[] = {{0.0f, 0.0f}, {0.2f, 0.25f}, {0.25f, 0.0f}, {0.95f, 0.1f}, {1.5f, 0.0f},
                                {-0.5f, 0.0f}, {0.75f, 0.0f}, {1.0f, 0.0f},  {9.0f, 0.0f},  {0.25f, 0.0f}};
  for (const bool legacy : {false, true}) {
    ReplayBuilder b = sampled_actor();
    if (legacy) {
      b.net_version(std::nullopt);
      b.frame_at(1).update(5, names::kRigidBodyState, attr::Int{1});  // not a rigid body
    }
    const trovine::ParsedReplay replay = b.build();
    FrameProcessor p(replay);
    RigidBodySampler sampler;
    for (std::uint64_t frame = 0; frame < 5; ++frame) {
      ASSERT_TRUE(testing::run_frames(p, frame, frame).has_value());
      Result<RigidBodySample> stored = p.get_actor_rigid_body(ActorId{5});
      if (!stored) continue;  // frame 3 deletes the actor before respawning it
      for (const Question& q : questions) {
        SCOPED_TRACE(::testing::Message() << "legacy " << legacy << ", frame " << frame << ", t " << q.time);
        const Result<RigidBody> want = p.get_actor_rigid_body_at(ActorId{5}, q.time, q.tolerance);
        const RigidBody* got = sampler.at(p, ActorId{5}, *stored, q.time, q.tolerance);
        ASSERT_EQ(got != nullptr, want.has_value());
        if (got != nullptr) {
          EXPECT_EQ(*got, *want);
        }
      }
    }
  }
}

}  // namespace
}  // namespace lumen_tally
