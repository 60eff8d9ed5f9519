// The core scoreboard records: applying the match statistics' records to a
// player's CorePlayerStats, and a team's CoreTeamStats from its players.

#include "stats/calculators/core_scoreboard.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "stats/calculators/match_stats.hpp"
#include "lumen_tally/stats/float_order.hpp"

namespace lumen_tally {

// Builds scoreboard totals in two stages: events and the replay header are applied to one player's
// record, then the records of a team's players are folded into one team record. Integer counts go
// through saturating adds, so they stop at the type's limit instead of wrapping. The fold first
// puts the players in the order of a text key, since float sums and "last" values depend on the
// order in which they are combined. Lists of goal times and air times are re-sorted after each
// addition.
std::int32_t saturating_add_i32(std::int32_t a, std::int64_t b) noexcept {
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  // Both operands are clamped first so that the 64-bit sum cannot overflow.
  const std::int64_t sum = static_cast<std::int64_t>(a) + std::clamp<std::int64_t>(b, lo - hi, hi - lo);
  // The result stops at the nearer limit: 2147483647 plus 5 stays 2147483647. Narrowing is exact
  // because the value already fits.
  return static_cast<std::int32_t>(std::clamp(sum, lo, hi));
}

std::uint32_t saturating_add_u32(std::uint32_t a, std::uint32_t b) noexcept {
  // Unsigned addition wraps by definition, and a wrapped sum is smaller than either operand:
  // 4294967295 plus 1 gives 0, which the test below turns into the maximum.
  const std::uint32_t sum = a + b;
  return sum < a ? std::numeric_limits<std::uint32_t>::max() : sum;
}

namespace {

// Keeps a count and per-axis sums, from which a mean can be taken without storing each position.
// The count and sums must change together, or that mean would be off.
void add_position(std::uint32_t& count, float& x, float& y, float& z, std::optional<GoalContextPosition>& last,
                  const GoalContextPosition& position) {
  count = saturating_add_u32(count, 1);
  x += position.x;
  y += position.y;
  z += position.z;
  last = position;
}

void add_goal_time(GoalTimingCounts& timing, float time_after_kickoff) {
  // max(value, 0): a NaN stays NaN and is binned with the long goals, as no
  // comparison below holds for it.
  const float v = time_after_kickoff < 0.0f ? 0.0f : time_after_kickoff;
  timing.goal_times.push_back(v);
  // Sorting after each goal means the list holds values in order of size, not in the order the
  // goals were scored.
  sort_f32_values(timing.goal_times);
  // Each upper bound is exclusive: 9.9 s is a kickoff goal, 10.0 a short one, 20.0 a medium one
  // and 40.0 a long one. A negative time was raised to 0 and so counts as a kickoff goal.
  if (v < 10.0f) {
    timing.kickoff_goal_count = saturating_add_u32(timing.kickoff_goal_count, 1);
  } else if (v < 20.0f) {
    timing.short_goal_count = saturating_add_u32(timing.short_goal_count, 1);
  } else if (v < 40.0f) {
    timing.medium_goal_count = saturating_add_u32(timing.medium_goal_count, 1);
  } else {
    timing.long_goal_count = saturating_add_u32(timing.long_goal_count, 1);
  }
}

// Exactly one counter rises per call. Other leaves the switch with a break, so it shares the final
// line with any value that matches no case.
void add_buildup(GoalBuildupCounts& counts, GoalBuildup buildup) {
  switch (buildup) {
    case GoalBuildup::CounterAttack:
      counts.counter_attack_goal_count = saturating_add_u32(counts.counter_attack_goal_count, 1);
      return;
    case GoalBuildup::SustainedPressure:
      counts.sustained_pressure_goal_count = saturating_add_u32(counts.sustained_pressure_goal_count, 1);
      return;
    case GoalBuildup::Other:
      break;
  }
  counts.other_buildup_goal_count = saturating_add_u32(counts.other_buildup_goal_count, 1);
}

void add_air_time(GoalAirTimeStats& air, float air_time) {
  const float v = air_time < 0.0f ? 0.0f : air_time;
  air.goal_ball_air_time_sample_count = saturating_add_u32(air.goal_ball_air_time_sample_count, 1);
  air.cumulative_goal_ball_air_time += v;
  // The latest value is kept on its own because the sorted list no longer shows which sample came
  // last.
  air.last_goal_ball_air_time = v;
  air.goal_ball_air_times.push_back(v);
  sort_f32_values(air.goal_ball_air_times);
}

// The two vectors must be different objects, since inserting a vector's own range into itself is
// not allowed.
void append_sorted(std::vector<float>& into, const std::vector<float>& values) {
  into.insert(into.end(), values.begin(), values.end());
  sort_f32_values(into);
}

}  // namespace

std::string_view scoreboard_source_text(ScoreboardSource source) noexcept {
  return source == ScoreboardSource::Header ? "header" : "stream";
}

// Replaces the totals gathered so far with the header's, and marks each one that differed. With
// goals at 2 and a header value of 3, goals becomes 3 and index 1 is marked.
void apply_header_scoreboard(CorePlayerStats& stats, const HeaderScoreboard& header) {
  // The position in this table is the index passed to mark, so reordering the rows would flag the
  // wrong member.
  const std::array<std::pair<std::int32_t*, const std::optional<std::int32_t>*>, kScoreboardMembers.size()> members = {
      {{&stats.score, &header.score},
       {&stats.goals, &header.goals},
       {&stats.assists, &header.assists},
       {&stats.saves, &header.saves},
       {&stats.shots, &header.shots}}};
  stats.scoreboard_source = ScoreboardSource::Header;
  // Cleared first so that marks from an earlier call do not linger. Applying the same header twice
  // leaves no marks, as the totals then already agree.
  stats.header_corrections = {};
  for (std::size_t i = 0; i < members.size(); ++i) {
    const auto& [value, from_header] = members[i];
    // A value absent from the header keeps its current total, even though the source is now
    // recorded as the header.
    if (!*from_header) continue;
    // The comparison has to come before the assignment below, which erases the old total.
    if (**from_header != *value) stats.header_corrections.mark(i);
    *value = **from_header;
  }
}

// Adds onto whatever the record holds, so deltas applied after a header would be counted on top of
// the header's totals.
void apply_core_player_event(CorePlayerStats& stats, const CorePlayerEvent& event) {
  stats.score = saturating_add_i32(stats.score, event.score_delta);
  stats.goals = saturating_add_i32(stats.goals, event.goals_delta);
  stats.assists = saturating_add_i32(stats.assists, event.assists_delta);
  stats.saves = saturating_add_i32(stats.saves, event.saves_delta);
  stats.shots = saturating_add_i32(stats.shots, event.shots_delta);
}

// Each part of the event is independent, and an absent optional adds neither a value nor a sample,
// so a missing measurement does not pull an average towards 0.
void apply_core_player_goal_event(CorePlayerStats& stats, const CorePlayerGoalEvent& event) {
  if (event.goal_conceded_while_last_defender) {
    stats.goals_conceded_while_last_defender = saturating_add_u32(stats.goals_conceded_while_last_defender, 1);
  }
  if (event.goal_for_while_most_back) {
    stats.goals_for_while_most_back = saturating_add_u32(stats.goals_for_while_most_back, 1);
  }
  if (event.goal_against_while_most_back) {
    stats.goals_against_while_most_back = saturating_add_u32(stats.goals_against_while_most_back, 1);
  }
  if (event.caught_ahead_of_play) {
    stats.caught_ahead_of_play_on_conceded_goals = saturating_add_u32(stats.caught_ahead_of_play_on_conceded_goals, 1);
  }
  if (event.boost_amount) {
    stats.goal_against_boost_sample_count = saturating_add_u32(stats.goal_against_boost_sample_count, 1);
    stats.cumulative_boost_on_goals_against += *event.boost_amount;
    stats.last_boost_on_goal_against = *event.boost_amount;
  }
  // Average and minimum share one sample count, so they are taken together or not at all;
  // accepting just one would make that count wrong for the other.
  if (event.average_boost_in_leadup && event.min_boost_in_leadup) {
    stats.goal_against_boost_leadup_sample_count = saturating_add_u32(stats.goal_against_boost_leadup_sample_count, 1);
    stats.cumulative_average_boost_in_goal_against_leadup += *event.average_boost_in_leadup;
    stats.cumulative_min_boost_in_goal_against_leadup += *event.min_boost_in_leadup;
    stats.last_average_boost_in_goal_against_leadup = *event.average_boost_in_leadup;
    stats.last_min_boost_in_goal_against_leadup = *event.min_boost_in_leadup;
  }
  if (event.goal_against_position) {
    add_position(stats.goal_against_position_sample_count, stats.cumulative_goal_against_position_x,
                 stats.cumulative_goal_against_position_y, stats.cumulative_goal_against_position_z,
                 stats.last_goal_against_position, *event.goal_against_position);
  }
  if (event.scoring_goal_last_touch_position) {
    add_position(stats.scoring_goal_last_touch_position_sample_count,
                 stats.cumulative_scoring_goal_last_touch_position_x,
                 stats.cumulative_scoring_goal_last_touch_position_y,
                 stats.cumulative_scoring_goal_last_touch_position_z, stats.last_scoring_goal_last_touch_position,
                 *event.scoring_goal_last_touch_position);
  }
  if (event.time_after_kickoff) add_goal_time(stats.goal_timing, *event.time_after_kickoff);
  if (event.goal_buildup) add_buildup(stats.goal_buildup, *event.goal_buildup);
  if (event.ball_air_time_before_goal) add_air_time(stats.goal_air_time, *event.ball_air_time_before_goal);
}

namespace {

// Gives "[1, 2]" for two bytes and "[]" for none. to_string promotes each byte to int, so it
// prints as a number, not as a character.
void append_byte_list(std::string& out, const std::vector<std::uint8_t>& bytes) {
  out += '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(bytes[i]);
  }
  out += ']';
}

// A visitor with one overload per kind of id; std::visit does not compile if an alternative has
// none. The platform prefix keeps equal numbers on different platforms apart. Ids are compared as
// text later, so "steam:10" sorts before "steam:9".
struct PlatformKeyText {
  std::string operator()(const trovine::Ps4Id& id) const {
    std::string out = "playstation:" + std::to_string(id.online_id) + ":" + id.name + ":";
    append_byte_list(out, id.unknown1);
    return out;
  }
  std::string operator()(const trovine::PsyNetId& id) const {
    std::string out = "psynet:" + std::to_string(id.online_id) + ":";
    append_byte_list(out, id.unknown1);
    return out;
  }
  std::string operator()(const trovine::pid::SplitScreen& id) const { return "splitscreen:" + std::to_string(id.id); }
  std::string operator()(const trovine::pid::Steam& id) const { return "steam:" + std::to_string(id.id); }
  std::string operator()(const trovine::SwitchId& id) const {
    std::string out = "switch:" + std::to_string(id.online_id) + ":";
    append_byte_list(out, id.unknown1);
    return out;
  }
  std::string operator()(const trovine::pid::Xbox& id) const { return "xbox:" + std::to_string(id.id); }
  std::string operator()(const trovine::pid::QQ& id) const { return "qq:" + std::to_string(id.id); }
  std::string operator()(const trovine::pid::Epic& id) const { return "epic:" + id.id; }
};

bool keyed_pair_less(const std::pair<std::string, std::size_t>& a, const std::pair<std::string, std::size_t>& b) {
  // std::string compares as unsigned bytes (char_traits<char>::compare is
  // memcmp-like), a prefix first.
  const int c = a.first.compare(b.first);
  if (c != 0) return c < 0;
  // The index settles equal keys. With distinct indices no two pairs compare equal, so the result
  // is fully determined even though std::sort is not stable.
  return a.second < b.second;
}

}  // namespace

