#pragma once
// The "fifty_fifty" stats module end to end: the module records' fifty-fifty
// group (the match record and each contesting player's record, their
// counters recounted from the labelled lists after every contest), the JSON
// of its records and contests, and the module object.
//
// Module object: {"events": [...], "player_stats": [...], "stats": {...}}
// (keys in byte order); player_stats in player order, events in the
// calculator's order, each with all 19 members.

#include <cstdint>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/error.hpp"
#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/output/module_records.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"

namespace lumen_tally {

using Json = nlohmann::json;

struct FiftyFiftyEvent;

// ---- The module records' group

// Counts the contest in the match record, then in the record of each player
// it names (team zero's first); an absent player is skipped.
void fifty_fifty_group_add_event(FiftyFiftyGroup& group, const FiftyFiftyEvent& event);
// One side's player: outcome and possession seen from that side, the dodge
// flag of that side's contact.
void fifty_fifty_player_add_event(FiftyFiftyPlayerStats& record, bool is_team_zero, const FiftyFiftyEvent& event);

// ---- A team's view of the match record

// The match record as seen from one team: its wins and the opponent's wins
// (losses), its possession afterwards and the opponent's; shared figures
// copied. The labelled list is not carried.
struct FiftyFiftyTeamView {
  std::uint32_t count = 0;
  std::uint32_t wins = 0;
  std::uint32_t losses = 0;
  std::uint32_t neutral_outcomes = 0;
  std::uint32_t kickoff_count = 0;
  std::uint32_t kickoff_wins = 0;
  std::uint32_t kickoff_losses = 0;
  std::uint32_t kickoff_neutral_outcomes = 0;
  std::uint32_t possession_after_count = 0;
  std::uint32_t opponent_possession_after_count = 0;
  std::uint32_t neutral_possession_after_count = 0;
  std::uint32_t kickoff_possession_after_count = 0;
  std::uint32_t kickoff_opponent_possession_after_count = 0;
  std::uint32_t kickoff_neutral_possession_after_count = 0;
  friend bool operator==(const FiftyFiftyTeamView&, const FiftyFiftyTeamView&) = default;
};
LT_RECORD(FiftyFiftyTeamView,
          LT_FIELD(count),
          LT_FIELD(wins),
          LT_FIELD(losses),
          LT_FIELD(neutral_outcomes),
          LT_FIELD(kickoff_count),
          LT_FIELD(kickoff_wins),
          LT_FIELD(kickoff_losses),
          LT_FIELD(kickoff_neutral_outcomes),
          LT_FIELD(possession_after_count),
          LT_FIELD(opponent_possession_after_count),
          LT_FIELD(neutral_possession_after_count),
          LT_FIELD(kickoff_possession_after_count),
          LT_FIELD(kickoff_opponent_possession_after_count),
          LT_FIELD(kickoff_neutral_possession_after_count))

FiftyFiftyTeamView fifty_fifty_team_view(const FiftyFiftyStats& stats, bool team_zero) noexcept;

// ---- JSON

// The contest's 19 members; absent values null.
Json fifty_fifty_event_to_json(const FiftyFiftyEvent& event);

// ---- The module

std::vector<PlayerEntry<FiftyFiftyPlayerStats>> sorted_fifty_fifty_player_stats(
    const PlayerMap<FiftyFiftyPlayerStats>& players);
// The module object, or the StatsSerializationError of the first failure.
Result<Json> fifty_fifty_module_json(const std::vector<PlayerEntry<FiftyFiftyPlayerStats>>& players,
                                     const FiftyFiftyStats& stats, std::span<const FiftyFiftyEvent> events);

// A stats frame's fifty-fifty object: {"player_stats", "stats"} from the
// group as it stands, or the StatsSerializationError.
Result<Json> fifty_fifty_frame_stats_json(const FiftyFiftyGroup& group);

}  // namespace lumen_tally
