// The core module's JSON: its six members, which optional members are null
// and which are left out, signed scoreboard values, the goal records and the
// goal-tag form, and the order of the text.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "stats/calculators/core_scoreboard.hpp"
#include "stats/output/core_module.hpp"
#include "trovine/attribute_value.hpp"

namespace lumen_tally {
namespace core_module_tests {

using trovine::PlayerId;

PlayerId steam(std::uint64_t id) { return trovine::PlayerId(trovine::pid::Steam{id}); }
PlayerId epic(std::string id) { return trovine::PlayerId(trovine::pid::Epic{std::move(id)}); }

// Uses EXPECT and not ASSERT because the function returns a value, which ASSERT does not allow. On
// failure the caller gets a null value and its own checks fail as well.
Json module_of(const CoreModuleOutput& output) {
  Result<Json> json = core_module_to_json(output);
  EXPECT_TRUE(json) << to_string(json.error());
  return json ? *json : Json();
}

TEST(CoreModuleJson, EmptyMatchHasAllSixMembers) {
  const MatchStatsCalculator calc;
  const Json m = module_of(core_module_output({}, {}, calc));
  // The whole text is compared, so a member added, dropped or renamed fails here, and so does a
  // change between integer and float: the air time sum is written 0.0, its sample count 0. With no
  // goal there is no last air time, which is null and not 0.
  EXPECT_EQ(m.dump(),
            "{\"goal_context\":[],\"player_events\":[],\"player_stats\":[],"
            "\"team_one\":{\"assists\":0,\"counter_attack_goal_count\":0,\"cumulative_goal_ball_air_time\":0.0,"
            "\"goal_ball_air_time_sample_count\":0,\"goals\":0,\"kickoff_goal_count\":0,"
            "\"last_goal_ball_air_time\":null,\"long_goal_count\":0,\"medium_goal_count\":0,"
            "\"other_buildup_goal_count\":0,\"saves\":0,\"score\":0,\"short_goal_count\":0,\"shots\":0,"
            "\"sustained_pressure_goal_count\":0},"
            "\"team_zero\":{\"assists\":0,\"counter_attack_goal_count\":0,\"cumulative_goal_ball_air_time\":0.0,"
            "\"goal_ball_air_time_sample_count\":0,\"goals\":0,\"kickoff_goal_count\":0,"
            "\"last_goal_ball_air_time\":null,\"long_goal_count\":0,\"medium_goal_count\":0,"
            "\"other_buildup_goal_count\":0,\"saves\":0,\"score\":0,\"short_goal_count\":0,\"shots\":0,"
            "\"sustained_pressure_goal_count\":0},\"timeline\":[]}");
}

TEST(CoreModuleJson, PlayersTeamsAndTheirRecords) {
  PlayerMap<CorePlayerStats> players;
  PlayerMap<bool> teams;
  CorePlayerStats& a = players[steam(9)];
  a.score = -20;  // the game took points back
  a.goals = 2;
  // Covers two number rules at once: 0.1f is written with the digits of its double value, and NaN,
  // which JSON cannot hold, becomes null.
  a.last_goal_against_position = GoalContextPosition{1.0f, 0.1f, std::numeric_limits<float>::quiet_NaN()};
  // The two lists are filled so that the checks below show they are left out by rule and not
  // because they were empty.
  a.goal_timing.goal_times = {3.0f};
  a.goal_air_time.goal_ball_air_times = {1.0f};
  a.goal_air_time.last_goal_ball_air_time = 1.0f;
  players[steam(10)].shots = 4;
  players[epic("e")].saves = 1;
  // True stands for team zero. Both Steam players are on it and the Epic player is alone on team
  // one.
  teams[steam(9)] = true;
  teams[steam(10)] = true;
  teams[epic("e")] = false;
  const MatchStatsCalculator calc;
  const Json m = module_of(core_module_output(players, teams, calc));

  // A team's members are folded from its players: the score is -20 + 0 and the shots are 0 + 4.
  // The negative value has to come through signed.
  EXPECT_EQ(m["team_zero"]["score"], -20);
  EXPECT_EQ(m["team_zero"]["shots"], 4);
  EXPECT_EQ(m["team_zero"]["last_goal_ball_air_time"], 1.0);
  EXPECT_EQ(m["team_one"]["saves"], 1);
  EXPECT_EQ(m["team_zero"].size(), 15u);

  // player_stats in debug-text order: Epic, then Steam(10) before Steam(9).
  const Json& list = m["player_stats"];
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["player_id"], Json::parse(R"({"Epic":"e"})"));
  EXPECT_EQ(list[1]["player_id"], Json::parse(R"({"Steam":"10"})"));
  // The third entry is Steam 9, the player set up in detail above, because "10" sorts before "9"
  // as text.
  const Json& stats = list[2]["stats"];
  EXPECT_EQ(stats.size(), 39u);  // the float lists are not written here
  EXPECT_EQ(stats["scoreboard_source"], "stream");
  EXPECT_EQ(stats["header_corrections"], Json::array());
  EXPECT_FALSE(stats.contains("goal_times"));
  EXPECT_FALSE(stats.contains("goal_ball_air_times"));
  EXPECT_EQ(stats["score"], -20);
  EXPECT_EQ(stats["last_goal_against_position"].dump(), "{\"x\":1.0,\"y\":0.10000000149011612,\"z\":null}");
  EXPECT_TRUE(stats["last_scoring_goal_last_touch_position"].is_null());
  EXPECT_TRUE(stats["last_boost_on_goal_against"].is_null());
}

// The header's scoreboard replaces the stream's member by member; the
// members where the two differ are named, one the header lacks stays.
TEST(CoreModuleJson, HeaderScoreboardIsTheFinalOneAndNamesWhatItChanged) {
  // The header's values are given by position: score and goals first, shots last. The three
  // numbers after it are what the stats must hold once the header is applied.
  struct Case {
    const char* what;
    HeaderScoreboard header;
    std::int32_t score, goals, shots;
    const char* corrections;
  };
  // The stream side is the same in each row: score 100, goals 1, shots 2. Against {150, 2, 0, 0,
  // 3} all three differ and are named in that order. With shots absent the stream's 2 stays and is
  // not named.
  const Case cases[] = {
      {"header as the stream", {100, 1, 0, 0, 2}, 100, 1, 2, "[]"},
      {"end-of-match bonus", {200, 1, 0, 0, 2}, 200, 1, 2, R"(["score"])"},
      {"goal after the last frame", {150, 2, 0, 0, 3}, 150, 2, 3, R"(["score","goals","shots"])"},
      {"no Shots in the entry", {100, 1, 0, 0, std::nullopt}, 100, 1, 2, "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CorePlayerStats stats;
    stats.score = 100;
    stats.goals = 1;
    stats.shots = 2;
    apply_header_scoreboard(stats, c.header);
    EXPECT_EQ(stats.score, c.score);
    EXPECT_EQ(stats.goals, c.goals);
    EXPECT_EQ(stats.shots, c.shots);
    Json written = Json::object();
    write_core_player_stats(written, stats);
    // The source reads "header" even when nothing was corrected; the corrections list alone tells
    // whether the two agreed.
    EXPECT_EQ(written["scoreboard_source"], "header");
    EXPECT_EQ(written["header_corrections"].dump(), c.corrections);
  }
}

TEST(CoreModuleJson, TimelineAndPlayerEventsLeaveOutWhatIsAbsent) {
  MatchStatsCalculator calc;
  // The first event has every optional member and the second has none. From the expected text, an
  // absent frame or player_position is left out, while an absent player_id or is_team_0 is written
  // as null.
  calc.timeline.push_back(MatchTimelineEvent{1.5f, 7u, MatchTimelineEventKind::Save, steam(1),
                                             trovine::Vector3f{1, 2, 3}, false});
  calc.timeline.push_back(MatchTimelineEvent{2.0f, std::nullopt, MatchTimelineEventKind::Goal, std::nullopt,
                                             std::nullopt, std::nullopt});
  // The position is absent and so left out. The trailing numbers are deltas, of which the first is
  // a score change of -1 and the last one shot.
  calc.player_events.push_back(CorePlayerEvent{2.5f, 8u, steam(1), std::nullopt, true, -1, 0, 0, 0, 1});
  const Json m = module_of(core_module_output({}, {}, calc));
  EXPECT_EQ(m["timeline"].dump(),
            "[{\"frame\":7,\"is_team_0\":false,\"kind\":\"Save\",\"player_id\":{\"Steam\":\"1\"},"
            "\"player_position\":[1.0,2.0,3.0],\"time\":1.5},"
            "{\"is_team_0\":null,\"kind\":\"Goal\",\"player_id\":null,\"time\":2.0}]");
  EXPECT_EQ(m["player_events"].dump(),
            "[{\"assists_delta\":0,\"frame\":8,\"goals_delta\":0,\"is_team_0\":true,\"player\":{\"Steam\":\"1\"},"
            "\"saves_delta\":0,\"score_delta\":-1,\"shots_delta\":1,\"time\":2.5}]");
}

TEST(CoreModuleJson, GoalRecordsNullVersusLeftOut) {
  // Only the required members are set. The text then shows which optional members are written as
  // null, such as scorer and ball_position, and which are missing altogether, such as
  // ball_speed_at_goal, time_after_kickoff and tags.
  GoalContextEvent bare;
  bare.time = 10.0f;
  bare.frame = 300;
  bare.scoring_team_is_team_0 = true;
  bare.goal_buildup = GoalBuildup::CounterAttack;
  EXPECT_EQ(goal_context_event_json(bare).dump(),
            "{\"ball_air_time_before_goal\":null,\"ball_position\":null,\"defending_team_most_back_player\":null,"
            "\"frame\":300,\"goal_buildup\":\"counter_attack\",\"players\":[],\"scorer\":null,"
            "\"scorer_last_touch\":null,\"scoring_team_is_team_0\":true,\"scoring_team_most_back_player\":null,"
            "\"time\":10.0}");

  GoalContextEvent full = bare;
  full.scorer = steam(4);
  full.ball_speed_at_goal = 2000.0f;
  full.pressure_duration_before_goal = 3.0f;
  // Zero is a real value here: the member must be written because it is set, not because it is
  // nonzero. The ball speed after the touch is checked the same way below.
  full.time_after_kickoff = 0.0f;
  full.ball_air_time_before_goal = 0.5f;
  // The name lookup has to cope with values that match no enumerator, and gives "other" for them.
  full.goal_buildup = static_cast<GoalBuildup>(7);  // a byte outside the enumeration
  ScorerLastTouch touch;
  touch.time = 9.5f;
  touch.frame = 290;
  touch.player = steam(4);
  touch.is_team_0 = true;
  // The snapshot has a boost amount but no average or minimum. Those two are written as null,
  // whereas the touch's own unset id and ball speed are left out of the text below.
  touch.players.push_back(GoalPlayerSnapshot{steam(4), true, GoalContextPosition{0, 1, 2}, 33.0f, std::nullopt,
                                             std::nullopt, true});
  full.scorer_last_touch = touch;
  const Json j = goal_context_event_json(full);
  EXPECT_EQ(j["ball_speed_at_goal"], 2000.0);
  EXPECT_EQ(j["pressure_duration_before_goal"], 3.0);
  EXPECT_EQ(j["time_after_kickoff"], 0.0);
  EXPECT_EQ(j["goal_buildup"], "other");
  EXPECT_FALSE(j.contains("tags"));
  EXPECT_EQ(j["scorer_last_touch"].dump(),
            "{\"ball_position\":null,\"frame\":290,\"is_team_0\":true,\"player\":{\"Steam\":\"4\"},"
            "\"player_position\":null,\"players\":[{\"average_boost_in_leadup\":null,\"boost_amount\":33.0,"
            "\"is_most_back\":true,\"is_team_0\":true,\"min_boost_in_leadup\":null,\"player\":{\"Steam\":\"4\"},"
            "\"position\":{\"x\":0.0,\"y\":1.0,\"z\":2.0}}],\"time\":9.5}");

  touch.touch_id = 12;
  touch.ball_speed_after_touch = 0.0f;
  // The record holds the touch as it was at the first assignment, so the changed touch has to be
  // assigned again.
  full.scorer_last_touch = touch;
  full.tags.push_back(GoalTag{});
  const Json tagged = goal_context_event_json(full);
  EXPECT_EQ(tagged["scorer_last_touch"]["touch_id"], 12);
  EXPECT_EQ(tagged["scorer_last_touch"]["ball_speed_after_touch"], 0.0);
  EXPECT_EQ(tagged["tags"].size(), 1u);
  // Checked while the flag is still false, so that together with the last line both forms are
  // covered.
  EXPECT_FALSE(tagged.contains("from_header"));

  // A goal taken from the header says so; the others leave the flag out.
  full.from_header = true;
  EXPECT_EQ(goal_context_event_json(full)["from_header"], true);
}

TEST(CoreModuleJson, GoalTags) {
  GoalTag minimal;
  minimal.kind = GoalTagKind::KickoffGoal;
  // An untouched tag has confidence 1.0. Its empty lists and its unset performer are left out, not
  // written as [] or null.
  EXPECT_EQ(goal_tag_to_json(minimal).dump(), "{\"kind\":\"kickoff_goal\",\"metadata\":{\"confidence\":1.0}}");

  GoalTag full;
  full.kind = GoalTagKind::FlickGoal;
  full.metadata.confidence = 0.5f;
  full.metadata.performer = GoalTagPerformer::Teammate;
  // The same modifier twice must come out twice: the writer keeps the list as it is.
  full.metadata.modifiers = {GoalTagModifier::ByScorer, GoalTagModifier::ByScorer};
  full.metadata.related_events = {GoalTagRelatedEvent{GoalTagEventStream::Flick, 3}};
  full.metadata.details = {GoalTagDetail{"direction", "center"}};
  // The first evidence has neither player nor position: player is written as null and
  // player_position is left out. The second has both.
  full.metadata.evidence = {GoalTagEvidence{GoalTagEvidenceKind::Flick, 1.0f, 30, std::nullopt, std::nullopt},
                            GoalTagEvidence{GoalTagEvidenceKind::GoalContext, 2.0f, 60, steam(2),
                                            GoalContextPosition{1, 2, 3}}};
  EXPECT_EQ(goal_tag_to_json(full).dump(),
            "{\"kind\":\"flick_goal\",\"metadata\":{\"confidence\":0.5,"
            "\"details\":[{\"key\":\"direction\",\"value\":\"center\"}],"
            "\"evidence\":[{\"frame\":30,\"kind\":\"flick\",\"player\":null,\"time\":1.0},"
            "{\"frame\":60,\"kind\":\"goal_context\",\"player\":{\"Steam\":\"2\"},"
            "\"player_position\":{\"x\":1.0,\"y\":2.0,\"z\":3.0},\"time\":2.0}],"
            "\"modifiers\":[\"by_scorer\",\"by_scorer\"],\"performer\":\"teammate\","
            "\"related_events\":[{\"index\":3,\"stream\":\"flick\"}]}}");
  GoalTag odd;
  // No enumerator has this value, so the writer must fall back to "unknown".
  odd.kind = static_cast<GoalTagKind>(200);
  EXPECT_EQ(goal_tag_to_json(odd)["kind"], "unknown");
}

TEST(CoreModuleJson, SameOutputWhateverTheInsertionOrder) {
  // The maps iterate differently with every seed; the text must not.
  std::string first;
  for (int round = 0; round < 4; ++round) {
    PlayerMap<CorePlayerStats> players;
    PlayerMap<bool> teams;
    for (std::uint64_t k = 0; k < 30; ++k) {
      // Odd rounds insert in reverse, from 29 down to 0, and even rounds from 0 up to 29. Both
      // fill the maps with the same 30 players.
      const std::uint64_t id = round % 2 ? 29 - k : k;
      // Float addition depends on its order, so a team's sum over these multiples of 0.1f can
      // differ in its last digits unless the players are added in a fixed order. The last air time
      // differs per player for a like reason: the team's value must not depend on which player the
      // map yields last.
      players[steam(id)].goal_air_time.cumulative_goal_ball_air_time = 0.1f * static_cast<float>(id);
      players[steam(id)].goal_air_time.last_goal_ball_air_time = static_cast<float>(id);
      teams[steam(id)] = id % 2 == 0;
    }
    const std::string text = module_of(core_module_output(players, teams, MatchStatsCalculator{})).dump();
    if (round == 0) first = text;
    EXPECT_EQ(text, first) << round;
  }
}

}  // namespace core_module_tests
}  // namespace lumen_tally
