/*
 * Turns spans of player state into time totals per player and per team, and writes those totals
 * and the spans themselves as JSON. A span enters through a two-argument adder, which finds the
 * player's record and hands over to the three-argument one, where the state picks what gains the
 * duration. A rebuild runs the seven streams through the same adders on an empty group, then
 * copies in the distance sums. Adders accumulate, so feeding a span twice counts it twice, while
 * the distance setters overwrite and can be repeated.
 */
#include "stats/output/positioning_module.hpp"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "lumen_tally/stats/output/player_entries.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"
#include "stats/output/stat_records_json.hpp"

namespace lumen_tally {

namespace {

// The enum's numeric value becomes the index in member_for and the argument of the state writers,
// so renumbering an enum affects both.
std::uint8_t byte_of(auto state) noexcept { return static_cast<std::uint8_t>(state); }

// The member of the record that state n feeds; null for a state outside the
// stream's values.
template <std::size_t N>
float* member_for(std::uint8_t state, float* const (&members)[N]) noexcept {
  // N is deduced from the caller's array, so the bound follows the list's length: with three
  // members, state 2 gives the last one and state 3 gives null. The list must be in the enum's
  // numeric order, since nothing else ties a state to its member.
  return state < N ? members[state] : nullptr;
}

// A null member drops the duration, which is how an out-of-range state leaves the record's times
// unchanged.
void add_to(float* member, float d) noexcept {
  if (member != nullptr) *member += d;
}

// Writes the fields the streams share and leaves the state to write_state, so one template serves
// both the enum states and the ball proximity flags. The result keeps the order of events, and no
// events give an empty array, not null.
template <class State, class WriteState>
Json spans_json(std::span<const PlayerStateEvent<State>> events, WriteState&& write_state) {
  Json array = Json::array();
  // The JSON value has no reserve of its own, so the underlying array is reached by reference;
  // this needs the value to be an array already.
  array.get_ref<Json::array_t&>().reserve(events.size());
  for (const PlayerStateEvent<State>& e : events) {
    Json o = Json::object();
    write_float_field(o, "time", e.time);
    write_frame_field(o, "frame", e.frame);
    write_float_field(o, "end_time", e.end_time);
    write_frame_field(o, "end_frame", e.end_frame);
    write_float_field(o, "duration", e.duration);
    write_player_id_field(o, "player", e.player);
    // A missing position leaves the key out instead of writing null.
    if (e.player_position) write_vector_field(o, "player_position", *e.player_position);
    write_flag_field(o, "is_team_0", e.is_team_0);
    write_state(o, e.state);
    array.push_back(std::move(o));
  }
  return array;
}

// The event type selects the adder overload, so a further stream needs a two-argument adder for
// its own event type.
template <class State>
void add_stream(PositioningGroup& group, const PlayerStateTimeline<State>& timeline) {
  for (const PlayerStateEvent<State>& event : timeline.merged_state_events()) positioning_add_event(group, event);
}

}  // namespace

// Active time is the sum of tracked and demolished time: spans of 10 s tracked and 2 s demolished
// give 12 s active. Any other state adds nothing, though the player's record still exists once the
// two-argument form has looked it up.
void positioning_add_event(PositioningStats& r, PositioningGroup&, const PlayerActivityEvent& event) {
  if (event.state == PlayerActivityState::Tracked) {
    r.active_game_time += event.duration;
    r.tracked_time += event.duration;
  } else if (event.state == PlayerActivityState::Demolished) {
    r.active_game_time += event.duration;
    r.time_demolished += event.duration;
  }
}

// State 0 feeds the defensive third, 1 the neutral one and 2 the offensive one, so a 4 s span with
// state 1 adds 4 to time_neutral_third.
void positioning_add_event(PositioningStats& r, PositioningGroup&, const FieldThirdEvent& event) {
  float* const members[] = {&r.time_defensive_third, &r.time_neutral_third, &r.time_offensive_third};
  add_to(member_for(byte_of(event.state), members), event.duration);
}

void positioning_add_event(PositioningStats& r, PositioningGroup&, const FieldHalfEvent& event) {
  float* const members[] = {&r.time_defensive_half, &r.time_offensive_half};
  add_to(member_for(byte_of(event.state), members), event.duration);
}

// The middle entry is the level state; swapping entries here would silently credit time to the
// wrong side of the ball.
void positioning_add_event(PositioningStats& r, PositioningGroup&, const BallDepthEvent& event) {
  float* const members[] = {&r.time_behind_ball, &r.time_level_with_ball, &r.time_in_front_of_ball};
  add_to(member_for(byte_of(event.state), members), event.duration);
}

// Five states share the span's time without overlap: one span feeds at most one of these members.
void positioning_add_event(PositioningStats& r, PositioningGroup&, const DepthRoleEvent& event) {
  float* const members[] = {&r.time_no_teammates, &r.time_most_back, &r.time_most_forward, &r.time_mid_role,
                            &r.time_other_role};
  add_to(member_for(byte_of(event.state), members), event.duration);
}

// The three flags are independent, so one span can feed several members. A 2 s span with both
// closest flags set adds 2 to two player members and to three team members.
void positioning_add_event(PositioningStats& r, PositioningGroup& group, const BallProximityEvent& event) {
  PositioningTeamStats& team = event.is_team_0 ? group.team_zero : group.team_one;
  const float d = event.duration;
  if (event.state.closest_to_ball_team) {
    r.time_closest_to_ball_team += d;
    // The team's tracked time grows only with spans of its closest player, not with those of its
    // other players, which would count the same moment once per player.
    team.tracked_time += d;
    team.time_closest_to_ball_team += d;
  }
  if (event.state.closest_to_ball_absolute) {
    r.time_closest_to_ball_absolute += d;
    team.time_closest_to_ball_absolute += d;
  }
  // The farthest time is kept per player only; no team member is fed.
  if (event.state.farthest_from_ball) r.time_farthest_from_ball += d;
}

void positioning_add_event(PositioningStats& r, PositioningGroup&, const ShadowDefenseEvent& event) {
  r.time_shadow_defense += event.duration;
}

// The lookup creates the record for a player not seen before, which the rebuild relies on because
// it starts with no players. The overloads below work the same way for their event types.
void positioning_add_event(PositioningGroup& group, const PlayerActivityEvent& event) {
  positioning_add_event(group.players[event.player], group, event);
}
void positioning_add_event(PositioningGroup& group, const FieldThirdEvent& event) {
  positioning_add_event(group.players[event.player], group, event);
}
void positioning_add_event(PositioningGroup& group, const FieldHalfEvent& event) {
  positioning_add_event(group.players[event.player], group, event);
}
void positioning_add_event(PositioningGroup& group, const BallDepthEvent& event) {
  positioning_add_event(group.players[event.player], group, event);
}
void positioning_add_event(PositioningGroup& group, const DepthRoleEvent& event) {
  positioning_add_event(group.players[event.player], group, event);
}
void positioning_add_event(PositioningGroup& group, const BallProximityEvent& event) {
  positioning_add_event(group.players[event.player], group, event);
}
void positioning_add_event(PositioningGroup& group, const ShadowDefenseEvent& event) {
  positioning_add_event(group.players[event.player], group, event);
}

// Creates the player's record if no span did so before, so a player with distance sums alone still
// appears in the output.
void positioning_set_distance_sums(PositioningGroup& group, const trovine::PlayerId& player,
                                   const PositioningDistanceSums& sums) {
  positioning_set_distance_sums(group.players[player], sums);
}

// Plain assignment, because the sums are already running totals; adding them would double the
// values on a second call.
void positioning_set_distance_sums(PositioningStats& r, const PositioningDistanceSums& sums) {
  r.sum_distance_to_teammates = sums.sum_distance_to_teammates;
  r.sum_distance_to_ball = sums.sum_distance_to_ball;
  r.sum_distance_to_ball_has_possession = sums.sum_distance_to_ball_has_possession;
  r.time_has_possession = sums.time_has_possession;
  r.sum_distance_to_ball_no_possession = sums.sum_distance_to_ball_no_possession;
  r.time_no_possession = sums.time_no_possession;
}

// Spans and distance sums write to different members, so neither overwrites the other. Within a
// stream the order still matters for the last bits of a float total, since float addition depends
// on order.
PositioningGroup positioning_group_rebuild(const PositioningCalculator& calculator) {
  PositioningGroup group;
  add_stream(group, calculator.activity);
  add_stream(group, calculator.field_third);
  add_stream(group, calculator.field_half);
  add_stream(group, calculator.ball_depth);
  add_stream(group, calculator.depth_role);
  add_stream(group, calculator.ball_proximity);
  add_stream(group, calculator.shadow_defense);
  for (const PositioningCalculator::SlotDistanceSums& entry : calculator.distance_sums) {
    // A slot without a player has no record to write to and is skipped.
    if (entry.player) positioning_set_distance_sums(group, *entry.player, entry.sums);
  }
  return group;
}

// These overloads differ in the state writer alone; the enum is passed as its byte because the
// writers take the numeric value.
Json state_events_json(std::span<const PlayerActivityEvent> events) {
  return spans_json(events, [](Json& o, PlayerActivityState s) { write_player_activity_state_field(o, byte_of(s)); });
}
Json state_events_json(std::span<const FieldThirdEvent> events) {
  return spans_json(events, [](Json& o, FieldThirdState s) { write_field_third_state_field(o, byte_of(s)); });
}
Json state_events_json(std::span<const FieldHalfEvent> events) {
  return spans_json(events, [](Json& o, FieldHalfState s) { write_field_half_state_field(o, byte_of(s)); });
}
Json state_events_json(std::span<const BallDepthEvent> events) {
  return spans_json(events, [](Json& o, BallDepthState s) { write_ball_depth_state_field(o, byte_of(s)); });
}
Json state_events_json(std::span<const DepthRoleEvent> events) {
  return spans_json(events, [](Json& o, DepthRole s) { write_depth_role_state_field(o, byte_of(s)); });
}
// This state is a set of flags rather than an enum, so the three flags are passed on separately.
Json state_events_json(std::span<const BallProximityEvent> events) {
  return spans_json(events, [](Json& o, const BallProximityState& s) {
    write_ball_proximity_state_field(o, s.closest_to_ball_team, s.closest_to_ball_absolute, s.farthest_from_ball);
  });
}
// The state's value is ignored: the writer takes nothing but the object.
Json state_events_json(std::span<const ShadowDefenseEvent> events) {
  return spans_json(events, [](Json& o, ShadowDefenseState) { write_shadow_defense_state_field(o); });
}

// Totals come from the group and spans from the calculator, so both must stand at the same point
// of the game or the totals will not match the listed spans.
Result<Json> positioning_module_json(const PositioningGroup& group, const PositioningCalculator& calculator) {
  return to_stats_json([&](Json& module) {
    write_record_field(module, "team_zero", group.team_zero);
    write_record_field(module, "team_one", group.team_one);
    write_record_player_stats(module, sorted_player_entries(group.players));
    const auto stream = [&](std::string_view member, const auto& timeline) {
      // The merged spans are held in a local because the span passed on the next line merely views
      // them.
      const auto spans = timeline.merged_state_events();
      write_value_field(module, member, state_events_json(std::span(spans)));
    };
    stream("activity_events", calculator.activity);
    stream("field_third_events", calculator.field_third);
    stream("field_half_events", calculator.field_half);
    stream("ball_depth_events", calculator.ball_depth);
    stream("depth_role_events", calculator.depth_role);
    stream("ball_proximity_events", calculator.ball_proximity);
    stream("shadow_defense_events", calculator.shadow_defense);
  });
}

// Needs no calculator, as the spans are left out; the values are those of the group at the time of
// the call.
Result<Json> positioning_frame_stats_json(const PositioningGroup& group) {
  return to_stats_json([&](Json& frame) {
    write_record_field(frame, "team_zero", group.team_zero);
    write_record_field(frame, "team_one", group.team_one);
    write_record_player_stats(frame, sorted_player_entries(group.players));
  });
}

}  // namespace lumen_tally
