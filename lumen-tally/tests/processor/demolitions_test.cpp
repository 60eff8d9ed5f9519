// Demolition detection: format, pending payloads and repeats.

#include <gtest/gtest.h>

#include "lumen_tally/processor/frame_processor.hpp"
#include "processor_harness.hpp"
#include "replay_builder.hpp"

namespace lumen_tally {
namespace {

using testing::ReplayBuilder;
using trovine::ActorId;
using trovine::PlayerId;
namespace attr = trovine::attr;

constexpr std::string_view kDemolishExtended = "TAGame.Car_TA:ReplicatedDemolishExtended";
constexpr std::string_view kDemolishFx = "TAGame.Car_TA:ReplicatedDemolishGoalExplosion";
constexpr std::string_view kDemolishCustomFx = "TAGame.Car_TA:ReplicatedDemolish_CustomFX";
constexpr std::string_view kDemolish = "TAGame.Car_TA:ReplicatedDemolish";

trovine::DemolishExtended extended(std::int32_t attacker, std::int32_t victim, float speed = 10.0f) {
  trovine::DemolishExtended d;
  d.attacker = {true, ActorId{attacker}};
  d.victim = {true, ActorId{victim}};
  d.attacker_velocity = {speed, 0.0f, 0.0f};
  d.victim_velocity = {0.0f, 1.0f, 0.0f};
  return d;
}

trovine::DemolishFx fx(std::int32_t attacker, std::int32_t victim) {
  trovine::DemolishFx d;
  d.attacker = ActorId{attacker};
  d.victim = ActorId{victim};
  d.attack_velocity = {5.0f, 0.0f, 0.0f};
  return d;
}

trovine::Demolish plain(std::int32_t attacker, std::int32_t victim, float speed = 3.0f) {
  trovine::Demolish d;
  d.attacker_flag = true;
  d.attacker = ActorId{attacker};
  d.victim_flag = true;
  d.victim = ActorId{victim};
  d.attack_velocity = {speed, 0.0f, 0.0f};
  d.victim_velocity = {0.0f, 1.0f, 0.0f};
  return d;
}

// Players 20 (Steam 1, car 30) and 21 (Steam 2, car 31); game event 40 with
// its clock unless `with_clock` is false; the victim's player link only
// when `victim_linked`.
ReplayBuilder demo_replay(bool with_clock = true, bool victim_linked = true) {
  ReplayBuilder b = ReplayBuilder::standard();
  auto f = b.frame(0.0f, 0.0f);
  f.team(10).team(11, testing::kTeam1).player(20, PlayerId::steam(1), 10).player(21, PlayerId::steam(2), 11);
  f.car(30, 20).rigid_body(30, testing::rigid_body_at({1.0f, 2.0f, 3.0f}));
  if (victim_linked) {
    f.car(31, 21);
  } else {
    f.spawn(31, testing::kCarObject);
  }
  f.rigid_body(31, testing::rigid_body_at({4.0f, 5.0f, 6.0f})).game_event(40);
  if (with_clock) f.update(40, names::kSecondsRemaining, attr::Int{200});
  return b;
}

std::vector<DemolitionRecord> run_demolitions(const trovine::ParsedReplay& replay) {
  FrameProcessor p(replay);
  EXPECT_TRUE(testing::run_frames(p).has_value());
  return p.demolition_events;
}

TEST(UpdateDemolitions, RecordsOneDemolitionFromTheCarStateAndTheUpdate) {
  ReplayBuilder b = demo_replay();
  b.frame(1.0f, 1.0f).update(30, kDemolishExtended, trovine::Box(extended(30, 31)));
  b.frame(1.1f, 0.1f);
  const std::vector<DemolitionRecord> records = run_demolitions(b.build());
  ASSERT_EQ(records.size(), 1u);
  const DemolitionRecord expected{PlayerId::steam(1),
                                  PlayerId::steam(2),
                                  trovine::Vector3f{1.0f, 2.0f, 3.0f},
                                  1,
                                  1.0f,
                                  200,
                                  {1000.0f, 0.0f, 0.0f},
                                  {0.0f, 100.0f, 0.0f},
                                  {4.0f, 5.0f, 6.0f}};
  EXPECT_EQ(records[0], expected);
}

TEST(UpdateDemolitions, ADemolitionIsRecordedOnceHoweverOftenItIsSent) {
  // Attributes are never cleared: the payload stays on car 30 for the rest
  // of the replay, and the game sends it again now and then (well after the
  // car's state first held it), in the same form or in another.
  ReplayBuilder b = demo_replay();
  b.frame(1.0f, 1.0f).update(30, kDemolishExtended, trovine::Box(extended(30, 31)));
  b.empty_frames(400);
  b.frame().update(30, kDemolishExtended, trovine::Box(extended(30, 31)));
  b.empty_frames(10);
  // A new demolition with other velocities on the same car is recorded ...
  const std::size_t later = b.frame_count();
  b.frame().update(30, kDemolishExtended, trovine::Box(extended(30, 31, 20.0f)));
  // ... and sent again 200 frames on, and in the plain form meanwhile.
  b.empty_frames(100);
  b.frame().update(30, kDemolish, trovine::Box(plain(30, 31, 20.0f)));
  b.empty_frames(100);
  b.frame().update(30, kDemolishExtended, trovine::Box(extended(30, 31, 20.0f)));
  const std::vector<DemolitionRecord> records = run_demolitions(b.build());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].frame, 1u);
  EXPECT_EQ(records[1].frame, later);
}

