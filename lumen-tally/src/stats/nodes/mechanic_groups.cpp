// The movement and powerslide groups of the stats projection, and the
// recency members of the three mechanic counter records.

#include "lumen_tally/stats/nodes/mechanic_groups.hpp"

#include <algorithm>
#include <utility>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/calculators/half_flip.hpp"
#include "lumen_tally/stats/calculators/movement.hpp"
#include "lumen_tally/stats/calculators/powerslide.hpp"
#include "lumen_tally/stats/calculators/speed_flip.hpp"
#include "lumen_tally/stats/calculators/wavedash.hpp"
#include "lumen_tally/stats/stat_labels.hpp"

namespace lumen_tally {

RecencyMembers recency_members(WavedashStats& r) noexcept {
  return {r.is_last_wavedash, r.last_wavedash_time, r.last_wavedash_frame, r.time_since_last_wavedash,
          r.frames_since_last_wavedash};
}
RecencyMembers recency_members(SpeedFlipStats& r) noexcept {
  return {r.is_last_speed_flip, r.last_speed_flip_time, r.last_speed_flip_frame, r.time_since_last_speed_flip,
          r.frames_since_last_speed_flip};
}
RecencyMembers recency_members(HalfFlipStats& r) noexcept {
  return {r.is_last_half_flip, r.last_half_flip_time, r.last_half_flip_frame, r.time_since_last_half_flip,
          r.frames_since_last_half_flip};
}

void movement_stats_add_segment(MovementStats& stats, const MovementEvent& segment) {
  const float dt = segment.dt;
  stats.speed_integral = segment.speed * dt + stats.speed_integral;
  stats.tracked_time += dt;
  stats.total_distance += segment.distance;
  std::string_view speed_band = stat_label::kSpeedBandValues[0];
  if (segment.speed_band == "supersonic") {
    stats.time_supersonic_speed += dt;
    speed_band = stat_label::kSpeedBandValues[2];
  } else if (segment.speed_band == "boost") {
    stats.time_boost_speed += dt;
    speed_band = stat_label::kSpeedBandValues[1];
  } else {
    stats.time_slow_speed += dt;
  }
  std::string_view height_band = stat_label::kHeightBandValues[0];
  if (segment.height_band == "high_air") {
    stats.time_high_air += dt;
    height_band = stat_label::kHeightBandValues[2];
  } else if (segment.height_band == "low_air") {
    stats.time_low_air += dt;
    height_band = stat_label::kHeightBandValues[1];
  } else {
    stats.time_on_ground += dt;
  }
  labeled_float_sums_add_2(stats.labeled_tracked_time, StatLabel{stat_label::kHeightBand, height_band},
                           StatLabel{stat_label::kSpeedBand, speed_band}, dt);
}

void movement_group_add_segment(MovementGroup& group, const MovementEvent& segment) {
  movement_stats_add_segment(group.players[segment.player], segment);
  movement_stats_add_segment(segment.is_team_0 ? group.team_zero : group.team_one, segment);
}

void build_movement_snapshot(MovementBase& base, const std::vector<MovementEvent>& finished,
                             std::span<const MovementEvent* const> open, MovementGroup& out) {
  const std::uint64_t length = finished.size();
  for (std::uint64_t i = base.consumed; i < length; ++i) {
    const MovementEvent& segment = finished[static_cast<std::size_t>(i)];
    movement_group_add_segment(base.group, segment);
    base.stale.mark(segment.player);
  }
  base.consumed = length;
  // Assignment keeps the published records' storage from frame to frame;
  // only the records that may differ from the base's are brought back to
  // it, and a record without one is dropped, as in a copy of the base.
  out.team_zero = base.group.team_zero;
  out.team_one = base.group.team_one;
  refresh_marked_records(out.players, base.group.players, base.stale.marked(), MissingBase::Erase);
  base.stale.clear();
  for (const MovementEvent* segment : open) {
    movement_group_add_segment(out, *segment);
    base.stale.mark(segment->player);
  }
}

namespace {

void powerslide_stats_add(PowerslideGroup& group, const trovine::PlayerId& player, bool is_team_0, bool continuing,
                          float dt, bool accumulate) {
  PowerslideStats& record = group.players[player];
  if (!accumulate) return;
  PowerslideStats& team = is_team_0 ? group.team_zero : group.team_one;
  record.total_duration += dt;
  team.total_duration += dt;
  if (continuing) return;
  record.press_count += 1;
  team.press_count += 1;
}

}  // namespace

void powerslide_group_update(PowerslideWork& work, PowerslideGroup& group, float dt,
                             std::span<const PowerslideEvent> new_events, bool accumulate) {
  // The players pressed in this frame's events: the active events of the span.
  const auto pressed_now = [&](const trovine::PlayerId& player) {
    for (const PowerslideEvent& event : new_events) {
      if (event.active && event.player == player) return true;
    }
    return false;
  };
  for (const PowerslideEvent& event : new_events) {
    work.player_team.insert_or_assign(event.player, event.is_team_0);
    if (event.active) {
      powerslide_stats_add(group, event.player, event.is_team_0, false, dt, accumulate);
      work.sliding.insert_or_assign(event.player, true);
    } else {
      work.sliding.insert_or_assign(event.player, false);
    }
  }
  for (const auto& [player, sliding] : work.sliding) {
    if (!sliding) continue;
    if (pressed_now(player)) continue;
    const auto team = work.player_team.find(player);
    if (team == work.player_team.end()) continue;
    powerslide_stats_add(group, player, team->second, true, dt, accumulate);
  }
}

Status project_wavedash(StatsProjectionState& state, ProjectionConsumedCounts& consumed,
                        const AnalysisContext& context, std::uint64_t frame, float time, bool live) {
  Result<const WavedashCalculator*> wavedash = get_state<WavedashCalculator>(context);
  if (!wavedash) return fail(std::move(wavedash.error()));
  if (!live) return {};
  fold_new_records(consumed.wavedash_events, (*wavedash)->events, [&](const WavedashEvent& event) {
    mechanic_group_add(state.wavedash, event, kWavedashHighConfidence, frame, time);
  });
  return {};
}

Status project_speed_flip(StatsProjectionState& state, ProjectionConsumedCounts& consumed,
                          const AnalysisContext& context, std::uint64_t frame, float time, bool kickoff_open) {
  Result<const SpeedFlipCalculator*> speed_flip = get_state<SpeedFlipCalculator>(context);
  if (!speed_flip) return fail(std::move(speed_flip.error()));
  if (!kickoff_open) return {};
  refresh_mechanic_recency(state.speed_flip, frame, time);
  fold_new_records(consumed.speed_flip_events, (*speed_flip)->events, [&](const SpeedFlipEvent& event) {
    mechanic_group_add(state.speed_flip, event, kSpeedFlipHighConfidence, frame, time);
  });
  return {};
}

Status project_half_flip(StatsProjectionState& state, ProjectionConsumedCounts& consumed,
                         const AnalysisContext& context, std::uint64_t frame, float time, bool live) {
  Result<const HalfFlipCalculator*> half_flip = get_state<HalfFlipCalculator>(context);
  if (!half_flip) return fail(std::move(half_flip.error()));
  if (!live) return {};
  fold_new_records(consumed.half_flip_events, (*half_flip)->events, [&](const HalfFlipEvent& event) {
    mechanic_group_add(state.half_flip, event, kHalfFlipHighConfidence, frame, time);
  });
  return {};
}

Status project_movement(StatsProjectionState& state, MovementBase& base, PlayerOrderCache& order,
                        const AnalysisContext& context) {
  Result<const MovementCalculator*> movement = get_state<MovementCalculator>(context);
  if (!movement) return fail(std::move(movement.error()));
  const MovementCalculator& calculator = **movement;
  // The open segments by start frame, then player order (one per player).
  std::vector<MovementOpenPlace>& places = base.open_places;
  places.clear();
  for (const auto& [player, open] : calculator.open_segments) order.meet(open.segment.player);
  for (const auto& [player, open] : calculator.open_segments) {
    places.push_back({open.segment.frame, order.rank(open.segment.player), &open.segment});
  }
  std::sort(places.begin(), places.end(), [](const MovementOpenPlace& a, const MovementOpenPlace& b) {
    return a.frame != b.frame ? a.frame < b.frame : a.rank < b.rank;
  });
  std::vector<const MovementEvent*>& sorted = base.open_order;
  sorted.clear();
  for (const MovementOpenPlace& place : places) sorted.push_back(place.segment);
  build_movement_snapshot(base, calculator.events, sorted, state.movement);
  return {};
}

Status project_powerslide(StatsProjectionState& state, ProjectionConsumedCounts& consumed, PowerslideWork& work,
                          const AnalysisContext& context, std::uint64_t frame, float dt, bool play) {
  Result<const PowerslideCalculator*> powerslide = get_state<PowerslideCalculator>(context);
  if (!powerslide) return fail(std::move(powerslide.error()));
  const std::vector<PowerslideEvent>& events = (*powerslide)->events;
  const bool same_frame = work.last_frame == frame;
  const std::size_t start = static_cast<std::size_t>(std::min<std::uint64_t>(consumed.powerslide_events, events.size()));
  consumed.powerslide_events = events.size();
  if (same_frame) return {};
  powerslide_group_update(work, state.powerslide, dt, std::span(events).subspan(start), play);
  work.last_frame = frame;
  return {};
}

void refresh_live_mechanic_recency(StatsProjectionState& state, std::uint64_t current_frame, float current_time,
                                   std::optional<bool> previous_live) {
  if (previous_live != true) {
    state.half_flip.last_player.reset();
    state.wavedash.last_player.reset();
  }
  refresh_mechanic_recency(state.half_flip, current_frame, current_time);
  refresh_mechanic_recency(state.wavedash, current_frame, current_time);
}

}  // namespace lumen_tally
