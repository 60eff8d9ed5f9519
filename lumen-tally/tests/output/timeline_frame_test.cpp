// The stats_timeline_frame node and its records on hand-built states: the
// metadata requirement, the lookup order, what each part of the snapshot is
// copied or derived from (the module records of the calculators' states),
// default records for players a module has not seen, and that a failed build
// keeps the previous snapshot.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/boost.hpp"
#include "stats/calculators/bump.hpp"
#include "stats/calculators/demo.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/match_stats.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "lumen_tally/stats/frames/stats_frame.hpp"
#include "stats/nodes/module_stats.hpp"
#include "stats/nodes/stats_timeline_frame.hpp"
#include "lumen_tally/stats/state_ids/expected_goals_calculator.hpp"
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

CorePlayerEvent tl_scoreboard(std::uint64_t id, bool team_zero, std::int32_t goals, std::int32_t saves) {
  CorePlayerEvent e;
  e.player = tl_steam(id);
  e.is_team_0 = team_zero;
  e.goals_delta = goals;
  e.saves_delta = saves;
  return e;
}

CorePlayerGoalEvent tl_goal(std::uint64_t id, bool team_zero, float time_after_kickoff) {
  CorePlayerGoalEvent g;
  g.player = tl_steam(id);
  g.is_team_0 = team_zero;
  g.scoring_team_is_team_0 = team_zero;
  g.time_after_kickoff = time_after_kickoff;
  return g;
}

BumpEvent tl_bump(std::uint64_t from, std::uint64_t to, bool from_team_zero) {
  BumpEvent e;
  e.initiator = tl_steam(from);
  e.victim = tl_steam(to);
  e.initiator_is_team_0 = from_team_zero;
  return e;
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
    match_stats.player_events = {tl_scoreboard(1, true, 2, 0), tl_scoreboard(3, false, 1, 4)};
    match_stats.player_goal_events = {tl_goal(1, true, 61.0f), tl_goal(1, true, 5.0f)};
    // Team zero bumps twice (1 on 3), team one once (3 on 2); 3 demolishes 1.
    bump.events = {tl_bump(1, 3, true), tl_bump(1, 3, true), tl_bump(3, 2, false)};
    DemolitionEvent demolition;
    demolition.attacker = tl_steam(3);
    demolition.victim = tl_steam(1);
    demolition.attacker_is_team_0 = false;
    demo.events = {demolition};
  }

  // The frame states and the calculators; without `live_play` the build fails.
  AnalysisContext full_context(bool live_play = true) const {
    AnalysisContext context;
    context.state_map_insert(state_type_id_v<FrameInfo>, StateRef::of(info));
    context.state_map_insert(state_type_id_v<GameplayState>, StateRef::of(gameplay));
    if (live_play) context.state_map_insert(state_type_id_v<LivePlayState>, StateRef::of(live));
    context.state_map_insert(state_type_id_v<MatchStatsCalculator>, StateRef::of(match_stats));
    context.state_map_insert(state_type_id_v<BumpCalculator>, StateRef::of(bump));
    context.state_map_insert(state_type_id_v<DemoCalculator>, StateRef::of(demo));
    context.state_map_insert(state_type_id_v<BoostCalculator>, StateRef::of(boost));
    return context;
  }
  const StatsTimelineFrameState& snapshot() const {
    const StatsTimelineFrameState* state = node->state().as<StatsTimelineFrameState>();
    EXPECT_NE(state, nullptr);
    static const StatsTimelineFrameState none;
    return state ? *state : none;
  }

  std::unique_ptr<AnalysisNode> node = make_stats_timeline_frame_node(false);
  FrameInfo info;
  GameplayState gameplay;
  LivePlayState live;
  MatchStatsCalculator match_stats;
  BumpCalculator bump;
  DemoCalculator demo;
  BoostCalculator boost;
  ReplayMeta meta;
};

