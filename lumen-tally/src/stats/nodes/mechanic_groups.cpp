// The movement and powerslide groups of the stats projection, and the
// recency members of the three mechanic counter records.

#include "lumen_tally/stats/nodes/mechanic_groups.hpp"

#include <algorithm>
#include <array>
#include <cstring>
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


namespace {

// A segment's bands as indices into the band label values (an unknown text
// counts as slow or ground).
struct SegmentBands {
  std::uint8_t speed = 0;
  std::uint8_t height = 0;
};

// The text is `literal`, compared inline (the band texts are short).
bool text_is(const std::string& text, std::string_view literal) noexcept {
  return text.size() == literal.size() && std::memcmp(text.data(), literal.data(), literal.size()) == 0;
}

SegmentBands segment_bands(const MovementEvent& segment) noexcept {
  SegmentBands bands;
  if (text_is(segment.speed_band, "supersonic")) {
    bands.speed = 2;
  } else if (text_is(segment.speed_band, "boost")) {
    bands.speed = 1;
  }
  if (text_is(segment.height_band, "high_air")) {
    bands.height = 2;
  } else if (text_is(segment.height_band, "low_air")) {
    bands.height = 1;
  }
  return bands;
}

// Every member but the labelled time.
void add_segment_figures(MovementStats& stats, const MovementEvent& segment, SegmentBands bands) noexcept {
  const float dt = segment.dt;
  stats.speed_integral = segment.speed * dt + stats.speed_integral;
  stats.tracked_time += dt;
  stats.total_distance += segment.distance;
  float* const speed_times[] = {&stats.time_slow_speed, &stats.time_boost_speed, &stats.time_supersonic_speed};
  *speed_times[bands.speed] += dt;
  float* const height_times[] = {&stats.time_on_ground, &stats.time_low_air, &stats.time_high_air};
  *height_times[bands.height] += dt;
}


// Whether the two label lists hold the same label texts, by place: the
// movement labels are program constants.
bool same_label_places(const std::vector<StatLabel>& a, const std::vector<StatLabel>& b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].key.data() != b[i].key.data() || a[i].key.size() != b[i].key.size() ||
        a[i].value.data() != b[i].value.data() || a[i].value.size() != b[i].value.size()) {
      return false;
    }
  }
  return true;
}

// The labels a segment of these bands is summed under, in list order.
bool has_band_labels(const std::vector<StatLabel>& labels, SegmentBands bands) noexcept {
  if (labels.size() != 2) return false;
  const std::string_view height = stat_label::kHeightBandValues[bands.height];
  const std::string_view speed = stat_label::kSpeedBandValues[bands.speed];
  return labels[0].key.data() == stat_label::kHeightBand.data() &&
         labels[0].key.size() == stat_label::kHeightBand.size() && labels[0].value.data() == height.data() &&
         labels[0].value.size() == height.size() && labels[1].key.data() == stat_label::kSpeedBand.data() &&
         labels[1].key.size() == stat_label::kSpeedBand.size() && labels[1].value.data() == speed.data() &&
         labels[1].value.size() == speed.size();
}

constexpr std::size_t kFastEntries = MovementRebuildShape::kMax;
constexpr std::uint8_t kAddedEntry = 0xff;

std::uint8_t band_code(SegmentBands bands) noexcept { return static_cast<std::uint8_t>(bands.speed * 3 + bands.height); }

// Finds the shape of `out`'s label list for a rebuild from `from` with
// segments of these bands: `out` holds the base's label sets in order, plus
// only sets the segments add (left there by the previous rebuild), and every
// segment's set. False when it does not.
bool find_shape(MovementRebuildShape& shape, const std::vector<LabeledFloatSumEntry>& to,
                const std::vector<LabeledFloatSumEntry>& from, std::span<const SegmentBands> bands) {
  if (to.size() > kFastEntries) return false;
  const auto added_by_segment = [&](const std::vector<StatLabel>& labels) {
    for (const SegmentBands b : bands) {
      if (has_band_labels(labels, b)) return true;
    }
    return false;
  };
  std::size_t j = 0;
  for (std::size_t i = 0; i < to.size(); ++i) {
    if (j < from.size() && same_label_places(to[i].labels, from[j].labels)) {
      shape.source[i] = static_cast<std::uint8_t>(j++);
    } else if (added_by_segment(to[i].labels)) {
      shape.source[i] = kAddedEntry;
    } else {
      return false;
    }
  }
  if (j != from.size()) return false;
  for (std::size_t k = 0; k < bands.size(); ++k) {
    std::size_t i = 0;
    while (i < to.size() && !has_band_labels(to[i].labels, bands[k])) ++i;
    if (i == to.size()) return false;
    shape.entry_of[k] = static_cast<std::uint8_t>(i);
    shape.bands[k] = band_code(bands[k]);
  }
  shape.base_entries = from.data();
  shape.base_size = from.size();
  shape.entries = to.data();
  shape.size = to.size();
  shape.segments = bands.size();
  return true;
}

