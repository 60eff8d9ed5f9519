// The fifty-fifty group's rules on hand-built contests, the JSON of its
// records and contests and of the beaten-to-ball events, and the whiff
// record's beaten-to-ball count.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "stats/calculators/beaten_to_ball.hpp"
#include "stats/calculators/fifty_fifty_state.hpp"
#include "stats/output/beaten_to_ball_module.hpp"
#include "lumen_tally/stats/output/fifty_fifty_module.hpp"
#include "lumen_tally/stats/output/record_json.hpp"

namespace lumen_tally::fifty_fifty_module_test {
namespace {

using nlohmann::json;

// Builds contests by hand, folds them into a group and compares the resulting records with counts
// worked out in advance. One fold updates the match record and the record of each player the
// contest names, so the tests look at both after the same call. Team views are derived from the
// match record alone, while the module JSON takes the records and a separately passed event list.
// Two fixed players, one on each side, serve throughout. The last test leaves contests aside and
// folds beaten-to-ball events into a whiff group.
trovine::PlayerId steam(std::uint64_t id) { return trovine::PlayerId(trovine::pid::Steam{id}); }
const trovine::PlayerId kZero = steam(1);
const trovine::PlayerId kOne = steam(2);

// Both optionals are seen from team zero: true means team zero, false means team one, and an empty
// value means neither side. Both players are set here, so a test that wants one absent resets the
// field afterwards.
FiftyFiftyEvent contest(bool kickoff, std::optional<bool> winner, std::optional<bool> possession) {
  FiftyFiftyEvent e;
  e.is_kickoff = kickoff;
  e.team_zero_player = kZero;
  e.team_one_player = kOne;
  e.winning_team_is_team_0 = winner;
  e.possession_team_is_team_0 = possession;
  return e;
}

// The counters as a list, in record order, for compact comparison.
std::vector<std::uint32_t> counters(const FiftyFiftyStats& s) {
  // The expected lists below are matched position by position, so this order must not change
  // alone. Four outcome counts come first, then the same four for kickoffs, then possession
  // afterwards for team zero, team one and neither, then those three for kickoffs.
  return {s.count,
          s.team_zero_wins,
          s.team_one_wins,
          s.neutral_outcomes,
          s.kickoff_count,
          s.kickoff_team_zero_wins,
          s.kickoff_team_one_wins,
          s.kickoff_neutral_outcomes,
          s.team_zero_possession_after_count,
          s.team_one_possession_after_count,
          s.neutral_possession_after_count,
          s.kickoff_team_zero_possession_after_count,
          s.kickoff_team_one_possession_after_count,
          s.kickoff_neutral_possession_after_count};
}
// Ten entries here against the match record's fourteen: wins and losses replace the two teams, and
// possession has a single count plus its kickoff share, for contests after which the player's own
// side had the ball.
std::vector<std::uint32_t> counters(const FiftyFiftyPlayerStats& s) {
  return {s.count,         s.wins,         s.losses,         s.neutral_outcomes,       s.kickoff_count,
          s.kickoff_wins,  s.kickoff_losses, s.kickoff_neutral_outcomes, s.possession_after_count,
          s.kickoff_possession_after_count};
}

TEST(FiftyFiftyGroup, OutcomesAndPossessionFromEachSide) {
  struct Case {
    const char* what;
    FiftyFiftyEvent event;
    std::vector<std::uint32_t> match;
    std::vector<std::uint32_t> zero;
    std::vector<std::uint32_t> one;
  };
  // In the kickoff that team zero wins but team one carries away, the match list has 1 at
  // positions 0, 1, 4 and 5 for the win and at 9 and 12 for team one's possession. Player one gets
  // the loss at 2 and 6 and the possession at 8 and 9.
  const Case cases[] = {
      {"open play, no winner, no possession", contest(false, std::nullopt, std::nullopt),
       {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
       {1, 0, 0, 1, 0, 0, 0, 0, 0, 0},
       {1, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
      {"kickoff won by team zero, team one in possession", contest(true, true, false),
       {1, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 1, 0},
       {1, 1, 0, 0, 1, 1, 0, 0, 0, 0},
       {1, 0, 1, 0, 1, 0, 1, 0, 1, 1}},
      {"open play won by team zero, team zero keeps it", contest(false, true, true),
       {1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
       {1, 1, 0, 0, 0, 0, 0, 0, 1, 0},
       {1, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"kickoff won by team one, neutral after", contest(true, false, std::nullopt),
       {1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 1},
       {1, 0, 1, 0, 1, 0, 1, 0, 0, 0},
       {1, 1, 0, 0, 1, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // A new group for each case keeps counts from carrying over, so every expected number is 0 or
    // 1.
    FiftyFiftyGroup group;
    fifty_fifty_group_add_event(group, c.event);
    EXPECT_EQ(counters(group.stats), c.match) << c.what;
    EXPECT_EQ(counters(group.players.at(kZero)), c.zero) << c.what;
    EXPECT_EQ(counters(group.players.at(kOne)), c.one) << c.what;
  }
}

TEST(FiftyFiftyGroup, LabelsAbsentPlayersAndRepeats) {
  FiftyFiftyGroup group;
  FiftyFiftyEvent e = contest(false, true, true);
  // Team one now has no player, yet its no_dodge label is still expected below: a missing player
  // does not remove the team's dodge state.
  e.team_one_player.reset();
  e.team_zero_dodge_contact = true;
  fifty_fifty_group_add_event(group, e);
  // Only team zero's player has a record; the match counts the contest.
  EXPECT_EQ(group.players.size(), 1u);
  EXPECT_EQ(group.stats.count, 1u);
  // A second identical contest shares the labelled entry.
  fifty_fifty_group_add_event(group, e);
  // The fatal check ends the test on a wrong size, before entries[0] could be read from an empty
  // list.
  ASSERT_EQ(group.stats.labeled_event_counts.entries.size(), 1u);
  EXPECT_EQ(group.stats.labeled_event_counts.entries[0].count, 2u);
  // The labels are expected in key order. The outer parentheses keep the commas inside the braces
  // from splitting the macro's arguments.
  EXPECT_EQ(group.stats.labeled_event_counts.entries[0].labels,
            (std::vector<StatLabel>{{"phase", "open_play"},
                                    {"possession_after", "team_zero"},
                                    {"team_one_dodge_state", "no_dodge"},
                                    {"team_zero_dodge_state", "dodge"},
                                    {"winning_team", "team_zero"}}));
  const FiftyFiftyPlayerStats& zero = group.players.at(kZero);
  EXPECT_EQ(zero.count, 2u);
  EXPECT_EQ(zero.wins, 2u);
  ASSERT_EQ(zero.labeled_event_counts.entries.size(), 1u);
  // A player's labels are relative to that player: team zero's win and possession become win and
  // self, and only the player's own dodge state appears.
  EXPECT_EQ(zero.labeled_event_counts.entries[0].labels,
            (std::vector<StatLabel>{
                {"dodge_state", "dodge"}, {"outcome", "win"}, {"phase", "open_play"}, {"possession_after", "self"}}));
  // A loss later: the counters follow the list.
  fifty_fifty_group_add_event(group, contest(true, false, false));
  // Team one won this kickoff, so player zero takes a loss in both the overall and the kickoff
  // count, and the total goes from 2 to 3.
  EXPECT_EQ(group.players.at(kZero).losses, 1u);
  EXPECT_EQ(group.players.at(kZero).kickoff_losses, 1u);
  EXPECT_EQ(group.players.at(kZero).count, 3u);
  EXPECT_EQ(group.stats.team_one_wins, 1u);
  EXPECT_EQ(group.stats.count, 3u);
}

TEST(FiftyFiftyGroup, TeamViewsMirrorEachOther) {
  FiftyFiftyGroup group;
  fifty_fifty_group_add_event(group, contest(true, true, false));
  fifty_fifty_group_add_event(group, contest(false, true, true));
  fifty_fifty_group_add_event(group, contest(false, std::nullopt, std::nullopt));
  const FiftyFiftyTeamView zero = fifty_fifty_team_view(group.stats, true);
  const FiftyFiftyTeamView one = fifty_fifty_team_view(group.stats, false);
  // Team zero won two contests and lost none, so positions 1 and 2 read 2, 0 here and 0, 2 for
  // team one. Overall possession is 1, 1 from either side; only the kickoff pair, 0, 1 against 1,
  // 0, shows that possession is swapped too.
  EXPECT_EQ(zero, (FiftyFiftyTeamView{3, 2, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0}));
  EXPECT_EQ(one, (FiftyFiftyTeamView{3, 0, 2, 1, 1, 0, 1, 0, 1, 1, 1, 1, 0, 0}));
}

TEST(FiftyFiftyJson, RecordsContestsAndModule) {
  FiftyFiftyGroup group;
  EXPECT_EQ(record_json(group.stats).size(), 14u);  // no labelled member while empty
  FiftyFiftyEvent e = contest(false, std::nullopt, true);
  e.start_time = 1.5f;
  e.start_frame = 45;
  e.resolve_time = 2.0f;
  e.resolve_frame = 60;
  e.team_zero_touch_time = 1.5f;
  e.team_zero_touch_frame = 45;
  e.team_zero_position = {1, 2, 3};
  // JSON has no infinity, so the middle component is expected as null below.
  e.plane_normal = {0, std::numeric_limits<float>::infinity(), 0};
  fifty_fifty_group_add_event(group, e);

  const json stats = record_json(group.stats);
  // The fourteen counters plus the labelled counts, which appear once a contest has been folded.
  EXPECT_EQ(stats.size(), 15u);
  EXPECT_EQ(stats["neutral_outcomes"], 1);
  EXPECT_EQ(stats["team_zero_possession_after_count"], 1);
  const json player = record_json(group.players.at(kOne));
  EXPECT_EQ(player.size(), 11u);
  EXPECT_EQ(player["possession_after_count"], 0);

  const json event = fifty_fifty_event_to_json(e);
  EXPECT_EQ(event.size(), 19u);
  EXPECT_EQ(event["start_frame"], 45);
  EXPECT_EQ(event["team_zero_touch_frame"], 45);
  // An absent touch or winner stays in the object as null; it is not left out.
  EXPECT_TRUE(event["team_one_touch_time"].is_null());
  EXPECT_TRUE(event["team_one_touch_frame"].is_null());
  EXPECT_TRUE(event["winning_team_is_team_0"].is_null());
  EXPECT_EQ(event["possession_team_is_team_0"], true);
  EXPECT_EQ(event["team_zero_position"], json::parse("[1.0, 2.0, 3.0]"));
  EXPECT_TRUE(event["plane_normal"][1].is_null());
  EXPECT_EQ(event["team_zero_player"], json::parse(R"({"Steam": "1"})"));

  // The event list is independent of the group: e was folded once, but passing it twice gives two
  // events while the records stay as they are.
  const Result<Json> module =
      fifty_fifty_module_json(sorted_fifty_fifty_player_stats(group.players), group.stats, std::vector{e, e});
  ASSERT_TRUE(module);
  EXPECT_EQ(module->size(), 3u);
  EXPECT_EQ((*module)["events"].size(), 2u);
  ASSERT_EQ((*module)["player_stats"].size(), 2u);
  // Players come out in id order, Steam 1 before Steam 2, so index 1 below is kOne.
  EXPECT_EQ((*module)["player_stats"][0]["player_id"], json::parse(R"({"Steam": "1"})"));
  EXPECT_EQ((*module)["player_stats"][1]["stats"], record_json(group.players.at(kOne)));
  const Result<Json> frame = fifty_fifty_frame_stats_json(group);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->size(), 2u);
  EXPECT_EQ((*frame)["stats"], stats);
}

TEST(BeatenToBallJson, EventsModuleAndWhiffCount) {
  BeatenToBallEvent e;
  e.time = 3.0f;
  e.frame = 90;
  e.player = kOne;
  e.winner = kZero;
  e.distance_at_touch = 250.0f;
  e.margin_seconds = 0.25f;
  e.approach_speed = 1000.0f;
  e.velocity_alignment = 0.9f;
  const json without = beaten_to_ball_event_to_json(e);
  // Unlike the null members of a contest, an absent position is left out here, and setting it
  // raises the size from 11 to 12.
  EXPECT_EQ(without.size(), 11u);
  EXPECT_FALSE(without.contains("player_position"));
  e.player_position = trovine::Vector3f{1, 2, 3};
  const json with = beaten_to_ball_event_to_json(e);
  EXPECT_EQ(with.size(), 12u);
  EXPECT_EQ(with["player_position"], json::parse("[1.0, 2.0, 3.0]"));
  EXPECT_EQ(with["winner"], json::parse(R"({"Steam": "1"})"));
  EXPECT_EQ(with["frame"], 90);
  EXPECT_EQ(with["is_team_0"], false);

  const Result<Json> module = beaten_to_ball_module_json(std::vector{e});
  ASSERT_TRUE(module);
  EXPECT_EQ(module->size(), 1u);
  EXPECT_EQ((*module)["events"][0], with);

  WhiffGroup group;
  // Set beforehand to a player other than the event's, so the last check can show that the fold
  // leaves it alone.
  group.last_player = kZero;
  whiff_group_add_beaten_to_ball(group, e);
  whiff_group_add_beaten_to_ball(group, e);
  // Both folds count for the beaten player, not for the winner, and being beaten to the ball does
  // not count as a whiff.
  EXPECT_EQ(group.players.at(kOne).beaten_to_ball_count, 2u);
  EXPECT_EQ(group.players.at(kOne).whiff_count, 0u);
  EXPECT_EQ(group.last_player, kZero);
}

}  // namespace
}  // namespace lumen_tally::fifty_fifty_module_test