TEST(UpdateDemolitions, ASendAfterTheVictimsCarIdPassedToAnotherPlayerIsTheSameDemolition) {
  // Victim car 31 is destroyed and its id comes back as the car of player
  // 22; the payload naming car 31, sent again, still is the first demolition.
  ReplayBuilder b = demo_replay();
  b.frame_at(0).player(22, PlayerId::steam(3), 11);
  b.frame(1.0f, 1.0f).update(30, kDemolish, trovine::Box(plain(30, 31)));
  b.frame(2.0f, 1.0f).remove(31);
  b.frame(3.0f, 1.0f).car(31, 22).rigid_body(31, testing::rigid_body_at({7.0f, 8.0f, 9.0f}));
  b.frame(4.0f, 1.0f).update(30, kDemolish, trovine::Box(plain(30, 31)));
  const std::vector<DemolitionRecord> records = run_demolitions(b.build());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].victim, PlayerId::steam(2));
}

TEST(UpdateDemolitions, TheCarsAreThoseThePayloadNamesWhateverThePlayersAreLinkedTo) {
  // Player 21's car link points at car 32, spawned after car 31 and gone
  // since; the payload names car 31, which the player still drives.
  ReplayBuilder b = demo_replay();
  b.frame(0.5f, 0.5f).car(32, 21).rigid_body(32, testing::rigid_body_at({9.0f, 9.0f, 9.0f}));
  b.frame(0.6f, 0.1f).remove(32);
  b.frame(1.0f, 0.4f).update(31, kDemolish, trovine::Box(plain(30, 31)));
  const std::vector<DemolitionRecord> records = run_demolitions(b.build());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].frame, 3u);
  EXPECT_EQ(records[0].victim_position, (trovine::Vector3f{4.0f, 5.0f, 6.0f}));
  EXPECT_EQ(records[0].attacker_position, (trovine::Vector3f{1.0f, 2.0f, 3.0f}));
}

TEST(UpdateDemolitions, EveryFormOfPayloadGivesItsDemolition) {
  // The plain form is the only one of replays until early 2020; the others
  // came after it, the Fx form under two attribute names.
  struct Case {
    const char* name;
    std::string_view attribute;
    trovine::AttributeValue value;
    trovine::Vector3f attacker_velocity;
  };
  const Case cases[] = {
      {"plain", kDemolish, trovine::Box(plain(30, 31)), {300.0f, 0.0f, 0.0f}},
      {"fx", kDemolishFx, trovine::Box(fx(30, 31)), {500.0f, 0.0f, 0.0f}},
      {"fx with custom effects", kDemolishCustomFx, trovine::Box(fx(30, 31)), {500.0f, 0.0f, 0.0f}},
      {"extended", kDemolishExtended, trovine::Box(extended(30, 31)), {1000.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayBuilder b = demo_replay();
    b.frame(1.0f, 1.0f).update(30, c.attribute, c.value);
    b.empty_frames(200);
    const std::vector<DemolitionRecord> records = run_demolitions(b.build());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].attacker, PlayerId::steam(1));
    EXPECT_EQ(records[0].victim, PlayerId::steam(2));
    EXPECT_EQ(records[0].attacker_velocity, c.attacker_velocity);
    EXPECT_EQ(records[0].victim_position, (trovine::Vector3f{4.0f, 5.0f, 6.0f}));
  }
}

