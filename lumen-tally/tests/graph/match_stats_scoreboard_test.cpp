// The core scoreboard records: how the match statistics' scoreboard changes
// and goal records accumulate into a player's CorePlayerStats, and how a
// team's record is built from its players'.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "stats/calculators/core_scoreboard.hpp"
#include "stats/calculators/match_stats.hpp"
#include "lumen_tally/stats/float_order.hpp"

namespace lumen_tally {
namespace match_stats_scoreboard_tests {

using trovine::PlayerId;

PlayerId steam(std::uint64_t id) { return trovine::pid::Steam{id}; }
PlayerId epic(std::string id) { return trovine::pid::Epic{std::move(id)}; }
// The trailing bytes {1, 2} are part of the key text, where they appear as "[1, 2]".
PlayerId ps4(std::uint64_t online_id, std::string name) { return trovine::Ps4Id{online_id, std::move(name), {1, 2}}; }

CorePlayerGoalEvent scored(std::optional<float> after_kickoff, std::optional<GoalBuildup> buildup,
                           std::optional<float> air_time = std::nullopt) {
  // Only the scorer's timing, buildup and air time are filled; the other members keep their
  // defaults, so a goal built here adds nothing to the conceded-goal figures.
  CorePlayerGoalEvent e;
  e.time_after_kickoff = after_kickoff;
  e.goal_buildup = buildup;
  e.ball_air_time_before_goal = air_time;
  return e;
}

TEST(MatchStatsScoreboard, ScoreboardDeltasAddUpAndSaturate) {
  CorePlayerStats s;
  CorePlayerEvent e;
  e.score_delta = 100;
  e.goals_delta = 1;
  e.shots_delta = 2;
  apply_core_player_event(s, e);
  // A fresh event clears goals_delta; without the reset the second call would credit the goal
  // again and goals would end at 2.
  e = CorePlayerEvent{};
  e.score_delta = -30;  // counters can fall
  e.shots_delta = -1;
  apply_core_player_event(s, e);
  EXPECT_EQ(s.score, 70);
  EXPECT_EQ(s.goals, 1);
  EXPECT_EQ(s.shots, 1);
  e = CorePlayerEvent{};
  // 70 plus the int32 maximum would overflow, so the sum must stop at the maximum, and a second
  // application must leave it there.
  e.score_delta = std::numeric_limits<std::int32_t>::max();
  apply_core_player_event(s, e);
  apply_core_player_event(s, e);
  EXPECT_EQ(s.score, std::numeric_limits<std::int32_t>::max());
  e.score_delta = std::numeric_limits<std::int32_t>::min();
  // From the maximum, the first step gives -1, the second would pass the minimum and is held
  // there, and the third must not wrap.
  for (int i = 0; i < 3; ++i) apply_core_player_event(s, e);
  EXPECT_EQ(s.score, std::numeric_limits<std::int32_t>::min());
}

TEST(MatchStatsScoreboard, GoalTimingBinsBuildupAndAirTime) {
  CorePlayerStats s;
  struct Goal {
    std::optional<float> after_kickoff;
    std::optional<GoalBuildup> buildup;
    std::optional<float> air;
  };
  // The bins follow the time after the kickoff: 9.99 is still a kickoff goal while exactly 10 is
  // already short, so the lower bound belongs to the later bin.
  const Goal goals[] = {
      {9.99f, GoalBuildup::CounterAttack, 2.0f},  // kickoff goal
      {10.0f, GoalBuildup::Other, -1.0f},         // short goal; air time clamped to 0
      {40.0f, GoalBuildup::SustainedPressure, std::nullopt},  // long goal
      {-3.0f, std::nullopt, 0.5f},                // clamped to 0: kickoff goal
      {std::nullopt, GoalBuildup::Other, std::nullopt},  // no kickoff reference: buildup only
      {25.0f, std::nullopt, std::nullopt},        // medium
  };
  for (const Goal& g : goals) apply_core_player_goal_event(s, scored(g.after_kickoff, g.buildup, g.air));
  EXPECT_EQ(s.goal_timing.kickoff_goal_count, 2u);
  EXPECT_EQ(s.goal_timing.short_goal_count, 1u);
  EXPECT_EQ(s.goal_timing.medium_goal_count, 1u);
  EXPECT_EQ(s.goal_timing.long_goal_count, 1u);
  // The list is sorted by value, not kept in scoring order. Six goals give five times: the one
  // without a kickoff reference is left out, and -3 is stored as 0.
  EXPECT_EQ(s.goal_timing.goal_times, (std::vector<float>{0.0f, 9.99f, 10.0f, 25.0f, 40.0f}));
  EXPECT_EQ(s.goal_buildup.counter_attack_goal_count, 1u);
  EXPECT_EQ(s.goal_buildup.sustained_pressure_goal_count, 1u);
  // The goal at 10.0 and the one without a kickoff time both count here, so a missing time does
  // not suppress the buildup.
  EXPECT_EQ(s.goal_buildup.other_buildup_goal_count, 2u);
  EXPECT_EQ(s.goal_air_time.goal_ball_air_time_sample_count, 3u);
  // 2.0 + 0 + 0.5: the clamped -1 adds nothing to the sum but still counts as a sample.
  EXPECT_EQ(s.goal_air_time.cumulative_goal_ball_air_time, 2.5f);
  // The last value is that of the latest goal with an air time, not the end of the sorted list,
  // which would be 2.0.
  EXPECT_EQ(s.goal_air_time.last_goal_ball_air_time, 0.5f);
  EXPECT_EQ(s.goal_air_time.goal_ball_air_times, (std::vector<float>{0.0f, 0.5f, 2.0f}));
}

TEST(MatchStatsScoreboard, ConcededGoalMembers) {
  CorePlayerStats s;
  CorePlayerGoalEvent conceded;
  conceded.boost_amount = 40.0f;  // no boost samples: no lead-up values
  conceded.goal_against_position = GoalContextPosition{1, 2, 3};
  conceded.caught_ahead_of_play = true;
  apply_core_player_goal_event(s, conceded);
  // The same event object is reused, so any member not assigned again here would carry over from
  // the first goal.
  conceded.boost_amount = 60.0f;
  conceded.average_boost_in_leadup = 50.0f;
  conceded.min_boost_in_leadup = 20.0f;
  conceded.goal_against_position = GoalContextPosition{10, 20, 30};
  conceded.caught_ahead_of_play = false;
  apply_core_player_goal_event(s, conceded);
  // With only the flag set, this event must raise its own counter and leave the boost and position
  // sample counts at 2.
  CorePlayerGoalEvent defender;
  defender.goal_conceded_while_last_defender = true;
  apply_core_player_goal_event(s, defender);
  CorePlayerGoalEvent most_back;
  most_back.goal_against_while_most_back = true;
  apply_core_player_goal_event(s, most_back);

  EXPECT_EQ(s.goal_against_boost_sample_count, 2u);
  EXPECT_EQ(s.cumulative_boost_on_goals_against, 100.0f);
  EXPECT_EQ(s.last_boost_on_goal_against, 60.0f);
  // Only the second goal carried lead-up values, so this count is separate from the boost count
  // above, and the minimum sums to 20 alone.
  EXPECT_EQ(s.goal_against_boost_leadup_sample_count, 1u);
  EXPECT_EQ(s.cumulative_min_boost_in_goal_against_leadup, 20.0f);
  EXPECT_EQ(s.last_average_boost_in_goal_against_leadup, 50.0f);
  EXPECT_EQ(s.goal_against_position_sample_count, 2u);
  // 2 + 20, from the y members of the two positions.
  EXPECT_EQ(s.cumulative_goal_against_position_y, 22.0f);
  EXPECT_EQ(s.last_goal_against_position, (GoalContextPosition{10, 20, 30}));
  EXPECT_EQ(s.caught_ahead_of_play_on_conceded_goals, 1u);
  EXPECT_EQ(s.goals_conceded_while_last_defender, 1u);
  EXPECT_EQ(s.goals_against_while_most_back, 1u);
  EXPECT_EQ(s.goals_for_while_most_back, 0u);
  // Conceded goals must leave the scorer's side untouched: no last-touch position sample and no
  // goal time.
  EXPECT_EQ(s.scoring_goal_last_touch_position_sample_count, 0u);
  EXPECT_EQ(s.goal_timing.goal_times.size(), 0u);
}

TEST(MatchStatsScoreboard, FloatListsInTotalOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> v = {nan, 1.0f, -0.0f, -inf, 0.0f, inf, -nan, -2.0f};
  // Plain < cannot order NaN, so std::sort with it would be undefined here. The expected order
  // puts negative NaN first and positive NaN last.
  sort_f32_values(v);
  ASSERT_EQ(v.size(), 8u);
  EXPECT_TRUE(std::isnan(v[0]) && std::signbit(v[0]));
  EXPECT_EQ(v[1], -inf);
  EXPECT_EQ(v[2], -2.0f);
  // -0.0f == 0.0f holds, so only the sign bit can tell which of the two zeros came first.
  EXPECT_TRUE(v[3] == 0.0f && std::signbit(v[3]));
  EXPECT_TRUE(v[4] == 0.0f && !std::signbit(v[4]));
  EXPECT_EQ(v[5], 1.0f);
  EXPECT_EQ(v[6], inf);
  EXPECT_TRUE(std::isnan(v[7]) && !std::signbit(v[7]));
}

// --- team records ----------------------------------------------------------------

CorePlayerStats with_air(std::optional<float> last, std::vector<float> times, std::int32_t goals) {
  CorePlayerStats s;
  s.goals = goals;
  s.score = 100 * goals;
  s.goal_air_time.last_goal_ball_air_time = last;
  // Without a last value both the sum and the sample count stay at 0, which stands for a player
  // who has no air time recorded.
  s.goal_air_time.cumulative_goal_ball_air_time = last.value_or(0.0f);
  s.goal_air_time.goal_ball_air_time_sample_count = last ? 1u : 0u;
  s.goal_timing.goal_times = std::move(times);
  // Each time given counts as a kickoff goal, whatever its value, so the team's count can be
  // checked against the length of the merged list.
  s.goal_timing.kickoff_goal_count = static_cast<std::uint32_t>(s.goal_timing.goal_times.size());
  return s;
}

TEST(MatchStatsScoreboard, TeamRecordFromItsPlayersInKeyOrder) {
  PlayerMap<CorePlayerStats> players;
  PlayerMap<bool> teams;
  players[steam(7)] = with_air(2.0f, {5.0f, 1.0f}, 2);
  players[epic("zed")] = with_air(3.0f, {3.0f}, 1);
  players[steam(8)] = with_air(std::nullopt, {}, 0);    // visited last, has no air time
  players[steam(99)] = with_air(9.0f, {0.5f}, 4);       // not in the team map: no team
  players[steam(5)] = with_air(7.0f, {2.0f}, 3);        // team one
  teams[steam(7)] = true;
  teams[epic("zed")] = true;
  teams[steam(8)] = true;
  // false puts the player on team one; a player absent from this map, such as steam(99), belongs
  // to neither team.
  teams[steam(5)] = false;

  const CoreTeamStats zero = core_team_stats_from_players(players, teams, true);
  // 2 + 1 + 0 from the three players of team zero. The 4 goals of the player without a team must
  // not appear.
  EXPECT_EQ(zero.goals, 3);
  EXPECT_EQ(zero.score, 300);
  // "epic:zed" sorts before "steam:7": the Steam player's value is the last one.
  EXPECT_EQ(zero.goal_air_time.last_goal_ball_air_time, 2.0f);
  // 2.0 + 3.0 over two samples. The Steam player 8 comes after both but has no value, so the last
  // air time stays 2.0 instead of being cleared.
  EXPECT_EQ(zero.goal_air_time.cumulative_goal_ball_air_time, 5.0f);
  EXPECT_EQ(zero.goal_air_time.goal_ball_air_time_sample_count, 2u);
  // The players' lists {3} and {5, 1} are merged and sorted again, not just joined in visiting
  // order.
  EXPECT_EQ(zero.goal_timing.goal_times, (std::vector<float>{1.0f, 3.0f, 5.0f}));
  EXPECT_EQ(zero.goal_timing.kickoff_goal_count, 3u);

  const CoreTeamStats one = core_team_stats_from_players(players, teams, false);
  EXPECT_EQ(one.goals, 3);
  EXPECT_EQ(one.goal_air_time.last_goal_ball_air_time, 7.0f);

  // With no team assignments nobody contributes, and the result must equal a default record.
  const CoreTeamStats none = core_team_stats_from_players(players, PlayerMap<bool>{}, true);
  EXPECT_EQ(none, CoreTeamStats{});
}

TEST(MatchStatsScoreboard, TeamSumsSaturate) {
  PlayerMap<CorePlayerStats> players;
  PlayerMap<bool> teams;
  for (std::uint64_t id = 1; id <= 3; ++id) {
    // Three maxima would overflow int32 if they were simply added, so the team sum has to saturate
    // like a player's own.
    players[steam(id)].score = std::numeric_limits<std::int32_t>::max();
    teams[steam(id)] = true;
  }
  EXPECT_EQ(core_team_stats_from_players(players, teams, true).score, std::numeric_limits<std::int32_t>::max());
}

TEST(MatchStatsScoreboard, PlatformKeyTextsAndTheirOrder) {
  EXPECT_EQ(player_platform_key_text(steam(12)), "steam:12");
  EXPECT_EQ(player_platform_key_text(epic("abc")), "epic:abc");
  // The name and the bytes are both part of the text, so two PlayStation ids with one number but
  // different names get different keys.
  EXPECT_EQ(player_platform_key_text(ps4(12, "n")), "playstation:12:n:[1, 2]");
  EXPECT_EQ(player_platform_key_text(trovine::PsyNetId{5, {}}), "psynet:5:[]");
  EXPECT_EQ(player_platform_key_text(trovine::SwitchId{6, {255}}), "switch:6:[255]");
  EXPECT_EQ(player_platform_key_text(trovine::pid::SplitScreen{3}), "splitscreen:3");
  EXPECT_EQ(player_platform_key_text(trovine::pid::Xbox{4}), "xbox:4");
  EXPECT_EQ(player_platform_key_text(trovine::pid::QQ{8}), "qq:8");

  // PlayStation ids 12 and 123 with one name: "...123:" before "...12:" since
  // '3' sorts before ':'; Steam 12 before 123 (a prefix first); equal texts by
  // position. Checked above 20 pairs too, where another sort method runs.
  for (std::size_t extra : {0u, 30u}) {
    // The second member of each pair is its starting position, which identifies the entry after
    // sorting and decides between the two equal "steam:12" texts.
    std::vector<std::pair<std::string, std::size_t>> pairs = {
        {player_platform_key_text(ps4(12, "n")), 0},
        {player_platform_key_text(ps4(123, "n")), 1},
        {"steam:123", 2},
        {"steam:12", 3},
        {"steam:12", 4},
    };
    // "xbox:" sorts after "playstation:" and "steam:", so the 30 extra pairs raise the total to 35
    // without disturbing the first five places.
    for (std::size_t i = 0; i < extra; ++i) pairs.emplace_back("xbox:" + std::to_string(i), 5 + i);
    sort_keyed_index_pairs(pairs);
    EXPECT_EQ(pairs[0].second, 1u) << extra;
    EXPECT_EQ(pairs[1].second, 0u) << extra;
    EXPECT_EQ(pairs[2].second, 3u) << extra;
    EXPECT_EQ(pairs[3].second, 4u) << extra;
    EXPECT_EQ(pairs[4].second, 2u) << extra;
  }
}

}  // namespace match_stats_scoreboard_tests
}  // namespace lumen_tally
