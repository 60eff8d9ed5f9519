/*
 * Builds one byte of flag bits per object id, telling which groups of derived state an attribute
 * feeds. The constructor adds each group's bit to the entries of its attributes, so a single
 * lookup by object id can answer for several groups.
 */
#include "lumen_tally/processor/attribute_marks.hpp"

#include <initializer_list>
#include <optional>

namespace lumen_tally {

AttributeMarks::AttributeMarks(std::size_t object_count, const ObjectIds& ids) : marks_(object_count, 0) {
  const auto mark = [&](std::initializer_list<std::optional<trovine::ObjectId>> attributes, AttributeMark bit) {
    for (const std::optional<trovine::ObjectId>& id : attributes) {
      // An attribute without an id gets no mark.
      if (!id) continue;
      const auto at = static_cast<std::uint32_t>(id->value);
      // An id beyond the table is skipped. The bit is added to those already set: unique_id ends
      // up with both kMarkPlayerLinks and kMarkCameraInputs.
      if (at < marks_.size()) marks_[at] = static_cast<std::uint8_t>(marks_[at] | bit);
    }
  };
  mark({ids.unique_id, ids.player_team, ids.bot, ids.client_loadouts, ids.pawn_player_info,
        ids.camera_player_info, ids.camera_profile_settings, ids.component_vehicle},
       kMarkPlayerLinks);
  // The player-info binding (unique id, bot), the car and camera links, the
  // team lists (a player's team) and the flags themselves.
  mark({ids.unique_id, ids.bot, ids.player_team, ids.pawn_player_info, ids.camera_player_info,
        ids.secondary_camera, ids.behind_view, ids.driving},
       kMarkCameraInputs);
  // The groups from here on do not share an attribute with one another within this list.
  mark({ids.game_playlist, ids.match_type_class}, kMarkMatchType);
  mark({ids.hit_team_num, ids.welded_ball}, kMarkHitTeam);
  mark({ids.dodges_refreshed_counter}, kMarkDodgeRefresh);
  mark({ids.match_shots, ids.match_saves, ids.match_assists}, kMarkMatchCounters);
  mark({ids.demolish_extended, ids.demolish_goal_explosion, ids.demolish_custom_fx, ids.demolish_plain},
       kMarkDemolishPayload);
  mark({ids.team_game_score, ids.team_info_score, ids.scored_on_team, ids.match_goals, ids.explosion,
        ids.explosion_extended},
       kMarkGoalSignals);
}

}  // namespace lumen_tally
