// The fifty-fifty and beaten-to-ball modules over every shared replay,
// through the collection run: the module objects hold the calculators'
// events, the fifty-fifty records add up (wins, losses and neutral outcomes
// to the contests; each player's side mirrors the other), every beaten
// player is counted in the whiff records, and the document names both
// modules.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/beaten_to_ball.hpp"
#include "stats/calculators/fifty_fifty.hpp"
#include "stats/nodes/module_stats.hpp"
#include "lumen_tally/stats/output/module_registry.hpp"
#include "replay_walk.hpp"

namespace lumen_tally::fifty_fifty_replays_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using testing::published_state;

// Runs the stats collection on each replay and compares three views of the same contests: the
// calculators' event lists, the per-player and per-team records, and the JSON modules. The checks
// on the live graph sit in the on_finished callback, which collect_stats calls with the finished
// graph; the document it returns is checked afterwards. This helper recounts from the raw events
// what the records should total, so a contest that is dropped, doubled or credited to the wrong
// side shows up as a difference.
void expect_records_add_up(const FiftyFiftyGroup& group, const std::vector<FiftyFiftyEvent>& events) {
  const FiftyFiftyStats& s = group.stats;
  EXPECT_EQ(s.count, events.size());
  EXPECT_EQ(s.team_zero_wins + s.team_one_wins + s.neutral_outcomes, s.count);
  EXPECT_EQ(s.kickoff_team_zero_wins + s.kickoff_team_one_wins + s.kickoff_neutral_outcomes, s.kickoff_count);
  EXPECT_EQ(s.team_zero_possession_after_count + s.team_one_possession_after_count + s.neutral_possession_after_count,
            s.count);
  // Sums over players. A contest adds one slot for each player it names, so it can count twice
  // here but once in the team totals.
  std::uint64_t slots = 0, wins = 0, losses = 0, neutral = 0, own_possession = 0;
  for (const auto& [player, r] : group.players) {
    EXPECT_EQ(r.wins + r.losses + r.neutral_outcomes, r.count);
    EXPECT_EQ(r.kickoff_wins + r.kickoff_losses + r.kickoff_neutral_outcomes, r.kickoff_count);
    EXPECT_LE(r.possession_after_count, r.count);
    slots += r.count;
    wins += r.wins;
    losses += r.losses;
    neutral += r.neutral_outcomes;
    own_possession += r.possession_after_count;
  }
  // Each contest names a player per side: one side's win is the other's loss.
  std::uint64_t expected_slots = 0, decided_pairs = 0, neutral_slots = 0, possession_slots = 0;
  for (const FiftyFiftyEvent& e : events) {
    const std::uint64_t present = (e.team_zero_player ? 1u : 0u) + (e.team_one_player ? 1u : 0u);
    expected_slots += present;
    // An empty winner is a neutral outcome for each named player, so a neutral contest with both
    // players adds 2.
    if (!e.winning_team_is_team_0) neutral_slots += present;
    if (e.winning_team_is_team_0 && present == 2) decided_pairs += 1;
    if (e.possession_team_is_team_0) {
      // Only the side that had the ball afterwards is credited, and only if its player is known. A
      // contest with no possession result adds nothing.
      possession_slots += *e.possession_team_is_team_0 ? (e.team_zero_player ? 1u : 0u) : (e.team_one_player ? 1u : 0u);
    }
  }
  EXPECT_EQ(slots, expected_slots);
  EXPECT_EQ(neutral, neutral_slots);
  // A lower bound, since a decided contest with one named player adds a win or a loss but not
  // both. One full contest plus one naming only the winner gives 2 wins, 1 loss and 1 decided
  // pair.
  EXPECT_GE(wins, decided_pairs);
  EXPECT_GE(losses, decided_pairs);
  EXPECT_EQ(wins + losses + neutral, slots);
  EXPECT_EQ(own_possession, possession_slots);
}

