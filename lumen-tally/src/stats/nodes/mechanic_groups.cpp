// The movement and powerslide groups of the module records, and the
// recency members of the three mechanic counter records.

#include "stats/nodes/mechanic_groups.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/movement.hpp"
#include "stats/calculators/powerslide.hpp"
#include "stats/stat_labels.hpp"

namespace lumen_tally {


namespace {

// A segment's bands as indices into the band label values (an unknown text
// counts as slow or ground).
struct SegmentBands {
  // Both indices run from 0 to 2 and must keep the order of the label value lists and of the
  // pointer tables in add_segment_figures.
  std::uint8_t speed = 0;
  std::uint8_t height = 0;
};

// The text is `literal`, compared inline (the band texts are short).
bool text_is(const std::string& text, std::string_view literal) noexcept {
  // The sizes are compared first, so memcmp reads no further than either text reaches.
  return text.size() == literal.size() && std::memcmp(text.data(), literal.data(), literal.size()) == 0;
}

// A segment marked "supersonic" and "low_air" gives speed 2 and height 1, which sends its dt to
// time_supersonic_speed and time_low_air.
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
  // Speed is weighted by time, so dividing by tracked_time gives a mean over time: 1000 for 2 s
  // and 2000 for 1 s sum to 4000, or about 1333 over 3 s.
  stats.speed_integral = segment.speed * dt + stats.speed_integral;
  stats.tracked_time += dt;
  stats.total_distance += segment.distance;
  // One of the three times gets the whole dt, so together they add up to tracked_time, rounding
  // aside. An index above 2 would read past the table.
  float* const speed_times[] = {&stats.time_slow_speed, &stats.time_boost_speed, &stats.time_supersonic_speed};
  *speed_times[bands.speed] += dt;
  float* const height_times[] = {&stats.time_on_ground, &stats.time_low_air, &stats.time_high_air};
  *height_times[bands.height] += dt;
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
// A float added to the record changes its size and stops the build here until the copy above is
// brought up to date.
static_assert(sizeof(MovementStats) == 9 * sizeof(float) + 4 + sizeof(LabeledFloatSums),
              "movement_copy_figures lists every member of MovementStats but the labelled time");

void movement_stats_add_segment(MovementStats& stats, const MovementEvent& segment) {
  const SegmentBands bands = segment_bands(segment);
  add_segment_figures(stats, segment, bands);
  // The labels come from the same indices as the figures, so the labelled time and the plain band
  // times agree, even for an unknown band text.
  labeled_float_sums_add_2(stats.labeled_tracked_time,
                           StatLabel{stat_label::kHeightBand, stat_label::kHeightBandValues[bands.height]},
                           StatLabel{stat_label::kSpeedBand, stat_label::kSpeedBandValues[bands.speed]},
                           segment.dt);
}

void movement_group_add_segment(MovementGroup& group, const MovementEvent& segment) {
  movement_stats_add_segment(group.players[segment.player], segment);
  movement_stats_add_segment(segment.is_team_0 ? group.team_zero : group.team_one, segment);
}

namespace {

void powerslide_stats_add(PowerslideGroup& group, const trovine::PlayerId& player, bool is_team_0, bool continuing,
                          float dt, bool accumulate) {
  // Looked up before the accumulate check, so a player who slides only while nothing accumulates
  // still has a record, with zero figures.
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

// Call it for each frame, even with no events, since held time grows here. With dt 0.1, a press,
// one frame held and a release give 0.1 and a press, then 0.1, then nothing: 0.2 in total and one
// press.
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
    // The slide is followed even when nothing accumulates, so one begun then adds its time once
    // accumulation starts, but no press.
    slide.is_team_0 = event.is_team_0;
    if (event.active) powerslide_stats_add(group, event.player, event.is_team_0, false, dt, accumulate);
    slide.sliding = event.active;
  }
  // Every continuing slide adds the same dt, so their order changes no sum.
  for (const auto& [player, slide] : work.players) {
    if (!slide.sliding) continue;
    // A slide pressed in this frame already got its dt in the loop above; without this check it
    // would be added twice.
    if (pressed_now(player)) continue;
    powerslide_stats_add(group, player, slide.is_team_0, true, dt, accumulate);
  }
}

}  // namespace lumen_tally
