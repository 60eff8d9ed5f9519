// The match statistics over the shared replays: each player's goals, shots,
// saves, assists and score, accumulated from the node's scoreboard changes,
// equal the player's scoreboard entry in the replay header; and no goal is
// credited twice.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumen_tally/processor/bootstrap.hpp"
#include "lumen_tally/processor/replay_meta.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "lumen_tally/stats/calculators/core_scoreboard.hpp"
#include "lumen_tally/stats/calculators/match_stats.hpp"
#include "lumen_tally/stats/frame_input.hpp"
#include "replay_walk.hpp"
#include "trovine/header_property.hpp"

namespace lumen_tally {
namespace {

namespace fs = std::filesystem;

// Known differences between the header scoreboard and the replicated
// counters, with what the frames show. The scoreboard changes add up to the
// last replicated value of each counter, so every row is a header value that
// the network stream never carries.
struct KnownException {
  std::string_view file;
  std::string_view player;  // header "Name"
  std::string_view stat;    // "Goals", "Shots", "Saves", "Assists", "Score"
  std::string_view reason;
};
constexpr KnownException kKnownExceptions[] = {
    // The header lists the match's only goal at frame 405; the stream ends at
    // frame 404 (the recording stops as the ball crosses the line).
    {"16d5.replay", "Nadir", "Goals", "goal at frame 405, after the last network frame 404"},
    {"16d5.replay", "Nadir", "Score", "the goal's 50 points are not replicated before the stream ends (30 vs 80)"},
    // The header's seventh goal is at frame 11642, one past the last network
    // frame 11641; its scorer's and its assistant's counters never rise.
    {"42f2.replay", "xFaceMcMurphyx", "Goals", "seventh goal at frame 11642, after the last network frame"},
    {"42f2.replay", "xFaceMcMurphyx", "Score", "the seventh goal's 100 points are not replicated (416 vs 516)"},
    {"42f2.replay", "Schutzein", "Assists", "the assist of the seventh goal is not replicated"},
    {"42f2.replay", "Schutzein", "Score", "the seventh goal's assist points are not replicated (851 vs 901)"},
    // The last replicated Score counter is 100 below the header's, with no
    // counter update in the remaining frames (last at frame 8063 of 8136).
    {"2266.replay", "hunter^", "Score", "last replicated Score 790, header 890"},
    // Likewise: last Score update at frame 2566 of 2848, 600 against 700.
    {"524f.replay", "clockberg", "Score", "last replicated Score 600, header 700"},
};

bool is_known_exception(std::string_view file, std::string_view player, std::string_view stat) {
  for (const KnownException& e : kKnownExceptions) {
    if (e.file == file && e.player == player && e.stat == stat) return true;
  }
  return false;
}

std::optional<std::int32_t> stat_int(const PlayerStatsMap& stats, std::string_view key) {
  const auto it = stats.find(key);
  if (it == stats.end()) return std::nullopt;
  if (const auto* v = std::get_if<trovine::prop::Int>(&it->second.variant())) return v->value;
  return std::nullopt;
}

std::string stat_name(const PlayerStatsMap& stats) {
  const auto it = stats.find(std::string_view("Name"));
  if (it == stats.end()) return "?";
  if (const auto* v = std::get_if<trovine::prop::Str>(&it->second.variant())) return v->value;
  if (const auto* v = std::get_if<trovine::prop::Name>(&it->second.variant())) return v->value;
  return "?";
}

// A bot's header entry, found by its name.
std::optional<PlayerStatsMap> bot_entry(const trovine::ParsedReplay& replay, std::string_view name) {
  const auto* entries = trovine::property_array(replay.properties, "PlayerStats");
  if (!entries) return std::nullopt;
  for (const trovine::PropertyList& list : *entries) {
    if (trovine::property_bool(list, "bBot") != true || trovine::property_text(list, "Name") != name) continue;
    PlayerStatsMap map;
    for (const trovine::Property& p : list) map.insert_or_assign(p.key, p.value);
    return map;
  }
  return std::nullopt;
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

TEST(MatchStatsReplays, ScoreboardMatchesHeaderPlayerStats) {
  const std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;

  std::size_t checked_replays = 0;
  for (const fs::path& path : files) {
    const std::string file = path.filename().string();
    SCOPED_TRACE(file);
    std::string why;
    std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
    if (!replay) continue;  // the parser's own tests cover files that do not decode
    if (!header_holds_whole_score(*replay)) continue;
    Result<FrameProcessor> boot = bootstrap_processor(*replay);
    ASSERT_TRUE(boot.has_value()) << to_string(boot.error());

    AnalysisGraph graph;
    graph.declare_input_state<FrameInput>();
    graph.add_node(make_provider_node<MatchStatsCalculator>());
    ASSERT_TRUE(graph.build_analysis_graph());

    const Status walked = testing::walk_frame_inputs(*replay, *boot, [&](std::size_t i, const FrameInput& input,
                                                                          const FrameProcessor&) {
      const InputState inputs[] = {InputState::of(input)};
      const Status status = graph.evaluate_frame(inputs);
      EXPECT_TRUE(status) << "frame " << i << ": " << to_string(status.error());
      return static_cast<bool>(status);
    });
    ASSERT_TRUE(walked) << to_string(walked.error());
    ASSERT_TRUE(graph.finish_nodes());
    const std::optional<StateRef> ref = graph.find_state(state_type_id_v<MatchStatsCalculator>);
    ASSERT_TRUE(ref && ref->as<MatchStatsCalculator>());
    const MatchStatsCalculator& calc = *ref->as<MatchStatsCalculator>();

    PlayerMap<CorePlayerStats> players;
    for (const CorePlayerEvent& e : calc.player_events) apply_core_player_event(players[e.player], e);
    for (const CorePlayerGoalEvent& e : calc.player_goal_events) apply_core_player_goal_event(players[e.player], e);

    // Goals: one goal record per header goal inside the stream, each credited
    // once (a goals counter that rises before the goal event is decided must
    // not credit the goal a second time at the end).
    const auto* header_goals = trovine::property_array(replay->properties, "Goals");
    const std::size_t stream_frames = replay->network_frames->frames.size();
    std::size_t goal_count = 0;
    for (const trovine::PropertyList& goal : header_goals ? *header_goals : std::vector<trovine::PropertyList>{}) {
      const std::int32_t frame = trovine::property_int(goal, "frame").value_or(0);
      goal_count += frame >= 0 && static_cast<std::size_t>(frame) < stream_frames;
    }
    EXPECT_EQ(calc.goals.size(), goal_count);
    std::size_t goal_entries = 0;
    for (const MatchTimelineEvent& e : calc.timeline) goal_entries += e.kind == MatchTimelineEventKind::Goal;
    EXPECT_EQ(goal_entries, goal_count);

    Result<ReplayMeta> meta = build_replay_meta(*boot);
    ASSERT_TRUE(meta.has_value());
    std::size_t compared = 0;
    for (const std::vector<PlayerInfo>* team : {&meta->team_zero, &meta->team_one}) {
      for (const PlayerInfo& info : *team) {
        const std::optional<PlayerStatsMap> entry = info.stats ? info.stats : bot_entry(*replay, info.name);
        if (!entry) continue;  // no header entry: the player left before the end
        const std::string name = stat_name(*entry);
        const auto found = players.find(info.remote_id);
        const CorePlayerStats ours = found != players.end() ? found->second : CorePlayerStats{};
        const std::pair<std::string_view, std::int32_t> values[] = {
            {"Goals", ours.goals}, {"Shots", ours.shots}, {"Saves", ours.saves},
            {"Assists", ours.assists}, {"Score", ours.score}};
        for (const auto& [stat, value] : values) {
          const std::int32_t expected = stat_int(*entry, stat).value_or(0);
          if (is_known_exception(file, name, stat)) continue;
          EXPECT_EQ(value, expected) << name << " " << stat;
        }
        ++compared;
      }
    }
    EXPECT_GT(compared, 0u);
    ++checked_replays;
    std::cout << file << ": " << compared << " players, " << calc.goals.size() << " goals, "
              << calc.timeline.size() << " timeline entries, " << calc.player_events.size()
              << " scoreboard changes\n";
  }
  std::cout << checked_replays << " replays checked\n";
  EXPECT_GT(checked_replays, 0u);
}

}  // namespace
}  // namespace lumen_tally
