// The payload JSON: number and text forms, player ids, the top-level and
// section member orders, record members in declared order (not key order),
// labelled lists left out when empty and absent values written as null.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvane/payload/json_text.hpp"
#include "corvane/payload/payload_readers.hpp"
#include "lumen_tally/stats/records/rotation_role.hpp"

namespace corvane {
namespace payload_writer_test {

using nlohmann::json;
using nlohmann::ordered_json;
using lumen_tally::StatLabel;

// Lists the member names in the order they stand in the text. This depends on ordered_json, which
// keeps insertion order; plain json sorts its keys and would hide a member written in the wrong
// place.
std::vector<std::string> keys(const ordered_json& object) {
  std::vector<std::string> out;
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
  return out;
}

// Runs the writer on one record and parses the text again. Text that isn't valid JSON makes the
// parse throw, so every test using this helper also checks that the output is well formed.
template <class R>
ordered_json written(const R& record) {
  return ordered_json::parse(payload_record_json(record));
}

TEST(PayloadWriter, NumberForms) {
  const float inf = std::numeric_limits<float>::infinity();
  // The pairs sit on both sides of the switch to exponent form: a float of 1e-6 is written out in
  // full and 1e-7 is not, 1e12 is written out and 1e13 is not. Whole numbers keep ".0", negative
  // zero keeps its sign, and NaN and both infinities become null because JSON has no form for
  // them.
  const struct {
    float value;
    const char* text;
  } f32_cases[] = {
      {3.0f, "3.0"},      {0.000001f, "0.000001"}, {0.0000001f, "1e-7"},  {1e13f, "1e+13"},
      {1e12f, "1000000000000.0"}, {1.5e20f, "1.5e+20"}, {0.1f, "0.1"},       {-2.5f, "-2.5"},
      {0.0f, "0.0"},      {-0.0f, "-0.0"},         {std::nanf(""), "null"}, {inf, "null"},
      {-inf, "null"},     {16777216.0f, "16777216.0"}, {0.00012345f, "0.00012345"},
  };
  for (const auto& c : f32_cases) {
    std::string out;
    // The value is formatted as a float: 0.1f gives "0.1", where widening it to double first would
    // bring out digits such as 0.10000000149.
    append_f32(out, c.value);
    EXPECT_EQ(out, c.text) << c.text;
  }
  // Doubles switch at other points than floats: 1e-5 is written out but 1e-6 is not, and 1e15 is
  // written out but 1e16 is not. A change to one formatter must therefore not be copied blindly to
  // the other.
  const struct {
    double value;
    const char* text;
  } f64_cases[] = {
      {0.0, "0.0"},
      {std::nan(""), "null"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {0.1, "0.1"},
      {312.5000000000001, "312.5000000000001"},
  };
  for (const auto& c : f64_cases) {
    std::string out;
    append_f64(out, c.value);
    EXPECT_EQ(out, c.text) << c.text;
  }
}

TEST(PayloadWriter, EmptyPayloadHasEverySection) {
  const std::string text = serialize_metrics_payload(MetricsPayload{});
  // rfind with position 0 can match only at the start of the text, so a result of 0 means "starts
  // with".
  EXPECT_EQ(text.rfind(R"({"players":[],"duration_seconds":0.0,"team":{"airDribbleStats":{"teamZero":{"count":0,)", 0),
            0u)
      << text.substr(0, 120);
  // The text is compact. Searching the whole of it works here because an empty payload holds no
  // player name that could bring in a space of its own.
  EXPECT_EQ(text.find(' '), std::string::npos);
  EXPECT_EQ(text.find('\n'), std::string::npos);

  const ordered_json doc = ordered_json::parse(text);
  EXPECT_EQ(keys(doc), (std::vector<std::string>{"players", "duration_seconds", "team", "player"}));
  // The vector comparison fixes both the set of sections and their order, so adding a module to
  // the payload means adding its key here in the right place.
  EXPECT_EQ(keys(doc["team"]),
            (std::vector<std::string>{"airDribbleStats", "backboardStats", "ballCarryStats", "ballHalfStats",
                                      "ballThirdStats", "boostStats", "bumpStats", "centerStats",
                                      "controlledPlayStats", "coreStats", "demoStats", "doubleTapStats",
                                      "fiftyFiftyStats", "halfVolleyStats", "kickoffStats", "movementStats",
                                      "oneTimerStats", "passStats", "positioningStats", "possessionStats",
                                      "powerslideStats", "rotationStats", "rushStats", "territorialPressureStats"}));
  for (const auto& [key, pair] : doc["team"].items()) {
    EXPECT_EQ(keys(pair), (std::vector<std::string>{"teamZero", "teamOne"})) << key;
  }
  EXPECT_EQ(keys(doc["player"]),
            (std::vector<std::string>{
                "airDribbleStats", "backboardStats", "ballCarryStats", "boostStats", "bumpStats",
                "ceilingShotStats", "centerStats", "controlledPlayStats", "coreStats", "demoStats",
                "dodgeResetStats", "doubleTapStats", "fiftyFiftyStats", "flickStats", "flipResetStats",
                "halfFlipStats", "halfVolleyStats", "kickoffStats", "movementStats", "oneTimerStats", "passStats",
                "positioningStats", "powerslideStats", "rotationStats", "speedFlipStats", "touchStats",
                "wallAerialStats", "wallAerialShotStats", "wavedashStats", "whiffStats"}));
  // A module without player entries is still written, as an empty array, so a reader can index any
  // section without checking for it first.
  for (const auto& [key, list] : doc["player"].items()) EXPECT_EQ(list, ordered_json::array()) << key;

  // Declared order, not key order; an empty view of no session averages 0.0.
  EXPECT_EQ(keys(doc["team"]["ballThirdStats"]["teamZero"]),
            (std::vector<std::string>{"tracked_time", "defensive_third_time", "neutral_third_time",
                                      "offensive_third_time"}));
  // The closing brace in the searched text also requires this to be the last member of its record.
  EXPECT_NE(text.find(R"("average_session_time":0.0})"), std::string::npos);

  MetricsPayload nan_duration;
  nan_duration.duration_seconds = std::nan("");
  EXPECT_EQ(serialize_metrics_payload(nan_duration).rfind(R"({"players":[],"duration_seconds":null,)", 0), 0u);
}

TEST(PayloadWriter, PlayersNamesAndIds) {
  MetricsPayload payload;
  // The first name gathers the characters that need a decision: quote, backslash, newline, two
  // control characters, slash, DEL and a letter outside ASCII. The ids cover 64-bit extremes, such
  // as 18446744073709551615 (the largest unsigned value), and byte lists that are empty, of one
  // byte and of two.
  payload.players = {
      {trovine::PlayerId::steam(76561198000000001u), "a \"q\" \\ b\nc\x01\x1f/\x7f é", 0},
      {trovine::PlayerId::split_screen(3), "s", 1},
      {trovine::PlayerId(trovine::Ps4Id{18446744073709551615u, "ps \"n\"", {}}), "p", 1},
      {trovine::PlayerId(trovine::Ps4Id{5, "n", {0, 255}}), "p2", 0},
      {trovine::PlayerId(trovine::PsyNetId{7, {1}}), "y", 0},
      {trovine::PlayerId(trovine::SwitchId{8, {}}), "w", 0},
      {trovine::PlayerId::xbox(9), "x", 0},
      {trovine::PlayerId::qq(10), "q", 0},
      {trovine::PlayerId::epic("e\"1"), "e", 1},
  };
  payload.duration_seconds = 312.5;
  const std::string text = serialize_metrics_payload(payload);
  // Quotes, backslashes and characters below 0x20 are escaped, while slash, DEL and UTF-8 bytes go
  // through as they are. The DEL and the two bytes of é stand in an ordinary literal, since a raw
  // one would keep the escapes as text. The 64-bit ids are quoted, because a reader that holds
  // numbers as doubles loses exactness above 2^53; the split-screen number is written bare.
  const std::string expected_players =
      R"({"players":[)"
      R"({"player_id":{"Steam":"76561198000000001"},"name":"a \"q\" \\ b\nc\u0001\u001f/)"
      "\x7f \xc3\xa9"
      R"(","team":0},)"
      R"({"player_id":{"SplitScreen":3},"name":"s","team":1},)"
      R"({"player_id":{"PlayStation":{"online_id":"18446744073709551615","name":"ps \"n\"","unknown1":[]}},"name":"p","team":1},)"
      R"({"player_id":{"PlayStation":{"online_id":"5","name":"n","unknown1":[0,255]}},"name":"p2","team":0},)"
      R"({"player_id":{"PsyNet":{"online_id":"7","unknown1":[1]}},"name":"y","team":0},)"
      R"({"player_id":{"Switch":{"online_id":"8","unknown1":[]}},"name":"w","team":0},)"
      R"({"player_id":{"Xbox":"9"},"name":"x","team":0},)"
      R"({"player_id":{"QQ":"10"},"name":"q","team":0},)"
      R"({"player_id":{"Epic":"e\"1"},"name":"e","team":1}],"duration_seconds":312.5,)";
  // Compares only up to the comma after the duration; the sections that follow are covered by the
  // test of the empty payload.
  EXPECT_EQ(text.substr(0, expected_players.size()), expected_players);

  // What is written reads back as the same ids.
  const json doc = json::parse(text);
  // Covers each id form in the list above, including the byte lists, which have to come back with
  // the same content for the ids to be equal.
  for (std::size_t i = 0; i < payload.players.size(); ++i) {
    auto id = read_player_id(doc["players"][i]["player_id"]);
    ASSERT_TRUE(id) << id.error();
    EXPECT_EQ(*id, payload.players[i].player_id) << i;
  }

  std::string control;
  append_json_string(control, std::string("\b\t\n\f\r\x0b", 6));
  EXPECT_EQ(control, R"("\b\t\n\f\r\u000b")");
}

