// The stats_timeline_frame node and its records on hand-built states: the
// metadata requirement, the lookup order, what each part of the snapshot is
// copied or derived from, default records for players a module has not seen,
// and that a failed build keeps the previous snapshot.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/calculators/live_play.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/gameplay_state.hpp"
#include "lumen_tally/stats/frames/stats_frame.hpp"
#include "lumen_tally/stats/nodes/stats_projection.hpp"
#include "lumen_tally/stats/nodes/stats_timeline_frame.hpp"
#include "stats_frame_test_nodes.hpp"

namespace lumen_tally {
namespace {

using frame_test::error_text;

trovine::PlayerId tl_steam(std::uint64_t id) { return trovine::pid::Steam{id}; }

PlayerInfo tl_player(trovine::PlayerId id, std::string name) {
  PlayerInfo info;
  info.remote_id = std::move(id);
  info.name = std::move(name);
  return info;
}

std::string tl_missing(std::string_view path) {
  return "analysis node graph error: Missing state " + std::string(path) + " in analysis context";
}

class TimelineFrameNode : public ::testing::Test {
 protected:
  void SetUp() override {
    info.frame_number = 1200;
    info.time = 40.25f;
    info.dt = 0.0333f;
    info.seconds_remaining = 170;
    gameplay.game_state = kGameStateCodeCountdown;
    gameplay.game_state_time_remaining = 3;
    gameplay.ball_has_been_hit = false;
    live = LivePlayState{false, LivePlayPhase::KickoffCountdown};

    // Team zero: 1 and 2; team one: 3. Player 2 has no core record.
    meta.team_zero = {tl_player(tl_steam(1), "ann"), tl_player(tl_steam(2), "bo")};
    meta.team_one = {tl_player(tl_steam(3), "cy")};
    CorePlayerStats a;
    a.goals = 2;
    a.goal_timing.goal_times = {5.0f, 61.0f};
    CorePlayerStats c;
    c.goals = 1;
    c.saves = 4;
    projection.core_players = {{tl_steam(1), a}, {tl_steam(3), c}};
    projection.player_teams = {{tl_steam(1), true}, {tl_steam(3), false}};
    projection.pass.team_zero.completed_pass_count = 7;
    projection.pass.team_one.completed_pass_count = 2;
    projection.one_timer.team_one.count = 5;
    projection.pass.players[tl_steam(2)].received_pass_count = 3;
    projection.wall_aerial.players[tl_steam(3)].count = 1;
  }

  AnalysisContext full_context() const {
    AnalysisContext context;
    context.state_map_insert(state_type_id_v<FrameInfo>, StateRef::of(info));
    context.state_map_insert(state_type_id_v<GameplayState>, StateRef::of(gameplay));
    context.state_map_insert(state_type_id_v<LivePlayState>, StateRef::of(live));
    context.state_map_insert(state_type_id_v<StatsProjectionState>, StateRef::of(projection));
    return context;
  }
  const StatsTimelineFrameState& snapshot() const {
    const StatsTimelineFrameState* state = node->state().as<StatsTimelineFrameState>();
    EXPECT_NE(state, nullptr);
    static const StatsTimelineFrameState none;
    return state ? *state : none;
  }