// Whether `shape` is what find_shape would find now: the same lists, left as
// they were (the base's only grow, the published one only changes here), and
// segments of the same bands.
bool shape_holds(const MovementRebuildShape& shape, const std::vector<LabeledFloatSumEntry>& to,
                 const std::vector<LabeledFloatSumEntry>& from, std::span<const SegmentBands> bands) noexcept {
  if (shape.segments != bands.size() || shape.entries != to.data() || shape.size != to.size() ||
      shape.base_entries != from.data() || shape.base_size != from.size()) {
    return false;
  }
  for (std::size_t k = 0; k < bands.size(); ++k) {
    if (shape.bands[k] != band_code(bands[k])) return false;
  }
  return true;
}

// The rebuild without copying the label list, when its shape is known or
// found: the values are set as a copy of the base followed by the segments'
// additions would set them. False, and nothing changed, when `out` is not so.
bool rebuild_in_place(MovementStats& out, const MovementStats* base, std::span<const MovementEvent* const> segments,
                      MovementRebuildShape& shape) {
  static const MovementStats kZero;
  const MovementStats& from_record = base != nullptr ? *base : kZero;
  const std::vector<LabeledFloatSumEntry>& from = from_record.labeled_tracked_time.entries;
  std::vector<LabeledFloatSumEntry>& to = out.labeled_tracked_time.entries;
  if (segments.size() > kFastEntries) return false;
  std::array<SegmentBands, kFastEntries> band_store;
  for (std::size_t k = 0; k < segments.size(); ++k) band_store[k] = segment_bands(*segments[k]);
  const std::span<const SegmentBands> bands(band_store.data(), segments.size());
  if (!shape_holds(shape, to, from, bands) && !find_shape(shape, to, from, bands)) {
    shape.segments = MovementRebuildShape::kMax + 1;
    return false;
  }
  movement_copy_figures(out, from_record);
  std::uint32_t fresh = 0;  // the entries no segment has added to yet
  for (std::size_t i = 0; i < to.size(); ++i) {
    if (shape.source[i] == kAddedEntry) {
      fresh |= 1u << i;
    } else {
      to[i].value = from[shape.source[i]].value;
    }
  }
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const MovementEvent& segment = *segments[k];
    add_segment_figures(out, segment, bands[k]);
    LabeledFloatSumEntry& entry = to[shape.entry_of[k]];
    const std::uint32_t bit = 1u << shape.entry_of[k];
    if ((fresh & bit) != 0) {
      entry.value = segment.dt;  // a new set starts at the value
      fresh &= ~bit;
    } else {
      entry.value += segment.dt;
    }
  }
  return true;
}

}  // namespace

void movement_copy_figures(MovementStats& out, const MovementStats& from) noexcept {
  out.tracked_time = from.tracked_time;
  out.total_distance = from.total_distance;
  out.speed_integral = from.speed_integral;
  out.time_slow_speed = from.time_slow_speed;
  out.time_boost_speed = from.time_boost_speed;
  out.time_supersonic_speed = from.time_supersonic_speed;
  out.time_on_ground = from.time_on_ground;
  out.time_low_air = from.time_low_air;
  out.time_high_air = from.time_high_air;
}
static_assert(sizeof(MovementStats) == 9 * sizeof(float) + 4 + sizeof(LabeledFloatSums),
              "movement_copy_figures lists every member of MovementStats but the labelled time");