TEST(PayloadWriter, LabeledListsAreLeftOutWhenEmpty) {
  BoostStats boost;
  // 28 members without the list and 29 with it: the count shows that an empty list is left out
  // altogether, not written as null or as an empty object.
  EXPECT_EQ(written(boost).size(), 28u);
  boost.labeled_counts.entries.push_back({{StatLabel{"pad", "big"}}, 2});
  const ordered_json with_counts = written(boost);
  ASSERT_EQ(with_counts.size(), 29u);
  const std::vector<std::string> names = keys(with_counts);
  // The list comes after the last plain member, so its presence doesn't move any other member.
  EXPECT_EQ(names[27], "amount_used_while_supersonic");
  EXPECT_EQ(names[28], "labeled_counts");
  EXPECT_EQ(with_counts["labeled_counts"].dump(), R"({"entries":[{"labels":[{"key":"pad","value":"big"}],"count":2}]})");

  TouchStats touch;
  EXPECT_EQ(keys(written(touch)).back(), "total_ball_retreat_distance");
  // An entry without labels still counts as an entry. Only a list with no entries is left out;
  // here the list is written, with "labels" as an empty array.
  touch.touch_counts_by_role.entries.push_back({{}, 1});
  const std::vector<std::string> touch_names = keys(written(touch));
  // Each list is judged by itself: 19 plain members and the one filled list make 20, while the
  // other labelled lists of the record stay out.
  ASSERT_EQ(touch_names.size(), 20u);
  EXPECT_EQ(touch_names[18], "total_ball_retreat_distance");
  EXPECT_EQ(touch_names[19], "touch_counts_by_role");
  EXPECT_EQ(written(touch)["touch_counts_by_role"].dump(), R"({"entries":[{"labels":[],"count":1}]})");

  MovementStats movement;
  // A NaN inside a labelled entry becomes null in place; the entry and its label are kept. The
  // text is compared from the list's key to the end of the record, so the check also fixes the
  // list as the last member.
  movement.labeled_tracked_time.entries.push_back({{StatLabel{"speed", "slow"}}, std::nanf("")});
  EXPECT_EQ(payload_record_json(movement).substr(payload_record_json(movement).find("\"labeled_tracked_time\"")),
            R"("labeled_tracked_time":{"entries":[{"labels":[{"key":"speed","value":"slow"}],"value":null}]}})");

  // In the team section too: a view with labelled time writes it, one
  // without leaves the member out.
  BallHalfTeamView half;
  EXPECT_FALSE(written(half).contains("labeled_time"));
  half.labeled_time.entries.push_back({{StatLabel{"field_half", "defensive_half"}}, 1.5f});
  EXPECT_TRUE(written(half).contains("labeled_time"));
}

