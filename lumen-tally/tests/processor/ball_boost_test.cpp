// The ball actor and the boost-amount estimates.

#include <gtest/gtest.h>

#include "processor/updaters.hpp"
#include "processor_harness.hpp"
#include "replay_builder.hpp"

namespace lumen_tally {
namespace {

using testing::Component;
using testing::ReplayBuilder;
using trovine::PlayerId;
namespace attr = trovine::attr;

TEST(UpdateBall, FollowsTheBallActorAcrossDeletion) {
  ReplayBuilder b = ReplayBuilder::standard();
  b.frame();
  b.frame().ball(5);
  b.frame().remove(5).ball(6);
  b.frame().remove(6);
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p, 0, 0).has_value());
  EXPECT_EQ(p.ball_actor_id, std::nullopt);
  ASSERT_TRUE(testing::run_frames(p, 1, 1).has_value());
  EXPECT_EQ(p.ball_actor_id, ActorId{5});
  ASSERT_TRUE(testing::run_frames(p, 2, 2).has_value());
  EXPECT_EQ(p.ball_actor_id, ActorId{6});
  ASSERT_TRUE(testing::run_frames(p, 3, 3).has_value());
  EXPECT_EQ(p.ball_actor_id, std::nullopt);
}

TEST(UpdateBall, SkipsBallComponentsAndSpawners) {
  // Objects under "Archetypes.Ball." that are not balls are never taken; of
  // several balls the one of the smallest object id is.
  ReplayBuilder b = ReplayBuilder::standard();
  b.frame()
      .spawn(1, "Archetypes.Ball.BallComponent_KeepUp")
      .spawn(2, "Archetypes.Ball.Ball_RingSpawner")
      .spawn(4, "Archetypes.Ball.Ball_Breakout")
      .spawn(3, "Archetypes.Ball.Ball_Default");
  const trovine::ParsedReplay replay = b.build();
  for (int run = 0; run < 8; ++run) {
    FrameProcessor p(replay);
    ASSERT_TRUE(testing::run_frames(p).has_value());
    EXPECT_EQ(p.ball_actor_id, ActorId{3});  // Ball_Default is earlier in the standard object table
  }
  ReplayBuilder only = ReplayBuilder::standard();
  only.frame().spawn(1, "Archetypes.Ball.BallSpawner_Blade");
  only.frame().spawn(2, "Archetypes.Ball.Ball_Unlisted_Mode");  // not in the class table: accepted
  const trovine::ParsedReplay spawner = only.build();
  FrameProcessor q(spawner);
  ASSERT_TRUE(testing::run_frames(q, 0, 0).has_value());
  EXPECT_EQ(q.ball_actor_id, std::nullopt);
  ASSERT_TRUE(testing::run_frames(q, 1, 1).has_value());
  EXPECT_EQ(q.ball_actor_id, ActorId{2});
}

// A player with car 30 and boost component 31; the game event 40.
ReplayBuilder boost_replay() {
  ReplayBuilder b = ReplayBuilder::standard();
  b.frame(0.0f, 0.0f)
      .team(10)
      .player(20, PlayerId::steam(1), 10)
      .car(30, 20)
      .component(31, Component::Boost, 30)
      .game_event(40)
      .update(40, names::kBallHasBeenHit, attr::Boolean{true});
  return b;
}

std::vector<float> estimates(const trovine::ParsedReplay& replay) {
  FrameProcessor p(replay);
  std::vector<float> out;
  for (std::size_t i = 0; i < replay.network_frames->frames.size(); ++i) {
    EXPECT_TRUE(testing::run_frames(p, i, i).has_value());
    Result<float> level = p.get_player_boost_level(PlayerId::steam(1));
    out.push_back(level.has_value() ? *level : -1.0f);
  }
  return out;
}