  std::unique_ptr<AnalysisNode> node = make_stats_timeline_frame_node();
  FrameInfo info;
  GameplayState gameplay;
  LivePlayState live;
  StatsProjectionState projection;
  ReplayMeta meta;
};

TEST_F(TimelineFrameNode, IdentityAndDependencies) {
  EXPECT_EQ(node->name(), "stats_timeline_frame");
  EXPECT_EQ(node->state_type_name(),
            "lumen_tally::stats::analysis_graph::nodes::stats_timeline_frame::StatsTimelineFrameState");
  EXPECT_EQ(node->state().type_id(), node->state_type_id());
  EXPECT_TRUE(node->outputs().empty());
  std::vector<std::string_view> deps;
  for (const NodeDependency& d : node->dependencies()) {
    deps.push_back(d.state_type_name);
    EXPECT_NE(d.default_factory, nullptr) << d.state_type_name;
  }
  EXPECT_EQ(deps, (std::vector<std::string_view>{
                      "lumen_tally::stats::calculators::frame_components::FrameInfo",
                      "lumen_tally::stats::calculators::frame_components::GameplayState",
                      "lumen_tally::stats::calculators::live_play::LivePlayState",
                      "lumen_tally::stats::analysis_graph::nodes::stats_projection::StatsProjectionState"}));
  EXPECT_FALSE(snapshot().frame.has_value());
}

TEST_F(TimelineFrameNode, WithoutMetadataFailsBeforeAnyLookup) {
  const AnalysisContext empty;
  for (int pass = 0; pass < 2; ++pass) {
    const Status status = pass == 0 ? node->evaluate(empty) : node->finish(empty);
    ASSERT_FALSE(status);
    ASSERT_NE(status.error().get<error_kind::CallbackError>(), nullptr);
    EXPECT_EQ(error_text(status.error()), "missing ReplayMeta state while building timeline frame");
  }
  EXPECT_FALSE(snapshot().frame.has_value());
}

TEST_F(TimelineFrameNode, LooksUpFrameGameplayLivePlayThenProjection) {
  ASSERT_TRUE(node->on_replay_meta(meta));
  AnalysisContext context;
  EXPECT_EQ(error_text(node->evaluate(context).error()), tl_missing(state_type_name_v<FrameInfo>));
  context.state_map_insert(state_type_id_v<FrameInfo>, StateRef::of(info));
  EXPECT_EQ(error_text(node->evaluate(context).error()), tl_missing(state_type_name_v<GameplayState>));
  context.state_map_insert(state_type_id_v<GameplayState>, StateRef::of(gameplay));
  EXPECT_EQ(error_text(node->evaluate(context).error()), tl_missing(state_type_name_v<LivePlayState>));
  context.state_map_insert(state_type_id_v<LivePlayState>, StateRef::of(live));
  EXPECT_EQ(error_text(node->evaluate(context).error()), tl_missing(state_type_name_v<StatsProjectionState>));
  EXPECT_FALSE(snapshot().frame.has_value());
  context.state_map_insert(state_type_id_v<StatsProjectionState>, StateRef::of(projection));
  EXPECT_TRUE(node->evaluate(context));
  EXPECT_TRUE(snapshot().frame.has_value());
}

TEST_F(TimelineFrameNode, SnapshotCopiesTheFrameAndBuildsEveryRecord) {
  ASSERT_TRUE(node->on_replay_meta(meta));
  ASSERT_TRUE(node->evaluate(full_context()));
  ASSERT_TRUE(snapshot().frame.has_value());
  const StatsTimelineFrame& f = *snapshot().frame;
  EXPECT_EQ(f.frame_info, info);
  EXPECT_EQ(f.game_state_phase, 53u);
  EXPECT_EQ(f.game_state_time_remaining, 3);
  EXPECT_EQ(f.ball_has_been_hit, false);
  EXPECT_FALSE(f.live_play);
  EXPECT_EQ(f.live_play_phase, 1);

  // Teams: the core record summed from each team's players, the others copied from their own side.
  EXPECT_EQ(f.team_zero.core.goals, 2);
  EXPECT_EQ(f.team_zero.core.goal_timing.goal_times, (std::vector<float>{5.0f, 61.0f}));
  EXPECT_EQ(f.team_one.core.goals, 1);
  EXPECT_EQ(f.team_one.core.saves, 4);
  EXPECT_EQ(f.team_zero.pass.completed_pass_count, 7u);
  EXPECT_EQ(f.team_one.pass.completed_pass_count, 2u);
  EXPECT_EQ(f.team_zero.one_timer.count, 0u);
  EXPECT_EQ(f.team_one.one_timer.count, 5u);

  // Players: team zero in metadata order, then team one; unseen players get default records.
  ASSERT_EQ(f.players.size(), 3u);
  const std::vector<std::string> names{f.players[0].name, f.players[1].name, f.players[2].name};
  EXPECT_EQ(names, (std::vector<std::string>{"ann", "bo", "cy"}));
  EXPECT_EQ(f.players[0].player_id, tl_steam(1));
  EXPECT_TRUE(f.players[0].is_team_0);
  EXPECT_TRUE(f.players[1].is_team_0);
  EXPECT_FALSE(f.players[2].is_team_0);
  EXPECT_EQ(f.players[0].core.goals, 2);
  EXPECT_EQ(f.players[1].core, CorePlayerStats{});
  EXPECT_EQ(f.players[1].pass.received_pass_count, 3u);
  EXPECT_EQ(f.players[0].pass, PassPlayerStats{});
  EXPECT_EQ(f.players[2].wall_aerial.count, 1u);
  EXPECT_EQ(f.players[2].one_timer, OneTimerPlayerStats{});

  // A self-contained copy: the sources move on, the snapshot does not.
  const StatsTimelineFrame before = f;
  projection.core_players[tl_steam(1)].goal_timing.goal_times.push_back(90.0f);
  meta.team_zero[0].name = "changed";
  info.frame_number = 1;
  EXPECT_EQ(*snapshot().frame, before);

  // The next build sees the changes, in the team sums as in the player records.
  projection.core_players[tl_steam(3)].goals = 4;
  projection.player_teams[tl_steam(3)] = true;
  ASSERT_TRUE(node->evaluate(full_context()));
  const StatsTimelineFrame& next = *snapshot().frame;
  EXPECT_EQ(next.frame_info.frame_number, 1u);
  EXPECT_EQ(next.team_zero.core.goals, 6);
  EXPECT_EQ(next.team_zero.core.goal_timing.goal_times, (std::vector<float>{5.0f, 61.0f, 90.0f}));
  EXPECT_EQ(next.team_one.core.goals, 0);
  EXPECT_EQ(next.players[0].name, "ann");  // the metadata copy is the node's own
  EXPECT_EQ(next.players[2].core.goals, 4);
}

TEST_F(TimelineFrameNode, FailedBuildKeepsThePreviousSnapshotAndFinishRebuildsTheSame) {
  ASSERT_TRUE(node->on_replay_meta(meta));
  ASSERT_TRUE(node->evaluate(full_context()));
  const StatsTimelineFrame first = *snapshot().frame;

  AnalysisContext without_projection;
  without_projection.state_map_insert(state_type_id_v<FrameInfo>, StateRef::of(info));
  without_projection.state_map_insert(state_type_id_v<GameplayState>, StateRef::of(gameplay));
  without_projection.state_map_insert(state_type_id_v<LivePlayState>, StateRef::of(live));
  info.frame_number = 1201;
  EXPECT_FALSE(node->evaluate(without_projection));
  EXPECT_EQ(*snapshot().frame, first);

  // Builds in a row refill the same storage; each must hold the full frame.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(node->evaluate(full_context()));
    EXPECT_EQ(snapshot().frame->frame_info.frame_number, 1201u);
    EXPECT_EQ(snapshot().frame->players.size(), 3u);
  }
  const StatsTimelineFrame evaluated = *snapshot().frame;
  ASSERT_TRUE(node->finish(full_context()));
  EXPECT_EQ(*snapshot().frame, evaluated);
  ASSERT_TRUE(node->finish(full_context()));
  EXPECT_EQ(*snapshot().frame, evaluated);

