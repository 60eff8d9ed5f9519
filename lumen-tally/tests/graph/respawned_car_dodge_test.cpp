// A car re-spawned after a goal whose components come, as older replays send
// them, without their Vehicle link until a keyframe seconds later: the
// kickoff dodge of that car reaches the nodes that read dodges in the very
// frame it starts, through the collection run.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/processor/frame_processor.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/flip_impulse.hpp"
#include "stats/calculators/speed_flip.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "replay_builder.hpp"
#include "replay_walk.hpp"

namespace lumen_tally {
namespace {

using testing::Component;
using testing::ReplayBuilder;
using testing::published_state;
using testing::rigid_body_at;
using trovine::PlayerId;
namespace attr = trovine::attr;

// Builds a short replay by hand, runs it through `collect_stats` and checks what two callbacks
// captured on the way. `kickoff_after_goal` records the index of the frame in which the dodge
// starts, and the `after_frame` callback samples the graph at that index. The `on_finished`
// callback copies the finished dodge events out. The assertions come after the run, so a state
// that was not found at that frame shows up as an empty optional.
const PlayerId kBlue = PlayerId::steam(1);
const PlayerId kOrange = PlayerId::steam(2);

// `dodge_frame` is the builder's own index of the frame that activates blue's dodge component, so
// it is meaningful for this `replay` alone.
struct Recording {
  trovine::ParsedReplay replay;
  std::uint64_t dodge_frame = 0;
};

// One kickoff, a goal, the reset and the next kickoff, in which the blue car
// dodges toward the ball.
Recording kickoff_after_goal() {
  ReplayBuilder b = ReplayBuilder::standard();
  const std::int32_t active = b.name("Active");
  const std::int32_t countdown = b.name("Countdown");
  const std::int32_t post_goal = b.name("PostGoalScored");
  // Actor ids are chosen by hand: the tens group a car with its components, so 31 to 34 belong to
  // car 30 and 51 to 54 to car 50. The player actors 20 and 21 stay through the reset, and the new
  // cars point back to them.
  constexpr std::int32_t kGame = 1;
  constexpr std::int32_t kBall = 5;

  // The first cars, whose components come with their Vehicle link.
  b.frame(0.0f, 0.0f)
      .game_event(kGame)
      .update(kGame, names::kGameStateName, attr::Int{active})
      .update(kGame, names::kBallHasBeenHit, attr::Boolean{true})
      .ball(kBall)
      .rigid_body(kBall, rigid_body_at({0, 0, 93}))
      .team(10, testing::kTeam0)
      .team(11, testing::kTeam1)
      .player(20, kBlue, 10)
      .player(21, kOrange, 11)
      .car(30, 20)
      .rigid_body(30, rigid_body_at({0, -1000, 17}))
      .component(31, Component::Boost, 30)
      .component(32, Component::Dodge, 30)
      .component(33, Component::Jump, 30)
      .component(34, Component::DoubleJump, 30)
      .car(40, 21)
      .rigid_body(40, rigid_body_at({0, 1000, 17}))
      .component(41, Component::Boost, 40)
      .component(42, Component::Dodge, 40)
      .component(43, Component::Jump, 40)
      .component(44, Component::DoubleJump, 40);
  b.empty_frames(10);
  b.frame().update(kGame, names::kGameStateName, attr::Int{post_goal});
  b.empty_frames(10);

  // The reset: every car goes, and the new ones spawn at their kickoff spots
  // with their components, which carry no Vehicle link.
  const trovine::Vector3i blue_spot{-2048, -2560, 44};
  // The component spots lie one unit above the cars' spawn points (z 44 against 43), so comparing
  // the two positions for equality would find no match.
  const trovine::Vector3i orange_spot{2048, 2560, 44};
  testing::FrameBuilder reset = b.frame();
  for (std::int32_t gone : {30, 31, 32, 33, 34, 40, 41, 42, 43, 44}) reset.remove(gone);
  // Blue and orange components are spawned interleaved and ahead of both cars, so their order does
  // not group them by car. Apart from the hand-picked ids, the spawn spot is what tells blue's
  // components from orange's in this frame.
  reset.spawn(61, testing::component_archetype(Component::Boost)).at(orange_spot)
      .spawn(52, testing::component_archetype(Component::Dodge)).at(blue_spot)
      .spawn(62, testing::component_archetype(Component::Dodge)).at(orange_spot)
      .spawn(51, testing::component_archetype(Component::Boost)).at(blue_spot)
      .spawn(53, testing::component_archetype(Component::Jump)).at(blue_spot)
      .spawn(63, testing::component_archetype(Component::Jump)).at(orange_spot)
      .spawn(54, testing::component_archetype(Component::DoubleJump)).at(blue_spot)
      .spawn(64, testing::component_archetype(Component::DoubleJump)).at(orange_spot)
      .car(50, 20).at({-2048, -2560, 43})
      .car(60, 21).at({2048, 2560, 43})
      .rigid_body(50, rigid_body_at({-2048, -2560, 17}))
      .rigid_body(60, rigid_body_at({2048, 2560, 17}))
      .update(kGame, names::kGameStateName, attr::Int{countdown})
      .update(kGame, names::kGameStateTimeRemaining, attr::Int{3})
      .update(kGame, names::kBallHasBeenHit, attr::Boolean{false});
  // The countdown steps 3, 2, 1 are five empty frames apart, and the frame that sends 0 also makes
  // the game active.
  b.empty_frames(5);
  b.frame().update(kGame, names::kGameStateTimeRemaining, attr::Int{2});
  b.empty_frames(5);
  b.frame().update(kGame, names::kGameStateTimeRemaining, attr::Int{1});
  b.empty_frames(5);
  b.frame()
      .update(kGame, names::kGameStateName, attr::Int{active})
      .update(kGame, names::kGameStateTimeRemaining, attr::Int{0});

  // The blue car drives off along +y and dodges a few frames later.
  float y = -2560.0f;
  Recording out;
  for (int i = 0; i < 30; ++i) {
    // A step of 33.3 units per frame agrees with the body's 1000 uu/s at 30 frames a second. At
    // the dodge, after five steps, y is about -2393.
    y += 1000.0f / 30.0f;
    // The climb begins in the dodge frame itself: z is 17 up to i = 3, 27 at i = 4 and 277 at i =
    // 29.
    const float z = i < 4 ? 17.0f : 17.0f + 10.0f * static_cast<float>(i - 3);
    testing::FrameBuilder f = b.frame();
    f.rigid_body(50, rigid_body_at({-2048, y, z}, trovine::Vector3f{0, 1000, i < 4 ? 0.0f : 300.0f}));
    if (i == 4) {
      // Taken from the builder rather than counted by hand, so frames added earlier in the replay
      // do not break the test.
      out.dodge_frame = f.index();
      // Dodge component 52 and boost component 51 both become active while neither has a Vehicle
      // link.
      f.update(52, names::kComponentActive, attr::Byte{1})
          .update(52, input_names::kDodgeTorque, attr::Location{{0, 2.6f, 0}})
          .update(51, names::kComponentActive, attr::Byte{1});
    }
  }
  // The keyframe that finally sends the links.
  testing::FrameBuilder keyframe = b.frame();
  // The links arrive 26 frames after the dodge starts, so nothing read at `dodge_frame` can rest
  // on them.
  for (std::int32_t component : {51, 52, 53, 54}) {
    keyframe.update(component, names::kComponentVehicle, testing::active_actor(50));
  }
  for (std::int32_t component : {61, 62, 63, 64}) {
    keyframe.update(component, names::kComponentVehicle, testing::active_actor(60));
  }
  b.empty_frames(5);
  out.replay = b.build();
  return out;
}

TEST(RespawnedCarDodge, SeenByTheDodgeNodesFromItsFirstFrame) {
  const Recording recording = kickoff_after_goal();
  // Empty until the callback fills them: if the frame is never reached or a player is absent, the
  // comparison with true or false fails instead of passing by default.
  std::optional<bool> blue_dodge, orange_dodge, blue_boost;
  std::optional<SpeedFlipCandidate> candidate;
  std::vector<DodgeEvent> dodges;
  CollectOptions options;
  options.after_frame = [&](std::uint64_t frame, const AnalysisGraph& graph) {
    if (frame != recording.dodge_frame) return;
    if (const PlayerFrameState* players = published_state<PlayerFrameState>(graph)) {
      for (const PlayerFrame& entry : players->players) {
        if (entry.player_id == kBlue) {
          blue_dodge = entry.dodge_active;
          blue_boost = entry.boost_active;
        }
        if (entry.player_id == kOrange) orange_dodge = entry.dodge_active;
      }
    }
    if (const SpeedFlipCalculator* speed_flip = published_state<SpeedFlipCalculator>(graph)) {
      for (const auto& open : speed_flip->active_candidates) {
        // Copied by value, because the check needs the candidate as it stood at this frame while
        // the run goes on.
        if (open && open->player == kBlue) candidate = open->candidate;
      }
    }
  };
  options.on_finished = [&](const AnalysisGraph& graph) {
    // The events are copied out here because they are checked after `collect_stats` has returned.
    if (const FlipImpulseCalculator* impulse = published_state<FlipImpulseCalculator>(graph)) dodges = impulse->events;
  };
  auto metrics = collect_stats(recording.replay, options);
  ASSERT_TRUE(metrics.has_value()) << metrics.error();

  EXPECT_EQ(blue_dodge, true);
  EXPECT_EQ(blue_boost, true);
  // Orange must have been seen and must not dodge, which catches blue's component being credited
  // to the wrong car.
  EXPECT_EQ(orange_dodge, false);
  ASSERT_TRUE(candidate.has_value());
  EXPECT_EQ(candidate->start_frame, recording.dodge_frame);
  EXPECT_TRUE(candidate->is_kickoff);
  // Exactly one event: the links that arrive later must not make the same dodge count a second
  // time.
  ASSERT_EQ(dodges.size(), 1u);
  EXPECT_EQ(dodges[0].player, kBlue);
  EXPECT_EQ(dodges[0].frame, recording.dodge_frame);
}

}  // namespace
}  // namespace lumen_tally
