// The touch geometry and the touch state node on hand-built frames: the
// hitbox distance, the quality order of candidates, and the thresholds that
// decide a touch (ball deviation against contact gap), contested touches,
// hit-record attribution, open-air deflections, flip refreshes, the debounce
// and stoppages.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "domain/vector_math.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/touch_geometry.hpp"
#include "stats/calculators/touch_state.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"

namespace lumen_tally {
namespace touch_state_fixture {

using trovine::Quaternion;
using trovine::RigidBody;
using trovine::Vector3f;

// A box of half extents 50 × 40 × 20 centred on the car, unpitched.
CarHitbox test_box() {
  CarHitbox box;
  box.length = 100;
  box.width = 80;
  box.height = 40;
  return box;
}

RigidBody body(Vector3f at, std::optional<Vector3f> velocity = std::nullopt) {
  RigidBody b;
  b.location = at;
  b.rotation = Quaternion{0, 0, 0, 1};
  b.linear_velocity = velocity;
  return b;
}

PlayerFrame car(std::uint64_t id, bool team_zero, Vector3f at, bool dodge = false) {
  PlayerFrame p;
  p.player_id = trovine::PlayerId::steam(id);
  p.is_team_0 = team_zero;
  p.rigid_body = body(at);
  p.car_hitbox = test_box();
  p.dodge_active = dodge;
  return p;
}

// Ball centre x for a contact gap to the car at the origin's +x face.
float ball_x(float gap) { return 50.0f + kBallContactRadius + gap; }

TEST(TouchGeometry, DistanceToTheBox) {
  const CarHitbox box = test_box();
  const std::optional<HitboxDistance> inside = ball_hitbox_distance({10, 5, 3}, body({0, 0, 0}), box);
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->distance, 0.0f);
  EXPECT_EQ(inside->local_closest_point, inside->local_ball_position);

  // A rotation of all zeros is the identity.
  RigidBody zero_rotation = body({0, 0, 0});
  zero_rotation.rotation = Quaternion{0, 0, 0, 0};
  const std::optional<HitboxDistance> ahead = ball_hitbox_distance({80, 0, 0}, zero_rotation, box);
  ASSERT_TRUE(ahead);
  EXPECT_FLOAT_EQ(ahead->distance, 30.0f);

  // A car turned a quarter about z has its length along y.
  RigidBody turned = body({0, 0, 0});
  turned.rotation = Quaternion{0, 0, std::sin(0.785398163f), std::cos(0.785398163f)};
  EXPECT_NEAR(ball_hitbox_distance({0, 80, 0}, turned, box)->distance, 30.0f, 1e-3f);

  // The hitbox offset moves the box forward and up.
  CarHitbox offset = box;
  offset.offset_x = 10;
  offset.offset_z = 5;
  EXPECT_FLOAT_EQ(ball_hitbox_distance({80, 0, 5}, body({0, 0, 0}), offset)->distance, 20.0f);
  const std::optional<ContactGeometry> g = contact_geometry({80, 0, 5}, body({0, 0, 0}), offset);
  ASSERT_TRUE(g);
  EXPECT_FLOAT_EQ(g->contact_point.x, 60.0f);
  EXPECT_FLOAT_EQ(g->contact_point.z, 5.0f);

  EXPECT_FALSE(ball_hitbox_distance({NAN, 0, 0}, body({0, 0, 0}), box));
}

TEST(TouchGeometry, SweptDistanceTakesTheClosestSample) {
  // A standing car and a ball moving along x at 1000 uu/s: 0.12 s earlier it
  // was 120 uu further back.
  const RigidBody ball = body({200, 0, 0}, Vector3f{1000, 0, 0});
  const std::optional<SweptHitboxDistance> d = swept_hitbox_distance(ball, body({0, 0, 0}), test_box());
  ASSERT_TRUE(d);
  EXPECT_FLOAT_EQ(d->current_distance, 150.0f);
  EXPECT_NEAR(d->min_distance, 30.0f, 1e-3f);
  EXPECT_FALSE(swept_hitbox_distance(body({NAN, 0, 0}), body({0, 0, 0}), test_box()));
}

// Pseudo-random cars, hitboxes and balls around them, for the properties
// below: the same seed gives the same cases on every run.
class TouchCases {
 public:
  explicit TouchCases(std::uint64_t seed) : state_(seed) {}

  float uniform(float lo, float hi) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return lo + (hi - lo) * static_cast<float>(state_ >> 40) / static_cast<float>(1ull << 24);
  }