// The split-screen suffix is appended last, after the whole platform text.
std::string player_platform_key_text(const trovine::PlayerId& player) {
  return std::visit(PlatformKeyText{}, player.variant()) + trovine::split_screen_suffix(player.split_screen_index);
}

// Short lists use insertion sort and longer ones std::sort. Both use the same comparison, so for
// distinct indices the choice does not affect the resulting order.
void sort_keyed_index_pairs(std::vector<std::pair<std::string, std::size_t>>& pairs) {
  constexpr std::size_t kInsertionSortMax = 20;
  if (pairs.size() > kInsertionSortMax) {
    std::sort(pairs.begin(), pairs.end(), keyed_pair_less);
    return;
  }
  for (std::size_t i = 1; i < pairs.size(); ++i) {
    // Everything before i is already sorted, and the new pair is swapped down until its left
    // neighbour is not greater: c, a, b becomes a, c, b and then a, b, c.
    for (std::size_t j = i; j > 0 && keyed_pair_less(pairs[j], pairs[j - 1]); --j) std::swap(pairs[j], pairs[j - 1]);
  }
}

// Each call resumes where the last one stopped and returns null once the map is exhausted. The
// pointer refers to the map's own entry, so the map must not be changed while the result is in
// use.
const std::pair<const trovine::PlayerId, CorePlayerStats>* TeamPlayerStatsWalk::next_player_stats_of_team() {
  while (it_ != end_) {
    const auto& entry = *it_;
    // Advances before the test, so the next call does not return the same entry again.
    ++it_;
    const auto team = teams_.find(entry.first);
    // A player with no known team is skipped for both teams.
    if (team != teams_.end() && team->second == team_) return &entry;
  }
  return nullptr;
}

