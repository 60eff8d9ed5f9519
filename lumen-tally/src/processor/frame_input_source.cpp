// The frame processor's answers to the frame-input questions.

#include "lumen_tally/processor/frame_input_source.hpp"

#include <algorithm>
#include <array>

namespace lumen_tally {

namespace {

namespace in = input_names;

// Answers each frame-input question from the state a FrameProcessor holds at the moment of the
// call. The single-value reads go through a FrameReader: it resolves an actor link, looks up one
// attribute by its cached id in ids_, and gives either a value or a recorded miss, which this
// helper turns into a Result. Rigid bodies take the link from the reader but leave the lookup and
// the arithmetic to the processor. Match counters also add what a player gathered in earlier
// stints, and the event lists are handed out as spans over the processor's own storage. Nothing is
// cached here, so the same question can answer differently once another frame is processed.
template <class T>
Result<T> from(Read<T> read) {
  return read_result(std::move(read));
}

// Gives the last stored body as it is, with no regard to how old it is; only the units are brought
// in line by normalize_rigid_body.
Result<RigidBody> stored_body(const FrameProcessor& p, const ActorLink& actor) {
  // A link without an id carries the reason in its miss. A link with an id but no state passes
  // this check and is left to the processor's lookup.
  if (!actor.id) return fail(read_miss_error(actor.miss));
  Result<RigidBodySample> sample = p.get_actor_rigid_body(*actor.id);
  if (!sample) return fail(std::move(sample).error());
  return p.normalize_rigid_body(*sample->body);
}

// Passes on the frame index of the stored sample along with the body, since the extrapolation has
// to know from which moment it starts. The body goes in without a call to normalize_rigid_body,
// unlike in stored_body.
Result<RigidBody> extrapolated_body(const FrameProcessor& p, const ActorLink& actor, float time) {
  if (!actor.id) return fail(read_miss_error(actor.miss));
  Result<RigidBodySample> sample = p.get_actor_rigid_body(*actor.id);
  if (!sample) return fail(std::move(sample).error());
  return p.extrapolate_rigid_body(*sample->body, sample->frame_index, time);
}

// Needs no stored sample of its own: the processor gets the actor id, the time and the tolerance
// and picks the samples itself.
Result<RigidBody> interpolated_body(const FrameProcessor& p, const ActorLink& actor, float time, float tolerance) {
  if (!actor.id) return fail(read_miss_error(actor.miss));
  return p.get_actor_rigid_body_at(*actor.id, time, tolerance);
}

}  // namespace

// Reduces a payload to its two cars, whichever form of payload it is, by letting demolish_parts
// take it apart first.
DemolishCars demolish_cars(const DemolishInfo& demolish) noexcept {
  const DemolishParts parts = demolish_parts(demolish);
  return DemolishCars{parts.attacker_car, parts.victim_car};
}

// ---- 0 to 4: metadata and players ----

Result<ReplayMeta> ProcessorInputSource::replay_meta() const { return build_replay_meta(*p_); }

MatchTypeInfo ProcessorInputSource::match_type_info() const { return p_->match_type_info; }

// Each size is widened before the addition, so the sum is formed in 64 bits whatever the width of
// size_t.
std::uint64_t ProcessorInputSource::player_count() const {
  return static_cast<std::uint64_t>(p_->team_zero_players.size()) +
         static_cast<std::uint64_t>(p_->team_one_players.size());
}

// Covers the same two lists that player_count() adds up, team zero given first, so the two answers
// have to be changed together.
PlayerIdRange ProcessorInputSource::players() const {
  return PlayerIdRange(p_->team_zero_players, p_->team_one_players);
}

// Counts from the live actors instead of the two team lists, so the result can differ from
// player_count(): a bound player whose team actor, state or name can't be found adds to neither
// side.
TeamPlayerCounts ProcessorInputSource::team_player_counts() const {
  // Player-info actors object by object (an empty object list counts
  // nothing), each counted for the player bound to it unless that player was
  // met before.
  TeamPlayerCounts counts;
  // The actors that some player is bound to, each once, with whether it was
  // counted yet. Each binding entry holds a distinct player, so the player of
  // an actor (of several, the one the processor's own lookup picks) was met
  // before exactly when its actor was. On the stack for any real match, a
  // list beyond.
  struct Bound {
    ActorId actor;
    // Set on the first visit and never cleared within a call; this is what keeps an actor from
    // counting twice.
    bool met = false;
  };
  std::array<Bound, 32> bound_inline{};
  std::size_t bound_count = 0;
  std::vector<Bound> bound_more;
  // Joins the two stores under one index: with 32 inline slots, index 31 is the last inline one
  // and index 32 is bound_more[0].
  const auto bound_at = [&](std::size_t i) -> Bound& {
    return i < bound_inline.size() ? bound_inline[i] : bound_more[i - bound_inline.size()];
  };
  // A linear scan, giving null for an actor that no player is bound to. The pointer it returns may
  // be kept only while the table doesn't grow, which holds in the counting loop because the table
  // is filled before it.
  const auto find_bound = [&](ActorId actor) -> Bound* {
    for (std::size_t i = 0; i < bound_count; ++i) {
      if (bound_at(i).actor == actor) return &bound_at(i);
    }
    return nullptr;
  };
  for (const auto& entry : p_->player_to_actor_id) {
    // Two players bound to one actor share a single slot, so that actor can add at most one to the
    // counts.
    if (find_bound(entry.second) != nullptr) continue;
    if (bound_count < bound_inline.size()) {
      bound_inline[bound_count] = Bound{entry.second};
    } else {
      bound_more.push_back(Bound{entry.second});
    }
    ++bound_count;
  }
  for (ObjectId object : p_->player_object_ids) {
    auto listed = p_->actor_state.actor_ids_by_object.find(object);
    // An object that has no actor list at this moment is passed over, just like one with an empty
    // list.
    if (listed == p_->actor_state.actor_ids_by_object.end()) continue;
    for (ActorId info : listed->second) {
      Bound* entry = find_bound(info);
      if (entry == nullptr || entry->met) continue;
      // Marked before the team lookups on purpose: an actor whose team can't be resolved is used
      // up all the same, and a second listing of it is not tried again.
      entry->met = true;
      auto team = p_->player_to_team.find(info);
      if (team == p_->player_to_team.end()) continue;
      const ActorState* state = p_->actor_state.actor_states.find(team->second);
      if (state == nullptr) continue;
      const std::string* name = p_->object_name(state->object_id);
      if (name == nullptr || name->empty()) continue;
      // Only the last character matters. A name ending in '0' adds to team zero, one ending in '1'
      // to team one, and any other ending to neither. FrameReader::is_team_zero is less strict and
      // answers false for every ending but '0'.
      if (name->back() == '0') {
        ++counts.team_zero;
      } else if (name->back() == '1') {
        ++counts.team_one;
      }
    }
  }
  return counts;
}

// ---- 5 to 13: game event, ball and teams ----

Result<std::int32_t> ProcessorInputSource::seconds_remaining() const {
  const FrameReader r = reader();
  // Answered before game_event() looks for the actor, so when both the id and the game event are
  // missing, the id is the one reported.
  if (!ids_.seconds_remaining) return fail(error_kind::ObjectIdNotFound{names::kSecondsRemaining});
  return from(r.seconds_remaining(r.game_event()));
}

// The result is a number, not a text: FrameReader::game_state_code_of uses the same value as an
// index into the replay's name list.
Result<std::int32_t> ProcessorInputSource::replicated_state_name() const {
  const FrameReader r = reader();
  return from(r.integer(r.game_event(), ids_.game_state_name, names::kGameStateName));
}

// Can't fail. The leading 1 marks a recognised state, such as {1, 53} for "Countdown"; a missing
// game event, an unreadable attribute and an unlisted state name all end in the default value.
GameStatePhase ProcessorInputSource::game_state_phase() const {
  const FrameReader r = reader();
  if (std::optional<std::uint32_t> code = r.game_state_code(r.game_event())) return GameStatePhase{1, *code};
  return GameStatePhase{};
}

Result<std::int32_t> ProcessorInputSource::game_state_time_remaining() const {
  const FrameReader r = reader();
  return from(r.integer(r.game_event(), ids_.game_state_time_remaining, names::kGameStateTimeRemaining));
}

Result<bool> ProcessorInputSource::ball_has_been_hit() const {
  const FrameReader r = reader();
  return from(r.boolean(r.game_event(), ids_.ball_has_been_hit, names::kBallHasBeenHit));
}

Result<bool> ProcessorInputSource::ball_ignore_syncing() const {
  const FrameReader r = reader();
  return from(r.boolean(r.ball(), ids_.ball_ignore_syncing, in::kBallIgnoreSyncing));
}

// Gives both scores or an error, never one score alone. Team zero is read first, so its miss is
// the one reported when both fail. Each team actor is reached through the first player of its
// list, so a team with no players fails here as well.
Result<TeamScorePair> ProcessorInputSource::team_scores() const {
  const FrameReader r = reader();
  Read<std::int32_t> zero = r.integer(r.team(true), ids_.team_game_score, names::kTeamGameScore);
  if (!zero) return fail(read_miss_error(zero.miss));
  Read<std::int32_t> one = r.integer(r.team(false), ids_.team_game_score, names::kTeamGameScore);
  if (!one) return fail(read_miss_error(one.miss));
  return TeamScorePair{*zero.value, *one.value};
}

Result<std::uint8_t> ProcessorInputSource::ball_hit_team_num() const {
  const FrameReader r = reader();
  return from(r.byte(r.ball(), ids_.hit_team_num, names::kHitTeamNum));
}

Result<std::uint8_t> ProcessorInputSource::scored_on_team() const {
  const FrameReader r = reader();
  return from(r.byte(r.game_event(), ids_.scored_on_team, names::kScoredOnTeam));
}

// ---- 14 to 19: rigid bodies ----

Result<RigidBody> ProcessorInputSource::ball_rigid_body() const { return stored_body(*p_, reader().ball()); }

Result<RigidBody> ProcessorInputSource::ball_rigid_body_at(float time) const {
  return extrapolated_body(*p_, reader().ball(), time);
}

Result<RigidBody> ProcessorInputSource::ball_rigid_body_interpolated(float time, float tolerance) const {
  return interpolated_body(*p_, reader().ball(), time, tolerance);
}

// The miss inside a link points at the caller's player id instead of copying it. That holds here
// because the link is used up within the same statement.
Result<RigidBody> ProcessorInputSource::player_rigid_body(const PlayerId& player) const {
  return stored_body(*p_, reader().player(player).car);
}

Result<RigidBody> ProcessorInputSource::player_rigid_body_at(const PlayerId& player, float time) const {
  return extrapolated_body(*p_, reader().player(player).car, time);
}

Result<RigidBody> ProcessorInputSource::player_rigid_body_interpolated(const PlayerId& player, float time,
                                                                      float tolerance) const {
  return interpolated_body(*p_, reader().player(player).car, time, tolerance);
}

// ---- 20 to 24: player identity and team ----

Result<std::string> ProcessorInputSource::player_name(const PlayerId& player) const {
  const FrameReader r = reader();
  return from(r.text(r.player(player).info, ids_.player_name, names::kPlayerName));
}

// Returns a plain value, since the reader falls back to a default hitbox family when the player's
// car body can't be determined.
CarHitbox ProcessorInputSource::player_hitbox(const PlayerId& player) const {
  const FrameReader r = reader();
  return r.hitbox(r.player(player));
}

Result<std::string> ProcessorInputSource::player_team_name(const PlayerId& player) const {
  const FrameReader r = reader();
  Read<std::string_view> name = r.team_name(r.player(player));
  // Handled by hand instead of through from(), because the read gives a view into the replay's
  // object names while the caller is promised a string of its own.
  if (!name) return fail(read_miss_error(name.miss));
  return std::string(*name.value);
}

Result<bool> ProcessorInputSource::player_is_team_zero(const PlayerId& player) const {
  const FrameReader r = reader();
  return from(r.is_team_zero(r.player(player)));
}

Result<PlayerId> ProcessorInputSource::player_of_car(ActorId car) const { return p_->get_player_id_of_car(car); }

// ---- 25 to 43: car, components, camera and counters ----

Result<float> ProcessorInputSource::boost_amount(const PlayerId& player) const {
  const FrameReader r = reader();
  return from(r.boost_estimate(r.player(player).boost));
}

// The amount last replicated for the component, converted to float, as opposed to the running
// estimate of boost_amount().
Result<float> ProcessorInputSource::last_boost_amount(const PlayerId& player) const {
  const FrameReader r = reader();
  return from(r.boost_estimate_last(r.player(player).boost));
}

// Rescales the raw range of 0 to 255 to 0 to 100: an amount of 51 becomes 51 * 100 / 255 = 20. An
// error from boost_amount() is passed on unchanged.
Result<float> ProcessorInputSource::boost_percentage(const PlayerId& player) const {
  Result<float> amount = boost_amount(player);
  if (!amount) return amount;
  return *amount * 100.0f / 255.0f;
}

// The four component questions share one attribute id and differ only in the link they read it
// from, so a wrong link would still give a plausible byte. The byte is returned as stored, not
// reduced to a bool.
Result<std::uint8_t> ProcessorInputSource::boost_active(const PlayerId& player) const {
  const FrameReader r = reader();
  return from(r.byte(r.player(player).boost, ids_.component_active, names::kComponentActive));
}

Result<std::uint8_t> ProcessorInputSource::jump_active(const PlayerId& player) const {
  const FrameReader r = reader();
  return from(r.byte(r.player(player).jump, ids_.component_active, names::kComponentActive));
}

Result<std::uint8_t> ProcessorInputSource::double_jump_active(const PlayerId& player) const {
  const FrameReader r = reader();
  return from(r.byte(r.player(player).double_jump, ids_.component_active, names::kComponentActive));
}

Result<std::uint8_t> ProcessorInputSource::dodge_active(const PlayerId& player) const {
  const FrameReader r = reader();
  return from(r.byte(r.player(player).dodge, ids_.component_active, names::kComponentActive));
}

Result<bool> ProcessorInputSource::handbrake(const PlayerId& player) const {
  const FrameReader r = reader();
  return from(r.boolean(r.player(player).car, ids_.handbrake, in::kHandbrake));
}

Result<std::uint8_t> ProcessorInputSource::throttle(const PlayerId& player) const {
  const FrameReader r = reader();
  return from(r.byte(r.player(player).car, ids_.throttle, in::kThrottle));
}

Result<std::uint8_t> ProcessorInputSource::steer(const PlayerId& player) const {
  const FrameReader r = reader();
  return from(r.byte(r.player(player).car, ids_.steer, in::kSteer));
}

// Stored as a location attribute, hence the location read; the vector comes back without any
// scaling.
Result<Vector3f> ProcessorInputSource::dodge_impulse(const PlayerId& player) const {
  const FrameReader r = reader();
  return from(r.location(r.player(player).dodge, ids_.dodge_impulse, in::kDodgeImpulse));
}

Result<Vector3f> ProcessorInputSource::dodge_torque(const PlayerId& player) const {
  const FrameReader r = reader();
  return from(r.location(r.player(player).dodge, ids_.dodge_torque, in::kDodgeTorque));
}

// The camera hangs off the player-info actor and not off the car, so this can still be answered
// while the player has no car.
Result<std::uint8_t> ProcessorInputSource::camera_pitch(const PlayerId& player) const {
  const FrameReader r = reader();
  return from(r.byte(r.player(player).camera, ids_.camera_pitch, in::kCameraPitch));
}

Result<std::uint8_t> ProcessorInputSource::camera_yaw(const PlayerId& player) const {
  const FrameReader r = reader();
  return from(r.byte(r.player(player).camera, ids_.camera_yaw, in::kCameraYaw));
}

Result<std::int32_t> ProcessorInputSource::match_assists(const PlayerId& player) const {
  const FrameReader r = reader();
  Result<std::int32_t> current = from(r.integer(r.player(player).info, ids_.match_assists, in::kMatchAssists));
  // Without earlier stints the plain read decides, error included.
  if (!p_->earlier_stint_counters.contains(player)) return current;
  // With earlier stints a failed read no longer counts as an error: it goes in as nullopt and the
  // earlier numbers still answer. The dereference relies on with_earlier_stints giving a value for
  // a player who has an entry. The number picks the counter: 0 goals, 1 assists, 2 saves, 3 shots,
  // 4 score.
  return *with_earlier_stints(*p_, player, 1, current ? std::optional<std::int32_t>(*current) : std::nullopt);
}

Result<std::int32_t> ProcessorInputSource::match_goals(const PlayerId& player) const {
  const FrameReader r = reader();
  Result<std::int32_t> current = from(r.integer(r.player(player).info, ids_.match_goals, in::kMatchGoals));
  if (!p_->earlier_stint_counters.contains(player)) return current;
  return *with_earlier_stints(*p_, player, 0, current ? std::optional<std::int32_t>(*current) : std::nullopt);
}

Result<std::int32_t> ProcessorInputSource::match_saves(const PlayerId& player) const {
  const FrameReader r = reader();
  Result<std::int32_t> current = from(r.integer(r.player(player).info, ids_.match_saves, in::kMatchSaves));
  if (!p_->earlier_stint_counters.contains(player)) return current;
  return *with_earlier_stints(*p_, player, 2, current ? std::optional<std::int32_t>(*current) : std::nullopt);
}

Result<std::int32_t> ProcessorInputSource::match_score(const PlayerId& player) const {
  const FrameReader r = reader();
  Result<std::int32_t> current = from(r.integer(r.player(player).info, ids_.match_score, in::kMatchScore));
  if (!p_->earlier_stint_counters.contains(player)) return current;
  return *with_earlier_stints(*p_, player, 4, current ? std::optional<std::int32_t>(*current) : std::nullopt);
}

Result<std::int32_t> ProcessorInputSource::match_shots(const PlayerId& player) const {
  const FrameReader r = reader();
  Result<std::int32_t> current = from(r.integer(r.player(player).info, ids_.match_shots, in::kMatchShots));
  if (!p_->earlier_stint_counters.contains(player)) return current;
  return *with_earlier_stints(*p_, player, 3, current ? std::optional<std::int32_t>(*current) : std::nullopt);
}

// ---- 44: demolition payloads ----

Result<std::vector<DemolishInfo>> ProcessorInputSource::active_demolishes() const {
  // Visited in place: a frame without a payload allocates nothing.
  std::vector<DemolishInfo> out;
  p_->visit_car_states([&](ActorId, const ActorState& state) {
    // The payload can be moved out because car_demolish returns its result by value. A car without
    // one adds nothing, and the rest of the cars are still visited.
    if (std::optional<StoredDemolish> stored = car_demolish(ids_, state)) out.push_back(std::move(stored->demolish));
    return false;
  });
  return out;
}

// ---- 45 to 59: event lists ----

std::span<const DemolitionRecord> ProcessorInputSource::demolition_records() const { return p_->demolition_events; }

std::span<const BoostPadEvent> ProcessorInputSource::boost_pad_records() const { return p_->boost_pad_events; }

std::span<const TouchRecord> ProcessorInputSource::touch_records() const { return p_->touch_events; }

std::span<const DodgeRefreshEvent> ProcessorInputSource::dodge_refresh_records() const {
  return p_->dodge_refresh_events;
}

// Lets a caller tell an empty refresh list that means "none happened" from one where the replay's
// object list has no such counter at all.
bool ProcessorInputSource::has_dodge_refresh_counter() const {
  return p_->ids.dodges_refreshed_counter.has_value();
}

std::span<const CameraStateEvent> ProcessorInputSource::camera_driving_records() const {
  return p_->camera_state_events;
}

std::span<const PlayerStatEvent> ProcessorInputSource::player_event_records() const {
  return p_->player_stat_events;
}

std::span<const GoalEvent> ProcessorInputSource::goal_records() const { return p_->goal_events; }

std::span<const DemolitionRecord> ProcessorInputSource::frame_demolition_records() const { return {}; }

std::span<const DemolitionRecord> ProcessorInputSource::empty_event_records() const { return {}; }

// The current_frame lists hold the events of one frame, while the lists further up hold those of
// the replay so far.
std::span<const BoostPadEvent> ProcessorInputSource::frame_boost_pad_records() const {
  return p_->current_frame_boost_pad_events;
}

std::span<const TouchRecord> ProcessorInputSource::frame_touch_records() const {
  return p_->current_frame_touch_events;
}

std::span<const DodgeRefreshEvent> ProcessorInputSource::frame_dodge_refresh_records() const {
  return p_->current_frame_dodge_refresh_events;
}

std::span<const PlayerStatEvent> ProcessorInputSource::frame_player_event_records() const {
  return p_->current_frame_player_stat_events;
}

std::span<const GoalEvent> ProcessorInputSource::frame_goal_records() const {
  return p_->current_frame_goal_events;
}

}  // namespace lumen_tally
