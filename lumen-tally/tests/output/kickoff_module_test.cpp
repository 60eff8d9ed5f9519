// The kickoff group (match and participant records counted per kickoff),
// each team's view of the match record, and the module's JSON.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "stats/calculators/kickoff.hpp"
#include "lumen_tally/stats/output/kickoff_module.hpp"
#include "lumen_tally/stats/output/record_json.hpp"

namespace lumen_tally::kickoff_module_test {
namespace {

using trovine::PlayerId;

// Starts most tests from one complete kickoff and changes single fields of it, so each expected
// count can be traced to the field behind it. Folding a kickoff updates the match record and the
// records of both takers and the supporting player. Team views are then read from the match
// record, and the JSON is built from the group together with a separately passed event list. Using
// one Epic and two Steam ids lets the last test check the player order.
const PlayerId kTakerZero = trovine::pid::Steam{11};
const PlayerId kTakerOne = trovine::pid::Steam{12};
const PlayerId kSupport = trovine::pid::Epic{"support"};

// The remaining choices are fixed, so takers from this helper differ just in player, side, outcome
// and boost afterwards. Members not set here keep their defaults, which the JSON test relies on
// for its null members.
KickoffTakerRecord kickoff_taker(const PlayerId& id, bool team_zero, KickoffTakerOutcome outcome,
                                 std::optional<float> boost_after) {
  KickoffTakerRecord t;
  t.player = id;
  t.is_team_0 = team_zero;
  t.outcome = outcome;
  t.boost_after = boost_after;
  t.spawn_position = KickoffSpawnPosition::Center;
  t.approach = KickoffApproach::SpeedFlip;
  t.approach_flip_direction = ApproachFlipDirection::Left;
  t.ball_direction = KickoffBallDirection::Right;
  return t;
}

// A won kickoff: team zero's taker touched, team one's faked, and a team-zero
// player went for boost without touching.
KickoffEvent won_kickoff() {
  // The three boost values, 20, 40 and 100, are different so that a sum shows whose boost went
  // into it.
  KickoffEvent e;
  e.kickoff_type = KickoffType::Center;
  e.kickoff_direction = KickoffDirection::Center;
  e.outcome = KickoffOutcome::TeamZeroWin;
  e.winning_team_is_team_0 = true;
  e.win_strength = 0.5f;
  e.win_strength_band = WinStrengthBand::Strong;
  e.kickoff_possession_outcome = KickoffPossessionOutcome::TeamZeroPossession;
  e.kickoff_goal = true;
  e.scoring_team_is_team_0 = true;
  e.advantage = KickoffAdvantage::TeamZeroGoal;
  e.team_zero_taker = kickoff_taker(kTakerZero, true, KickoffTakerOutcome::Touched, 20.0f);
  e.team_one_taker = kickoff_taker(kTakerOne, false, KickoffTakerOutcome::Fake, 40.0f);
  KickoffNonTakerRecord support;
  support.player = kSupport;
  support.is_team_0 = true;
  support.start_distance_from_center = 4608.0f;
  support.boost_after = 100.0f;
  support.support_behavior = SupportBehavior::GoForBoost;
  e.team_zero_non_takers.push_back(support);
  return e;
}

TEST(KickoffGroup, AWonKickoffCountsInTheMatchRecordAndEachParticipantsRecord) {
  KickoffGroup group;
  kickoff_group_add_event(group, won_kickoff());
  // Folding the same kickoff twice doubles each count and sum, and shows that equal labels share
  // an entry.
  kickoff_group_add_event(group, won_kickoff());
  const KickoffStats& s = group.stats;
  EXPECT_EQ(s.count, 2u);
  EXPECT_EQ(s.team_zero_wins, 2u);
  EXPECT_EQ(s.team_zero_kickoff_possessions, 2u);
  EXPECT_EQ(s.kickoff_goal_count, 2u);
  EXPECT_EQ(s.team_zero_kickoff_goals, 2u);
  EXPECT_EQ(s.win_strength_sample_count, 2u);
  // Two times 0.5. The values used here are exact in binary, so plain equality works for the float
  // sums.
  EXPECT_EQ(s.team_zero_cumulative_win_strength, 1.0f);
  EXPECT_EQ(s.team_one_win_strength_sample_count, 0u);
  // Boost after: the takers only.
  EXPECT_EQ(s.boost_after_sample_count, 4u);
  // 2 × (20 + 40) = 120. The supporting player's 100 would have made it 320; it goes into that
  // player's own record alone.
  EXPECT_EQ(s.cumulative_boost_after, 120.0f);
  EXPECT_EQ(s.team_one_cumulative_boost_after, 80.0f);
  EXPECT_EQ(s.fake_count, 2u);
  EXPECT_EQ(s.team_one_fake_count, 2u);
  EXPECT_EQ(s.missed_count, 0u);
  // Identical kickoffs share their labelled entries.
  ASSERT_EQ(s.labeled_event_counts.entries.size(), 1u);
  EXPECT_EQ(s.labeled_event_counts.entries[0].count, 2u);
  EXPECT_EQ(s.labeled_event_counts.entries[0].labels.size(), 7u);
  // Six participations in two kickoffs, but one entry for each of the three participants, since
  // the second kickoff repeats the first one's labels.
  EXPECT_EQ(s.labeled_player_counts.entries.size(), 3u);

  const KickoffPlayerStats& zero = group.players.at(kTakerZero);
  EXPECT_EQ(zero.count, 2u);
  EXPECT_EQ(zero.touches, 2u);
  EXPECT_EQ(zero.kickoff_goal_count, 2u);
  // Distance from the center is sampled for the supporting player, not for a taker.
  EXPECT_EQ(zero.support_distance_sample_count, 0u);
  const KickoffPlayerStats& one = group.players.at(kTakerOne);
  EXPECT_EQ(one.fakes, 2u);
  EXPECT_EQ(one.kickoff_goal_count, 0u);  // the other team scored
  const KickoffPlayerStats& support = group.players.at(kSupport);
  EXPECT_EQ(support.touches, 0u);  // never touched
  EXPECT_EQ(support.support_go_for_boosts, 2u);
  EXPECT_EQ(support.support_distance_sample_count, 2u);
  // 2 × 4608.
  EXPECT_EQ(support.cumulative_support_distance_from_center, 9216.0f);
  EXPECT_EQ(support.boost_after_sample_count, 2u);
  // The goal counts for each participant of the scoring side, including one who never touched the
  // ball.
  EXPECT_EQ(support.kickoff_goal_count, 2u);
  ASSERT_EQ(support.labeled_event_counts.entries.size(), 1u);
  EXPECT_EQ(support.labeled_event_counts.entries[0].labels.size(), 2u);
}

TEST(KickoffGroup, UnknownOutcomesGoalsWithoutAScoringTeamAndUnknownTakerOutcomesCountNothingExtra) {
  // The win strength and the goal flag stay set from the won kickoff, so the match totals still
  // have something to count while neither team can be credited.
  KickoffEvent e = won_kickoff();
  e.outcome = KickoffOutcome::Unknown;
  e.winning_team_is_team_0.reset();
  e.scoring_team_is_team_0.reset();
  e.team_zero_taker->outcome = KickoffTakerOutcome::Unknown;
  KickoffGroup group;
  kickoff_group_add_event(group, e);
  const KickoffStats& s = group.stats;
  EXPECT_EQ(s.count, 1u);
  // The counters are unsigned, so a sum of 0 means each one is 0. An unknown outcome is therefore
  // not counted as neutral either.
  EXPECT_EQ(s.team_zero_wins + s.team_one_wins + s.neutral_outcomes, 0u);
  EXPECT_EQ(s.win_strength_sample_count, 1u);  // the match sample only
  EXPECT_EQ(s.team_zero_win_strength_sample_count + s.team_one_win_strength_sample_count, 0u);
  EXPECT_EQ(s.kickoff_goal_count, 1u);
  EXPECT_EQ(s.team_zero_kickoff_goals + s.team_one_kickoff_goals, 0u);
  const KickoffPlayerStats& zero = group.players.at(kTakerZero);
  EXPECT_EQ(zero.touches + zero.fakes + zero.misses, 0u);
  // The kickoff led to a goal, but without a scoring team no player is credited with it.
  EXPECT_EQ(zero.kickoff_goal_count, 0u);
}

TEST(KickoffGroup, TeamViewsMirrorEachOther) {
  KickoffGroup group;
  kickoff_group_add_event(group, won_kickoff());
  // The copy still says that team zero won and scored. The expectations below therefore need wins
  // and win strength to follow the outcome, and goals to count just when the goal flag is set.
  KickoffEvent lost = won_kickoff();
  lost.outcome = KickoffOutcome::TeamOneWin;
  lost.kickoff_possession_outcome = KickoffPossessionOutcome::TeamOneAdvantage;
  lost.kickoff_goal = false;
  kickoff_group_add_event(group, lost);
  const KickoffTeamView zero = kickoff_team_view(group.stats, true);
  const KickoffTeamView one = kickoff_team_view(group.stats, false);
  EXPECT_EQ(zero.count, 2u);
  EXPECT_EQ(zero.wins, one.losses);
  EXPECT_EQ(zero.losses, one.wins);
  // Anchors the two comparisons above, which would also hold if each of these counts were 0.
  EXPECT_EQ(one.wins, 1u);
  EXPECT_EQ(zero.kickoff_possessions, 1u);
  EXPECT_EQ(one.kickoff_possession_advantages, 1u);
  // Team one's advantage is one count read from two sides: its own in one view, the opponent's in
  // the other.
  EXPECT_EQ(zero.opponent_kickoff_possession_advantages, 1u);
  EXPECT_EQ(zero.kickoff_goals_for, 1u);
  EXPECT_EQ(one.kickoff_goals_against, 1u);
  // The team's own figures, not the match totals.
  EXPECT_EQ(zero.win_strength_sample_count, 1u);
  EXPECT_EQ(one.win_strength_sample_count, 1u);
  EXPECT_EQ(one.fake_count, 2u);
  EXPECT_EQ(zero.fake_count, 0u);
  // Team zero's taker had 20 in both kickoffs; team one's 40 is not included.
  EXPECT_EQ(zero.cumulative_boost_after, 40.0f);
}

TEST(KickoffJson, RecordsTakersAndEvents) {
  KickoffStats stats;
  // One entry in the event labels and none in the player labels, so the two lists can be told
  // apart in the output.
  stats.labeled_event_counts.entries.push_back(LabeledCountEntry{{{"outcome", "neutral"}}, 1});
  const nlohmann::json s = record_json(stats);
  // Thirty fixed members plus the event labels. The empty player labels are left out, not written
  // as an empty list.
  EXPECT_EQ(s.size(), 31u);
  EXPECT_TRUE(s.contains("labeled_event_counts"));
  EXPECT_FALSE(s.contains("labeled_player_counts"));
  EXPECT_EQ(record_json(KickoffPlayerStats{}).size(), 12u);

  EXPECT_TRUE(kickoff_taker_to_json(std::nullopt).is_null());
  KickoffTakerRecord bare = kickoff_taker(kTakerZero, true, KickoffTakerOutcome::Fake, std::nullopt);
  // NAN makes just the first component null; the position itself is still present.
  bare.start_position = trovine::Vector3f{NAN, 1, 2};
  const nlohmann::json t = kickoff_taker_to_json(bare);
  EXPECT_EQ(t.size(), 28u);
  EXPECT_TRUE(t["first_touch_time"].is_null());
  EXPECT_TRUE(t["contact_car_forward"].is_null());
  EXPECT_TRUE(t["contact_gap"].is_null());
  // A number even though the boost afterwards is unknown, unlike the touch and contact members
  // above, which are null.
  EXPECT_TRUE(t["boost_used"].is_number());
  EXPECT_TRUE(t["start_position"][0].is_null());
  EXPECT_EQ(t["outcome"], "fake");
  EXPECT_EQ(t["approach_flip_direction"], "left");

  // Without a first touch: 49 members, no touch id, null takers, [] lists.
  KickoffEvent e;
  const nlohmann::json o = kickoff_event_to_json(e);
  EXPECT_EQ(o.size(), 49u);
  // The touch id is left out when absent, while the touching player is kept as null.
  EXPECT_FALSE(o.contains("first_touch_id"));
  EXPECT_TRUE(o["first_touch_player"].is_null());
  EXPECT_TRUE(o["team_one_taker"].is_null());
  EXPECT_EQ(o["team_zero_non_takers"], nlohmann::json::array());
  // A default event reads as contested and without advantage, so these two members have a text
  // even when nothing was set.
  EXPECT_EQ(o["kickoff_possession_outcome"], "contested");
  EXPECT_EQ(o["advantage"], "no_advantage");
  e.outcome = KickoffOutcome::TeamOneWin;
  EXPECT_EQ(kickoff_event_to_json(e)["outcome"], "team_one_win");

  KickoffGroup group;
  // An empty group is valid: both lists are empty, and the match record is still written with its
  // zeros.
  Result<Json> empty = kickoff_module_json(group, {});
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ((*empty)["events"], nlohmann::json::array());
  EXPECT_EQ((*empty)["player_stats"], nlohmann::json::array());
  EXPECT_EQ((*empty)["stats"]["count"], 0);

  kickoff_group_add_event(group, won_kickoff());
  const std::vector<KickoffEvent> events{won_kickoff()};
  Result<Json> module = kickoff_module_json(group, events);
  ASSERT_TRUE(module.has_value());
  // A fatal check, because the lines below index into the list.
  ASSERT_EQ((*module)["player_stats"].size(), 3u);
  // Player order: Epic before Steam.
  EXPECT_EQ((*module)["player_stats"][0]["stats"]["support_go_for_boosts"], 1);
  EXPECT_EQ((*module)["events"][0]["team_zero_non_takers"][0]["support_behavior"], "go_for_boost");
  Result<Json> frame = kickoff_frame_stats_json(group);
  ASSERT_TRUE(frame.has_value());
  // A frame carries the records but not the event list, and its match record equals the module's.
  EXPECT_FALSE(frame->contains("events"));
  EXPECT_EQ((*frame)["stats"], (*module)["stats"]);
}

}  // namespace
}  // namespace lumen_tally::kickoff_module_test
