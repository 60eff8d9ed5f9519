// Camera and driving state events.

#include <gtest/gtest.h>

#include "lumen_tally/processor/frame_processor.hpp"
#include "processor_harness.hpp"
#include "replay_builder.hpp"

namespace lumen_tally {
namespace {

using testing::ReplayBuilder;
using trovine::PlayerId;
namespace attr = trovine::attr;

constexpr std::string_view kSecondaryCamera = "TAGame.CameraSettingsActor_TA:bUsingSecondaryCamera";
constexpr std::string_view kBehindView = "TAGame.CameraSettingsActor_TA:bUsingBehindView";
constexpr std::string_view kDriving = "TAGame.Vehicle_TA:bDriving";

// One camera event reduced to plain values, so a whole run can be checked with a single vector
// comparison that covers order and count as well as content.
struct Seen {
  std::int32_t steam;
  std::uint64_t frame;
  // An empty optional means the flag is unknown and does not compare equal to false, so a row
  // tells "not replicated" from "off".
  std::optional<bool> secondary, behind, driving;
  friend bool operator==(const Seen&, const Seen&) = default;
};

std::vector<Seen> seen(const FrameProcessor& p) {
  std::vector<Seen> out;
  for (const CameraStateEvent& e : p.camera_state_events) {
    // std::get throws for any other kind of id, so players in these replays need Steam ids, small
    // enough for the narrowing cast.
    const auto& steam = std::get<trovine::pid::Steam>(e.player.variant());
    out.push_back({static_cast<std::int32_t>(steam.id), e.frame, e.secondary_camera, e.behind_view, e.driving});
  }
  return out;
}

TEST(UpdateCameraAndDriving, RecordsEachChangeOfTheThreeFlags) {
  ReplayBuilder b = ReplayBuilder::standard();
  // Team 1 player 21 (Steam 2) is listed before team 0 player 20 (Steam 1)
  // is created, yet team 0's events come first within a frame.
  b.frame(0.0f, 0.0f)
      .team(10, testing::kTeam0)
      .team(11, testing::kTeam1)
      .player(21, PlayerId::steam(2), 11)
      .player(20, PlayerId::steam(1), 10)
      .car(30, 20)
      .update(30, kDriving, attr::Boolean{true})
      .spawn(40, testing::kCameraSettingsObject)
      .update(40, names::kCameraPlayerInfo, testing::active_actor(20))
      .spawn(41, testing::kCameraSettingsObject)
      .update(41, names::kCameraPlayerInfo, testing::active_actor(21))
      // Player 21's secondary-camera flag is not replicated yet.
      .update(41, kBehindView, attr::Boolean{true});
  // Both players get their first events here: frame 0 gave each another flag but no
  // secondary-camera value, and expects no event. A first value of false counts as known, as for
  // Steam 2.
  b.frame().update(40, kSecondaryCamera, attr::Boolean{true}).update(41, kSecondaryCamera, attr::Boolean{false});
  b.frame();                                                       // nothing changes
  b.frame().remove(30);                                            // the car is gone: driving unknown
  b.frame().car(31, 20).update(31, kDriving, attr::Boolean{true});  // a new car drives
  // Going from unknown to false is a change too, hence the fifth row.
  b.frame().update(40, kBehindView, attr::Boolean{false});
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p).has_value());
  // Rows read steam, frame, secondary, behind, driving. Frames 0 and 2 have none.
  const std::vector<Seen> expected = {
      {1, 1, true, std::nullopt, true},  {2, 1, false, true, std::nullopt}, {1, 3, true, std::nullopt, std::nullopt},
      {1, 4, true, std::nullopt, true},  {1, 5, true, false, true},
  };
  EXPECT_EQ(seen(p), expected);
  // States are counted per player, not per event: five events, two entries.
  EXPECT_EQ(p.camera_states.size(), 2u);
}

}  // namespace
}  // namespace lumen_tally
