// The stats-frame snapshot and the module frame dispatcher on hand-built
// graphs: the name vocabulary, the frame values, the request rules
// ("ball_carry" brings "air_dribble", repeats, the first failure ends the
// snapshot) and the missing-state rules.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "stats/calculators/live_play.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "lumen_tally/stats/frames/stats_frame.hpp"
#include "stats/calculators/match_stats.hpp"
#include "stats/nodes/play_log.hpp"
#include "stats_frame_test_nodes.hpp"

namespace lumen_tally {
namespace {

using frame_test::error_text;
using frame_test::publish;

// The expected names are gathered from the module and alias tables, so a new table row is covered
// here without editing the test. An alias must report the same form as the module it points to.
TEST(StatsFrameVocabulary, EveryNameHasItsFormAndNearMissesAreUnknown) {
  std::set<std::string_view> expected;
  for (const StatsModuleInfo& module : kStatsModules) {
    EXPECT_EQ(module_frame_form(module.name), module.frame) << module.name;
    expected.insert(module.name);
  }
  for (const StatsModuleAlias& alias : kStatsModuleAliases) {
    EXPECT_EQ(module_frame_form(alias.alias), module_frame_form(alias.module)) << alias.alias;
    expected.insert(alias.alias);
  }
  const std::span<const std::string_view> names = module_frame_names();
  EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()), expected);
  // The sets above would hide a name listed twice; comparing the raw count with the set size
  // catches it.
  EXPECT_EQ(names.size(), expected.size());

  AnalysisGraph graph;
  // The explicit length keeps the trailing NUL in the string. Without it the constructor would
  // stop at the NUL and give "core", which is a known name.
  const std::string nul_name("core\0", 5);
  for (std::string_view bad : {std::string_view("Core"), std::string_view("core "), std::string_view(""),
                               std::string_view("flip_impulse2"), std::string_view("sustained_pressure_goals"),
                               std::string_view("xxxxxxxxxxxxxxxxxxxxx"), std::string_view(nul_name)}) {
    EXPECT_FALSE(module_frame_form(bad).has_value()) << bad;
    // The graph holds no states at all, yet the error is about the name: an unknown name is
    // refused before missing state is reported, and the error text is the name exactly as passed.
    Result<Json> out = module_frame_stats_json(bad, graph);
    ASSERT_FALSE(out.has_value()) << bad;
    ASSERT_NE(out.error().get<error_kind::UnknownStatsModuleName>(), nullptr) << error_text(out.error());
    EXPECT_EQ(error_text(out.error()), bad);
  }
}

TEST(StatsFrameDispatch, EmptyFormNeedsNoPlayLogButOtherModulesDo) {
  AnalysisGraph graph;  // no play log: no frame taken to make records from
  for (std::string_view name : module_frame_names()) {
    Result<Json> out = module_frame_stats_json(name, graph);
    if (module_frame_form(name) == ModuleFrameForm::Empty) {
      // The streamed message is evaluated only when the assertion fails, so error() is not called
      // on a result that holds a value.
      ASSERT_TRUE(out.has_value()) << name << ": " << error_text(out.error());
      EXPECT_EQ(*out, Json::object()) << name;
    } else {
      ASSERT_FALSE(out.has_value()) << name;
      ASSERT_NE(out.error().get<error_kind::CallbackError>(), nullptr) << name;
      // The message quotes the name that was asked for, so a request through an alias is reported
      // under the alias.
      EXPECT_EQ(error_text(out.error()),
                "missing analysis-node state for builtin stats module '" + std::string(name) + "'");
    }
  }
}

// The fixture's graph holds a FrameInfo and a GameplayState, but no live-play state and no play
// log. The two pointers lead into states owned by the graph's nodes, so a test can change a value
// between snapshots; they are valid as long as the graph lives.
class StatsFrameSnapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    FrameInfo i;
    i.frame_number = 812;
    // 27.5 and 0.03125 (1/32) have exact float forms, so the copied values can be compared with
    // plain equality.
    i.time = 27.5f;
    i.dt = 0.03125f;
    i.seconds_remaining = 241;
    info = publish(graph, i);
    GameplayState g;
    g.game_state = kGameStateCodePostGoal;
    g.game_state_time_remaining = 2;
    g.ball_has_been_hit = true;
    gameplay = publish(graph, g);
    // Nodes are published first and the graph is built afterwards; the tests take their snapshots
    // from the built graph.
    ASSERT_TRUE(graph.build_analysis_graph());
  }
  Result<StatsFrame> take(std::vector<std::string_view> names) { return snapshot_stats_frame(names, graph); }

  AnalysisGraph graph;
  FrameInfo* info = nullptr;
  GameplayState* gameplay = nullptr;
};

