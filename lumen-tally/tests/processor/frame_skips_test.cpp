// The steps that keep their answer or their lookups over frames that change
// none of their inputs (the camera flags, the placement of players, the
// boost components, the match type) answer as if they read every frame in full: over the
// shared corpus, a processor whose memories are forgotten before every frame
// has the same camera events, team lists, boost estimates and match type at
// every frame.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "processor/bootstrap.hpp"
#include "lumen_tally/processor/camera_state.hpp"
#include "replay_walk.hpp"

namespace lumen_tally {
namespace {

namespace fs = std::filesystem;

// Forgetting the memories makes the next frame's steps read everything.
void forget_step_memories(FrameProcessor& p) {
  p.camera_step = CameraStepMemory{};
  p.placement_frame.reset();
  p.boost_step = BoostStepMemory{};
  p.match_type_frame.reset();
}

// Every actor's boost estimate is the same in both.
bool same_boost_estimates(const FrameProcessor& a, const FrameProcessor& b) {
  if (a.actor_state.actor_states.size() != b.actor_state.actor_states.size()) return false;
  for (const auto& [actor, state] : a.actor_state.actor_states) {
    const ActorState* other = b.actor_state.actor_states.find(actor);
    if (other == nullptr || other->boost_estimate != state.boost_estimate) return false;
  }
  return true;
}

TEST(FrameSkips, SkippingStepsAnswerAsFullReadsOverTheCorpus) {
  const std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    const std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
    if (!replay) continue;
    Result<FrameProcessor> fast = bootstrap_processor(*replay);
    Result<FrameProcessor> full = bootstrap_processor(*replay);
    ASSERT_TRUE(fast.has_value() && full.has_value());
    const auto& frames = replay->network_frames->frames;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      forget_step_memories(*full);
      const Status a = process_frame(*fast, frames[i], i);
      const Status b = process_frame(*full, frames[i], i);
      ASSERT_EQ(a.has_value(), b.has_value()) << "frame " << i;
      if (!a) break;
      ASSERT_EQ(fast->team_zero_players, full->team_zero_players) << "frame " << i;
      ASSERT_EQ(fast->team_one_players, full->team_one_players) << "frame " << i;
      ASSERT_TRUE(same_boost_estimates(*fast, *full)) << "frame " << i;
      ASSERT_EQ(fast->match_type_info, full->match_type_info) << "frame " << i;
      ASSERT_EQ(fast->camera_state_events.size(), full->camera_state_events.size()) << "frame " << i;
      if (!fast->camera_state_events.empty()) {
        ASSERT_EQ(fast->camera_state_events.back(), full->camera_state_events.back()) << "frame " << i;
      }
    }
    EXPECT_EQ(fast->camera_state_events, full->camera_state_events);
    EXPECT_EQ(fast->camera_states, full->camera_states);
  }
}

// A copy made mid-walk keeps no lookups into the states of the processor it
// was copied from: walked on, the copy and the original stay equal, and each
// one's estimates are its own.
std::optional<trovine::ParsedReplay> first_long_replay() {
  for (const fs::path& path : testing::replay_files(CORVANE_REPLAY_DIR)) {
    std::string why;
    std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
    if (replay && replay->network_frames->frames.size() > 200) return replay;
  }
  return std::nullopt;
}

TEST(FrameSkips, ACopyWalksOnWithItsOwnLookups) {
  const std::optional<trovine::ParsedReplay> replay = first_long_replay();
  if (!replay) GTEST_SKIP() << "no replay of the corpus at " << CORVANE_REPLAY_DIR << " could be decoded";
  const auto& frames = replay->network_frames->frames;
  Result<FrameProcessor> original = bootstrap_processor(*replay);
  ASSERT_TRUE(original.has_value());
  const std::size_t half = frames.size() / 2;
  for (std::size_t i = 0; i < half; ++i) ASSERT_TRUE(process_frame(*original, frames[i], i).has_value());
  FrameProcessor copy = *original;
  for (std::size_t i = half; i < frames.size(); ++i) {
    ASSERT_TRUE(process_frame(*original, frames[i], i).has_value());
    ASSERT_TRUE(process_frame(copy, frames[i], i).has_value());
    ASSERT_TRUE(same_boost_estimates(*original, copy)) << "frame " << i;
  }
  EXPECT_EQ(original->camera_state_events, copy.camera_state_events);
}

}  // namespace
}  // namespace lumen_tally