  struct Case {
    CarHitbox box;
    RigidBody car;
    RigidBody ball;
  };
  // A car, spinning or not, with the ball `away_lo` to `away_hi` uu off its
  // centre and moving at up to `ball_speed` on each axis.
  Case next(bool spinning, float away_lo, float away_hi, float ball_speed) {
    Case c;
    c.box.length = uniform(100, 140);
    c.box.width = uniform(70, 90);
    c.box.height = uniform(30, 50);
    c.box.pitch_offset = uniform(-5, 5);
    c.box.offset_x = uniform(-20, 20);
    c.box.offset_z = uniform(-5, 20);
    c.car = body({uniform(-4000, 4000), uniform(-5000, 5000), uniform(0, 2000)},
                 Vector3f{uniform(-2300, 2300), uniform(-2300, 2300), uniform(-1000, 1000)});
    const float angle = uniform(0, 3.14159f);
    c.car.rotation = Quaternion{std::sin(angle) * 0.6f, std::sin(angle) * 0.8f, 0, std::cos(angle)};
    if (spinning) c.car.angular_velocity = Vector3f{uniform(-5.5f, 5.5f), uniform(-5.5f, 5.5f), uniform(-5.5f, 5.5f)};
    const Vector3f offset{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
    const float away = uniform(away_lo, away_hi) / std::max(vec::length(offset), 1e-3f);
    c.ball = body(vec::add(c.car.location, vec::scale(offset, away)),
                  Vector3f{uniform(-ball_speed, ball_speed), uniform(-ball_speed, ball_speed),
                           uniform(-ball_speed, ball_speed)});
    return c;
  }

 private:
  std::uint64_t state_;
};

// The cheap test that lets far cars go unsampled must never rule out a car
// whose sampled gap is within the limit: over many spinning, pitched, offset
// cars and fast balls around the limit, "surely above" implies above.
TEST(TouchGeometry, SurelyAboveNeverRulesOutACarInReach) {
  TouchCases cases(0x9e3779b97f4a7c15ull);
  int ruled_out = 0;
  for (int i = 0; i < 20000; ++i) {
    // The ball around the car, from touching to a few hundred uu away.
    const auto [box, car, ball] = cases.next(true, 80, 600, 6000);
    const float limit = i % 2 == 0 ? kTouchReachGap : kTouchCloseGap;
    if (!swept_gap_surely_above(ball, car, box, limit)) continue;
    ++ruled_out;
    const std::optional<SweptHitboxDistance> d = swept_hitbox_distance(ball, car, box);
    ASSERT_TRUE(d) << "case " << i;
    ASSERT_GT(contact_gap(d->min_distance), limit) << "case " << i;
  }
  EXPECT_GT(ruled_out, 100);  // the test is not vacuous
  // Values that are not finite rule nothing out.
  EXPECT_FALSE(swept_gap_surely_above(body({NAN, 0, 0}), body({0, 0, 0}), test_box(), kTouchReachGap));
  EXPECT_TRUE(swept_gap_surely_above(body({5000, 0, 0}), body({0, 0, 0}), test_box(), kTouchReachGap));
}

// The reach-bounded form skips samples; whenever the full form's gap is in
// reach it must give that gap to the bit, and otherwise nothing or a gap
// above reach. Cars around the limit, spinning or not, and fast balls.
TEST(TouchGeometry, GapWithinReachIsTheSweptGapToTheBit) {
  TouchCases cases(0x2545f4914f6cdd1dull);
  int in_reach = 0;
  for (int i = 0; i < 20000; ++i) {
    const auto [box, car, ball] = cases.next(i % 3 != 0, 60, 300, 3000);
    const float limit = i % 2 == 0 ? kTouchReachGap : kTouchCloseGap;
    const std::optional<SweptHitboxDistance> full = swept_hitbox_distance(ball, car, box);
    ASSERT_TRUE(full);
    const float gap = contact_gap(full->min_distance);
    const std::optional<float> within = swept_contact_gap_within(ball, car, box, limit);
    if (gap <= limit) {
      ++in_reach;
      ASSERT_TRUE(within) << "case " << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(*within), std::bit_cast<std::uint32_t>(gap)) << "case " << i;
    } else if (within) {
      ASSERT_GT(*within, limit) << "case " << i;
    }
  }
  EXPECT_GT(in_reach, 1000);  // the test is not vacuous

  // A sample without a distance makes the answer nothing, in reach or not.
  const RigidBody standing = body({0, 0, 0});
  EXPECT_FALSE(swept_contact_gap_within(body({ball_x(1), 0, 0}, Vector3f{NAN, 0, 0}), standing, test_box(),
                                        kTouchReachGap));
  CarHitbox bad = test_box();
  bad.pitch_offset = INFINITY;
  EXPECT_FALSE(swept_contact_gap_within(body({ball_x(1), 0, 0}), standing, bad, kTouchReachGap));
}

// The bound under which a distance surely exists: the separation's and the
// box's coordinates up to 1e7, anything beyond (or not finite) unknown.
TEST(TouchGeometry, DistanceSurelyFiniteWithinTheBound) {
  const RigidBody car = body({0, 0, 0});
  EXPECT_TRUE(ball_hitbox_distance_surely_finite({1e7f, -1e7f, 1e7f}, car, test_box()));
  EXPECT_TRUE(ball_hitbox_distance({1e7f, -1e7f, 1e7f}, car, test_box()));
  EXPECT_FALSE(ball_hitbox_distance_surely_finite({1.0001e7f, 0, 0}, car, test_box()));
  EXPECT_FALSE(ball_hitbox_distance_surely_finite({NAN, 0, 0}, car, test_box()));
  CarHitbox huge = test_box();
  huge.offset_x = 2e7f;
  EXPECT_FALSE(ball_hitbox_distance_surely_finite({0, 0, 0}, car, huge));
  // A rotation far from unit length is normalised: still within the bound.
  RigidBody skew = car;
  skew.rotation = Quaternion{1e30f, 0, 1e-30f, 3e29f};
  EXPECT_TRUE(ball_hitbox_distance_surely_finite({1e7f, 1e7f, 1e7f}, skew, test_box()));
  EXPECT_TRUE(ball_hitbox_distance({1e7f, 1e7f, 1e7f}, skew, test_box()));
}

