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

TEST(UpdateDemolitions, APayloadLeftOnTheCarIsNeverRecordedAgain) {
  // Attributes are never cleared: the payload stays on car 30 for the rest
  // of the replay. It is one demolition, however long it stays.
  ReplayBuilder b = demo_replay();
  b.frame(1.0f, 1.0f).update(30, kDemolishExtended, trovine::Box(extended(30, 31)));
  b.empty_frames(400);
  const std::size_t later = b.frame_count();
  // A new demolition with other velocities on the same car is recorded ...
  b.frame().update(30, kDemolishExtended, trovine::Box(extended(30, 31, 20.0f)));
  b.empty_frames(10);
  // ... and so is a payload that arrives again as an update after the
  // repeat window, while one within the window is a repeat.
  const std::size_t again = b.frame_count();
  b.frame().update(30, kDemolishExtended, trovine::Box(extended(30, 31, 20.0f)));
  b.empty_frames(200);
  const std::size_t resent = b.frame_count();
  b.frame().update(30, kDemolishExtended, trovine::Box(extended(30, 31, 20.0f)));
  const std::vector<DemolitionRecord> records = run_demolitions(b.build());
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].frame, 1u);
  EXPECT_EQ(records[1].frame, later);
  EXPECT_EQ(records[2].frame, resent);
  EXPECT_LT(again, resent);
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

TEST(UpdateDemolitions, TheFormatFollowsThePayloadsSeen) {
  ReplayBuilder b = demo_replay();
  b.frame(1.0f, 1.0f).update(30, kDemolishExtended, trovine::Box(extended(30, 31)));
  b.frame(2.0f, 1.0f).update(31, kDemolishFx, trovine::Box(fx(31, 30)));
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p, 0, 1).has_value());
  EXPECT_EQ(p.demolish_format, DemolishFormat::Extended);
  ASSERT_TRUE(testing::run_frames(p, 2, 2).has_value());
  EXPECT_EQ(p.demolish_format, DemolishFormat::Fx);
  ASSERT_EQ(p.demolition_events.size(), 2u);
  EXPECT_EQ(p.demolition_events[1].attacker, PlayerId::steam(2));
  EXPECT_EQ(p.demolition_events[1].attacker_velocity, (trovine::Vector3f{500.0f, 0.0f, 0.0f}));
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
