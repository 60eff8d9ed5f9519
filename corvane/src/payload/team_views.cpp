// The per-team views of the match-level records: each side's own values
// under the plain names, the other side's under the opponent names, match
// totals in both.

#include <string_view>

#include "corvane/payload/payload_records.hpp"

namespace corvane {

namespace {

using lumen_tally::StatLabel;

// One label rewrite of a side's view: (key, team zero's word, team one's
// word) becomes (own word, opponent word) from the side's point of view.
struct SideRewrite {
  std::string_view key;
  std::string_view team_zero_value;
  std::string_view team_one_value;
  std::string_view own_value;
  std::string_view opponent_value;
};

// A side's own half is the one it defends, so team_zero_side reads defensive_half in team zero's
// view and offensive_half in team one's.
constexpr SideRewrite kHalf{"field_half", "team_zero_side", "team_one_side", "defensive_half", "offensive_half"};
constexpr SideRewrite kThird{"field_third", "team_zero_third", "team_one_third", "defensive_third",
                             "offensive_third"};
constexpr SideRewrite kPossessionState{"possession_state", "team_zero", "team_one", "own", "opponent"};

// The labelled time list seen from one side: labels rewritten, each entry's
// labels sorted again, entries that became equal merged (their values
// summed), the list kept in labelled-list order.
LabeledFloatSums rewrite_labeled_time(const LabeledFloatSums& sums, bool is_team_zero,
                                      std::initializer_list<SideRewrite> rewrites) {
  // Built up from empty by adding entries, not by editing a copy, since a rewritten label can
  // change where an entry belongs in the list.
  LabeledFloatSums view;
  for (const auto& entry : sums.entries) {
    std::vector<StatLabel> labels = entry.labels;
    for (StatLabel& label : labels) {
      // Doesn't stop at a match, so the rewrites of one call need distinct keys; otherwise a word
      // just written could be matched and rewritten again.
      for (const SideRewrite& r : rewrites) {
        if (label.key != r.key) continue;
        // With field_half = team_one_side, the second test decides: team zero's view gets
        // offensive_half, team one's gets defensive_half. A value equal to neither team word stays
        // as it is in both views.
        if (label.value == r.team_zero_value) {
          label.value = is_team_zero ? r.own_value : r.opponent_value;
        } else if (label.value == r.team_one_value) {
          label.value = is_team_zero ? r.opponent_value : r.own_value;
        }
      }
    }
    // Added only after all labels of the entry are rewritten, so that sorting and merging work on
    // the final words.
    lumen_tally::labeled_float_sums_add(view, std::move(labels), entry.value);
  }
  return view;
}

// Both helpers return a reference to one of their arguments, valid no longer than that argument.
// The single T makes a pair of different types fail to compile.
template <class T>
const T& own(bool is_team_zero, const T& team_zero, const T& team_one) {
  return is_team_zero ? team_zero : team_one;
}
template <class T>
const T& other(bool is_team_zero, const T& team_zero, const T& team_one) {
  return is_team_zero ? team_one : team_zero;
}

}  // namespace

// z is true for team zero's view and false for team one's, as in the view functions below. The
// values reach the view's fields by position, so their order here has to follow the view's
// declaration.
BallHalfTeamView ball_half_team_view(const BallHalfStats& s, bool z) {
  return {s.tracked_time, own(z, s.team_zero_side_time, s.team_one_side_time),
          other(z, s.team_zero_side_time, s.team_one_side_time), s.neutral_time,
          rewrite_labeled_time(s.labeled_time, z, {kHalf})};
}

// Unlike in the half view, the neutral time stands in the middle: own third, neutral third, the
// other side's third.
BallThirdTeamView ball_third_team_view(const BallThirdStats& s, bool z) {
  return {s.tracked_time, own(z, s.team_zero_third_time, s.team_one_third_time), s.neutral_third_time,
          other(z, s.team_zero_third_time, s.team_one_third_time),
          rewrite_labeled_time(s.labeled_time, z, {kThird})};
}

// Takes all three rewrites, so an entry that carries a possession label together with a half or
// third label gets each of them turned to the side's point of view.
PossessionTeamView possession_team_view(const PossessionStats& s, bool z) {
  return {s.tracked_time, own(z, s.team_zero_time, s.team_one_time), other(z, s.team_zero_time, s.team_one_time),
          s.neutral_time, rewrite_labeled_time(s.labeled_time, z, {kPossessionState, kHalf, kThird})};
}

// A side's losses are read from the other side's wins: with 5 wins for team zero and 3 for team
// one, team zero's view holds 5 and 3, team one's 3 and 5. Neutral outcomes are the same in both.
FiftyFiftyTeamView fifty_fifty_team_view(const FiftyFiftyStats& s, bool z) {
  FiftyFiftyTeamView v;
  v.count = s.count;
  v.wins = own(z, s.team_zero_wins, s.team_one_wins);
  v.losses = other(z, s.team_zero_wins, s.team_one_wins);
  v.neutral_outcomes = s.neutral_outcomes;
  v.kickoff_count = s.kickoff_count;
  v.kickoff_wins = own(z, s.kickoff_team_zero_wins, s.kickoff_team_one_wins);
  v.kickoff_losses = other(z, s.kickoff_team_zero_wins, s.kickoff_team_one_wins);
  v.kickoff_neutral_outcomes = s.kickoff_neutral_outcomes;
  v.possession_after_count = own(z, s.team_zero_possession_after_count, s.team_one_possession_after_count);
  v.opponent_possession_after_count =
      other(z, s.team_zero_possession_after_count, s.team_one_possession_after_count);
  v.neutral_possession_after_count = s.neutral_possession_after_count;
  v.kickoff_possession_after_count =
      own(z, s.kickoff_team_zero_possession_after_count, s.kickoff_team_one_possession_after_count);
  v.kickoff_opponent_possession_after_count =
      other(z, s.kickoff_team_zero_possession_after_count, s.kickoff_team_one_possession_after_count);
  v.kickoff_neutral_possession_after_count = s.kickoff_neutral_possession_after_count;
  return v;
}

// Values without a team, such as count and kickoff_goal_count, are copied into both views, so
// adding the two views up would count them twice.
KickoffTeamView kickoff_team_view(const KickoffStats& s, bool z) {
  KickoffTeamView v;
  v.count = s.count;
  v.wins = own(z, s.team_zero_wins, s.team_one_wins);
  v.losses = other(z, s.team_zero_wins, s.team_one_wins);
  v.neutral_outcomes = s.neutral_outcomes;
  v.kickoff_possessions = own(z, s.team_zero_kickoff_possessions, s.team_one_kickoff_possessions);
  v.opponent_kickoff_possessions = other(z, s.team_zero_kickoff_possessions, s.team_one_kickoff_possessions);
  v.kickoff_possession_advantages =
      own(z, s.team_zero_kickoff_possession_advantages, s.team_one_kickoff_possession_advantages);
  v.opponent_kickoff_possession_advantages =
      other(z, s.team_zero_kickoff_possession_advantages, s.team_one_kickoff_possession_advantages);
  v.contested_kickoff_possessions = s.contested_kickoff_possessions;
  v.kickoff_goal_count = s.kickoff_goal_count;
  v.kickoff_goals_for = own(z, s.team_zero_kickoff_goals, s.team_one_kickoff_goals);
  v.kickoff_goals_against = other(z, s.team_zero_kickoff_goals, s.team_one_kickoff_goals);
  // The side's own values, never the match totals of the same names.
  v.win_strength_sample_count =
      own(z, s.team_zero_win_strength_sample_count, s.team_one_win_strength_sample_count);
  // This sum has to come from the same team as the sample count before it, or an average made from
  // the two would be wrong.
  v.cumulative_win_strength = own(z, s.team_zero_cumulative_win_strength, s.team_one_cumulative_win_strength);
  v.boost_after_sample_count = own(z, s.team_zero_boost_after_sample_count, s.team_one_boost_after_sample_count);
  v.cumulative_boost_after = own(z, s.team_zero_cumulative_boost_after, s.team_one_cumulative_boost_after);
  v.fake_count = own(z, s.team_zero_fake_count, s.team_one_fake_count);
  v.missed_count = own(z, s.team_zero_missed_count, s.team_one_missed_count);
  return v;
}

// Holds only the side's own counts, so one branch picks the whole list. Both lists fill the view
// by position and must keep the same order: the plain count, two_v_one to two_v_three, then
// three_v_one to three_v_three.
RushTeamView rush_team_view(const RushStats& s, bool z) {
  if (z) {
    return {s.team_zero_count,           s.team_zero_two_v_one_count,   s.team_zero_two_v_two_count,
            s.team_zero_two_v_three_count, s.team_zero_three_v_one_count, s.team_zero_three_v_two_count,
            s.team_zero_three_v_three_count};
  }
  return {s.team_one_count,           s.team_one_two_v_one_count,   s.team_one_two_v_two_count,
          s.team_one_two_v_three_count, s.team_one_three_v_one_count, s.team_one_three_v_two_count,
          s.team_one_three_v_three_count};
}

TerritorialPressureTeamView territorial_pressure_team_view(const TerritorialPressureStats& s, bool z) {
  TerritorialPressureTeamView v;
  v.tracked_time = s.tracked_time;
  v.session_count = own(z, s.team_zero_session_count, s.team_one_session_count);
  v.opponent_session_count = other(z, s.team_zero_session_count, s.team_one_session_count);
  v.session_time = own(z, s.team_zero_session_time, s.team_one_session_time);
  v.opponent_session_time = other(z, s.team_zero_session_time, s.team_one_session_time);
  v.offensive_half_time = own(z, s.team_zero_offensive_half_time, s.team_one_offensive_half_time);
  v.offensive_third_time = own(z, s.team_zero_offensive_third_time, s.team_one_offensive_third_time);
  v.longest_session_time = own(z, s.team_zero_longest_session_time, s.team_one_longest_session_time);
  v.opponent_longest_session_time = other(z, s.team_zero_longest_session_time, s.team_one_longest_session_time);
  // Worked out from this side's fields, so it has to come after they are set. A session time of 45
  // over 3 sessions gives 15; without sessions it is 0, which avoids dividing by zero.
  v.average_session_time =
      v.session_count == 0 ? 0.0f : v.session_time / static_cast<float>(v.session_count);
  return v;
}

}  // namespace corvane
