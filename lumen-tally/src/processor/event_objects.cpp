/*
 * Resolves the object ids of the attributes behind goals, match counters, cameras, driving and
 * demolitions by name, and keeps them in the processor. The first call does the lookups and later
 * calls return the stored ids.
 */
#include "lumen_tally/processor/event_objects.hpp"

#include "lumen_tally/processor/frame_processor.hpp"

namespace lumen_tally {

// The reference points into the processor, so it must not outlive it.
const EventObjectIds& event_object_ids(FrameProcessor& p) {
  EventObjectIds& ids = p.event_objects;
  // Spares the lookups by name on repeated calls. A name that gave no id is not tried again
  // either.
  if (ids.resolved) return ids;
  ids.explosion = p.find_object_id("TAGame.Ball_TA:ReplicatedExplosionData");
  ids.explosion_extended = p.find_object_id("TAGame.Ball_TA:ReplicatedExplosionDataExtended");
  ids.match_goals = p.find_object_id("TAGame.PRI_TA:MatchGoals");
  ids.team_game_score = p.find_object_id(names::kTeamGameScore);
  ids.team_info_score = p.find_object_id(names::kTeamInfoScore);
  ids.scored_on_team = p.find_object_id(names::kScoredOnTeam);
  ids.match_shots = p.find_object_id("TAGame.PRI_TA:MatchShots");
  ids.match_saves = p.find_object_id("TAGame.PRI_TA:MatchSaves");
  ids.match_assists = p.find_object_id("TAGame.PRI_TA:MatchAssists");
  ids.secondary_camera = p.find_object_id("TAGame.CameraSettingsActor_TA:bUsingSecondaryCamera");
  ids.behind_view = p.find_object_id("TAGame.CameraSettingsActor_TA:bUsingBehindView");
  ids.driving = p.find_object_id("TAGame.Vehicle_TA:bDriving");
  ids.demolish_extended = p.find_object_id("TAGame.Car_TA:ReplicatedDemolishExtended");
  ids.demolish_fx = p.find_object_id("TAGame.Car_TA:ReplicatedDemolishGoalExplosion");
  // Set whatever the lookups returned, and only after the last of them.
  ids.resolved = true;
  return ids;
}

}  // namespace lumen_tally