TEST(UpdateBoostAmounts, ReplicatedValuesAndDrain) {
  ReplayBuilder b = boost_replay();
  b.frame_at(0).update(31, names::kReplicatedBoostAmount, attr::Byte{100});
  b.frame(0.1f, 0.1f).update(31, names::kComponentActive, attr::Byte{1});  // 1: 100 - 8.6
  b.frame(1.1f, 1.0f);                                                      // 2: -86.02
  b.frame(1.2f, 0.1f).update(31, names::kReplicatedBoostAmount, attr::Byte{100});  // 3: same byte: keeps draining (to 0)
  b.frame(1.3f, 0.1f).update(31, names::kReplicatedBoostAmount, attr::Byte{50});   // 4: new byte
  b.frame(2.3f, 1.0f).update(31, names::kComponentActive, attr::Byte{2});  // 5: even value: not active
  b.frame(2.4f, 0.1f)
      .update(31, names::kComponentActive, attr::Byte{3})
      .update(31, names::kReplicatedBoost, trovine::ReplicatedBoost{0, 200, 0, 0});  // 6: ReplicatedBoost first
  b.frame(5.4f, 3.0f);  // 7: drained to zero
  b.frame(6.4f, 1.0f);  // 8: stays at zero
  const std::vector<float> got = estimates(b.build());
  ASSERT_EQ(got.size(), 9u);
  EXPECT_EQ(got[0], 100.0f);
  EXPECT_FLOAT_EQ(got[1], 91.39785f);
  EXPECT_FLOAT_EQ(got[2], 91.39785f - 86.02151f);
  EXPECT_EQ(got[3], 0.0f);  // 5.4 less one more drain: raised to 0
  EXPECT_FLOAT_EQ(got[4], 50.0f - 8.602151f);
  EXPECT_FLOAT_EQ(got[5], 50.0f - 8.602151f);
  EXPECT_FLOAT_EQ(got[6], 200.0f - 8.602151f);
  EXPECT_EQ(got[7], 0.0f);
  EXPECT_EQ(got[8], 0.0f);
}

// A car with unlimited boost (free play, kickoff practice, some modes)
// boosts without its tank falling: the stream keeps its amount and the
// estimate holds it, through kickoffs too, until the count drops to 0.
TEST(UpdateBoostAmounts, AnUnlimitedTankHoldsItsReplicatedAmount) {
  ReplayBuilder b = boost_replay();
  b.frame_at(0)
      .update(31, names::kReplicatedBoostAmount, attr::Byte{255})
      .update(31, names::kUnlimitedBoostRefCount, attr::Int{1});
  b.frame(0.1f, 0.1f).update(31, names::kComponentActive, attr::Byte{1});          // 1: boosting
  b.frame(1.1f, 1.0f);                                                             // 2: a second on
  b.frame(1.2f, 0.1f).update(40, names::kGameStateTimeRemaining, attr::Int{3});   // 3: a kickoff
  b.frame(1.3f, 0.1f).update(31, names::kUnlimitedBoostRefCount, attr::Int{0});   // 4: limited again
  b.frame(1.4f, 0.1f).update(31, names::kReplicatedBoostAmount, attr::Byte{100});  // 5: a new byte
  b.frame(1.5f, 0.1f).update(31, names::kUnlimitedBoost, attr::Boolean{true});    // 6: the older flag
  const std::vector<float> got = estimates(b.build());
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[1], 255.0f);
  EXPECT_EQ(got[2], 255.0f);
  EXPECT_EQ(got[3], 255.0f);
  EXPECT_FLOAT_EQ(got[4], 255.0f - 8.602151f);
  EXPECT_FLOAT_EQ(got[5], 100.0f - 8.602151f);
  EXPECT_EQ(got[6], 100.0f);
}

// A tank that refills by itself is told by its component's recharge rate
// above 0 (the stream sends a rate only in such matches).
TEST(UpdateBoostAmounts, ARechargeRateAboveZeroMarksARefillingTank) {
  struct Case {
    std::optional<float> rate;
    bool recharges;
  };
  for (const Case c : {Case{std::nullopt, false}, Case{0.0f, false}, Case{0.1666f, true}}) {
    ReplayBuilder b = boost_replay();
    testing::FrameBuilder frame = b.frame_at(0);
    frame.update(31, names::kReplicatedBoostAmount, attr::Byte{100});
    if (c.rate) frame.update(31, names::kRechargeRate, attr::Float{*c.rate});
    const trovine::ParsedReplay replay = b.build();
    FrameProcessor p(replay);
    ASSERT_TRUE(testing::run_frames(p, 0, 0).has_value());
    Result<const ActorState*> component = p.get_actor_state(ActorId{31});
    ASSERT_TRUE(component.has_value());
    ASSERT_TRUE((*component)->boost_estimate.has_value());
    EXPECT_EQ((*component)->boost_estimate->recharges, c.recharges);
  }
}

