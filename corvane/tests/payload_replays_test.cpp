// Over every shared replay: the collection run's typed records make the
// payload, which is the one its cache entry reads into; the payload's players
// are the document's rosters, and every core figure of every player and team
// in the payload equals the document's. In a
// build whose collection run does not write the core module yet, the
// conversion must name the missing module, and the rosters are checked with
// no module required.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "cache_test_support.hpp"
#include "corvane/cache/metrics_cache.hpp"
#include "corvane/payload/payload_readers.hpp"
#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/output/module_registry.hpp"
#include "replay_walk.hpp"
#include "trovine/header_property.hpp"

namespace corvane {
namespace payload_replays_test {

namespace fs = std::filesystem;
using nlohmann::json;

// Every member of the document's record stands in the payload's record with
// the same value: integers exactly, floats as the same f32, null as null
// (a NaN figure), positions member by member.
void expect_same_figures(const json& document_record, const json& payload_record, const std::string& where) {
  ASSERT_TRUE(document_record.is_object()) << where;
  for (const auto& [key, expected] : document_record.items()) {
    SCOPED_TRACE(where + "." + key);
    ASSERT_TRUE(payload_record.contains(key));
    const json& actual = payload_record[key];
    if (expected.is_object()) {
      expect_same_figures(expected, actual, where + "." + key);
    } else if (expected.is_array()) {
      // Labelled lists and positions: element by element.
      ASSERT_TRUE(actual.is_array());
      ASSERT_EQ(actual.size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i].is_object()) {
          expect_same_figures(expected[i], actual[i], where + "." + key + "[" + std::to_string(i) + "]");
        } else if (expected[i].is_number_float() || actual[i].is_number_float()) {
          EXPECT_EQ(static_cast<float>(actual[i].get<double>()), static_cast<float>(expected[i].get<double>()));
        } else {
          EXPECT_EQ(actual[i], expected[i]);
        }
      }
    } else if (expected.is_number_float() || actual.is_number_float()) {
      ASSERT_TRUE(actual.is_number());
      EXPECT_EQ(static_cast<float>(actual.get<double>()), static_cast<float>(expected.get<double>()));
    } else {
      EXPECT_EQ(actual, expected);
    }
  }
}

// Every player record of a module; returns how many were compared.
template <class Players>
std::size_t compare_player_records(const json& module, const Players& players, const std::string& name) {
  const json& entries = module["player_stats"];
  EXPECT_EQ(players.size(), entries.size()) << name;
  if (players.size() != entries.size()) return 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(players[i].player_id, *read_player_id(entries[i]["player_id"]));
    expect_same_figures(entries[i]["stats"], json::parse(payload_record_json(players[i].stats)),
                        name + " player " + std::to_string(i));
  }
  return entries.size();
}

// The two team records and every player record of a team-form module;
// returns how many records were compared.
template <class Team, class Players>
std::size_t compare_team_records(const json& module, const Team& teams, const Players& players,
                                 const std::string& name) {
  expect_same_figures(module["team_zero"], json::parse(payload_record_json(teams.team_zero)), name + " team_zero");
  expect_same_figures(module["team_one"], json::parse(payload_record_json(teams.team_one)), name + " team_one");
  return 2 + compare_player_records(module, players, name);
}

// The records of one module in the document and in the payload: both team
// records and every player record of a module with a record per team, every
// player record of a module with player records alone (or beside a team view
// of a match record, compared on its own below). Returns how many records
// were compared, or nothing for a module without player records.
using ModuleComparison = std::size_t (*)(const json& module, const MetricsPayload& p, const std::string& name);

#define CV_COMPARE_TEAM_LT_TEAM_PAIR(Record) CV_COMPARE_PAIR(
#define CV_COMPARE_TEAM_LT_TEAM_VIEW(MatchRecord, View, view) CV_COMPARE_PLAYERS_OF(
#define CV_COMPARE_TEAM_LT_NO_TEAM CV_COMPARE_PLAYERS_OF(
#define CV_COMPARE_PAIR(player_column, member) \
  [](const json& module, const MetricsPayload& p, const std::string& n) { \
    return compare_team_records(module, p.team.member, p.player.member, n); \
  }
