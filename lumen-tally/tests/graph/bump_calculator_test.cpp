// The bump calculator: oriented-box separation on hand-built boxes (each
// family of the 15 separating axes, touching, rotated and degenerate
// rotations), and the bump rules on hand-built frames (thresholds, the
// exclusions, the frame step, the contact distance on each axis and in
// mid-sweep, the 11-frame repeat rule, team bumps, the confidence and the
// timeline entries).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/bump.hpp"
#include "stats/calculators/bump_geometry.hpp"
#include "stats/calculators/fifty_fifty_state.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"

namespace lumen_tally {
namespace bump_calculator_test {

using trovine::PlayerId;
using trovine::Quaternion;
using trovine::RigidBody;
using trovine::Vector3f;

constexpr float kSqrt2 = 1.41421356f;
constexpr float kHair = 0.01f;

PlayerId steam(std::uint64_t id) { return trovine::pid::Steam{id}; }

Quaternion about(Vector3f axis, float degrees) {
  const float half = degrees * 3.14159265f / 360.0f;
  return Quaternion{axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half), std::cos(half)};
}

RigidBody body_at(Vector3f location, Quaternion rotation = {0, 0, 0, 1}) {
  RigidBody body;
  body.location = location;
  body.rotation = rotation;
  return body;
}

CarHitbox cube_hitbox(float side) {
  CarHitbox h;
  h.length = side;
  h.width = side;
  h.height = side;
  return h;
}

OrientedBox unit_box(Vector3f centre, Quaternion rotation = {0, 0, 0, 1}) {
  return car_hitbox_box(body_at(centre, rotation), cube_hitbox(2.0f));
}

// ---- Geometry

TEST(BumpGeometry, SeparationPerAxisFamily) {
  struct Case {
    const char* what;
    OrientedBox a;
    OrientedBox b;
    float expected;
  };
  const Vector3f z{0, 0, 1};
  const Vector3f y{0, 1, 0};
  const Case cases[] = {
      {"faces touching", unit_box({0, 0, 0}), unit_box({2, 0, 0}), 0.0f},
      {"overlapping", unit_box({0, 0, 0}), unit_box({1.5f, 0.5f, -0.5f}), 0.0f},
      {"one inside the other", unit_box({0, 0, 0}), car_hitbox_box(body_at({0, 0, 0}), cube_hitbox(0.5f)), 0.0f},
      // A's own face axis separates.
      {"a hair along a face of A", unit_box({0, 0, 0}), unit_box({0, 2 + kHair, 0}), kHair},
      // A turned 45 degrees: only B's face axis separates.
      {"a hair along a face of B", unit_box({0, 0, 0}, about(z, 45)), unit_box({1 + kSqrt2 + kHair, 0, 0}),
       kHair},
      // Ridge against ridge: only the cross product of A's z and B's y
      // separates; the six face axes do not.
      {"a hair along an edge cross product", unit_box({0, 0, 0}, about(z, 45)),
       unit_box({2 * kSqrt2 + kHair, 0, 0}, about(y, 45)), kHair},
      {"ridges crossing", unit_box({0, 0, 0}, about(z, 45)), unit_box({2 * kSqrt2 - kHair, 0, 0}, about(y, 45)),
       0.0f},
      // Parallel boxes: all nine cross products vanish and never separate.
      {"corner to corner", unit_box({0, 0, 0}), unit_box({2 + kHair, 2 + kHair, 2 + kHair}),
       kHair * std::sqrt(3.0f)},
      {"turned a full circle", unit_box({0, 0, 0}, about(z, 360)), unit_box({2 + kHair, 0, 0}), kHair},
  };
  for (const Case& c : cases) {
    const std::optional<float> d = box_separation(c.a, c.b);
    ASSERT_TRUE(d.has_value()) << c.what;
    EXPECT_NEAR(*d, c.expected, 2e-5f) << c.what;
    const std::optional<float> swapped = box_separation(c.b, c.a);
    ASSERT_TRUE(swapped.has_value()) << c.what;
    EXPECT_NEAR(*swapped, *d, 2e-5f) << c.what << " (swapped)";
    EXPECT_EQ(boxes_separated(c.a, c.b), c.expected > 0.0f) << c.what;
  }
}

TEST(BumpGeometry, EdgeAxesMatterWhereFaceAxesOverlap) {
  // The ridge case above: with the face axes alone the boxes would look in
  // contact. Check the projections directly to be sure the fixture needs the
  // cross product.
  const OrientedBox a = unit_box({0, 0, 0}, about({0, 0, 1}, 45));
  const OrientedBox b = unit_box({2 * kSqrt2 + kHair, 0, 0}, about({0, 1, 0}, 45));
  for (const OrientedBox* box : {&a, &b}) {
    for (const Vector3f& axis : box->axes) {
      float ra = 0, rb = 0;
      for (std::size_t k = 0; k < 3; ++k) {
        ra += std::fabs(a.axes[k].x * axis.x + a.axes[k].y * axis.y + a.axes[k].z * axis.z) * a.half_extents[k];
        rb += std::fabs(b.axes[k].x * axis.x + b.axes[k].y * axis.y + b.axes[k].z * axis.z) * b.half_extents[k];
      }
      const float gap = std::fabs((b.centre.x - a.centre.x) * axis.x + (b.centre.y - a.centre.y) * axis.y +
                                  (b.centre.z - a.centre.z) * axis.z);
      EXPECT_LE(gap, ra + rb);
    }
  }
  EXPECT_TRUE(boxes_separated(a, b));
}

TEST(BumpGeometry, DegenerateRotationsAreTheIdentity) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const Quaternion q : {Quaternion{0, 0, 0, 0}, Quaternion{nan, 0, 0, 1}, Quaternion{0, inf, 0, 1}}) {
    const OrientedBox box = unit_box({0, 0, 0}, q);
    EXPECT_EQ(box.axes[0], (Vector3f{1, 0, 0}));
    EXPECT_EQ(box.axes[2], (Vector3f{0, 0, 1}));
    const std::optional<float> d = box_separation(box, unit_box({2 + kHair, 0, 0}));
    ASSERT_TRUE(d.has_value());
    EXPECT_NEAR(*d, kHair, 2e-5f);
  }
  // A box at a non-finite place gives no separation at all.
  EXPECT_FALSE(box_separation(unit_box({0, 0, 0}), unit_box({inf, 0, 0})).has_value());
}

