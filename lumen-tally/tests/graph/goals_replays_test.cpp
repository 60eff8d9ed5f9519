// Goals over every shared and labelled replay, through the collection run:
// on a recording that starts at its first kickoff, the goals each team scored
// (the core module's goal records) are the header's, and the scoreboard
// credits every one of them that has a scorer. The header's Team0Score and Team1Score are the
// reference where they agree with its own "Goals" list; where they do not
// (a mode whose goals are worth several points, a training session, a score
// that no goal of the list accounts for) the list, goal by goal, is. A
// header without a list has only its scores. The goals the recording ends on
// before the stream shows them come from the header, flagged as such, with
// the ball where it was last seen.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/kickoff.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/output/module_registry.hpp"
#include "stats/state_ids/gameplay_state.hpp"
#include "replay_walk.hpp"

namespace lumen_tally::goals_replays_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::published_state;

std::vector<fs::path> corpus() {
  std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  for (const fs::path& file : testing::replay_files(fs::path(CORVANE_REPLAY_DIR) / "labelled")) files.push_back(file);
  return files;
}

TEST(GoalsReplays, FullRecordingsHaveTheHeadersGoals) {
  const std::vector<fs::path> files = corpus();
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;
  std::size_t full = 0, from_header = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    const std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
    if (!replay || replay->network_frames->frames.empty()) continue;
    const std::size_t frames = replay->network_frames->frames.size();

    std::optional<std::uint64_t> first_kickoff;
    std::optional<trovine::RigidBody> last_ball;
    json core;
    CollectOptions options;
    options.after_frame = [&](std::uint64_t, const AnalysisGraph& graph) {
      const GameplayState* gameplay = published_state<GameplayState>(graph);
      const FrameInfo* info = published_state<FrameInfo>(graph);
      const BallFrameState* ball = published_state<BallFrameState>(graph);
      if (gameplay && info && !first_kickoff && kickoff_phase(*gameplay)) first_kickoff = info->frame_number;
      if (ball && ball->ball) last_ball = ball->ball;
    };
    options.on_finished = [&](const AnalysisGraph& graph) {
      if (Result<Json> written = builtin_module_dispatch("core", graph)) core = std::move(*written);
    };
    ASSERT_TRUE(collect_stats(*replay, options).has_value());
    ASSERT_TRUE(core.is_object());

    // Every goal the header knows: those its list places, those only its
    // scores tell of.
    const auto* list = trovine::property_array(replay->properties, "Goals");
    int listed[2] = {0, 0};
    std::uint64_t first_goal = UINT64_MAX;
    for (const trovine::PropertyList& goal : list ? *list : std::vector<trovine::PropertyList>{}) {
      ++listed[trovine::property_int(goal, "PlayerTeam").value_or(0) == 0 ? 0 : 1];
      first_goal = std::min<std::uint64_t>(first_goal, trovine::property_int(goal, "frame").value_or(0));
    }
    const int scores[2] = {trovine::property_int(replay->properties, "Team0Score").value_or(0),
                           trovine::property_int(replay->properties, "Team1Score").value_or(0)};
    const bool list_agrees = list != nullptr && listed[0] == scores[0] && listed[1] == scores[1];
    const int* expected = list == nullptr || list_agrees ? scores : listed;

    int goals[2] = {0, 0};
    int credited[2] = {0, 0};
    std::size_t flagged = 0;
    for (const json& goal : core["goal_context"]) {
      const int team = goal["scoring_team_is_team_0"].get<bool>() ? 0 : 1;
      ++goals[team];
      credited[team] += goal["scorer"].is_null() ? 0 : 1;
      if (!goal.contains("from_header")) continue;
      ++flagged;
      // The ball where the recording last showed it.
      ASSERT_TRUE(last_ball.has_value());
      EXPECT_FALSE(goal["ball_position"].is_null());
      EXPECT_GE(goal["frame"].get<std::uint64_t>() + 1, frames - 1) << "a goal the recording ends on";
    }
    from_header += flagged;

    const bool starts_at_kickoff = first_kickoff && *first_kickoff < 150 && first_goal > *first_kickoff;
    std::cout << path.filename().string() << ": " << goals[0] << "-" << goals[1] << ", header " << scores[0] << "-"
              << scores[1];
    if (list != nullptr && !list_agrees) std::cout << " (its Goals list " << listed[0] << "-" << listed[1] << ")";
    if (flagged > 0) std::cout << ", " << flagged << " from the header";
    if (credited[0] != goals[0] || credited[1] != goals[1]) {
      std::cout << ", " << goals[0] - credited[0] + goals[1] - credited[1] << " without a scorer";
    }
    std::cout << (starts_at_kickoff ? "" : ", starts after its first kickoff") << "\n";
    if (!starts_at_kickoff) continue;
    ++full;
    EXPECT_EQ(goals[0], expected[0]);
    EXPECT_EQ(goals[1], expected[1]);
    EXPECT_EQ(core["team_zero"]["goals"].get<int>(), credited[0]);
    EXPECT_EQ(core["team_one"]["goals"].get<int>(), credited[1]);
  }
  std::cout << "goals: " << full << " full recordings, " << from_header << " goals from the header\n";
}

}  // namespace
}  // namespace lumen_tally::goals_replays_test
