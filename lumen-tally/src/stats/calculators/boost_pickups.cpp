// Boost pickups: which table pad a pad name stands for and how big it is,
// the reported pad events (active and inactive), reported pickups that wait
// for their rise, inferred pickups that no report claimed, and the matching
// that makes one event of a pickup seen both ways.

#include <algorithm>
#include <cmath>
#include <string>

#include "boost_frame.hpp"
#include "domain/boost_pad_locations.hpp"
#include "stats/calculators/boost.hpp"
#include "stats/calculators/mechanic_motion.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"

namespace lumen_tally {

namespace {

bool finite(const trovine::Vector3f& p) noexcept {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

float radius_of(BoostPadSize size) noexcept { return size == BoostPadSize::Big ? kBigPadRadius : kSmallPadRadius; }

float capacity_of(BoostPadSize size) noexcept {
  return size == BoostPadSize::Big ? kBigPadAmount : kSmallPadAmount;
}

float respawn_seconds_of(BoostPadSize size) noexcept {
  return size == BoostPadSize::Big ? kBigPadRespawnSeconds : kSmallPadRespawnSeconds;
}

float squared_distance(const BoostPad& pad, const trovine::Vector3f& p) noexcept {
  const float dx = pad.x - p.x;
  const float dy = pad.y - p.y;
  const float dz = pad.z - p.z;
  return dx * dx + dy * dy + dz * dz;
}

float distance(const BoostPad& pad, const trovine::Vector3f& p) noexcept { return std::sqrt(squared_distance(pad, p)); }

std::optional<trovine::Vector3f> mean_of(const std::vector<trovine::Vector3f>* positions) {
  if (positions == nullptr || positions->empty()) return std::nullopt;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  for (const trovine::Vector3f& p : *positions) {
    x += p.x;
    y += p.y;
    z += p.z;
  }
  const auto n = static_cast<float>(positions->size());
  return trovine::Vector3f{x / n, y / n, z / n};
}

std::uint64_t frame_distance(std::uint64_t a, std::uint64_t b) noexcept { return a > b ? a - b : b - a; }

// Of the pads `eligible` accepts, the nearest to the reference (squared
// distances; ties keep the earlier pad; non-finite distances are skipped).
template <class Eligible>
std::optional<std::size_t> nearest_pad(const std::vector<BoostPad>& pads, const trovine::Vector3f& reference,
                                       Eligible&& eligible) {
  std::optional<std::size_t> best;
  float best_distance = 0.0f;
  for (std::size_t i = 0; i < pads.size(); ++i) {
    if (!eligible(i)) continue;
    const float d = squared_distance(pads[i], reference);
    if (!std::isfinite(d)) continue;
    if (!best || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

}  // namespace

// A reported pickup whose rise never showed (the pad was touched with the
// tank full, the report came twice, or the rise went to another pickup)
// gave what the tank showed, and no more.
std::optional<float> BoostCalculator::unrisen_credit(const PickupContext& context) {
  if (!slot_states_[slot_for(context.player)].amount_replicated) return std::nullopt;
  if (!context.boost_after || !context.boost_before) return 0.0f;
  return std::max(*context.boost_after - *context.boost_before, 0.0f);
}

// Seconds a pad's return may be reported before its respawn time.
constexpr float kPadReturnSlackSeconds = 0.25f;

// What a big pad's fill can show less than a full tank by: boosting on for
// a few frames before the stream replicates the amount.
constexpr float kLateFillSlack = 12.0f;

// What is left of the rise the player's tank shows in the frame from
// `before`, with the frame's burn and a replicated byte of slack, once the
// pickups resolved from it in the frame took their credit.
float BoostCalculator::rise_left(const FrameScratch& scratch, const PlayerFrame& record, float before) const {
  const float burn = record.boost_active ? frame_dt_ * kBoostBurnPerSecond : 0.0f;
  return std::max(record.boost_amount.value_or(before) - before + burn + 1.0f - scratch.report_credit, 0.0f);
}

// A big pad fills the tank: whether the rise the tank shows from `before`
// leaves it well short of full, beyond what boosting since and a late
// replication explain, so that the pad was a small one.
bool BoostCalculator::fills_short(const FrameScratch& scratch, const PlayerFrame& record, float before) const {
  if (!slot_states_[scratch.slot].amount_replicated || !record.boost_amount) return false;
  return rise_left(scratch, record, before) + kLateFillSlack < kBigPadAmount - before;
}

// A reported pickup resolved against the rise its reporter's tank shows in
// the frame from `before`: further reports of the player in the frame (the
// stream resends earlier pickups of other pads with it) share what is left
// of that rise, as one rise fills the tank once; a big pad whose rise
// leaves the tank well short of full took a small pad, and a small pad whose
// rise is too big for small pads and fills the tank a big one, for this
// pickup only (`size` says which); a small pad gives no more than the rise
// shows, where the stream shows the tank. Without a reporter the pickup is
// credited at most `most`.
BoostPickupEvent BoostCalculator::resolve_reported_pickup(BoostPadState& pad, const PickupContext& context,
                                                          BoostPadSize& size, std::optional<float> most,
                                                          FrameScratch* reporter, const PlayerFrame* record,
                                                          float before) {
  if (reporter != nullptr) {
    if (reporter->report_resolved) {
      most = rise_left(*reporter, *record, before);
    } else if (size == BoostPadSize::Big && fills_short(*reporter, *record, before)) {
      size = BoostPadSize::Small;
      most = rise_left(*reporter, *record, before);
    } else if (size == BoostPadSize::Small && slot_states_[reporter->slot].amount_replicated && record->boost_amount) {
      most = rise_left(*reporter, *record, before);
      // A rise beyond two small pads that fills the tank took a big pad,
      // whatever size the name was given.
      if (*most > kBigPadRiseMin && !fills_short(*reporter, *record, before)) size = BoostPadSize::Big;
    }
  }
  BoostPickupEvent event = resolve_pickup_at(pad, context, size, most);
  if (reporter != nullptr) {
    reporter->report_resolved = true;
    reporter->report_credit += event.collected_amount;
  }
  return event;
}

// ---- Pads

BoostPadState* BoostCalculator::find_pad(std::string_view pad_name) noexcept {
  const auto found = pads.find(pad_name);
  return found != pads.end() ? &found->second : nullptr;
}

std::optional<std::size_t> BoostCalculator::resolve_pad(const std::string& pad_name, BoostPadSize size,
                                                        const trovine::Vector3f& position) {
  return resolve_pad_of(pads[pad_name], size, position);
}

std::optional<std::size_t> BoostCalculator::resolve_pad_of(BoostPadState& pad, BoostPadSize size,
                                                           const trovine::Vector3f& position) {
  if (pad.table_index) return pad.table_index;
  const std::vector<trovine::Vector3f>& observed = pad.observed_positions;
  const trovine::Vector3f reference = mean_of(&observed).value_or(position);
  if (!finite(reference)) return std::nullopt;

  const std::vector<BoostPad>& table = boost_pad_table();
  const float radius = radius_of(size);
  std::optional<BoostPadMatch> candidate =
      best_boost_pad_candidate(table, observed, reference, BoostPadFilter{size, radius, claimed_pads_});
  if (!candidate) candidate = best_boost_pad_candidate(table, observed, reference, BoostPadFilter{size, radius, {}});

  std::optional<std::size_t> chosen;
  if (candidate) {
    chosen = candidate->index;
  } else {
    chosen = nearest_pad(table, reference, [&](std::size_t i) { return table[i].size == size && !claimed_pads_[i]; });
    if (!chosen) chosen = nearest_pad(table, reference, [&](std::size_t i) { return table[i].size == size; });
  }
  if (!chosen || !(distance(table[*chosen], reference) <= radius)) return std::nullopt;
  pad.table_index = *chosen;
  claimed_pads_[*chosen] = true;
  return chosen;
}

BoostPadSize BoostCalculator::infer_pad_size(std::string_view pad_name, const trovine::Vector3f& position) const {
  const auto found = pads.find(pad_name);
  return infer_pad_size_of(found != pads.end() ? &found->second : nullptr, position);
}

BoostPadSize BoostCalculator::infer_pad_size_of(const BoostPadState* pad, const trovine::Vector3f& position) const {
  if (pad != nullptr && pad->size) return *pad->size;
  const std::vector<BoostPad>& table = boost_pad_table();
  if (pad != nullptr && pad->table_index) {
    return *pad->table_index < table.size() ? table[*pad->table_index].size : BoostPadSize::Unknown;
  }
  const std::vector<trovine::Vector3f>* observed = pad != nullptr ? &pad->observed_positions : nullptr;
  const trovine::Vector3f reference = mean_of(observed).value_or(position);
  if (!finite(reference)) return BoostPadSize::Unknown;

  const std::span<const trovine::Vector3f> positions =
      observed ? std::span<const trovine::Vector3f>(*observed) : std::span<const trovine::Vector3f>();
  std::optional<BoostPadMatch> candidate =
      best_boost_pad_candidate(table, positions, reference, BoostPadFilter{std::nullopt, std::nullopt, claimed_pads_});
  if (!candidate) candidate = best_boost_pad_candidate(table, positions, reference, BoostPadFilter{});
  if (candidate) return candidate->size;
  const std::optional<std::size_t> nearest = nearest_pad(table, reference, [](std::size_t) { return true; });
  return nearest ? table[*nearest].size : BoostPadSize::Unknown;
}

// ---- Pickups

BoostPickupEvent BoostCalculator::resolve_pickup(const std::string& pad_name, const PickupContext& context,
                                                 BoostPadSize size) {
  return resolve_pickup_at(pads[pad_name], context, size);
}

BoostPickupEvent BoostCalculator::resolve_pickup_at(BoostPadState& pad_state, const PickupContext& context,
                                                    BoostPadSize size, std::optional<float> most) {
  const trovine::Vector3f reference = mean_of(&pad_state.observed_positions).value_or(context.player_position);
  const std::optional<std::size_t> pad = resolve_pad_of(pad_state, size, context.player_position);
  const float y = pad ? boost_pad_table()[*pad].y : reference.y;
  const bool team = context.is_team_0;
  const bool stolen = (team ? y : -y) > 128.0f;
  const PickupFieldHalf half = stolen ? PickupFieldHalf::Opponent : PickupFieldHalf::Own;
  const float cap = capacity_of(size);
  const float room = std::max(std::min(kBigPadAmount - context.capacity_reference, cap), 0.0f);
  const float collected = most ? std::clamp(*most, 0.0f, room) : room;
  const float overfill = std::max(cap - room, 0.0f);
  record_pickup_transaction(context.player, team, size, PickupActivity::Active, half, stolen, collected, overfill);

  BoostPickupEvent event;
  event.frame = context.frame;
  event.time = context.time;
  event.player_id = context.player;
  event.player_position = context.player_position;
  event.is_team_0 = team;
  event.pad_type = size;
  event.field_half = half;
  event.activity = PickupActivity::Active;
  event.detection = PickupDetection::Both;
  event.pad_zone = pad_zone_of(y, team, size);
  event.is_steal = stolen;
  event.collected_amount = collected;
  event.overfill_amount = overfill;
  event.boost_before = context.boost_before;
  event.boost_after = context.boost_after;
  return event;
}

void BoostCalculator::match_and_record_pickup(const InferredPickup& key, BoostPickupEvent event) {
  const auto candidate = [&](const InferredPickup& inferred) {
    return inferred.player == key.player && frame_distance(inferred.frame, key.frame) <= kPickupMatchFrames;
  };
  auto match = inferred_pickups.end();
  if (key.pad_size != BoostPadSize::Unknown) {
    std::uint64_t best = 0;
    for (auto it = inferred_pickups.begin(); it != inferred_pickups.end(); ++it) {
      if (!candidate(*it)) continue;
      if (it->pad_size != key.pad_size && it->pad_size != BoostPadSize::Unknown) continue;
      const std::uint64_t d = frame_distance(it->frame, key.frame);
      if (match == inferred_pickups.end() || d < best) {
        match = it;
        best = d;
      }
    }
  }
  if (match == inferred_pickups.end()) match = std::find_if(inferred_pickups.begin(), inferred_pickups.end(), candidate);
  if (match != inferred_pickups.end()) {
    // A refilling tank's rise claimed by a pad: the pad's credit is the
    // pad's, the rest the refill's.
    if (match->recharge && match->boost_before && match->boost_after) {
      book_recharge(slot_for(match->player), match->is_team_0,
                    *match->boost_after - *match->boost_before - event.collected_amount);
    }
    inferred_pickups.erase(match);
    event.detection = PickupDetection::Both;
  } else {
    event.detection = PickupDetection::ReportedOnly;
  }
  pickup_events.push_back(std::move(event));
}

void BoostCalculator::resolve_pending_pickups(const BoostFrameContext& frame) {
  const std::size_t waiting = pending_pickups.size();
  for (std::size_t n = 0; n < waiting; ++n) {
    PendingPickup entry = std::move(pending_pickups.front());
    pending_pickups.pop_front();
    PickupContext& context = entry.context;
    const auto previous = previous_boost.find(context.player);
    const float reference = previous != previous_boost.end() ? previous->second : context.capacity_reference;
    const PlayerFrame* record = find_player_frame(frame.players, context.player);
    const bool risen = record && record->boost_amount && *record->boost_amount > reference + 1.0f;
    if (!risen && !(context.frame + kPickupMatchFrames < frame.info.frame_number)) {
      pending_pickups.push_back(std::move(entry));
      continue;
    }
    if (!risen && claim_earlier_rise(context)) continue;
    context.frame = frame.info.frame_number;
    context.time = frame.info.time;
    context.boost_after = record ? record->boost_amount : std::nullopt;
    if (record && record->rigid_body) context.player_position = record->rigid_body->location;
    FrameScratch* reporter = risen ? scratch_of(context.player) : nullptr;
    BoostPadSize size = entry.pad_size;
    BoostPickupEvent event = resolve_reported_pickup(pads[entry.pad_name], context, size,
                                                     risen ? std::nullopt : unrisen_credit(context), reporter,
                                                     record, reference);
    entry.match_key.pad_size = size;
    match_and_record_pickup(entry.match_key, std::move(event));
  }
}

void BoostCalculator::apply_pad_events(const BoostFrameContext& frame) {
  for (const BoostPadRecord& event : frame.frame_events.boost_pad_events) {
    const std::string& name = event.pad_name;
    BoostPadState* pad = find_pad(name);
    if (std::holds_alternative<boost_pad_kind::Available>(event.kind)) {
      pad_returns_shown_ = true;
      if (pad == nullptr) continue;
      // The notice of a pad's return reaches the stream with the frame
      // after its respawn time, which the frame times can show a little
      // short of it.
      if (pad->size && (!pad->last_pickup ||
                        event.time - *pad->last_pickup < respawn_seconds_of(*pad->size) - kPadReturnSlackSeconds)) {
        continue;
      }
      pad->taken = false;
      continue;
    }
    if (!event.player) continue;
    // The first record of the player (the scratch follows the list).
    FrameScratch* scratch = scratch_of(*event.player);
    if (scratch == nullptr) continue;
    const PlayerFrame& record = frame.players.players[static_cast<std::size_t>(scratch - scratch_.data())];
    const trovine::PlayerId& player = record.player_id;
    const std::optional<trovine::Vector3f> location = boost_car_location(record);
    const trovine::Vector3f location_or_origin = location.value_or(trovine::Vector3f{});
    const std::optional<float> b = record.boost_amount;
    const std::optional<float> previous = previous_boost_of(scratch->slot);
    const float before = previous ? *previous : record.last_boost_amount.value_or(b.value_or(0.0f));
    const float grant = scratch->grant;
    const bool team = record.is_team_0;

    const auto known_size = [&]() -> BoostPadSize {
      if (pad != nullptr && pad->size) return *pad->size;
      return location ? infer_pad_size_of(pad, *location) : BoostPadSize::Unknown;
    };

    if (!frame.flags.pickups_active) {
      // The inactive path: what the player actually gained, never stolen,
      // no overfill; nothing is remembered of the pad.
      const BoostPadSize size = known_size();
      if (size == BoostPadSize::Unknown || !b) continue;
      const float cap = capacity_of(size);
      const float gained = std::max(*b - before - grant, 0.0f);
      if (!(gained > 1.0f)) continue;
      if (!inactive_pickup_keys[player].emplace(event.frame, static_cast<std::uint8_t>(size)).second) continue;
      const float amount = std::min(std::max(std::max(std::min(kBigPadAmount - before, cap), 0.0f), gained), cap);
      record_pickup_transaction(player, team, size, PickupActivity::Inactive, PickupFieldHalf::Unknown, false, amount,
                                0.0f);
      BoostPickupEvent pickup;
      pickup.frame = event.frame;
      pickup.time = event.time;
      pickup.player_id = player;
      pickup.player_position = location;
      pickup.is_team_0 = team;
      pickup.pad_type = size;
      pickup.field_half = PickupFieldHalf::Unknown;
      pickup.activity = PickupActivity::Inactive;
      if (location) pickup.pad_zone = pad_zone_of(location->y, team, size);
      pickup.is_steal = false;
      pickup.collected_amount = amount;
      pickup.overfill_amount = 0.0f;
      pickup.boost_before = before;
      pickup.boost_after = b;
      InferredPickup key{player, location, std::nullopt, std::nullopt, event.frame, event.time, team, size,
                         pickup_field_half_of(location, team), true};
      match_and_record_pickup(key, std::move(pickup));
      continue;
    }

    // The active path.
    // 1. A pad still taken comes back only after its respawn time.
    if (pad != nullptr && pad->taken) {
      if (!pad->last_pickup) continue;
      const BoostPadSize size = known_size();
      if (size == BoostPadSize::Unknown || event.time - *pad->last_pickup < respawn_seconds_of(size)) continue;
      // Past its respawn time, a pad the stream has not told back since, in
      // a replay that tells of pads coming back, reported again for the car
      // that took it with no rise of its tank, is that pickup sent again
      // with a keyframe (however long after). With a rise, the notice of
      // its return was lost and the car took it anew.
      if (pad_returns_shown_ && event.car && pad->taker == event.car && !(b && *b > before + 1.0f)) continue;
    }
    // 2. One report per pad, player and frame.
    if (pad == nullptr) pad = &pads[name];
    const auto reported = std::find_if(pad->slot_frames.begin(), pad->slot_frames.end(),
                                       [&](const auto& entry) { return entry.first == scratch->slot; });
    if (reported == pad->slot_frames.end()) {
      pad->slot_frames.emplace_back(scratch->slot, event.frame);
    } else {
      if (reported->second == event.frame) continue;
      reported->second = event.frame;
    }
    // 3. The same counter again within the respawn time.
    const std::uint8_t counter = std::get<boost_pad_kind::PickedUp>(event.kind).pickup_value;
    const auto stored = std::find_if(pad->counter_times.begin(), pad->counter_times.end(),
                                     [&](const auto& entry) { return entry.first == counter; });
    if (stored != pad->counter_times.end()) {
      const BoostPadSize size = known_size();
      if (size != BoostPadSize::Unknown && event.time - stored->second < respawn_seconds_of(size)) continue;
      stored->second = event.time;
    } else {
      pad->counter_times.emplace_back(counter, event.time);
    }
    // 4. The report is accepted.
    pad->taken = true;
    pad->last_pickup = event.time;
    pad->taker = event.car;
    if (location && finite(*location)) pad->observed_positions.push_back(*location);
    // 6. The rise already visible: the pickup resolves at once, and a rise
    // too big for small pads makes the pad a big one (a pad off the standard
    // layout); a rise a little over a small pad's is a small pad on a tank
    // shown a byte low, and would size the pad big for good.
    float visible_rise = 0.0f;
    if (scratch->reported_pickups == 1 && previous) {
      const float increase = std::max(b.value_or(before) - *previous - grant, 0.0f);
      if (increase > 0.0f && infer_pad_size_of(pad, location_or_origin) != BoostPadSize::Unknown) {
        visible_rise = increase;
      }
    }
    // 7. The pad's size.
    BoostPadSize size = BoostPadSize::Unknown;
    if (pad->size) {
      size = *pad->size;
    } else {
      size = infer_pad_size_of(pad, location_or_origin);
      if (size == BoostPadSize::Small && visible_rise > kBigPadRiseMin) size = BoostPadSize::Big;
      if (size != BoostPadSize::Unknown) pad->size = size;
    }
    if (size == BoostPadSize::Unknown) continue;
    // 8 and 9.
    InferredPickup key{player, location, std::nullopt, std::nullopt, event.frame, event.time, team, size,
                       pickup_field_half_of(location, team), false};
    // Where the stream never replicates the tank's amount, the estimate
    // knows nothing of what it collected: the pickup fills the tank the
    // calculator's books hold, and no rise will show.
    const SlotState& tank_state = slot_states_[scratch->slot];
    const bool tank_shown = tank_state.amount_replicated;
    const float tank_before = tank_shown ? before : tank_state.booked_tank;
    PickupContext context{player, tank_before, b, event.frame, event.time, tank_before, location_or_origin, team};
    if (visible_rise > 1.0f || (b && *b > before + 1.0f) || !tank_shown) {
      // A rise that took a small pad from a big one changes this pickup's
      // size only: the pad keeps the size its name was given.
      BoostPadSize taken = size;
      BoostPickupEvent pickup =
          resolve_reported_pickup(*pad, context, taken, std::nullopt, scratch, &record, before);
      key.pad_size = taken;
      match_and_record_pickup(key, std::move(pickup));
    } else {
      pending_pickups.push_back(PendingPickup{name, std::move(context), std::move(key), size});
    }
  }
}

// A rise inside the match window before the report has expired into an
// unclaimed event by the time the report stops waiting, so it is claimable
// here too; only rises after the report are not its own.
bool BoostCalculator::claim_earlier_rise(const PickupContext& context) {
  for (auto it = unclaimed_rise_events_.rbegin(); it != unclaimed_rise_events_.rend(); ++it) {
    BoostPickupEvent& event = pickup_events[*it];
    if (event.player_id != context.player || event.frame + kLateReportFrames < context.frame ||
        event.frame > context.frame) {
      continue;
    }
    event.detection = PickupDetection::Both;
    unclaimed_rise_events_.erase(std::next(it).base());
    return true;
  }
  return false;
}

void BoostCalculator::expire_inferred_pickups(const BoostFrameContext& frame) {
  std::erase_if(unclaimed_rise_events_, [&](std::size_t place) {
    // A report waits kPickupMatchFrames for its rise before it looks back.
    return pickup_events[place].frame + kLateReportFrames + kPickupMatchFrames + 1 < frame.info.frame_number;
  });
  while (!inferred_pickups.empty() && inferred_pickups.front().frame + kPickupMatchFrames < frame.info.frame_number) {
    InferredPickup inferred = std::move(inferred_pickups.front());
    inferred_pickups.pop_front();
    if (inferred.recharge) {
      // No pad claimed the rise: the tank refilled by itself.
      if (inferred.boost_before && inferred.boost_after) {
        book_recharge(slot_for(inferred.player), inferred.is_team_0, *inferred.boost_after - *inferred.boost_before);
      }
      continue;
    }
    std::string name = "inferred:";
    name += trovine::player_id_debug(inferred.player);
    name += ':';
    name += std::to_string(inferred.frame);
    BoostPadState& pad = pads[name];
    const trovine::Vector3f position = inferred.player_position.value_or(trovine::Vector3f{});
    BoostPadSize size = inferred.pad_size;
    if (size == BoostPadSize::Unknown) {
      size = inferred.player_position ? infer_pad_size_of(&pad, position) : BoostPadSize::Big;
      if (size == BoostPadSize::Unknown) size = BoostPadSize::Big;
    }
    PickupContext context{inferred.player,      inferred.boost_before,
                          inferred.boost_after, frame.info.frame_number,
                          frame.info.time,      inferred.boost_before.value_or(0.0f),
                          position,             inferred.is_team_0};
    // No report names the pad: what the tank showed is all it gave.
    std::optional<float> most;
    if (inferred.boost_before && inferred.boost_after) most = *inferred.boost_after - *inferred.boost_before;
    BoostPickupEvent event = resolve_pickup_at(pad, context, size, most);
    event.frame = inferred.frame;
    event.time = inferred.time;
    event.detection = PickupDetection::InferredOnly;
    unclaimed_rise_events_.push_back(pickup_events.size());
    pickup_events.push_back(std::move(event));
  }
}

void BoostCalculator::finish_pickups() {
  while (!pending_pickups.empty()) {
    PendingPickup entry = std::move(pending_pickups.front());
    pending_pickups.pop_front();
    BoostPickupEvent event =
        resolve_pickup_at(pads[entry.pad_name], entry.context, entry.pad_size, unrisen_credit(entry.context));
    match_and_record_pickup(entry.match_key, std::move(event));
  }
  inferred_pickups.clear();
}

}  // namespace lumen_tally