TEST_F(TimelineFrameNode, IdentityAndDependencies) {
  EXPECT_EQ(node->name(), "stats_timeline_frame");
  EXPECT_EQ(node->state().type_id(), node->state_type_id());
  EXPECT_TRUE(node->outputs().empty());
  // The frame states first (the lookup order), then the records' sources;
  // every one with a provider the graph can make.
  const auto names_of = [](const AnalysisNode& n) {
    std::vector<std::string_view> deps;
    for (const NodeDependency& d : n.dependencies()) {
      deps.push_back(d.state_type_name);
      EXPECT_NE(d.default_factory, nullptr) << d.state_type_name;
    }
    return deps;
  };
  const std::vector<std::string_view> deps = names_of(*node);
  ASSERT_GE(deps.size(), 3u);
  EXPECT_EQ(std::vector<std::string_view>(deps.begin(), deps.begin() + 3),
            (std::vector<std::string_view>{state_type_name_v<FrameInfo>, state_type_name_v<GameplayState>,
                                           state_type_name_v<LivePlayState>}));
  for (const NodeDependency& source : module_stats_dependencies()) {
    EXPECT_NE(std::find(deps.begin(), deps.end(), source.state_type_name), deps.end()) << source.state_type_name;
  }
  // Expected goals only when asked for.
  const std::string_view xg = state_type_name_v<ExpectedGoalsCalculator>;
  EXPECT_EQ(std::find(deps.begin(), deps.end(), xg), deps.end());
  const std::vector<std::string_view> with_xg = names_of(*make_stats_timeline_frame_node(true));
  EXPECT_NE(std::find(with_xg.begin(), with_xg.end(), xg), with_xg.end());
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

// The frame states are required; the records' sources are not (a module
// whose calculator the graph lacks has empty records).
TEST_F(TimelineFrameNode, LooksUpFrameGameplayThenLivePlay) {
  ASSERT_TRUE(node->on_replay_meta(meta));
  AnalysisContext context;
  EXPECT_EQ(error_text(node->evaluate(context).error()), tl_missing(state_type_name_v<FrameInfo>));
  context.state_map_insert(state_type_id_v<FrameInfo>, StateRef::of(info));
  EXPECT_EQ(error_text(node->evaluate(context).error()), tl_missing(state_type_name_v<GameplayState>));
  context.state_map_insert(state_type_id_v<GameplayState>, StateRef::of(gameplay));
  EXPECT_EQ(error_text(node->evaluate(context).error()), tl_missing(state_type_name_v<LivePlayState>));
  EXPECT_FALSE(snapshot().frame.has_value());
  context.state_map_insert(state_type_id_v<LivePlayState>, StateRef::of(live));
  EXPECT_TRUE(node->evaluate(context));
  ASSERT_TRUE(snapshot().frame.has_value());
  EXPECT_EQ(snapshot().frame->players.size(), 3u);
  EXPECT_EQ(snapshot().frame->players[0].core, CorePlayerStats{});
  // A source that joins the context later is found by the next build.
  context.state_map_insert(state_type_id_v<MatchStatsCalculator>, StateRef::of(match_stats));
  EXPECT_TRUE(node->evaluate(context));
  EXPECT_EQ(snapshot().frame->players[0].core.goals, 2);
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

  // Teams: the core record summed from each team's players, the others from their own side.
  EXPECT_EQ(f.team_zero.core.goals, 2);
  EXPECT_EQ(f.team_zero.core.goal_timing.goal_times, (std::vector<float>{5.0f, 61.0f}));
  EXPECT_EQ(f.team_one.core.goals, 1);
  EXPECT_EQ(f.team_one.core.saves, 4);
  EXPECT_EQ(f.team_zero.bump.bumps_inflicted, 2u);
  EXPECT_EQ(f.team_one.bump.bumps_inflicted, 1u);
  EXPECT_EQ(f.team_zero.demo.demos_inflicted, 0u);
  EXPECT_EQ(f.team_one.demo.demos_inflicted, 1u);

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
  EXPECT_EQ(f.players[1].bump.bumps_taken, 1u);
  EXPECT_EQ(f.players[2].bump.bumps_taken, 2u);
  EXPECT_EQ(f.players[0].demo.demos_taken, 1u);
  EXPECT_EQ(f.players[1].demo, DemoPlayerStats{});

  // A self-contained copy: the sources move on, the snapshot does not.
  const StatsTimelineFrame before = f;
  match_stats.player_goal_events.push_back(tl_goal(1, true, 90.0f));
  meta.team_zero[0].name = "changed";
  info.frame_number = 1;
  EXPECT_EQ(*snapshot().frame, before);

  // The next build sees the changes, in the team sums as in the player
  // records; a player's team is that of their latest record.
  match_stats.player_events.push_back(tl_scoreboard(3, true, 3, 0));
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

  info.frame_number = 1201;
  EXPECT_FALSE(node->evaluate(full_context(false)));
  EXPECT_EQ(*snapshot().frame, first);

  // Builds in a row refill the same storage; each must hold the full frame.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(node->evaluate(full_context()));
    EXPECT_EQ(snapshot().frame->frame_info.frame_number, 1201u);
    EXPECT_EQ(snapshot().frame->players.size(), 3u);
    EXPECT_EQ(snapshot().frame->team_zero.bump.bumps_inflicted, 2u);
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
// calculators as they are then, and not again until the next evaluate; a
// failed evaluate first builds the pending snapshot, which then stays.
TEST_F(TimelineFrameNode, RecordsAreBuiltOnTheFirstReadAfterAnEvaluate) {
  ASSERT_TRUE(node->on_replay_meta(meta));
  ASSERT_TRUE(node->evaluate(full_context()));
  bump.events.push_back(tl_bump(2, 3, true));
  EXPECT_EQ(snapshot().frame->team_zero.bump.bumps_inflicted, 3u);
  bump.events.push_back(tl_bump(2, 3, true));
  EXPECT_EQ(snapshot().frame->team_zero.bump.bumps_inflicted, 3u);

  // Evaluates in a row: the last one's frame and the calculators at the read.
  for (int i = 0; i < 2; ++i) {
    info.frame_number += 1;
    bump.events.push_back(tl_bump(1, 3, true));
    ASSERT_TRUE(node->evaluate(full_context()));
  }
  const StatsTimelineFrame& latest = *snapshot().frame;
  EXPECT_EQ(latest.frame_info.frame_number, 1202u);
  EXPECT_EQ(latest.team_zero.bump.bumps_inflicted, 6u);
  EXPECT_EQ(latest.players[0].bump.bumps_inflicted, 4u);

  // A failed evaluate after an unread one: the snapshot of the successful
  // evaluate, the same as a node read right after it gives.
  std::unique_ptr<AnalysisNode> read_at_once = make_stats_timeline_frame_node(false);
  ASSERT_TRUE(read_at_once->on_replay_meta(meta));
  info.frame_number = 1300;
  bump.events.push_back(tl_bump(1, 3, true));
  ASSERT_TRUE(node->evaluate(full_context()));
  ASSERT_TRUE(read_at_once->evaluate(full_context()));
  const StatsTimelineFrame expected = *read_at_once->state().as<StatsTimelineFrameState>()->frame;
  info.frame_number = 1301;
  EXPECT_FALSE(node->evaluate(full_context(false)));
  bump.events.push_back(tl_bump(1, 3, true));
  EXPECT_EQ(*snapshot().frame, expected);
  EXPECT_EQ(snapshot().frame->frame_info.frame_number, 1300u);
}

// Snapshot after snapshot, each player's records are what the calculators
// give then, as the maps gain players, change records in place, and lose
// players (a player left without a record has the default one).
TEST_F(TimelineFrameNode, PlayerRecordsFollowTheMapsAsTheyChange) {
  ASSERT_TRUE(node->on_replay_meta(meta));
  const auto expect_fresh = [&](const char* step) {
    ASSERT_TRUE(node->evaluate(full_context())) << step;
    std::vector<TimelinePlayerFrame> fresh;
    fill_timeline_player_frames(fresh, module_records(module_stats_sources(full_context())), meta);
    EXPECT_EQ(snapshot().frame->players, fresh) << step;
  };
  expect_fresh("first build");
  EXPECT_EQ(snapshot().frame->players[1].bump.bumps_inflicted, 0u);

  bump.events.push_back(tl_bump(2, 1, true));  // a player the map did not have as initiator
  bump.events.push_back(tl_bump(3, 2, false));  // a record changed in place
  boost.stats.player_stats[tl_steam(2)].amount_used = 12.5f;
  expect_fresh("players added");
  EXPECT_EQ(snapshot().frame->players[1].bump.bumps_inflicted, 1u);
  EXPECT_EQ(snapshot().frame->players[2].bump.bumps_inflicted, 2u);
  EXPECT_EQ(snapshot().frame->players[1].boost.amount_used, 12.5f);

  // The lists lose events: player 3's records are new ones, player 1 has none.
  bump.events = {tl_bump(3, 2, false)};
  demo.events.clear();
  boost.stats.player_stats.erase(tl_steam(2));
  boost.stats.player_stats[tl_steam(1)].amount_used = 3.0f;
  expect_fresh("players removed");
  const StatsTimelineFrame& f = *snapshot().frame;
  EXPECT_EQ(f.players[0].bump, BumpPlayerStats{});
  EXPECT_EQ(f.players[1].bump.bumps_taken, 1u);
  EXPECT_EQ(f.players[2].bump.bumps_inflicted, 1u);
  EXPECT_EQ(f.players[2].bump.bumps_taken, 0u);
  EXPECT_EQ(f.players[0].demo, DemoPlayerStats{});
  EXPECT_EQ(f.players[1].boost, BoostStats{});
  EXPECT_EQ(f.players[0].boost.amount_used, 3.0f);

  // Another metadata with the players in another order: each record is its own player's.
  std::swap(meta.team_zero[0], meta.team_zero[1]);
  ASSERT_TRUE(node->on_replay_meta(meta));
  expect_fresh("players reordered");
  EXPECT_EQ(snapshot().frame->players[0].bump.bumps_taken, 1u);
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

// Without players there are no records to make; without calculators every
// record is the default one.
TEST_F(TimelineFrameNode, BuildersWithoutPlayersOrCalculators) {
  const AnalysisContext empty;
  const ReplayMeta no_players;
  EXPECT_TRUE(build_timeline_player_frames(empty, no_players).empty());
  const std::vector<TimelinePlayerFrame> players = build_timeline_player_frames(empty, meta);
  ASSERT_EQ(players.size(), 3u);
  EXPECT_EQ(players[0].core, CorePlayerStats{});
  EXPECT_EQ(players[2].bump, BumpPlayerStats{});
  EXPECT_EQ(build_timeline_team_frame(empty, true), TimelineTeamFrame{});

  EXPECT_EQ(build_timeline_team_frame(full_context(), false).bump.bumps_inflicted, 1u);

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