TEST(BumpGeometry, HitboxBoxFollowsOffsetRotationAndPitch) {
  CarHitbox h = cube_hitbox(2.0f);
  h.length = 4.0f;
  h.offset_x = 10.0f;
  h.offset_z = 5.0f;
  const OrientedBox turned = car_hitbox_box(body_at({100, 0, 0}, about({0, 0, 1}, 90)), h);
  EXPECT_NEAR(turned.centre.x, 100.0f, 1e-4f);
  EXPECT_NEAR(turned.centre.y, 10.0f, 1e-4f);
  EXPECT_NEAR(turned.centre.z, 5.0f, 1e-4f);
  EXPECT_NEAR(turned.axes[0].y, 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(turned.half_extents[0], 2.0f);
  h.pitch_offset = 90.0f;
  const OrientedBox pitched = car_hitbox_box(body_at({0, 0, 0}), h);
  EXPECT_NEAR(std::fabs(pitched.axes[0].z), 1.0f, 1e-6f);
}

TEST(BumpGeometry, SegmentDistance) {
  EXPECT_NEAR(segment_distance({0, 0, 0}, {1, 0, 0}, {0.5f, 1, -1}, {0.5f, 1, 1}), 1.0f, 1e-6f);
  EXPECT_NEAR(segment_distance({0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {4, 0, 0}), 2.0f, 1e-6f);  // collinear
  EXPECT_NEAR(segment_distance({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}), 1.0f, 1e-6f);  // parallel
  EXPECT_NEAR(segment_distance({0, 0, 0}, {0, 0, 0}, {2, 0, 0}, {2, 0, 0}), 2.0f, 1e-6f);  // points
}

TEST(BumpGeometry, InterpolatedBody) {
  const RigidBody a = body_at({0, 0, 0});
  const RigidBody b = body_at({10, 0, 0}, about({0, 0, 1}, 90));
  const RigidBody half = interpolate_body(a, b, 0.5f);
  EXPECT_NEAR(half.location.x, 5.0f, 1e-6f);
  EXPECT_NEAR(half.rotation.z, std::sin(3.14159265f / 8.0f), 1e-4f);
  EXPECT_NEAR(interpolate_body(a, b, 2.0f).location.x, 10.0f, 1e-6f);  // t at most 1
}

// ---- The calculator

// Two or three square cars (80 x 80 x 40) facing +y so that their forward
// axes are perpendicular to a push along x, unless turned.
struct BumpScene {
  BumpCalculator calculator;
  FrameInfo info;
  PlayerFrameState players;
  FrameEventsState events;
  FiftyFiftyState fifty_fifty;
  std::uint64_t frame = 100;

  static PlayerFrame car(std::uint64_t id, bool team_zero, Vector3f at, Vector3f velocity,
                         Quaternion rotation = about({0, 0, 1}, 90)) {
    PlayerFrame p;
    p.player_id = steam(id);
    p.is_team_0 = team_zero;
    RigidBody body = body_at(at, rotation);
    body.linear_velocity = velocity;
    p.rigid_body = body;
    p.car_hitbox = CarHitbox{80, 80, 40, 0, 0, 0, 0, 0, 0};
    return p;
  }

  void run(bool live, float dt = 1.0f / 30.0f) {
    info.frame_number = frame;
    info.time = static_cast<float>(frame) / 30.0f;
    info.dt = dt;
    assign_player_slots(players);
    calculator.update_frame(info, players, events, fifty_fifty, live);
    ++frame;
  }

  // A stoppage, a frame of the cars before contact, then the contact frame:
  // car 1 at closing speed `closing` hits a still car 2, which leaves at
  // `impulse`; car 2's forward axis makes `facing` with the direction to
  // car 1.
  void push(float closing, float impulse, bool same_team = false, float facing = 0.0f, bool live = true) {
    const Quaternion turned = about({0, 0, 1}, std::acos(-facing) * 180.0f / 3.14159265f);
    const Quaternion victim_rotation = facing == 0.0f ? about({0, 0, 1}, 90) : turned;
    players.players = {car(1, true, {-100, 0, 17}, {closing, 0, 0}),
                       car(2, same_team, {50, 0, 17}, {0, 0, 0}, victim_rotation)};
    run(false);
    run(live);
    players.players = {car(1, true, {0, 0, 17}, {closing, 0, 0}),
                       car(2, same_team, {70, 0, 17}, {impulse, 0, 0}, victim_rotation)};
    run(live);
  }
};

TEST(BumpCalculator, ThresholdsOfClosingImpulseAndDominance) {
  struct Case {
    const char* what;
    float closing, impulse, facing;
    bool bump;
  };
  // With both forward axes across the push the dominance equals the impulse;
  // turning the victim towards the initiator adds 220 x facing to its score.
  // A slow closing counts when the contact throws the other car at least as
  // fast as the closing threshold (a car running into the back of another).
  const Case cases[] = {
      {"at the thresholds", 420, 180, 0, true},
      {"closing 419", 419, 419, 0, false},
      {"a slow closing that throws the other car 420", 100, 420, 0, true},
      {"a slow closing that throws the other car 419", 100, 419, 0, false},
      {"no closing at all", 0, 900, 0, false},
      {"impulse 179", 900, 179, 0, false},
      {"dominance 176", 900, 300, (300.0f - 176.0f) / 220.0f, true},
      {"dominance 174", 900, 300, (300.0f - 174.0f) / 220.0f, false},
  };
  for (const Case& c : cases) {
    BumpScene s;
    s.push(c.closing, c.impulse, false, c.facing);
    ASSERT_EQ(s.calculator.events.size(), c.bump ? 1u : 0u) << c.what;
    if (!c.bump) continue;
    const BumpEvent& e = s.calculator.events[0];
    EXPECT_EQ(e.initiator, steam(1)) << c.what;
    EXPECT_EQ(e.victim, steam(2)) << c.what;
    EXPECT_FLOAT_EQ(e.closing_speed, c.closing) << c.what;
    EXPECT_FLOAT_EQ(e.victim_impulse, c.impulse) << c.what;
    // closing + 0.15 closing + 1.35 impulse; no facing, no slowdown.
    EXPECT_NEAR(e.strength, 1.15f * c.closing + 1.35f * c.impulse, 0.01f) << c.what;
    EXPECT_FLOAT_EQ(e.contact_distance, 0.0f) << c.what;
  }
}

TEST(BumpCalculator, EventFields) {
  BumpScene s;
  s.push(1500, 600, /*same_team=*/true);
  ASSERT_EQ(s.calculator.events.size(), 1u);
  const BumpEvent& e = s.calculator.events[0];
  EXPECT_EQ(e.frame, 102u);
  EXPECT_FLOAT_EQ(e.time, 102.0f / 30.0f);
  EXPECT_TRUE(e.is_team_bump);
  EXPECT_TRUE(e.initiator_is_team_0);
  EXPECT_TRUE(e.victim_is_team_0);
  EXPECT_EQ(e.initiator_position, (Vector3f{0, 0, 17}));
  EXPECT_EQ(e.victim_position, (Vector3f{70, 0, 17}));
  EXPECT_FLOAT_EQ(e.confidence, bump_confidence(0.0f, e.strength, 600.0f));
}

TEST(BumpCalculator, ConfidenceEnds) {
  EXPECT_FLOAT_EQ(bump_confidence(35.0f, 650.0f, 175.0f), 0.35f);
  EXPECT_FLOAT_EQ(bump_confidence(0.0f, 1550.0f, 675.0f), 1.0f);
  EXPECT_FLOAT_EQ(bump_confidence(0.0f, 5000.0f, 5000.0f), 1.0f);
  EXPECT_FLOAT_EQ(bump_confidence(17.5f, 1100.0f, 425.0f), 0.35f + 0.15f + 0.125f + 0.05f);
}

TEST(BumpCalculator, NoBumpWithoutContactOrAcrossAStoppage) {
  {
    // The cars never come within 35 of each other.
    BumpScene s;
    s.players.players = {BumpScene::car(1, true, {-200, 0, 17}, {1500, 0, 0}),
                         BumpScene::car(2, false, {200, 0, 17}, {0, 0, 0})};
    s.run(true);
    s.players.players = {BumpScene::car(1, true, {-200, 0, 17}, {1500, 0, 0}),
                         BumpScene::car(2, false, {200, 0, 17}, {600, 0, 0})};
    s.run(true);
    EXPECT_TRUE(s.calculator.events.empty());
  }
  {
    // A frame that is not live forgets the bodies: the next live frame
    // cannot find a bump.
    BumpScene s;
    s.push(1500, 600, false, 0.0f, /*live=*/false);
    EXPECT_TRUE(s.calculator.events.empty());
    for (const auto& body : s.calculator.previous_body_by_slot) EXPECT_FALSE(body);
  }
}

TEST(BumpCalculator, ContactWithinTheDistanceOnEachAxisAndInMidSweep) {
  // Car 1 (moving at `velocity`) goes from `from` to `to` over one frame
  // while car 2 stands at `other` and leaves at 600 along -x or +x; both
  // hitboxes (80 long and wide, 40 high) keep their rotation. The pushes pass every threshold, so the
  // hitbox gap alone decides. A gap reached only halfway through the frame,
  // with both ends far apart, counts as much as one at the current bodies.
  struct Case {
    const char* what;
    Vector3f from, to, velocity, other, leaves;
    std::optional<float> contact;
  };
  const Vector3f kAhead{1500, 0, 0};
  const Vector3f kBack{-1500, 0, 0};
  const Case cases[] = {
      {"x gap 34.9", {-100, 0, 17}, {0, 0, 17}, kAhead, {114.9f, 0, 17}, {600, 0, 0}, 34.9f},
      {"x gap 35.1", {-100, 0, 17}, {0, 0, 17}, kAhead, {115.1f, 0, 17}, {600, 0, 0}, std::nullopt},
      {"y gap 34.9", {-100, 0, 17}, {0, 0, 17}, kAhead, {70, 114.9f, 17}, {600, 0, 0}, 34.9f},
      {"y gap 35.1", {-100, 0, 17}, {0, 0, 17}, kAhead, {70, 115.1f, 17}, {600, 0, 0}, std::nullopt},
      {"z gap 34.9", {-100, 0, 17}, {0, 0, 17}, kAhead, {70, 0, 91.9f}, {600, 0, 0}, 34.9f},
      {"z gap 35.1", {-100, 0, 17}, {0, 0, 17}, kAhead, {70, 0, 92.1f}, {600, 0, 0}, std::nullopt},
      {"mid-sweep gap 34.9", {-300, 0, 17}, {300, 0, 17}, kBack, {0, 114.9f, 17}, {-600, 0, 0}, 34.9f},
      {"mid-sweep gap 35.1", {-300, 0, 17}, {300, 0, 17}, kBack, {0, 115.1f, 17}, {-600, 0, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    BumpScene s;
    s.players.players = {BumpScene::car(1, true, c.from, c.velocity), BumpScene::car(2, false, c.other, {0, 0, 0})};
    s.run(true);
    s.players.players = {BumpScene::car(1, true, c.to, c.velocity), BumpScene::car(2, false, c.other, c.leaves)};
    s.run(true);
    ASSERT_EQ(s.calculator.events.size(), c.contact ? 1u : 0u) << c.what;
    if (!c.contact) continue;
    EXPECT_EQ(s.calculator.events[0].initiator, steam(1)) << c.what;
    EXPECT_NEAR(s.calculator.events[0].contact_distance, *c.contact, 1e-3f) << c.what;
  }
}

TEST(BumpCalculator, LongFrameStepFindsNothingButKeepsTheBodies) {
  BumpScene s;
  s.players.players = {BumpScene::car(1, true, {-100, 0, 17}, {1500, 0, 0}),
                       BumpScene::car(2, false, {50, 0, 17}, {0, 0, 0})};
  s.run(true);
  s.players.players = {BumpScene::car(1, true, {0, 0, 17}, {1500, 0, 0}),
                       BumpScene::car(2, false, {70, 0, 17}, {600, 0, 0})};
  s.run(true, 0.2f);
  EXPECT_TRUE(s.calculator.events.empty());
  const std::uint32_t slot = s.players.find_slot(steam(2));
  ASSERT_LT(slot, s.calculator.previous_body_by_slot.size());
  ASSERT_TRUE(s.calculator.previous_body_by_slot[slot]);
  EXPECT_EQ(s.calculator.previous_body_by_slot[slot]->location, (Vector3f{70, 0, 17}));
}

FiftyFiftyEvent contest(std::uint64_t zero, std::uint64_t one, float resolve_time = 0.0f) {
  FiftyFiftyEvent e;
  e.team_zero_player = steam(zero);
  e.team_one_player = steam(one);
  e.resolve_time = resolve_time;
  return e;
}

TEST(BumpCalculator, ExcludedPairs) {
  struct Case {
    const char* what;
    void (*set)(BumpScene&);
    bool bump;
  };
  const Case cases[] = {
      {"demolish pair", [](BumpScene& s) { s.events.demolish_pairs.push_back({steam(2), steam(1)}); }, false},
      {"demolish record",
       [](BumpScene& s) {
         DemolishRecord r;
         r.attacker = steam(1);
         r.victim = steam(2);
         s.events.demolishes.push_back(r);
       },
       false},
      {"active contest",
       [](BumpScene& s) { s.fifty_fifty.active_contest = contest(1, 2); },
       false},
      {"active contest with one player",
       [](BumpScene& s) {
         FiftyFiftyEvent e;
         e.team_zero_player = steam(1);
         s.fifty_fifty.active_contest = e;
       },
       true},
      {"resolved this frame",
       [](BumpScene& s) { s.fifty_fifty.resolved_this_frame.push_back(contest(2, 1)); },
       false},
      {"resolved 0.3 s ago",
       [](BumpScene& s) { s.fifty_fifty.last_resolved = contest(1, 2, 102.0f / 30.0f - 0.3f); },
       false},
      {"resolved 0.4 s ago",
       [](BumpScene& s) { s.fifty_fifty.last_resolved = contest(1, 2, 102.0f / 30.0f - 0.4f); },
       true},
      {"another pair's contest",
       [](BumpScene& s) {
         s.fifty_fifty.active_contest = contest(1, 3);
         s.events.demolish_pairs.push_back({steam(3), steam(2)});
       },
       true},
  };
  for (const Case& c : cases) {
    BumpScene s;
    c.set(s);
    s.push(1500, 600);
    EXPECT_EQ(s.calculator.events.size(), c.bump ? 1u : 0u) << c.what;
  }
}

TEST(BumpCalculator, RepeatRuleOfElevenFrames) {
  struct Case {
    std::uint64_t gap;
    std::size_t events;
  };
  for (const Case c : {Case{10, 1}, Case{11, 2}, Case{30, 2}}) {
    BumpScene s;
    s.push(1500, 600);  // found at frame 102
    ASSERT_EQ(s.calculator.events.size(), 1u);
    s.frame = 102 + c.gap - 2;
    s.push(1500, 600);  // found at 102 + gap
    EXPECT_EQ(s.calculator.events.size(), c.events) << "gap " << c.gap;
    EXPECT_EQ(s.calculator.last_bump_frame_by_pair.at(PlayerPair{steam(1), steam(2)}), 102 + c.gap);
  }
}

TEST(BumpCalculator, TheInitiatorIsWhoeverPushes) {
  // Car 2, later in the list, drives into a still car 1.
  BumpScene s;
  s.players.players = {BumpScene::car(1, true, {70, 0, 17}, {0, 0, 0}),
                       BumpScene::car(2, false, {-100, 0, 17}, {1500, 0, 0})};
  s.run(true);
  s.players.players = {BumpScene::car(1, true, {70, 0, 17}, {600, 0, 0}),
                       BumpScene::car(2, false, {0, 0, 17}, {1500, 0, 0})};
  s.run(true);
  ASSERT_EQ(s.calculator.events.size(), 1u);
  EXPECT_EQ(s.calculator.events[0].initiator, steam(2));
  EXPECT_EQ(s.calculator.events[0].victim, steam(1));
  EXPECT_FALSE(s.calculator.events[0].is_team_bump);
  EXPECT_FALSE(s.calculator.events[0].initiator_is_team_0);
}

TEST(BumpCalculator, PushScoreTerms) {
  // closing 1000, impulse 200, facing 1 (forward +x), slowdown 100.
  RigidBody px = body_at({0, 0, 0});
  px.linear_velocity = Vector3f{1000, 0, 0};
  RigidBody cx = px;
  cx.linear_velocity = Vector3f{900, 0, 0};
  RigidBody py = body_at({100, 0, 0});
  RigidBody cy = py;
  cy.linear_velocity = Vector3f{200, 0, 0};
  const std::optional<PushScore> s = push_score(px, cx, py, cy, {1, 0, 0});
  ASSERT_TRUE(s);
  EXPECT_FLOAT_EQ(s->closing, 1000.0f);
  EXPECT_FLOAT_EQ(s->impulse, 200.0f);
  EXPECT_FLOAT_EQ(s->score, 1000.0f + 150.0f + 220.0f + 270.0f + 35.0f);
  cy.linear_velocity = Vector3f{std::numeric_limits<float>::infinity(), 0, 0};
  EXPECT_FALSE(push_score(px, cx, py, cy, {1, 0, 0}).has_value());
}

}  // namespace bump_calculator_test
}  // namespace lumen_tally
