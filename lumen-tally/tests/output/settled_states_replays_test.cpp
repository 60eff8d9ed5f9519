// The timeline frame's records are built on the first read after an
// evaluate. Over the shared replays, two graphs take the same frames: one
// read at many frames, one read only after finish. Wherever read, the
// snapshot equals a fresh build from the module records of the graph's
// states then; after finish both snapshots are equal and every stats frame
// module agrees.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "processor/bootstrap.hpp"
#include "lumen_tally/processor/replay_meta.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/core_scoreboard.hpp"
#include "lumen_tally/stats/frames/stats_frame.hpp"
#include "collector/root_nodes.hpp"
#include "stats/nodes/module_stats.hpp"
#include "stats/nodes/timeline_frame.hpp"
#include "replay_walk.hpp"

namespace lumen_tally {
namespace {

namespace fs = std::filesystem;

using testing::published_state;

// Every frame of this replay is read; of the others, frames at uneven gaps.
constexpr const char* kEveryFrameReplay = "81d1.replay";
bool read_at(bool every_frame, std::size_t i) { return every_frame || i % 7 == 0 || i % 11 == 3; }

std::unique_ptr<AnalysisGraph> settled_graph() {
  auto graph = std::make_unique<AnalysisGraph>();
  graph->declare_input_state<FrameInput>();
  add_root_nodes(*graph, RootNodeOptions{});
  return graph;
}

// The snapshot as a build from the graph's module records now gives it.
void expect_fresh_build(const StatsTimelineFrame& frame, const AnalysisGraph& graph, const ReplayMeta& meta,
                        const std::string& where) {
  const ModuleRecords records = module_records(graph);
  for (const bool team_zero : {true, false}) {
    TimelineTeamFrame fresh;
    fill_timeline_team_frame(fresh, records, team_zero,
                             core_team_stats_from_players(records.core_players, records.player_teams, team_zero));
    EXPECT_TRUE((team_zero ? frame.team_zero : frame.team_one) == fresh) << where << ", team zero " << team_zero;
  }
  std::vector<TimelinePlayerFrame> players;
  fill_timeline_player_frames(players, records, meta);
  EXPECT_TRUE(frame.players == players) << where;
}

void run_replay(const fs::path& path) {
  SCOPED_TRACE(path.filename().string());
  const bool every_frame = path.filename() == kEveryFrameReplay;
  std::string why;
  std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
  ASSERT_TRUE(replay.has_value()) << why;
  Result<FrameProcessor> boot = bootstrap_processor(*replay);
  ASSERT_TRUE(boot.has_value()) << to_string(boot.error());

  // read at frames, read after finish only
  std::array<std::unique_ptr<AnalysisGraph>, 2> graphs{settled_graph(), settled_graph()};
  std::optional<std::vector<trovine::PlayerId>> players;
  std::optional<ReplayMeta> meta;
  std::size_t frames = 0;
  std::size_t compared = 0;
  const Status walked = testing::walk_frame_inputs(
      *replay, *boot, [&](std::size_t i, const FrameInput& input, const FrameProcessor& processor) {
        std::vector<trovine::PlayerId> now = processor.team_zero_players;
        now.insert(now.end(), processor.team_one_players.begin(), processor.team_one_players.end());
        if (!players || *players != now) {
          Result<ReplayMeta> built = build_replay_meta(processor);
          EXPECT_TRUE(built.has_value());
          if (!built) return false;
          for (auto& graph : graphs) {
            EXPECT_TRUE(graph->build_analysis_graph());
            EXPECT_TRUE(graph->apply_replay_meta(*built));
          }
          players = std::move(now);
          meta = std::move(*built);
        }
        const InputState inputs[] = {InputState::of(input)};
        for (auto& graph : graphs) {
          const Status status = graph->evaluate_frame(inputs);
          EXPECT_TRUE(status) << "frame " << i << ": " << to_string(status.error());
          if (!status) return false;
        }
        ++frames;
        if (!read_at(every_frame, i)) return true;
        ++compared;
        const auto* settled = published_state<StatsTimelineFrameState>(*graphs[0]);
        EXPECT_TRUE(settled && settled->frame) << "frame " << i;
        if (!settled || !settled->frame) return false;
        expect_fresh_build(*settled->frame, *graphs[0], *meta, "frame " + std::to_string(i));
        return !::testing::Test::HasFailure();
      });
  ASSERT_TRUE(walked) << to_string(walked.error());
  ASSERT_FALSE(::testing::Test::HasFailure());
  if (frames == 0) {
    std::cout << path.filename().string() << ": no frames with a time, nothing to compare\n";
    return;
  }
  EXPECT_GT(compared, 0u);

  for (auto& graph : graphs) ASSERT_TRUE(graph->finish_nodes());
  const auto* read = published_state<StatsTimelineFrameState>(*graphs[0]);
  ASSERT_TRUE(read != nullptr && read->frame.has_value());
  expect_fresh_build(*read->frame, *graphs[0], *meta, "after finish");
  const auto* unread = published_state<StatsTimelineFrameState>(*graphs[1]);
  ASSERT_NE(unread, nullptr);
  EXPECT_TRUE(*unread == *read) << "after finish";
  // Every module of the stats frame, from the finished states.
  for (const std::string_view name : module_frame_names()) {
    const Result<Json> expected = module_frame_stats_json(name, *graphs[0]);
    for (std::size_t g = 1; g < graphs.size(); ++g) {
      const Result<Json> got = module_frame_stats_json(name, *graphs[g]);
      ASSERT_EQ(got.has_value(), expected.has_value()) << name;
      if (expected) {
        EXPECT_EQ(*got, *expected) << name << ", graph " << g;
      } else {
        EXPECT_EQ(to_string(got.error()), to_string(expected.error())) << name;
      }
    }
  }
}

TEST(SettledStatesReplays, ReadOrNotTheSnapshotsEqualAFreshBuild) {
  const std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;
  for (const fs::path& path : files) {
    run_replay(path);
    if (::testing::Test::HasFatalFailure() || ::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace lumen_tally
