#pragma once
// The "kickoff" stats module end to end: the module records' kickoff group (the
// match record and each participant's record, counted once per kickoff),
// each team's view of the match record, the JSON of the records and of the
// kickoff events, and the module object.
//
// Module object: {"events": [...], "player_stats": [...], "stats": {...}}
// (keys in byte order); player_stats in player order, events in the
// calculator's order.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/error.hpp"
#include "lumen_tally/stats/labeled_stats.hpp"
#include "lumen_tally/stats/nodes/kickoff_group.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"

namespace lumen_tally {

using Json = nlohmann::json;

struct KickoffEvent;
struct KickoffTakerRecord;
struct KickoffNonTakerRecord;

// ---- The module records' group

// Counts one kickoff in the match record and in the record of each of its
// participants (team zero's taker, team one's, then the non-takers).
void kickoff_group_add_event(KickoffGroup& group, const KickoffEvent& event);
// A taker's five labels, a non-taker's two (unsorted; the increment sorts).
std::vector<StatLabel> kickoff_player_labels(const KickoffTakerRecord& taker);
std::vector<StatLabel> kickoff_player_labels(const KickoffNonTakerRecord& non_taker);

// ---- A team's view of the match record

// The match record from one team's side: its wins and losses, its
// possessions and the opponent's, its goals for and against, and the team's
// own strength, boost, fake and miss figures (not the match totals).
struct KickoffTeamView {
  std::uint32_t count = 0;
  std::uint32_t wins = 0;
  std::uint32_t losses = 0;
  std::uint32_t neutral_outcomes = 0;
  std::uint32_t kickoff_possessions = 0;
  std::uint32_t opponent_kickoff_possessions = 0;
  std::uint32_t kickoff_possession_advantages = 0;
  std::uint32_t opponent_kickoff_possession_advantages = 0;
  std::uint32_t contested_kickoff_possessions = 0;
  std::uint32_t kickoff_goal_count = 0;
  std::uint32_t kickoff_goals_for = 0;
  std::uint32_t kickoff_goals_against = 0;
  std::uint32_t win_strength_sample_count = 0;
  float cumulative_win_strength = 0.0f;
  std::uint32_t boost_after_sample_count = 0;
  float cumulative_boost_after = 0.0f;
  std::uint32_t fake_count = 0;
  std::uint32_t missed_count = 0;
  friend bool operator==(const KickoffTeamView&, const KickoffTeamView&) = default;
};
LT_RECORD(KickoffTeamView,
          LT_FIELD(count),
          LT_FIELD(wins),
          LT_FIELD(losses),
          LT_FIELD(neutral_outcomes),
          LT_FIELD(kickoff_possessions),
          LT_FIELD(opponent_kickoff_possessions),
          LT_FIELD(kickoff_possession_advantages),
          LT_FIELD(opponent_kickoff_possession_advantages),
          LT_FIELD(contested_kickoff_possessions),
          LT_FIELD(kickoff_goal_count),
          LT_FIELD(kickoff_goals_for),
          LT_FIELD(kickoff_goals_against),
          LT_FIELD(win_strength_sample_count),
          LT_FIELD(cumulative_win_strength),
          LT_FIELD(boost_after_sample_count),
          LT_FIELD(cumulative_boost_after),
          LT_FIELD(fake_count),
          LT_FIELD(missed_count))

KickoffTeamView kickoff_team_view(const KickoffStats& stats, bool team_zero) noexcept;

// ---- JSON

// The taker's 28 members, or null without a taker.
Json kickoff_taker_to_json(const std::optional<KickoffTakerRecord>& taker);
// One object of 10 members per record; [] for none.
Json kickoff_non_takers_to_json(std::span<const KickoffNonTakerRecord> records);
// The kickoff's 50 members (49 without a first touch id, which is left out).
Json kickoff_event_to_json(const KickoffEvent& event);

// ---- The module

std::vector<PlayerEntry<KickoffPlayerStats>> sorted_kickoff_player_stats(const PlayerMap<KickoffPlayerStats>& players);
// The module object, or the StatsSerializationError of the first failure.
Result<Json> kickoff_module_json(const KickoffGroup& group, std::span<const KickoffEvent> events);
// A stats frame's kickoff object: {"player_stats", "stats"} from the group as
// it stands.
Result<Json> kickoff_frame_stats_json(const KickoffGroup& group);

}  // namespace lumen_tally
