#pragma once
// Each team's view of the match-level ball-zone, possession, rush and
// territorial-pressure records: team-zero and team-one members become own
// and opponent (or defensive and offensive) members, and the zone and
// possession labels of the labelled time are relabelled the same way.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lumen_tally/stats/labeled_stats.hpp"
#include "lumen_tally/stats/nodes/zone_possession_records.hpp"

namespace lumen_tally {

struct BallHalfTeamView {
  float tracked_time = 0.0f;
  float defensive_half_time = 0.0f;
  float offensive_half_time = 0.0f;
  float neutral_time = 0.0f;
  LabeledFloatSums labeled_time;
  friend bool operator==(const BallHalfTeamView&, const BallHalfTeamView&) = default;
};
LT_RECORD(BallHalfTeamView,
          LT_FIELD(tracked_time),
          LT_FIELD(defensive_half_time),
          LT_FIELD(offensive_half_time),
          LT_FIELD(neutral_time),
          LT_FIELD(labeled_time))

struct BallThirdTeamView {
  float tracked_time = 0.0f;
  float defensive_third_time = 0.0f;
  float neutral_third_time = 0.0f;
  float offensive_third_time = 0.0f;
  LabeledFloatSums labeled_time;
  friend bool operator==(const BallThirdTeamView&, const BallThirdTeamView&) = default;
};
LT_RECORD(BallThirdTeamView,
          LT_FIELD(tracked_time),
          LT_FIELD(defensive_third_time),
          LT_FIELD(neutral_third_time),
          LT_FIELD(offensive_third_time),
          LT_FIELD(labeled_time))

struct PossessionTeamView {
  float tracked_time = 0.0f;
  float possession_time = 0.0f;
  float opponent_possession_time = 0.0f;
  float neutral_time = 0.0f;
  LabeledFloatSums labeled_time;
  friend bool operator==(const PossessionTeamView&, const PossessionTeamView&) = default;
};
LT_RECORD(PossessionTeamView,
          LT_FIELD(tracked_time),
          LT_FIELD(possession_time),
          LT_FIELD(opponent_possession_time),
          LT_FIELD(neutral_time),
          LT_FIELD(labeled_time))

struct RushTeamView {
  std::uint32_t count = 0;
  std::uint32_t two_v_one_count = 0;
  std::uint32_t two_v_two_count = 0;
  std::uint32_t two_v_three_count = 0;
  std::uint32_t three_v_one_count = 0;
  std::uint32_t three_v_two_count = 0;
  std::uint32_t three_v_three_count = 0;
  friend bool operator==(const RushTeamView&, const RushTeamView&) = default;
};
LT_RECORD(RushTeamView,
          LT_FIELD(count),
          LT_FIELD(two_v_one_count),
          LT_FIELD(two_v_two_count),
          LT_FIELD(two_v_three_count),
          LT_FIELD(three_v_one_count),
          LT_FIELD(three_v_two_count),
          LT_FIELD(three_v_three_count))

struct TerritorialPressureTeamView {
  float tracked_time = 0.0f;
  std::uint32_t session_count = 0;
  std::uint32_t opponent_session_count = 0;
  float session_time = 0.0f;
  float opponent_session_time = 0.0f;
  float offensive_half_time = 0.0f;
  float offensive_third_time = 0.0f;
  float longest_session_time = 0.0f;
  float opponent_longest_session_time = 0.0f;
  float average_session_time = 0.0f;
  friend bool operator==(const TerritorialPressureTeamView&, const TerritorialPressureTeamView&) = default;
};
LT_RECORD(TerritorialPressureTeamView,
          LT_FIELD(tracked_time),
          LT_FIELD(session_count),
          LT_FIELD(opponent_session_count),
          LT_FIELD(session_time),
          LT_FIELD(opponent_session_time),
          LT_FIELD(offensive_half_time),
          LT_FIELD(offensive_third_time),
          LT_FIELD(longest_session_time),
          LT_FIELD(opponent_longest_session_time),
          LT_FIELD(average_session_time))

// `team_zero`: the view of team zero (true) or of team one.
BallHalfTeamView ball_half_team_view(const BallHalfStats& stats, bool team_zero);
BallThirdTeamView ball_third_team_view(const BallThirdStats& stats, bool team_zero);
PossessionTeamView possession_team_view(const PossessionStats& stats, bool team_zero);
RushTeamView rush_team_view(const RushStats& stats, bool team_zero);
TerritorialPressureTeamView territorial_pressure_team_view(const TerritorialPressureStats& stats, bool team_zero);

// The same views into existing records, their labelled lists' storage reused.
void ball_half_team_view_into(BallHalfTeamView& out, const BallHalfStats& stats, bool team_zero);
void ball_third_team_view_into(BallThirdTeamView& out, const BallThirdStats& stats, bool team_zero);
void possession_team_view_into(PossessionTeamView& out, const PossessionStats& stats, bool team_zero);

// For a caller that takes the same view into the same record frame after
// frame: how the record's labelled list was laid out from its source. While
// the source holds the same label lists (each label the very same key and
// value texts, by address and length), the relabelled entries keep their
// order, and only their values are copied. The record must be written by
// these calls alone in between.
class RelabelMemo {
 public:
  // True when `out` was laid out from `sums`' label lists by the last call.
  bool holds(const LabeledFloatSums& out, const LabeledFloatSums& sums, unsigned rows, bool team_zero) const noexcept;
  // Copies `sums`' values into their places in `out`.
  void copy_values(LabeledFloatSums& out, const LabeledFloatSums& sums) const noexcept;
  // Remembers `sums`' label lists and where each of its entries is in
  // `out`, whose label lists are distinct and ascending; or forgets.
  void remember(const LabeledFloatSums& out, const LabeledFloatSums& sums, unsigned rows, bool team_zero);
  void forget() noexcept { valid_ = false; }

 private:
  bool valid_ = false;
  unsigned rows_ = 0;
  bool team_zero_ = false;
  std::vector<StatLabel> labels_;         // the source's labels, entry after entry
  std::vector<std::size_t> label_counts_;  // labels per source entry
  std::vector<std::size_t> places_;        // each source entry's place in the record
};

void ball_half_team_view_into(BallHalfTeamView& out, const BallHalfStats& stats, bool team_zero, RelabelMemo& memo);
void ball_third_team_view_into(BallThirdTeamView& out, const BallThirdStats& stats, bool team_zero,
                               RelabelMemo& memo);
void possession_team_view_into(PossessionTeamView& out, const PossessionStats& stats, bool team_zero,
                               RelabelMemo& memo);

}  // namespace lumen_tally