TouchRecord record(std::optional<float> gap, bool dodge = false, std::uint64_t frame = 1) {
  TouchRecord r;
  r.contact_gap = gap;
  r.dodge_active = dodge;
  r.frame = frame;
  return r;
}

TEST(TouchGeometry, QualityOrder) {
  struct Case {
    TouchRecord better, worse;
  };
  const Case cases[] = {
      {record(4.9f), record(5.1f)},                         // keys 4.9 and 105.1
      {record(5.1f), record(6.0f)},                         // both penalised: the smaller gap
      {record(3.5f, true), record(3.0f)},                   // keys 2.5 and 3.0
      {record(std::nullopt, true), record(std::nullopt)},   // no gaps: dodge first
      {record(std::nullopt, false, 7), record(std::nullopt, false, 6)},  // then the later one
      {record(20.0f), record(std::nullopt)},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(touch_record_order(c.better, c.worse) < 0) << c.better.contact_gap.value_or(-1);
    EXPECT_TRUE(touch_record_order(c.worse, c.better) > 0);
  }
  TouchRecord steam = record(1.0f);
  steam.player = trovine::PlayerId::steam(5);
  TouchRecord epic = steam;
  epic.player = trovine::PlayerId::epic("a");
  EXPECT_TRUE(touch_record_order(steam, epic) < 0);  // variant order
  EXPECT_TRUE(touch_record_order(steam, steam) == 0);

  // latest_touch: the latest frame, the best there; chronological sort is stable.
  std::vector<TouchRecord> list{record(1.0f, false, 3), record(9.0f, false, 4), record(2.0f, false, 4)};
  EXPECT_EQ(latest_touch(list), &list[2]);
  EXPECT_EQ(latest_touch(std::span<const TouchRecord>{}), nullptr);
  const std::vector<const TouchRecord*> sorted = sort_touch_refs(list);
  EXPECT_EQ(sorted[0], &list[0]);
  EXPECT_EQ(sorted[1], &list[2]);
  EXPECT_EQ(sorted[2], &list[1]);
}

// The touch state node fed hand-built frame states.
class TouchRig {
 public:
  FrameInfo info;
  BallFrameState ball;
  PlayerFrameState players;
  FrameEventsState events;
  LivePlayState live{true, LivePlayPhase::Live};

  const TouchState& step(float dt = 0.1f) {
    if (evaluated_) {
      info.frame_number += 1;
      info.time += dt;
    }
    evaluated_ = true;
    assign_player_slots(players);  // as the players' node does before every frame
    AnalysisContext context;
    context.state_map_insert(state_type_id_v<FrameInfo>, StateRef::of(info));
    context.state_map_insert(state_type_id_v<BallFrameState>, StateRef::of(ball));
    context.state_map_insert(state_type_id_v<PlayerFrameState>, StateRef::of(players));
    context.state_map_insert(state_type_id_v<FrameEventsState>, StateRef::of(events));
    context.state_map_insert(state_type_id_v<LivePlayState>, StateRef::of(live));
    const Status status = node_->evaluate(context);
    EXPECT_TRUE(status) << (status ? "" : to_string(status.error()));
    events = FrameEventsState{};
    return *node_->state().as<TouchState>();
  }

  // Two frames 0.1 s apart: the ball in free flight ending at (x, 0, 0),
  // then its velocity changed by dv along y (sideways to the car, so the
  // gap stays the same over the swept window).
  const TouchState& deflect(float x, float dv) {
    ball.ball = body({x, -20, 3.25f}, Vector3f{0, 200, 0});
    step();
    ball.ball = body({x, 0, 0}, Vector3f{0, 200 + dv, -65});
    return step();
  }

 private:
  std::unique_ptr<AnalysisNode> node_ = make_provider_node<TouchState>();
  bool evaluated_ = false;
};

TEST(TouchStateNode, DeviationAndGapDecideATouch) {
  struct Case {
    float gap, dv;
    bool touch;
  };
  const Case cases[] = {
      {3, 0, false},      // free flight past the car
      {4, 20, true},      // a weak deflection close by
      {6, 20, false},     // a weak one further out
      {20, 1000, true},   // a strong deflection reaches further
      {24, 1200, true},
      {30, 1200, false},
      {20, 500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "gap " << c.gap << ", velocity change " << c.dv);
    TouchRig rig;
    rig.players.players = {car(1, true, {0, 0, 0})};
    const TouchState& s = rig.deflect(ball_x(c.gap), c.dv);
    ASSERT_EQ(s.touches.size(), c.touch ? 1u : 0u);
    if (!c.touch) continue;
    EXPECT_EQ(s.touches[0].player, trovine::PlayerId::steam(1));
    EXPECT_NEAR(*s.touches[0].contact_gap, c.gap, 1e-3f);
    EXPECT_EQ(s.touches[0].touch_id, 0u);
    EXPECT_EQ(s.last_touch_player, trovine::PlayerId::steam(1));
    EXPECT_EQ(s.last_touch_team_is_team_0, true);
  }
}

