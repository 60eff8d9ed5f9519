#include "lumen_tally/stats/nodes/zone_possession_views.hpp"

#include <string_view>
#include <utility>
#include <vector>

namespace lumen_tally {

namespace {

enum RelabelRows : unsigned { kHalfRows = 1, kThirdRows = 2, kPossessionRows = 4 };

// The label as the team sees it: only exact key and value matches change.
StatLabel relabel(const StatLabel& label, unsigned rows, bool team_zero) {
  const auto side = [&](std::string_view own, std::string_view other) { return team_zero ? own : other; };
  if ((rows & kHalfRows) != 0 && label.key == "field_half") {
    if (label.value == "team_zero_side") return {label.key, side("defensive_half", "offensive_half")};
    if (label.value == "team_one_side") return {label.key, side("offensive_half", "defensive_half")};
  }
  if ((rows & kThirdRows) != 0 && label.key == "field_third") {
    if (label.value == "team_zero_third") return {label.key, side("defensive_third", "offensive_third")};
    if (label.value == "team_one_third") return {label.key, side("offensive_third", "defensive_third")};
  }
  if ((rows & kPossessionRows) != 0 && label.key == "possession_state") {
    if (label.value == "team_zero") return {label.key, side("own", "opponent")};
    if (label.value == "team_one") return {label.key, side("opponent", "own")};
  }
  return label;
}

LabeledFloatSums relabelled(const LabeledFloatSums& sums, unsigned rows, bool team_zero) {
  LabeledFloatSums out;
  for (const LabeledFloatSumEntry& entry : sums.entries) {
    std::vector<StatLabel> labels;
    labels.reserve(entry.labels.size());
    for (const StatLabel& label : entry.labels) labels.push_back(relabel(label, rows, team_zero));
    labeled_float_sums_add(out, std::move(labels), entry.value);
  }
  return out;
}

}  // namespace

BallHalfTeamView ball_half_team_view(const BallHalfStats& s, bool z) {
  return BallHalfTeamView{s.tracked_time, z ? s.team_zero_side_time : s.team_one_side_time,
                          z ? s.team_one_side_time : s.team_zero_side_time, s.neutral_time,
                          relabelled(s.labeled_time, kHalfRows, z)};
}

BallThirdTeamView ball_third_team_view(const BallThirdStats& s, bool z) {
  return BallThirdTeamView{s.tracked_time, z ? s.team_zero_third_time : s.team_one_third_time, s.neutral_third_time,
                           z ? s.team_one_third_time : s.team_zero_third_time,
                           relabelled(s.labeled_time, kThirdRows, z)};
}

PossessionTeamView possession_team_view(const PossessionStats& s, bool z) {
  return PossessionTeamView{s.tracked_time, z ? s.team_zero_time : s.team_one_time,
                            z ? s.team_one_time : s.team_zero_time, s.neutral_time,
                            relabelled(s.labeled_time, kHalfRows | kThirdRows | kPossessionRows, z)};
}

RushTeamView rush_team_view(const RushStats& s, bool z) {
  if (z) {
    return RushTeamView{s.team_zero_count,
                        s.team_zero_two_v_one_count,
                        s.team_zero_two_v_two_count,
                        s.team_zero_two_v_three_count,
                        s.team_zero_three_v_one_count,
                        s.team_zero_three_v_two_count,
                        s.team_zero_three_v_three_count};
  }
  return RushTeamView{s.team_one_count,
                      s.team_one_two_v_one_count,
                      s.team_one_two_v_two_count,
                      s.team_one_two_v_three_count,
                      s.team_one_three_v_one_count,
                      s.team_one_three_v_two_count,
                      s.team_one_three_v_three_count};
}

TerritorialPressureTeamView territorial_pressure_team_view(const TerritorialPressureStats& s, bool z) {
  TerritorialPressureTeamView v;
  v.tracked_time = s.tracked_time;
  v.session_count = z ? s.team_zero_session_count : s.team_one_session_count;
  v.opponent_session_count = z ? s.team_one_session_count : s.team_zero_session_count;
  v.session_time = z ? s.team_zero_session_time : s.team_one_session_time;
  v.opponent_session_time = z ? s.team_one_session_time : s.team_zero_session_time;
  v.offensive_half_time = z ? s.team_zero_offensive_half_time : s.team_one_offensive_half_time;
  v.offensive_third_time = z ? s.team_zero_offensive_third_time : s.team_one_offensive_third_time;
  v.longest_session_time = z ? s.team_zero_longest_session_time : s.team_one_longest_session_time;
  v.opponent_longest_session_time = z ? s.team_one_longest_session_time : s.team_zero_longest_session_time;
  v.average_session_time = v.session_count == 0 ? 0.0f : v.session_time / static_cast<float>(v.session_count);
  return v;
}

}  // namespace lumen_tally
