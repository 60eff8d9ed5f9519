// The expected-goals module over every shared replay: whatever the team sizes,
// a replay with live play gives threat values and touches with xG, the threat
// value of a team that scores is higher in the seconds before its goals than
// at random live frames, and the module's records agree with the calculator.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "lumen_tally/stats/calculators/expected_goals.hpp"
#include "lumen_tally/stats/calculators/threat_features.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/nodes/module_stats.hpp"
#include "replay_walk.hpp"

namespace lumen_tally::expected_goals_replays_test {
namespace {

namespace fs = std::filesystem;
using testing::published_state;

// The seconds before a goal over which the scoring team's value is averaged.
constexpr float kBeforeGoalSeconds = 3.0f;

struct XgValueSample {
  // Index 0 of the values is team zero and index 1 is team one, the order in which the goal marks
  // pick the scoring team below.
  float time = 0;
  float value[2] = {0, 0};
};

TEST(ExpectedGoalsReplays, EveryTeamSizeGetsXgAndTheScoringTeamsThreatRisesBeforeItsGoals) {
  const std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  // Without a corpus the test is skipped rather than failed, so it can run on machines that lack
  // the replays.
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;
  double before_goal_sum = 0, all_sum = 0;
  std::size_t before_goal_count = 0, all_count = 0, replays = 0, goals = 0;
  // Per larger team size of a replay's views: replays, and those with xG.
  std::map<std::size_t, std::pair<std::size_t, std::size_t>> by_size;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    const std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
    // A replay that cannot be decoded is left out and does not fail the test.
    if (!replay) continue;
    // The callbacks below fill these locals by reference. They belong to one replay and must
    // outlive the collect_stats() call.
    std::vector<XgValueSample> samples;
    std::vector<GoalMark> marks;
    std::map<std::size_t, std::size_t> view_sizes;
    std::size_t evaluated = 0;
    CollectOptions options;
    options.modules = {"expected_goals"};
    options.after_frame = [&](std::uint64_t, const AnalysisGraph& graph) {
      const auto* xg = published_state<ExpectedGoalsCalculator>(graph);
      const auto* info = published_state<FrameInfo>(graph);
      const auto* features = published_state<ThreatFeaturesState>(graph);
      // A frame counts only when it has both a threat value and a current view, so stoppages add
      // no sample.
      if (xg == nullptr || info == nullptr || features == nullptr || !xg->last_threat || !features->current) return;
      const float* view = features->current->data();
      // The views of both teams lie one after the other and the first is enough for both sizes.
      // Uneven teams count under the larger one: 2 v 1 goes to size 2.
      ++view_sizes[std::max(threat_view_team_size(view, true), threat_view_team_size(view, false))];
      samples.push_back(XgValueSample{info->time, {(*xg->last_threat)[0], (*xg->last_threat)[1]}});
    };
    options.on_finished = [&](const AnalysisGraph& graph) {
      const auto* xg = published_state<ExpectedGoalsCalculator>(graph);
      // A failed ASSERT leaves only this lambda; the test body goes on after collect_stats().
      ASSERT_TRUE(xg != nullptr);
      const ModuleRecords records = module_records(graph);
      marks = xg->goal_marks;
      // Tests whether xG is present, so a touch with an xG of zero counts as well.
      for (const XgTouchEvent& e : xg->touch_events) evaluated += e.xg ? 1 : 0;
      // The module's team records count the calculator's lists.
      const ExpectedGoalsGroup& group = records.expected_goals;
      std::uint32_t touches = 0, episodes = 0;
      for (const XgTouchEvent& e : xg->touch_events) touches += e.team_is_team_0 ? 1 : 0;
      for (const ThreatEpisode& e : xg->episodes) episodes += e.team_is_team_0 ? 1 : 0;
      // Each touch falls into exactly one of the two counts, so their sum must give the team's
      // touches.
      EXPECT_EQ(group.team_zero.evaluated_touch_count + group.team_zero.unavailable_touch_count, touches);
      EXPECT_EQ(group.team_zero.episode_count, episodes);
      EXPECT_EQ(group.team_zero.episode_count + group.team_one.episode_count, xg->episodes.size());
      for (const ThreatEpisode& e : xg->episodes) {
        EXPECT_LE(e.start_time, e.peak_time);
        EXPECT_LE(e.peak_time, e.end_time);
        // An episode opens only above this threshold, so its peak has to lie above it too.
        EXPECT_GT(e.peak_value, kThreatEpisodeOpenThreshold);
      }
    };
    auto metrics = collect_stats(*replay, options);
    ASSERT_TRUE(metrics) << metrics.error();
    EXPECT_TRUE(metrics->stats["modules"].contains("expected_goals"));
    if (samples.empty()) continue;  // no live play with both teams on the field
    ++replays;
    std::size_t size = 0, most = 0;
    // Picks the size seen on the most frames, so a short spell with a player missing does not
    // decide. With 100 frames at size 2 and 4000 at size 3 the replay counts as 3. On a tie the
    // smaller size stays, because the map is ascending and the comparison is strict.
    for (auto [s, frames] : view_sizes) {
      if (frames > most) std::tie(size, most) = std::pair{s, frames};
    }
    by_size[size].first += 1;
    by_size[size].second += evaluated > 0 ? 1 : 0;
    for (const XgValueSample& s : samples) {
      all_sum += static_cast<double>(s.value[0]) + s.value[1];
      // Both teams' values were added, so the mean is per team and frame.
      all_count += 2;
      for (const GoalMark& g : marks) {
        // For a goal at 100.0 s a sample at 97.5 s counts, while 96.9 s is too early and 100.1 s
        // too late. A frame shortly before two goals is counted once for each.
        if (s.time <= g.time && g.time - s.time <= kBeforeGoalSeconds) {
          before_goal_sum += s.value[g.team_is_team_0 ? 0 : 1];
          ++before_goal_count;
        }
      }
    }
    goals += marks.size();
  }
  if (replays == 0) GTEST_SKIP() << "no replay with live play in " << CORVANE_REPLAY_DIR;
  for (auto [size, counts] : by_size) {
    std::cout << size << " v " << size << ": " << counts.first << " replays, " << counts.second << " with xG\n";
    // One replay with xG is enough for a size; single replays may have none.
    EXPECT_GT(counts.second, 0u) << size << " v " << size;
  }
  // Guards the division below; all_count cannot be zero here, as each counted replay has samples.
  ASSERT_GT(before_goal_count, 0u);
  const double before_goal = before_goal_sum / static_cast<double>(before_goal_count);
  const double overall = all_sum / static_cast<double>(all_count);
  std::cout << "expected goals over " << replays << " replays, " << goals << " goals: mean V of the scoring team "
            << "in the " << kBeforeGoalSeconds << " s before its goals " << before_goal << " (" << before_goal_count
            << " frames); mean V at all live frames " << overall << " (" << all_count << " team frames)\n";
  // The overall mean includes the frames before goals and both teams, so the scoring team's mean
  // must stand out even against a figure that contains it.
  EXPECT_GT(before_goal, overall);
}

}  // namespace
}  // namespace lumen_tally::expected_goals_replays_test