TEST(TouchStateNode, CloseCandidatesOfBothTeamsAreCredited) {
  const float x = ball_x(1);
  for (const auto& [far_gap, credited] : {std::pair{4.0f, 2u}, std::pair{7.0f, 1u}}) {
    TouchRig rig;
    // Team one's car beyond the ball, facing the same way: its -x face is
    // far_gap + the contact radius from the ball centre.
    rig.players.players = {car(1, true, {0, 0, 0}), car(2, false, {x + kBallContactRadius + far_gap + 50, 0, 0})};
    const TouchState& s = rig.deflect(x, 1200);
    ASSERT_EQ(s.touches.size(), credited) << "other car at gap " << far_gap;
    EXPECT_EQ(s.touches[0].player, trovine::PlayerId::steam(1));
    if (credited == 2) {
      EXPECT_EQ(s.touches[1].player, trovine::PlayerId::steam(2));
      EXPECT_EQ(*s.touches[1].touch_id, *s.touches[0].touch_id + 1);
    }
  }
}

TEST(TouchStateNode, HitRecordsGoToTheNearestCarOfTheTeam) {
  TouchRecord hit;
  hit.is_team_0 = false;
  hit.frame = 1;
  hit.time = 0.1f;
  for (const auto& [gap, touched] : {std::pair{20.0f, true}, std::pair{30.0f, false}}) {
    TouchRig rig;
    rig.players.players = {car(1, true, {0, 0, 0}), car(2, false, {0, 0, 0})};
    rig.players.players[0].rigid_body->location = {0, 500, 0};  // team zero far away
    rig.ball.ball = body({ball_x(gap), 0, 0});
    rig.step();
    rig.events.touches = {hit};
    const TouchState& s = rig.step();
    ASSERT_EQ(s.touches.size(), touched ? 1u : 0u) << "gap " << gap;
    if (touched) {
      EXPECT_EQ(s.touches[0].player, trovine::PlayerId::steam(2));
      EXPECT_FALSE(s.touches[0].is_team_0);
    }
  }
}

