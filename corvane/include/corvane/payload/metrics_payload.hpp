#pragma once
// The metrics payload: the typed form of one replay's statistics that the
// interface receives, taken from a collection run's typed records (or read
// from a stored collected-statistics document) and written as the compact
// JSON reply of the metrics commands.

#include <cstdint>
#include <string>
#include <vector>

#include "corvane/payload/payload_records.hpp"
#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/module_list.hpp"
#include "trovine/player_id.hpp"
#include "trovine/result.hpp"

namespace corvane {

struct PayloadPlayer {
  trovine::PlayerId player_id;
  std::string name;
  std::uint8_t team = 0;  // 0 for the team_zero list, 1 for team_one
};

// The records' containers are the collection run's, so that its records
// move into the payload as they are.
using lumen_tally::PlayerStatsEntry;
using lumen_tally::PlayerStatsList;
using lumen_tally::TeamPair;

// The payload's members of a module row (module_list.hpp): a pair of records
// per team module, a list of entries per player module, nothing for a module
// without that view. The sections are written in the byte order of the module
// names, whatever the members' order.
#define CV_PAYLOAD_NAMED(name) name;
#define CV_PAYLOAD_SKIP(name)
#define CV_TEAM_MEMBER_LT_TEAM_PAIR(Record) TeamPair<Record> CV_PAYLOAD_NAMED
#define CV_TEAM_MEMBER_LT_TEAM_VIEW(MatchRecord, View, view) TeamPair<View> CV_PAYLOAD_NAMED
#define CV_TEAM_MEMBER_LT_NO_TEAM CV_PAYLOAD_SKIP
#define CV_PLAYER_MEMBER_LT_PLAYER_LIST(Record) PlayerStatsList<Record> CV_PAYLOAD_NAMED
#define CV_PLAYER_MEMBER_LT_NO_PLAYER CV_PAYLOAD_SKIP
#define CV_TEAM_MEMBER(name, state, frame, flags, dispatch, builder, team, player) CV_TEAM_MEMBER_##team(name)
#define CV_PLAYER_MEMBER(name, state, frame, flags, dispatch, builder, team, player) CV_PLAYER_MEMBER_##player(name)

struct PayloadTeamSection {
  LUMEN_TALLY_STATS_MODULES(CV_TEAM_MEMBER)
};

struct PayloadPlayerSection {
  LUMEN_TALLY_STATS_MODULES(CV_PLAYER_MEMBER)
};

#undef CV_TEAM_MEMBER
#undef CV_PLAYER_MEMBER
#undef CV_TEAM_MEMBER_LT_TEAM_PAIR
#undef CV_TEAM_MEMBER_LT_TEAM_VIEW
#undef CV_TEAM_MEMBER_LT_NO_TEAM
#undef CV_PLAYER_MEMBER_LT_PLAYER_LIST
#undef CV_PLAYER_MEMBER_LT_NO_PLAYER
#undef CV_PAYLOAD_NAMED
#undef CV_PAYLOAD_SKIP

struct MetricsPayload {
  std::vector<PayloadPlayer> players;  // team 0's, then team 1's
  double duration_seconds = 0;
  PayloadTeamSection team;
  PayloadPlayerSection player;
};

// The payload of a collection run: the records of `raw` taken as they are
// when the run handed them over and every module of this build is among
// them (its document is then not read), else read from its
// collected-statistics document (document_to_payload).
trovine::Result<MetricsPayload, std::string> raw_metrics_to_payload(lumen_tally::RawMetrics& raw);

// Reads the collected-statistics document of `raw` into the payload: both
// rosters, then the team section, then the player section. The first part of
// the document that cannot be read ends it with "couldn't parse <team> roster:
// <reason>" or "couldn't parse <module> stats: <reason>"; nothing partial is
// returned. `raw` is only read.
trovine::Result<MetricsPayload, std::string> document_to_payload(const lumen_tally::RawMetrics& raw);

// The payload of typed records, which it takes: the rosters, each team
// module's pair (a match-level module's two views) and each player module's
// list. Whether every module is there is the caller's to know.
MetricsPayload collected_records_to_payload(lumen_tally::CollectedRecords&& records, double duration_seconds);

// The payload as one compact JSON object {"players", "duration_seconds",
// "team", "player"}; records keep their declared member order. Writing into
// memory cannot fail: non-finite floats become null, texts are escaped.
std::string serialize_metrics_payload(const MetricsPayload& payload);

// The interface's TypeScript declarations of every payload record and of the
// record each team and player module holds, from the same descriptions as the
// reader and the writer (checked in as corvane/ui/src/lib/records.generated.ts).
std::string metrics_payload_type_script();

}  // namespace corvane
