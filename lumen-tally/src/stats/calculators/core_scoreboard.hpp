#pragma once
// The code that fills the core scoreboard records (stats/records/
// core_records.hpp).
//
// The match statistics do not fill them: the module records make one
// CorePlayerStats per player by applying the calculator's CorePlayerEvent
// and CorePlayerGoalEvent records to it in order
// (apply_core_player_event, apply_core_player_goal_event); a team's
// CoreTeamStats is built from its players' records when needed
// (core_team_stats_from_players).

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/records/core_records.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct CorePlayerEvent;
struct CorePlayerGoalEvent;

// Signed addition that stops at the limits of the type instead of wrapping.
std::int32_t saturating_add_i32(std::int32_t a, std::int64_t b) noexcept;
// Unsigned addition that stops at the maximum.
std::uint32_t saturating_add_u32(std::uint32_t a, std::uint32_t b) noexcept;

// Adds the event's five deltas to the player's scoreboard members.
void apply_core_player_event(CorePlayerStats& stats, const CorePlayerEvent& event);
// Adds every present part of the goal event to the player's goal-context members.
void apply_core_player_goal_event(CorePlayerStats& stats, const CorePlayerGoalEvent& event);
// Makes the header the source of the final scoreboard: the game writes its
// own scoreboard into the header at the end, with points that the stream
// never carries (end-of-match bonuses, the points of a goal after the last
// frame). Each member the header holds replaces the stream's value and is
// marked in header_corrections when the two differ; a member it lacks keeps
// the stream's value.
void apply_header_scoreboard(CorePlayerStats& stats, const HeaderScoreboard& header);


// The player's platform key text, the order in which a team's players are
// visited: "steam:{id}", "epic:{text}", "playstation:{online id}:{name}:[b, b]", ...
std::string player_platform_key_text(const trovine::PlayerId& player);

// Sorts (key text, position) pairs by key text byte by byte (a prefix first),
// equal texts by position.
void sort_keyed_index_pairs(std::vector<std::pair<std::string, std::size_t>>& pairs);

// A walk over the per-player core records that yields only the players whose
// team in `player_teams` is the wanted one; players missing from the team map
// are passed over.
class TeamPlayerStatsWalk {
 public:
  TeamPlayerStatsWalk(const PlayerMap<CorePlayerStats>& players, const PlayerMap<bool>& player_teams,
                      bool team_is_team_0)
      : it_(players.begin()), end_(players.end()), teams_(player_teams), team_(team_is_team_0) {}
  // The next entry of the team, or null when the map is exhausted.
  const std::pair<const trovine::PlayerId, CorePlayerStats>* next_player_stats_of_team();

 private:
  PlayerMap<CorePlayerStats>::const_iterator it_;
  PlayerMap<CorePlayerStats>::const_iterator end_;
  const PlayerMap<bool>& teams_;
  bool team_;
};

// The team's record from its players' records (players visited in the order
// of their platform key texts): sums of the scoreboard members and goal
// counts, the float lists joined and sorted, the air-time sum in visiting
// order and the last visited player's last air time.
CoreTeamStats core_team_stats_from_players(const PlayerMap<CorePlayerStats>& players,
                                           const PlayerMap<bool>& player_teams, bool team_is_team_0);

}  // namespace lumen_tally
