// Over every shared replay: the collection run's document converts into the
// payload, the payload's players are the document's rosters, and every core
// figure of every player and team in the payload equals the document's. In a
// build whose collection run does not write the core module yet, the
// conversion must name the missing module, and the rosters are checked with
// no module required.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "corvane/payload/payload_readers.hpp"
#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/output/module_registry.hpp"
#include "replay_walk.hpp"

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
    } else if (expected.is_number_float() || actual.is_number_float()) {
      ASSERT_TRUE(actual.is_number());
      EXPECT_EQ(static_cast<float>(actual.get<double>()), static_cast<float>(expected.get<double>()));
    } else {
      EXPECT_EQ(actual, expected);
    }
  }
}

// The two team records and every player record of a team-form module;
// returns how many records were compared.
template <class Team, class Players>
std::size_t compare_team_records(const json& module, const Team& teams, const Players& players,
                                 const std::string& name) {
  expect_same_figures(module["team_zero"], json::parse(payload_record_json(teams.team_zero)), name + " team_zero");
  expect_same_figures(module["team_one"], json::parse(payload_record_json(teams.team_one)), name + " team_one");
  const json& entries = module["player_stats"];
  EXPECT_EQ(players.size(), entries.size()) << name;
  if (players.size() != entries.size()) return 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(players[i].player_id, *read_player_id(entries[i]["player_id"]));
    expect_same_figures(entries[i]["stats"], json::parse(payload_record_json(players[i].stats)),
                        name + " player " + std::to_string(i));
  }
  return 2 + entries.size();
}

std::size_t compare_team_module(const json& module, const MetricsPayload& payload, const std::string& name) {
  EXPECT_TRUE(module.is_object()) << name << " missing from the document";
  if (!module.is_object()) return 0;
  if (name == "demo") return compare_team_records(module, payload.team.demo, payload.player.demo, name);
  if (name == "rotation") return compare_team_records(module, payload.team.rotation, payload.player.rotation, name);
  if (name == "positioning") {
    return compare_team_records(module, payload.team.positioning, payload.player.positioning, name);
  }
  return compare_team_records(module, payload.team.bump, payload.player.bump, name);
}

TEST(PayloadReplays, CoreFiguresOfEveryReplayReachThePayload) {
  const std::vector<fs::path> files = lumen_tally::testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;
  const bool core_built = lumen_tally::builtin_module_available("core");
  if (!core_built) {
    std::cout << "payload replays: the core module has no calculators in this build; core figures not compared\n";
  }

  std::size_t converted = 0;
  std::size_t core_players = 0;
  std::size_t touch_players = 0;
  std::size_t fifty_fifty_contests = 0;
  std::size_t module_records = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    std::optional<trovine::ParsedReplay> replay = lumen_tally::testing::decode_replay(path, why);
    ASSERT_TRUE(replay.has_value()) << why;
    auto raw = lumen_tally::collect_stats(*replay);
    ASSERT_TRUE(raw.has_value()) << raw.error();

    auto payload = raw_metrics_to_payload(*raw);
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
    // The demolition, bump, rotation and positioning records, team and
    // player, where the build writes those modules.
    for (const char* module : {"demo", "bump", "rotation", "positioning"}) {
      if (!lumen_tally::builtin_module_available(module)) continue;
      module_records += compare_team_module(raw->stats["modules"][module], *payload, module);
    }

    // The reply is one JSON document whose core list is the payload's.
    const json reply = json::parse(serialize_metrics_payload(*payload));
    EXPECT_EQ(reply["player"]["coreStats"].size(), entries.size());
    EXPECT_EQ(reply["players"].size(), payload->players.size());
  }
  std::cout << "payload replays: " << converted << " of " << files.size() << " converted, " << core_players
            << " core player records and " << touch_players << " touch player records compared, " << fifty_fifty_contests
            << " fifty-fifty contests in the team views, " << module_records
            << " demo, bump, rotation and positioning team and player records compared\n";
}

}  // namespace payload_replays_test
}  // namespace corvane
