// The core state nodes through the real graph over shared replays: every
// frame has every state, the frame header's time and step are usable, and
// the derived states agree with the frame they were derived from.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "processor/bootstrap.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/player_vertical_state.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "lumen_tally/stats/frame_input/player_control_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "replay_walk.hpp"

namespace lumen_tally {
namespace {

namespace fs = std::filesystem;

// A short and two mid-sized matches of different eras; the first files of
// the folder when none of them is there.
std::vector<fs::path> sample_replays() {
  const std::vector<fs::path> all = testing::replay_files(CORVANE_REPLAY_DIR);
  std::vector<fs::path> out;
  for (const char* name : {"0ad2.replay", "22ba.replay", "000b.replay"}) {
    const fs::path path = fs::path(CORVANE_REPLAY_DIR) / name;
    if (fs::exists(path)) out.push_back(path);
  }
  for (std::size_t i = 0; out.empty() && i < all.size() && i < 3; ++i) out.push_back(all[i]);
  return out;
}

// Each replay gets its own graph and counters, so nothing carries over from one match to the next.
// Every frame's input goes through the graph, and the published states are then compared with that
// same input and with each other. Totals per replay are judged after the walk.
TEST(ReplaysCoreStates, EveryFrameHasConsistentCoreStates) {
  const std::vector<fs::path> files = sample_replays();
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;

  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
    // A failed ASSERT leaves the whole test, so the replays after this one are not run.
    ASSERT_TRUE(replay.has_value()) << why;
    Result<FrameProcessor> boot = bootstrap_processor(*replay);
    ASSERT_TRUE(boot.has_value()) << to_string(boot.error());

    AnalysisGraph graph;
    graph.declare_input_state<FrameInput>();
    graph.add_node(make_provider_node<LivePlayState>());
    graph.add_node(make_provider_node<PlayerVerticalState>());
    graph.add_node(make_provider_node<FrameInfo>());
    graph.add_node(make_provider_node<BallFrameState>());
    graph.add_node(make_provider_node<PlayerControlState>());
    ASSERT_TRUE(graph.build_analysis_graph());
    // Five nodes are added above and eight are expected: GameplayState, PlayerFrameState and
    // FrameEventsState are read below without being added, so the build has to bring them in. A
    // change to what the nodes depend on can change this count.
    ASSERT_EQ(graph.node_count(), 8u);

    // Indexed by the numeric value of the phase. The summary line prints slots 1 to 4 as
    // countdown, awaiting kickoff touch, live and post-goal, so renumbering LivePlayPhase would
    // mislabel them.
    std::array<std::size_t, 5> phase_frames{};
    std::size_t frames = 0;
    std::size_t goal_records = 0;
    bool times_valid = true;  // every input time so far finite and not negative
    const Status walked = testing::walk_frame_inputs(
        *replay, *boot, [&](std::size_t i, const FrameInput& input, const FrameProcessor&) {
          const InputState inputs[] = {InputState::of(input)};
          const Status status = graph.evaluate_frame(inputs);
          EXPECT_TRUE(status) << "frame " << i << ": " << to_string(status.error());
          // ASSERT macros need a function returning void and this callback returns bool, so a
          // check that must end the frame is an EXPECT followed by a return of false.
          if (!status) return false;
          ++frames;
          const auto* info = testing::published_state<FrameInfo>(graph);
          const auto* gameplay = testing::published_state<GameplayState>(graph);
          const auto* ball = testing::published_state<BallFrameState>(graph);
          const auto* players = testing::published_state<PlayerFrameState>(graph);
          const auto* controls = testing::published_state<PlayerControlState>(graph);
          const auto* events = testing::published_state<FrameEventsState>(graph);
          const auto* live = testing::published_state<LivePlayState>(graph);
          const auto* vertical = testing::published_state<PlayerVerticalState>(graph);
          const bool all = info && gameplay && ball && players && controls && events && live && vertical;
          EXPECT_TRUE(all) << "frame " << i << ": a state is missing";
          // Everything below dereferences these pointers.
          if (!all) return false;

          EXPECT_EQ(info->frame_number, i);
          // The comparison alone turns down NaN but would let positive infinity through, hence
          // isfinite.
          EXPECT_TRUE(std::isfinite(info->time) && info->time >= 0.0f) << "frame " << i << ": time " << info->time;
          EXPECT_TRUE(std::isfinite(info->dt) && info->dt >= 0.0f) << "frame " << i << ": dt " << info->dt;
          // Once false this stays false for the rest of the replay. With input times 0.0, 0.1,
          // NaN, 0.2 only the first two frames are compared exactly; the last two still have to
          // pass the range checks above.
          times_valid = times_valid && std::isfinite(input.time) && input.time >= 0.0f;
          if (times_valid) {
            // Over sound times the header is the collection run's own.
            EXPECT_EQ(info->time, input.time) << "frame " << i;
            EXPECT_EQ(info->dt, input.dt) << "frame " << i;
          }

          // Scores come as a pair: both known or both absent.
          EXPECT_EQ(gameplay->team_zero_score.has_value(), gameplay->team_one_score.has_value()) << "frame " << i;
          // A frame without a game state code is accepted; one that has a code may carry only
          // these two.
          if (gameplay->game_state) {
            EXPECT_TRUE(*gameplay->game_state == kGameStateCodeCountdown ||
                        *gameplay->game_state == kGameStateCodePostGoal)
                << "frame " << i << ": code " << *gameplay->game_state;
          }
          EXPECT_EQ(ball->ball, input.ball) << "frame " << i;
          EXPECT_TRUE(*events == input.events) << "frame " << i;
          goal_records += events->goals.size();

          EXPECT_EQ(controls->players.size(), input.player_controls.size()) << "frame " << i;
          EXPECT_EQ(players->players.size(), input.players.size()) << "frame " << i;
          std::size_t bodies = 0;
          // Bounded by both sizes, because the size check above records a mismatch without
          // stopping, and indexing must stay in range then too.
          for (std::size_t k = 0; k < input.players.size() && k < players->players.size(); ++k) {
            const PlayerFrame& frame = players->players[k];
            EXPECT_EQ(frame.player_id, input.players[k].player_id) << "frame " << i;
            EXPECT_EQ(frame.rigid_body, input.players[k].rigid_body) << "frame " << i;
            EXPECT_TRUE(controls->players.contains(frame.player_id)) << "frame " << i;
            // A player without a body stays in the frame and needs a control entry, but no
            // vertical state.
            if (!frame.rigid_body) continue;
            ++bodies;
            const auto entry = vertical->players.find(frame.player_id);
            EXPECT_TRUE(entry != vertical->players.end()) << "frame " << i << ": a car with a body has no band";
          }
          // Every body was looked up above, so this upper bound rules out extra entries, such as
          // one kept for a player whose body is gone. With four players and three bodies, at most
          // three entries may exist.
          EXPECT_LE(vertical->players.size(), bodies) << "frame " << i;
          for (const auto& [player, band] : vertical->players) {
            // The band is worked out again from the stored height, so the two fields cannot drift
            // apart.
            EXPECT_EQ(band.height_band, height_band_of(band.height)) << "frame " << i;
          }

          EXPECT_NE(live->phase, LivePlayPhase::Inactive) << "frame " << i;
          EXPECT_EQ(live->is_live_play, live->phase == LivePlayPhase::Live) << "frame " << i;
          const auto code = static_cast<std::size_t>(live->phase);
          if (code < phase_frames.size()) ++phase_frames[code];
          return !::testing::Test::HasFailure();
        });
    ASSERT_TRUE(walked) << to_string(walked.error());
    // Failed EXPECTs inside the callback do not leave the test by themselves; this does, before
    // totals from a failing walk are judged.
    ASSERT_FALSE(HasFailure());
    // Catches a walk that reports success without having covered every network frame.
    EXPECT_EQ(frames, replay->network_frames->frames.size());
    EXPECT_GT(phase_frames[static_cast<std::size_t>(LivePlayPhase::Live)], 0u);
    // A match without goal records need not have a post-goal phase.
    if (goal_records > 0) {
      EXPECT_GT(phase_frames[static_cast<std::size_t>(LivePlayPhase::PostGoal)], 0u);
    }
    std::cout << path.filename().string() << ": " << frames << " frames, " << goal_records << " goals; countdown "
              << phase_frames[1] << ", awaiting kickoff touch " << phase_frames[2] << ", live " << phase_frames[3]
              << ", post-goal " << phase_frames[4] << "\n";
  }
}

}  // namespace
}  // namespace lumen_tally