// A hit record that names the player holding the ball (the ball's place is
// stale then, far from every car) is theirs when no car of the team is in
// reach and no candidate is pending; a car in reach still comes first.
TEST(TouchStateNode, HitRecordOfAHeldBallGoesToItsHolder) {
  struct Case {
    const char* what;
    std::optional<std::uint64_t> holder;
    float team_car_gap;  // of team one's other car
    std::optional<std::uint64_t> credited;
  };
  const Case cases[] = {
      {"held, no car near the stale ball", 2, 3000, 2},
      {"not held", std::nullopt, 3000, std::nullopt},
      {"held, a car of the team in reach", 2, 10, 3},
      {"held by a player without a car record", 9, 3000, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TouchRig rig;
    rig.players.players = {car(1, true, {0, 3000, 0}), car(2, false, {2000, 0, 0}), car(3, false, {0, 0, 0})};
    rig.ball.ball = body({ball_x(c.team_car_gap), 0, 0});
    rig.step();
    TouchRecord hit;
    hit.is_team_0 = false;
    hit.frame = 1;
    hit.time = 0.1f;
    if (c.holder) hit.player = trovine::PlayerId::steam(*c.holder);
    rig.events.touches = {hit};
    const TouchState& s = rig.step();
    ASSERT_EQ(s.touches.size(), c.credited ? 1u : 0u);
    if (!c.credited) continue;
    const TouchRecord& t = s.touches[0];
    EXPECT_EQ(t.player, trovine::PlayerId::steam(*c.credited));
    EXPECT_FALSE(t.is_team_0);
    EXPECT_EQ(t.frame, 1u);
    if (*c.credited == 2) {
      EXPECT_EQ(t.contact_gap, 0.0f);
      EXPECT_EQ(t.player_position, (Vector3f{2000, 0, 0}));
    }
    EXPECT_EQ(s.last_touch_player, t.player);
  }
}

// The game sends the resting kickoff ball's body only once it is hit, so the
// kickoff's hit record comes after the taker's car has bounced off: the first
// record after the countdown reaches further than one in play.
TEST(TouchStateNode, TheKickoffsFirstHitRecordReachesTheTakerWhoBouncedOff) {
  struct Case {
    const char* what;
    bool after_countdown;
    bool touched_since;  // a touch of the kickoff already credited
    float gap;
    bool credited;
  };
  const Case cases[] = {
      {"kickoff, taker bounced off", true, false, 100, true},
      {"kickoff, no car of the team near", true, false, 400, false},
      {"in play", false, false, 100, false},
      {"after the kickoff's first touch", true, true, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TouchRig rig;
    // Team one's other car and team zero's car are far from the ball.
    rig.players.players = {car(1, true, {0, 3000, 0}), car(2, false, {0, 0, 0}), car(3, false, {0, -3000, 0})};
    rig.ball.ball = body({0, 0, 93});
    if (c.after_countdown) rig.live = LivePlayState{false, LivePlayPhase::KickoffCountdown};
    rig.step();
    rig.live = LivePlayState{true, LivePlayPhase::Live};
    if (c.touched_since) {
      // Team zero's car takes a strong deflection first.
      rig.players.players[0].rigid_body->location = {0, 0, 0};
      rig.deflect(ball_x(1), 1200);
      rig.players.players[0].rigid_body->location = {0, 3000, 0};
    }
    rig.ball.ball = body({ball_x(c.gap), 0, 0});
    rig.step();
    TouchRecord hit;
    hit.is_team_0 = false;
    hit.frame = rig.info.frame_number + 1;
    hit.time = rig.info.time + 0.1f;
    rig.events.touches = {hit};
    const TouchState& s = rig.step();
    ASSERT_EQ(s.touches.size(), c.credited ? 1u : 0u);
    if (!c.credited) continue;
    EXPECT_EQ(s.touches[0].player, trovine::PlayerId::steam(2));
    EXPECT_NEAR(*s.touches[0].contact_gap, c.gap, 1e-3f);
  }
}

TEST(TouchStateNode, FlipRefreshDoesNotCreditTwice) {
  TouchRig rig;
  rig.players.players = {car(1, true, {0, 0, 0})};
  DodgeRefreshRecord refresh;
  refresh.player = trovine::PlayerId::steam(1);
  refresh.frame = 1;
  refresh.time = 0.1f;
  refresh.is_team_0 = true;
  rig.ball.ball = body({ball_x(1), -20, 3.25f}, Vector3f{0, 200, 0});
  rig.step();
  rig.ball.ball = body({ball_x(1), 0, 0}, Vector3f{0, 400, -65});
  rig.events.dodge_refreshes = {refresh};
  EXPECT_EQ(rig.step().touches.size(), 1u);

  // Without a deflection the refresh alone credits a car within reach.
  TouchRig quiet;
  quiet.players.players = {car(1, true, {0, 0, 0})};
  quiet.ball.ball = body({ball_x(20), 0, 0});
  quiet.step();
  quiet.events.dodge_refreshes = {refresh};
  EXPECT_EQ(quiet.step().touches.size(), 1u);
}

TEST(TouchStateNode, DebounceKeepsOneTouchUnlessTheSecondIsADodge) {
  for (const bool dodge_second : {false, true}) {
    TouchRig rig;
    rig.players.players = {car(1, true, {0, 0, 0})};
    ASSERT_EQ(rig.deflect(ball_x(1), 50).touches.size(), 1u);
    rig.players.players[0].dodge_active = dodge_second;
    // 0.1 s later the ball is deflected again by the same car.
    rig.ball.ball = body({ball_x(1), 0, 0}, Vector3f{0, 400, -65});
    const TouchState& s = rig.step();
    EXPECT_EQ(s.touches.size(), dodge_second ? 1u : 0u) << "dodge " << dodge_second;
    EXPECT_TRUE(s.last_touch.has_value());
  }
}

TEST(TouchStateNode, StoppageClearsTheLastTouchAndIdsKeepCounting) {
  TouchRig rig;
  rig.players.players = {car(1, true, {0, 0, 0})};
  ASSERT_EQ(rig.deflect(ball_x(1), 50).touches.size(), 1u);
  rig.live = LivePlayState{false, LivePlayPhase::PostGoal};
  rig.ball.ball.reset();  // a frame without a ball: the next one has nothing to compare with
  const TouchState& stopped = rig.step();
  EXPECT_FALSE(stopped.last_touch);
  EXPECT_FALSE(stopped.last_touch_player);
  EXPECT_FALSE(stopped.last_touch_team_is_team_0);
  rig.live = LivePlayState{false, LivePlayPhase::AwaitingKickoffTouch};
  const TouchState& again = rig.deflect(ball_x(1), 50);
  ASSERT_EQ(again.touches.size(), 1u);
  EXPECT_EQ(again.touches[0].touch_id, 1u);
}

// The game sends the hit team when it changes and resends the ball's
// properties every ten seconds or so: a record that repeats the team of the
// record before it in play is not a hit, even with a car of that team at the
// ball; one naming the holder of a welded ball still shows who has it; after
// a stoppage the first record counts whatever the team.
TEST(TouchStateNode, AHitRecordRepeatingTheTeamIsAResend) {
  struct Step {
    bool is_team_0;
    bool stoppage_before;
    bool names_holder;
    bool touched;
  };
  const Step steps[] = {
      {false, false, false, true},   // a change from nothing
      {false, false, false, false},  // the same team again: a resend
      {true, false, false, true},    // a change
      {false, false, false, true},   // and back
      {false, false, true, true},    // a resend naming the holder
      {false, true, false, true},    // the same team, but play stopped between
  };
  TouchRig rig;
  rig.players.players = {car(1, true, {0, 0, 0}), car(2, false, {0, 0, 0})};
  rig.ball.ball = body({ball_x(10), 0, 0});
  rig.step();
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << "frame " << rig.info.frame_number + 1);
    if (step.stoppage_before) {
      rig.live = LivePlayState{false, LivePlayPhase::PostGoal};
      rig.step();
      rig.live = LivePlayState{true, LivePlayPhase::Live};
      rig.step();
    }
    TouchRecord hit;
    hit.is_team_0 = step.is_team_0;
    if (step.names_holder) hit.player = trovine::PlayerId::steam(2);
    rig.events.touches = {hit};
    const TouchState& s = rig.step(1.0f);  // each beyond the debounce
    ASSERT_EQ(s.touches.size(), step.touched ? 1u : 0u);
    if (step.touched) {
      EXPECT_EQ(s.touches[0].is_team_0, step.is_team_0);
    }
  }
}

