/*
 * Turns the events and stat records of possession, ball zones, rushes, pressure and controlled
 * play into JSON. A small function per event form builds one object, and the module functions hand
 * it to events_json and put the resulting list beside the stat records. The functions that return
 * a Result do their work inside a to_stats_json callback, which fills the Json it is given; the
 * single-event functions return plain Json and are meant to run within such a callback. No state
 * is kept between calls.
 */
#include "stats/output/zone_possession_modules.hpp"

#include <nlohmann/json.hpp>

#include "stats/calculators/ball_zone.hpp"
#include "stats/calculators/controlled_play.hpp"
#include "stats/calculators/player_possession.hpp"
#include "stats/calculators/possession.hpp"
#include "stats/calculators/rush.hpp"
#include "stats/calculators/territorial_pressure.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"
#include "stats/output/stat_records_json.hpp"

namespace lumen_tally {

namespace {

// The span form the zone and possession modules share, up to the zone text.
Json zone_span_json(const BallZoneSpan& span, std::string_view zone_key) {
  // Half and third events both bind to this span type and differ only in the key of the zone text,
  // so a member added here shows up in both modules.
  Json object = Json::object();
  write_float_field(object, "time", span.time);
  write_frame_field(object, "frame", span.frame);
  write_float_field(object, "end_time", span.end_time);
  write_frame_field(object, "end_frame", span.end_frame);
  write_flag_field(object, "active", span.active);
  write_float_field(object, "duration", span.duration);
  write_text_field(object, zone_key, span.zone);
  return object;
}

// Used for the standalone event list and for the module's "events", so the two keep the same form.
Json territorial_pressure_session_json(const TerritorialPressureSession& session) {
  Json object = Json::object();
  write_float_field(object, "start_time", session.start_time);
  write_frame_field(object, "start_frame", session.start_frame);
  write_float_field(object, "end_time", session.end_time);
  write_frame_field(object, "end_frame", session.end_frame);
  // The key is "team_is_team_0" here, where rush, player possession and controlled play events
  // write "is_team_0"; a reader of both forms has to look for each.
  write_flag_field(object, "team_is_team_0", session.team_is_team_0);
  write_float_field(object, "duration", session.duration);
  write_float_field(object, "offensive_half_time", session.offensive_half_time);
  write_float_field(object, "offensive_third_time", session.offensive_third_time);
  write_end_reason_field(object, session.end_reason);
  return object;
}

}  // namespace

// Holds the key and the text conversion in one place. The session writer above calls it before
// this definition, which works because the header declares it.
void write_end_reason_field(Json& event, PressureEndReason reason) {
  write_text_field(event, "end_reason", pressure_end_reason_text(reason));
}

// Fills the result with the record itself, without a "stats" wrapper;
// territorial_pressure_module_json nests the same record_json output under that key.
Result<Json> territorial_pressure_stats_json(const TerritorialPressureStats& stats) {
  return to_stats_json([&](Json& object) { object = record_json(stats); });
}

Result<Json> territorial_pressure_events_json(std::span<const TerritorialPressureSession> sessions) {
  // Replaces the handed value as a whole, so the result is what events_json returns, not an object
  // with an "events" member.
  return to_stats_json([&](Json& object) { object = events_json(sessions, &territorial_pressure_session_json); });
}

Json rush_event_json(const RushEvent& event) {
  Json object = Json::object();
  write_float_field(object, "start_time", event.start_time);
  write_frame_field(object, "start_frame", event.start_frame);
  write_float_field(object, "end_time", event.end_time);
  write_frame_field(object, "end_frame", event.end_frame);
  write_flag_field(object, "is_team_0", event.is_team_0);
  // Both numbers go through the frame writer, not through write_count_field as the touch counts
  // further down do.
  write_frame_field(object, "attackers", event.attackers);
  write_frame_field(object, "defenders", event.defenders);
  return object;
}

Json possession_event_json(const PossessionEvent& event) {
  Json object = Json::object();
  write_float_field(object, "time", event.time);
  write_frame_field(object, "frame", event.frame);
  write_float_field(object, "end_time", event.end_time);
  write_frame_field(object, "end_frame", event.end_frame);
  write_flag_field(object, "active", event.active);
  write_float_field(object, "duration", event.duration);
  // The state goes out as the text of possession_team_label, so renaming a label there changes
  // this output too.
  write_text_field(object, "possession_state", possession_team_label(event.possession_state));
  // The optional is passed whole: how an absent player looks in the JSON is decided in the writer,
  // not here.
  write_opt_player_id_field(object, "player_id", event.player_id);
  return object;
}

Json player_possession_event_json(const PlayerPossessionEvent& e) {
  Json object = Json::object();
  write_player_id_field(object, "player_id", e.player_id);
  write_flag_field(object, "is_team_0", e.is_team_0);
  write_frame_field(object, "start_frame", e.start_frame);
  write_frame_field(object, "end_frame", e.end_frame);
  write_float_field(object, "start_time", e.start_time);
  write_float_field(object, "end_time", e.end_time);
  write_float_field(object, "duration", e.duration);
  write_count_field(object, "touch_count", e.touch_count);
  write_count_field(object, "aerial_touch_count", e.aerial_touch_count);
  write_count_field(object, "wall_touch_count", e.wall_touch_count);
  write_float_field(object, "advance_distance", e.advance_distance);
  write_float_field(object, "retreat_distance", e.retreat_distance);
  write_float_field(object, "carry_time", e.carry_time);
  write_float_field(object, "air_dribble_time", e.air_dribble_time);
  write_count_field(object, "carry_count", e.carry_count);
  write_count_field(object, "air_dribble_count", e.air_dribble_count);
  write_float_field(object, "close_time", e.close_time);
  write_flag_field(object, "sustained_control", e.sustained_control);
  // As with the optional player of a possession event, the two thirds are handed over untested and
  // the writer deals with an absent one.
  write_optional_text_field(object, "start_field_third", e.start_field_third);
  write_optional_text_field(object, "end_field_third", e.end_field_third);
  return object;
}

Json controlled_play_event_json(const ControlledPlayEvent& e) {
  Json object = Json::object();
  write_player_id_field(object, "player_id", e.player_id);
  write_flag_field(object, "is_team_0", e.is_team_0);
  write_frame_field(object, "start_frame", e.start_frame);
  write_frame_field(object, "end_frame", e.end_frame);
  write_float_field(object, "start_time", e.start_time);
  write_float_field(object, "end_time", e.end_time);
  write_float_field(object, "duration", e.duration);
  // The touch bounds are written besides the start and end of the play, so a reader can tell the
  // two spans apart where they differ.
  write_frame_field(object, "first_touch_frame", e.first_touch_frame);
  write_frame_field(object, "last_touch_frame", e.last_touch_frame);
  write_float_field(object, "first_touch_time", e.first_touch_time);
  write_float_field(object, "last_touch_time", e.last_touch_time);
  write_count_field(object, "touch_count", e.touch_count);
  write_float_field(object, "close_duration", e.close_duration);
  write_float_field(object, "total_advance_distance", e.total_advance_distance);
  return object;
}

Result<Json> rush_module_json(const RushStats& stats, std::span<const RushEvent> events) {
  // The callback only fills the module object; to_stats_json makes the Result from it. The other
  // module functions follow the same pattern.
  return to_stats_json([&](Json& module) {
    write_record_field(module, "stats", stats);
    write_value_field(module, "events", events_json(events, &rush_event_json));
  });
}

Result<Json> ball_half_module_json(const BallHalfStats& stats, std::span<const BallHalfEvent> events) {
  return to_stats_json([&](Json& module) {
    write_record_field(module, "stats", stats);
    // events_json calls its writer with the event alone, while zone_span_json also needs a key;
    // the lambda supplies it, so the zone text of a half event lands under "field_half".
    write_value_field(module, "events",
                      events_json(events, [](const BallHalfEvent& e) { return zone_span_json(e, "field_half"); }));
  });
}

Result<Json> ball_third_module_json(const BallThirdStats& stats, std::span<const BallThirdEvent> events) {
  return to_stats_json([&](Json& module) {
    write_record_field(module, "stats", stats);
    // The key is the one difference from the half module's list: the zone text lands under
    // "field_third".
    write_value_field(module, "events",
                      events_json(events, [](const BallThirdEvent& e) { return zone_span_json(e, "field_third"); }));
  });
}

Result<Json> possession_module_json(const PossessionStats& stats, std::span<const PossessionEvent> events) {
  return to_stats_json([&](Json& module) {
    write_record_field(module, "stats", stats);
    write_value_field(module, "events", events_json(events, &possession_event_json));
  });
}

Result<Json> territorial_pressure_module_json(const TerritorialPressureStats& stats,
                                             std::span<const TerritorialPressureSession> sessions) {
  return to_stats_json([&](Json& module) {
    // Built from the same record_json call as territorial_pressure_stats_json, so both outputs
    // change together when the record does.
    write_value_field(module, "stats", record_json(stats));
    write_value_field(module, "events", events_json(sessions, &territorial_pressure_session_json));
  });
}

Result<Json> player_possession_module_json(std::span<const PlayerPossessionEvent> events) {
  return to_stats_json([&](Json& module) {
    // This module has no match-level record to pass in, so a reader must not expect a "stats" key.
    write_value_field(module, "events", events_json(events, &player_possession_event_json));
  });
}

Result<Json> controlled_play_module_json(const ControlledPlayGroup& group,
                                         std::span<const ControlledPlayEvent> events) {
  return to_stats_json([&](Json& module) {
    // Each team has its own record at the top level, in place of the single "stats" record of the
    // rush and possession modules.
    write_record_field(module, "team_zero", group.team_zero);
    write_record_field(module, "team_one", group.team_one);
    // The players are put in order here, so the caller can pass the group as it stands; the
    // temporary list lives until the write is done.
    write_record_player_stats(module, sorted_player_entries(group.players));
    write_value_field(module, "events", events_json(events, &controlled_play_event_json));
  });
}

}  // namespace lumen_tally