TEST(UpdateBoostAmounts, KickoffStartSetsEightyFiveOnce) {
  ReplayBuilder b = boost_replay();
  b.frame_at(0).update(31, names::kReplicatedBoostAmount, attr::Byte{20});
  b.frame(0.1f, 0.1f).update(40, names::kGameStateTimeRemaining, attr::Int{3});  // kickoff starts
  b.frame(0.2f, 0.1f).update(40, names::kGameStateTimeRemaining, attr::Int{2}).update(31, names::kComponentActive,
                                                                                     attr::Byte{1});
  b.frame(0.3f, 0.1f).update(40, names::kGameStateTimeRemaining, attr::Int{0});  // ball hit: true -> not kickoff
  b.frame(0.4f, 0.1f).update(40, names::kGameStateTimeRemaining, attr::Int{3});  // a new kickoff
  const std::vector<float> got = estimates(b.build());
  EXPECT_EQ(got[0], 20.0f);
  EXPECT_EQ(got[1], 85.0f);
  EXPECT_FLOAT_EQ(got[2], 85.0f - 8.602151f);  // same phase: ordinary rule
  EXPECT_FLOAT_EQ(got[3], 85.0f - 2 * 8.602151f);
  EXPECT_FLOAT_EQ(got[4], 85.0f - 8.602151f);
}

// Some modes spawn every car with a full tank and leave it full through the
// kickoff, replicating nothing then: a tank the stream has shown only at its
// spawn keeps a spawn amount above the kickoff's; every other takes 85.
TEST(UpdateBoostAmounts, AKickoffKeepsAFullerTankShownOnlyAtItsSpawn) {
  struct Case {
    const char* what;
    std::uint8_t spawned;
    std::optional<std::uint8_t> later;  // replicated before the kickoff
    float at_kickoff;
  };
  const Case cases[] = {
      {"spawned full", 255, std::nullopt, 255.0f},
      {"spawned full, the same byte again", 255, 255, 255.0f},
      {"spawned full, then another amount", 255, 200, 85.0f},
      {"spawned below the kickoff's", 40, std::nullopt, 85.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReplayBuilder b = boost_replay();
    b.frame_at(0).update(31, names::kReplicatedBoostAmount, attr::Byte{c.spawned});
    testing::FrameBuilder before = b.frame(0.1f, 0.1f);
    if (c.later) before.update(31, names::kReplicatedBoostAmount, attr::Byte{*c.later});
    b.frame(0.2f, 0.1f).update(40, names::kGameStateTimeRemaining, attr::Int{3});
    const std::vector<float> got = estimates(b.build());
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2], c.at_kickoff);
  }
  // A tank that spawns without an amount has none to keep.
  ReplayBuilder b = boost_replay();
  b.frame(0.1f, 0.1f).update(31, names::kReplicatedBoostAmount, attr::Byte{255});
  b.frame(0.2f, 0.1f).update(40, names::kGameStateTimeRemaining, attr::Int{3});
  EXPECT_EQ(estimates(b.build())[2], 85.0f);
}

TEST(UpdateBoostAmounts, KickoffFlagSources) {
  struct Case {
    const char* what;
    std::optional<trovine::AttributeValue> time_remaining;
    std::optional<std::string> state_name;
    std::optional<bool> ball_hit;
    bool expected;
  };
  const Case cases[] = {
      {"time remaining 1", attr::Int{1}, std::nullopt, true, true},
      {"time remaining 4 falls to ball hit", attr::Int{4}, "Countdown", true, false},
      {"countdown without time remaining", std::nullopt, "Countdown", true, true},
      {"float time remaining counts as absent", attr::Float{2.0f}, "Countdown", true, true},
      {"ball not hit", std::nullopt, "Active", false, true},
      {"ball hit", std::nullopt, "Active", true, false},
      {"nothing known", std::nullopt, "Active", std::nullopt, false},
  };
  for (const Case& c : cases) {
    ReplayBuilder b = ReplayBuilder::standard();
    auto f = b.frame().game_event(40);
    if (c.time_remaining) f.update(40, names::kGameStateTimeRemaining, *c.time_remaining);
    if (c.state_name) f.update(40, names::kGameStateName, attr::Int{b.name(*c.state_name)});
    if (c.ball_hit) f.update(40, names::kBallHasBeenHit, attr::Boolean{*c.ball_hit});
    const trovine::ParsedReplay replay = b.build();
    FrameProcessor p(replay);
    ASSERT_TRUE(testing::run_frames(p).has_value());
    EXPECT_EQ(current_kickoff_phase(p), c.expected) << c.what;
  }
}

TEST(UpdateBoostAmounts, ReplayWithoutBoostComponents) {
  // No object of the boost component class: nothing to estimate, no error.
  ReplayBuilder b = ReplayBuilder::standard();
  b.replay().objects[static_cast<std::size_t>(b.object(testing::kBoostComponentObject).value)] = "renamed";
  b.frame();
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  EXPECT_TRUE(p.boost_component_object_ids.empty());
  EXPECT_EQ(testing::kind_text(testing::run_frames(p)), "ok");
  p.kickoff_phase = true;
  EXPECT_EQ(testing::kind_text(update_boost_amounts(p, 0.1f, 0)), "ok");
}

}  // namespace
}  // namespace lumen_tally
