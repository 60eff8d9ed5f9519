// The timeline root nodes through the real graph over a shared replay, run
// the way the collection run drives it: the metadata handed over at the
// first frame and whenever the player list changes, every frame evaluated,
// then finish and one stats frame.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "processor/bootstrap.hpp"
#include "lumen_tally/processor/replay_meta.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/live_play.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "lumen_tally/stats/frames/stats_frame.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"
#include "collector/root_nodes.hpp"
#include "stats/nodes/module_stats.hpp"
#include "stats/nodes/stats_timeline_events.hpp"
#include "stats/nodes/timeline_frame.hpp"
#include "replay_walk.hpp"
#include "stats_frame_test_nodes.hpp"

namespace lumen_tally {
namespace {

namespace fs = std::filesystem;

// Drives the root nodes through one replay and compares the published snapshot with the graph's
// states after each frame. The walk's callback renews the metadata when the player list differs
// from the last one, evaluates the frame, then hands graph, metadata and index to
// check_timeline_frame. The graph is built before metadata is applied, and metadata is applied
// before the first evaluate. After the walk the nodes are finished, the same check runs once more,
// and a stats frame is compared with the timeline. The replay is 000b.replay if present, otherwise
// the first one listed; with none the test is skipped.
std::optional<fs::path> timeline_sample_replay() {
  const fs::path preferred = fs::path(CORVANE_REPLAY_DIR) / "000b.replay";
  if (fs::exists(preferred)) return preferred;
  const std::vector<fs::path> all = testing::replay_files(CORVANE_REPLAY_DIR);
  if (all.empty()) return std::nullopt;
  return all.front();
}

// Gives a borrowed pointer to the state the graph publishes under the type's id, or null when it
// has none, so callers test it before use.
template <class State>
const State* timeline_published(const AnalysisGraph& graph) {
  const std::optional<StateRef> ref = graph.find_state(state_type_id_v<State>);
  return ref ? ref->as<State>() : nullptr;
}

// Team zero first, then team one. The result is compared as a whole with the previous list, so a
// change of order alone also brings new metadata.
std::vector<trovine::PlayerId> current_players(const FrameProcessor& processor) {
  std::vector<trovine::PlayerId> players = processor.team_zero_players;
  players.insert(players.end(), processor.team_one_players.begin(), processor.team_one_players.end());
  return players;
}

// The snapshot of the frame just evaluated agrees with the states it was
// built from and with the metadata.
void check_timeline_frame(const AnalysisGraph& graph, const ReplayMeta& meta, std::size_t i) {
  const auto* timeline = timeline_published<StatsTimelineFrameState>(graph);
  const auto* info = timeline_published<FrameInfo>(graph);
  const auto* gameplay = timeline_published<GameplayState>(graph);
  const auto* live = timeline_published<LivePlayState>(graph);
  // A failed ASSERT returns from this helper only, not from the test; the walk's callback
  // therefore asks HasFailure afterwards.
  ASSERT_TRUE(timeline && info && gameplay && live) << "frame " << i << ": a state is missing";
  const ModuleRecords records = module_records(graph);
  ASSERT_TRUE(timeline->frame.has_value()) << "frame " << i;
  const StatsTimelineFrame& f = *timeline->frame;
  EXPECT_EQ(f.frame_info, *info) << "frame " << i;
  // During the walk the index comes from outside the graph, so a skipped or repeated frame shows
  // here. The call after finish passes the snapshot's own number, and this line then holds by
  // itself.
  EXPECT_EQ(f.frame_info.frame_number, i);
  EXPECT_EQ(f.game_state_phase, gameplay->game_state) << "frame " << i;
  EXPECT_EQ(f.game_state_time_remaining, gameplay->game_state_time_remaining) << "frame " << i;
  EXPECT_EQ(f.ball_has_been_hit, gameplay->ball_has_been_hit) << "frame " << i;
  EXPECT_EQ(f.live_play, live->is_live_play) << "frame " << i;
  EXPECT_EQ(f.live_play_phase, static_cast<std::uint8_t>(live->phase)) << "frame " << i;

  ASSERT_EQ(f.players.size(), meta.team_zero.size() + meta.team_one.size()) << "frame " << i;
  std::int64_t goals[2] = {0, 0};
  for (std::size_t k = 0; k < f.players.size(); ++k) {
    const TimelinePlayerFrame& p = f.players[k];
    // Players follow the metadata: with two in team zero and one in team one, k = 2 reads
    // team_one[0].
    const PlayerInfo& source = k < meta.team_zero.size() ? meta.team_zero[k] : meta.team_one[k - meta.team_zero.size()];
    EXPECT_EQ(p.player_id, source.remote_id) << "frame " << i;
    EXPECT_EQ(p.name, source.name) << "frame " << i;
    // Only the team zero part is checked for its flag, because a player in both lists is flagged
    // team zero in the team one part as well.
    if (k < meta.team_zero.size()) {
      EXPECT_TRUE(p.is_team_0) << "frame " << i;
    }
    const auto core = records.core_players.find(p.player_id);
    EXPECT_EQ(p.core, core != records.core_players.end() ? core->second : CorePlayerStats{}) << "frame " << i;
    const auto touch = records.touch.players.find(p.player_id);
    EXPECT_EQ(p.touch, touch != records.touch.players.end() ? touch->second : TouchStats{}) << "frame " << i;
    const auto fifty = records.fifty_fifty.players.find(p.player_id);
    EXPECT_EQ(p.fifty_fifty, fifty != records.fifty_fifty.players.end() ? fifty->second : FiftyFiftyPlayerStats{})
        << "frame " << i;
    const auto team = records.player_teams.find(p.player_id);
    if (core != records.core_players.end() && team != records.player_teams.end()) {
      // The side is taken from the calculators' records, not from the metadata list; index 0 is
      // team zero, which is where a true value goes.
      goals[team->second ? 0 : 1] += p.core.goals;
    }
  }
  // The node's records are those of a fresh build from the graph's states, in every map.
  std::vector<TimelinePlayerFrame> fresh;
  fill_timeline_player_frames(fresh, records, meta);
  EXPECT_TRUE(f.players == fresh) << "frame " << i;
  // Every player with records is in the metadata: the team sums are the players' sums.
  if (records.core_players.size() <= f.players.size()) {
    // With 7 core records against 6 listed players at least one record would be missing from the
    // goals added above, so the sums are compared only under this condition.
    EXPECT_EQ(f.team_zero.core.goals, goals[0]) << "frame " << i;
    EXPECT_EQ(f.team_one.core.goals, goals[1]) << "frame " << i;
  }
  EXPECT_EQ(f.team_zero.pass, records.pass.team_zero) << "frame " << i;
  // Each side's fifty-fifty view mirrors the other's.
  EXPECT_EQ(f.team_zero.fifty_fifty.wins, f.team_one.fifty_fifty.losses) << "frame " << i;
  EXPECT_EQ(f.team_zero.fifty_fifty.possession_after_count, f.team_one.fifty_fifty.opponent_possession_after_count)
      << "frame " << i;
  // The count has no side, so it is compared with the shared stats and not with a team's view.
  EXPECT_EQ(f.team_zero.fifty_fifty.count, records.fifty_fifty.stats.count) << "frame " << i;
  EXPECT_EQ(f.team_one.one_timer, records.one_timer.team_one) << "frame " << i;
}

TEST(TimelineReplays, RootNodesRunOverARealReplay) {
  const std::optional<fs::path> path = timeline_sample_replay();
  if (!path) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;
  SCOPED_TRACE(path->filename().string());
  std::string why;
  std::optional<trovine::ParsedReplay> replay = testing::decode_replay(*path, why);
  ASSERT_TRUE(replay.has_value()) << why;
  Result<FrameProcessor> boot = bootstrap_processor(*replay);
  ASSERT_TRUE(boot.has_value()) << to_string(boot.error());

  AnalysisGraph graph;
  graph.declare_input_state<FrameInput>();
  add_root_nodes(graph, RootNodeOptions{});

  // Unset means no metadata has been applied yet. An empty list is a different value, so the first
  // frame gets its metadata even when it has no players.
  std::optional<std::vector<trovine::PlayerId>> players;
  std::optional<ReplayMeta> current_meta;
  std::size_t frames = 0;
  std::size_t meta_updates = 0;
  const Status walked = testing::walk_frame_inputs(
      *replay, *boot, [&](std::size_t i, const FrameInput& input, const FrameProcessor& processor) {
        std::vector<trovine::PlayerId> now = current_players(processor);
        // The callback returns a bool, which rules out ASSERT macros in it; each fatal case is an
        // EXPECT followed by an explicit return.
        if (!players || *players != now) {
          Result<ReplayMeta> meta = build_replay_meta(processor);
          EXPECT_TRUE(meta.has_value());
          if (!meta) return false;
          EXPECT_TRUE(graph.build_analysis_graph());
          const Status applied = graph.apply_replay_meta(*meta);
          EXPECT_TRUE(applied) << to_string(applied.error());
          // Both are stored together once the metadata has been handed over, so current_meta is
          // set whenever a frame reaches the check below.
          players = std::move(now);
          current_meta = std::move(*meta);
          ++meta_updates;
        }
        const InputState inputs[] = {InputState::of(input)};
        const Status status = graph.evaluate_frame(inputs);
        // The streamed text is evaluated only when the expectation fails, so error() is not called
        // on a successful status.
        EXPECT_TRUE(status) << "frame " << i << ": " << to_string(status.error());
        if (!status) return false;
        ++frames;

        const auto* marker = timeline_published<StatsTimelineEventsState>(graph);
        EXPECT_TRUE(marker != nullptr && !marker->include_expected_goals) << "frame " << i;
        check_timeline_frame(graph, *current_meta, i);
        // Also sees failures recorded inside check_timeline_frame, so the first bad frame ends the
        // walk instead of repeating its message for the rest.
        return !::testing::Test::HasFailure();
      });
  ASSERT_TRUE(walked) << to_string(walked.error());
  ASSERT_FALSE(HasFailure());
  // A walk without frames would otherwise pass unnoticed, and current_meta, read again after
  // finish, would be unset.
  ASSERT_GT(frames, 0u);

  ASSERT_TRUE(graph.finish_nodes());

  // After finish the snapshot is the final states' one.
  const auto* timeline = timeline_published<StatsTimelineFrameState>(graph);
  ASSERT_TRUE(timeline != nullptr && timeline->frame.has_value());
  // The metadata is still that of the last change in the player list; finish brings none of its
  // own.
  check_timeline_frame(graph, *current_meta, timeline->frame->frame_info.frame_number);

  // The stats frame after the last frame: the final frame's values, and the
  // core frame agrees with the timeline's team records.
  const std::vector<std::string_view> names{"core", "dodge", "bump_goal"};
  Result<StatsFrame> snapshot = snapshot_stats_frame(names, graph);
  ASSERT_TRUE(snapshot.has_value()) << to_string(snapshot.error());
  const FrameInfo* info = timeline_published<FrameInfo>(graph);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(snapshot->frame_number, info->frame_number);
  EXPECT_EQ(snapshot->time, info->time);
  const LivePlayState* live = timeline_published<LivePlayState>(graph);
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(snapshot->live_play_phase, static_cast<std::uint8_t>(live->phase));
  EXPECT_EQ(snapshot->modules.size(), 3u);
  const Json& core = snapshot->modules.at("core");
  EXPECT_EQ(core["team_zero"]["goals"], timeline->frame->team_zero.core.goals);
  EXPECT_EQ(core["team_one"]["goals"], timeline->frame->team_one.core.goals);
  const ModuleRecords records = module_records(graph);
  EXPECT_EQ(core["player_stats"].size(), records.core_players.size());
  // Entries must ascend strictly by the debug text of their player id, which also rules out the
  // same player twice. The empty start value sorts before any non-empty text.
  std::string previous;
  for (const Json& entry : core["player_stats"]) {
    std::string text;
    for (const auto& [id, stats] : records.core_players) {
      // The entry holds the id as JSON, so the id itself is found by converting each record's key
      // the same way. An entry for a player without a core record leaves the text empty and fails
      // below.
      if (player_id_json(id) == entry["player_id"]) text = trovine::player_id_debug(id);
    }
    EXPECT_FALSE(text.empty());
    EXPECT_LT(previous, text);
    previous = text;
  }

  std::cout << path->filename().string() << ": " << frames << " frames, " << graph.node_count() << " nodes, "
            << meta_updates << " metadata updates, "
            << timeline->frame->players.size() << " players, " << records.core_players.size()
            << " with core records\n";
}

}  // namespace
}  // namespace lumen_tally