// Combines only the scoreboard, timing, build-up and air-time figures of the team's players. A
// team without players yields a default record.
CoreTeamStats core_team_stats_from_players(const PlayerMap<CorePlayerStats>& players,
                                           const PlayerMap<bool>& player_teams, bool team_is_team_0) {
  using Entry = std::pair<const trovine::PlayerId, CorePlayerStats>;
  std::vector<const Entry*> gathered;
  TeamPlayerStatsWalk walk(players, player_teams, team_is_team_0);
  while (const Entry* entry = walk.next_player_stats_of_team()) gathered.push_back(entry);

  // A single player needs no ordering, so the building of keys is skipped.
  if (gathered.size() >= 2) {
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(gathered.size());
    // Each key carries its index in gathered, which leads back to the entry once the keys are
    // sorted.
    for (std::size_t i = 0; i < gathered.size(); ++i) keys.emplace_back(player_platform_key_text(gathered[i]->first), i);
    sort_keyed_index_pairs(keys);
    std::vector<const Entry*> ordered;
    ordered.reserve(gathered.size());
    for (const auto& key : keys) ordered.push_back(gathered[key.second]);
    gathered = std::move(ordered);
  }

  CoreTeamStats team;
  for (const Entry* entry : gathered) {
    const CorePlayerStats& p = entry->second;
    team.score = saturating_add_i32(team.score, p.score);
    team.goals = saturating_add_i32(team.goals, p.goals);
    team.assists = saturating_add_i32(team.assists, p.assists);
    team.saves = saturating_add_i32(team.saves, p.saves);
    team.shots = saturating_add_i32(team.shots, p.shots);
    GoalTimingCounts& t = team.goal_timing;
    t.kickoff_goal_count = saturating_add_u32(t.kickoff_goal_count, p.goal_timing.kickoff_goal_count);
    t.short_goal_count = saturating_add_u32(t.short_goal_count, p.goal_timing.short_goal_count);
    t.medium_goal_count = saturating_add_u32(t.medium_goal_count, p.goal_timing.medium_goal_count);
    t.long_goal_count = saturating_add_u32(t.long_goal_count, p.goal_timing.long_goal_count);
    append_sorted(t.goal_times, p.goal_timing.goal_times);
    GoalBuildupCounts& b = team.goal_buildup;
    b.counter_attack_goal_count = saturating_add_u32(b.counter_attack_goal_count, p.goal_buildup.counter_attack_goal_count);
    b.sustained_pressure_goal_count =
        saturating_add_u32(b.sustained_pressure_goal_count, p.goal_buildup.sustained_pressure_goal_count);
    b.other_buildup_goal_count = saturating_add_u32(b.other_buildup_goal_count, p.goal_buildup.other_buildup_goal_count);
    GoalAirTimeStats& a = team.goal_air_time;
    a.goal_ball_air_time_sample_count =
        saturating_add_u32(a.goal_ball_air_time_sample_count, p.goal_air_time.goal_ball_air_time_sample_count);
    // Float addition rounds differently in a different order, so the fixed player order keeps this
    // sum repeatable.
    a.cumulative_goal_ball_air_time += p.goal_air_time.cumulative_goal_ball_air_time;
    // The last player in key order who has a value supplies it, not the most recent goal: "epic:a"
    // with 1.5 followed by "steam:9" with 0.8 gives 0.8. Players without a value leave the earlier
    // one in place.
    if (p.goal_air_time.last_goal_ball_air_time) a.last_goal_ball_air_time = p.goal_air_time.last_goal_ball_air_time;
    append_sorted(a.goal_ball_air_times, p.goal_air_time.goal_ball_air_times);
  }
  return team;
}

}  // namespace lumen_tally
