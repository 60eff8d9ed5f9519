/*
 * Builds the JSON of backboard bounces, double taps, wall aerials, wall aerial shots and ceiling
 * shots. For each kind there is a function for one event, one for the module object and one for
 * the frame object. A module function runs inside to_stats_json, where it writes the team records
 * if the kind has them, then the sorted player records, then the events through that kind's event
 * function. A frame function writes the same records without the events. The functions read what
 * they are given and keep no state.
 */
#include "stats/output/wall_play_modules.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "stats/calculators/backboard.hpp"
#include "stats/calculators/ceiling_shot.hpp"
#include "stats/calculators/double_tap.hpp"
#include "stats/calculators/wall_aerial.hpp"
#include "stats/calculators/wall_aerial_shot.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"

namespace lumen_tally {

namespace {

// The members a wall aerial and a wall shot share, from the player to the
// ball position.
template <class Event>
void write_takeoff_members(Json& o, const Event& event) {
  // Works for any event type with members of these names, so renaming one in either event breaks
  // the build here. nlohmann::json sorts the keys of an object by default, so the order of the
  // calls does not decide the order in the output.
  write_player_id_field(o, "player", event.player);
  write_flag_field(o, "is_team_0", event.is_team_0);
  write_wall_field(o, event.wall);
  write_float_field(o, "wall_contact_time", event.wall_contact_time);
  write_frame_field(o, "wall_contact_frame", event.wall_contact_frame);
  write_float_field(o, "takeoff_time", event.takeoff_time);
  write_frame_field(o, "takeoff_frame", event.takeoff_frame);
  write_float_field(o, "time_since_takeoff", event.time_since_takeoff);
  write_vector_field(o, "wall_contact_position", event.wall_contact_position);
  write_vector_field(o, "takeoff_position", event.takeoff_position);
  // Written without a check: for these two kinds the position is a plain value, while the other
  // three events may lack it.
  write_vector_field(o, "player_position", event.player_position);
  write_vector_field(o, "ball_position", event.ball_position);
}

}  // namespace

// Stands outside the unnamed namespace so that other sources can write the same "wall" text for
// their events.
void write_wall_field(Json& event, WallSide side) { write_text_field(event, "wall", wall_side_text(side)); }

Json backboard_event_json(const BackboardBounceEvent& event) {
  Json o = Json::object();
  write_float_field(o, "time", event.time);
  write_frame_field(o, "frame", event.frame);
  write_player_id_field(o, "player", event.player);
  // A bounce without a known player position has no such member at all; readers must not expect a
  // null.
  if (event.player_position) write_vector_field(o, "player_position", *event.player_position);
  write_flag_field(o, "is_team_0", event.is_team_0);
  return o;
}

Json double_tap_event_json(const DoubleTapEvent& event) {
  Json o = Json::object();
  write_float_field(o, "time", event.time);
  write_frame_field(o, "frame", event.frame);
  write_player_id_field(o, "player", event.player);
  if (event.player_position) write_vector_field(o, "player_position", *event.player_position);
  write_flag_field(o, "is_team_0", event.is_team_0);
  // The event has two moments: time and frame above for the event itself, and this pair for the
  // backboard. Both are written as stored, with no difference worked out here.
  write_float_field(o, "backboard_time", event.backboard_time);
  write_frame_field(o, "backboard_frame", event.backboard_frame);
  return o;
}

Json wall_aerial_event_json(const WallAerialEvent& event) {
  Json o = Json::object();
  write_float_field(o, "time", event.time);
  write_frame_field(o, "frame", event.frame);
  // The sample pair is written beside time and frame because the event stores both; neither is
  // derived from the other here.
  write_float_field(o, "sample_time", event.sample_time);
  write_frame_field(o, "sample_frame", event.sample_frame);
  write_takeoff_members(o, event);
  write_float_field(o, "setup_start_time", event.setup_start_time);
  write_frame_field(o, "setup_start_frame", event.setup_start_frame);
  write_float_field(o, "setup_duration", event.setup_duration);
  // Here ball_speed and goal_alignment are plain numbers, unlike in the wall aerial shot, where
  // both can be missing.
  write_float_field(o, "ball_speed", event.ball_speed);
  write_float_field(o, "ball_speed_change", event.ball_speed_change);
  write_float_field(o, "goal_alignment", event.goal_alignment);
  write_float_field(o, "confidence", event.confidence);
  return o;
}

Json wall_aerial_shot_event_json(const WallAerialShotEvent& event) {
  Json o = Json::object();
  write_float_field(o, "time", event.time);
  write_frame_field(o, "frame", event.frame);
  write_takeoff_members(o, event);
  // These two values are optional in a shot, so they need the optional writer; write_float_field
  // is for values that always exist.
  write_opt_float_field(o, "ball_speed", event.ball_speed);
  write_opt_float_field(o, "goal_alignment", event.goal_alignment);
  write_float_field(o, "confidence", event.confidence);
  return o;
}

Json ceiling_shot_event_json(const CeilingShotEvent& event) {
  Json o = Json::object();
  write_float_field(o, "time", event.time);
  write_frame_field(o, "frame", event.frame);
  write_player_id_field(o, "player", event.player);
  // The player position is the one optional member of this event; the contact, touch and local
  // ball positions below are written without a check.
  if (event.player_position) write_vector_field(o, "player_position", *event.player_position);
  write_flag_field(o, "is_team_0", event.is_team_0);
  write_float_field(o, "ceiling_contact_time", event.ceiling_contact_time);
  write_frame_field(o, "ceiling_contact_frame", event.ceiling_contact_frame);
  write_float_field(o, "time_since_ceiling_contact", event.time_since_ceiling_contact);
  write_vector_field(o, "ceiling_contact_position", event.ceiling_contact_position);
  write_vector_field(o, "touch_position", event.touch_position);
  write_vector_field(o, "local_ball_position", event.local_ball_position);
  write_float_field(o, "separation_from_ceiling", event.separation_from_ceiling);
  write_float_field(o, "roof_alignment", event.roof_alignment);
  write_float_field(o, "forward_alignment", event.forward_alignment);
  write_float_field(o, "forward_approach_speed", event.forward_approach_speed);
  write_float_field(o, "ball_speed_change", event.ball_speed_change);
  write_float_field(o, "confidence", event.confidence);
  return o;
}

Result<Json> backboard_module_json(const BackboardGroup& group, std::span<const BackboardBounceEvent> events) {
  // The object is filled inside the callback so that a JSON failure at any step reaches the caller
  // as a failed Result instead of a half-written module.
  return to_stats_json([&](Json& module) {
    write_record_field(module, "team_zero", group.team_zero);
    write_record_field(module, "team_one", group.team_one);
    // The order of the player map can differ between runs, so the entries are sorted to keep the
    // output the same for the same data.
    write_record_player_stats(module, sorted_player_entries(group.players));
    // The function passed here sets the shape of each event and has to match the event type of the
    // span.
    write_value_field(module, "events", events_json(events, &backboard_event_json));
  });
}

Result<Json> double_tap_module_json(const DoubleTapGroup& group, std::span<const DoubleTapEvent> events) {
  // Has the same layout as the backboard module; the two differ in their record types and in the
  // event function.
  return to_stats_json([&](Json& module) {
    write_record_field(module, "team_zero", group.team_zero);
    write_record_field(module, "team_one", group.team_one);
    write_record_player_stats(module, sorted_player_entries(group.players));
    write_value_field(module, "events", events_json(events, &double_tap_event_json));
  });
}

Result<Json> wall_aerial_module_json(const PlayerMap<WallAerialStats>& players,
                                     std::span<const WallAerialEvent> events) {
  // This kind is passed as a bare player map without team records, so the module has no
  // "team_zero" or "team_one".
  return to_stats_json([&](Json& module) {
    write_record_player_stats(module, sorted_player_entries(players));
    write_value_field(module, "events", events_json(events, &wall_aerial_event_json));
  });
}

Result<Json> wall_aerial_shot_module_json(const PlayerMap<WallAerialShotStats>& players,
                                          std::span<const WallAerialShotEvent> events) {
  return to_stats_json([&](Json& module) {
    // The shots have their own player records and module, so a wall aerial and a wall aerial shot
    // are not added together here.
    write_record_player_stats(module, sorted_player_entries(players));
    write_value_field(module, "events", events_json(events, &wall_aerial_shot_event_json));
  });
}

Result<Json> ceiling_shot_module_json(const PlayerMap<CeilingShotStats>& players,
                                      std::span<const CeilingShotEvent> events) {
  return to_stats_json([&](Json& module) {
    write_record_player_stats(module, sorted_player_entries(players));
    // The event function is the one part that ties this module to ceiling shots; the rest follows
    // the wall aerial modules.
    write_value_field(module, "events", events_json(events, &ceiling_shot_event_json));
  });
}

Result<Json> backboard_frame_stats_json(const BackboardGroup& group) {
  // Repeats the record part of the module function above. A member added to one must be added to
  // the other by hand if both outputs are to agree.
  return to_stats_json([&](Json& frame) {
    write_record_field(frame, "team_zero", group.team_zero);
    write_record_field(frame, "team_one", group.team_one);
    write_record_player_stats(frame, sorted_player_entries(group.players));
  });
}

Result<Json> double_tap_frame_stats_json(const DoubleTapGroup& group) {
  return to_stats_json([&](Json& frame) {
    write_record_field(frame, "team_zero", group.team_zero);
    write_record_field(frame, "team_one", group.team_one);
    write_record_player_stats(frame, sorted_player_entries(group.players));
  });
}

Result<Json> wall_aerial_frame_stats_json(const PlayerMap<WallAerialStats>& players) {
  // With neither team records nor events to write, the player records are the whole frame object.
  return to_stats_json([&](Json& frame) { write_record_player_stats(frame, sorted_player_entries(players)); });
}

Result<Json> wall_aerial_shot_frame_stats_json(const PlayerMap<WallAerialShotStats>& players) {
  return to_stats_json(
      [&](Json& frame) { write_record_player_stats(frame, sorted_player_entries(players)); });
}

Result<Json> ceiling_shot_frame_stats_json(const PlayerMap<CeilingShotStats>& players) {
  return to_stats_json([&](Json& frame) { write_record_player_stats(frame, sorted_player_entries(players)); });
}

}  // namespace lumen_tally
