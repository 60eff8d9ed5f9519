// Builds the analysis graph's per-frame input from the frame processor, and
// the frame's event lists that go into it.

#include "lumen_tally/stats/frame_input.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

#include "lumen_tally/processor/frame_input_source.hpp"
#include "lumen_tally/processor/frame_processor.hpp"
#include "lumen_tally/processor/rigid_body_sampling.hpp"
#include "stats/calculators/same_player_id.hpp"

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
// as the last build left it (the caller assigns every member), else a new one.
PlayerFrameInput& refill_slot(std::vector<PlayerFrameInput>& list, std::size_t index) {
  if (index == list.size()) return list.emplace_back();
  return list[index];
}

// The actor's body at `time` from the record of its stored sample, as
// get_actor_rigid_body_at(actor, time, 0) answers it; null where that fails.
const RigidBody* body_at(RigidBodySampler& sampler, const FrameProcessor& p, ActorId actor,
                         const StoredAttribute* record, float time) {
  if (record == nullptr) return nullptr;
  const RigidBody* body = trovine::attribute_as<RigidBody>(record->value);
  if (body == nullptr) return nullptr;
  return sampler.at(p, actor, RigidBodySample{body, record->frame_index}, time, 0.0f);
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
  // The payloads stay on the cars for most of a match: they are read again
  // only after a frame that may have changed them. The players of their cars
  // are looked up afresh every frame, as the links may have changed.
  const std::optional<DemolishPayloadMark> mark = source.demolish_payload_mark();
  if (!mark || mark != cursor.demolishes_mark) {
    cursor.demolishes_mark.reset();
    cursor.active_demolishes.clear();
    Result<std::vector<DemolishInfo>> demolishes = source.active_demolishes();
    if (demolishes) {
      cursor.active_demolishes = std::move(*demolishes);
      cursor.demolishes_mark = mark;
    }
  }
  demolition_pairs_into(events.demolish_pairs, source, cursor.active_demolishes);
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
  demolition_pairs_into(pairs, source, *demolishes);
}