TEST_F(StatsFrameSnapshot, CopiesTheFrameValuesAndWithoutLivePlayIsNotLive) {
  Result<StatsFrame> frame = take({});
  ASSERT_TRUE(frame.has_value()) << error_text(frame.error());
  EXPECT_EQ(frame->frame_number, 812u);
  EXPECT_EQ(frame->time, 27.5f);
  EXPECT_EQ(frame->dt, 0.03125f);
  EXPECT_EQ(frame->seconds_remaining, 241);
  EXPECT_EQ(frame->game_state, 67);
  EXPECT_EQ(frame->game_state_time_remaining, 2);
  EXPECT_EQ(frame->ball_has_been_hit, true);
  EXPECT_FALSE(frame->is_live_play);
  // With no live-play state in the graph the snapshot still succeeds and reports phase 0 and not
  // live.
  EXPECT_EQ(frame->live_play_phase, 0);
  EXPECT_TRUE(frame->modules.empty());

  // The reset goes straight into the node's state, and the next snapshot sees it without a
  // rebuild. Absent values must stay absent and not turn into 0 or false.
  gameplay->game_state.reset();
  gameplay->ball_has_been_hit.reset();
  frame = take({});
  ASSERT_TRUE(frame.has_value());
  EXPECT_FALSE(frame->game_state.has_value());
  EXPECT_FALSE(frame->ball_has_been_hit.has_value());
}

TEST_F(StatsFrameSnapshot, LivePlayIsTakenFromItsPhase) {
  // A second graph is set up here because the fixture's graph is already built without a live-play
  // state. The frame info and gameplay values are copied into its own nodes.
  AnalysisGraph with_live;
  publish(with_live, *info);
  publish(with_live, *gameplay);
  LivePlayState* live = publish(with_live, LivePlayState{false, LivePlayPhase::AwaitingKickoffTouch});
  ASSERT_TRUE(with_live.build_analysis_graph());
  const std::vector<std::string_view> none;

  Result<StatsFrame> frame = snapshot_stats_frame(none, with_live);
  ASSERT_TRUE(frame.has_value());
  // The phase is exposed as a number: 2 while the kickoff touch is awaited and 3 once play is
  // live.
  EXPECT_EQ(frame->live_play_phase, 2);
  EXPECT_FALSE(frame->is_live_play);
  *live = LivePlayState{true, LivePlayPhase::Live};
  frame = snapshot_stats_frame(none, with_live);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->live_play_phase, 3);
  EXPECT_TRUE(frame->is_live_play);
}

TEST(StatsFrameSnapshotStates, FrameInfoThenGameplayAreRequired) {
  const std::vector<std::string_view> none;
  // Both required states are missing here, so the message also shows which is looked for first:
  // FrameInfo.
  AnalysisGraph empty;
  Result<StatsFrame> frame = snapshot_stats_frame(none, empty);
  ASSERT_FALSE(frame.has_value());
  ASSERT_NE(frame.error().get<error_kind::CallbackError>(), nullptr);
  EXPECT_EQ(error_text(frame.error()), "missing FrameInfo state while snapshotting stats frame");

  AnalysisGraph info_only;
  publish(info_only, FrameInfo{});
  // A live-play state is present, yet it does not stand in for the missing GameplayState.
  publish(info_only, LivePlayState{});
  ASSERT_TRUE(info_only.build_analysis_graph());
  // Even with no module requested.
  frame = snapshot_stats_frame(none, info_only);
  ASSERT_FALSE(frame.has_value());
  EXPECT_EQ(error_text(frame.error()), "missing GameplayState state while snapshotting stats frame");
}

TEST_F(StatsFrameSnapshot, RepeatedNamesGiveOneEntryAndTheFirstFailureEndsTheSnapshot) {
  Result<StatsFrame> frame = take({"dodge", "bump_goal", "dodge", "flip_impulse"});
  ASSERT_TRUE(frame.has_value()) << error_text(frame.error());
  // Four names were requested, but "dodge" appears twice and shares one entry, which leaves three.
  ASSERT_EQ(frame->modules.size(), 3u);
  // Byte order of the names, whatever the request order.
  std::vector<std::string> keys;
  for (const auto& [name, value] : frame->modules) {
    keys.push_back(name);
    EXPECT_EQ(value, Json::object());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"bump_goal", "dodge", "flip_impulse"}));

  // The two valid names before "Dodge" leave no partial frame behind: the result holds just the
  // error for the first name that fails.
  frame = take({"dodge", "bump_goal", "Dodge", "flick_goal"});
  ASSERT_FALSE(frame.has_value());
  EXPECT_NE(frame.error().get<error_kind::UnknownStatsModuleName>(), nullptr);
  EXPECT_EQ(error_text(frame.error()), "Dodge");

  // "ball_carry" is looked up before the "air_dribble" it brings.
  frame = take({"dodge", "ball_carry"});
  ASSERT_FALSE(frame.has_value());
  // The fixture has no play log, so "ball_carry" itself fails, and the message names it instead of
  // the module it brings along.
  EXPECT_EQ(error_text(frame.error()), "missing analysis-node state for builtin stats module 'ball_carry'");
}

