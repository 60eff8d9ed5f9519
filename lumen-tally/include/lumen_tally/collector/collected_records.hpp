#pragma once
// The typed records a collection run hands over: for every module with a team
// or player view (module_list.hpp), and for expected goals, the records its
// output is made of, in the order its output lists them. A module with a record per team holds a pair,
// a match-level module its one match record, a player module its entries in
// player order. The collected-statistics document is written from these, and
// an application takes them as they are rather than reading the document
// back.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lumen_tally/stats/labeled_stats.hpp"
#include "lumen_tally/stats/module_list.hpp"
#include "lumen_tally/stats/nodes/kickoff_group.hpp"
#include "lumen_tally/stats/nodes/mechanic_stats.hpp"
#include "lumen_tally/stats/nodes/wall_play_groups.hpp"
#include "lumen_tally/stats/nodes/zone_possession_records.hpp"
#include "lumen_tally/stats/output/fifty_fifty_module.hpp"
#include "lumen_tally/stats/output/kickoff_module.hpp"
#include "lumen_tally/stats/output/module_records.hpp"
#include "lumen_tally/stats/records/boost_records.hpp"
#include "lumen_tally/stats/records/core_records.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

// One record per team: team 0's and team 1's.
template <class Record>
struct TeamPair {
  Record team_zero;
  Record team_one;
};

// One player's record of a player module.
template <class Record>
struct PlayerStatsEntry {
  trovine::PlayerId player_id;
  Record stats;
};

template <class Record>
using PlayerStatsList = std::vector<PlayerStatsEntry<Record>>;

// A player of a team list, as the replay's metadata names them.
struct CollectedPlayer {
  trovine::PlayerId player_id;
  std::string name;
};

#define LT_COLLECTED_NAMED(name) name;
#define LT_COLLECTED_SKIP(name)
#define LT_COLLECTED_TEAM_LT_TEAM_PAIR(Record) TeamPair<Record> LT_COLLECTED_NAMED
#define LT_COLLECTED_TEAM_LT_TEAM_VIEW(MatchRecord, View, view) MatchRecord LT_COLLECTED_NAMED
#define LT_COLLECTED_TEAM_LT_NO_TEAM LT_COLLECTED_SKIP
#define LT_COLLECTED_PLAYER_LT_PLAYER_LIST(Record) PlayerStatsList<Record> LT_COLLECTED_NAMED
#define LT_COLLECTED_PLAYER_LT_NO_PLAYER LT_COLLECTED_SKIP
#define LT_COLLECTED_TEAM(name, state, frame, flags, dispatch, builder, team, player) \
  LT_COLLECTED_TEAM_##team(name)
#define LT_COLLECTED_PLAYER(name, state, frame, flags, dispatch, builder, team, player) \
  LT_COLLECTED_PLAYER_##player(name)

// A team module's pair, or a match-level module's record.
struct CollectedTeamRecords {
  LUMEN_TALLY_STATS_MODULES(LT_COLLECTED_TEAM)
};

// A player module's entries.
struct CollectedPlayerRecords {
  LUMEN_TALLY_STATS_MODULES(LT_COLLECTED_PLAYER)
};

#undef LT_COLLECTED_TEAM
#undef LT_COLLECTED_PLAYER
#undef LT_COLLECTED_TEAM_LT_TEAM_PAIR
#undef LT_COLLECTED_TEAM_LT_TEAM_VIEW
#undef LT_COLLECTED_TEAM_LT_NO_TEAM
#undef LT_COLLECTED_PLAYER_LT_PLAYER_LIST
#undef LT_COLLECTED_PLAYER_LT_NO_PLAYER
#undef LT_COLLECTED_NAMED
#undef LT_COLLECTED_SKIP

// Expected goals' records: the document holds them, though the module has
// no team or player view for an application to take.
struct CollectedExpectedGoals {
  TeamPair<ExpectedGoalsTeamStats> team;
  PlayerStatsList<ExpectedGoalsPlayerStats> players;
};

struct CollectedRecords {
  // The builtin modules the run wrote, in output order, as the registry
  // spells them (an alias as its own text); a module left out keeps its
  // records at their zero values. The modules with neither records here nor
  // expected goals' keep nothing in the document but an empty value.
  std::vector<std::string_view> modules;
  std::vector<CollectedPlayer> team_zero_players;
  std::vector<CollectedPlayer> team_one_players;
  CollectedTeamRecords team;
  CollectedPlayerRecords player;
  CollectedExpectedGoals expected_goals;
};

}  // namespace lumen_tally