  // New metadata replaces the old: fewer players, a shorter list.
  meta.team_zero.pop_back();
  ASSERT_TRUE(node->on_replay_meta(meta));
  ASSERT_TRUE(node->evaluate(full_context()));
  EXPECT_EQ(snapshot().frame->players.size(), 2u);
  ASSERT_TRUE(node->evaluate(full_context()));
  EXPECT_EQ(snapshot().frame->players.size(), 2u);
}

// The records are built on the first read after an evaluate, from the
// projection as it is then, and not again until the next evaluate; a failed
// evaluate first builds the pending snapshot, which then stays.
TEST_F(TimelineFrameNode, RecordsAreBuiltOnTheFirstReadAfterAnEvaluate) {
  ASSERT_TRUE(node->on_replay_meta(meta));
  ASSERT_TRUE(node->evaluate(full_context()));
  projection.pass.team_zero.completed_pass_count = 8;
  EXPECT_EQ(snapshot().frame->team_zero.pass.completed_pass_count, 8u);
  projection.pass.team_zero.completed_pass_count = 9;
  EXPECT_EQ(snapshot().frame->team_zero.pass.completed_pass_count, 8u);

  // Evaluates in a row: the last one's frame and the projection at the read.
  for (std::uint32_t count : {10u, 11u}) {
    info.frame_number += 1;
    projection.pass.team_zero.completed_pass_count = count;
    projection.wall_aerial.players[tl_steam(1)].count = count;
    ASSERT_TRUE(node->evaluate(full_context()));
  }
  const StatsTimelineFrame& latest = *snapshot().frame;
  EXPECT_EQ(latest.frame_info.frame_number, 1202u);
  EXPECT_EQ(latest.team_zero.pass.completed_pass_count, 11u);
  EXPECT_EQ(latest.players[0].wall_aerial.count, 11u);

  // A failed evaluate after an unread one: the snapshot of the successful
  // evaluate, the same as a node read right after it gives.
  std::unique_ptr<AnalysisNode> read_at_once = make_stats_timeline_frame_node();
  ASSERT_TRUE(read_at_once->on_replay_meta(meta));
  info.frame_number = 1300;
  projection.pass.team_zero.completed_pass_count = 12;
  ASSERT_TRUE(node->evaluate(full_context()));
  ASSERT_TRUE(read_at_once->evaluate(full_context()));
  const StatsTimelineFrame expected = *read_at_once->state().as<StatsTimelineFrameState>()->frame;
  AnalysisContext without_projection;
  without_projection.state_map_insert(state_type_id_v<FrameInfo>, StateRef::of(info));
  without_projection.state_map_insert(state_type_id_v<GameplayState>, StateRef::of(gameplay));
  without_projection.state_map_insert(state_type_id_v<LivePlayState>, StateRef::of(live));
  info.frame_number = 1301;
  EXPECT_FALSE(node->evaluate(without_projection));
  projection.pass.team_zero.completed_pass_count = 13;
  EXPECT_EQ(*snapshot().frame, expected);
  EXPECT_EQ(snapshot().frame->frame_info.frame_number, 1300u);
}

// Snapshot after snapshot, each player's records are what the projection
// holds then, as the maps gain players, change records in place, and lose
// players (a player left without a record has the default one).
TEST_F(TimelineFrameNode, PlayerRecordsFollowTheMapsAsTheyChange) {
  ASSERT_TRUE(node->on_replay_meta(meta));
  const auto expect_fresh = [&](const char* step) {
    ASSERT_TRUE(node->evaluate(full_context())) << step;
    std::vector<TimelinePlayerFrame> fresh;
    fill_timeline_player_frames(fresh, projection, meta);
    EXPECT_EQ(snapshot().frame->players, fresh) << step;
  };
  expect_fresh("first build");
  EXPECT_EQ(snapshot().frame->players[1].wall_aerial, WallAerialStats{});

  projection.wall_aerial.players[tl_steam(2)].count = 2;  // a player the map did not have
  projection.wall_aerial.players[tl_steam(3)].count = 5;  // a record changed in place
  projection.touch.players[tl_steam(1)].touch_count = 3;
  projection.touch.players[tl_steam(3)].touch_count = 1;
  projection.boost.player_stats[tl_steam(2)].amount_used = 12.5f;
  projection.movement.players[tl_steam(3)].total_distance = 40.0f;
  expect_fresh("players added");
  EXPECT_EQ(snapshot().frame->players[1].wall_aerial.count, 2u);
  EXPECT_EQ(snapshot().frame->players[2].wall_aerial.count, 5u);

  // A recount dropped player 1 and added player 2; player 3's record is a new one.
  projection.touch.players.erase(tl_steam(1));
  projection.touch.players.erase(tl_steam(3));
  projection.touch.players[tl_steam(2)].touch_count = 4;
  projection.touch.players[tl_steam(3)].touch_count = 6;
  projection.boost.player_stats.erase(tl_steam(2));
  projection.movement.players.erase(tl_steam(3));
  projection.movement.players[tl_steam(1)].total_distance = 8.0f;
  expect_fresh("players removed");
  const StatsTimelineFrame& f = *snapshot().frame;
  EXPECT_EQ(f.players[0].touch, TouchStats{});
  EXPECT_EQ(f.players[1].touch.touch_count, 4u);
  EXPECT_EQ(f.players[2].touch.touch_count, 6u);
  EXPECT_EQ(f.players[1].boost, BoostStats{});
  EXPECT_EQ(f.players[2].movement, MovementStats{});

  // Another metadata with the players in another order: each record is its own player's.
  std::swap(meta.team_zero[0], meta.team_zero[1]);
  ASSERT_TRUE(node->on_replay_meta(meta));
  expect_fresh("players reordered");
  EXPECT_EQ(snapshot().frame->players[0].touch.touch_count, 4u);
}

TEST_F(TimelineFrameNode, PlayerInBothTeamListsIsTeamZeroTwice) {
  meta.team_one.push_back(tl_player(tl_steam(1), "ann again"));
  ASSERT_TRUE(node->on_replay_meta(meta));
  ASSERT_TRUE(node->evaluate(full_context()));
  const StatsTimelineFrame& f = *snapshot().frame;
  ASSERT_EQ(f.players.size(), 4u);
  EXPECT_TRUE(f.players[0].is_team_0);
  EXPECT_EQ(f.players[3].player_id, tl_steam(1));
  EXPECT_TRUE(f.players[3].is_team_0);
  EXPECT_EQ(f.players[3].core, f.players[0].core);
}

TEST_F(TimelineFrameNode, BuildersWithoutPlayersOrProjection) {
  const AnalysisContext empty;
  const ReplayMeta no_players;
  Result<std::vector<TimelinePlayerFrame>> none = build_timeline_player_frames(empty, no_players);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  Result<std::vector<TimelinePlayerFrame>> players = build_timeline_player_frames(empty, meta);
  ASSERT_FALSE(players.has_value());
  EXPECT_EQ(error_text(players.error()), tl_missing(state_type_name_v<StatsProjectionState>));
  Result<TimelineTeamFrame> team = build_timeline_team_frame(empty, true);
  ASSERT_FALSE(team.has_value());
  EXPECT_EQ(error_text(team.error()), tl_missing(state_type_name_v<StatsProjectionState>));

  team = build_timeline_team_frame(full_context(), false);
  ASSERT_TRUE(team.has_value());
  EXPECT_EQ(team->pass.completed_pass_count, 2u);

  ASSERT_TRUE(node->on_replay_meta(no_players));
  ASSERT_TRUE(node->evaluate(full_context()));
  EXPECT_TRUE(snapshot().frame->players.empty());
  EXPECT_EQ(snapshot().frame->team_zero.core.goals, 2);
}

TEST(TimelineFrameComponents, EveryComponentIsAModuleWithRecords) {
  for (auto components : {timeline_team_components(), timeline_player_components()}) {
    ASSERT_FALSE(components.empty());
    std::set<std::string_view> seen;
    for (const TimelineComponent& c : components) {
      const std::optional<ModuleFrameForm> form = module_frame_form(c.module_name);
      ASSERT_TRUE(form.has_value()) << c.module_name;
      EXPECT_NE(*form, ModuleFrameForm::Empty) << c.module_name;
      EXPECT_TRUE(seen.insert(c.module_name).second) << c.module_name;
    }
    EXPECT_EQ(components.front().module_name, "core");
  }
}

}  // namespace
}  // namespace lumen_tally
