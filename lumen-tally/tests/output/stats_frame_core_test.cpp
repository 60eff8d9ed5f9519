// The core scoreboard frame on hand-built records: the player order by the
// debug text of the id, the derived averages and medians, the member sets and
// their key order, and the value forms (exact f32 widening, null for
// non-finite and absent values).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "stats/frames/core_frame.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {
namespace {

// NaN compares unequal to everything, itself included, so the tests below look for it with isnan
// or as a JSON null and not with EXPECT_EQ.
constexpr float kCoreNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kCoreInf = std::numeric_limits<float>::infinity();

trovine::PlayerId core_steam(std::uint64_t id) { return trovine::pid::Steam{id}; }
trovine::PlayerId core_epic(std::string id) { return trovine::pid::Epic{std::move(id)}; }

// Keys come out in the object's own iteration order, so one comparison with a literal vector
// checks both which members exist and how they are ordered.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// EXPECT is used because the ASSERT macros return without a value and cannot stand in a function
// that returns Json. After a failure the caller therefore carries on with a null value.
Json frame_of(const PlayerMap<CorePlayerStats>& players, const PlayerMap<bool>& teams) {
  Result<Json> out = core_frame_stats_json(core_frame_input(players, teams));
  EXPECT_TRUE(out.has_value());
  return out ? *out : Json();
}

TEST(StatsFrameCore, PlayersComeInTheOrderOfTheirIdDebugText) {
  PlayerMap<CorePlayerStats> players;
  PlayerMap<bool> teams;
  // The ids are listed out of their final order on purpose: Steam 9 stands before Steam 10 and the
  // Epic ids are mixed in, so a frame that kept this order would fail.
  const std::vector<trovine::PlayerId> ids{core_steam(9), core_epic("zed"), core_steam(10), core_epic("abc"),
                                           trovine::pid::Xbox{5}};
  // The index serves as the goal count and its parity as the team, with true in the map meaning
  // team zero. Indexes 0, 2 and 4 are thus Steam 9, Steam 10 and Xbox 5.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    CorePlayerStats s;
    s.goals = static_cast<std::int32_t>(i);
    players[ids[i]] = s;
    teams[ids[i]] = i % 2 == 0;
  }
  const Json frame = frame_of(players, teams);
  // This has to stop the test on a mismatch, because the const lookups by name further down need
  // the members to exist.
  ASSERT_EQ(keys_of(frame), (std::vector<std::string>{"player_stats", "team_one", "team_zero"}));
  std::vector<Json> order;
  for (const Json& entry : frame["player_stats"]) {
    EXPECT_EQ(keys_of(entry), (std::vector<std::string>{"player_id", "stats"}));
    order.push_back(entry["player_id"]);
  }
  // Epic before Steam before Xbox; "Steam(10)" before "Steam(9)" as texts.
  const std::vector<trovine::PlayerId> want{core_epic("abc"), core_epic("zed"), core_steam(10), core_steam(9),
                                            trovine::pid::Xbox{5}};
  // The loop below indexes order by the size of want, so a shorter list must end the test here.
  ASSERT_EQ(order.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(order[i], player_id_json(want[i])) << i;

  // Team sums follow the team map: goals 0 + 2 + 4 for team zero, 1 + 3 for team one.
  EXPECT_EQ(frame["team_zero"]["goals"], 6);
  EXPECT_EQ(frame["team_one"]["goals"], 4);
}

TEST(StatsFrameCore, LongPlayerListsKeepTheSameOrder) {
  PlayerMap<CorePlayerStats> players;
  // The ids run from 7 to 189 and have one, two or three digits, so text order and number order
  // differ: "Steam(105)" comes before "Steam(14)", and that before "Steam(7)".
  for (std::uint64_t id = 1; id <= 27; ++id) players[core_steam(id * 7)] = CorePlayerStats{};
  std::vector<CoreFrameEntry> entries = collect_core_frame_entries(players);
  sort_core_frame_entries(entries);
  ASSERT_EQ(entries.size(), 27u);
  // A strict less-than between each pair of neighbours proves the whole list ordered, and also
  // rules out a player listed twice.
  for (std::size_t i = 1; i < entries.size(); ++i) {
    EXPECT_LT(trovine::player_id_debug(entries[i - 1].player_id), trovine::player_id_debug(entries[i].player_id));
  }
}

TEST(StatsFrameCore, MatchWithoutPlayersHasZeroedTeamsAndNoPlayers) {
  const Json frame = frame_of({}, {});
  EXPECT_EQ(frame["player_stats"], Json::array());
  for (const char* team : {"team_zero", "team_one"}) {
    const Json& t = frame[team];
    const std::vector<std::string> keys = keys_of(t);
    // The size is asserted first because front() and back() on an empty vector are undefined.
    ASSERT_EQ(keys.size(), 19u) << team;
    EXPECT_EQ(keys.front(), "assists");
    EXPECT_EQ(keys.back(), "sustained_pressure_goal_count");
    EXPECT_EQ(t["goal_times"], Json::array());
    EXPECT_EQ(t["goal_ball_air_times"], Json::array());
    // With no samples the derived average and median are a plain zero, while the last air time,
    // which has no value at all, is written as null.
    EXPECT_EQ(t["average_goal_ball_air_time"], 0.0);
    EXPECT_EQ(t["median_goal_ball_air_time"], 0.0);
    EXPECT_TRUE(t["last_goal_ball_air_time"].is_null());
    EXPECT_EQ(t["score"], 0);
  }
}

TEST(StatsFrameCore, DerivedMembersAndValueForms) {
  CorePlayerStats s;
  s.score = -40;  // a falling counter can leave the scoreboard negative
  s.goal_against_boost_sample_count = 0;
  s.cumulative_boost_on_goals_against = 55.0f;  // ignored: no samples
  s.goal_against_boost_leadup_sample_count = 4;
  // The float nearest 0.1 is used so that widening shows: the text checked further down has digits
  // that a double 0.1 would not print.
  s.cumulative_average_boost_in_goal_against_leadup = 0.1f;
  // Infinity divided by the four samples stays infinity, so the derived average is infinite too,
  // and both the sum and the average end up as null in the JSON.
  s.cumulative_min_boost_in_goal_against_leadup = kCoreInf;
  // Two samples turn the x sum of 10 into an average of 5, and the NaN z sum into a NaN average
  // that is written as null.
  s.goal_against_position_sample_count = 2;
  s.cumulative_goal_against_position_x = 10.0f;
  s.cumulative_goal_against_position_y = -3.0f;
  s.cumulative_goal_against_position_z = kCoreNaN;
  // One coordinate is NaN and the others are finite, which shows that null replaces the single
  // coordinate and not the whole position.
  s.last_goal_against_position = GoalContextPosition{1.5f, kCoreNaN, 0.1f};
  // The average is 10 / 4 = 2.5 and the median of 1, 2, 3, 4 is (2 + 3) / 2 = 2.5, so both derived
  // values agree here although they are reached differently.
  s.goal_air_time.goal_ball_air_time_sample_count = 4;
  s.goal_air_time.cumulative_goal_ball_air_time = 10.0f;
  s.goal_air_time.goal_ball_air_times = {1.0f, 2.0f, 3.0f, 4.0f};
  s.goal_air_time.last_goal_ball_air_time = 4.0f;
  s.goal_timing.goal_times = {0.1f, 12.0f};

  const CorePlayerFrameStats derived = core_player_frame_stats(s);
  EXPECT_EQ(derived.average_boost_on_goals_against, 0.0f);
  // Exact equality works because the expected value is the same single float division.
  EXPECT_EQ(derived.average_boost_in_goal_against_leadup, 0.1f / 4.0f);
  EXPECT_TRUE(std::isinf(derived.average_min_boost_in_goal_against_leadup));
  EXPECT_EQ(derived.average_goal_against_position_x, 5.0f);
  EXPECT_EQ(derived.average_scoring_goal_last_touch_position_x, 0.0f);
  EXPECT_EQ(derived.average_goal_ball_air_time, 2.5f);
  EXPECT_EQ(derived.median_goal_ball_air_time, 2.5f);
  // This group of fields holds no NaN, so it can be compared as a whole. The goal-against position
  // fields could not, since a NaN differs from its own copy.
  EXPECT_EQ(derived.stats.goal_air_time, s.goal_air_time);  // the record itself is copied as stored
  EXPECT_EQ(derived.stats.score, -40);

  const trovine::PlayerId id = core_steam(76561198000000001ULL);
  PlayerMap<CorePlayerStats> players{{id, s}};
  const Json frame = frame_of(players, {{id, false}});
  const Json& p = frame["player_stats"][0]["stats"];
  const std::vector<std::string> keys = keys_of(p);
  ASSERT_EQ(keys.size(), 52u);
  EXPECT_EQ(p["scoreboard_source"], "stream");
  EXPECT_EQ(keys.front(), "assists");
  EXPECT_EQ(p["score"], -40);
  // The dumped text is compared because it shows every digit of the widened double. A value
  // rounded to 0.1 on the way would print as "0.1".
  EXPECT_EQ(p["cumulative_average_boost_in_goal_against_leadup"].dump(), "0.10000000149011612");
  EXPECT_TRUE(p["cumulative_min_boost_in_goal_against_leadup"].is_null());
  EXPECT_TRUE(p["average_min_boost_in_goal_against_leadup"].is_null());
  EXPECT_TRUE(p["average_goal_against_position_z"].is_null());
  EXPECT_EQ(p["last_goal_against_position"].dump(), R"({"x":1.5,"y":null,"z":0.10000000149011612})");
  // No scoring-goal position and no last boost were set above, so these members are present with a
  // null value instead of being left out.
  EXPECT_TRUE(p["last_scoring_goal_last_touch_position"].is_null());
  EXPECT_TRUE(p["last_boost_on_goal_against"].is_null());
  EXPECT_EQ(p["goal_times"].dump(), "[0.10000000149011612,12.0]");
  EXPECT_EQ(p["goal_ball_air_times"].dump(), "[1.0,2.0,3.0,4.0]");
  EXPECT_EQ(p["median_goal_ball_air_time"], 2.5);

  // The player is on team one: its lists reach that team only.
  EXPECT_EQ(frame["team_one"]["goal_ball_air_times"].size(), 4u);
  EXPECT_EQ(frame["team_one"]["median_goal_ball_air_time"], 2.5);
  EXPECT_EQ(frame["team_one"]["average_goal_ball_air_time"], 2.5);
  EXPECT_EQ(frame["team_zero"]["goal_ball_air_times"], Json::array());
}

TEST(StatsFrameCore, NaNAirTimeSortsLastAndMedianCanBeNull) {
  CoreTeamStats team;
  // Sorted, the values are 2, NaN, NaN, and the middle one of three is NaN, so the median is NaN
  // although a finite value is in the list.
  team.goal_air_time.goal_ball_air_times = {kCoreNaN, kCoreNaN, 2.0f};
  const CoreTeamFrameStats derived = core_team_frame_stats(team);
  EXPECT_TRUE(std::isnan(derived.median_goal_ball_air_time));
  Json object = Json::object();
  // The writer adds the team under the given key of an existing object, which is why an empty
  // object is made first.
  write_core_team_frame_stats_field(object, "team_zero", derived);
  EXPECT_TRUE(object["team_zero"]["median_goal_ball_air_time"].is_null());
}

}  // namespace
}  // namespace lumen_tally
