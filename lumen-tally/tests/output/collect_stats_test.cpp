// The collection run: its failures, the document's shape, the duration rule,
// and the same document on every run of a real replay, whether or not the
// run may release its frames.

#include <filesystem>
#include <limits>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/collector/collected_records.hpp"
#include "collector/stats_document.hpp"
#include "lumen_tally/processor/frame_processor.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "lumen_tally/stats/output/module_registry.hpp"
#include "replay_builder.hpp"
#include "replay_walk.hpp"
#include "trovine/replay.hpp"

namespace lumen_tally {
namespace {

using nlohmann::json;
namespace prop = trovine::prop;

// Keeps the order and any repeated names, which the duration case with two NumFrames entries
// depends on.
trovine::PropertyList headers(std::initializer_list<std::pair<std::string, trovine::HeaderProperty>> items) {
  trovine::PropertyList list;
  for (const auto& [key, value] : items) list.push_back(trovine::Property{key, value});
  return list;
}

// Records as a run with only the possession module would leave them, so that the tracked time is
// the one value the duration rule can take from them.
CollectedRecords possession_tracked(float seconds) {
  CollectedRecords records;
  records.modules = {"possession"};
  records.team.possession.tracked_time = seconds;
  return records;
}

TEST(MatchDuration, Rules) {
  struct Case {
    const char* what;
    trovine::PropertyList headers;
    CollectedRecords records;
    double expected;
  };
  // Most rows share 600 frames at 30 per second, a frame duration of 20 s. Tracked time must reach
  // half of that, 10 s: 15 is taken, 8 gives way to 20. Without a usable rate there is no frame
  // duration to compare with, so 8 stands. In the 0.1f row the frame duration is 6 / 30 = 0.2 s,
  // and 0.1f widened to double lies just above the half. With NumFrames given twice, the first one
  // gives 300 / 30 = 10 s.
  const Case cases[] = {
      {"a float total wins", headers({{"TotalSecondsPlayed", prop::Float{300.5f}}, {"NumFrames", prop::Int{600}}}),
       possession_tracked(15), 300.5},
      {"tracked time at least half the frame duration",
       headers({{"TotalSecondsPlayed", prop::Float{0}}, {"NumFrames", prop::Int{600}}, {"RecordFPS", prop::Float{30}}}),
       possession_tracked(15), 15},
      {"tracked time too short: the frame duration",
       headers({{"TotalSecondsPlayed", prop::Float{0}}, {"NumFrames", prop::Int{600}}, {"RecordFPS", prop::Float{30}}}),
       possession_tracked(8), 20},
      {"an integer total does not count",
       headers({{"TotalSecondsPlayed", prop::Int{99}}, {"NumFrames", prop::Int{600}}, {"RecordFPS", prop::Float{30}}}),
       CollectedRecords{}, 20},
      {"no rate: the tracked time", headers({{"NumFrames", prop::Int{600}}}), possession_tracked(8), 8},
      {"an infinite tracked time does not count",
       headers({{"NumFrames", prop::Int{600}}, {"RecordFPS", prop::Float{30}}}),
       possession_tracked(std::numeric_limits<float>::infinity()), 20},
      {"a tracked time of a fraction is taken as the f32 it is",
       headers({{"NumFrames", prop::Int{6}}, {"RecordFPS", prop::Float{30}}}), possession_tracked(0.1f),
       static_cast<double>(0.1f)},
      {"a rate of 0 and nothing tracked", headers({{"NumFrames", prop::Int{600}}, {"RecordFPS", prop::Float{0}}}),
       CollectedRecords{}, 0},
      {"frames as a float property", headers({{"NumFrames", prop::Float{600}}, {"RecordFPS", prop::Float{30}}}),
       CollectedRecords{}, 0},
      {"the first property of a name counts",
       headers({{"NumFrames", prop::Int{300}}, {"NumFrames", prop::Int{600}}, {"RecordFPS", prop::Float{30}}}),
       CollectedRecords{}, 10},
      {"an infinite total does not count",
       headers({{"TotalSecondsPlayed", prop::Float{std::numeric_limits<float>::infinity()}},
                {"NumFrames", prop::Int{600}},
                {"RecordFPS", prop::Float{30}}}),
       CollectedRecords{}, 20},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(match_duration_seconds(c.headers, c.records), c.expected) << c.what;
}

TEST(StatsDocument, ModulesKeepOnlyTheirStatistics) {
  json kickoff = {{"stats", {{"count", 1}}}, {"player_stats", json::array()}, {"events", json::array()}};
  json goal_tag = {{"events", json::array({1, 2})}};
  json odd = 3;
  // The reduction works in place. An object keeps stats and player_stats where it has them, so one
  // with events alone ends as an empty object, and a value that is no object stays as it is.
  reduce_module_value(kickoff);
  reduce_module_value(goal_tag);
  reduce_module_value(odd);
  EXPECT_EQ(kickoff.dump(), R"({"player_stats":[],"stats":{"count":1}})");
  EXPECT_EQ(goal_tag.dump(), "{}");
  EXPECT_EQ(odd.dump(), "3");
}

TEST(CollectStats, ReplayWithoutNetworkFramesFails) {
  trovine::ParsedReplay replay = testing::ReplayBuilder::standard().build();
  // An absent frame list is an error, unlike the present but empty one in the next test.
  replay.network_frames.reset();
  auto metrics = collect_stats(replay);
  ASSERT_FALSE(metrics.has_value());
  // rfind with position 0 can only match at the start, so this checks the prefix of the message.
  // The variant's name may stand anywhere after it.
  EXPECT_EQ(metrics.error().rfind("couldn't compute stats: LumenTallyError", 0), 0u) << metrics.error();
  EXPECT_NE(metrics.error().find("NoNetworkFrames"), std::string::npos) << metrics.error();
}

TEST(CollectStats, EmptyFrameListStillGivesADocument) {
  trovine::ParsedReplay replay = testing::ReplayBuilder::standard().build();
  // Makes the optional hold a default frame list, so the run has frames to walk in principle but
  // none in fact.
  replay.network_frames.emplace();
  auto metrics = collect_stats(replay);
  ASSERT_TRUE(metrics.has_value()) << metrics.error();
  ASSERT_TRUE(metrics->stats.is_object());
  EXPECT_EQ(metrics->stats.size(), 2u);
  EXPECT_TRUE(metrics->stats["modules"].is_object());
  const json& meta = metrics->stats["replay_meta"];
  // The JSON object iterates its keys in sorted order, so the list can be compared whole. A member
  // added to or dropped from the metadata fails here.
  std::vector<std::string> keys;
  for (auto it = meta.begin(); it != meta.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"all_headers", "game_type", "season", "team_one", "team_zero"}));
  // Expected goals is not part of a run with default options; a caller has to name it, as the test
  // of every module does.
  EXPECT_FALSE(metrics->stats["modules"].contains("expected_goals"));
}

TEST(CollectStats, NaNTimesAreSkippedAndALaterPlayerChangesTheMetadata) {
  using trovine::PlayerId;
  testing::ReplayBuilder b = testing::ReplayBuilder::standard();
  // Only the team-zero player exists in the first frame. The team-one player arrives in the last
  // one, after the frame whose time is NaN.
  b.frame(0.0f, 0.0f).team(10, testing::kTeam0).team(11, testing::kTeam1).player(20, PlayerId::steam(1), 10);
  b.frame(std::numeric_limits<float>::quiet_NaN(), 0.03f);
  b.frame(0.1f, 0.03f).player(21, PlayerId::steam(2), 11);
  std::vector<std::uint64_t> evaluated;
  CollectOptions options;
  // Records the index of each frame the graph was evaluated for. The expected 0 and 2 show that
  // the NaN frame is skipped while the frames after it keep their own index.
  options.after_frame = [&](std::uint64_t frame, const AnalysisGraph&) { evaluated.push_back(frame); };
  auto metrics = collect_stats(b.build(), options);
  ASSERT_TRUE(metrics.has_value()) << metrics.error();
  EXPECT_EQ(evaluated, (std::vector<std::uint64_t>{0, 2}));
  const json& meta = metrics->stats["replay_meta"];
  ASSERT_EQ(meta["team_zero"].size(), 1u);
  ASSERT_EQ(meta["team_one"].size(), 1u);  // the metadata of the last player list
  // Ids are written as text under the platform's name, so the comparison is with "2" and not the
  // number 2.
  EXPECT_EQ(meta["team_one"][0]["remote_id"], json({{"Steam", "2"}}));
  EXPECT_TRUE(metrics->stats["modules"].contains("core"));
}

// The players of the whole run, by name: two split-screen players of one
// console (sent with local id 0 both), a player who leaves and comes back,
// whose shots of both stints add up, and a bot, named as the stream names it.
// The one header entry, the bot's, makes the bot's scoreboard the header's.
TEST(CollectStats, EveryPlayerOnceByNameWithTheHeadersScoreboard) {
  using trovine::PlayerId;
  namespace attr = trovine::attr;
  // The stream sends no scoreboard for the bot, so the nonzero members here, Score 60 and Saves 1,
  // are the ones in which header and stream differ.
  trovine::PropertyList bot_entry = headers({{"Name", prop::Str{"Rainmaker"}}, {"Team", prop::Int{1}},
                                             {"bBot", prop::Bool{true}}, {"Score", prop::Int{60}},
                                             {"Goals", prop::Int{0}}, {"Assists", prop::Int{0}},
                                             {"Saves", prop::Int{1}}, {"Shots", prop::Int{0}}});
  testing::ReplayBuilder b = testing::ReplayBuilder::standard();
  b.header("PlayerStats", prop::Array{{bot_entry}});
  // Actors 20 and 21 carry the same platform id and can be told apart by name alone. Both must
  // come out as separate players, the second marked with split_screen 1.
  b.frame(0.0f, 0.0f)
      .team(10, testing::kTeam0)
      .team(11, testing::kTeam1)
      .player(20, PlayerId::steam(7), 10, "Nadir")
      .player(21, PlayerId::steam(7), 10, "Nadir(2)")
      .player(22, PlayerId::steam(8), 11, "Leaver")
      .update(22, input_names::kMatchShots, attr::Int{1});
  // The player leaves with one shot on actor 22 and returns in the next frame as actor 23 under
  // the same id. The second actor's counter starts afresh and also reaches 1, so a record that
  // only took the latest value would show 1 and not 2.
  b.frame(0.1f, 0.1f).remove(22);
  b.frame(0.2f, 0.1f)
      .player(23, PlayerId::steam(8), 11, "Leaver")
      .spawn(24, testing::kPlayerObject)
      .player_team(24, 11)
      .update(24, names::kBot, attr::Boolean{true})
      .update(24, names::kPlayerName, attr::String{"Rainmaker"});
  b.frame(0.3f, 0.1f).update(23, input_names::kMatchShots, attr::Int{1});
  auto metrics = collect_stats(b.build());
  ASSERT_TRUE(metrics.has_value()) << metrics.error();

  std::vector<std::string> names;
  const json& meta = metrics->stats["replay_meta"];
  for (const char* team : {"team_zero", "team_one"}) {
    for (const json& info : meta[team]) names.push_back(info["name"].get<std::string>());
  }
  // Each team in debug-text order: the console's own player before its guest.
  EXPECT_EQ(names, (std::vector<std::string>{"Nadir", "Nadir(2)", "Rainmaker", "Leaver"}));
  EXPECT_EQ(meta["team_zero"][1]["remote_id"], json::parse(R"({"Steam":"7","split_screen":1})"));

  const json& core = metrics->stats["modules"]["core"]["player_stats"];
  // Returns a copy of the player's stats. With no such player the result is null, and reading a
  // member of the const value then throws, so a lost record still fails the test.
  const auto record = [&](const json& id) {
    for (const json& entry : core) {
      if (entry["player_id"] == id) return entry["stats"];
    }
    return json();
  };
  const json leaver = record(json::parse(R"({"Steam":"8"})"));
  EXPECT_EQ(leaver["shots"], 2);
  EXPECT_EQ(leaver["scoreboard_source"], "stream");
  // The test does not know what id the run gives a bot, so it takes the one in the metadata. Index
  // 0 is the bot because the order was checked above.
  const json bot = record(meta["team_one"][0]["remote_id"]);
  EXPECT_EQ(bot["score"], 60);
  EXPECT_EQ(bot["saves"], 1);
  EXPECT_EQ(bot["scoreboard_source"], "header");
  // Goals, assists and shots are 0 in both sources, so they are not named as corrections.
  EXPECT_EQ(bot["header_corrections"], json::parse(R"(["score","saves"])"));
}

TEST(CollectStats, SameDocumentOnEveryRun) {
  const auto files = testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replays in " << CORVANE_REPLAY_DIR;
  std::string why;
  const auto replay = testing::decode_replay(files.front(), why);
  ASSERT_TRUE(replay) << why;
  // Passed as an lvalue, the replay keeps its frames, which is what lets the same object be walked
  // a second time.
  auto first = collect_stats(*replay);
  ASSERT_TRUE(first.has_value()) << first.error();
  auto second = collect_stats(*replay);
  ASSERT_TRUE(second.has_value()) << second.error();
  // Comparing the dumped text also catches a change in the order of list entries or in the last
  // digit of a number.
  EXPECT_EQ(first->stats.dump(), second->stats.dump());
  EXPECT_EQ(first->duration_seconds, second->duration_seconds);
  EXPECT_GT(first->duration_seconds, 0);

  // Handed over, the replay loses its frames once walked, and the document
  // (whose module outputs are written after that) is the same.
  trovine::ParsedReplay handed = *replay;
  auto released = collect_stats(std::move(handed));
  ASSERT_TRUE(released.has_value()) << released.error();
  EXPECT_EQ(first->stats.dump(), released->stats.dump());
  EXPECT_EQ(first->duration_seconds, released->duration_seconds);
  // Reading the object after std::move is intended: the run is expected to drop the network frames
  // and leave the header properties in place.
  EXPECT_FALSE(handed.network_frames.has_value());
  EXPECT_EQ(handed.properties.size(), replay->properties.size());
}

TEST(CollectStats, DocumentHoldsEveryModulesFullOutputReduced) {
  // The run's document is written from the typed records, not through the
  // modules' writers: on a real graph each value must be the full output
  // reduced, for every module (expected goals included, so it is requested)
  // and the alias.
  const auto files = testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replays in " << CORVANE_REPLAY_DIR;
  std::string why;
  const auto replay = testing::decode_replay(files.front(), why);
  ASSERT_TRUE(replay) << why;
  std::vector<std::string_view> names(kBuiltinStatsModules.begin(), kBuiltinStatsModules.end());
  names.push_back("flip_impulse");
  // The transparent comparator lets find take a string_view without building a string first.
  std::map<std::string, std::string, std::less<>> reduced;
  CollectOptions options;
  options.modules = names;
  // The full outputs have to be written here, where the finished graph is at hand, and are kept as
  // text for the comparison after the run.
  options.on_finished = [&](const AnalysisGraph& graph) {
    for (std::string_view name : names) {
      Result<Json> full = builtin_module_dispatch(name, graph);
      // An assertion in a lambda leaves only the lambda. A module that fails here cuts the loop
      // short, and the size check after the run stops the test.
      ASSERT_TRUE(full.has_value()) << name;
      reduce_module_value(*full);
      reduced[std::string(name)] = full->dump();
    }
  };
  auto metrics = collect_stats(*replay, options);
  ASSERT_TRUE(metrics.has_value()) << metrics.error();
  // Needed before the lookups below, which dereference the result of find without a check. It also
  // holds the names to be distinct, since a repeated one would fill a single entry.
  ASSERT_EQ(reduced.size(), names.size());
  EXPECT_EQ(metrics->stats["modules"].size(), names.size());
  for (std::string_view name : names) {
    EXPECT_EQ(metrics->stats["modules"][std::string(name)].dump(), reduced.find(name)->second) << name;
  }
  // The expected goals records are collected for the document, and hold
  // the match's players.
  EXPECT_FALSE(metrics->records->expected_goals.players.empty());

  // Without states the writers fail, naming the module.
  const AnalysisGraph empty;
  for (std::string_view name : names) {
    Result<Json> full = builtin_module_dispatch(name, empty);
    ASSERT_FALSE(full.has_value()) << name;
    EXPECT_NE(to_string(full.error()).find(std::string(name)), std::string::npos) << to_string(full.error());
  }
}

}  // namespace
}  // namespace lumen_tally
