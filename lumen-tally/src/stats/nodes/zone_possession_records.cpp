// Builders of the ball-zone, possession, territorial-pressure, rush and
// controlled-play records.

#include "lumen_tally/stats/nodes/zone_possession_records.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "stats/calculators/ball_zone.hpp"
#include "stats/calculators/controlled_play.hpp"
#include "stats/calculators/rush.hpp"
#include "stats/calculators/territorial_pressure.hpp"
#include "stats/output/module_record_builders.hpp"

namespace lumen_tally {

namespace {

// A NaN fails the comparison too and gives zero.
float positive_part(float value) noexcept { return value > 0.0f ? value : 0.0f; }

// Adds the sample's time under its possession state and zones, and returns
// the sum it was added to.
float* add_possession_sample(LabeledFloatSums& sums, std::string_view state, const PossessionSample& sample) {
  // The state label is present in every set; a zone the sample does not have is left out rather
  // than written as an empty label. The sets therefore hold one to three labels.
  std::array<StatLabel, 3> labels{StatLabel{"possession_state", state}};
  std::size_t count = 1;
  if (sample.field_third) labels[count++] = StatLabel{"field_third", *sample.field_third};
  if (sample.field_half) labels[count++] = StatLabel{"field_half", *sample.field_half};
  // The fixed-size adders sort the labels as the list adder would, without
  // a list to allocate.
  switch (count) {
    case 3:
      labeled_float_sums_add_3(sums, labels[0], labels[1], labels[2], sample.dt);
      break;
    case 2:
      labeled_float_sums_add_2(sums, labels[0], labels[1], sample.dt);
      break;
    default:
      labeled_float_sums_add_1(sums, labels[0], sample.dt);
      break;
  }
  // The span covers only the labels in use, and they are sorted because the entries hold their
  // labels in that order: the comparison below goes position by position and would miss an
  // unsorted set.
  const std::span<StatLabel> set(labels.data(), count);
  std::sort(set.begin(), set.end(), stat_label_less);
  for (LabeledFloatSumEntry& entry : sums.entries) {
    // The pointer leads into the entries' own storage, so it holds only until an entry is added or
    // moved.
    if (std::ranges::equal(entry.labels, set)) return &entry.value;
  }
  return nullptr;
}

// Sums the entries of one team; an empty attackers or defenders text accepts any value for that
// label. With entries 2v1 = 4 and 3v1 = 2 for team_zero, asking for "2" and "1" gives 4, and
// asking with both empty gives 6.
std::uint32_t count_matching(const LabeledCounts& counts, std::string_view team, std::string_view attackers,
                             std::string_view defenders) {
  std::uint32_t total = 0;
  for (const LabeledCountEntry& entry : counts.entries) {
    bool team_ok = false;
    bool attackers_ok = attackers.empty();
    bool defenders_ok = defenders.empty();
    for (const StatLabel& label : entry.labels) {
      if (label.key == "team" && label.value == team) team_ok = true;
      if (!attackers.empty() && label.key == "attackers" && label.value == attackers) attackers_ok = true;
      if (!defenders.empty() && label.key == "defenders" && label.value == defenders) defenders_ok = true;
    }
    if (team_ok && attackers_ok && defenders_ok) total += entry.count;
  }
  return total;
}

// Shared by the player's and the team's record, so both follow the same rules for one event.
void add_controlled_play(ControlledPlayStats& record, const ControlledPlayEvent& event) {
  record.count += 1;
  record.total_time += event.duration;
  record.longest_time = max_ignoring_nan(record.longest_time, event.duration);
  record.touch_count += event.touch_count;
  record.total_advance_distance += event.total_advance_distance;
}

}  // namespace

// An inactive span leaves the record untouched. An active span with an unrecognised zone adds to
// tracked_time only, so the three zone times can sum to less than tracked_time.
void ball_half_group_add_event(BallHalfStats& stats, const BallZoneSpan& span) {
  if (!span.active) return;
  stats.tracked_time += span.duration;
  float* member = nullptr;
  if (span.zone == "team_zero_side") member = &stats.team_zero_side_time;
  if (span.zone == "team_one_side") member = &stats.team_one_side_time;
  if (span.zone == "neutral") member = &stats.neutral_time;
  if (member == nullptr) return;
  *member += span.duration;
  // Reached only for the three known zones, so the labelled sums and the members are fed by the
  // same spans.
  labeled_float_sums_add_1(stats.labeled_time, StatLabel{"field_half", span.zone}, span.duration);
}

// Follows the same rules as the half version: inactive spans are dropped, and an unknown zone
// counts as tracked time without a member or a label.
void ball_third_group_add_event(BallThirdStats& stats, const BallZoneSpan& span) {
  if (!span.active) return;
  stats.tracked_time += span.duration;
  float* member = nullptr;
  if (span.zone == "team_zero_third") member = &stats.team_zero_third_time;
  if (span.zone == "neutral_third") member = &stats.neutral_third_time;
  if (span.zone == "team_one_third") member = &stats.team_one_third_time;
  if (member == nullptr) return;
  *member += span.duration;
  labeled_float_sums_add_1(stats.labeled_time, StatLabel{"field_third", span.zone}, span.duration);
}

// Books one session twice: as labelled time split into parts that do not overlap, and as plain
// members that take the times whole. With d = 10, h = 7 and t = 3 the labels get offensive_half 4,
// offensive_third 3 and relief 3, together 10, while the team's offensive_half_time member grows
// by the full 7. tracked_time is not changed here.
void territorial_pressure_group_add_session(TerritorialPressureStats& stats,
                                            const TerritorialPressureSession& session) {
  const std::string_view team = session.team_is_team_0 ? "team_zero" : "team_one";
  const float d = session.duration;
  const float h = session.offensive_half_time;
  const float t = session.offensive_third_time;
  const StatLabel pressing{"pressure_team", team};
  labeled_counts_increment_1(stats.labeled_session_counts, pressing);
  // The third's time is taken out of the half's so that it is not labelled twice; the clamp keeps
  // a sum from shrinking when the third's time comes out slightly larger than the half's.
  labeled_float_sums_add_2(stats.labeled_time, pressing, StatLabel{"territory", "offensive_half"},
                           positive_part(h - t));
  labeled_float_sums_add_2(stats.labeled_time, pressing, StatLabel{"territory", "offensive_third"}, t);
  labeled_float_sums_add_2(stats.labeled_time, pressing, StatLabel{"territory", "relief"}, positive_part(d - h));
  if (session.team_is_team_0) {
    stats.team_zero_session_count += 1;
    stats.team_zero_session_time += d;
    stats.team_zero_offensive_half_time += h;
    stats.team_zero_offensive_third_time += t;
    stats.team_zero_longest_session_time = max_ignoring_nan(stats.team_zero_longest_session_time, d);
  } else {
    stats.team_one_session_count += 1;
    stats.team_one_session_time += d;
    stats.team_one_offensive_half_time += h;
    stats.team_one_offensive_third_time += t;
    stats.team_one_longest_session_time = max_ignoring_nan(stats.team_one_longest_session_time, d);
  }
}

void rush_group_add_event(RushStats& stats, const RushEvent& event) {
  const std::string_view team = event.is_team_0 ? "team_zero" : "team_one";
  // Sizes without a column of their own share the label "other". Such a rush still raises the
  // team's total but none of its XvY members: 4 attackers against 2 defenders is stored as
  // other/2.
  const std::string_view attackers = event.attackers == 2 ? "2" : event.attackers == 3 ? "3" : "other";
  const std::string_view defenders = event.defenders == 1   ? "1"
                                     : event.defenders == 2 ? "2"
                                     : event.defenders == 3 ? "3"
                                                            : "other";
  labeled_counts_increment_3(stats.labeled_rush_counts, StatLabel{"team", team}, StatLabel{"attackers", attackers},
                             StatLabel{"defenders", defenders});
  // The members are assigned from a full recount, not incremented, so the labelled counts are
  // their single source. The new event must already be in the counts at this point.
  const LabeledCounts& c = stats.labeled_rush_counts;
  stats.team_zero_count = count_matching(c, "team_zero", {}, {});
  stats.team_zero_two_v_one_count = count_matching(c, "team_zero", "2", "1");
  stats.team_zero_two_v_two_count = count_matching(c, "team_zero", "2", "2");
  stats.team_zero_two_v_three_count = count_matching(c, "team_zero", "2", "3");
  stats.team_zero_three_v_one_count = count_matching(c, "team_zero", "3", "1");
  stats.team_zero_three_v_two_count = count_matching(c, "team_zero", "3", "2");
  stats.team_zero_three_v_three_count = count_matching(c, "team_zero", "3", "3");
  stats.team_one_count = count_matching(c, "team_one", {}, {});
  stats.team_one_two_v_one_count = count_matching(c, "team_one", "2", "1");
  stats.team_one_two_v_two_count = count_matching(c, "team_one", "2", "2");
  stats.team_one_two_v_three_count = count_matching(c, "team_one", "2", "3");
  stats.team_one_three_v_one_count = count_matching(c, "team_one", "3", "1");
  stats.team_one_three_v_two_count = count_matching(c, "team_one", "3", "2");
  stats.team_one_three_v_three_count = count_matching(c, "team_one", "3", "3");
}

// Each event is booked once for its player and once for its team, the team being chosen by the
// event's own flag.
void controlled_play_group_add_event(ControlledPlayGroup& group, const ControlledPlayEvent& event) {
  add_controlled_play(group.players[event.player_id], event);
  add_controlled_play(event.is_team_0 ? group.team_zero : group.team_one, event);
}

// Takes samples off the front up to and including frame `limit` and credits them to one possession
// state. The queue must be in frame order, as the loop stops at the first later frame: with limit
// 120 and frames 118, 120 and 121, the first two are credited and 121 stays queued. A state other
// than the three known ones adds to tracked_time only, yet its samples are consumed all the same.
void credit_possession_samples(PossessionStats& stats, std::deque<PossessionSample>& samples, std::uint64_t limit,
                               std::string_view state) {
  float* member = nullptr;
  if (state == "team_zero") member = &stats.team_zero_time;
  if (state == "team_one") member = &stats.team_one_time;
  if (state == "neutral") member = &stats.neutral_time;
  // The ball mostly stays in a zone for many samples: the sum of the zones
  // of the previous sample is kept until a sample of other zones adds an
  // entry (which may move the others).
  float* zone_sum = nullptr;
  std::optional<std::string_view> zone_third;
  std::optional<std::string_view> zone_half;
  while (!samples.empty() && samples.front().frame <= limit) {
    const PossessionSample& sample = samples.front();
    stats.tracked_time += sample.dt;
    if (member != nullptr) {
      *member += sample.dt;
      // Adding through the kept pointer creates no entry, so the pointer stays good for the whole
      // run of equal zones. Two absent zones compare equal as well, so samples without zones also
      // take this path.
      if (zone_sum != nullptr && sample.field_third == zone_third && sample.field_half == zone_half) {
        *zone_sum += sample.dt;
      } else {
        // Any change of zones comes through here, which renews the pointer after a possible
        // insertion. A null result only sends the next sample the same way.
        zone_sum = add_possession_sample(stats.labeled_time, state, sample);
        zone_third = sample.field_third;
        zone_half = sample.field_half;
      }
    }
    // `sample` refers to the front element and must not be used after this.
    samples.pop_front();
  }
}

}  // namespace lumen_tally
