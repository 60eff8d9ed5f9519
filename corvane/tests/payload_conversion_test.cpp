// The conversion of a collected-statistics document into the payload: the
// rosters, the team section (records and per-team views), the player section,
// which failure is reported when several parts are broken, and which modules
// this build requires; and when a fresh run's typed records are taken instead.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvane/payload/payload_readers.hpp"
#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/output/module_registry.hpp"
#include "replay_builder.hpp"
#include "trovine/replay.hpp"

namespace corvane {
namespace payload_conversion_test {

using nlohmann::json;

// Goes through the payload's own record writer and parses the text again, so the fixtures have the
// member names the readers expect. Called without an argument, as in `record_json<RushStats>()`,
// it gives the zero record; the type must then be named, since nothing is left to deduce it from.
template <class R>
json record_json(const R& record = {}) {
  return json::parse(payload_record_json(record));
}

// Every module of both sections (the module rows' team and player views),
// each with zero records and an empty player list, as a complete collection
// run would write them.
json complete_modules() {
  // Filled from the module table, so a module added there appears in the fixture without a change
  // here. The helper macros below turn a row's team and player columns into small lambdas that
  // write the members such a module has.
  json m = json::object();
#define CV_FIXTURE_TEAM_LT_TEAM_PAIR(Record) \
  [](json& module) { module["team_zero"] = module["team_one"] = record_json<Record>(); }
// A match-level module holds one record under "stats"; its two team views are derived during
// conversion and aren't in the document.
#define CV_FIXTURE_TEAM_LT_TEAM_VIEW(MatchRecord, View, view) \
  [](json& module) { module["stats"] = record_json<MatchRecord>(); }
#define CV_FIXTURE_TEAM_LT_NO_TEAM [](json&) {}
#define CV_FIXTURE_PLAYER_LT_PLAYER_LIST(Record) [](json& module) { module["player_stats"] = json::array(); }
#define CV_FIXTURE_PLAYER_LT_NO_PLAYER [](json&) {}
// Pastes a prefix onto the row's team and player columns: a team column
// `LT_TEAM_PAIR(BumpTeamStats)` becomes `CV_FIXTURE_TEAM_LT_TEAM_PAIR(BumpTeamStats)`, a lambda
// that is called at once with the module's object. `m[#name]` creates the member on first use, so
// it must stay inside the condition: a module with neither view would otherwise appear as null.
#define CV_FIXTURE(name, state, frame, flags, dispatch, builder, team, player) \
  if (lumen_tally::kStatsModules[lumen_tally::stats_module_index(#name)].has_team_view || \
      lumen_tally::kStatsModules[lumen_tally::stats_module_index(#name)].has_player_view) { \
    CV_FIXTURE_TEAM_##team(m[#name]); \
    CV_FIXTURE_PLAYER_##player(m[#name]); \
  }
  LUMEN_TALLY_STATS_MODULES(CV_FIXTURE)
#undef CV_FIXTURE
#undef CV_FIXTURE_PLAYER_LT_NO_PLAYER
#undef CV_FIXTURE_PLAYER_LT_PLAYER_LIST
#undef CV_FIXTURE_TEAM_LT_NO_TEAM
#undef CV_FIXTURE_TEAM_LT_TEAM_VIEW
#undef CV_FIXTURE_TEAM_LT_TEAM_PAIR
  return m;
}

// The id is written as a decimal string under its variant name, the form in which the roster and
// the player entries are read.
json steam_player(std::uint64_t id, const std::string& name) {
  return json{{"remote_id", {{"Steam", std::to_string(id)}}}, {"name", name}};
}

// The modules default to a complete set, so a test that breaks a roster sees the roster's failure
// and a test that breaks one module sees that module's.
json document(json team_zero, json team_one, json modules = complete_modules()) {
  return json{{"replay_meta", {{"team_zero", std::move(team_zero)}, {"team_one", std::move(team_one)}}},
              {"modules", std::move(modules)}};
}

// A complete document (empty rosters) whose module `key` is `value`, or
// which lacks that module when `value` is `removed`.
const json removed(json::value_t::discarded);
// `removed` is a discarded value, a state distinct from null, so null remains usable as a module's
// value.
json with(const char* key, json value) {
  json modules = complete_modules();
  if (value.is_discarded()) {
    modules.erase(key);
  } else {
    // Replaces the module as a whole, without merging. A test that gives "core" only its two team
    // records also drops its player list.
    modules[key] = std::move(value);
  }
  return document(json::array(), json::array(), std::move(modules));
}

// Converts with every module required, whatever this build's collection run writes, so the
// expected texts are the same in each build. A document that converts gives "<converted>", which
// matches none of the expected errors and shows up plainly in the failure output.
std::string strict_error(const json& doc) {
  auto payload = collected_stats_to_payload(doc, 0, every_module_required);
  return payload ? std::string("<converted>") : payload.error();
}

TEST(PayloadConversion, RostersAndDuration) {
  // Team zero is empty, so the players at index 0 and 1 must both get team 1: the team comes from
  // the list a player stands in, not from the position in the result.
  const json doc = document(json::array(), json::array({steam_player(1, "a"), steam_player(2, "b")}));
  auto payload = collected_stats_to_payload(doc, 0, every_module_required);
  ASSERT_TRUE(payload) << payload.error();
  ASSERT_EQ(payload->players.size(), 2u);
  EXPECT_EQ(payload->players[0].player_id, trovine::PlayerId::steam(1));
  EXPECT_EQ(payload->players[1].name, "b");
  EXPECT_EQ(payload->players[0].team, 1);
  EXPECT_EQ(payload->players[1].team, 1);

  // Team zero first, each list in order; the same id in both lists is two
  // players; further members of a player record are skipped.
  json extra = steam_player(7, "x");
  extra["car_settings"] = {{"fov", 110}};
  // Reads as x (7), z (3), x (7). The first and the last share an id but belong to different
  // teams.
  const json both = document(json::array({extra, steam_player(3, "z")}), json::array({steam_player(7, "x")}));
  payload = collected_stats_to_payload(both, 0, every_module_required);
  ASSERT_TRUE(payload) << payload.error();
  ASSERT_EQ(payload->players.size(), 3u);
  EXPECT_EQ(payload->players[1].name, "z");
  EXPECT_EQ(payload->players[2].player_id, payload->players[0].player_id);
  EXPECT_EQ(payload->players[0].team, 0);
  EXPECT_EQ(payload->players[2].team, 1);

  // The record's duration, bit for bit.
  const double duration = std::nextafter(301.25, 400.0);
  // The duration is the next double above 301.25, so a detour through float or rounded text would
  // lose it. There are no typed records here, so the payload is read from the document.
  lumen_tally::RawMetrics raw{duration, document(json::array(), json::array()), std::nullopt};
  auto converted = raw_metrics_to_payload(raw);
  ASSERT_TRUE(converted) << converted.error();
  // Compares the bytes, so the two values must have the same representation and not merely compare
  // equal.
  EXPECT_EQ(std::memcmp(&converted->duration_seconds, &duration, sizeof duration), 0);
}

TEST(PayloadConversion, RosterFailures) {
  const json id = {{"Steam", "1"}};
  struct Case {
    const char* what;
    json doc;
    const char* expected;
  };
  // The rosters are read before the modules, team zero first, and the first failure ends the
  // conversion; several cases break a later part too, to prove that order. A player given as an
  // object is read in the sorted order of its keys, so a bad "name" is reported before a bad
  // "remote_id", while of two missing members "remote_id" is named first. A player given as an
  // array is read by position, id then name, and must have exactly two elements.
  const Case cases[] = {
      {"no replay_meta", json{{"modules", complete_modules()}},
       "couldn't parse team_zero roster: invalid type: null, expected a sequence"},
      {"team_one an object, modules broken too",
       document(json::array(), json::object(), json::array()),
       "couldn't parse team_one roster: invalid type: map, expected a sequence"},
      {"no team_one, modules broken too", json{{"replay_meta", {{"team_zero", json::array()}}}, {"modules", 5}},
       "couldn't parse team_one roster: invalid type: null, expected a sequence"},
      {"team_zero reported before a broken team_one",
       document(json::array({7}), json::object()),
       "couldn't parse team_zero roster: invalid type: integer `7`, expected struct RawPlayerInfo"},
      {"no name", document(json::array({json{{"remote_id", id}}}), json::array()),
       "couldn't parse team_zero roster: missing field `name`"},
      {"name null", document(json::array({json{{"remote_id", id}, {"name", nullptr}}}), json::array()),
       "couldn't parse team_zero roster: invalid type: null, expected a string"},
      {"neither member", document(json::array({json::object()}), json::array()),
       "couldn't parse team_zero roster: missing field `remote_id`"},
      {"object: the name sorts first", document(json::array({json{{"remote_id", 1}, {"name", 2}}}), json::array()),
       "couldn't parse team_zero roster: invalid type: integer `2`, expected a string"},
      {"array: the id comes first", document(json::array({json::array({1, 2})}), json::array()),
       "couldn't parse team_zero roster: invalid type: integer `1`, expected string or map"},
      {"array of the id alone", document(json::array({json::array({id})}), json::array()),
       "couldn't parse team_zero roster: invalid length 1, expected struct RawPlayerInfo with 2 elements"},
      {"empty array", document(json::array({json::array()}), json::array()),
       "couldn't parse team_zero roster: invalid length 0, expected struct RawPlayerInfo with 2 elements"},
      {"array of three", document(json::array({json::array({id, "n", 0})}), json::array()),
       "couldn't parse team_zero roster: invalid length 3, expected fewer elements in array"},
      {"bad id", document(json::array(), json::array({json{{"remote_id", "Steam"}, {"name", "n"}}})),
       "couldn't parse team_one roster: invalid type: unit variant, expected newtype variant"},
  };
  // The case's description goes into the failure output, since the compared errors alone wouldn't
  // tell which document was used.
  for (const Case& c : cases) EXPECT_EQ(strict_error(c.doc), c.expected) << c.what;
}

TEST(PayloadConversion, TeamSectionFailures) {
  // Both records are invalid with different texts, so the reported text reveals which was read
  // first. As an object that is "team_one", which sorts before "team_zero"; as an array of two it
  // is the first element, team zero.
  json broken_pair = complete_modules()["center"];
  broken_pair["team_zero"] = "zero";
  broken_pair["team_one"] = "one";
  // The bump module has team records but no "stats". Put in the place of rush, a match-level
  // module, it must fail on that missing member.
  json rush_without_stats = complete_modules()["bump"];
  // Erased in the reverse of table order; the expected error names bump, so the table decides and
  // not the order of removal.
  json two_missing = complete_modules();
  two_missing.erase("pass");
  two_missing.erase("bump");
  // Module keys are matched exactly: "Center" doesn't stand in for "center", which then counts as
  // absent.
  json renamed = complete_modules();
  renamed["Center"] = renamed["center"];
  renamed.erase("center");

  struct Case {
    const char* what;
    json doc;
    const char* expected;
  };
  // An absent module is read as null, and so is each module when "modules" itself is absent or no
  // object; air_dribble is then the first to fail. The expected struct shows the module's kind:
  // `TeamStatsPayload` for a pair of team records, `StatsPayload` for a single match record.
  // Either may come as an array of exactly two or one elements. Too few elements name the expected
  // count, too many give "expected fewer elements in array".
  const Case cases[] = {
      {"no modules", json{{"replay_meta", {{"team_zero", json::array()}, {"team_one", json::array()}}}},
       "couldn't parse air_dribble stats: invalid type: null, expected struct TeamStatsPayload"},
      {"modules not an object", document(json::array(), json::array(), json::array()),
       "couldn't parse air_dribble stats: invalid type: null, expected struct TeamStatsPayload"},
      {"no ball_half", with("ball_half", removed),
       "couldn't parse ball_half stats: invalid type: null, expected struct StatsPayload"},
      {"no center", with("center", removed),
       "couldn't parse center stats: invalid type: null, expected struct TeamStatsPayload"},
      {"a key in other letter case", document(json::array(), json::array(), renamed),
       "couldn't parse center stats: invalid type: null, expected struct TeamStatsPayload"},
      {"two missing: the first in table order", document(json::array(), json::array(), two_missing),
       "couldn't parse bump stats: invalid type: null, expected struct TeamStatsPayload"},
      {"bump empty", with("bump", json::object()), "couldn't parse bump stats: missing field `team_zero`"},
      {"rush as two records", with("rush", json::array({record_json<RushStats>(), record_json<RushStats>()})),
       "couldn't parse rush stats: invalid length 2, expected fewer elements in array"},
      {"possession true", with("possession", true),
       "couldn't parse possession stats: invalid type: boolean `true`, expected struct StatsPayload"},
      {"kickoff empty array", with("kickoff", json::array()),
       "couldn't parse kickoff stats: invalid length 0, expected struct StatsPayload with 1 element"},
      {"movement as one record", with("movement", json::array({record_json<MovementStats>()})),
       "couldn't parse movement stats: invalid length 1, expected struct TeamStatsPayload with 2 elements"},
      {"rush without stats", with("rush", rush_without_stats), "couldn't parse rush stats: missing field `stats`"},
      {"pass with stats only", with("pass", json{{"stats", record_json<PassTeamStats>()}}),
       "couldn't parse pass stats: missing field `team_zero`"},
      {"both records broken: team_one sorts first", with("center", broken_pair),
       "couldn't parse center stats: invalid type: string \"one\", expected struct CenterTeamStats"},
      {"both records broken, array: team_zero first", with("center", json::array({"zero", "one"})),
       "couldn't parse center stats: invalid type: string \"zero\", expected struct CenterTeamStats"},
      {"a broken record", with("core", json{{"team_zero", json::object()}, {"team_one", json::object()}}),
       "couldn't parse core stats: missing field `score`"},
      {"a player-side module that the team section reads first", with("boost", removed),
       "couldn't parse boost stats: invalid type: null, expected struct TeamStatsPayload"},
  };
  for (const Case& c : cases) EXPECT_EQ(strict_error(c.doc), c.expected) << c.what;

  // A team module given as the array of its two records reads like the object
  // (the team section alone: the player section reads such a module's one
  // element as its entry list).
  json as_array = complete_modules();
  // The two records differ, so a swap of the array's positions would show: the zero record comes
  // first for team zero, the one with 4 bumps second for team one.
  BumpTeamStats bump;
  bump.team_bumps_inflicted = 4;
  as_array["bump"] = json::array({record_json<BumpTeamStats>(), record_json(bump)});
  // Calls the team reader directly, because the full conversion would go on to the player section,
  // which can't read a two-element array as a module.
  auto team = read_team_modules(as_array, every_module_required);
  ASSERT_TRUE(team) << team.error();
  EXPECT_EQ(team->bump.team_one.team_bumps_inflicted, 4u);
  EXPECT_EQ(team->bump.team_zero.team_bumps_inflicted, 0u);
}

TEST(PayloadConversion, PlayerSection) {
  const json id_a = {{"Steam", "11"}};
  const json id_b = {{"Epic", "b"}};
  DemoPlayerStats demo;
  demo.demos_inflicted = 2;
  json m = complete_modules();
  // Three entries in both accepted forms: an object, whose extra member "x" is skipped, and an
  // array of id and record. The first two carry the same id with different counts, so dropping or
  // merging duplicates would change both the size and the values checked below.
  m["demo"]["player_stats"] = json::array({json{{"player_id", id_a}, {"stats", record_json(demo)}, {"x", 1}},
                                           json::array({id_a, record_json<DemoPlayerStats>()}),
                                           json{{"player_id", id_b}, {"stats", record_json(demo)}}});
  // Members beside the player list aren't read, so this malformed event list mustn't make the
  // conversion fail.
  m["demo"]["events"] = json::array({json{{"broken", true}}});
  // The array form of a whole module: the outer array's single element is the player list, which
  // here holds one entry.
  m["flip_reset"] = json::array({json::array({json{{"player_id", id_b}, {"stats", record_json<FlipResetStats>()}}})});
  auto payload = collected_stats_to_payload(document(json::array(), json::array(), m), 0, every_module_required);
  ASSERT_TRUE(payload) << payload.error();
  // Entries keep the array's order; duplicates stay; nothing is matched
  // against the (empty) roster.
  ASSERT_EQ(payload->player.demo.size(), 3u);
  EXPECT_EQ(payload->player.demo[0].stats.demos_inflicted, 2u);
  // The second entry was given as an array, so this also checks that its first element is taken as
  // the id.
  EXPECT_EQ(payload->player.demo[1].player_id, trovine::PlayerId::steam(11));
  EXPECT_EQ(payload->player.demo[1].stats.demos_inflicted, 0u);
  EXPECT_EQ(payload->player.demo[2].player_id, trovine::PlayerId::epic("b"));
  ASSERT_EQ(payload->player.flip_reset.size(), 1u);
  EXPECT_TRUE(payload->player.touch.empty());

  // Gives a module nothing but a player list, which suits modules without team records. For one
  // that has them, such as core, the team section would fail first and the player error would
  // never be reached.
  const auto entries = [](json list) { return json{{"player_stats", std::move(list)}}; };
  // Keeps the module's team records and replaces just its player list, so the team section passes
  // and the failure comes from the player section.
  const auto with_players = [](const char* key, json list) {
    json modules = complete_modules();
    modules[key]["player_stats"] = std::move(list);
    return document(json::array(), json::array(), std::move(modules));
  };
  // Both lists are numbers, and the expected error names air_dribble, the earlier of the two in
  // the table.
  json two_broken = complete_modules();
  two_broken["air_dribble"]["player_stats"] = 1;
  two_broken["whiff"]["player_stats"] = 1;
  struct Case {
    const char* what;
    json doc;
    const char* expected;
  };
  // The expected struct tells how deep the reader got: `PlayerStatsPayload` for the module, "a
  // sequence" for its list, `PlayerStatsEntry` for one entry, then the id or the record. An entry
  // must have both members as an object, or exactly two elements as an array. The id is read
  // before the record, so the one-element array with a bad id reports the id and not its length.
  const Case cases[] = {
      {"no touch", with("touch", removed),
       "couldn't parse touch stats: invalid type: null, expected struct PlayerStatsPayload"},
      {"a number", with("whiff", 3), "couldn't parse whiff stats: invalid type: integer `3`, expected struct PlayerStatsPayload"},
      {"no player_stats", with("flick", json::object()), "couldn't parse flick stats: missing field `player_stats`"},
      {"empty array", with("flick", json::array()),
       "couldn't parse flick stats: invalid length 0, expected struct PlayerStatsPayload with 1 element"},
      {"two elements", with("flick", json::array({json::array(), json::array()})),
       "couldn't parse flick stats: invalid length 2, expected fewer elements in array"},
      {"player_stats null", with("wavedash", entries(nullptr)),
       "couldn't parse wavedash stats: invalid type: null, expected a sequence"},
      {"player_stats an object", with("wavedash", entries(json::object())),
       "couldn't parse wavedash stats: invalid type: map, expected a sequence"},
      {"entry a number", with("touch", entries(json::array({5}))),
       "couldn't parse touch stats: invalid type: integer `5`, expected struct PlayerStatsEntry"},
      {"entry empty", with("touch", entries(json::array({json::object()}))),
       "couldn't parse touch stats: missing field `player_id`"},
      {"entry without stats", with("touch", entries(json::array({json{{"player_id", id_a}}}))),
       "couldn't parse touch stats: missing field `stats`"},
      {"entry array of the id", with("touch", entries(json::array({json::array({id_a})}))),
       "couldn't parse touch stats: invalid length 1, expected struct PlayerStatsEntry with 2 elements"},
      {"entry array of a bad id", with("touch", entries(json::array({json::array({"Steam"})}))),
       "couldn't parse touch stats: invalid type: unit variant, expected newtype variant"},
      {"entry array of three", with_players("demo", json::array({json::array({id_a, record_json<DemoPlayerStats>(), 0})})),
       "couldn't parse demo stats: invalid length 3, expected fewer elements in array"},
      {"a bad record", with_players("core", json::array({json{{"player_id", id_a}, {"stats", json::array()}}})),
       "couldn't parse core stats: invalid type: sequence, expected struct CorePlayerStats"},
      {"two broken: the first in table order", document(json::array(), json::array(), two_broken),
       "couldn't parse air_dribble stats: invalid type: integer `1`, expected a sequence"},
  };
  for (const Case& c : cases) EXPECT_EQ(strict_error(c.doc), c.expected) << c.what;
}

TEST(PayloadConversion, ModulesRequiredInThisBuild) {
  // A module is required exactly when this build's collection run writes it;
  // the others may be absent (their records stay zero, their lists empty).
  const json all = complete_modules();
  // Collected from the answers for each key of the complete document, so the rest of the test
  // follows whichever modules this build has.
  std::vector<std::string> required;
  for (const auto& [key, value] : all.items()) {
    EXPECT_EQ(module_required_in_this_build(key), lumen_tally::builtin_module_available(key)) << key;
    if (module_required_in_this_build(key)) required.push_back(key);
  }
  // Fixed names, as the loop above would also pass if both functions answered false for
  // everything.
  for (const char* built : {"core", "fifty_fifty", "demo", "bump"}) {
    EXPECT_TRUE(module_required_in_this_build(built)) << built;
  }

  // Holds the required modules and nothing else. It must convert as it stands, and with one of
  // them removed it must fail on exactly that one.
  json built_only = json::object();
  for (const std::string& key : required) built_only[key] = all[key];
  for (const std::string& key : required) {
    json without = built_only;
    without.erase(key);
    // The call without a requirement argument uses this build's own rule, unlike `strict_error`.
    const auto missing = collected_stats_to_payload(document(json::array(), json::array(), without), 0);
    const std::string error = missing ? "<converted>" : missing.error();
    // `rfind` with position 0 tests for a prefix. The struct name after it is left open, because
    // it depends on the module's kind.
    EXPECT_EQ(error.rfind("couldn't parse " + key + " stats: invalid type: null, expected struct ", 0), 0u) << error;
  }
  // A value other than zero shows that the player records of a built module are really read,
  // beyond the conversion succeeding.
  CorePlayerStats scorer;
  scorer.goals = 2;
  built_only["core"]["player_stats"] =
      json::array({json{{"player_id", {{"Steam", "5"}}}, {"stats", record_json(scorer)}}});
  auto payload = collected_stats_to_payload(document(json::array(), json::array(), built_only), 12.5);
  ASSERT_TRUE(payload) << payload.error();
  ASSERT_EQ(payload->player.core.size(), 1u);
  EXPECT_EQ(payload->player.core[0].stats.goals, 2);
  // These two checks hold in any build: an absent module leaves its list empty and its records
  // zero, and a present one was filled by the fixture with just those values.
  EXPECT_TRUE(payload->player.boost.empty());
  EXPECT_EQ(payload->team.kickoff.team_zero.count, 0u);

  // A module that is present is read strictly, built or not.
  json broken_boost = built_only;
  // An empty object counts as present, so its missing member is an error even where boost itself
  // may be absent.
  broken_boost["boost"] = json::object();
  payload = collected_stats_to_payload(document(json::array(), json::array(), broken_boost), 0);
  EXPECT_EQ(payload ? "<converted>" : payload.error(), "couldn't parse boost stats: missing field `team_zero`");

  // Without core the conversion fails on core; without modules at all, on
  // the first required module the sections read, the same for an empty
  // object and null.
  json without_core = built_only;
  // Core has both team records and a player list. The team section runs first, so the error names
  // `TeamStatsPayload`.
  without_core.erase("core");
  payload = collected_stats_to_payload(document(json::array(), json::array(), without_core), 0);
  EXPECT_EQ(payload ? "<converted>" : payload.error(),
            "couldn't parse core stats: invalid type: null, expected struct TeamStatsPayload");
  // Which module fails first depends on the build, so the test keeps the first round's error and
  // demands the same text for null, instead of fixing a name.
  std::optional<std::string> first_missing;
  for (const json& modules : {json::object(), json(nullptr)}) {
    payload = collected_stats_to_payload(document(json::array(), json::array(), modules), 0);
    ASSERT_FALSE(payload);
    if (!first_missing) first_missing = payload.error();
    EXPECT_EQ(payload.error(), *first_missing);
  }
  // Cuts the module's name out of the error: "couldn't parse " has 15 characters, and the name
  // ends before " stats:". From "couldn't parse core stats: ..." this leaves "core". The name must
  // belong to a required module, since an optional one may be absent.
  const std::string named = first_missing->substr(0, first_missing->find(" stats:")).substr(15);
  EXPECT_TRUE(module_required_in_this_build(named)) << *first_missing;

  // The team records stay whole, so the team section passes and the failure comes from the player
  // section's own reading of core.
  json no_core_players = built_only;
  no_core_players["core"].erase("player_stats");
  payload = collected_stats_to_payload(document(json::array(), json::array(), no_core_players), 0);
  EXPECT_EQ(payload ? "<converted>" : payload.error(), "couldn't parse core stats: missing field `player_stats`");
  // A match-level module fails with `StatsPayload`, the one-record form, where core above failed
  // with the form for two records.
  json no_fifty_fifty = built_only;
  no_fifty_fifty.erase("fifty_fifty");
  payload = collected_stats_to_payload(document(json::array(), json::array(), no_fifty_fifty), 0);
  EXPECT_EQ(payload ? "<converted>" : payload.error(),
            "couldn't parse fifty_fifty stats: invalid type: null, expected struct StatsPayload");
}

TEST(PayloadConversion, MatchLevelModulesBecomeTwoViews) {
  // The counts differ between the teams, so a view that took the wrong side's field would show.
  // The outcomes add up to the total: 3 + 1 + 1 = 5.
  FiftyFiftyStats fifty;
  fifty.count = 5;
  fifty.team_zero_wins = 3;
  fifty.team_one_wins = 1;
  fifty.neutral_outcomes = 1;
  // Stored by team, seen by side: team one's view has it as its own possession after kickoff, team
  // zero's as the opponent's.
  fifty.kickoff_team_one_possession_after_count = 2;
  KickoffStats kickoff;
  kickoff.team_zero_wins = 4;
  kickoff.team_one_wins = 2;
  kickoff.team_one_kickoff_goals = 1;
  kickoff.fake_count = 9;  // a match total: in neither view
  kickoff.team_one_fake_count = 1;
  // The match total is set far from team zero's 2.5, so a view that used the total in place of its
  // own side's value would be noticed.
  kickoff.cumulative_win_strength = 100;
  kickoff.team_zero_cumulative_win_strength = 2.5f;
  TerritorialPressureStats pressure;
  // A session time without a session: the average must come out as 0 and not as 5 divided by 0.
  // Team one has the ordinary case, 10 / 4 = 2.5.
  pressure.team_zero_session_count = 0;
  pressure.team_zero_session_time = 5.0f;
  pressure.team_one_session_count = 4;
  pressure.team_one_session_time = 10.0f;
  pressure.team_one_offensive_half_time = 3.0f;
  RushStats rush;
  rush.team_zero_count = 1;
  rush.team_one_count = 6;
  // Team zero's three-on-two count is larger than its total. The views copy each field separately,
  // so the numbers needn't agree with each other, and distinct ones make a mix-up visible.
  rush.team_one_three_v_two_count = 2;
  rush.team_zero_three_v_two_count = 7;

  json m = complete_modules();
  m["fifty_fifty"]["stats"] = record_json(fifty);
  m["kickoff"]["stats"] = record_json(kickoff);
  m["territorial_pressure"]["stats"] = record_json(pressure);
  // Uses the array form for one match-level module, so both forms pass through the same
  // conversion.
  m["rush"] = json::array({record_json(rush)});
  auto payload = collected_stats_to_payload(document(json::array(), json::array(), m), 0, every_module_required);
  ASSERT_TRUE(payload) << payload.error();
  const PayloadTeamSection& t = payload->team;

  EXPECT_EQ(t.fifty_fifty.team_zero.wins, 3u);
  // One side's losses are the other side's wins; the match record has no loss counts of its own.
  EXPECT_EQ(t.fifty_fifty.team_zero.losses, 1u);
  EXPECT_EQ(t.fifty_fifty.team_one.wins, 1u);
  EXPECT_EQ(t.fifty_fifty.team_one.losses, 3u);
  EXPECT_EQ(t.fifty_fifty.team_one.count, 5u);
  // Total and neutral outcomes belong to the match, so both views carry the same number.
  EXPECT_EQ(t.fifty_fifty.team_zero.neutral_outcomes, t.fifty_fifty.team_one.neutral_outcomes);
  EXPECT_EQ(t.fifty_fifty.team_zero.kickoff_opponent_possession_after_count, 2u);
  EXPECT_EQ(t.fifty_fifty.team_one.kickoff_possession_after_count, 2u);

  EXPECT_EQ(t.kickoff.team_one.wins, 2u);
  EXPECT_EQ(t.kickoff.team_one.losses, 4u);
  // Team one's single kickoff goal counts as one against team zero.
  EXPECT_EQ(t.kickoff.team_zero.kickoff_goals_against, 1u);
  // Stays 0 although the match total is 9: the view takes the side's own count, which was left
  // unset.
  EXPECT_EQ(t.kickoff.team_zero.fake_count, 0u);
  EXPECT_EQ(t.kickoff.team_one.fake_count, 1u);
  EXPECT_EQ(t.kickoff.team_zero.cumulative_win_strength, 2.5f);
  EXPECT_EQ(t.kickoff.team_one.cumulative_win_strength, 0.0f);

  EXPECT_EQ(t.territorial_pressure.team_zero.average_session_time, 0.0f);
  // `EXPECT_EQ` treats -0.0 and 0.0 as equal, so the sign needs its own check.
  EXPECT_FALSE(std::signbit(t.territorial_pressure.team_zero.average_session_time));
  EXPECT_EQ(t.territorial_pressure.team_one.average_session_time, 2.5f);
  // Each view also carries the other side's sessions, here team one's 4.
  EXPECT_EQ(t.territorial_pressure.team_zero.opponent_session_count, 4u);
  EXPECT_EQ(t.territorial_pressure.team_one.offensive_half_time, 3.0f);
  EXPECT_EQ(t.territorial_pressure.team_zero.offensive_half_time, 0.0f);

  EXPECT_EQ(t.rush.team_zero.count, 1u);
  // The 7 was assigned after team one's 2, so this pairs the value with its field and not with the
  // order of assignment.
  EXPECT_EQ(t.rush.team_zero.three_v_two_count, 7u);
  EXPECT_EQ(t.rush.team_one.count, 6u);
  EXPECT_EQ(t.rush.team_one.three_v_two_count, 2u);
}

TEST(PayloadConversion, LabeledTimeIsSeenFromEachSide) {
  using lumen_tally::StatLabel;
  PossessionStats possession;
  possession.team_zero_time = 7;
  possession.team_one_time = 3;
  // Each side's labels name its own half and its own possession; the list is
  // kept in labelled-list order after the rewrite.
  possession.labeled_time.entries = {
      {{StatLabel{"field_half", "team_one_side"}, StatLabel{"possession_state", "team_zero"}}, 1.0f},
      {{StatLabel{"field_half", "team_zero_side"}, StatLabel{"possession_state", "team_one"}}, 2.0f},
      {{StatLabel{"field_half", "team_zero_side"}, StatLabel{"possession_state", "neutral"}}, 4.0f},
  };
  // The flag picks the side: true gives team zero's view, false team one's. Both are made from the
  // same record, so the first call mustn't change it.
  const PossessionTeamView zero = possession_team_view(possession, true);
  const PossessionTeamView one = possession_team_view(possession, false);
  EXPECT_EQ(zero.possession_time, 7.0f);
  EXPECT_EQ(zero.opponent_possession_time, 3.0f);
  EXPECT_EQ(one.possession_time, 3.0f);
  // Flattens an entry's labels and value to one string, so a whole list can be compared at once,
  // its order and the order of labels included. `std::to_string` prints six decimals, hence
  // "4.000000" below.
  const auto labels_of = [](const lumen_tally::LabeledFloatSumEntry& e) {
    std::string out;
    for (const StatLabel& l : e.labels) out += std::string(l.key) + "=" + std::string(l.value) + ";";
    return out + std::to_string(e.value);
  };
  ASSERT_EQ(zero.labeled_time.entries.size(), 3u);
  std::vector<std::string> zero_entries;
  for (const auto& e : zero.labeled_time.entries) zero_entries.push_back(labels_of(e));
  // Team zero attacks towards team one's side, so the first input entry, worth 1, becomes
  // offensive_half with its own possession and moves to the end. The two entries from its own side
  // become defensive_half, with "neutral" before "opponent". The result is in order only if
  // sorting comes after the rewrite.
  EXPECT_EQ(zero_entries, (std::vector<std::string>{"field_half=defensive_half;possession_state=neutral;4.000000",
                                                    "field_half=defensive_half;possession_state=opponent;2.000000",
                                                    "field_half=offensive_half;possession_state=own;1.000000"}));
  std::vector<std::string> one_entries;
  for (const auto& e : one.labeled_time.entries) one_entries.push_back(labels_of(e));
  // From the other side both labels turn around: the same entry worth 1 is now defensive_half with
  // the opponent in possession and comes first. "neutral" is the same for both teams, and the
  // values never change.
  EXPECT_EQ(one_entries, (std::vector<std::string>{"field_half=defensive_half;possession_state=opponent;1.000000",
                                                   "field_half=offensive_half;possession_state=neutral;4.000000",
                                                   "field_half=offensive_half;possession_state=own;2.000000"}));

  BallHalfStats half;
  // For team one the input order is reversed: its own side, worth 2, becomes defensive_half and
  // sorts before offensive_half, worth 1.5.
  half.labeled_time.entries = {{{StatLabel{"field_half", "team_zero_side"}}, 1.5f},
                               {{StatLabel{"field_half", "team_one_side"}}, 2.0f}};
  half.team_zero_side_time = 1.5f;
  const BallHalfTeamView half_one = ball_half_team_view(half, false);
  // Time on team zero's side is team one's offensive time.
  EXPECT_EQ(half_one.offensive_half_time, 1.5f);
  ASSERT_EQ(half_one.labeled_time.entries.size(), 2u);
  EXPECT_EQ(half_one.labeled_time.entries[0].labels[0].value, "defensive_half");
  EXPECT_EQ(half_one.labeled_time.entries[0].value, 2.0f);

  // Entries whose labels become equal on one side merge, their values summed.
  BallThirdStats third;
  // The same two labels in different order. The labels within an entry are put in order too,
  // "field_third" before "x", so both entries end up equal and become one with 1 + 2 = 3.
  third.labeled_time.entries = {{{StatLabel{"field_third", "team_zero_third"}, StatLabel{"x", "1"}}, 1.0f},
                                {{StatLabel{"x", "1"}, StatLabel{"field_third", "team_zero_third"}}, 2.0f}};
  const BallThirdTeamView third_zero = ball_third_team_view(third, true);
  ASSERT_EQ(third_zero.labeled_time.entries.size(), 1u);
  EXPECT_EQ(third_zero.labeled_time.entries[0].value, 3.0f);
  EXPECT_EQ(third_zero.labeled_time.entries[0].labels[0].value, "defensive_third");
}

// A run of every module hands its records to the payload, which is the one its
// document reads into; a run of fewer modules is read from its document,
// which names the first module it lacks.
TEST(PayloadConversion, FreshRecordsAreTakenOnlyFromARunOfEveryModule) {
  using trovine::PlayerId;
  namespace lt = lumen_tally::testing;
  // A small replay with one player on each team, enough for both rosters to be filled. The players
  // name their teams by the numbers 10 and 11 given just above them.
  lt::ReplayBuilder b = lt::ReplayBuilder::standard();
  b.frame(0.0f, 0.0f)
      .team(10, lt::kTeam0)
      .team(11, lt::kTeam1)
      .player(20, PlayerId::steam(7), 10, "Nadir")
      .player(21, PlayerId::steam(8), 11, "Leaver");
  b.frame(0.1f, 0.1f);
  const trovine::ParsedReplay replay = b.build();

  // With the default options the run covers every module, and its result holds the document and
  // the typed records side by side.
  auto full = lumen_tally::collect_stats(replay);
  ASSERT_TRUE(full.has_value()) << full.error();
  ASSERT_TRUE(full->records.has_value());
  // Always reads the document, so it serves as the reference for the payload built from the
  // records.
  const auto from_document = document_to_payload(*full);
  ASSERT_TRUE(from_document.has_value()) << from_document.error();
  // Takes the typed records out of `full` and leaves the optional empty, so they can be taken only
  // once; the document is still there afterwards.
  auto taken = raw_metrics_to_payload(*full);
  ASSERT_TRUE(taken.has_value()) << taken.error();
  EXPECT_FALSE(full->records.has_value());
  ASSERT_EQ(taken->players.size(), 2u);
  EXPECT_EQ(taken->players[1].name, "Leaver");
  EXPECT_EQ(taken->players[1].team, 1);
  // Comparing the serialized text covers the whole payload, so a field that one of the two ways
  // filled differently would show without being named here.
  EXPECT_EQ(serialize_metrics_payload(*taken), serialize_metrics_payload(*from_document));

  lumen_tally::CollectOptions only_core;
  // A run limited to core has typed records as well, but the others would be zero because they
  // were never collected, not because nothing happened. The conversion therefore reads the
  // document, which lacks those modules.
  only_core.modules = {"core"};
  auto partial = lumen_tally::collect_stats(replay, only_core);
  ASSERT_TRUE(partial.has_value()) << partial.error();
  auto refused = raw_metrics_to_payload(*partial);
  ASSERT_FALSE(refused.has_value());
  // The same error as from reading the document directly. Its module isn't fixed here; just the
  // beginning of the text is checked.
  EXPECT_EQ(refused.error(), document_to_payload(*partial).error());
  EXPECT_EQ(refused.error().rfind("couldn't parse ", 0), 0u) << refused.error();
  // A refused conversion leaves the records where they were.
  EXPECT_TRUE(partial->records.has_value());
}

}  // namespace payload_conversion_test
}  // namespace corvane