void movement_stats_add_segment(MovementStats& stats, const MovementEvent& segment) {
  const SegmentBands bands = segment_bands(segment);
  add_segment_figures(stats, segment, bands);
  labeled_float_sums_add_2(stats.labeled_tracked_time,
                           StatLabel{stat_label::kHeightBand, stat_label::kHeightBandValues[bands.height]},
                           StatLabel{stat_label::kSpeedBand, stat_label::kSpeedBandValues[bands.speed]},
                           segment.dt);
}

void movement_stats_rebuild(MovementStats& out, const MovementStats* base,
                            std::span<const MovementEvent* const> segments, MovementRebuildShape* shape) {
  MovementRebuildShape scratch;
  if (rebuild_in_place(out, base, segments, shape != nullptr ? *shape : scratch)) return;
  if (base != nullptr) {
    out = *base;
  } else {
    out = MovementStats{};
  }
  for (const MovementEvent* segment : segments) movement_stats_add_segment(out, *segment);
}

void movement_group_add_segment(MovementGroup& group, const MovementEvent& segment) {
  movement_stats_add_segment(group.players[segment.player], segment);
  movement_stats_add_segment(segment.is_team_0 ? group.team_zero : group.team_one, segment);
}

void build_movement_snapshot(MovementBase& base, const std::vector<MovementEvent>& finished,
                             std::span<const MovementEvent* const> open, MovementGroup& out) {
  const auto mark = [&base](std::uint32_t slot) -> std::uint32_t {
    if (slot >= base.stale.size()) {
      base.stale.resize(static_cast<std::size_t>(slot) + 1, 0);
      base.open_by_slot.resize(base.stale.size());
      base.shapes.resize(base.stale.size());
    }
    base.stale[slot] = 1;
    return slot;
  };
  const std::uint64_t length = finished.size();
  for (std::uint64_t i = base.consumed; i < length; ++i) {
    const MovementEvent& segment = finished[static_cast<std::size_t>(i)];
    movement_group_add_segment(base.group, segment);
    mark(base.players.slot_of(segment.player));
  }
  base.consumed = length;
  // The published records equal their base records, but for the stale ones:
  // only those are rebuilt, as the base plus their open segments, and a
  // record left with neither is dropped, as in a copy of the base. The
  // rebuilds keep the records' storage from frame to frame.
  base.team_open[0].clear();
  base.team_open[1].clear();
  for (std::size_t i = 0; i < open.size(); ++i) {
    const MovementEvent* segment = open[i];
    const std::uint32_t slot = mark(base.players.slot_at(0, i, segment->player));
    base.open_by_slot[slot].push_back(segment);
    base.team_open[segment->is_team_0 ? 0 : 1].push_back(segment);
  }
  movement_stats_rebuild(out.team_zero, &base.group.team_zero, base.team_open[0], &base.team_shapes[0]);
  movement_stats_rebuild(out.team_one, &base.group.team_one, base.team_open[1], &base.team_shapes[1]);
  base.base_records.follow(base.group.players);
  base.published_records.follow(out.players);
  for (std::uint32_t slot = 0; slot < base.stale.size(); ++slot) {
    if (base.stale[slot] == 0) continue;
    const trovine::PlayerId& player = base.players.id(slot);
    std::vector<const MovementEvent*>& segments = base.open_by_slot[slot];
    const MovementStats* from = base.base_records.find(slot, player);
    MovementRebuildShape& shape = base.shapes[slot];
    if (from == nullptr && segments.empty()) {
      base.published_records.erase(slot, player);
      shape = MovementRebuildShape{};
    } else {
      movement_stats_rebuild(base.published_records.get(slot, player), from, segments, &shape);
    }
    base.stale[slot] = segments.empty() ? 0 : 1;
    segments.clear();
  }
  base.base_records.settle();
  base.published_records.settle();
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
    PowerslideWork::Player& slide = work.players[event.player];
    slide.is_team_0 = event.is_team_0;
    if (event.active) powerslide_stats_add(group, event.player, event.is_team_0, false, dt, accumulate);
    slide.sliding = event.active;
  }
  // Every continuing slide adds the same dt, so their order changes no sum.
  for (const auto& [player, slide] : work.players) {
    if (!slide.sliding) continue;
    if (pressed_now(player)) continue;
    powerslide_stats_add(group, player, slide.is_team_0, true, dt, accumulate);
  }
}