TEST(FiftyFiftyReplays, RecordsAddUpAndBothModulesReachTheDocument) {
  const std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;
  std::size_t replays = 0, contests = 0, beaten = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    const std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
    if (!replay) continue;  // files the parser rejects are the parser tests' business

    // Set by the callback and read after the run, to tell a callback that got its calculators from
    // one that never ran or stopped early.
    bool finished = false;
    CollectOptions options;
    options.on_finished = [&](const AnalysisGraph& graph) {
      const FiftyFiftyCalculator* fifty = published_state<FiftyFiftyCalculator>(graph);
      const BeatenToBallCalculator* beaten_calc = published_state<BeatenToBallCalculator>(graph);
      const ModuleRecords records = module_records(graph);
      // A failed ASSERT leaves only this lambda, not the test. The flag is set after both null
      // checks, so the check of it after the run ends the test in that case.
      ASSERT_NE(fifty, nullptr);
      ASSERT_NE(beaten_calc, nullptr);
      finished = true;
      expect_records_add_up(records.fifty_fifty, fifty->events);
      for (const FiftyFiftyEvent& e : fifty->events) {
        EXPECT_LE(e.start_frame, e.resolve_frame);
        EXPECT_LE(e.start_time, e.resolve_time);
      }
      std::uint64_t counted = 0;
      // Each event must be charged to one beaten player, so the counts over all players add up to
      // the length of the event list.
      for (const auto& [player, r] : records.whiff.players) counted += r.beaten_to_ball_count;
      EXPECT_EQ(counted, beaten_calc->events.size());
      for (const BeatenToBallEvent& e : beaten_calc->events) {
        EXPECT_NE(e.player, e.winner);
        EXPECT_TRUE(e.player_position.has_value());
        EXPECT_LE(e.distance_at_touch, beaten_to_ball_rule::kMaxDistance);
        EXPECT_GE(e.velocity_alignment, beaten_to_ball_rule::kMinAlignment);
      }

      const Result<Json> fifty_module = builtin_module_dispatch("fifty_fifty", graph);
      ASSERT_TRUE(fifty_module) << to_string(fifty_module.error());
      EXPECT_EQ((*fifty_module)["events"].size(), fifty->events.size());
      EXPECT_EQ((*fifty_module)["stats"]["count"], fifty->events.size());
      EXPECT_EQ((*fifty_module)["player_stats"].size(), records.fifty_fifty.players.size());
      // Pins the number of fields in a written event; adding or removing one in the module output
      // means changing this number too.
      for (const json& event : (*fifty_module)["events"]) EXPECT_EQ(event.size(), 19u);
      const Result<Json> beaten_module = builtin_module_dispatch("beaten_to_ball", graph);
      ASSERT_TRUE(beaten_module) << to_string(beaten_module.error());
      EXPECT_EQ((*beaten_module)["events"].size(), beaten_calc->events.size());
      contests += fifty->events.size();
      beaten += beaten_calc->events.size();
    };
    const auto metrics = collect_stats(*replay, options);
    if (!metrics) continue;  // replays without network frames and the like
    ASSERT_TRUE(finished);
    ++replays;
    const json& modules = metrics->stats["modules"];
    ASSERT_TRUE(modules.contains("fifty_fifty"));
    ASSERT_TRUE(modules.contains("beaten_to_ball"));
    // Repeats the outcome sum on the returned document, which shows that the numbers survive the
    // way from the records into the final JSON.
    EXPECT_EQ(modules["fifty_fifty"]["stats"]["count"].get<std::uint64_t>(),
              modules["fifty_fifty"]["stats"]["team_zero_wins"].get<std::uint64_t>() +
                  modules["fifty_fifty"]["stats"]["team_one_wins"].get<std::uint64_t>() +
                  modules["fifty_fifty"]["stats"]["neutral_outcomes"].get<std::uint64_t>());
  }
  // Files that fail to decode or collect are skipped above, so without these two checks a corpus
  // of unusable files would pass. Beaten-to-ball events are printed but not required.
  EXPECT_GT(replays, 0u);
  EXPECT_GT(contests, 0u);
  std::cout << "fifty-fifty replays: " << replays << " replays, " << contests << " contests, " << beaten
            << " beaten-to-ball events\n";
}

}  // namespace
}  // namespace lumen_tally::fifty_fifty_replays_test
