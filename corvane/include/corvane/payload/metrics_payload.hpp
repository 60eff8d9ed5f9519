#pragma once
// The metrics payload: the typed form of one replay's statistics that the
// interface receives, read from the collected-statistics document and written
// as the compact JSON reply of the metrics commands.

#include <cstdint>
#include <string>
#include <vector>

#include "corvane/payload/payload_records.hpp"
#include "lumen_tally/collector/collect_stats.hpp"
#include "trovine/player_id.hpp"
#include "trovine/result.hpp"

namespace corvane {

struct PayloadPlayer {
  trovine::PlayerId player_id;
  std::string name;
  std::uint8_t team = 0;  // 0 for the team_zero list, 1 for team_one
};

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

// Per team module, in the order written (the byte order of the module keys).
struct PayloadTeamSection {
  TeamPair<AirDribbleStats> air_dribble;
  TeamPair<BackboardTeamStats> backboard;
  TeamPair<BallCarryStats> ball_carry;
  TeamPair<BallHalfTeamView> ball_half;
  TeamPair<BallThirdTeamView> ball_third;
  TeamPair<BoostStats> boost;
  TeamPair<BumpTeamStats> bump;
  TeamPair<CenterTeamStats> center;
  TeamPair<ControlledPlayStats> controlled_play;
  TeamPair<CoreTeamStats> core;
  TeamPair<DemoTeamStats> demo;
  TeamPair<DoubleTapTeamStats> double_tap;
  TeamPair<FiftyFiftyTeamView> fifty_fifty;
  TeamPair<HalfVolleyTeamStats> half_volley;
  TeamPair<KickoffTeamView> kickoff;
  TeamPair<MovementStats> movement;
  TeamPair<OneTimerTeamStats> one_timer;
  TeamPair<PassTeamStats> pass;
  TeamPair<PositioningTeamStats> positioning;
  TeamPair<PossessionTeamView> possession;
  TeamPair<PowerslideStats> powerslide;
  TeamPair<RotationTeamStats> rotation;
  TeamPair<RushTeamView> rush;
  TeamPair<TerritorialPressureTeamView> territorial_pressure;
};

// Per player module, one list of entries in the collected statistics' order.
struct PayloadPlayerSection {
  PlayerStatsList<AirDribbleStats> air_dribble;
  PlayerStatsList<BackboardPlayerStats> backboard;
  PlayerStatsList<BallCarryStats> ball_carry;
  PlayerStatsList<BoostStats> boost;
  PlayerStatsList<BumpPlayerStats> bump;
  PlayerStatsList<CeilingShotStats> ceiling_shot;
  PlayerStatsList<CenterPlayerStats> center;
  PlayerStatsList<ControlledPlayStats> controlled_play;
  PlayerStatsList<CorePlayerStats> core;
  PlayerStatsList<DemoPlayerStats> demo;
  PlayerStatsList<DodgeResetStats> dodge_reset;
  PlayerStatsList<DoubleTapPlayerStats> double_tap;
  PlayerStatsList<FiftyFiftyPlayerStats> fifty_fifty;
  PlayerStatsList<FlickStats> flick;
  PlayerStatsList<FlipResetStats> flip_reset;
  PlayerStatsList<HalfFlipStats> half_flip;
  PlayerStatsList<HalfVolleyPlayerStats> half_volley;
  PlayerStatsList<KickoffPlayerStats> kickoff;
  PlayerStatsList<MovementStats> movement;
  PlayerStatsList<OneTimerPlayerStats> one_timer;
  PlayerStatsList<PassPlayerStats> pass;
  PlayerStatsList<PositioningStats> positioning;
  PlayerStatsList<PowerslideStats> powerslide;
  PlayerStatsList<RotationPlayerStats> rotation;
  PlayerStatsList<SpeedFlipStats> speed_flip;
  PlayerStatsList<TouchStats> touch;
  PlayerStatsList<WallAerialStats> wall_aerial;
  PlayerStatsList<WallAerialShotStats> wall_aerial_shot;
  PlayerStatsList<WavedashStats> wavedash;
  PlayerStatsList<WhiffStats> whiff;
};

struct MetricsPayload {
  std::vector<PayloadPlayer> players;  // team 0's, then team 1's
  double duration_seconds = 0;
  PayloadTeamSection team;
  PayloadPlayerSection player;
};

// Reads the collected-statistics document of `raw` into the payload: both
// rosters, then the team section, then the player section. The first part of
// the document that cannot be read ends it with "couldn't parse <team> roster:
// <reason>" or "couldn't parse <module> stats: <reason>"; nothing partial is
// returned. `raw` is only read.
trovine::Result<MetricsPayload, std::string> raw_metrics_to_payload(const lumen_tally::RawMetrics& raw);

// The payload as one compact JSON object {"players", "duration_seconds",
// "team", "player"}; records keep their declared member order. Writing into
// memory cannot fail: non-finite floats become null, texts are escaped.
std::string serialize_metrics_payload(const MetricsPayload& payload);

// The interface's TypeScript declarations of every payload record and of the
// record each team and player module holds, from the same descriptions as the
// reader and the writer (checked in as corvane/ui/src/lib/records.generated.ts).
std::string metrics_payload_type_script();

}  // namespace corvane
