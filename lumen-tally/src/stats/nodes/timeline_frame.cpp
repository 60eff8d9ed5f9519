/*
 * Copies folded module records into the per-team and per-player frames of a timeline snapshot. The
 * two fill functions write into frames the caller owns and take records that are already made, so
 * one set of records can serve both teams and all players. The two build functions are the
 * self-contained route: they look the sources up in a context, make the records, and pass them to
 * the same fill functions. Compile-time tables, filtered from the module list by flag, name the
 * components of each kind of frame.
 */
#include "stats/nodes/timeline_frame.hpp"

#include <array>
#include <cstddef>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/core_scoreboard.hpp"
#include "lumen_tally/stats/module_list.hpp"
#include "stats/nodes/module_stats.hpp"

namespace lumen_tally {

namespace {

// The modules whose records the timeline frames copy, by the module list's
// flag, in registry order.
template <unsigned kFlag>
constexpr std::size_t count_components() {
  // Counted in a pass of its own because the array below needs its length as a constant.
  std::size_t n = 0;
  for (const StatsModuleInfo& module : kStatsModules) n += (module.flags & kFlag) != 0 ? 1 : 0;
  return n;
}

template <unsigned kFlag>
constexpr std::array<TimelineComponent, count_components<kFlag>()> components() {
  // The length comes from the same flag test as the loop, so every slot is filled and n never
  // passes the end. The two tests must change together.
  std::array<TimelineComponent, count_components<kFlag>()> out{};
  std::size_t n = 0;
  for (const StatsModuleInfo& module : kStatsModules) {
    if ((module.flags & kFlag) != 0) out[n++] = {module.name, true};
  }
  return out;
}

constexpr auto kTeamComponents = components<kTeamTimeline>();
constexpr auto kPlayerComponents = components<kPlayerTimeline>();

// The player's record of a per-player map, or null.
template <class Map>
const typename Map::mapped_type* find_record(const Map& map, const trovine::PlayerId& player) {
  // The result points into the map, so it holds only while that entry stays in place; copy_record
  // uses it at once.
  const auto found = map.find(player);
  return found != map.end() ? &found->second : nullptr;
}

bool listed_in(const std::vector<PlayerInfo>& team, const trovine::PlayerId& player) {
  for (const PlayerInfo& info : team) {
    if (info.remote_id == player) return true;
  }
  return false;
}

// The found record, or the type's default. Assigning into the existing
// record keeps its list storage.
template <class Record>
void copy_record(Record& out, const Record* found) {
  // One shared default per record type. Assigning it when nothing was found matters because frames
  // are reused: skipping the assignment would leave the values of an earlier snapshot, or of
  // another player who held this slot.
  static const Record kDefault{};
  out = found != nullptr ? *found : kDefault;
}

// The player's record of the map (or the default) into `out`.
template <class Record, class Map>
void copy_player_record(Record& out, const Map& map, const trovine::PlayerId& player) {
  copy_record(out, find_record(map, player));
}

// `in_team_zero`: the player is one of the metadata's team_zero list (a
// team_one player is looked for there).
void fill_player(TimelinePlayerFrame& out, const PlayerInfo& info, const ModuleRecords& records,
                 const ReplayMeta& meta, bool in_team_zero) {
  const trovine::PlayerId& id = info.remote_id;
  out.player_id = id;
  out.name = info.name;
  // A player from the team-zero list passes true and skips the search. A player from the team-one
  // list is still marked team zero if the same id is in both lists, so such an id yields two
  // frames, both with is_team_0 set.
  out.is_team_0 = in_team_zero || listed_in(meta.team_zero, id);
  // From here on each line overwrites one record whether or not the player has an entry, so a
  // field added to the frame needs its own line or it keeps old contents on reuse.
  copy_player_record(out.core, records.core_players, id);
  copy_player_record(out.backboard, records.backboard.players, id);
  copy_player_record(out.ceiling_shot, records.ceiling_shot.players, id);
  copy_player_record(out.wall_aerial, records.wall_aerial.players, id);
  copy_player_record(out.wall_aerial_shot, records.wall_aerial_shot.players, id);
  copy_player_record(out.double_tap, records.double_tap.players, id);
  copy_player_record(out.one_timer, records.one_timer.players, id);
  copy_player_record(out.pass, records.pass.players, id);
  // Carries and air dribbles are two separate maps inside the one ball_carry group, so both this
  // line and the next read from it.
  copy_player_record(out.ball_carry, records.ball_carry.carry_players, id);
  copy_player_record(out.air_dribble, records.ball_carry.air_dribble_players, id);
  copy_player_record(out.half_volley, records.half_volley.players, id);
  copy_player_record(out.touch, records.touch.players, id);
  copy_player_record(out.fifty_fifty, records.fifty_fifty.players, id);
  copy_player_record(out.kickoff, records.kickoff.players, id);
  copy_player_record(out.whiff, records.whiff.players, id);
  copy_player_record(out.flick, records.flick.players, id);
  copy_player_record(out.dodge_reset, records.dodge_reset.players, id);
  copy_player_record(out.flip_reset, records.flip_reset.players, id);
  copy_player_record(out.boost, records.boost.player_stats, id);
  copy_player_record(out.controlled_play, records.controlled_play.players, id);
  copy_player_record(out.bump, records.bump.players, id);
  copy_player_record(out.demo, records.demo.players, id);
  copy_player_record(out.positioning, records.positioning.players, id);
  copy_player_record(out.rotation, records.rotation.players, id);
  copy_player_record(out.speed_flip, records.speed_flip.players, id);
  copy_player_record(out.half_flip, records.half_flip.players, id);
  copy_player_record(out.wavedash, records.wavedash.players, id);
  copy_player_record(out.movement, records.movement.players, id);
  copy_player_record(out.powerslide, records.powerslide.players, id);
  copy_player_record(out.expected_goals, records.expected_goals.players, id);
}

}  // namespace

std::span<const TimelineComponent> timeline_team_components() noexcept { return kTeamComponents; }
std::span<const TimelineComponent> timeline_player_components() noexcept { return kPlayerComponents; }

void fill_timeline_team_frame(TimelineTeamFrame& out, const ModuleRecords& records, bool team_zero,
                              const CoreTeamStats& core) {
  // Each memo is local to this call and serves one view, so nothing held in it passes between
  // views or from one team's call to the other's.
  RelabelMemo possession_memo;
  RelabelMemo ball_half_memo;
  RelabelMemo ball_third_memo;
  // The core totals come in as an argument because callers derive them from the per-player core
  // records and the players' teams, while most other groups hold a ready record for each side.
  out.core = core;
  out.backboard = team_zero ? records.backboard.team_zero : records.backboard.team_one;
  out.double_tap = team_zero ? records.double_tap.team_zero : records.double_tap.team_one;
  out.one_timer = team_zero ? records.one_timer.team_zero : records.one_timer.team_one;
  out.pass = team_zero ? records.pass.team_zero : records.pass.team_one;
  out.ball_carry = team_zero ? records.ball_carry.carry_team_zero : records.ball_carry.carry_team_one;
  out.air_dribble = team_zero ? records.ball_carry.air_dribble_team_zero : records.ball_carry.air_dribble_team_one;
  out.half_volley = team_zero ? records.half_volley.team_zero : records.half_volley.team_one;
  // This group and the kickoff group keep one stats record for both sides, so the team's figures
  // are obtained through a view that is told which side to take.
  out.fifty_fifty = fifty_fifty_team_view(records.fifty_fifty.stats, team_zero);
  out.kickoff = kickoff_team_view(records.kickoff.stats, team_zero);
  out.boost = team_zero ? records.boost.team_zero : records.boost.team_one;
  out.bump = team_zero ? records.bump.team_zero : records.bump.team_one;
  out.demo = team_zero ? records.demo.team_zero : records.demo.team_one;
  out.controlled_play = team_zero ? records.controlled_play.team_zero : records.controlled_play.team_one;
  // This view and the two after it write into the frame's existing member instead of returning a
  // new value.
  possession_team_view_into(out.possession, records.possession, team_zero, possession_memo);
  ball_half_team_view_into(out.ball_half, records.ball_half, team_zero, ball_half_memo);
  ball_third_team_view_into(out.ball_third, records.ball_third, team_zero, ball_third_memo);
  out.rush = rush_team_view(records.rush, team_zero);
  out.territorial_pressure = territorial_pressure_team_view(records.territorial_pressure, team_zero);
  out.movement = team_zero ? records.movement.team_zero : records.movement.team_one;
  out.powerslide = team_zero ? records.powerslide.team_zero : records.powerslide.team_one;
  out.positioning = team_zero ? records.positioning.team_zero : records.positioning.team_one;
  out.rotation = team_zero ? records.rotation.team_zero : records.rotation.team_one;
  out.expected_goals = team_zero ? records.expected_goals.team_zero : records.expected_goals.team_one;
}

void fill_timeline_player_frames(std::vector<TimelinePlayerFrame>& out, const ModuleRecords& records,
                                 const ReplayMeta& meta) {
  // Resizing keeps the frames already there, so their storage is reused when the list is filled
  // again. Every remaining slot is overwritten below, and surplus ones are dropped: going from 3
  // and 3 players to 2 and 3 leaves 5 frames.
  out.resize(meta.team_zero.size() + meta.team_one.size());
  std::size_t i = 0;
  for (const PlayerInfo& info : meta.team_zero) {
    fill_player(out[i], info, records, meta, true);
    ++i;
  }
  // The index carries on from the first loop, so team-one players follow team zero: with 3 players
  // in team zero, the first team-one player lands at index 3.
  for (const PlayerInfo& info : meta.team_one) {
    fill_player(out[i], info, records, meta, false);
    ++i;
  }
}

TimelineTeamFrame build_timeline_team_frame(const AnalysisContext& context, bool team_zero) {
  // The records are made anew on each call, so building both teams this way does the work twice. A
  // caller needing both can make the records once and use fill_timeline_team_frame for each side.
  const ModuleRecords p = module_records(module_stats_sources(context));
  TimelineTeamFrame out;
  fill_timeline_team_frame(out, p, team_zero, core_team_stats_from_players(p.core_players, p.player_teams, team_zero));
  return out;
}

std::vector<TimelinePlayerFrame> build_timeline_player_frames(const AnalysisContext& context, const ReplayMeta& meta) {
  // No player, no records to make.
  if (meta.team_zero.empty() && meta.team_one.empty()) return {};
  std::vector<TimelinePlayerFrame> out;
  // The temporary records last until this call returns, which is long enough because the fill
  // assigns them into the frames by value.
  fill_timeline_player_frames(out, module_records(module_stats_sources(context)), meta);
  return out;
}

}  // namespace lumen_tally
