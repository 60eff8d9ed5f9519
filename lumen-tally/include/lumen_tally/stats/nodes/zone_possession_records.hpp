/*
 * Defines the accumulators behind the match-level zone, possession, pressure and rush figures,
 * each a plain struct that starts at zero and is filled by a builder declared near the end. A
 * builder takes its target by non-const reference and returns nothing, so a caller that wants a
 * recount has to start from a freshly constructed record. Possession takes a longer path than the
 * others: live frames wait in a queue as samples, and reach the record when a state text is
 * credited up to a frame limit. Controlled plays alone are kept per player as well as per team.
 */
#pragma once
// The match-level records of the ball-zone, possession, territorial-pressure
// and rush modules, and the controlled-play group, as the module records
// keeps them, with the builders that fold one calculator record into them.
// The zone and pressure records are folded from the finished spans plus the
// span still open when they are read.

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/labeled_stats.hpp"
#include "lumen_tally/stats/output/record_fields.hpp"

namespace lumen_tally {

// A declaration is enough here because the builders take these types by const reference; code that
// creates one or reads its members needs the full definition.
struct BallZoneSpan;
struct TerritorialPressureSession;
struct RushEvent;
struct ControlledPlayEvent;

struct ControlledPlayStats {
  std::uint32_t count = 0;
  float total_time = 0.0f;
  // Zero before the first play as well as after plays of zero length; count tells the two apart.
  float longest_time = 0.0f;
  std::uint32_t touch_count = 0;
  float total_advance_distance = 0.0f;
  friend bool operator==(const ControlledPlayStats&, const ControlledPlayStats&) = default;
};
// Names the members a second time for code that works on a record field by field. The defaulted
// comparison picks up a new member by itself but this list does not, so extend both together.
LT_RECORD(ControlledPlayStats,
          LT_FIELD(count),
          LT_FIELD(total_time),
          LT_FIELD(longest_time),
          LT_FIELD(touch_count),
          LT_FIELD(total_advance_distance))

struct ControlledPlayGroup {
  // The group declares no comparison and no field list of its own, so a reader compares or writes
  // the ControlledPlayStats inside it one by one.
  PlayerMap<ControlledPlayStats> players;
  ControlledPlayStats team_zero;
  ControlledPlayStats team_one;
};

struct BallHalfStats {
  float tracked_time = 0.0f;
  // Sides belong to a fixed team here, not to a viewer. With 40 s on team zero's side, that time
  // is defensive in team zero's view and offensive in team one's.
  float team_zero_side_time = 0.0f;
  float team_one_side_time = 0.0f;
  float neutral_time = 0.0f;
  LabeledFloatSums labeled_time;
  friend bool operator==(const BallHalfStats&, const BallHalfStats&) = default;
};
LT_RECORD(BallHalfStats,
          LT_FIELD(tracked_time),
          LT_FIELD(team_zero_side_time),
          LT_FIELD(team_one_side_time),
          LT_FIELD(neutral_time),
          LT_FIELD(labeled_time))

struct BallThirdStats {
  float tracked_time = 0.0f;
  float team_zero_third_time = 0.0f;
  float neutral_third_time = 0.0f;
  float team_one_third_time = 0.0f;
  LabeledFloatSums labeled_time;
  friend bool operator==(const BallThirdStats&, const BallThirdStats&) = default;
};
LT_RECORD(BallThirdStats,
          LT_FIELD(tracked_time),
          LT_FIELD(team_zero_third_time),
          LT_FIELD(neutral_third_time),
          LT_FIELD(team_one_third_time),
          LT_FIELD(labeled_time))

struct PossessionStats {
  float tracked_time = 0.0f;
  float team_zero_time = 0.0f;
  float team_one_time = 0.0f;
  float neutral_time = 0.0f;
  LabeledFloatSums labeled_time;
  friend bool operator==(const PossessionStats&, const PossessionStats&) = default;
};
LT_RECORD(PossessionStats,
          LT_FIELD(tracked_time),
          LT_FIELD(team_zero_time),
          LT_FIELD(team_one_time),
          LT_FIELD(neutral_time),
          LT_FIELD(labeled_time))

struct TerritorialPressureStats {
  float tracked_time = 0.0f;
  std::uint32_t team_zero_session_count = 0;
  std::uint32_t team_one_session_count = 0;
  float team_zero_session_time = 0.0f;
  float team_one_session_time = 0.0f;
  float team_zero_offensive_half_time = 0.0f;
  float team_one_offensive_half_time = 0.0f;
  float team_zero_offensive_third_time = 0.0f;
  float team_one_offensive_third_time = 0.0f;
  // The longest session cannot be recovered from the totals: sessions of 4 s and 6 s give a count
  // of 2 and a time of 10 s, as do two of 5 s. An average needs no member, since count and time
  // determine it.
  float team_zero_longest_session_time = 0.0f;
  float team_one_longest_session_time = 0.0f;
  LabeledCounts labeled_session_counts;
  LabeledFloatSums labeled_time;
  friend bool operator==(const TerritorialPressureStats&, const TerritorialPressureStats&) = default;
};
LT_RECORD(TerritorialPressureStats,
          LT_FIELD(tracked_time),
          LT_FIELD(team_zero_session_count),
          LT_FIELD(team_one_session_count),
          LT_FIELD(team_zero_session_time),
          LT_FIELD(team_one_session_time),
          LT_FIELD(team_zero_offensive_half_time),
          LT_FIELD(team_one_offensive_half_time),
          LT_FIELD(team_zero_offensive_third_time),
          LT_FIELD(team_one_offensive_third_time),
          LT_FIELD(team_zero_longest_session_time),
          LT_FIELD(team_one_longest_session_time),
          LT_FIELD(labeled_session_counts),
          LT_FIELD(labeled_time))

struct RushStats {
  // RushTeamView has a place for one team's seven counters but none for the labelled list, so the
  // labelled breakdown is available from this match record only.
  std::uint32_t team_zero_count = 0;
  std::uint32_t team_zero_two_v_one_count = 0;
  std::uint32_t team_zero_two_v_two_count = 0;
  std::uint32_t team_zero_two_v_three_count = 0;
  std::uint32_t team_zero_three_v_one_count = 0;
  std::uint32_t team_zero_three_v_two_count = 0;
  std::uint32_t team_zero_three_v_three_count = 0;
  std::uint32_t team_one_count = 0;
  std::uint32_t team_one_two_v_one_count = 0;
  std::uint32_t team_one_two_v_two_count = 0;
  std::uint32_t team_one_two_v_three_count = 0;
  std::uint32_t team_one_three_v_one_count = 0;
  std::uint32_t team_one_three_v_two_count = 0;
  std::uint32_t team_one_three_v_three_count = 0;
  LabeledCounts labeled_rush_counts;
  friend bool operator==(const RushStats&, const RushStats&) = default;
};
LT_RECORD(RushStats,
          LT_FIELD(team_zero_count),
          LT_FIELD(team_zero_two_v_one_count),
          LT_FIELD(team_zero_two_v_two_count),
          LT_FIELD(team_zero_two_v_three_count),
          LT_FIELD(team_zero_three_v_one_count),
          LT_FIELD(team_zero_three_v_two_count),
          LT_FIELD(team_zero_three_v_three_count),
          LT_FIELD(team_one_count),
          LT_FIELD(team_one_two_v_one_count),
          LT_FIELD(team_one_two_v_two_count),
          LT_FIELD(team_one_two_v_three_count),
          LT_FIELD(team_one_three_v_one_count),
          LT_FIELD(team_one_three_v_two_count),
          LT_FIELD(team_one_three_v_three_count),
          LT_FIELD(labeled_rush_counts))

// One live frame waiting to be credited to the possession segment that
// covers it, with the ball's half and third labels when their spans were
// active.
struct PossessionSample {
  // The views do not own their text, so the labels must outlive the queue. An empty optional means
  // no span was active, which is different from an empty label.
  std::optional<std::string_view> field_third;
  std::optional<std::string_view> field_half;
  // Has the same unsigned 64-bit type as the limit of credit_possession_samples, so the two
  // compare without a conversion.
  std::uint64_t frame = 0;
  float dt = 0.0f;
};

// Builders.
void ball_half_group_add_event(BallHalfStats& stats, const BallZoneSpan& span);
void ball_third_group_add_event(BallThirdStats& stats, const BallZoneSpan& span);
void territorial_pressure_group_add_session(TerritorialPressureStats& stats,
                                            const TerritorialPressureSession& session);
void rush_group_add_event(RushStats& stats, const RushEvent& event);
void controlled_play_group_add_event(ControlledPlayGroup& group, const ControlledPlayEvent& event);
// Credits every queued sample up to `limit` (inclusive) to the state text and
// drops it from the queue.
void credit_possession_samples(PossessionStats& stats, std::deque<PossessionSample>& samples, std::uint64_t limit,
                               std::string_view state);

}  // namespace lumen_tally
