// The ball carry group of the module records: carries and air dribbles
// of both calculators, each counted under its labels in the records of its
// kind, the player's and the team's.

#include <algorithm>

#include "stats/calculators/ball_carry.hpp"
#include "stats/output/module_record_builders.hpp"

namespace lumen_tally {

namespace {

// Each event goes by its kind to one pair of records, the player's and the team's, and is added to
// both in the same way. Event counts are re-summed from the labelled list after the event's label
// has been added, so the increment has to come before the recount. Times, distances, speeds and
// gaps pass through one shared template, which takes the members named differently in the two
// record types by reference.
constexpr std::string_view kOriginKey = "origin";

// An empty key takes in every entry. Otherwise an entry adds its count once if one label matches
// both key and value. With entries of 3 and 2 where only the first carries the label, the label
// gives 3 and an empty key 5.
std::uint32_t total_count(const LabeledCounts& counts, std::string_view key, std::string_view value) {
  std::uint32_t total = 0;
  for (const LabeledCountEntry& entry : counts.entries) {
    const bool labelled = std::any_of(entry.labels.begin(), entry.labels.end(),
                                      [&](const StatLabel& l) { return l.key == key && l.value == value; });
    if (key.empty() || labelled) total += entry.count;
  }
  return total;
}

// The time, distance, speed and gap members, shared by both records.
template <class Stats>
void add_carry_figures(Stats& s, float& total_time, float& longest_time, float& furthest, float& fastest,
                       float& speed_sum, const BallCarryEvent& e) {
  total_time += e.duration;
  s.total_straight_line_distance += e.straight_line_distance;
  s.total_path_distance += e.path_distance;
  longest_time = max_ignoring_nan(longest_time, e.duration);
  furthest = max_ignoring_nan(furthest, e.straight_line_distance);
  fastest = max_ignoring_nan(fastest, e.average_speed);
  // Speeds and gaps are kept as sums, so a reader divides by the event count: averages of 1000 and
  // 1400 leave 2400, a mean of 1200 that ignores how long each event lasted.
  speed_sum += e.average_speed;
  s.average_horizontal_gap_sum += e.average_horizontal_gap;
  s.average_vertical_gap_sum += e.average_vertical_gap;
}

}  // namespace

void carry_stats_add(BallCarryStats& s, const BallCarryEvent& e) {
  // The label is fixed, not read from the event, so whatever is passed in counts as a carry; the
  // caller has to sort by kind first.
  labeled_counts_increment_1(s.labeled_event_counts, StatLabel{"kind", ball_carry_kind_text(BallCarryKind::Carry)});
  s.carry_count = total_count(s.labeled_event_counts, {}, {});
  add_carry_figures(s, s.total_carry_time, s.longest_carry_time, s.furthest_carry_distance, s.fastest_carry_speed,
                    s.carry_speed_sum, e);
}

void air_dribble_stats_add(AirDribbleStats& s, const BallCarryEvent& e) {
  if (e.air_dribble_origin) {
    labeled_counts_increment_1(s.labeled_event_counts,
                               StatLabel{kOriginKey, air_dribble_origin_text(*e.air_dribble_origin)});
  }
  s.count = total_count(s.labeled_event_counts, {}, {});
  s.ground_to_air_count =
      total_count(s.labeled_event_counts, kOriginKey, air_dribble_origin_text(AirDribbleOrigin::GroundToAir));
  s.wall_to_air_count =
      total_count(s.labeled_event_counts, kOriginKey, air_dribble_origin_text(AirDribbleOrigin::WallToAir));
  add_carry_figures(s, s.total_time, s.longest_time, s.furthest_distance, s.fastest_speed, s.speed_sum, e);
  s.total_touch_count += e.touch_count;
  s.max_touch_count = std::max(s.max_touch_count, e.touch_count);
}

void ball_carry_group_add_event(BallCarryGroup& group, const BallCarryEvent& event) {
  if (event.kind == BallCarryKind::AirDribble) {
    air_dribble_stats_add(group.air_dribble_players[event.player_id], event);
    air_dribble_stats_add(event.is_team_0 ? group.air_dribble_team_zero : group.air_dribble_team_one, event);
    // Without this return an air dribble would also be added to the carry records.
    return;
  }
  carry_stats_add(group.carry_players[event.player_id], event);
  carry_stats_add(event.is_team_0 ? group.carry_team_zero : group.carry_team_one, event);
}

}  // namespace lumen_tally
