// Builds the analysis graph's per-frame input from the frame processor, and
// the frame's event lists that go into it.

#include "lumen_tally/stats/frame_input.hpp"

#include <cmath>

#include "lumen_tally/processor/frame_input_source.hpp"
#include "lumen_tally/processor/frame_processor.hpp"
#include "lumen_tally/processor/player_slots.hpp"

namespace lumen_tally {

namespace {

// A team byte: 0 is team zero, 1 team one, anything else unknown.
std::optional<bool> team_is_zero(std::optional<std::uint8_t> team) {
  if (!team) return std::nullopt;
  if (*team == 0) return true;
  if (*team == 1) return false;
  return std::nullopt;
}

// A component counts as active when its activity byte is odd.
bool is_active(std::optional<std::uint8_t> active) { return active && (*active & 1u) != 0; }

// The records after the cursor's count, copied into `out` (whose storage is
// reused); the count then moves to the list's end.
template <class T>
void take_new(std::vector<T>& out, std::span<const T> records, std::size_t& handed_over) {
  if (handed_over >= records.size()) {
    out.clear();
  } else {
    out.assign(records.begin() + static_cast<std::ptrdiff_t>(handed_over), records.end());
  }
  handed_over = records.size();
}

// The element at `index` of a list being refilled in place: an existing one
// reset to its defaults (its player id keeps its storage), else a new one.
PlayerFrameInput& refill_slot(std::vector<PlayerFrameInput>& list, std::size_t index) {
  if (index == list.size()) return list.emplace_back();
  PlayerFrameInput& entry = list[index];
  PlayerId id = std::move(entry.player_id);
  entry = PlayerFrameInput{};
  entry.player_id = std::move(id);
  return entry;
}

}  // namespace

FrameEventsState collect_frame_events(const FrameInputSource& source, FrameEventsCursor& cursor,
                                      std::vector<DemolishPair> demolish_pairs) {
  FrameEventsState events;
  collect_frame_events_into(events, source, cursor);
  events.demolish_pairs = std::move(demolish_pairs);
  return events;
}

void collect_frame_events_into(FrameEventsState& events, const FrameInputSource& source, FrameEventsCursor& cursor) {
  build_demolition_pairs_into(events.demolish_pairs, source);
  take_new(events.demolishes, source.demolition_records(), cursor.demolishes);
  take_new(events.boost_pad_events, source.boost_pad_records(), cursor.boost_pad_events);
  take_new(events.touches, source.touch_records(), cursor.touches);
  take_new(events.dodge_refreshes, source.dodge_refresh_records(), cursor.dodge_refreshes);
  take_new(events.player_stat_events, source.player_event_records(), cursor.player_stat_events);
  take_new(events.goals, source.goal_records(), cursor.goals);
  events.dodge_refresh_counter_available = source.has_dodge_refresh_counter();
}

std::vector<DemolitionPair> build_demolition_pairs(const FrameInputSource& source) {
  std::vector<DemolitionPair> pairs;
  build_demolition_pairs_into(pairs, source);
  return pairs;
}

void build_demolition_pairs_into(std::vector<DemolitionPair>& pairs, const FrameInputSource& source) {
  pairs.clear();
  Result<std::vector<DemolishInfo>> demolishes = source.active_demolishes();
  if (!demolishes) return;
  for (const DemolishInfo& demolish : *demolishes) {
    const DemolishCars cars = demolish_cars(demolish);
    Result<PlayerId> attacker = source.player_of_car(cars.attacker);
    if (!attacker) continue;
    Result<PlayerId> victim = source.player_of_car(cars.victim);
    if (!victim) continue;
    pairs.push_back(DemolitionPair{std::move(*attacker), std::move(*victim)});
  }
}

FrameInput build_frame_input(const FrameProcessor& processor, std::uint64_t frame_number, float time, float dt,
                             FrameEventsState events) {
  return build_frame_input(ProcessorInputSource(processor), frame_number, time, dt, std::move(events));
}

FrameInput build_frame_input(const ProcessorInputSource& source, std::uint64_t frame_number, float time, float dt,
                             FrameEventsState events) {
  FrameInput input;
  input.events = std::move(events);
  build_frame_input_into(input, source, frame_number, time, dt);
  return input;
}

void build_frame_input_into(FrameInput& input, const ProcessorInputSource& source, std::uint64_t frame_number,
                            float time, float dt) {
  PlayerSlots slots;
  build_frame_input_into(input, source, slots, frame_number, time, dt);
}

void build_frame_input_into(FrameInput& input, const ProcessorInputSource& source, PlayerSlots& slots,
                            std::uint64_t frame_number, float time, float dt) {
  // A fresh input that keeps the storage of the previous frame's lists and
  // map; the events are the caller's.
  {
    std::vector<PlayerFrameInput> players = std::move(input.players);
    PlayerMap<PlayerControls> controls = std::move(input.player_controls);
    FrameEventsState events = std::move(input.events);
    input = FrameInput{};
    input.players = std::move(players);
    input.player_controls = std::move(controls);
    input.events = std::move(events);
  }
  // Every value is the one the source's operation of the same name answers,
  // read through the source's reader on the chains the slots keep, so that
  // each actor chain is resolved only when the links change and no dropped
  // error is ever built.
  slots.refresh(source);
  const FrameProcessor& p = source.processor();
  const ObjectIds& ids = source.ids();
  const FrameReader r = source.reader();

  const ActorLink game = r.game_event();
  const ActorLink ball = r.ball();
  input.seconds_remaining = r.seconds_remaining(game).value;
  {
    const Read<std::int32_t> zero = r.integer(slots.team(true), ids.team_game_score, names::kTeamGameScore);
    const Read<std::int32_t> one = r.integer(slots.team(false), ids.team_game_score, names::kTeamGameScore);
    if (zero && one) {
      input.team_zero_score = zero.value;
      input.team_one_score = one.value;
    }
  }
  input.hit_team_is_zero = team_is_zero(r.byte(ball, ids.hit_team_num, names::kHitTeamNum).value);
  input.scored_on_team_is_zero = team_is_zero(r.byte(game, ids.scored_on_team, names::kScoredOnTeam).value);
  if (std::optional<std::uint32_t> code = r.game_state_code(game)) input.game_state_phase = GameStatePhase{1, *code};
  input.ball_has_been_hit = r.boolean(game, ids.ball_has_been_hit, names::kBallHasBeenHit).value;
  input.game_state_time_remaining =
      r.integer(game, ids.game_state_time_remaining, names::kGameStateTimeRemaining).value;
  const TeamPlayerCounts& counts = slots.team_player_counts();
  input.team_zero_player_count = counts.team_zero;
  input.team_one_player_count = counts.team_one;
  if (ball.id) {
    if (Result<RigidBody> body = p.get_actor_rigid_body_at(*ball.id, time, 0.0f)) input.ball = std::move(*body);
  }

  const PlayerIdRange players = source.players();
  // Controls of players no longer listed go; the others are updated in place.
  for (auto it = input.player_controls.begin(); it != input.player_controls.end();) {
    bool listed = false;
    for (const PlayerId& player : players) {
      if (player == it->first) {
        listed = true;
        break;
      }
    }
    it = listed ? std::next(it) : input.player_controls.erase(it);
  }
  input.player_controls.reserve(players.size());
  std::size_t placed = 0;
  const std::span<const PlayerSlots::Slot> listed = slots.slots();
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const PlayerId& player = players[i];
    const PlayerActors& a = listed[i].actors;
    // The control map lists every player, those whose team is unknown too; a
    // player listed twice keeps the first key and takes the later values.
    const PlayerControls controls{
        is_active(r.byte(a.double_jump, ids.component_active, names::kComponentActive).value),
        is_active(r.byte(a.dodge, ids.component_active, names::kComponentActive).value)};
    input.player_controls.insert_or_assign(player, controls);

    const Read<bool>& team_zero = listed[i].team_zero;
    if (!team_zero) continue;
    PlayerFrameInput& entry = refill_slot(input.players, placed++);
    entry.player_id = player;
    entry.is_team_0 = *team_zero.value;
    entry.car_hitbox = listed[i].hitbox;
    if (a.car.id) {
      if (Result<RigidBody> body = p.get_actor_rigid_body_at(*a.car.id, time, 0.0f); body && !body->sleeping) {
        entry.rigid_body = std::move(*body);
      }
    }
    entry.boost_amount = r.boost_estimate(a.boost).value;
    entry.last_boost_amount = r.boost_estimate_last(a.boost).value;
    entry.boost_active = is_active(r.byte(a.boost, ids.component_active, names::kComponentActive).value);
    entry.dodge_active = controls.dodge_active;
    entry.dodge_torque = r.location(a.dodge, ids.dodge_torque, input_names::kDodgeTorque).value;
    entry.handbrake = r.boolean(a.car, ids.handbrake, input_names::kHandbrake).value.value_or(false);
    entry.match_goals = r.integer(a.info, ids.match_goals, input_names::kMatchGoals).value;
    entry.match_assists = r.integer(a.info, ids.match_assists, input_names::kMatchAssists).value;
    entry.match_saves = r.integer(a.info, ids.match_saves, input_names::kMatchSaves).value;
    entry.match_shots = r.integer(a.info, ids.match_shots, input_names::kMatchShots).value;
    entry.match_score = r.integer(a.info, ids.match_score, input_names::kMatchScore).value;
  }
  input.players.resize(placed);

  input.frame_number = frame_number;
  input.time = time;
  input.dt = dt;
}

float frame_time_step(float time, std::optional<float> previous_time) noexcept {
  if (!previous_time) return 0.0f;
  const float step = time - *previous_time;
  if (std::isnan(step) || step < 0.0f) return 0.0f;
  return step;
}

}  // namespace lumen_tally