// Sparse sampling can hide a contact between two ball samples: the ball rolls
// at (200, -200) to (0, -100) and leaves there at (0, 1500), half a second
// before the later sample. The car's path from the older sample
// to the newer one passes 200 uu to the side of the meeting point, out of the
// ordinary reach but within the hidden contact's.
TEST(TouchStateNode, AContactHiddenBetweenBallSamplesGoesToTheCarWhosePathMetIt) {
  struct Case {
    const char* what;
    float car_x;                           // the car path's side offset
    float gap_seconds;                     // between the two samples
    float after_seconds;                   // from the hit to the later sample
    float after_x;                         // the later sample's side offset
    int carried_frames;                    // frames between at the older velocity
    bool ball_missing_between;             // those frames without a ball instead
    std::optional<bool> hit_team_is_team_0;  // a hit record in the later frame
    bool held_between;                     // a held ball's hit record credited between
    bool touch;
  };
  const Case cases[] = {
      {"the path passes within reach", 200, 1.0f, 0.5f, 0, 0, false, std::nullopt, false, true},
      {"the path passes too far", 400, 1.0f, 0.5f, 0, 0, false, std::nullopt, false, false},
      {"frames carried at the older velocity between", 200, 1.0f, 0.5f, 0, 4, false, std::nullopt, false, true},
      {"the ball without a body between", 200, 1.0f, 0.5f, 0, 4, true, std::nullopt, false, true},
      {"the flights do not meet", 200, 1.0f, 0.5f, 600, 0, false, std::nullopt, false, false},
      {"a meeting the samples would show", 200, 0.15f, 0.1f, 0, 0, false, std::nullopt, false, false},
      {"a meeting late in a long gap", 200, 1.0f, 0.1f, 0, 0, false, std::nullopt, false, true},
      {"a hit record of the car's team", 200, 1.0f, 0.5f, 0, 0, false, true, false, true},
      {"a hit record of the other team", 200, 1.0f, 0.5f, 0, 0, false, false, false, false},
      {"a touch credited between", 200, 1.0f, 0.5f, 0, 4, true, std::nullopt, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TouchRig rig;
    rig.players.players = {car(1, true, {c.car_x, -300, 17})};
    const float before_seconds = c.gap_seconds - c.after_seconds;
    const float hit_y = -100;
    rig.ball.ball = body({-200 * before_seconds, hit_y + 200 * before_seconds, 93}, Vector3f{200, -200, 0});
    ASSERT_TRUE(rig.step().touches.empty());
    const int steps = c.carried_frames + 1;
    const float dt = c.gap_seconds / static_cast<float>(steps);
    const Vector3f later{c.after_x, hit_y + 1500 * c.after_seconds, 93};
    for (int i = 1; i < steps; ++i) {
      const float f = static_cast<float>(i) / static_cast<float>(steps);
      rig.players.players[0].rigid_body->location = {c.car_x, -300 + 200 * f, 17};
      if (c.held_between && i == 2) {
        TouchRecord held;
        held.is_team_0 = true;
        held.player = trovine::PlayerId::steam(1);
        rig.events.touches = {held};
      }
      if (c.ball_missing_between) {
        rig.ball.ball.reset();
      } else {
        rig.ball.ball->location = vec::add(rig.ball.ball->location, vec::scale(vec::sub(later, rig.ball.ball->location), f));
      }
      ASSERT_EQ(rig.step(dt).touches.size(), c.held_between && i == 2 ? 1u : 0u);
    }
    rig.players.players[0].rigid_body->location = {c.car_x, -100, 17};
    rig.ball.ball = body(later, Vector3f{0, 1500, 0});
    if (c.hit_team_is_team_0) {
      TouchRecord hit;
      hit.is_team_0 = *c.hit_team_is_team_0;
      rig.events.touches = {hit};
    }
    const TouchState& s = rig.step(dt);
    ASSERT_EQ(s.touches.size(), c.touch ? 1u : 0u);
    if (c.touch) {
      EXPECT_EQ(s.touches[0].player, trovine::PlayerId::steam(1));
    }
  }
}

// The game stops sending the ball's body once a car holds it (or when the
// recording loses it): the body then repeats, unmoved though it moves. A car
// at the ball's place as it goes stale may have taken it; cars that come to
// the stale place later did not touch the ball.
TEST(TouchStateNode, AStaleBallIsTouchedOnlyAsItGoesStale) {
  struct Case {
    const char* what;
    int car_arrives;  // the frozen frame (1 = the first) the car reaches the ball's place
    bool touch;
  };
  const Case cases[] = {
      {"the car at the ball as it goes stale", 1, true},
      {"a car reaching the stale place later", 3, false},
      {"a car reaching it much later", 12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TouchRig rig;
    rig.players.players = {car(1, true, {0, 3000, 0})};
    // Free flight along y, sideways to the car's +x face; then the last
    // sample's body frame after frame.
    rig.ball.ball = body({ball_x(1), -70, 3.25f}, Vector3f{0, 700, 0});
    ASSERT_TRUE(rig.step().touches.empty());
    rig.ball.ball = body({ball_x(1), 0, 0}, Vector3f{0, 700, -65});
    ASSERT_TRUE(rig.step().touches.empty());
    std::size_t touches = 0;
    for (int frozen = 1; frozen <= c.car_arrives + 2; ++frozen) {
      if (frozen == c.car_arrives) rig.players.players[0].rigid_body->location = {0, 0, 0};
      touches += rig.step().touches.size();
    }
    EXPECT_EQ(touches, c.touch ? 1u : 0u);
  }
}

// While a car holds the ball the game sends no ball body: the ball is carried
// at its last sample's velocity, away from the holder. A record of the other
// team then goes to that team's car nearest the holder (the player touched
// at or after the ball's last sample), within reach of the holder's car.
TEST(TouchStateNode, AHitRecordAgainstAHeldBallGoesToTheCarBesideTheHolder) {
  struct Case {
    const char* what;
    float apart;                 // the other team's car from the holder's
    bool held_since_last_sample; // the holder's touch at the last sample, or one before it
    bool touch;
  };
  const Case cases[] = {
      {"beside the holder", 200, true, true},
      {"too far from the holder", 400, true, false},
      {"touched before the last sample: not held", 200, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TouchRig rig;
    // The holder (team zero) and the other car far from the ball's stale place.
    const Vector3f holder_at{0, 2000, 17};
    rig.players.players = {car(1, true, holder_at), car(2, false, vec::add(holder_at, Vector3f{c.apart, 0, 0})),
                           car(3, false, {3000, -3000, 17})};
    TouchRecord grab;
    grab.is_team_0 = true;
    grab.player = trovine::PlayerId::steam(1);
    if (!c.held_since_last_sample) rig.events.touches = {grab};
    rig.ball.ball = body({0, -70, 800}, Vector3f{0, 700, 0});
    rig.step();
    grab.frame = rig.info.frame_number + 1;
    if (c.held_since_last_sample) rig.events.touches = {grab};
    rig.ball.ball = body({0, 0, 796.75f}, Vector3f{0, 700, -65});
    ASSERT_EQ(rig.step().touches.size(), c.held_since_last_sample ? 1u : 0u);
    // Carried frames: the ball moves on at the last sample's velocity.
    for (int i = 1; i <= 3; ++i) {
      rig.ball.ball->location = vec::add(rig.ball.ball->location, Vector3f{0, 70, -6.5f});
      if (i == 3) {
        TouchRecord hit;
        hit.is_team_0 = false;
        hit.frame = rig.info.frame_number + 1;
        rig.events.touches = {hit};
      }
      const TouchState& s = rig.step();
      if (i < 3) {
        ASSERT_TRUE(s.touches.empty());
        continue;
      }
      ASSERT_EQ(s.touches.size(), c.touch ? 1u : 0u);
      if (c.touch) {
        EXPECT_EQ(s.touches[0].player, trovine::PlayerId::steam(2));
        EXPECT_FALSE(s.touches[0].is_team_0);
      }
    }
  }
}

// A strong deflection with no car within the ordinary reach and no hit
// record, or one naming the car's team: sparse car samples leave the hitter
// tens of uu off the ball. The
// car sits at `at`, the ball out along its +x face, pushed by dv; the scene
// in open air unless moved next to a surface.
TEST(TouchStateNode, AnOpenAirDeflectionGoesToTheLoneCarItPushesAwayFrom) {
  struct Case {
    const char* what;
    float gap;
    Vector3f dv;
    Vector3f at = {0, 0, 800};
    bool second_car = false;       // a car of the other team 50 uu off the ball's side
    int hit_record = 0;            // in the frame: none, one of the car's team (1), of the other team (2)
    bool carried_before = false;   // the frame before held no fresh ball sample
    bool touch = false;
  };
  const Case cases[] = {
      {"the push away from a car beyond the usual reach", 190, {1200, 0, 0}, {0, 0, 800}, false, false, false, true},
      {"a push at an angle", 170, {1000, 700, 0}, {0, 0, 800}, false, false, false, true},
      {"too far off, even swept back along the new flight", 300, {1200, 0, 0}},
      {"a change too small to be a hit", 120, {800, 0, 0}},
      {"sideways to the car", 40, {0, 1200, 0}},
      {"towards the car", 200, {-1200, 0, 0}},
      {"by the side wall", 190, {1200, 0, 0}, {4096 - 50 - 2 * kBallContactRadius - 190, 0, 800}},
      {"over the floor", 190, {1200, 0, 0}, {0, 0, 120}},
      {"by the ceiling", 190, {1200, 0, 0}, {0, 0, 2044 - 120}},
      {"by a corner", 190, {1200, 0, 0}, {3500, 4300, 800}},
      {"two cars within the wider reach", 190, {1200, 0, 0}, {0, 0, 800}, true},
      {"the other team's hit record decides instead", 190, {1200, 0, 0}, {0, 0, 800}, false, 2},
      {"a hit record of the car's team", 190, {1200, 0, 0}, {0, 0, 800}, false, 1, false, true},
      {"two cars, the hit record naming the one's team", 190, {1200, 0, 0}, {0, 0, 800}, true, 1, false, true},
      {"over a longer gap", 190, {1200, 0, 0}, {0, 0, 800}, false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TouchRig rig;
    rig.players.players = {car(1, true, c.at)};
    const Vector3f ball_at = vec::add(c.at, Vector3f{ball_x(c.gap), 0, 0});
    if (c.second_car) {
      rig.players.players.push_back(car(2, false, vec::add(ball_at, Vector3f{0, 40 + kBallContactRadius + 50, 0})));
    }
    const float dt = 0.04f;
    const Vector3f v0{0, 0, 26};  // rising just enough to hold level against gravity
    rig.ball.ball = body(vec::sub(ball_at, vec::scale(v0, dt)), v0);
    ASSERT_TRUE(rig.step(dt).touches.empty());
    if (c.carried_before) {
      rig.ball.ball->location = vec::sub(ball_at, Vector3f{0, 0, 0.5f});
      ASSERT_TRUE(rig.step(dt).touches.empty());
    }
    rig.ball.ball = body(ball_at, vec::add(vec::add(v0, Vector3f{0, 0, -650 * dt}), c.dv));
    if (c.hit_record != 0) {
      TouchRecord hit;
      hit.is_team_0 = c.hit_record == 1;
      rig.events.touches = {hit};
    }
    const TouchState& s = rig.step(dt);
    ASSERT_EQ(s.touches.size(), c.touch ? 1u : 0u);
    if (!c.touch) continue;
    EXPECT_EQ(s.touches[0].player, trovine::PlayerId::steam(1));
    EXPECT_GT(*s.touches[0].contact_gap, kTouchReachGap);
    EXPECT_LE(*s.touches[0].contact_gap, kTouchOpenAirReachGap);
  }
}

TEST(TouchStateNode, ArenaSurfacesBoundTheOpenAir) {
  struct Case {
    Vector3f ball;
    bool clear;
  };
  const float m = kBallContactRadius + 100;
  const Case cases[] = {
      {{0, 0, 1000}, true},
      {{4096 - m, 0, 1000}, true},         {{4096 - m + 1, 0, 1000}, false},
      {{0, -(5120 - m), 1000}, true},      {{0, -(5120 - m + 1), 1000}, false},
      {{0, 0, m}, true},                   {{0, 0, m - 1}, false},
      {{0, 0, 2044 - m}, true},            {{0, 0, 2044 - m + 1}, false},
      {{3800, 4200, 1000}, false},  // inside the box, beyond the corner plane
      {{-3000, -4000, 1000}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ball_clear_of_arena_surfaces(c.ball, 100), c.clear) << c.ball.x << ", " << c.ball.y << ", " << c.ball.z;
  }
}

// The hidden contact search as plainly written: every pair of points of the
// two flights, their distance compared directly; the nearest pair's miss,
// how far back along the later flight it lies, and its midpoint.
struct PlainMeeting {
  float miss = std::numeric_limits<float>::infinity();
  float back = 0.0f;
  Vector3f point;
};
PlainMeeting plain_nearest_meeting(const RigidBody& before, const RigidBody& after) {
  const auto flight_at = [](const RigidBody& sample, float t) {
    Vector3f at = vec::add(sample.location, vec::scale(*sample.linear_velocity, t));
    at.z = std::max(at.z - 325.0f * t * t, kBallContactRadius);
    return at;
  };
  constexpr float kStep = 0.02f;
  constexpr int kSteps = static_cast<int>(kTouchHiddenContactSearchSeconds / kStep);
  PlainMeeting best;
  for (int j = 0; j <= kSteps; ++j) {
    const float back = static_cast<float>(j) * kStep;
    for (int i = 0; i <= kSteps; ++i) {
      const Vector3f from = flight_at(before, static_cast<float>(i) * kStep);
      const Vector3f to = flight_at(after, -back);
      if (const float miss = vec::distance(from, to); miss < best.miss) best = {miss, back, vec::scale(vec::add(from, to), 0.5f)};
    }
  }
  return best;
}

// The search skips the root of pairs that cannot be nearer: it must find the
// very point the plain search does, to the bit, ties and the floor included.
TEST(TouchStateNode, TheHiddenContactSearchMatchesThePlainSearch) {
  std::mt19937 random(52);
  // Whole numbers make equal misses between pairs common; low balls meet the floor.
  std::uniform_int_distribution<int> place(-400, 400);
  std::uniform_int_distribution<int> height(90, 600);
  std::uniform_int_distribution<int> speed(-2000, 2000);
  const float gaps[] = {0.1f, 0.5f, 1.0f};
  int met = 0;
  for (int n = 0; n < 300; ++n) {
    const RigidBody before = body({float(place(random)), float(place(random)), float(height(random))},
                                  Vector3f{float(speed(random)), float(speed(random)), float(speed(random) / 4)});
    const RigidBody after = body({float(place(random)), float(place(random)), float(height(random))},
                                 Vector3f{float(speed(random)), float(speed(random)), float(speed(random) / 4)});
    const float gap = gaps[n % 3];
    const std::optional<Vector3f> fast = hidden_contact_point(before, after, gap);
    const PlainMeeting plain = plain_nearest_meeting(before, after);
    const bool changed = vec::distance(*before.linear_velocity, *after.linear_velocity) >=
                         kTouchHiddenContactMinVelocityChange;
    const bool shown_late = gap >= kTouchHiddenContactMinSeconds || plain.back >= kTouchHiddenContactMinSeconds;
    ASSERT_EQ(fast.has_value(), changed && plain.miss <= kTouchHiddenContactPathMiss && shown_late)
        << "flight pair " << n;
    if (!fast) continue;
    ++met;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fast->x), std::bit_cast<std::uint32_t>(plain.point.x)) << "flight pair " << n;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fast->y), std::bit_cast<std::uint32_t>(plain.point.y)) << "flight pair " << n;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fast->z), std::bit_cast<std::uint32_t>(plain.point.z)) << "flight pair " << n;
  }
  EXPECT_GT(met, 20);  // enough flights meet for the comparison to mean something
}

TEST(TouchStateNode, MissingInputIsAnError) {
  std::unique_ptr<AnalysisNode> node = make_provider_node<TouchState>();
  FrameInfo info;
  AnalysisContext context;
  context.state_map_insert(state_type_id_v<FrameInfo>, StateRef::of(info));
  const Status status = node->evaluate(context);
  ASSERT_FALSE(status);
  EXPECT_NE(to_string(status.error()).find(state_type_name_v<BallFrameState>), std::string::npos);
}

}  // namespace touch_state_fixture
}  // namespace lumen_tally