TEST(UpdateDemolitions, APayloadNamingNoAttackerIsARecordWithoutOne) {
  // A car that blows up with no player to blame (the goal explosion, a car
  // that destroys itself): older replays send a payload without an
  // attacker, 2020 ones name the victim as its attacker. Some modes unlink
  // the wreck from its player in the frame that sends it, and resend the
  // payload with the wreck.
  trovine::Demolish no_attacker = plain(30, 31);
  no_attacker.attacker_flag = false;
  no_attacker.attacker = ActorId{-1};
  struct Case {
    const char* what;
    trovine::AttributeValue value;
    bool unlinked;
  };
  const Case cases[] = {
      {"no attacker", trovine::Box(no_attacker), false},
      {"the victim as its own attacker", trovine::Box(plain(31, 31)), false},
      {"unlinked from its player as it blows up", trovine::Box(no_attacker), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReplayBuilder b = demo_replay();
    auto f = b.frame(1.0f, 1.0f);
    f.update(31, kDemolish, c.value);
    if (c.unlinked) f.update(31, "Engine.Pawn:PlayerReplicationInfo", trovine::ActiveActor{false, ActorId{-1}});
    b.empty_frames(3);
    b.frame().update(31, kDemolish, c.value);
    b.empty_frames(3);
    const trovine::ParsedReplay replay = b.build();
    FrameProcessor p(replay);
    ASSERT_TRUE(testing::run_frames(p).has_value());
    ASSERT_EQ(p.demolition_events.size(), 1u);
    const DemolitionRecord& record = p.demolition_events[0];
    EXPECT_EQ(record.attacker, std::nullopt);
    EXPECT_EQ(record.attacker_position, std::nullopt);
    EXPECT_EQ(record.victim, PlayerId::steam(2));
    EXPECT_EQ(record.frame, 1u);
    EXPECT_EQ(record.victim_position, (trovine::Vector3f{4.0f, 5.0f, 6.0f}));
    EXPECT_TRUE(p.known_demolitions.empty());
    // No pair of players: the car's payload is none.
    EXPECT_TRUE(car_demolishes(p)->empty());
  }
}

TEST(UpdateDemolitions, ADemolitionSentInTwoFormsAtOnceIsOne) {
  // Some 2020 replays send every demolition both as Fx and as plain.
  ReplayBuilder b = demo_replay();
  trovine::DemolishFx both = fx(30, 31);
  both.attack_velocity = {3.0f, 0.0f, 0.0f};
  both.victim_velocity = {0.0f, 1.0f, 0.0f};
  b.frame(1.0f, 1.0f)
      .update(31, kDemolishCustomFx, trovine::Box(both))
      .update(31, kDemolish, trovine::Box(plain(30, 31)));
  b.empty_frames(3);
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p).has_value());
  EXPECT_EQ(p.demolition_events.size(), 1u);
  Result<std::vector<CarDemolish>> on_cars = car_demolishes(p);
  ASSERT_TRUE(on_cars.has_value());
  ASSERT_EQ(on_cars->size(), 1u);  // one payload per car
  EXPECT_EQ((*on_cars)[0].car, ActorId{31});
}

TEST(UpdateDemolitions, PendingPayloadsAreRecordedWhenTheyResolve) {
  {
    SCOPED_TRACE("victim car without a player yet");
    ReplayBuilder b = demo_replay(true, false);
    b.frame(1.0f, 1.0f).update(30, kDemolishExtended, trovine::Box(extended(30, 31)));
    b.empty_frames(5);
    b.frame(2.0f, 0.5f).update(31, names::kPawnPlayerInfo, testing::active_actor(21));
    const trovine::ParsedReplay replay = b.build();
    FrameProcessor p(replay);
    ASSERT_TRUE(testing::run_frames(p, 0, 6).has_value());
    EXPECT_TRUE(p.demolition_events.empty());
    ASSERT_EQ(p.known_demolitions.size(), 1u);
    EXPECT_TRUE(p.known_demolitions[0].player_missing);
    EXPECT_EQ(p.known_demolitions[0].frame, 1u);
    ASSERT_TRUE(testing::run_frames(p, 7, 7).has_value());
    ASSERT_EQ(p.demolition_events.size(), 1u);
    EXPECT_EQ(p.demolition_events[0].frame, 7u);
    EXPECT_EQ(p.demolition_events[0].time, 2.0f);
    EXPECT_TRUE(p.known_demolitions.empty());
  }
  {
    SCOPED_TRACE("no game clock yet");
    ReplayBuilder b = demo_replay(false, true);
    b.frame(1.0f, 1.0f).update(30, kDemolishExtended, trovine::Box(extended(30, 31)));
    b.frame(2.0f, 1.0f).update(40, names::kSecondsRemaining, attr::Int{150});
    const trovine::ParsedReplay replay = b.build();
    FrameProcessor p(replay);
    ASSERT_TRUE(testing::run_frames(p, 0, 1).has_value());
    ASSERT_EQ(p.known_demolitions.size(), 1u);
    EXPECT_FALSE(p.known_demolitions[0].player_missing);
    ASSERT_TRUE(testing::run_frames(p, 2, 2).has_value());
    ASSERT_EQ(p.demolition_events.size(), 1u);
    EXPECT_EQ(p.demolition_events[0].seconds_remaining, 150);
    EXPECT_EQ(p.demolition_events[0].frame, 2u);
  }
}

TEST(UpdateDemolitions, ReplayWithoutCarObjectsHasNoDemolitions) {
  ReplayBuilder b;
  for (std::string_view name : {names::kSecondsRemaining, names::kRigidBodyState}) b.object(name);
  b.frame();
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  EXPECT_EQ(testing::kind_text(update_demolitions(p, replay.network_frames->frames[0], 0)), "ok");
  EXPECT_TRUE(p.demolition_events.empty());
}

}  // namespace
}  // namespace lumen_tally
