/*
 * Plain aggregates that hold kickoff totals and contain no counting logic of their own. Each
 * record pairs its members with an LT_RECORD list that names them for output, and KickoffGroup
 * ties the match-level record to the map of per-player records. StatsProjectionState holds one
 * such group, and compute_folded_groups replaces it with a new one folded from the kickoff
 * calculator's events, so a pointer into the old group must not outlive that call. Everything
 * starts at zero or empty, which lets a fold begin from a default-constructed group.
 */
#pragma once
// The module records' kickoff group: one match-level record and one
// record per kickoff participant, counted from the kickoff calculator's
// events (kickoff_module.hpp builds them). Counters are incremented beside
// the labelled lists, never recounted from them.

#include <cstdint>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/labeled_stats.hpp"
#include "lumen_tally/stats/output/record_fields.hpp"

namespace lumen_tally {

// Fields in output order.
struct KickoffStats {
  // The zero initialisers matter: without one, a default-initialised record would hold an
  // indeterminate value, and both increments and equality would read it.
  std::uint32_t count = 0;
  std::uint32_t team_zero_wins = 0;
  std::uint32_t team_one_wins = 0;
  std::uint32_t neutral_outcomes = 0;
  std::uint32_t team_zero_kickoff_possessions = 0;
  std::uint32_t team_one_kickoff_possessions = 0;
  std::uint32_t team_zero_kickoff_possession_advantages = 0;
  std::uint32_t team_one_kickoff_possession_advantages = 0;
  std::uint32_t contested_kickoff_possessions = 0;
  std::uint32_t kickoff_goal_count = 0;
  std::uint32_t team_zero_kickoff_goals = 0;
  std::uint32_t team_one_kickoff_goals = 0;
  // A sum travels with its own sample count, separate from count, so a mean can be taken on
  // reading: strengths 0.5 and 0.7 give 1.2 over 2 samples, a mean of 0.6. With zero samples there
  // is no mean, so check before dividing.
  std::uint32_t win_strength_sample_count = 0;
  float cumulative_win_strength = 0.0f;
  std::uint32_t boost_after_sample_count = 0;
  float cumulative_boost_after = 0.0f;
  std::uint32_t fake_count = 0;
  std::uint32_t missed_count = 0;
  // Each side needs its own divisor: 1.2 over 2 samples for team zero and 0.3 over 1 for team one
  // give means of 0.6 and 0.3, which the combined 1.5 over 3 cannot recover.
  std::uint32_t team_zero_win_strength_sample_count = 0;
  std::uint32_t team_one_win_strength_sample_count = 0;
  float team_zero_cumulative_win_strength = 0.0f;
  float team_one_cumulative_win_strength = 0.0f;
  std::uint32_t team_zero_boost_after_sample_count = 0;
  std::uint32_t team_one_boost_after_sample_count = 0;
  float team_zero_cumulative_boost_after = 0.0f;
  float team_one_cumulative_boost_after = 0.0f;
  std::uint32_t team_zero_fake_count = 0;
  std::uint32_t team_one_fake_count = 0;
  std::uint32_t team_zero_missed_count = 0;
  std::uint32_t team_one_missed_count = 0;
  LabeledCounts labeled_event_counts;
  LabeledCounts labeled_player_counts;
  // Equality covers every member and compares floats exactly, so two folds that add the same
  // samples in a different order may come out unequal.
  friend bool operator==(const KickoffStats&, const KickoffStats&) = default;
};
// This list is kept by hand beside the struct. A member added above but left out here would still
// take part in equality yet be absent from the record's field list.
LT_RECORD(KickoffStats,
          LT_FIELD(count),
          LT_FIELD(team_zero_wins),
          LT_FIELD(team_one_wins),
          LT_FIELD(neutral_outcomes),
          LT_FIELD(team_zero_kickoff_possessions),
          LT_FIELD(team_one_kickoff_possessions),
          LT_FIELD(team_zero_kickoff_possession_advantages),
          LT_FIELD(team_one_kickoff_possession_advantages),
          LT_FIELD(contested_kickoff_possessions),
          LT_FIELD(kickoff_goal_count),
          LT_FIELD(team_zero_kickoff_goals),
          LT_FIELD(team_one_kickoff_goals),
          LT_FIELD(win_strength_sample_count),
          LT_FIELD(cumulative_win_strength),
          LT_FIELD(boost_after_sample_count),
          LT_FIELD(cumulative_boost_after),
          LT_FIELD(fake_count),
          LT_FIELD(missed_count),
          LT_ADDED(team_zero_win_strength_sample_count),
          LT_ADDED(team_one_win_strength_sample_count),
          LT_ADDED(team_zero_cumulative_win_strength),
          LT_ADDED(team_one_cumulative_win_strength),
          LT_ADDED(team_zero_boost_after_sample_count),
          LT_ADDED(team_one_boost_after_sample_count),
          LT_ADDED(team_zero_cumulative_boost_after),
          LT_ADDED(team_one_cumulative_boost_after),
          LT_ADDED(team_zero_fake_count),
          LT_ADDED(team_one_fake_count),
          LT_ADDED(team_zero_missed_count),
          LT_ADDED(team_one_missed_count),
          LT_FIELD(labeled_event_counts),
          LT_FIELD(labeled_player_counts))

// Fields in output order.
struct KickoffPlayerStats {
  std::uint32_t count = 0;
  std::uint32_t touches = 0;
  std::uint32_t fakes = 0;
  std::uint32_t misses = 0;
  std::uint32_t support_go_for_boosts = 0;
  std::uint32_t support_cheats = 0;
  std::uint32_t support_other = 0;
  // The divisor for the summed distance below, in place of the three support counters: 1500 over 3
  // samples is a mean of 500.
  std::uint32_t support_distance_sample_count = 0;
  float cumulative_support_distance_from_center = 0.0f;
  std::uint32_t kickoff_goal_count = 0;
  std::uint32_t boost_after_sample_count = 0;
  float cumulative_boost_after = 0.0f;
  LabeledCounts labeled_event_counts;
  friend bool operator==(const KickoffPlayerStats&, const KickoffPlayerStats&) = default;
};
LT_RECORD(KickoffPlayerStats,
          LT_FIELD(count),
          LT_FIELD(touches),
          LT_FIELD(fakes),
          LT_FIELD(misses),
          LT_FIELD(support_go_for_boosts),
          LT_FIELD(support_cheats),
          LT_FIELD(support_other),
          LT_FIELD(support_distance_sample_count),
          LT_FIELD(cumulative_support_distance_from_center),
          LT_FIELD(kickoff_goal_count),
          LT_FIELD(boost_after_sample_count),
          LT_FIELD(cumulative_boost_after),
          LT_FIELD(labeled_event_counts))

struct KickoffGroup {
  KickoffStats stats;
  // Indexing with a new id inserts a zeroed record, so use find when only reading.
  PlayerMap<KickoffPlayerStats> players;
};

}  // namespace lumen_tally