#define CV_COMPARE_PLAYERS_OF(player_column, member) CV_COMPARE_PLAYERS_##player_column member)
#define CV_COMPARE_PLAYERS_LT_PLAYER_LIST(Record) CV_COMPARE_PLAYERS(
#define CV_COMPARE_PLAYERS_LT_NO_PLAYER CV_COMPARE_NOTHING(
#define CV_COMPARE_PLAYERS(member) \
  [](const json& module, const MetricsPayload& p, const std::string& n) { \
    return compare_player_records(module, p.player.member, n); \
  }
#define CV_COMPARE_NOTHING(member) static_cast<ModuleComparison>(nullptr)
#define CV_COMPARISON(name, state, frame, flags, dispatch, builder, team, player) \
  std::pair<std::string_view, ModuleComparison>{#name, CV_COMPARE_TEAM_##team player, name)},
const std::pair<std::string_view, ModuleComparison> kComparisons[] = {LUMEN_TALLY_STATS_MODULES(CV_COMPARISON)};
#undef CV_COMPARISON
#undef CV_COMPARE_NOTHING
#undef CV_COMPARE_PLAYERS
#undef CV_COMPARE_PLAYERS_LT_NO_PLAYER
#undef CV_COMPARE_PLAYERS_LT_PLAYER_LIST
#undef CV_COMPARE_PLAYERS_OF
#undef CV_COMPARE_PAIR
#undef CV_COMPARE_TEAM_LT_NO_TEAM
#undef CV_COMPARE_TEAM_LT_TEAM_VIEW
#undef CV_COMPARE_TEAM_LT_TEAM_PAIR

// Core, touch and fifty-fifty are compared on their own below.
bool compared_on_its_own(std::string_view name) {
  return name == "core" || name == "touch" || name == "fifty_fifty";
}

// The sum of a labelled time list's values.
float labeled_total(const LabeledFloatSums& sums) {
  float total = 0.0f;
  for (const auto& entry : sums.entries) total += entry.value;
  return total;
}

// The match-level zone, possession, pressure, rush and kickoff records: each team's
// view restates the document's record from its side, and the two views
// mirror each other. Returns how many views were checked.
std::size_t compare_zone_possession_views(const json& modules, const MetricsPayload& payload) {
  std::size_t views = 0;
  const auto f = [](const json& v) { return static_cast<float>(v.get<double>()); };
  if (lumen_tally::builtin_module_available("ball_half")) {
    const json& s = modules["ball_half"]["stats"];
    const auto& [zero, one] = std::tie(payload.team.ball_half.team_zero, payload.team.ball_half.team_one);
    EXPECT_EQ(zero.tracked_time, f(s["tracked_time"]));
    EXPECT_EQ(zero.defensive_half_time, f(s["team_zero_side_time"]));
    EXPECT_EQ(zero.offensive_half_time, one.defensive_half_time);
    EXPECT_EQ(one.offensive_half_time, zero.defensive_half_time);
    EXPECT_EQ(zero.neutral_time, one.neutral_time);
    EXPECT_FLOAT_EQ(labeled_total(zero.labeled_time), labeled_total(one.labeled_time));
    views += 2;
  }
  if (lumen_tally::builtin_module_available("ball_third")) {
    const json& s = modules["ball_third"]["stats"];
    const auto& [zero, one] = std::tie(payload.team.ball_third.team_zero, payload.team.ball_third.team_one);
    EXPECT_EQ(zero.defensive_third_time, f(s["team_zero_third_time"]));
    EXPECT_EQ(zero.offensive_third_time, one.defensive_third_time);
    EXPECT_EQ(one.offensive_third_time, zero.defensive_third_time);
    EXPECT_EQ(zero.neutral_third_time, one.neutral_third_time);
    views += 2;
  }
  if (lumen_tally::builtin_module_available("possession")) {
    const json& s = modules["possession"]["stats"];
    const auto& [zero, one] = std::tie(payload.team.possession.team_zero, payload.team.possession.team_one);
    EXPECT_EQ(zero.possession_time, f(s["team_zero_time"]));
    EXPECT_EQ(one.possession_time, f(s["team_one_time"]));
    EXPECT_EQ(zero.possession_time, one.opponent_possession_time);
    EXPECT_EQ(one.possession_time, zero.opponent_possession_time);
    EXPECT_EQ(zero.neutral_time, one.neutral_time);
    EXPECT_EQ(zero.labeled_time.entries.size(), one.labeled_time.entries.size());
    views += 2;
  }
  if (lumen_tally::builtin_module_available("rush")) {
    const json& s = modules["rush"]["stats"];
    EXPECT_EQ(payload.team.rush.team_zero.count, s["team_zero_count"].get<std::uint32_t>());
    EXPECT_EQ(payload.team.rush.team_one.count, s["team_one_count"].get<std::uint32_t>());
    views += 2;
  }
  if (lumen_tally::builtin_module_available("territorial_pressure")) {
    const json& s = modules["territorial_pressure"]["stats"];
    const auto& [zero, one] =
        std::tie(payload.team.territorial_pressure.team_zero, payload.team.territorial_pressure.team_one);
    EXPECT_EQ(zero.session_count, s["team_zero_session_count"].get<std::uint32_t>());
    EXPECT_EQ(zero.session_count, one.opponent_session_count);
    EXPECT_EQ(one.session_count, zero.opponent_session_count);
    EXPECT_EQ(zero.session_time, one.opponent_session_time);
    EXPECT_EQ(zero.tracked_time, one.tracked_time);
    EXPECT_EQ(one.session_count, s["team_one_session_count"].get<std::uint32_t>());
    views += 2;
  }
  if (lumen_tally::builtin_module_available("kickoff")) {
    const json& s = modules["kickoff"]["stats"];
    const auto& [zero, one] = std::tie(payload.team.kickoff.team_zero, payload.team.kickoff.team_one);
    EXPECT_EQ(zero.count, s["count"].get<std::uint32_t>());
    EXPECT_EQ(zero.wins, s["team_zero_wins"].get<std::uint32_t>());
    EXPECT_EQ(one.wins, s["team_one_wins"].get<std::uint32_t>());
    EXPECT_EQ(zero.wins, one.losses);
    EXPECT_EQ(zero.kickoff_possessions, one.opponent_kickoff_possessions);
    EXPECT_EQ(zero.kickoff_goals_for, one.kickoff_goals_against);
    EXPECT_EQ(zero.fake_count + one.fake_count, s["fake_count"].get<std::uint32_t>());
    views += 2;
  }
  return views;
}

TEST(PayloadReplays, CoreFiguresOfEveryReplayReachThePayload) {
  const std::vector<fs::path> files = lumen_tally::testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;
  const bool core_built = lumen_tally::builtin_module_available("core");
  if (!core_built) {
    std::cout << "payload replays: the core module has no calculators in this build; core figures not compared\n";
  }

  const testing::ScratchDir scratch;
  std::size_t converted = 0;
  std::size_t core_players = 0;
  std::size_t touch_players = 0;
  std::size_t fifty_fifty_contests = 0;
  std::size_t module_records = 0;
  std::size_t zone_views = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    std::optional<trovine::ParsedReplay> replay = lumen_tally::testing::decode_replay(path, why);
    ASSERT_TRUE(replay.has_value()) << why;
    auto raw = lumen_tally::collect_stats(*replay);
    ASSERT_TRUE(raw.has_value()) << raw.error();

    // The payload of a fresh run takes the run's typed records; one read
    // back from the run's cache entry must be the same payload.
    ASSERT_TRUE(write_cached_metrics(scratch.path(), "entry", ReplayFingerprint{}, *raw));
    const std::optional<lumen_tally::RawMetrics> stored = read_cached_metrics(scratch.path(), "entry");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->duration_seconds, raw->duration_seconds);
    auto payload = raw_metrics_to_payload(*raw);
    if (core_built) {
      EXPECT_FALSE(raw->records.has_value()) << "the payload was not made from the typed records";
      auto read_back = document_to_payload(*stored);
      ASSERT_TRUE(read_back.has_value()) << read_back.error();
      ASSERT_TRUE(payload.has_value()) << payload.error();
      EXPECT_EQ(serialize_metrics_payload(*payload), serialize_metrics_payload(*read_back));
    }
    if (!core_built) {
      ASSERT_FALSE(payload.has_value());
      EXPECT_EQ(payload.error(), "couldn't parse core stats: invalid type: null, expected struct TeamStatsPayload");
      payload = collected_stats_to_payload(raw->stats, raw->duration_seconds, [](std::string_view) { return false; });
    }
    ASSERT_TRUE(payload.has_value()) << payload.error();
    ++converted;
    EXPECT_EQ(payload->duration_seconds, raw->duration_seconds);

    const json& meta = raw->stats["replay_meta"];
    ASSERT_EQ(payload->players.size(), meta["team_zero"].size() + meta["team_one"].size());
    for (std::size_t i = 0; i < payload->players.size(); ++i) {
      const bool zero = i < meta["team_zero"].size();
      const json& entry = zero ? meta["team_zero"][i] : meta["team_one"][i - meta["team_zero"].size()];
      EXPECT_EQ(payload->players[i].name, entry["name"].get<std::string>());
      EXPECT_EQ(payload->players[i].team, zero ? 0 : 1);
      EXPECT_EQ(payload->players[i].player_id, *read_player_id(entry["remote_id"]));
    }

    if (!core_built) continue;
    const json& core = raw->stats["modules"]["core"];
    expect_same_figures(core["team_zero"], json::parse(payload_record_json(payload->team.core.team_zero)),
                        "team_zero");
    expect_same_figures(core["team_one"], json::parse(payload_record_json(payload->team.core.team_one)),
                        "team_one");
    const json& entries = core["player_stats"];
    ASSERT_EQ(payload->player.core.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(payload->player.core[i].player_id, *read_player_id(entries[i]["player_id"]));
      expect_same_figures(entries[i]["stats"], json::parse(payload_record_json(payload->player.core[i].stats)),
                          "player " + std::to_string(i));
    }
    core_players += entries.size();

    // Every player of the header's scoreboard is one payload player, by the
    // header's name (bots too), whose core record is the header's scoreboard.
    // (A recording without network frames has a scoreboard but no players.)
    const auto* header_players = replay->network_frames->frames.empty()
                                     ? nullptr
                                     : trovine::property_array(replay->properties, "PlayerStats");
    for (const trovine::PropertyList& entry : header_players ? *header_players : std::vector<trovine::PropertyList>{}) {
      const std::string name(trovine::property_text(entry, "Name").value_or(""));
      const std::optional<std::int32_t> team = trovine::property_int(entry, "Team");
      SCOPED_TRACE(name);
      std::vector<const PayloadPlayer*> named;
      for (const PayloadPlayer& player : payload->players) {
        if (player.name == name && (!team || player.team == *team)) named.push_back(&player);
      }
      ASSERT_EQ(named.size(), 1u);
      std::size_t records = 0;
      for (const PlayerStatsEntry<CorePlayerStats>& record : payload->player.core) {
        if (!(record.player_id == named.front()->player_id)) continue;
        ++records;
        EXPECT_EQ(record.stats.score, trovine::property_int(entry, "Score").value_or(0));
        EXPECT_EQ(record.stats.goals, trovine::property_int(entry, "Goals").value_or(0));
        EXPECT_EQ(record.stats.scoreboard_source, ScoreboardSource::Header);
      }
      EXPECT_EQ(records, 1u);
    }

    // The touch records too, where the build writes the touch module.
    if (lumen_tally::builtin_module_available("touch")) {
      const json& touch_entries = raw->stats["modules"]["touch"]["player_stats"];
      ASSERT_EQ(payload->player.touch.size(), touch_entries.size());
      for (std::size_t i = 0; i < touch_entries.size(); ++i) {
        EXPECT_EQ(payload->player.touch[i].player_id, *read_player_id(touch_entries[i]["player_id"]));
        expect_same_figures(touch_entries[i]["stats"], json::parse(payload_record_json(payload->player.touch[i].stats)),
                            "touch player " + std::to_string(i));
      }
      touch_players += touch_entries.size();
    }

    // The fifty-fifty records: each team's view restates the match record
    // from that side, the two views mirror each other, and the player
    // records are the document's.
    if (lumen_tally::builtin_module_available("fifty_fifty")) {
      const json& fifty = raw->stats["modules"]["fifty_fifty"];
      const json& stats = fifty["stats"];
      const FiftyFiftyTeamView& zero = payload->team.fifty_fifty.team_zero;
      const FiftyFiftyTeamView& one = payload->team.fifty_fifty.team_one;
      EXPECT_EQ(zero.count, stats["count"].get<std::uint32_t>());
      EXPECT_EQ(zero.wins, stats["team_zero_wins"].get<std::uint32_t>());
      EXPECT_EQ(one.wins, stats["team_one_wins"].get<std::uint32_t>());
      EXPECT_EQ(zero.possession_after_count, stats["team_zero_possession_after_count"].get<std::uint32_t>());
      EXPECT_EQ(one.kickoff_possession_after_count,
                stats["kickoff_team_one_possession_after_count"].get<std::uint32_t>());
      for (const FiftyFiftyTeamView* view : {&zero, &one}) {
        EXPECT_EQ(view->wins + view->losses + view->neutral_outcomes, view->count);
        EXPECT_EQ(view->kickoff_wins + view->kickoff_losses + view->kickoff_neutral_outcomes, view->kickoff_count);
        EXPECT_EQ(view->possession_after_count + view->opponent_possession_after_count +
                      view->neutral_possession_after_count,
                  view->count);
      }
      EXPECT_EQ(zero.count, one.count);
      EXPECT_EQ(zero.wins, one.losses);
      EXPECT_EQ(zero.losses, one.wins);
      EXPECT_EQ(zero.kickoff_wins, one.kickoff_losses);
      EXPECT_EQ(zero.possession_after_count, one.opponent_possession_after_count);
      EXPECT_EQ(zero.kickoff_possession_after_count, one.kickoff_opponent_possession_after_count);
      EXPECT_EQ(zero.neutral_outcomes, one.neutral_outcomes);
      const json& fifty_entries = fifty["player_stats"];
      ASSERT_EQ(payload->player.fifty_fifty.size(), fifty_entries.size());
      for (std::size_t i = 0; i < fifty_entries.size(); ++i) {
        EXPECT_EQ(payload->player.fifty_fifty[i].player_id, *read_player_id(fifty_entries[i]["player_id"]));
        expect_same_figures(fifty_entries[i]["stats"],
                            json::parse(payload_record_json(payload->player.fifty_fifty[i].stats)),
                            "fifty_fifty player " + std::to_string(i));
      }
      fifty_fifty_contests += zero.count;
    }
    // Every other module's records, where the build writes the module.
    for (const auto& [module_name, compare] : kComparisons) {
      if (compare == nullptr || compared_on_its_own(module_name)) continue;
      const std::string module(module_name);
      if (!lumen_tally::builtin_module_available(module)) continue;
      const json& value = raw->stats["modules"][module];
      EXPECT_TRUE(value.is_object()) << module << " missing from the document";
      if (value.is_object()) module_records += compare(value, *payload, module);
    }
    zone_views += compare_zone_possession_views(raw->stats["modules"], *payload);

    // The reply is one JSON document whose core list is the payload's.
    const json reply = json::parse(serialize_metrics_payload(*payload));
    EXPECT_EQ(reply["player"]["coreStats"].size(), entries.size());
    EXPECT_EQ(reply["players"].size(), payload->players.size());
  }
  std::cout << "payload replays: " << converted << " of " << files.size() << " converted, " << core_players
            << " core player records and " << touch_players << " touch player records compared, " << fifty_fifty_contests
            << " fifty-fifty contests in the team views, " << module_records
            << " records of the other modules compared, " << zone_views
            << " zone, possession, rush, pressure and kickoff team views checked\n";
}

}  // namespace payload_replays_test
}  // namespace corvane
