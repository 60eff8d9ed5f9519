#pragma once
// The typed statistics records of the metrics payload. Every record is
// lumen-tally's own, read and written by its field description
// (record_fields.hpp): the order in which the collected
// statistics list the members, in which their array form gives them and in
// which the payload writer writes them.
//
// Team records and the per-team views of the match-level modules fill the
// team section, player records the player section; the match-level records
// live only while their module is read and become two views (lumen-tally's
// *_team_view).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lumen_tally/stats/labeled_stats.hpp"
#include "lumen_tally/stats/nodes/kickoff_group.hpp"
#include "lumen_tally/stats/nodes/mechanic_stats.hpp"
#include "lumen_tally/stats/nodes/wall_play_groups.hpp"
#include "lumen_tally/stats/nodes/zone_possession_records.hpp"
#include "lumen_tally/stats/nodes/zone_possession_views.hpp"
#include "lumen_tally/stats/output/fifty_fifty_module.hpp"
#include "lumen_tally/stats/output/kickoff_module.hpp"
#include "lumen_tally/stats/output/module_records.hpp"
#include "lumen_tally/stats/records/boost_records.hpp"
#include "lumen_tally/stats/records/core_records.hpp"
#include "lumen_tally/stats/records/goal_context_position.hpp"

namespace lumen_tally {
// Declared, not included: the payload holds a role and writes it by number
// (record_codec.cpp), so the roles' header (records/rotation_role.hpp)
// leaves the payload's readers alone.
enum class RotationRole : std::uint8_t;
}  // namespace lumen_tally

namespace corvane {

using lumen_tally::LabeledCounts;
using lumen_tally::LabeledFloatSums;
using lumen_tally::RotationRole;

using OptF32 = std::optional<float>;
using OptFrame = std::optional<std::uint64_t>;

// Records shared by a team side and a player.
using lumen_tally::AirDribbleStats;
using lumen_tally::BallCarryStats;
using lumen_tally::BoostStats;
using lumen_tally::ControlledPlayStats;
using lumen_tally::MovementStats;
using lumen_tally::PowerslideStats;

// Team records.
using lumen_tally::BackboardTeamStats;
using lumen_tally::BumpTeamStats;
using lumen_tally::CenterTeamStats;
using lumen_tally::DemoTeamStats;
using lumen_tally::DoubleTapTeamStats;
using lumen_tally::HalfVolleyTeamStats;
using lumen_tally::OneTimerTeamStats;
using lumen_tally::PassTeamStats;
using lumen_tally::PositioningTeamStats;
using lumen_tally::RotationTeamStats;

// Match-level records (one per match) and the per-team views made of them.
using lumen_tally::BallHalfStats;
using lumen_tally::BallHalfTeamView;
using lumen_tally::BallThirdStats;
using lumen_tally::BallThirdTeamView;
using lumen_tally::FiftyFiftyStats;
using lumen_tally::FiftyFiftyTeamView;
using lumen_tally::KickoffStats;
using lumen_tally::KickoffTeamView;
using lumen_tally::PossessionStats;
using lumen_tally::PossessionTeamView;
using lumen_tally::RushStats;
using lumen_tally::RushTeamView;
using lumen_tally::TerritorialPressureStats;
using lumen_tally::TerritorialPressureTeamView;

// Player records.
using lumen_tally::BackboardPlayerStats;
using lumen_tally::BumpPlayerStats;
using lumen_tally::CeilingShotStats;
using lumen_tally::CenterPlayerStats;
using lumen_tally::DemoPlayerStats;
using lumen_tally::DodgeResetStats;
using lumen_tally::DoubleTapPlayerStats;
using lumen_tally::FiftyFiftyPlayerStats;
using lumen_tally::FlickStats;
using lumen_tally::FlipResetStats;
using lumen_tally::HalfFlipStats;
using lumen_tally::HalfVolleyPlayerStats;
using lumen_tally::KickoffPlayerStats;
using lumen_tally::OneTimerPlayerStats;
using lumen_tally::PassPlayerStats;
using lumen_tally::PositioningStats;
using lumen_tally::RotationPlayerStats;
using lumen_tally::SpeedFlipStats;
using lumen_tally::TouchStats;
using lumen_tally::WallAerialShotStats;
using lumen_tally::WallAerialStats;
using lumen_tally::WavedashStats;
using lumen_tally::WhiffStats;

// The core records: their parts' members stand in the record's own object.
using lumen_tally::CorePlayerStats;
using lumen_tally::CoreTeamStats;
using lumen_tally::GoalAirTimeStats;
using lumen_tally::GoalBuildupCounts;
using lumen_tally::GoalContextPosition;
using lumen_tally::GoalTimingCounts;
using lumen_tally::ScoreboardCorrections;
using lumen_tally::ScoreboardSource;

}  // namespace corvane