bool project_wavedash(StatsProjectionState& state, ProjectionConsumedCounts& consumed,
                      ProjectionPendingRecency& pending, ProjectionLookups& in, std::uint64_t frame, float time,
                      bool live) {
  const WavedashCalculator* wavedash = in.find<WavedashCalculator>();
  if (wavedash == nullptr) return false;
  if (!live) return true;
  settle_recency_before_fold(state.wavedash, pending_recency<WavedashGroup>(pending), consumed.wavedash_events, wavedash->events);
  fold_new_records(consumed.wavedash_events, wavedash->events, [&](const WavedashEvent& event) {
    mechanic_group_add(state.wavedash, event, kWavedashHighConfidence, frame, time);
  });
  return true;
}

bool project_speed_flip(StatsProjectionState& state, ProjectionConsumedCounts& consumed,
                        ProjectionPendingRecency& pending, ProjectionLookups& in, std::uint64_t frame, float time,
                        bool kickoff_open) {
  const SpeedFlipCalculator* speed_flip = in.find<SpeedFlipCalculator>();
  if (speed_flip == nullptr) return false;
  if (!kickoff_open) return true;
  DeferredRecency recency(pending);
  recency.refresh(state.speed_flip, frame, time);
  recency.flag(state.speed_flip);
  settle_recency_before_fold(state.speed_flip, pending_recency<SpeedFlipGroup>(pending), consumed.speed_flip_events,
                             speed_flip->events);
  fold_new_records(consumed.speed_flip_events, speed_flip->events, [&](const SpeedFlipEvent& event) {
    mechanic_group_add(state.speed_flip, event, kSpeedFlipHighConfidence, frame, time);
  });
  return true;
}

bool project_half_flip(StatsProjectionState& state, ProjectionConsumedCounts& consumed,
                       ProjectionPendingRecency& pending, ProjectionLookups& in, std::uint64_t frame, float time,
                       bool live) {
  const HalfFlipCalculator* half_flip = in.find<HalfFlipCalculator>();
  if (half_flip == nullptr) return false;
  if (!live) return true;
  settle_recency_before_fold(state.half_flip, pending_recency<HalfFlipGroup>(pending), consumed.half_flip_events, half_flip->events);
  fold_new_records(consumed.half_flip_events, half_flip->events, [&](const HalfFlipEvent& event) {
    mechanic_group_add(state.half_flip, event, kHalfFlipHighConfidence, frame, time);
  });
  return true;
}

void rebuild_movement(StatsProjectionState& state, MovementBase& base, const MovementCalculator& calculator) {
  // The open segments by start frame, then player order (one per player).
  std::vector<MovementOpenPlace>& places = base.open_places;
  places.clear();
  for (const auto& [player, open] : calculator.open_segments) {
    const std::uint32_t slot = base.players.slot_at(1, places.size(), open.segment.player);
    places.push_back({open.segment.frame, 0, &open.segment});
    places.back().rank = slot;
  }
  // Ranks are taken once every player of the pass has a slot (a new player
  // renumbers the others).
  for (MovementOpenPlace& place : places) place.rank = base.players.rank(static_cast<std::uint32_t>(place.rank));
  std::sort(places.begin(), places.end(), [](const MovementOpenPlace& a, const MovementOpenPlace& b) {
    return a.frame != b.frame ? a.frame < b.frame : a.rank < b.rank;
  });
  std::vector<const MovementEvent*>& sorted = base.open_order;
  sorted.clear();
  for (const MovementOpenPlace& place : places) sorted.push_back(place.segment);
  build_movement_snapshot(base, calculator.events, sorted, state.movement);
}

bool project_powerslide(StatsProjectionState& state, ProjectionConsumedCounts& consumed, PowerslideWork& work,
                        ProjectionLookups& in, std::uint64_t frame, float dt, bool play) {
  const PowerslideCalculator* powerslide = in.find<PowerslideCalculator>();
  if (powerslide == nullptr) return false;
  const std::vector<PowerslideEvent>& events = powerslide->events;
  const bool same_frame = work.last_frame == frame;
  const std::size_t start = static_cast<std::size_t>(std::min<std::uint64_t>(consumed.powerslide_events, events.size()));
  consumed.powerslide_events = events.size();
  if (same_frame) return true;
  powerslide_group_update(work, state.powerslide, dt, std::span(events).subspan(start), play);
  work.last_frame = frame;
  return true;
}

}  // namespace lumen_tally