// check_stats_frame has to agree with snapshot_stats_frame on success, on error kind and on error
// text. Whoever changes the lookup order or an error message in one of them must change the other
// too, or some pairing of graph and request below will differ.
TEST_F(StatsFrameSnapshot, CheckFailsExactlyWhereTheSnapshotFails) {
  AnalysisGraph with_play_log;
  publish(with_play_log, *info);
  publish(with_play_log, *gameplay);
  publish(with_play_log, PlayLogState{});
  ASSERT_TRUE(with_play_log.build_analysis_graph());
  AnalysisGraph info_only;
  publish(info_only, FrameInfo{});
  ASSERT_TRUE(info_only.build_analysis_graph());
  const AnalysisGraph empty;

  // The fixed requests mix no names, repeats, an unknown name in the middle, and modules that need
  // the play log.
  std::vector<std::vector<std::string_view>> requests = {
      {}, {"dodge", "bump_goal", "dodge"}, {"dodge", "Dodge", "core"}, {"ball_carry"}, {"core", "kickoff"}, {""}};
  // Every module on its own, and all of them at once.
  for (std::string_view name : module_frame_names()) requests.push_back({name});
  requests.emplace_back(module_frame_names().begin(), module_frame_names().end());

  // Each graph lacks something different, so the same request can succeed on one and fail for
  // another reason on the next.
  const std::pair<const char*, const AnalysisGraph*> graphs[] = {
      {"no play log", &graph}, {"play log", &with_play_log}, {"no gameplay", &info_only}, {"empty", &empty}};
  for (const auto& [what, g] : graphs) {
    for (const std::vector<std::string_view>& names : requests) {
      const std::string request = std::string(what) + ": " + std::to_string(names.size()) + " names from " +
                                  std::string(names.empty() ? std::string_view("-") : names.front());
      const Result<StatsFrame> frame = snapshot_stats_frame(names, *g);
      const Status check = check_stats_frame(names, *g);
      ASSERT_EQ(check.has_value(), frame.has_value()) << request;
      if (!frame) {
        // The kind is compared apart from the text, because error_text gives the bare text for
        // several kinds and two different kinds could read the same.
        EXPECT_EQ(check.error().kind().index(), frame.error().kind().index()) << request;
        EXPECT_EQ(error_text(check.error()), error_text(frame.error())) << request;
      }
    }
  }
}

TEST_F(StatsFrameSnapshot, CoreComesFromTheMatchStatisticsInPlayerOrder) {
  AnalysisGraph with_records;
  publish(with_records, *info);
  publish(with_records, *gameplay);
  // The play log must be there even though the test does not read it, since modules with a
  // non-empty form fail without one.
  publish(with_records, PlayLogState{});
  MatchStatsCalculator match_stats;
  // Each player's goals equal the id, so a goal count in the output identifies its player. Only
  // player 10 is on team one, which gives team zero 9 + 100 = 109 goals.
  for (std::uint64_t id : {9u, 10u, 100u}) {
    CorePlayerEvent change;
    change.player = trovine::pid::Steam{id};
    change.is_team_0 = id != 10;
    change.goals_delta = static_cast<std::int32_t>(id);
    match_stats.player_events.push_back(change);
  }
  // The calculator is moved into its node, so its events have to be complete before this line.
  publish(with_records, std::move(match_stats));
  ASSERT_TRUE(with_records.build_analysis_graph());

  const std::vector<std::string_view> names{"core", "dodge"};
  Result<StatsFrame> frame = snapshot_stats_frame(names, with_records);
  ASSERT_TRUE(frame.has_value()) << error_text(frame.error());
  // The count is asserted before at("core"), which throws when the entry is missing.
  ASSERT_EQ(frame->modules.size(), 2u);
  const Json& core = frame->modules.at("core");
  std::vector<std::int64_t> goals;
  for (const Json& entry : core["player_stats"]) goals.push_back(entry["stats"]["goals"].get<std::int64_t>());
  // "Steam(10)" < "Steam(100)" < "Steam(9)".
  EXPECT_EQ(goals, (std::vector<std::int64_t>{10, 100, 9}));
  EXPECT_EQ(core["team_zero"]["goals"], 109);
  EXPECT_EQ(core["team_one"]["goals"], 10);

  // A match-and-player module's frame without its calculator: empty records.
  Result<Json> kickoff = module_frame_stats_json("kickoff", with_records);
  ASSERT_TRUE(kickoff.has_value()) << error_text(kickoff.error());
  // The play log is enough for this module: without a kickoff calculator it reports zero counts
  // and an empty player list instead of an error.
  EXPECT_EQ((*kickoff)["stats"]["count"], 0);
  EXPECT_EQ((*kickoff)["player_stats"], Json::array());
}

}  // namespace
}  // namespace lumen_tally
