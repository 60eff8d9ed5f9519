// The match statistics over the shared replays (and the staged recordings in
// labelled/). Every player of the header's PlayerStats is one player of the
// analysis, by the header's name: listed once in the metadata and at most
// once in every per-player module, exactly once in the core module, whose
// final scoreboard is the header's, marked as such, with the members where
// the stream's counters differ named. The node's own scoreboard changes keep
// what the stream carries, and no goal is credited twice.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumen_tally/collector/collect_stats.hpp"
#include "processor/bootstrap.hpp"
#include "lumen_tally/processor/replay_meta.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/core_scoreboard.hpp"
#include "stats/calculators/match_stats.hpp"
#include "lumen_tally/stats/frame_input.hpp"
#include "replay_walk.hpp"
#include "trovine/header_property.hpp"
#include "trovine/json.hpp"

namespace lumen_tally {
namespace {

namespace fs = std::filesystem;
using trovine::Json;

std::vector<fs::path> corpus() {
  std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  for (fs::path& labelled : testing::replay_files(fs::path(CORVANE_REPLAY_DIR) / "labelled")) {
    files.push_back(std::move(labelled));
  }
  return files;
}

// Version 868.17 or later, and the header's Goals list accounts for both scores.
bool header_holds_whole_score(const trovine::ParsedReplay& replay) {
  if (replay.major_version != 868 || replay.minor_version < 17) return false;
  const auto* goals = trovine::property_array(replay.properties, "Goals");
  const std::int32_t zero = trovine::property_int(replay.properties, "Team0Score").value_or(0);
  const std::int32_t one = trovine::property_int(replay.properties, "Team1Score").value_or(0);
  const std::size_t listed = goals ? goals->size() : 0;
  return trovine::property_array(replay.properties, "PlayerStats") != nullptr &&
         listed == static_cast<std::size_t>(zero) + static_cast<std::size_t>(one);
}

// The scoreboard changes the stream carries, per player, from the node alone.
struct StreamRun {
  PlayerMap<CorePlayerStats> players;
  std::size_t goals = 0;
  std::size_t goal_entries = 0;
};

std::optional<StreamRun> run_match_stats(const trovine::ParsedReplay& replay) {
  Result<FrameProcessor> boot = bootstrap_processor(replay);
  EXPECT_TRUE(boot.has_value()) << to_string(boot.error());
  if (!boot) return std::nullopt;
  AnalysisGraph graph;
  graph.declare_input_state<FrameInput>();
  graph.add_node(make_provider_node<MatchStatsCalculator>());
  EXPECT_TRUE(graph.build_analysis_graph());
  const Status walked = testing::walk_frame_inputs(replay, *boot, [&](std::size_t i, const FrameInput& input,
                                                                       const FrameProcessor&) {
    const InputState inputs[] = {InputState::of(input)};
    const Status status = graph.evaluate_frame(inputs);
    EXPECT_TRUE(status) << "frame " << i << ": " << to_string(status.error());
    return static_cast<bool>(status);
  });
  EXPECT_TRUE(walked) << to_string(walked.error());
  if (!walked || !graph.finish_nodes()) return std::nullopt;
  const std::optional<StateRef> ref = graph.find_state(state_type_id_v<MatchStatsCalculator>);
  if (!ref || !ref->as<MatchStatsCalculator>()) return std::nullopt;
  const MatchStatsCalculator& calc = *ref->as<MatchStatsCalculator>();
  StreamRun run;
  for (const CorePlayerEvent& e : calc.player_events) apply_core_player_event(run.players[e.player], e);
  for (const CorePlayerGoalEvent& e : calc.player_goal_events) apply_core_player_goal_event(run.players[e.player], e);
  run.goals = calc.goals.size();
  for (const MatchTimelineEvent& e : calc.timeline) run.goal_entries += e.kind == MatchTimelineEventKind::Goal;
  return run;
}

TEST(MatchStatsReplays, EveryHeaderPlayerIsOnePlayerWithTheHeadersScoreboard) {
  const std::vector<fs::path> files = corpus();
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;

  std::size_t checked_replays = 0;
  for (const fs::path& path : files) {
    const std::string file = path.filename().string();
    SCOPED_TRACE(file);
    std::string why;
    std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
    if (!replay) continue;  // the parser's own tests cover files that do not decode
    const auto* entries = trovine::property_array(replay->properties, "PlayerStats");
    if (entries == nullptr) continue;
    // A recording without network frames has a scoreboard but no players.
    if (replay->network_frames->frames.empty()) continue;

    const std::optional<StreamRun> stream = run_match_stats(*replay);
    ASSERT_TRUE(stream);
    if (header_holds_whole_score(*replay)) {
      // One goal record per header goal (one the recording ends on comes
      // from the header), each credited once (a goals counter that rises
      // before the goal event is decided must not credit the goal a second
      // time at the end).
      const auto* header_goals = trovine::property_array(replay->properties, "Goals");
      const std::size_t goal_count = header_goals ? header_goals->size() : 0;
      EXPECT_EQ(stream->goals, goal_count);
      EXPECT_EQ(stream->goal_entries, goal_count);
    }

    auto metrics = collect_stats(*replay);
    ASSERT_TRUE(metrics.has_value()) << metrics.error();
    const Json& document = metrics->stats;
    std::vector<Json> listed;  // the metadata's players
    for (const char* team : {"team_zero", "team_one"}) {
      for (const Json& info : document["replay_meta"][team]) listed.push_back(info);
    }
    for (std::size_t i = 0; i < listed.size(); ++i) {
      for (std::size_t j = i + 1; j < listed.size(); ++j) {
        EXPECT_NE(listed[i]["remote_id"], listed[j]["remote_id"]) << listed[i]["name"];
      }
    }
    // No module lists a player twice.
    for (const auto& [module, value] : document["modules"].items()) {
      if (!value.is_object() || !value.contains("player_stats")) continue;
      const Json& players = value["player_stats"];
      for (std::size_t i = 0; i < players.size(); ++i) {
        for (std::size_t j = i + 1; j < players.size(); ++j) {
          EXPECT_NE(players[i]["player_id"], players[j]["player_id"]) << module;
        }
      }
    }

    const Json& core = document["modules"]["core"]["player_stats"];
    for (const trovine::PropertyList& entry : *entries) {
      const std::string name(trovine::property_text(entry, "Name").value_or("?"));
      SCOPED_TRACE(name);
      const Json header = trovine::property_list_to_json(entry);
      std::vector<const Json*> holders;
      for (const Json& info : listed) {
        if (info["stats"] == header) holders.push_back(&info);
      }
      ASSERT_EQ(holders.size(), 1u) << "header player held by " << holders.size() << " players";
      const Json& info = *holders.front();
      EXPECT_EQ(info["name"], name);
      const Json& id = info["remote_id"];

      std::vector<const Json*> records;
      for (const Json& record : core) {
        if (record["player_id"] == id) records.push_back(&record["stats"]);
      }
      ASSERT_EQ(records.size(), 1u);
      const Json& stats = *records.front();
      EXPECT_EQ(stats["scoreboard_source"], "header");
      const std::optional<trovine::PlayerId> player = [&]() -> std::optional<trovine::PlayerId> {
        for (const auto& [candidate, record] : stream->players) {
          if (trovine::player_id_to_json(candidate) == id) return candidate;
        }
        return std::nullopt;
      }();
      const CorePlayerStats streamed = player ? stream->players.at(*player) : CorePlayerStats{};
      const std::int32_t stream_values[] = {streamed.score, streamed.goals, streamed.assists, streamed.saves,
                                            streamed.shots};
      const char* header_keys[] = {"Score", "Goals", "Assists", "Saves", "Shots"};
      Json corrections = Json::array();
      for (std::size_t k = 0; k < kScoreboardMembers.size(); ++k) {
        const std::string member(kScoreboardMembers[k]);
        const std::int32_t expected = trovine::property_int(entry, header_keys[k]).value_or(0);
        EXPECT_EQ(stats[member], expected) << member;
        if (stream_values[k] != expected) {
          corrections.push_back(member);
          std::cout << file << ": " << name << " " << member << " stream " << stream_values[k] << ", header "
                    << expected << "\n";
        }
      }
      EXPECT_EQ(stats["header_corrections"], corrections);
    }
    ++checked_replays;
  }
  std::cout << checked_replays << " replays checked\n";
  EXPECT_GT(checked_replays, 0u);
}

}  // namespace
}  // namespace lumen_tally