TEST(PayloadWriter, CoreRecords) {
  CoreTeamStats team;
  // The score is signed, so a negative one has to keep its sign in the text.
  team.score = -3;
  // Both lists are filled on purpose: the full text compared below has no trace of them, which
  // shows that they are skipped even when they hold values, not just when empty.
  team.goal_timing.goal_times = {1.0f, 2.0f};
  team.goal_air_time.goal_ball_air_times = {0.5f};
  const std::string team_text = payload_record_json(team);
  EXPECT_EQ(team_text,
            R"({"score":-3,"goals":0,"assists":0,"saves":0,"shots":0,"kickoff_goal_count":0,"short_goal_count":0,)"
            R"("medium_goal_count":0,"long_goal_count":0,"counter_attack_goal_count":0,)"
            R"("sustained_pressure_goal_count":0,"other_buildup_goal_count":0,"goal_ball_air_time_sample_count":0,)"
            R"("cumulative_goal_ball_air_time":0.0,"last_goal_ball_air_time":null})");

  CorePlayerStats player;
  player.goals = 4294967;
  // An infinite coordinate affects only itself: y is written as null, and x and z keep their
  // numbers.
  player.last_scoring_goal_last_touch_position =
      GoalContextPosition{1.5f, std::numeric_limits<float>::infinity(), -2.0f};
  player.goal_timing.goal_times = {3.0f};
  player.scoreboard_source = std::nullopt;  // as read from statistics stored before it was kept
  const ordered_json doc = written(player);
  const std::vector<std::string> names = keys(doc);
  // The total and the positions picked from it act together: a member added, dropped or moved
  // shifts at least one of them, and the list here has to be updated with the record.
  ASSERT_EQ(names.size(), 39u);
  EXPECT_EQ(names[5], "goals_conceded_while_last_defender");
  EXPECT_EQ(names[21], "last_goal_against_position");
  EXPECT_EQ(names[27], "kickoff_goal_count");
  EXPECT_EQ(names[36], "last_goal_ball_air_time");
  EXPECT_EQ(names[37], "scoreboard_source");
  EXPECT_EQ(names[38], "header_corrections");
  // An absent source is null while an empty list of corrections is "[]": unlike the labelled
  // lists, this one is always present.
  EXPECT_TRUE(doc["scoreboard_source"].is_null());
  EXPECT_EQ(doc["header_corrections"].dump(), "[]");
  EXPECT_TRUE(doc["last_goal_against_position"].is_null());
  EXPECT_EQ(doc["last_scoring_goal_last_touch_position"].dump(), R"({"x":1.5,"y":null,"z":-2.0})");
  EXPECT_FALSE(doc.contains("goal_times"));
  EXPECT_FALSE(doc.contains("goal_ball_air_times"));

  // What the writer writes of a core record reads back as the same record
  // (but for the two lists, which are not written).
  auto back = read_payload_record<CorePlayerStats>(json::parse(payload_record_json(player)));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->goals, 4294967);
  // The infinity doesn't survive the trip. It was written as null, and null is read back as NaN,
  // so what the reader restores is "not finite" and not the original value.
  EXPECT_TRUE(std::isnan(back->last_scoring_goal_last_touch_position->y));
  EXPECT_TRUE(back->goal_timing.goal_times.empty());

  player.scoreboard_source = ScoreboardSource::Header;
  // Marked as 3 and then 0, yet the text lists "score" before "saves": the order of the names
  // doesn't follow the order of the marks.
  player.header_corrections.mark(3);
  player.header_corrections.mark(0);
  const std::string flagged_text = payload_record_json(player);
  EXPECT_NE(flagged_text.find(R"("scoreboard_source":"header","header_corrections":["score","saves"]})"),
            std::string::npos)
      << flagged_text;
  auto flagged = read_payload_record<CorePlayerStats>(json::parse(flagged_text));
  ASSERT_TRUE(flagged) << flagged.error();
  EXPECT_EQ(flagged->scoreboard_source, ScoreboardSource::Header);
  // The names in the text are turned back into the same marks, so writing and reading have to
  // agree on the name for each position.
  EXPECT_EQ(flagged->header_corrections, player.header_corrections);
}

