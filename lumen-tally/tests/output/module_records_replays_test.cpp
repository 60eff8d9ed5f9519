// The module records of the real graph over shared replays: after the
// finishing pass the core records hold exactly the match statistics'
// records, each folded once.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "processor/bootstrap.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/boost.hpp"
#include "stats/calculators/match_stats.hpp"
#include "stats/calculators/movement.hpp"
#include "lumen_tally/stats/frame_input.hpp"
#include "stats/nodes/mechanic_groups.hpp"
#include "stats/nodes/module_stats.hpp"
#include "stats/nodes/play_log.hpp"
#include "replay_walk.hpp"
#include "trovine/debug_text.hpp"

namespace lumen_tally::module_records_replays_test {
namespace {

namespace fs = std::filesystem;

// Matches of different eras with goals; the first files of the folder when
// none of them is there.
std::vector<fs::path> sample_replays() {
  std::vector<fs::path> out;
  // A name that is not in the folder is passed over, so the sample may hold fewer than three
  // replays.
  for (const char* name : {"000b.replay", "22ba.replay", "4050.replay"}) {
    const fs::path path = fs::path(CORVANE_REPLAY_DIR) / name;
    if (fs::exists(path)) out.push_back(path);
  }
  const std::vector<fs::path> all = testing::replay_files(CORVANE_REPLAY_DIR);
  for (std::size_t i = 0; out.empty() && i < all.size() && i < 3; ++i) out.push_back(all[i]);
  return out;
}

// Gives null when the graph holds no state of this type. The result points at state reached
// through the graph, so use it only while the graph is alive.
template <class State>
const State* published(const AnalysisGraph& graph) {
  const std::optional<StateRef> ref = graph.find_state(state_type_id_v<State>);
  return ref ? ref->as<State>() : nullptr;
}

// Runs the play log's and the match statistics' graph over the replay, calling `after_frame(i)`
// after each evaluate, then the finishing pass.
template <class AfterFrame>
void run_play_log_graph(const fs::path& path, AnalysisGraph& graph, AfterFrame&& after_frame) {
  // The ASSERT macros below return from this function alone, so a caller has to check
  // HasFatalFailure before it uses the graph.
  std::string why;
  std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
  ASSERT_TRUE(replay.has_value()) << why;
  Result<FrameProcessor> boot = bootstrap_processor(*replay);
  ASSERT_TRUE(boot.has_value()) << to_string(boot.error());
  // The input state and both nodes are registered before the graph is built, and the build comes
  // before the first frame is evaluated.
  graph.declare_input_state<FrameInput>();
  graph.add_node(make_play_log_node());
  graph.add_node(make_provider_node<MatchStatsCalculator>());
  ASSERT_TRUE(graph.build_analysis_graph());
  const Status walked = testing::walk_frame_inputs(
      *replay, *boot, [&](std::size_t i, const FrameInput& input, const FrameProcessor&) {
        const InputState inputs[] = {InputState::of(input)};
        const Status status = graph.evaluate_frame(inputs);
        // The streamed text is evaluated only when the check fails, so error() is not read from a
        // successful status.
        EXPECT_TRUE(status) << "frame " << i << ": " << to_string(status.error());
        if (status) after_frame(i);
        // The callback reports whether the frame succeeded; after_frame has run only if it did.
        return static_cast<bool>(status);
      });
  ASSERT_TRUE(walked) << to_string(walked.error());
  const Status finished = graph.finish_nodes();
  ASSERT_TRUE(finished) << to_string(finished.error());
}

// The figures compared, per player debug text.
struct Totals {
  // Signed, because the scoreboard changes are deltas and can be negative; the figures on the next
  // line only count upwards.
  std::int64_t score = 0, goals = 0, assists = 0, saves = 0, shots = 0;
  std::uint64_t goal_times = 0, air_times = 0, last_defender = 0;
  bool team_zero = false;
  friend bool operator==(const Totals&, const Totals&) = default;
};

// Lets the test framework print readable figures when the two maps differ.
std::ostream& operator<<(std::ostream& os, const Totals& t) {
  return os << "{score " << t.score << ", goals " << t.goals << ", assists " << t.assists << ", saves " << t.saves
            << ", shots " << t.shots << ", goal times " << t.goal_times << ", air times " << t.air_times
            << ", last defender " << t.last_defender << ", team zero " << t.team_zero << "}";
}

TEST(ModuleRecordsReplays, CoreRecordsHoldTheMatchStatisticsRecords) {
  const std::vector<fs::path> files = sample_replays();
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;

  std::size_t replays_with_goals = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    AnalysisGraph graph;
    run_play_log_graph(path, graph, [](std::size_t) {});
    // Without this the test would go on to read a graph whose run broke off partway.
    if (HasFatalFailure()) return;

    const auto* match_stats = published<MatchStatsCalculator>(graph);
    ASSERT_NE(match_stats, nullptr);
    const ModuleRecords records = module_records(graph);

    // The expected side is summed here straight from the event lists, independently of the fold
    // that makes the module records. Indexing starts a player at zero on the first event.
    std::map<std::string, Totals> want;
    for (const CorePlayerEvent& e : match_stats->player_events) {
      Totals& t = want[trovine::debug_string(e.player)];
      t.score += e.score_delta;
      t.goals += e.goals_delta;
      t.assists += e.assists_delta;
      t.saves += e.saves_delta;
      t.shots += e.shots_delta;
      // Overwritten by each event, so the team of the player's latest one remains.
      t.team_zero = e.is_team_0;
    }
    // Goal involvements come after the scoreboard changes, so their team
    // is the one that stays.
    for (const CorePlayerGoalEvent& g : match_stats->player_goal_events) {
      Totals& t = want[trovine::debug_string(g.player)];
      // Adds 1 when the goal has a time and 0 when it has none, to match the length of the
      // record's list of goal times.
      t.goal_times += g.time_after_kickoff.has_value();
      t.air_times += g.ball_air_time_before_goal.has_value();
      t.last_defender += g.goal_conceded_while_last_defender;
      t.team_zero = g.is_team_0;
    }

    std::map<std::string, Totals> got;
    for (const auto& [player, s] : records.core_players) {
      Totals& t = got[trovine::debug_string(player)];
      t.score = s.score;
      t.goals = s.goals;
      t.assists = s.assists;
      t.saves = s.saves;
      t.shots = s.shots;
      // Only the number of stored times is compared, not their values.
      t.goal_times = s.goal_timing.goal_times.size();
      t.air_times = s.goal_air_time.goal_ball_air_times.size();
      t.last_defender = s.goals_conceded_while_last_defender;
      const auto team = records.player_teams.find(player);
      // Stops the test before the next line would dereference an end iterator.
      ASSERT_NE(team, records.player_teams.end()) << trovine::debug_string(player);
      t.team_zero = team->second;
    }
    // Every core player was found in player_teams above, so equal sizes mean that the two maps
    // hold exactly the same players.
    EXPECT_EQ(records.player_teams.size(), records.core_players.size());
    // Two empty maps would compare equal, so this keeps a replay without any events from passing
    // unnoticed.
    EXPECT_FALSE(want.empty());
    // Whole maps are compared, so a player present on one side only fails as surely as a wrong
    // figure.
    EXPECT_EQ(got, want);
    if (!match_stats->player_goal_events.empty()) ++replays_with_goals;
  }
  // At least one sample must have goal involvements; otherwise the goal time, air time and last
  // defender figures would have been compared only as zeros.
  EXPECT_GT(replays_with_goals, 0u) << "no sample replay had a goal involvement";
}

}  // namespace
}  // namespace lumen_tally::module_records_replays_test
