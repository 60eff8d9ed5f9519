// The kickoff group's builders, the team view of its match record, and the
// kickoff module's JSON.

#include "lumen_tally/stats/output/kickoff_module.hpp"

#include <nlohmann/json.hpp>

#include "stats/calculators/kickoff.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"

namespace lumen_tally {

namespace {

// Folds kickoff events into one match record and one record per player, and turns those records
// and the raw events into JSON. kickoff_group_add_event drives the counting: it updates the match
// figures first, then the takers and non-takers, whose shared steps are in this helper. The
// records hold only counts, sums and labeled counts, so each average is left to the reader.
// kickoff_team_view rereads the match record from one team's side, and the JSON functions change
// neither the group nor the events.
void add_participant(KickoffPlayerStats& record, const std::vector<StatLabel>& labels, const KickoffEvent& event,
                     bool is_team_0, std::optional<float> boost_after) {
  record.count += 1;
  labeled_counts_increment(record.labeled_event_counts, labels);
  // The scoring team is optional, and an empty optional equals neither true nor false, so a goal
  // by an unknown team is credited to no participant. With a known team, each participant of that
  // team gets the goal, not just the scorer.
  if (event.kickoff_goal && event.scoring_team_is_team_0 == is_team_0) record.kickoff_goal_count += 1;
  // The test is for presence, not for a value above zero, so a boost of 0 is a real sample. An
  // absent boost changes neither the sum nor the sample count: 30 and an absent value give 30 over
  // 1 sample, not 30 over 2.
  if (boost_after) {
    record.boost_after_sample_count += 1;
    record.cumulative_boost_after += *boost_after;
  }
}

// The match record's figures of one taker.
void add_taker_to_match(KickoffStats& s, const KickoffTakerRecord& taker) {
  // Takers and non-takers share this one set of labeled counts in the match record; their
  // differing label names keep them apart.
  labeled_counts_increment(s.labeled_player_counts, kickoff_player_labels(taker));
  const bool zero = taker.is_team_0;
  // The overall and the per-team figures grow together, so the two teams' sample counts add up to
  // the overall one.
  if (taker.boost_after) {
    s.boost_after_sample_count += 1;
    s.cumulative_boost_after += *taker.boost_after;
    (zero ? s.team_zero_boost_after_sample_count : s.team_one_boost_after_sample_count) += 1;
    (zero ? s.team_zero_cumulative_boost_after : s.team_one_cumulative_boost_after) += *taker.boost_after;
  }
  // Only fakes and misses have counters in the match record. Other outcomes, a touch among them,
  // show up there only through the taker_outcome label.
  if (taker.outcome == KickoffTakerOutcome::Fake) {
    s.fake_count += 1;
    (zero ? s.team_zero_fake_count : s.team_one_fake_count) += 1;
  } else if (taker.outcome == KickoffTakerOutcome::Missed) {
    s.missed_count += 1;
    (zero ? s.team_zero_missed_count : s.team_one_missed_count) += 1;
  }
}

// One player can be a taker in one kickoff and a non-taker in another; both paths add to the same
// record, found by player id.
void add_taker_to_player(KickoffGroup& group, const KickoffTakerRecord& taker, const KickoffEvent& event) {
  KickoffPlayerStats& record = group.players[taker.player];
  add_participant(record, kickoff_player_labels(taker), event, taker.is_team_0, taker.boost_after);
  // The outcome holds a single value, so at most one of these three counters moves per kickoff.
  if (taker.outcome == KickoffTakerOutcome::Touched) record.touches += 1;
  if (taker.outcome == KickoffTakerOutcome::Fake) record.fakes += 1;
  if (taker.outcome == KickoffTakerOutcome::Missed) record.misses += 1;
}

void add_non_taker_to_player(KickoffGroup& group, const KickoffNonTakerRecord& other, const KickoffEvent& event) {
  KickoffPlayerStats& record = group.players[other.player];
  add_participant(record, kickoff_player_labels(other), event, other.is_team_0, other.boost_after);
  // A non-taker has no outcome to test, so the presence of a first touch time stands for the
  // touch. However often the player touches the ball, one kickoff adds at most 1.
  if (other.first_touch_time) record.touches += 1;
  // The distance is not optional, so this sample count equals the number of kickoffs the player
  // was a non-taker in. It is the divisor for the distance sum, not count: after one kickoff as
  // taker and two as non-taker, count is 3 but the samples are 2.
  record.support_distance_sample_count += 1;
  record.cumulative_support_distance_from_center += other.start_distance_from_center;
  if (other.support_behavior == SupportBehavior::GoForBoost) record.support_go_for_boosts += 1;
  if (other.support_behavior == SupportBehavior::Cheat) record.support_cheats += 1;
  if (other.support_behavior == SupportBehavior::Other) record.support_other += 1;
}

// Picks the figure of the team asked for. Passing the negated flag picks the opponent's figure
// instead, which is how the view gets its losses and goals against.
std::uint32_t own(bool team_zero, std::uint32_t zero, std::uint32_t one) noexcept { return team_zero ? zero : one; }
float own(bool team_zero, float zero, float one) noexcept { return team_zero ? zero : one; }

}  // namespace

// The same list keys the match record's player counts and the player's own labeled counts, so a
// change to a name or text here shows in both.
std::vector<StatLabel> kickoff_player_labels(const KickoffTakerRecord& taker) {
  return {{"kickoff_spawn", kickoff_spawn_position_text(taker.spawn_position)},
          {"taker_outcome", kickoff_taker_outcome_text(taker.outcome)},
          {"kickoff_approach", kickoff_approach_text(taker.approach)},
          {"approach_flip_direction", approach_flip_direction_text(taker.approach_flip_direction)},
          {"ball_direction", kickoff_ball_direction_text(taker.ball_direction)}};
}

// Non-takers carry only their spawn and support behavior, since their record has no outcome,
// approach or ball direction.
std::vector<StatLabel> kickoff_player_labels(const KickoffNonTakerRecord& non_taker) {
  return {{"kickoff_spawn", kickoff_spawn_position_text(non_taker.spawn_position)},
          {"support_behavior", support_behavior_text(non_taker.support_behavior)}};
}

// Call this once per kickoff: nothing here recognizes an event that was already added, so a second
// call counts it twice.
void kickoff_group_add_event(KickoffGroup& group, const KickoffEvent& event) {
  KickoffStats& s = group.stats;
  s.count += 1;
  // The kickoff_goal label is set to "false" as well as "true", so kickoffs without a goal are
  // labeled too and every event carries the same seven label names.
  labeled_counts_increment(s.labeled_event_counts,
                           {{"kickoff_type", kickoff_type_text(event.kickoff_type)},
                            {"kickoff_direction", kickoff_direction_text(event.kickoff_direction)},
                            {"outcome", kickoff_outcome_text(event.outcome)},
                            {"win_strength", win_strength_band_text(event.win_strength_band)},
                            {"kickoff_possession_outcome",
                             kickoff_possession_outcome_text(event.kickoff_possession_outcome)},
                            {"kickoff_goal", event.kickoff_goal ? "true" : "false"},
                            {"kickoff_advantage", kickoff_advantage_text(event.advantage)}});
  // An unknown outcome raises none of the three counters, so wins and neutral outcomes can add up
  // to less than count: 10 kickoffs with 2 unknown give a sum of 8.
  switch (event.outcome) {
    case KickoffOutcome::TeamZeroWin: s.team_zero_wins += 1; break;
    case KickoffOutcome::TeamOneWin: s.team_one_wins += 1; break;
    case KickoffOutcome::Neutral: s.neutral_outcomes += 1; break;
    case KickoffOutcome::Unknown: break;
  }
  // Each event lands in one counter only. An advantage is not also counted as a possession, so a
  // total of both has to add the two figures.
  switch (event.kickoff_possession_outcome) {
    case KickoffPossessionOutcome::TeamZeroPossession: s.team_zero_kickoff_possessions += 1; break;
    case KickoffPossessionOutcome::TeamOnePossession: s.team_one_kickoff_possessions += 1; break;
    case KickoffPossessionOutcome::TeamZeroAdvantage: s.team_zero_kickoff_possession_advantages += 1; break;
    case KickoffPossessionOutcome::TeamOneAdvantage: s.team_one_kickoff_possession_advantages += 1; break;
    case KickoffPossessionOutcome::Contested: s.contested_kickoff_possessions += 1; break;
  }
  // The goal is counted even when the scoring team is unknown, so kickoff_goal_count can exceed
  // the two teams' goals together. The inner presence test must come before the dereference.
  if (event.kickoff_goal) {
    s.kickoff_goal_count += 1;
    if (event.scoring_team_is_team_0) (*event.scoring_team_is_team_0 ? s.team_zero_kickoff_goals : s.team_one_kickoff_goals) += 1;
  }
  // The overall figures take every strength that is present, whatever the outcome, while a team's
  // figures take only its own wins. A team zero win of 0.8 and a neutral 0.2 give 1.0 over 2
  // samples overall and 0.8 over 1 for team zero.
  if (event.win_strength) {
    const float v = *event.win_strength;
    s.win_strength_sample_count += 1;
    s.cumulative_win_strength += v;
    if (event.outcome == KickoffOutcome::TeamZeroWin) {
      s.team_zero_win_strength_sample_count += 1;
      s.team_zero_cumulative_win_strength += v;
    } else if (event.outcome == KickoffOutcome::TeamOneWin) {
      s.team_one_win_strength_sample_count += 1;
      s.team_one_cumulative_win_strength += v;
    }
  }
  // The participants: the match record's player labels, then each one's own record.
  if (event.team_zero_taker) add_taker_to_match(s, *event.team_zero_taker);
  // Either team may lack a taker; its part is then skipped and the kickoff still counts.
  if (event.team_one_taker) add_taker_to_match(s, *event.team_one_taker);
  // The loop runs over pointers to the two lists, so neither is copied.
  for (const auto* list : {&event.team_zero_non_takers, &event.team_one_non_takers}) {
    for (const KickoffNonTakerRecord& other : *list) {
      // Labels are all that non-takers add to the match record. Their boost goes to their own
      // records only, so the match's boost figures cover takers alone.
      labeled_counts_increment(s.labeled_player_counts, kickoff_player_labels(other));
    }
  }
  // From here on the per-player records are updated. One kickoff adds 1 to the match count but 1
  // to the count of each participant, so player counts do not add up to the match count.
  if (event.team_zero_taker) add_taker_to_player(group, *event.team_zero_taker, event);
  if (event.team_one_taker) add_taker_to_player(group, *event.team_one_taker, event);
  for (const auto* list : {&event.team_zero_non_takers, &event.team_one_non_takers}) {
    for (const KickoffNonTakerRecord& other : *list) add_non_taker_to_player(group, other, event);
  }
}

// True for z gives team zero's side, false team one's. With 6 wins for team zero and 3 for team
// one, true gives 6 wins and 3 losses, false 3 wins and 6 losses.
KickoffTeamView kickoff_team_view(const KickoffStats& s, bool z) noexcept {
  KickoffTeamView v;
  // Count, neutral outcomes and contested possessions belong to both teams and are the same in
  // either view.
  v.count = s.count;
  v.wins = own(z, s.team_zero_wins, s.team_one_wins);
  v.losses = own(!z, s.team_zero_wins, s.team_one_wins);
  v.neutral_outcomes = s.neutral_outcomes;
  v.kickoff_possessions = own(z, s.team_zero_kickoff_possessions, s.team_one_kickoff_possessions);
  v.opponent_kickoff_possessions = own(!z, s.team_zero_kickoff_possessions, s.team_one_kickoff_possessions);
  v.kickoff_possession_advantages =
      own(z, s.team_zero_kickoff_possession_advantages, s.team_one_kickoff_possession_advantages);
  v.opponent_kickoff_possession_advantages =
      own(!z, s.team_zero_kickoff_possession_advantages, s.team_one_kickoff_possession_advantages);
  v.contested_kickoff_possessions = s.contested_kickoff_possessions;
  // This is the total for both teams, including goals with no known scoring team, so goals for and
  // against may add up to less.
  v.kickoff_goal_count = s.kickoff_goal_count;
  v.kickoff_goals_for = own(z, s.team_zero_kickoff_goals, s.team_one_kickoff_goals);
  v.kickoff_goals_against = own(!z, s.team_zero_kickoff_goals, s.team_one_kickoff_goals);
  // The strength covers only this team's wins. The strength of its losses is found in the other
  // team's view.
  v.win_strength_sample_count = own(z, s.team_zero_win_strength_sample_count, s.team_one_win_strength_sample_count);
  v.cumulative_win_strength = own(z, s.team_zero_cumulative_win_strength, s.team_one_cumulative_win_strength);
  // Sum and sample count are passed on undivided, so a team without samples causes no division by
  // zero here; whoever computes the average has to check for it.
  v.boost_after_sample_count = own(z, s.team_zero_boost_after_sample_count, s.team_one_boost_after_sample_count);
  v.cumulative_boost_after = own(z, s.team_zero_cumulative_boost_after, s.team_one_cumulative_boost_after);
  v.fake_count = own(z, s.team_zero_fake_count, s.team_one_fake_count);
  v.missed_count = own(z, s.team_zero_missed_count, s.team_one_missed_count);
  return v;
}

Json kickoff_taker_to_json(const std::optional<KickoffTakerRecord>& taker) {
  // A missing taker becomes JSON null, which a reader can tell apart from an object with members.
  if (!taker) return nullptr;
  const KickoffTakerRecord& t = *taker;
  Json o = Json::object();
  write_player_id_field(o, "player", t.player);
  write_flag_field(o, "is_team_0", t.is_team_0);
  write_vector_field(o, "start_position", t.start_position);
  // Enum values are written with the same text functions the labels use, so a taker in the JSON
  // can be matched to the labeled counts by its text.
  write_text_field(o, "spawn_position", kickoff_spawn_position_text(t.spawn_position));
  write_opt_float_field(o, "start_boost", t.start_boost);
  write_opt_float_field(o, "boost_after", t.boost_after);
  write_opt_float_field(o, "time_to_ball", t.time_to_ball);
  write_float_field(o, "boost_collected", t.boost_collected);
  write_float_field(o, "boost_used", t.boost_used);
  write_text_field(o, "ball_direction", kickoff_ball_direction_text(t.ball_direction));
  write_opt_float_field(o, "first_touch_time", t.first_touch_time);
  write_opt_frame_field(o, "first_touch_frame", t.first_touch_frame);
  write_opt_vector_field(o, "contact_player_position", t.contact_player_position);
  write_opt_vector_field(o, "contact_player_velocity", t.contact_player_velocity);
  write_opt_vector_field(o, "contact_car_forward", t.contact_car_forward);
  write_opt_vector_field(o, "contact_local_ball_position", t.contact_local_ball_position);
  write_opt_vector_field(o, "contact_local_contact_point", t.contact_local_contact_point);
  write_opt_float_field(o, "contact_gap", t.contact_gap);
  write_opt_float_field(o, "contact_behind_ball_depth", t.contact_behind_ball_depth);
  write_opt_float_field(o, "contact_lateral_offset", t.contact_lateral_offset);
  write_opt_float_field(o, "contact_lateral_abs_offset", t.contact_lateral_abs_offset);
  write_opt_float_field(o, "contact_velocity_attack_alignment", t.contact_velocity_attack_alignment);
  write_opt_float_field(o, "contact_velocity_ball_alignment", t.contact_velocity_ball_alignment);
  write_opt_float_field(o, "contact_nose_attack_alignment", t.contact_nose_attack_alignment);
  write_opt_float_field(o, "contact_ball_exit_attack_alignment", t.contact_ball_exit_attack_alignment);
  write_text_field(o, "outcome", kickoff_taker_outcome_text(t.outcome));
  write_text_field(o, "approach", kickoff_approach_text(t.approach));
  write_text_field(o, "approach_flip_direction", approach_flip_direction_text(t.approach_flip_direction));
  return o;
}

Json kickoff_non_takers_to_json(std::span<const KickoffNonTakerRecord> records) {
  // Starting from an explicit array matters: a default JSON value is null, and a team without
  // non-takers would then not give an empty list.
  Json list = Json::array();
  for (const KickoffNonTakerRecord& r : records) {
    Json o = Json::object();
    write_player_id_field(o, "player", r.player);
    write_flag_field(o, "is_team_0", r.is_team_0);
    write_vector_field(o, "start_position", r.start_position);
    write_float_field(o, "start_distance_from_center", r.start_distance_from_center);
    write_text_field(o, "spawn_position", kickoff_spawn_position_text(r.spawn_position));
    write_opt_float_field(o, "start_boost", r.start_boost);
    write_opt_float_field(o, "boost_after", r.boost_after);
    write_opt_float_field(o, "first_touch_time", r.first_touch_time);
    write_opt_frame_field(o, "first_touch_frame", r.first_touch_frame);
    write_text_field(o, "support_behavior", support_behavior_text(r.support_behavior));
    // The object is built anew on each pass, so its contents can be moved into the list instead of
    // copied.
    list.push_back(std::move(o));
  }
  return list;
}

// The values are copied from the event as they stand; nothing is derived or checked against other
// members. The JSON object sorts its keys by name, so the order of these calls does not set the
// order of the output.
Json kickoff_event_to_json(const KickoffEvent& e) {
  Json o = Json::object();
  write_float_field(o, "start_time", e.start_time);
  write_frame_field(o, "start_frame", e.start_frame);
  write_float_field(o, "end_time", e.end_time);
  write_frame_field(o, "end_frame", e.end_frame);
  write_opt_float_field(o, "live_action_start_time", e.live_action_start_time);
  write_opt_frame_field(o, "live_action_start_frame", e.live_action_start_frame);
  write_float_field(o, "movement_start_time", e.movement_start_time);
  write_frame_field(o, "movement_start_frame", e.movement_start_frame);
  write_text_field(o, "kickoff_type", kickoff_type_text(e.kickoff_type));
  write_text_field(o, "kickoff_direction", kickoff_direction_text(e.kickoff_direction));
  write_opt_float_field(o, "first_touch_time", e.first_touch_time);
  write_opt_frame_field(o, "first_touch_frame", e.first_touch_frame);
  write_opt_flag_field(o, "first_touch_team_is_team_0", e.first_touch_team_is_team_0);
  write_opt_player_id_field(o, "first_touch_player", e.first_touch_player);
  // Without a touch id the key is left out altogether. The test also protects the dereference,
  // since the frame writer is given the plain number.
  if (e.first_touch_id) write_frame_field(o, "first_touch_id", *e.first_touch_id);
  write_opt_vector_field(o, "first_touch_ball_position", e.first_touch_ball_position);
  write_opt_float_field(o, "first_touch_ball_abs_x", e.first_touch_ball_abs_x);
  write_opt_float_field(o, "first_touch_ball_height", e.first_touch_ball_height);
  write_opt_vector_field(o, "first_touch_ball_velocity", e.first_touch_ball_velocity);
  write_opt_float_field(o, "team_zero_taker_touch_time", e.team_zero_taker_touch_time);
  write_opt_frame_field(o, "team_zero_taker_touch_frame", e.team_zero_taker_touch_frame);
  write_opt_float_field(o, "team_one_taker_touch_time", e.team_one_taker_touch_time);
  write_opt_frame_field(o, "team_one_taker_touch_frame", e.team_one_taker_touch_frame);
  write_opt_float_field(o, "taker_touch_delay_seconds", e.taker_touch_delay_seconds);
  write_opt_vector_field(o, "exit_velocity", e.exit_velocity);
  write_opt_float_field(o, "exit_speed", e.exit_speed);
  write_opt_float_field(o, "exit_y_velocity", e.exit_y_velocity);
  write_opt_float_field(o, "first_follow_up_touch_time", e.first_follow_up_touch_time);
  write_opt_frame_field(o, "first_follow_up_touch_frame", e.first_follow_up_touch_frame);
  write_opt_flag_field(o, "first_follow_up_touch_team_is_team_0", e.first_follow_up_touch_team_is_team_0);
  write_opt_player_id_field(o, "first_follow_up_touch_player", e.first_follow_up_touch_player);
  write_text_field(o, "outcome", kickoff_outcome_text(e.outcome));
  // The winning team is its own member of the event and is not worked out from the outcome text
  // above, so whoever fills the event must keep the two in agreement.
  write_opt_flag_field(o, "winning_team_is_team_0", e.winning_team_is_team_0);
  write_opt_float_field(o, "win_strength", e.win_strength);
  write_text_field(o, "win_strength_band", win_strength_band_text(e.win_strength_band));
  write_text_field(o, "kickoff_possession_outcome", kickoff_possession_outcome_text(e.kickoff_possession_outcome));
  write_opt_flag_field(o, "kickoff_possession_team_is_team_0", e.kickoff_possession_team_is_team_0);
  write_flag_field(o, "kickoff_goal", e.kickoff_goal);
  write_opt_flag_field(o, "scoring_team_is_team_0", e.scoring_team_is_team_0);
  write_opt_float_field(o, "time_to_goal", e.time_to_goal);
  write_text_field(o, "advantage", kickoff_advantage_text(e.advantage));
  write_opt_flag_field(o, "advantage_team_is_team_0", e.advantage_team_is_team_0);
  write_opt_float_field(o, "advantage_time", e.advantage_time);
  write_opt_frame_field(o, "advantage_frame", e.advantage_frame);
  write_opt_float_field(o, "advantage_seconds_after_first_touch", e.advantage_seconds_after_first_touch);
  write_opt_player_id_field(o, "advantage_player", e.advantage_player);
  // Each taker is nested as a whole object or null, while the non-takers below are always arrays,
  // empty if there are none.
  write_value_field(o, "team_zero_taker", kickoff_taker_to_json(e.team_zero_taker));
  write_value_field(o, "team_one_taker", kickoff_taker_to_json(e.team_one_taker));
  write_value_field(o, "team_zero_non_takers", kickoff_non_takers_to_json(e.team_zero_non_takers));
  write_value_field(o, "team_one_non_takers", kickoff_non_takers_to_json(e.team_one_non_takers));
  return o;
}

std::vector<PlayerEntry<KickoffPlayerStats>> sorted_kickoff_player_stats(const PlayerMap<KickoffPlayerStats>& players) {
  return sorted_player_entries(players);
}

namespace {
// Both public JSON functions write the records through this helper, which keeps their stats and
// player members the same.
void write_kickoff_records(Json& object, const KickoffGroup& group) {
  write_record_field(object, "stats", group.stats);
  write_record_player_stats(object, sorted_kickoff_player_stats(group.players));
}
}  // namespace

// Gives the module's JSON without the event list.
Result<Json> kickoff_frame_stats_json(const KickoffGroup& group) {
  return to_stats_json([&](Json& frame) { write_kickoff_records(frame, group); });
}

// The events are only listed here, not counted. The group must already have been folded from the
// same events, or the stats and the list will disagree.
Result<Json> kickoff_module_json(const KickoffGroup& group, std::span<const KickoffEvent> events) {
  return to_stats_json([&](Json& module) {
    write_kickoff_records(module, group);
    Json list = Json::array();
    // One allocation for the whole array, so the event objects already in it are not moved as it
    // grows.
    list.get_ref<Json::array_t&>().reserve(events.size());
    for (const KickoffEvent& event : events) list.push_back(kickoff_event_to_json(event));
    write_value_field(module, "events", std::move(list));
  });
}

}  // namespace lumen_tally
