// Boost pad events: pickup classification, the repeat window and pad
// identification.

#include <gtest/gtest.h>

#include "domain/boost_pad_locations.hpp"
#include "lumen_tally/processor/frame_processor.hpp"
#include "processor_harness.hpp"
#include "replay_builder.hpp"

namespace lumen_tally {
namespace {

using testing::ReplayBuilder;
using trovine::ActorId;
using trovine::PlayerId;

// Both names belong to pad objects; the tests look up identified pads by these full strings.
constexpr std::string_view kPadObject = "TheWorld:PersistentLevel.VehiclePickup_Boost_TA_12";
constexpr std::string_view kPadObjectB = "TheWorld:PersistentLevel.VehiclePickup_Boost_TA_40";
// Pads report pickups through either of two properties: the older carries a Pickup with a flag,
// the newer a PickupNew with a byte.
constexpr std::string_view kPickup = "TAGame.VehiclePickup_TA:ReplicatedPickupData";
constexpr std::string_view kPickupNew = "TAGame.VehiclePickup_TA:NewReplicatedPickupData";

trovine::PickupNew taken(std::int32_t car, std::uint8_t value = 0) { return {ActorId{car}, value}; }

// An event needs the instigator and the value to agree. A car with a byte other than 255 took the
// pad, no car with 255 means it is back, and mixed pairs give no event. Older values have no byte,
// so their pickups are recorded as PickedUp{1}.
TEST(ClassifyBoostPickup, FollowsTheInstigatorAndTheByte) {
  struct Case {
    trovine::AttributeValue value;
    std::optional<BoostPadEventKind> kind;
  };
  // An absent instigator differs from ActorId{-1}: absence can mean a respawn, while a negative id
  // makes the value unusable. Id 0 is an ordinary actor.
  const std::optional<ActorId> none;
  const Case cases[] = {
      {trovine::Pickup{ActorId{3}, true}, boost_pad_kind::PickedUp{1}},
      {trovine::Pickup{ActorId{0}, true}, boost_pad_kind::PickedUp{1}},
      {trovine::Pickup{none, false}, boost_pad_kind::Available{}},
      {trovine::Pickup{ActorId{3}, false}, std::nullopt},
      // The older value's respawn notice keeps the flag set.
      {trovine::Pickup{none, true}, boost_pad_kind::Available{}},
      {trovine::Pickup{ActorId{-1}, true}, std::nullopt},
      {trovine::PickupNew{ActorId{3}, 7}, boost_pad_kind::PickedUp{7}},
      {trovine::PickupNew{none, 255}, boost_pad_kind::Available{}},
      {trovine::PickupNew{ActorId{3}, 255}, std::nullopt},
      {trovine::PickupNew{none, 0}, std::nullopt},
      {trovine::attr::Byte{1}, std::nullopt},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(classify_boost_pickup(cases[i].value), cases[i].kind);
  }
}

// Player 20 (Steam 1) with car 30 standing on big pad 6; pad actors 50, 51;
// a car 31 without a player.
ReplayBuilder pad_replay() {
  // Car 31 also stands on a pad's spot and has a valid position. If its pickup identifies nothing,
  // the missing player is the reason, not the place.
  ReplayBuilder b = ReplayBuilder::standard();
  b.frame(0.0f, 0.0f)
      .team(10)
      .player(20, PlayerId::steam(1), 10)
      .car(30, 20)
      .rigid_body(30, testing::rigid_body_at({-3000.0f, -4000.0f, 17.0f}))
      .spawn(31, testing::kCarObject)
      .rigid_body(31, testing::rigid_body_at({1024.0f, 0.0f, 17.0f}))
      .spawn(50, kPadObject)
      .spawn(51, kPadObjectB);
  return b;
}

TEST(UpdateBoostPads, DropsTheSamePickupWithinFourSeconds) {
  struct Case {
    const char* name;
    trovine::AttributeValue second;
    float second_time;
    std::size_t events;
  };
  // The first pickup is at 1.0 s, so a second at 2.5 s is inside the window and one at 5.0 s is
  // just outside it. A second time of 0.5 s gives a negative gap, which must not count as being
  // within four seconds. A different byte or a respawn is another kind of event and is kept at
  // once.
  const Case cases[] = {
      {"same byte 1.5 s later", taken(30), 2.5f, 1},
      {"other byte 1.5 s later", taken(30, 1), 2.5f, 2},
      {"same byte exactly 4 s later", taken(30), 5.0f, 2},
      {"same byte earlier than the last one", taken(30), 0.5f, 2},
      {"respawn right after", trovine::PickupNew{std::nullopt, 255}, 1.1f, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayBuilder b = pad_replay();
    b.frame(1.0f, 1.0f).update(50, kPickupNew, taken(30));
    b.frame(c.second_time, 0.1f).update(50, kPickupNew, c.second);
    const trovine::ParsedReplay replay = b.build();
    FrameProcessor p(replay);
    ASSERT_TRUE(testing::run_frames(p).has_value());
    EXPECT_EQ(p.boost_pad_events.size(), c.events);
  }
  // Old-style pickups of one pad by two cars within the window: one event.
  ReplayBuilder b = pad_replay();
  // Both values classify as PickedUp{1}, and the repeat check compares the kind and not the car,
  // so the second car's pickup is dropped.
  b.frame(1.0f, 1.0f).update(50, kPickup, trovine::Pickup{ActorId{30}, true});
  b.frame(2.0f, 1.0f).update(50, kPickup, trovine::Pickup{ActorId{31}, true});
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p).has_value());
  EXPECT_EQ(p.boost_pad_events.size(), 1u);
}

TEST(UpdateBoostPads, RecordsWhoTookThePadAndIdentifiesIt) {
  ReplayBuilder b = pad_replay();
  b.frame(1.0f, 1.0f).update(50, kPickupNew, taken(30)).update(51, kPickupNew, taken(31));
  b.frame(2.0f, 1.0f).update(50, kPickupNew, trovine::PickupNew{std::nullopt, 255});
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  // Stops after frame 1, because current_frame_boost_pad_events holds just the events of the frame
  // last processed.
  ASSERT_TRUE(testing::run_frames(p, 0, 1).has_value());

  ASSERT_EQ(p.current_frame_boost_pad_events.size(), 2u);
  const BoostPadEvent& by_player = p.boost_pad_events.at(0);
  EXPECT_EQ(by_player.pad_name, kPadObject);
  EXPECT_EQ(by_player.player, PlayerId::steam(1));
  // The position is that of the car's rigid body at the pickup, and it is what identifies the pad
  // below.
  EXPECT_EQ(by_player.player_position, (trovine::Vector3f{-3000.0f, -4000.0f, 17.0f}));
  EXPECT_EQ(by_player.frame, 1u);
  EXPECT_EQ(by_player.kind, BoostPadEventKind{boost_pad_kind::PickedUp{0}});
  // A car without a player: recorded without player and position, and no help
  // in identifying its pad.
  const BoostPadEvent& anonymous = p.boost_pad_events.at(1);
  EXPECT_EQ(anonymous.player, std::nullopt);
  EXPECT_EQ(anonymous.player_position, std::nullopt);
  EXPECT_EQ(p.boost_pad_indices.size(), 1u);
  EXPECT_EQ(p.boost_pad_indices.at(std::string(kPadObject)), 6u);

  ASSERT_TRUE(testing::run_frames(p, 2, 2).has_value());
  // Frame 2 has replaced the two events of frame 1. A respawn names no car, so its event has no
  // player.
  ASSERT_EQ(p.current_frame_boost_pad_events.size(), 1u);
  EXPECT_EQ(p.current_frame_boost_pad_events[0].kind, BoostPadEventKind{boost_pad_kind::Available{}});
  EXPECT_EQ(p.current_frame_boost_pad_events[0].player, std::nullopt);
}

// An identified pad keeps its index. When the nearby pad is already assigned to another object,
// that same index is used again.
TEST(UpdateBoostPads, IdentificationNeverChangesAndFallsBackToAssignedPads) {
  ReplayBuilder b = pad_replay();
  // Pad 50 is taken at big pad 6; pad 51 too, so it can only get pad 6 as well.
  b.frame(1.0f, 1.0f).update(50, kPickupNew, taken(30)).update(51, kPickupNew, taken(30, 3));
  // Later pickups of pad 50 far away (near small pad 33) change nothing.
  for (int i = 0; i < 4; ++i) {
    b.frame(10.0f + 5.0f * static_cast<float>(i), 5.0f)
        .rigid_body(30, testing::rigid_body_at({1024.0f, 0.0f, 17.0f}))
        .update(50, kPickupNew, taken(30));
  }
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p).has_value());
  EXPECT_EQ(p.boost_pad_indices.at(std::string(kPadObject)), 6u);
  EXPECT_EQ(p.boost_pad_indices.at(std::string(kPadObjectB)), 6u);
  // Positions are still collected after identification: one at big pad 6 and four near the small
  // pad.
  EXPECT_EQ(p.boost_pad_positions.at(std::string(kPadObject)).size(), 5u);
}

}  // namespace
}  // namespace lumen_tally