void demolition_pairs_into(std::vector<DemolitionPair>& pairs, const FrameInputSource& source,
                           std::span<const DemolishInfo> demolishes) {
  pairs.clear();
  for (const DemolishInfo& demolish : demolishes) {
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
  FrameInputBuilder builder;
  builder.build_into(input, source, frame_number, time, dt);
}

void FrameInputBuilder::reset_records(std::size_t players) {
  players_.assign(players, PlayerRecords{});
  game_.reset();
  ball_.reset();
  ball_body_ = RigidBodySampler{};
  team_zero_.reset();
  team_one_.reset();
}

void FrameInputBuilder::build_into(FrameInput& input, const ProcessorInputSource& source, std::uint64_t frame_number,
                                   float time, float dt) {
  // The input is refilled member by member, so its lists and map keep their
  // storage; the events are the caller's. Every member below is assigned at
  // every build.
  input.live_play_override.reset();
  // Every value is the one the source's operation of the same name answers:
  // the reader's chains as the slots keep them, and the reader's typed reads
  // on the records kept for them. Records belong to one generation of the
  // slots: a new one may have deleted their actors.
  slots_.refresh(source);
  const bool same_links = generation_ == slots_.generation();
  if (!same_links) {
    reset_records(slots_.slots().size());
    generation_ = slots_.generation();
  }
  const FrameProcessor& p = source.processor();
  const ObjectIds& ids = source.ids();
  const FrameReader r = source.reader();
  using trovine::attr::Boolean;
  using trovine::attr::Byte;
  using trovine::attr::Int;
  using trovine::attr::Location;

  const ActorLink game = slots_.game_event(r);
  const ActorLink ball = r.ball();
  {
    const auto& g = game_.find(game, {ids.seconds_remaining, ids.game_state_name, ids.game_state_time_remaining,
                                      ids.ball_has_been_hit, ids.scored_on_team});
    input.seconds_remaining = record_value<std::int32_t, Int>(g[0]);
    input.scored_on_team_is_zero = team_is_zero(record_value<std::uint8_t, Byte>(g[4]));
    const std::optional<std::int32_t> state_index = record_value<std::int32_t, Int>(g[1]);
    if (state_code_for_ != &p || state_index != state_index_) {
      state_code_ = r.game_state_code_of(state_index);
      state_index_ = state_index;
      state_code_for_ = &p;
    }
    input.game_state_phase = state_code_ ? GameStatePhase{1, *state_code_} : GameStatePhase{};
    input.ball_has_been_hit = record_value<bool, Boolean>(g[3]);
    input.game_state_time_remaining = record_value<std::int32_t, Int>(g[2]);
  }
  {
    const std::optional<std::int32_t> zero =
        record_value<std::int32_t, Int>(team_zero_.find(slots_.team(true), {ids.team_game_score})[0]);
    const std::optional<std::int32_t> one =
        record_value<std::int32_t, Int>(team_one_.find(slots_.team(false), {ids.team_game_score})[0]);
    const bool both = zero && one;
    input.team_zero_score = both ? zero : std::nullopt;
    input.team_one_score = both ? one : std::nullopt;
  }
  {
    const auto& b = ball_.find(ball, {ids.hit_team_num, ids.rigid_body_state});
    input.hit_team_is_zero = team_is_zero(record_value<std::uint8_t, Byte>(b[0]));
    const RigidBody* body = ball.id ? body_at(ball_body_, p, *ball.id, b[1], time) : nullptr;
    if (body != nullptr) {
      input.ball = *body;
    } else {
      input.ball.reset();
    }
  }
  const TeamPlayerCounts& counts = slots_.team_player_counts();
  input.team_zero_player_count = counts.team_zero;
  input.team_one_player_count = counts.team_one;

  const PlayerIdRange players = source.players();
  const std::span<const PlayerSlots::Slot> listed = slots_.slots();
  // The ids each player's records are found by, made once per build.
  const std::array<std::optional<ObjectId>, 2> dodge_ids{ids.component_active, ids.dodge_torque};
  const std::array<std::optional<ObjectId>, 1> active_ids{ids.component_active};
  const std::array<std::optional<ObjectId>, 2> car_ids{ids.handbrake, ids.rigid_body_state};
  const std::array<std::optional<ObjectId>, 5> info_ids{ids.match_goals, ids.match_assists, ids.match_saves,
                                                         ids.match_shots, ids.match_score};
  // The control map lists every player, those whose team is unknown too; a
  // player listed twice keeps the first key and takes the later values. While
  // the slots stand, the map's keys are the listed players and each player's
  // entry stays where it is.
  // The input as the last build left it: no list changed outside the builder.
  const bool ours = roster_ != 0 && input.roster_generation() == roster_;
  // The roster generation moves when the input is not ours, or when one of
  // the lists it stands for changed; the listed players stay put while the
  // slots do.
  bool moved = !ours;
  if (!same_links) {
    if (listed_.take(players)) moved = true;
  }
  const bool kept_controls =
      ours && same_links && controls_size_ == input.player_controls.size() && controls_.size() == listed.size();
  const std::size_t buckets = input.player_controls.bucket_count();
  if (!kept_controls) {
    // Controls of players no longer listed go; the others are updated in place.
    for (auto it = input.player_controls.begin(); it != input.player_controls.end();) {
      bool is_listed = false;
      for (const PlayerId& player : players) {
        if (player == it->first) {
          is_listed = true;
          break;
        }
      }
      if (is_listed) {
        ++it;
      } else {
        it = input.player_controls.erase(it);
        moved = true;
      }
    }
    // Only to grow: a map asked again for the room it has may still rehash.
    if (players.size() > input.player_controls.size()) input.player_controls.reserve(players.size());
    controls_.assign(listed.size(), nullptr);
  }
  // While the slots stand, the same players are placed in the same order,
  // so the entries refilled from the last build already hold their ids.
  const bool kept_ids = ours && same_links && placed_ == input.players.size();
  const std::size_t placed_before = input.players.size();
  std::size_t placed = 0;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const PlayerId& player = players[i];
    const PlayerActors& a = listed[i].actors;
    PlayerRecords& records = players_[i];
    const auto& dodge = records.dodge.find(a.dodge, dodge_ids);
    const PlayerControls controls{
        is_active(record_value<std::uint8_t, Byte>(records.double_jump.find(a.double_jump, active_ids)[0])),
        is_active(record_value<std::uint8_t, Byte>(dodge[0]))};
    if (kept_controls) {
      *controls_[i] = controls;
    } else {
      const auto [entry, inserted] = input.player_controls.insert_or_assign(player, controls);
      controls_[i] = &entry->second;
      if (inserted) moved = true;
    }

    const Read<bool>& team_zero = listed[i].team_zero;
    if (!team_zero) continue;
    const bool id_in_place = kept_ids && placed < placed_;
    PlayerFrameInput& entry = refill_slot(input.players, placed++);
    if (!id_in_place && !calculators_detail::same_player_id(entry.player_id, player)) {
      entry.player_id = player;
      moved = true;
    }
    entry.is_team_0 = *team_zero.value;
    entry.car_hitbox = listed[i].hitbox;
    const auto& car = records.car.find(a.car, car_ids);
    const RigidBody* body = a.car.id ? body_at(records.car_body, p, *a.car.id, car[1], time) : nullptr;
    if (body != nullptr && !body->sleeping) {
      entry.rigid_body = *body;
    } else {
      entry.rigid_body.reset();
    }
    entry.body_sent_frame = car[1] != nullptr ? std::optional<std::uint64_t>(car[1]->frame_index) : std::nullopt;
    // The reader's boost_estimate and boost_estimate_last, read in place: a
    // value only for a linked component whose record holds an estimate.
    const ActorState* boost = a.boost.id ? a.boost.state : nullptr;
    if (boost != nullptr && boost->boost_estimate) {
      entry.boost_amount = boost->boost_estimate->amount;
      entry.last_boost_amount = static_cast<float>(boost->boost_estimate->last_replicated);
      entry.boost_unlimited = boost->boost_estimate->unlimited;
      entry.boost_recharges = boost->boost_estimate->recharges;
      entry.boost_amount_sent = boost->boost_estimate->sent;
      entry.boost_recharge_per_second = boost->boost_estimate->recharge_per_second;
      entry.boost_recharge_delay = boost->boost_estimate->recharge_delay;
    } else {
      entry.boost_amount.reset();
      entry.last_boost_amount.reset();
      entry.boost_unlimited = false;
      entry.boost_recharges = false;
      entry.boost_amount_sent = false;
      entry.boost_recharge_per_second = 0.0f;
      entry.boost_recharge_delay = 0.0f;
    }
    entry.boost_active =
        is_active(record_value<std::uint8_t, Byte>(records.boost.find(a.boost, active_ids)[0]));
    entry.dodge_active = controls.dodge_active;
    entry.dodge_torque = record_value<Vector3f, Location>(dodge[1]);
    entry.handbrake = record_value<bool, Boolean>(car[0]).value_or(false);
    const auto& info = records.info.find(a.info, info_ids);
    entry.match_goals = record_value<std::int32_t, Int>(info[0]);
    entry.match_assists = record_value<std::int32_t, Int>(info[1]);
    entry.match_saves = record_value<std::int32_t, Int>(info[2]);
    entry.match_shots = record_value<std::int32_t, Int>(info[3]);
    entry.match_score = record_value<std::int32_t, Int>(info[4]);
    // Most matches have no player who left and came back: no id to hash.
    if (!p.earlier_stint_counters.empty() && p.earlier_stint_counters.contains(entry.player_id)) {
      std::optional<std::int32_t>* counters[] = {&entry.match_goals, &entry.match_assists, &entry.match_saves,
                                                 &entry.match_shots, &entry.match_score};
      for (std::size_t k = 0; k < std::size(counters); ++k) {
        *counters[k] = with_earlier_stints(p, entry.player_id, k, *counters[k]);
      }
    }
  }
  if (placed != placed_before || input.player_controls.bucket_count() != buckets) moved = true;
  if (moved) roster_ = next_roster_generation();
  input.roster = FrameInputRoster{roster_, &input};
  input.players.resize(placed);
  placed_ = placed;
  controls_size_ = input.player_controls.size();

  input.frame_number = frame_number;
  input.time = time;
  input.dt = dt;
}

// Here rather than beside the slots: the frame input is in the graph core,
// which the processor tests link without the calculators.
std::uint64_t next_roster_generation() noexcept {
  static std::atomic<std::uint64_t> given{0};
  return given.fetch_add(1, std::memory_order_relaxed) + 1;
}

float frame_time_step(float time, std::optional<float> previous_time) noexcept {
  if (!previous_time) return 0.0f;
  const float step = time - *previous_time;
  if (std::isnan(step) || step < 0.0f) return 0.0f;
  return step;
}

}  // namespace lumen_tally
