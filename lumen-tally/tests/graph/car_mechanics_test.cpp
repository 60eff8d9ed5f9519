// The car-mechanic calculators on hand-built car bodies and inputs, at and
// around their thresholds: powerslide, movement, wavedash, half flip, speed
// flip and dodge impulse, and the three flips of a kickoff frame by frame.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "domain/vector_math.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/flip_impulse.hpp"
#include "stats/calculators/half_flip.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/movement.hpp"
#include "stats/calculators/player_vertical_state.hpp"
#include "stats/calculators/powerslide.hpp"
#include "stats/calculators/speed_flip.hpp"
#include "stats/calculators/touch_geometry.hpp"
#include "stats/calculators/wavedash.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"

namespace lumen_tally {
namespace car_mechanics_test {

using trovine::PlayerId;
using trovine::Quaternion;
using trovine::Vector3f;

PlayerId mech_steam(std::uint64_t id) { return trovine::pid::Steam{id}; }

Quaternion mech_yaw(float radians) { return Quaternion{0.0f, 0.0f, std::sin(radians / 2), std::cos(radians / 2)}; }
Quaternion mech_roll(float radians) { return Quaternion{std::sin(radians / 2), 0.0f, 0.0f, std::cos(radians / 2)}; }
Quaternion mech_pitch(float radians) { return Quaternion{0.0f, std::sin(radians / 2), 0.0f, std::cos(radians / 2)}; }

Quaternion mech_multiply(const Quaternion& a, const Quaternion& b) {
  return Quaternion{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                    a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

PlayerFrame mech_car(std::uint64_t id, Vector3f location, std::optional<Vector3f> velocity = Vector3f{},
                     Quaternion rotation = Quaternion{0, 0, 0, 1}) {
  PlayerFrame p;
  p.player_id = mech_steam(id);
  p.is_team_0 = id < 10;
  trovine::RigidBody body;
  body.location = location;
  body.rotation = rotation;
  body.linear_velocity = velocity;
  p.rigid_body = body;
  return p;
}

FrameInfo mech_frame(std::uint64_t n, float dt = 1.0f / 30) {
  FrameInfo info;
  info.frame_number = n;
  info.time = static_cast<float>(n) / 30.0f;
  info.dt = n == 0 ? 0.0f : dt;
  return info;
}

LivePlayState mech_phase(LivePlayPhase phase) { return LivePlayState{phase == LivePlayPhase::Live, phase}; }

TEST(PowerslideCalculator, EffectiveOnlyOnOrNearTheGround) {
  struct Case {
    float z;
    bool expected_active_event;
  };
  for (const Case c : {Case{40.0f, true}, Case{40.01f, false}, Case{std::nanf(""), false}}) {
    PowerslideCalculator calculator;
    PlayerFrameState players{{mech_car(1, {0, 0, c.z})}};
    players.players[0].handbrake = true;
    assign_player_slots(players);
    calculator.update_frame(mech_frame(1), players);
    EXPECT_EQ(calculator.events.size(), c.expected_active_event ? 1u : 0u) << c.z;
  }
}

TEST(PowerslideCalculator, ChangesOnlyAndTheCarLeavingEndsTheSlide) {
  PowerslideCalculator calculator;
  PlayerFrameState players{{mech_car(1, {0, 0, 17}), mech_car(2, {0, 0, 17})}};
  assign_player_slots(players);  // the same two players throughout
  calculator.update_frame(mech_frame(1), players);  // first sighting, not sliding: nothing
  EXPECT_TRUE(calculator.events.empty());
  players.players[0].handbrake = true;
  players.players[1].handbrake = true;
  calculator.update_frame(mech_frame(2), players);
  calculator.update_frame(mech_frame(3), players);  // held: no change
  players.players[0].rigid_body.reset();              // the car goes while the handbrake stays
  players.players[1].rigid_body->location.z = 60;     // up in the air
  calculator.update_frame(mech_frame(4), players);
  ASSERT_EQ(calculator.events.size(), 4u);
  EXPECT_TRUE(calculator.events[0].active);
  EXPECT_EQ(calculator.events[0].player, mech_steam(1));
  EXPECT_EQ(calculator.events[1].player, mech_steam(2));
  EXPECT_FALSE(calculator.events[2].active);
  EXPECT_FALSE(calculator.events[2].player_position.has_value());
  EXPECT_EQ(calculator.events[3].player, mech_steam(2));
  EXPECT_FALSE(calculator.events[3].active);
  EXPECT_EQ(calculator.events[3].frame, 4u);
}

struct MovementScene {
  MovementCalculator calculator;
  PlayerVerticalState vertical;
  // The lists stepped through, slotted as one match.
  PlayerFrameState listed;
  void step(std::uint64_t n, const PlayerFrameState& players, LivePlayPhase phase = LivePlayPhase::Live,
            float dt = 1.0f / 30) {
    listed.players = players.players;
    assign_player_slots(listed);
    calculator.update_frame(mech_phase(phase), mech_frame(n, dt), listed, vertical);
  }
};

TEST(MovementCalculator, BandsAtTheirThresholds) {
  struct Case {
    float speed;
    float z;
    const char* speed_band;
    const char* height_band;
  };
  const Case cases[] = {
      {1409.9f, 20.0f, "slow", "ground"},         {1410.0f, 20.01f, "boost", "low_air"},
      {2199.9f, 735.5f, "boost", "low_air"},       {2200.0f, 735.525f, "supersonic", "high_air"},
      {std::nanf(""), std::nanf(""), "slow", "low_air"},
  };
  for (const Case& c : cases) {
    MovementScene s;
    s.step(1, PlayerFrameState{{mech_car(1, {0, 0, c.z}, Vector3f{c.speed, 0, 0})}});
    s.calculator.flush_open_segments();
    ASSERT_EQ(s.calculator.events.size(), 1u);
    EXPECT_EQ(s.calculator.events[0].speed_band, c.speed_band) << c.speed;
    EXPECT_EQ(s.calculator.events[0].height_band, c.height_band) << c.z;
  }
}

TEST(MovementCalculator, SegmentsMeasureTimeSpeedAndDistance) {
  MovementScene s;
  // dt 0 on the first frame: only the location is kept.
  s.step(0, PlayerFrameState{{mech_car(1, {0, 0, 17}, Vector3f{500, 0, 0})}}, LivePlayPhase::Live, 0.0f);
  EXPECT_FALSE(s.calculator.any_open_segment());
  s.step(1, PlayerFrameState{{mech_car(1, {30, 0, 17}, Vector3f{600, 0, 0})}}, LivePlayPhase::Live, 0.1f);
  s.step(2, PlayerFrameState{{mech_car(1, {70, 0, 17}, Vector3f{1000, 0, 0})}}, LivePlayPhase::Live, 0.3f);
  // The band changes: the first segment closes without this frame.
  s.step(3, PlayerFrameState{{mech_car(1, {200, 0, 17}, Vector3f{1500, 0, 0})}}, LivePlayPhase::Live, 0.1f);
  ASSERT_EQ(s.calculator.events.size(), 1u);
  const MovementEvent& first = s.calculator.events[0];
  EXPECT_EQ(first.frame, 1u);
  EXPECT_EQ(first.end_frame, 2u);
  EXPECT_FLOAT_EQ(first.dt, 0.4f);
  EXPECT_FLOAT_EQ(first.speed, (600.0f * 0.1f + 1000.0f * 0.3f) / 0.4f);
  EXPECT_FLOAT_EQ(first.distance, 70.0f);
  const std::uint32_t slot = s.listed.find_slot(mech_steam(1));
  ASSERT_LT(slot, s.calculator.open_segments.size());
  ASSERT_TRUE(s.calculator.open_segments[slot]);
  EXPECT_EQ(s.calculator.open_segments[slot]->segment.distance, 130.0f);
}

TEST(MovementCalculator, DepartedPlayersAndPausesCloseInPlayerOrder) {
  // Ids chosen so that numeric and debug-text orders differ.
  const std::uint64_t ids[] = {9, 10, 100, 2};
  for (int departed_round = 0; departed_round < 2; ++departed_round) {
    MovementScene s;
    PlayerFrameState all;
    for (std::uint64_t id : ids) all.players.push_back(mech_car(id, {0, 0, 17}));
    s.step(1, all);
    if (departed_round == 0) {
      s.step(2, PlayerFrameState{});  // nobody listed: every segment closes
    } else {
      s.step(2, all, LivePlayPhase::PostGoal);  // leaving play flushes
    }
    std::vector<PlayerId> order;
    for (const MovementEvent& e : s.calculator.events) order.push_back(e.player);
    EXPECT_EQ(order, (std::vector<PlayerId>{mech_steam(10), mech_steam(100), mech_steam(2), mech_steam(9)}));
  }
}

TEST(MovementCalculator, HeightBandsBySlotServeBeforeTheMap) {
  // The car stands on the ground; the map says high air.
  struct Case {
    std::vector<std::optional<HeightBand>> bands_by_slot;
    const char* height_band;
  };
  const Case cases[] = {
      {{HeightBand::LowAir}, "low_air"},  // the slot's answer wins
      {{std::nullopt}, "ground"},         // the slot has none: the car's own height, not the map
      {{}, "high_air"},                   // a state made by hand: the map answers
  };
  for (const Case& c : cases) {
    MovementScene s;
    s.vertical.players.emplace(mech_steam(1), PlayerVertical{800.0f, HeightBand::HighAir});
    s.vertical.bands_by_slot = c.bands_by_slot;
    s.step(1, PlayerFrameState{{mech_car(1, {0, 0, 17})}});
    s.calculator.flush_open_segments();
    ASSERT_EQ(s.calculator.events.size(), 1u);
    EXPECT_EQ(s.calculator.events[0].height_band, c.height_band) << c.bands_by_slot.size();
  }
}

TEST(DodgeFlags, RisingPositionsAreEachPlayersEdgesInListOrder) {
  struct Frame {
    const char* what;
    std::vector<std::pair<std::uint64_t, bool>> list;  // player, dodging
    std::vector<std::size_t> rose;
    bool clear_before;
  };
  const Frame frames[] = {
      {"first listings, one player twice", {{1, true}, {2, false}, {1, true}}, {0}, false},
      {"held and released", {{1, false}, {2, true}, {1, false}}, {1}, false},
      {"the second place sees the first one's write", {{1, true}, {2, true}, {1, true}}, {0}, false},
      {"player 1 leaves, player 3 arrives dodging", {{2, false}, {3, true}}, {1}, false},
      {"player 1 comes back still dodging: no edge", {{1, true}, {2, true}, {3, true}}, {1}, false},
      {"cleared: first listings again", {{2, true}, {3, true}}, {0, 1}, true},
  };
  DodgeFlags flags;
  PlayerFrameState players;
  for (const Frame& frame : frames) {
    SCOPED_TRACE(frame.what);
    if (frame.clear_before) {
      flags.clear();
      EXPECT_TRUE(flags.empty());
    }
    players.players.clear();
    for (const auto& [id, dodging] : frame.list) {
      PlayerFrame p = mech_car(id, {0, 0, 17});
      p.dodge_active = dodging;
      players.players.push_back(p);
    }
    assign_player_slots(players);
    const std::span<const std::size_t> rose = flags.rising_positions(players);
    EXPECT_EQ(std::vector<std::size_t>(rose.begin(), rose.end()), frame.rose);
  }
}

TEST(WavedashCalculator, DodgeHeightsAndTheBestLanding) {
  struct Case {
    float dodge_z;
    bool candidate;
  };
  for (const Case c : {Case{27.9f, false}, Case{28.0f, true}, Case{320.0f, true}, Case{320.1f, false}}) {
    WavedashCalculator calculator;
    PlayerFrameState players{{mech_car(1, {0, 0, c.dodge_z}, Vector3f{0, 0, 0})}};
    assign_player_slots(players);
    players.players[0].dodge_active = true;
    calculator.update_frame(mech_frame(1), players, true);
    EXPECT_EQ(calculator.active_candidates.size(), c.candidate ? 1u : 0u) << c.dodge_z;
  }
  // From 28 uu, landing two frames later at +600 uu/s upright: the best score.
  WavedashCalculator calculator;
  PlayerFrameState players{{mech_car(1, {0, 0, 28}, Vector3f{0, 0, 0})}};
  assign_player_slots(players);
  players.players[0].dodge_active = true;
  calculator.update_frame(mech_frame(1), players, true);
  players.players[0].rigid_body = mech_car(1, {50, 0, 17}, Vector3f{600, 0, 0}).rigid_body;
  calculator.update_frame(mech_frame(3), players, true);
  ASSERT_EQ(calculator.events.size(), 1u);
  EXPECT_FLOAT_EQ(calculator.events[0].confidence, 1.0f);
  EXPECT_FLOAT_EQ(calculator.events[0].horizontal_speed_gain, 600.0f);
  EXPECT_TRUE(calculator.active_candidates.empty());
}

TEST(WavedashCalculator, ConfidenceTerms) {
  // Landing at 1800 uu/s without gain: the speed score stops at 0.8.
  EXPECT_FLOAT_EQ(wavedash_confidence(0.05f, 1800.0f, 1800.0f, 28.0f, 1.0f), 0.15f + 0.25f * 0.8f + 0.25f + 0.35f);
  // A late landing (0.35 s) from 220 uu has neither timing nor height score.
  EXPECT_NEAR(wavedash_confidence(0.35f, 0.0f, 0.0f, 220.0f, 0.95f), 0.15f, 1e-6f);
  // A NaN landing speed counts nothing for speed or gain.
  EXPECT_FLOAT_EQ(wavedash_confidence(0.0f, std::nanf(""), 0.0f, 28.0f, 0.95f), 0.15f + 0.25f + 0.35f);
}

TEST(WavedashCalculator, LateLandingKeepsTheCandidateUntilItExpires) {
  WavedashCalculator calculator;
  PlayerFrameState players{{mech_car(1, {0, 0, 100}, Vector3f{0, 0, 0})}};
  assign_player_slots(players);
  players.players[0].dodge_active = true;
  calculator.update_frame(mech_frame(30), players, true);
  players.players[0].rigid_body = mech_car(1, {0, 0, 17}, Vector3f{900, 0, 0}).rigid_body;
  calculator.update_frame(mech_frame(42), players, true);  // 0.4 s: outside the landing window
  EXPECT_TRUE(calculator.events.empty());
  EXPECT_EQ(calculator.active_candidates.size(), 1u);
  calculator.update_frame(mech_frame(46), players, true);  // 0.53 s: expired
  EXPECT_TRUE(calculator.active_candidates.empty());
  EXPECT_TRUE(calculator.events.empty());
}

// A half flip: dodge facing +x while driving +x, then the nose pitched up
// and yawed round so the car faces -x at the end of the window.
TEST(HalfFlipCalculator, TurnAroundAcceptedAndNoTurnRejected) {
  for (const bool turns : {true, false}) {
    HalfFlipCalculator calculator;
    PlayerFrameState players{{mech_car(1, {0, 0, 17}, Vector3f{1000, 0, 0})}};
    assign_player_slots(players);
    calculator.update_frame(mech_frame(0), players, true);
    players.players[0].dodge_active = true;
    calculator.update_frame(mech_frame(1), players, true);
    ASSERT_EQ(calculator.open_candidates(), 1u);
    for (std::uint64_t n = 2; n <= 21; ++n) {
      Quaternion rotation{0, 0, 0, 1};
      if (n < 8) rotation = mech_pitch(-1.2f);  // nose up: no facing, no reversal update
      else if (turns) rotation = mech_yaw(3.1415926f);
      players.players[0].rigid_body = mech_car(1, {0, 0, 60}, Vector3f{-200, 0, 0}, rotation).rigid_body;
      calculator.update_frame(mech_frame(n), players, true);
    }
    if (turns) {
      ASSERT_EQ(calculator.events.size(), 1u);
      EXPECT_EQ(calculator.events[0].frame, 21u);  // the first frame 0.65 s after the dodge
      EXPECT_GE(calculator.events[0].confidence, 0.55f);
    } else {
      EXPECT_TRUE(calculator.events.empty());
    }
    EXPECT_EQ(calculator.open_candidates(), 0u);
  }
}

TEST(HalfFlipCalculator, ACopyWithAnOpenCandidateGoesOnLikeTheOriginal) {
  HalfFlipCalculator calculator;
  PlayerFrameState players{{mech_car(2, {0, 0, 17}), mech_car(1, {0, 0, 17}, Vector3f{1000, 0, 0})}};
  assign_player_slots(players);
  calculator.update_frame(mech_frame(0), players, true);
  players.players[1].dodge_active = true;
  calculator.update_frame(mech_frame(1), players, true);
  ASSERT_EQ(calculator.open_candidates(), 1u);
  HalfFlipCalculator copy = calculator;
  for (HalfFlipCalculator* c : {&calculator, &copy}) {
    for (std::uint64_t n = 2; n <= 21; ++n) {
      const Quaternion rotation = n < 8 ? mech_pitch(-1.2f) : mech_yaw(3.1415926f);
      players.players[1].rigid_body = mech_car(1, {0, 0, 60}, Vector3f{-200, 0, 0}, rotation).rigid_body;
      c->update_frame(mech_frame(n), players, true);
    }
  }
  ASSERT_EQ(calculator.events.size(), 1u);
  EXPECT_EQ(copy.events, calculator.events);
  EXPECT_EQ(copy.open_candidates(), 0u);
}

SpeedFlipCandidate mech_good_speed_flip() {
  SpeedFlipCandidate c;
  c.landed = true;
  c.max_speed = 2000.0f;
  c.min_travel_alignment = 0.95f;
  c.max_forward_deviation_degrees = 20.0f;
  c.roll_sweep_degrees = 140.0f;
  c.dodge_torque = Vector3f{-0.7f, 0.7f, 0.0f};
  return c;
}

TEST(SpeedFlipCalculator, AcceptanceRules) {
  struct Case {
    const char* what;
    void (*change)(SpeedFlipCandidate&);
    bool accepted;
  };
  const Case cases[] = {
      {"a clean diagonal flip", [](SpeedFlipCandidate&) {}, true},
      {"never landed", [](SpeedFlipCandidate& c) { c.landed = false; }, false},
      {"too slow", [](SpeedFlipCandidate& c) { c.max_speed = 1599.0f; }, false},
      {"travel off the nose", [](SpeedFlipCandidate& c) { c.min_travel_alignment = 0.59f; }, false},
      {"nose swung too far", [](SpeedFlipCandidate& c) { c.max_forward_deviation_degrees = 70.5f; }, false},
      {"no roll", [](SpeedFlipCandidate& c) { c.roll_sweep_degrees = 94.0f; }, false},
      {"backward torque", [](SpeedFlipCandidate& c) { c.dodge_torque = Vector3f{-0.7f, -0.7f, 0}; }, false},
      {"front flip", [](SpeedFlipCandidate& c) { c.dodge_torque = Vector3f{-0.1f, 1.0f, 0}; }, false},
  };
  for (const Case& c : cases) {
    SpeedFlipCandidate candidate = mech_good_speed_flip();
    c.change(candidate);
    EXPECT_EQ(speed_flip_accepted(candidate), c.accepted) << c.what;
  }
  // The tumble tests: a poor travel alignment with a near-full roll rejects
  // unless the torque is strongly diagonal; a forward-diagonal torque with the
  // nose held within 45 degrees of its start waives them (a cancelled flip's
  // nose wobbles ahead of its travel while the car rolls about it).
  struct Tumble {
    const char* what;
    std::optional<Vector3f> torque;
    float alignment, roll, nose;
    bool accepted;
  };
  const Vector3f partly_diagonal{2.26f, 1.11f, 0};  // score 0.79
  const Tumble tumbles[] = {
      {"no torque, tumbling", std::nullopt, 0.85f, 171.0f, 20.0f, false},
      {"strongly diagonal torque, tumbling", Vector3f{-0.7f, 0.7f, 0}, 0.85f, 171.0f, 60.0f, true},
      {"partly diagonal, nose swung", partly_diagonal, 0.85f, 178.0f, 50.0f, false},
      {"end over end", Vector3f{-0.7f, 0.7f, 0}, 0.74f, 165.0f, 60.0f, false},
      {"steady nose leading its travel", partly_diagonal, 0.70f, 178.0f, 45.0f, true},
      {"nose just past steady", partly_diagonal, 0.70f, 178.0f, 45.5f, false},
      {"steady nose without torque", std::nullopt, 0.70f, 178.0f, 30.0f, false},
      {"steady nose with a side flip's torque", Vector3f{2.6f, 0.3f, 0}, 0.70f, 178.0f, 30.0f, false},
  };
  for (const Tumble& c : tumbles) {
    SpeedFlipCandidate candidate = mech_good_speed_flip();
    candidate.dodge_torque = c.torque;
    candidate.min_travel_alignment = c.alignment;
    candidate.roll_sweep_degrees = c.roll;
    candidate.max_forward_deviation_degrees = c.nose;
    EXPECT_EQ(speed_flip_accepted(candidate), c.accepted) << c.what;
  }
  SpeedFlipCandidate best = mech_good_speed_flip();
  best.max_forward_deviation_degrees = 10.0f;
  best.roll_sweep_degrees = 180.0f;
  best.max_speed = 2300.0f;
  EXPECT_FLOAT_EQ(speed_flip_confidence(best), 1.0f);
}

TEST(SpeedFlipCalculator, KickoffFlipIsFoundAndTimedFromTheKickoffStart) {
  SpeedFlipCalculator calculator;
  GameplayState gameplay;
  gameplay.ball_has_been_hit = false;
  PlayerFrameState players{{mech_car(1, {0, -4000, 17}, Vector3f{0, 0, 0}, mech_yaw(1.5707964f))}};
  assign_player_slots(players);
  calculator.update_frame(mech_frame(1), gameplay, players, false);
  EXPECT_FALSE(calculator.kickoff_start_time.has_value());
  players.players[0].rigid_body->linear_velocity = Vector3f{0, 1200, 0};
  calculator.update_frame(mech_frame(2), gameplay, players, false);  // starts moving
  ASSERT_TRUE(calculator.kickoff_start_time.has_value());
  players.players[0].rigid_body->location.z = 40;
  players.players[0].dodge_active = true;
  players.players[0].dodge_torque = Vector3f{-0.7f, 0.7f, 0};
  calculator.update_frame(mech_frame(8), gameplay, players, false);
  ASSERT_EQ(calculator.open_candidates(), 1u);
  // The roll back onto the wheels while speeding up along the heading.
  for (std::uint64_t n = 9; n <= 30; ++n) {
    trovine::RigidBody& body = *players.players[0].rigid_body;
    const float roll = 3.1415926f * static_cast<float>(n - 8) / 11.0f;
    body.rotation = mech_multiply(mech_yaw(1.5707964f), mech_roll(roll < 3.1415926f ? roll : 0.0f));
    body.linear_velocity = Vector3f{0, 1200.0f + 40.0f * static_cast<float>(n - 8), 0};
    body.location.z = n >= 20 ? 17.0f : 60.0f;
    calculator.update_frame(mech_frame(n), gameplay, players, false);
    if (!calculator.events.empty()) break;
  }
  ASSERT_EQ(calculator.events.size(), 1u);
  const SpeedFlipEvent& e = calculator.events[0];
  EXPECT_EQ(e.frame, 8u);
  EXPECT_FLOAT_EQ(e.time_since_kickoff_start, mech_frame(8).time - mech_frame(2).time);
  EXPECT_FLOAT_EQ(e.dodge_side_component, -0.7f);
  EXPECT_GE(e.roll_sweep_degrees, 95.0f);
}

// ---- Kickoffs, built frame by frame and fed through each node's evaluate

// The states of a kickoff after the countdown, before anyone has hit the
// ball: the game reports the ball as not hit and the phase is the approach
// to the kickoff touch.
struct KickoffRun {
  GameplayState gameplay;
  BallFrameState ball;
  LivePlayState live{false, LivePlayPhase::AwaitingKickoffTouch};

  KickoffRun() { gameplay.ball_has_been_hit = false; }

  template <class Node>
  void feed(Node& node, std::uint64_t n, const PlayerFrame& car) {
    const FrameInfo info = mech_frame(n);
    PlayerFrameState players{{car}};
    assign_player_slots(players);
    AnalysisContext context;
    context.state_map_insert(state_type_id_v<FrameInfo>, StateRef::of(info));
    context.state_map_insert(state_type_id_v<GameplayState>, StateRef::of(gameplay));
    context.state_map_insert(state_type_id_v<BallFrameState>, StateRef::of(ball));
    context.state_map_insert(state_type_id_v<PlayerFrameState>, StateRef::of(players));
    context.state_map_insert(state_type_id_v<LivePlayState>, StateRef::of(live));
    const Status status = node.evaluate(context);
    ASSERT_TRUE(status) << (status ? "" : to_string(status.error()));
  }
};

// A kickoff taken from the left-back spot towards +y at 30 frames per second:
// grounded and boosting until frame 6, a jump, the dodge at frame 7 with the
// given torque, then `spin` (in the car's frame, rad/s: roll, pitch, yaw)
// for each frame after the dodge, and the wheels back on the ground at
// `landing`. The body's angular velocity is stored as the replay stores it,
// in 1/100 rad/s in world axes.
struct KickoffFlight {
  Vector3f torque;
  std::function<Vector3f(std::uint64_t frames_after_dodge)> spin;
  std::uint64_t landing = 37;
  float speed_after_dodge = 1700.0f;
  // Changes a built frame n (the car's height, vertical speed, rotation).
  std::function<void(std::uint64_t n, trovine::RigidBody&)> adjust = nullptr;
};

std::vector<PlayerFrame> mech_kickoff(const KickoffFlight& flight) {
  std::vector<PlayerFrame> frames;
  Quaternion rotation = mech_yaw(1.5707964f);
  for (std::uint64_t n = 0; n <= flight.landing + 2; ++n) {
    const bool airborne = n >= 6 && n < flight.landing;
    const float speed = n < 7 ? 1000.0f + 50.0f * static_cast<float>(n) : flight.speed_after_dodge;
    PlayerFrame car = mech_car(1, {-2048, -2560 + 40.0f * static_cast<float>(n), airborne ? 60.0f : 17.0f},
                               Vector3f{0, speed, 0}, rotation);
    car.boost_active = n < 7;
    car.dodge_active = n >= 7 && n < 7 + 20;
    car.dodge_torque = flight.torque;
    Vector3f spin{};
    if (n >= 7 && n < flight.landing) spin = flight.spin(n - 7);
    car.rigid_body->angular_velocity = vec::scale(rotate_by(rotation, spin), 100.0f);
    if (flight.adjust) flight.adjust(n, *car.rigid_body);
    frames.push_back(car);
    // The turn to the next frame.
    const float rate = std::sqrt(spin.x * spin.x + spin.y * spin.y + spin.z * spin.z);
    if (rate > 0.0f) {
      const float half = 0.5f * rate / 30.0f;
      const float s = std::sin(half) / rate;
      rotation = mech_multiply(rotation, Quaternion{spin.x * s, spin.y * s, spin.z * s, std::cos(half)});
    }
  }
  return frames;
}

// A dodge spins the car about its torque's axis at about 5.5 rad/s.
Vector3f mech_dodge_spin(const Vector3f& torque) {
  const float length = std::sqrt(torque.x * torque.x + torque.y * torque.y);
  return Vector3f{5.5f * torque.x / length, 5.5f * torque.y / length, 0.0f};
}

TEST(SpeedFlipCalculator, KickoffFlipsAreTheCancelledForwardDiagonalDodges) {
  const Vector3f diagonal{1.84f, 1.58f, 0};
  const Vector3f side_heavy{2.52f, 0.53f, 0};
  const Vector3f front{0.0f, 2.24f, 0};
  struct Case {
    const char* what;
    KickoffFlight flight;
    bool accepted;
  };
  const Case cases[] = {
      // Three frames of the diagonal flip, then the stick pulled back: the
      // nose comes back up a little while the car rolls on to its wheels.
      {"a cancelled diagonal flip",
       {diagonal, [&](std::uint64_t k) { return k < 3 ? mech_dodge_spin(diagonal) : Vector3f{5.4f, -0.8f, 0}; }},
       true},
      // The cancel only stops the pitch: the car still rolls.
      {"a cancel that only stops the pitch",
       {diagonal, [&](std::uint64_t k) { return k < 3 ? mech_dodge_spin(diagonal) : Vector3f{5.4f, 0.0f, 0}; }},
       true},
      // Without the cancel the car turns about the diagonal axis through the
      // whole flight; its nose stays within 81 degrees of its start, so only
      // the missing cancel tells it from a speed flip.
      {"an uncancelled diagonal flip", {diagonal, [&](std::uint64_t) { return mech_dodge_spin(diagonal); }}, false},
      // Mostly a side flip: little pitch to cancel and none cancelled, the
      // nose steady along the travel all the way.
      {"a side-heavy diagonal flip without a cancel",
       {side_heavy, [&](std::uint64_t) { return mech_dodge_spin(side_heavy); }}, false},
      {"a cancelled front flip",
       {front, [&](std::uint64_t k) { return k < 3 ? mech_dodge_spin(front) : Vector3f{0.0f, -0.8f, 0}; }}, false},
      {"a cancelled diagonal flip too slow",
       {diagonal, [&](std::uint64_t k) { return k < 3 ? mech_dodge_spin(diagonal) : Vector3f{5.4f, -0.8f, 0}; },
        37, 1500.0f},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpeedFlipCalculator calculator;
    KickoffRun kickoff;
    const std::vector<PlayerFrame> frames = mech_kickoff(c.flight);
    for (std::uint64_t n = 0; n < frames.size(); ++n) kickoff.feed(calculator, n, frames[n]);
    ASSERT_EQ(calculator.events.size(), c.accepted ? 1u : 0u);
    if (!c.accepted) continue;
    const SpeedFlipEvent& e = calculator.events[0];
    EXPECT_EQ(e.frame, 7u);
    EXPECT_EQ(e.resolved_frame, c.flight.landing);
    // The kickoff started moving in the first frame (1000 uu/s).
    EXPECT_FLOAT_EQ(e.time_since_kickoff_start, mech_frame(7).time - mech_frame(0).time);
  }
}

TEST(SpeedFlipCalculator, KickoffFlipLandsWhenItsWheelsTouchBetweenSamples) {
  // The cancelled diagonal flip of the kickoff above, whose car comes down
  // from frame 33 and jumps again for the ball at once: the sample of frame
  // 37 shows it 21 uu high and rising, so no sample shows it at rest.
  const Vector3f diagonal{1.84f, 1.58f, 0};
  const auto cancelled = [diagonal](std::uint64_t k) {
    return k < 3 ? mech_dodge_spin(diagonal) : Vector3f{5.4f, -0.8f, 0};
  };
  const auto touch_and_jump = [](float falling, float upright_roll, bool stays_low) {
    return [falling, upright_roll, stays_low](std::uint64_t n, trovine::RigidBody& body) {
      if (stays_low && n >= 7 && n < 37) body.location.z = 25.0f;
      if (n < 33) return;
      const float since = static_cast<float>(n) - 37.0f;
      body.location.z = n < 37 ? (stays_low ? 25.0f : 21.0f - 10.0f * since) : 21.0f + 10.0f * since;
      body.linear_velocity->z = n < 37 ? falling : 300.0f;
      if (n >= 37) body.rotation = mech_multiply(mech_yaw(1.5707964f), mech_roll(upright_roll));
    };
  };
  struct Case {
    const char* what;
    float falling;       // vertical speed before frame 37
    float roll_at_touch; // 0: roof up
    bool stays_low;      // never above 30 uu before frame 37
    bool accepted;
  };
  const Case cases[] = {
      {"falling, then rising at 21 uu", -300.0f, 0.0f, false, true},
      {"rising all along (never came down)", 50.0f, 0.0f, false, false},
      {"falling onto its roof", -300.0f, 2.5f, false, false},
      // A dodge pressed with the jump while the car still settles on its
      // wheels: its sinking and rising is the take-off, not a landing.
      {"settling then rising, never up in the air", -300.0f, 0.0f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpeedFlipCalculator calculator;
    KickoffRun kickoff;
    KickoffFlight flight{diagonal, cancelled};
    flight.landing = 70;  // no sample at rest within the 1.8 s window
    flight.adjust = touch_and_jump(c.falling, c.roll_at_touch, c.stays_low);
    const std::vector<PlayerFrame> frames = mech_kickoff(flight);
    for (std::uint64_t n = 0; n < frames.size(); ++n) kickoff.feed(calculator, n, frames[n]);
    ASSERT_EQ(calculator.events.size(), c.accepted ? 1u : 0u);
    if (c.accepted) {
      EXPECT_EQ(calculator.events[0].resolved_frame, 37u);
    }
  }
}

TEST(WavedashCalculator, KickoffApproachCounts) {
  // A dodge 40 uu up, the wheels down the next frame 500 uu/s faster.
  const auto wavedash = [](std::uint64_t n) {
    PlayerFrame car = mech_car(1, {0, -4000 + 45.0f * static_cast<float>(n), n == 5 ? 40.0f : 17.0f},
                               Vector3f{0, n <= 5 ? 1300.0f : 1800.0f, 0}, mech_yaw(1.5707964f));
    car.dodge_active = n >= 5 && n < 7;
    return car;
  };
  for (const LivePlayPhase phase :
       {LivePlayPhase::AwaitingKickoffTouch, LivePlayPhase::Live, LivePlayPhase::KickoffCountdown}) {
    WavedashCalculator calculator;
    KickoffRun kickoff;
    kickoff.live = mech_phase(phase);
    for (std::uint64_t n = 0; n <= 8; ++n) kickoff.feed(calculator, n, wavedash(n));
    const bool in_play = phase != LivePlayPhase::KickoffCountdown;
    ASSERT_EQ(calculator.events.size(), in_play ? 1u : 0u) << live_play_phase_name(phase);
    if (in_play) {
      EXPECT_EQ(calculator.events[0].frame, 6u);
    }
  }
}

TEST(HalfFlipCalculator, KickoffApproachCounts) {
  // Facing and driving +x, a dodge, the nose up, then turned round to -x.
  const auto half_flip = [](std::uint64_t n) {
    Quaternion rotation{0, 0, 0, 1};
    if (n >= 2 && n < 8) rotation = mech_pitch(-1.2f);
    if (n >= 8) rotation = mech_yaw(3.1415926f);
    PlayerFrame car = mech_car(1, {0, 0, n < 2 ? 17.0f : 60.0f}, Vector3f{n < 2 ? 1000.0f : -200.0f, 0, 0}, rotation);
    car.dodge_active = n >= 1 && n < 10;
    return car;
  };
  for (const LivePlayPhase phase : {LivePlayPhase::AwaitingKickoffTouch, LivePlayPhase::PostGoal}) {
    HalfFlipCalculator calculator;
    KickoffRun kickoff;
    kickoff.live = mech_phase(phase);
    for (std::uint64_t n = 0; n <= 21; ++n) kickoff.feed(calculator, n, half_flip(n));
    const bool in_play = phase == LivePlayPhase::AwaitingKickoffTouch;
    ASSERT_EQ(calculator.events.size(), in_play ? 1u : 0u) << live_play_phase_name(phase);
    if (in_play) {
      EXPECT_EQ(calculator.events[0].frame, 21u);
    }
  }
}

TEST(FlipImpulseCalculator, DirectionLabels) {
  struct Case {
    float f, r, u;
    const char* label;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 1.0f, "neutral_up"},   {0.0f, 0.1f, -0.9f, "neutral_down"}, {0.7f, -0.7f, 0.1f, "forward_left"},
      {-0.5f, 0.3f, 0.5f, "backward_right_up"}, {0.27f, -0.28f, 0.0f, "left"}, {0.28f, 0.0f, 0.44f, "forward"},
  };
  for (const Case& c : cases) EXPECT_EQ(dodge_direction_label(c.f, c.r, c.u), c.label);
  EXPECT_NEAR(dodge_axis_angle_degrees({1, 0, 0}, {0, 1, 0}), 90.0f, 1e-3f);
  EXPECT_NEAR(dodge_axis_angle_degrees({1, 0, 0}, {-1, 0, 0}), 180.0f, 1e-3f);
  EXPECT_NEAR(dodge_axis_angle_degrees({1, 0, 0}, {1, 1, 0}), 45.0f, 1e-3f);
}

TEST(FlipImpulseCalculator, ResolvedAfterTheRotationWindowWithItsEstimate) {
  struct Case {
    int early_samples;
    float delta_speed;
    bool estimate;
    float confidence;
  };
  const Case cases[] = {
      {3, 290.0f, true, 1.0f},
      {1, 290.0f, true, 0.35f},
      {2, 290.0f, true, 2.0f / 3.0f},
      {3, 9.0f, false, 0.0f},
      {0, 290.0f, false, 0.0f},
  };
  for (const Case& c : cases) {
    FlipImpulseCalculator calculator;
    const LivePlayState live = mech_phase(LivePlayPhase::Live);
    PlayerFrameState players{{mech_car(1, {0, 0, 17}, Vector3f{1000, 0, 0})}};
    assign_player_slots(players);
    players.players[0].dodge_active = true;
    calculator.update_frame(mech_frame(30), players, live);
    for (std::uint64_t n = 31; n <= 44; ++n) {
      const bool sampled = static_cast<int>(n - 30) <= c.early_samples;
      players.players[0].rigid_body->linear_velocity =
          sampled ? std::optional<Vector3f>{Vector3f{1000.0f + c.delta_speed, 0, 0}} : std::nullopt;
      calculator.update_frame(mech_frame(n), players, live);
    }
    ASSERT_EQ(calculator.events.size(), 1u) << c.early_samples;
    const DodgeEvent& e = calculator.events[0];
    EXPECT_EQ(e.frame, 30u);
    ASSERT_EQ(e.dodge_impulse.has_value(), c.estimate) << c.early_samples << " " << c.delta_speed;
    if (c.estimate) {
      EXPECT_FLOAT_EQ(e.dodge_impulse->confidence, c.confidence);
      EXPECT_EQ(e.dodge_impulse->direction_label, "forward");
    }
    ASSERT_TRUE(e.dodge_rotation.has_value());
    EXPECT_EQ(e.dodge_rotation->sample_count, 13u);
  }
}

TEST(FlipImpulseCalculator, LeavingPlayLosesThePendingDodge) {
  FlipImpulseCalculator calculator;
  PlayerFrameState players{{mech_car(1, {0, 0, 17}, Vector3f{1000, 0, 0})}};
  assign_player_slots(players);
  players.players[0].dodge_active = true;
  calculator.update_frame(mech_frame(30), players, mech_phase(LivePlayPhase::Live));
  calculator.update_frame(mech_frame(39), players, mech_phase(LivePlayPhase::PostGoal));
  calculator.update_frame(mech_frame(50), players, mech_phase(LivePlayPhase::Live));
  EXPECT_TRUE(calculator.events.empty());
  EXPECT_TRUE(calculator.pending_dodges.empty());  // the held flag starts nothing
}

}  // namespace car_mechanics_test
}  // namespace lumen_tally
