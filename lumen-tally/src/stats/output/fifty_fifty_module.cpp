// The fifty-fifty group's builders and the fifty_fifty module's JSON.

#include "lumen_tally/stats/output/fifty_fifty_module.hpp"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include <nlohmann/json.hpp>

#include "stats/calculators/fifty_fifty_state.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"

namespace lumen_tally {

namespace {

// These keys serve both to label an event and to read its counts back. A different spelling on one
// side would not fail; count_with would just return 0.
constexpr std::string_view kPhase = "phase";
constexpr std::string_view kWinningTeam = "winning_team";
constexpr std::string_view kPossessionAfter = "possession_after";
constexpr std::string_view kOutcome = "outcome";

std::string_view phase_text(const FiftyFiftyEvent& e) { return e.is_kickoff ? "kickoff" : "open_play"; }
// Used for the winner and for the possession after the challenge alike; an absent team becomes a
// label value of its own, so such events are still counted.
std::string_view team_text(std::optional<bool> team_is_zero) {
  if (!team_is_zero) return "neutral";
  return *team_is_zero ? "team_zero" : "team_one";
}
std::string_view dodge_text(bool dodge) { return dodge ? "dodge" : "no_dodge"; }
// From one side: "win"/"loss" (or "self"/"opponent"), "neutral" when absent.
std::string_view side_text(std::optional<bool> team_is_zero, bool is_team_zero, std::string_view same,
                           std::string_view other) {
  if (!team_is_zero) return "neutral";
  // Equality covers both sides: with team one as the winner (false), a team one player (false)
  // gets `same`, and a team zero player (true) gets `other`.
  return *team_is_zero == is_team_zero ? same : other;
}

// The summed counts of the entries holding every one of the labels.
std::uint32_t count_with(const LabeledCounts& counts, std::initializer_list<StatLabel> wanted) {
  std::uint32_t total = 0;
  for (const LabeledCountEntry& entry : counts.entries) {
    // all_of is true for an empty list, so count_with(c, {}) matches each entry and returns the
    // total number of events.
    const bool all = std::all_of(wanted.begin(), wanted.end(), [&](const StatLabel& w) {
      // Looks for the whole label, not just its value: "team_zero" occurs under both winning_team
      // and possession_after, and the two must not be mixed up.
      return std::find(entry.labels.begin(), entry.labels.end(), w) != entry.labels.end();
    });
    if (all) total += entry.count;
  }
  return total;
}

// Only the kickoff side gets totals of its own; open play is what remains, for example count minus
// kickoff_count.
constexpr StatLabel kKickoff{kPhase, "kickoff"};

}  // namespace

// Adds the event to the labelled list, then rebuilds each plain count from that list, so a count
// set by hand is lost at the next event. Example: a kickoff won by team zero with neutral
// possession afterwards raises count, team_zero_wins and neutral_possession_after_count by 1, and
// likewise the three kickoff counterparts.
void fifty_fifty_group_add_event(FiftyFiftyGroup& group, const FiftyFiftyEvent& event) {
  FiftyFiftyStats& s = group.stats;
  // Must come before the counts are read, or they would miss this event. The two dodge labels are
  // kept in the list but enter none of the totals below.
  labeled_counts_increment(s.labeled_event_counts,
                           {{kPhase, phase_text(event)},
                            {kWinningTeam, team_text(event.winning_team_is_team_0)},
                            {kPossessionAfter, team_text(event.possession_team_is_team_0)},
                            {"team_zero_dodge_state", dodge_text(event.team_zero_dodge_contact)},
                            {"team_one_dodge_state", dodge_text(event.team_one_dodge_contact)}});
  const LabeledCounts& c = s.labeled_event_counts;
  const StatLabel win_zero{kWinningTeam, "team_zero"}, win_one{kWinningTeam, "team_one"},
      win_none{kWinningTeam, "neutral"};
  const StatLabel pos_zero{kPossessionAfter, "team_zero"}, pos_one{kPossessionAfter, "team_one"},
      pos_none{kPossessionAfter, "neutral"};
  // An event carries exactly one of the three winning_team values, so this total equals team zero
  // wins plus team one wins plus neutral outcomes. The same holds for the three possession counts.
  s.count = count_with(c, {});
  s.team_zero_wins = count_with(c, {win_zero});
  s.team_one_wins = count_with(c, {win_one});
  s.neutral_outcomes = count_with(c, {win_none});
  s.kickoff_count = count_with(c, {kKickoff});
  s.kickoff_team_zero_wins = count_with(c, {kKickoff, win_zero});
  s.kickoff_team_one_wins = count_with(c, {kKickoff, win_one});
  s.kickoff_neutral_outcomes = count_with(c, {kKickoff, win_none});
  s.team_zero_possession_after_count = count_with(c, {pos_zero});
  s.team_one_possession_after_count = count_with(c, {pos_one});
  s.neutral_possession_after_count = count_with(c, {pos_none});
  s.kickoff_team_zero_possession_after_count = count_with(c, {kKickoff, pos_zero});
  s.kickoff_team_one_possession_after_count = count_with(c, {kKickoff, pos_one});
  s.kickoff_neutral_possession_after_count = count_with(c, {kKickoff, pos_none});
  // Each known player gets the same event seen from their own side, so one event can change two
  // player records. A missing player does not affect the group's counts above.
  if (event.team_zero_player) fifty_fifty_player_add_event(group.players[*event.team_zero_player], true, event);
  if (event.team_one_player) fifty_fifty_player_add_event(group.players[*event.team_one_player], false, event);
}

// The caller says which side the player is on; nothing here checks it against the event. Example:
// if team one wins but team zero has the ball afterwards, the team zero player is labelled "loss"
// and "self", the team one player "win" and "opponent".
void fifty_fifty_player_add_event(FiftyFiftyPlayerStats& r, bool is_team_zero, const FiftyFiftyEvent& event) {
  const bool dodge = is_team_zero ? event.team_zero_dodge_contact : event.team_one_dodge_contact;
  labeled_counts_increment(
      r.labeled_event_counts,
      {{kPhase, phase_text(event)},
       {kOutcome, side_text(event.winning_team_is_team_0, is_team_zero, "win", "loss")},
       {kPossessionAfter, side_text(event.possession_team_is_team_0, is_team_zero, "self", "opponent")},
       {"dodge_state", dodge_text(dodge)}});
  const LabeledCounts& c = r.labeled_event_counts;
  const StatLabel win{kOutcome, "win"}, loss{kOutcome, "loss"}, neutral{kOutcome, "neutral"};
  // Only "self" gets a total. Count minus possession_after_count gives the opponent's and the
  // neutral cases together; telling them apart takes the labelled list.
  const StatLabel self{kPossessionAfter, "self"};
  r.count = count_with(c, {});
  r.wins = count_with(c, {win});
  r.losses = count_with(c, {loss});
  r.neutral_outcomes = count_with(c, {neutral});
  r.kickoff_count = count_with(c, {kKickoff});
  r.kickoff_wins = count_with(c, {kKickoff, win});
  r.kickoff_losses = count_with(c, {kKickoff, loss});
  r.kickoff_neutral_outcomes = count_with(c, {kKickoff, neutral});
  r.possession_after_count = count_with(c, {self});
  r.kickoff_possession_after_count = count_with(c, {kKickoff, self});
}

// Recasts the shared record from one team's point of view without changing it. Example: with 3
// wins for team zero, 2 for team one and 1 neutral, team zero's view has 3 wins and 2 losses, team
// one's has 2 wins and 3 losses, and both have count 6 and 1 neutral outcome.
FiftyFiftyTeamView fifty_fifty_team_view(const FiftyFiftyStats& s, bool team_zero) noexcept {
  // The own team's member of a pair, then the opponent's.
  const auto own = [team_zero](std::uint32_t zero, std::uint32_t one) { return team_zero ? zero : one; };
  const auto other = [team_zero](std::uint32_t zero, std::uint32_t one) { return team_zero ? one : zero; };
  FiftyFiftyTeamView v;
  v.count = s.count;
  v.wins = own(s.team_zero_wins, s.team_one_wins);
  v.losses = other(s.team_zero_wins, s.team_one_wins);
  v.neutral_outcomes = s.neutral_outcomes;
  v.kickoff_count = s.kickoff_count;
  v.kickoff_wins = own(s.kickoff_team_zero_wins, s.kickoff_team_one_wins);
  v.kickoff_losses = other(s.kickoff_team_zero_wins, s.kickoff_team_one_wins);
  v.kickoff_neutral_outcomes = s.kickoff_neutral_outcomes;
  v.possession_after_count = own(s.team_zero_possession_after_count, s.team_one_possession_after_count);
  v.opponent_possession_after_count = other(s.team_zero_possession_after_count, s.team_one_possession_after_count);
  v.neutral_possession_after_count = s.neutral_possession_after_count;
  v.kickoff_possession_after_count =
      own(s.kickoff_team_zero_possession_after_count, s.kickoff_team_one_possession_after_count);
  v.kickoff_opponent_possession_after_count =
      other(s.kickoff_team_zero_possession_after_count, s.kickoff_team_one_possession_after_count);
  v.kickoff_neutral_possession_after_count = s.kickoff_neutral_possession_after_count;
  return v;
}

Json fifty_fifty_event_to_json(const FiftyFiftyEvent& e) {
  Json o = Json::object();
  write_float_field(o, "start_time", e.start_time);
  write_frame_field(o, "start_frame", e.start_frame);
  write_float_field(o, "resolve_time", e.resolve_time);
  write_frame_field(o, "resolve_frame", e.resolve_frame);
  write_flag_field(o, "is_kickoff", e.is_kickoff);
  write_opt_player_id_field(o, "team_zero_player", e.team_zero_player);
  write_opt_player_id_field(o, "team_one_player", e.team_one_player);
  write_opt_float_field(o, "team_zero_touch_time", e.team_zero_touch_time);
  write_opt_frame_field(o, "team_zero_touch_frame", e.team_zero_touch_frame);
  write_flag_field(o, "team_zero_dodge_contact", e.team_zero_dodge_contact);
  write_opt_float_field(o, "team_one_touch_time", e.team_one_touch_time);
  write_opt_frame_field(o, "team_one_touch_frame", e.team_one_touch_frame);
  write_flag_field(o, "team_one_dodge_contact", e.team_one_dodge_contact);
  write_vector_field(o, "team_zero_position", e.team_zero_position);
  write_vector_field(o, "team_one_position", e.team_one_position);
  write_vector_field(o, "midpoint", e.midpoint);
  write_vector_field(o, "plane_normal", e.plane_normal);
  // The optional team flags go out as they are; the "neutral" text exists only in the labels.
  write_opt_flag_field(o, "winning_team_is_team_0", e.winning_team_is_team_0);
  write_opt_flag_field(o, "possession_team_is_team_0", e.possession_team_is_team_0);
  return o;
}

std::vector<PlayerEntry<FiftyFiftyPlayerStats>> sorted_fifty_fifty_player_stats(
    const PlayerMap<FiftyFiftyPlayerStats>& players) {
  return sorted_player_entries(players);
}

namespace {
// Shared by the frame and the module object, so a change here alters both. There is one "stats"
// record for the two teams together, not one per team.
void write_fifty_fifty_records(Json& object, const std::vector<PlayerEntry<FiftyFiftyPlayerStats>>& players,
                               const FiftyFiftyStats& stats) {
  write_record_field(object, "stats", stats);
  write_record_player_stats(object, players);
}
}  // namespace

Result<Json> fifty_fifty_frame_stats_json(const FiftyFiftyGroup& group) {
  // Lives in this function because the callback below captures it by reference.
  const std::vector<PlayerEntry<FiftyFiftyPlayerStats>> players = sorted_fifty_fifty_player_stats(group.players);
  return to_stats_json([&](Json& frame) { write_fifty_fifty_records(frame, players, group.stats); });
}

// Does not sort: the entries are written in the order given, so the caller should pass the result
// of sorted_fifty_fifty_player_stats to get player order.
Result<Json> fifty_fifty_module_json(const std::vector<PlayerEntry<FiftyFiftyPlayerStats>>& players,
                                     const FiftyFiftyStats& stats, std::span<const FiftyFiftyEvent> events) {
  return to_stats_json([&](Json& module) {
    write_fifty_fifty_records(module, players, stats);
    Json list = Json::array();
    list.get_ref<Json::array_t&>().reserve(events.size());
    for (const FiftyFiftyEvent& event : events) list.push_back(fifty_fifty_event_to_json(event));
    // The list is handed over by move to spare a copy of the events and must not be used
    // afterwards.
    write_value_field(module, "events", std::move(list));
  });
}

}  // namespace lumen_tally
