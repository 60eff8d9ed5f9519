// The steps that keep their answer over frames that change none of their
// inputs (the camera flags, the placement of players) answer as if they read
// every frame in full: over the shared corpus, a processor whose memories are
// forgotten before every frame records the same camera events and team lists
// at every frame.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lumen_tally/processor/bootstrap.hpp"
#include "lumen_tally/processor/camera_state.hpp"
#include "replay_walk.hpp"

namespace lumen_tally {
namespace {

namespace fs = std::filesystem;

// Forgetting the memories makes the next frame's steps read everything.
void forget_step_memories(FrameProcessor& p) {
  p.camera_step = CameraStepMemory{};
  p.links_all_listed_frame.reset();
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
      ASSERT_EQ(fast->camera_state_events.size(), full->camera_state_events.size()) << "frame " << i;
      if (!fast->camera_state_events.empty()) {
        ASSERT_EQ(fast->camera_state_events.back(), full->camera_state_events.back()) << "frame " << i;
      }
    }
    EXPECT_EQ(fast->camera_state_events, full->camera_state_events);
    EXPECT_EQ(fast->camera_states, full->camera_states);
  }
}

}  // namespace
}  // namespace lumen_tally