TEST(PayloadWriter, PlayerRecordsAndEntries) {
  TouchStats touch;
  touch.last_touch_time = 12.5f;  // frame absent: null, never 0
  const ordered_json touch_doc = written(touch);
  EXPECT_EQ(touch_doc["last_touch_time"], 12.5);
  EXPECT_TRUE(touch_doc.contains("last_touch_frame"));
  EXPECT_TRUE(touch_doc["last_touch_frame"].is_null());
  EXPECT_EQ(touch_doc["is_last_touch"], false);

  RotationPlayerStats rotation;
  EXPECT_EQ(written(rotation)["current_role_state"], "unknown");
  rotation.current_role_state = RotationRole::Ambiguous;
  EXPECT_EQ(written(rotation)["current_role_state"], "ambiguous");
  EXPECT_EQ(keys(written(rotation)).back(), "current_role_state");

  WhiffStats whiff;
  // Searched for in the text itself, so the digits are what is compared; a detour through a double
  // would have rounded this largest 64-bit value.
  whiff.last_whiff_frame = 18446744073709551615u;
  whiff.best_closest_approach_distance = std::nanf("");
  EXPECT_NE(payload_record_json(whiff).find(R"("last_whiff_frame":18446744073709551615,)"), std::string::npos);
  EXPECT_NE(payload_record_json(whiff).find(R"("best_closest_approach_distance":null,)"), std::string::npos);

  // Entries are written as the payload holds them: a player with an entry in
  // one module and none in another appears only in the first.
  MetricsPayload payload;
  // Only the demo list gets an entry, for one player. The two figures differ (2 and 1), so swapped
  // members would show.
  payload.player.demo.push_back({trovine::PlayerId::steam(1), DemoPlayerStats{2, 1}});
  const ordered_json doc = ordered_json::parse(serialize_metrics_payload(payload));
  EXPECT_EQ(doc["player"]["demoStats"].dump(),
            R"([{"player_id":{"Steam":"1"},"stats":{"demos_inflicted":2,"demos_taken":1}}])");
  EXPECT_EQ(doc["player"]["bumpStats"], ordered_json::array());

  // A kickoff view: team one's wins as "wins", team zero's as "losses".
  KickoffStats kickoff;
  kickoff.team_zero_wins = 5;
  kickoff.team_one_wins = 2;
  // The pair is given in the order team zero, team one, and the flag picks whose side the view
  // takes. With 5 wins for zero and 2 for one, team one's view reads wins 2, losses 5.
  payload.team.kickoff = {kickoff_team_view(kickoff, true), kickoff_team_view(kickoff, false)};
  const ordered_json with_kickoff = ordered_json::parse(serialize_metrics_payload(payload));
  EXPECT_EQ(with_kickoff["team"]["kickoffStats"]["teamOne"]["wins"], 2);
  EXPECT_EQ(with_kickoff["team"]["kickoffStats"]["teamOne"]["losses"], 5);
  EXPECT_EQ(with_kickoff["team"]["kickoffStats"]["teamZero"]["wins"], 5);
}

TEST(PayloadWriter, NullFloatsReadBackAsNanAndAreWrittenAsNull) {
  // A non-finite f32 in the collected statistics is null; the payload keeps
  // it as NaN and writes it as null again.
  const json pass = json::parse(
      R"({"completed_pass_count":1,"total_pass_distance":null,"total_pass_advance":2,"longest_pass_distance":3})");
  // The figures 2 and 3 are integers in the input but are held as floats, so they come back as 2.0
  // and 3.0; the integer count keeps its plain form.
  auto read = read_payload_record<PassTeamStats>(pass);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(payload_record_json(*read),
            R"({"completed_pass_count":1,"total_pass_distance":null,"total_pass_advance":2.0,"longest_pass_distance":3.0})");
}

}  // namespace payload_writer_test
}  // namespace corvane
