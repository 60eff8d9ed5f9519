#include "lumen_tally/stats/nodes/timeline_frame.hpp"

#include <array>
#include <cstddef>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/calculators/core_scoreboard.hpp"
#include "lumen_tally/stats/module_list.hpp"
#include "lumen_tally/stats/nodes/stats_projection.hpp"

namespace lumen_tally {

namespace {

// The modules whose records the timeline frames copy, by the module list's
// flag, in registry order.
template <unsigned kFlag>
constexpr std::size_t count_components() {
  std::size_t n = 0;
  for (const StatsModuleInfo& module : kStatsModules) n += (module.flags & kFlag) != 0 ? 1 : 0;
  return n;
}

template <unsigned kFlag>
constexpr std::array<TimelineComponent, count_components<kFlag>()> components() {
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
void fill_player(TimelinePlayerFrame& out, const PlayerInfo& info, const StatsProjectionState& projection,
                 const ReplayMeta& meta, bool in_team_zero) {
  const trovine::PlayerId& id = info.remote_id;
  out.player_id = id;
  out.name = info.name;
  out.is_team_0 = in_team_zero || listed_in(meta.team_zero, id);
  copy_player_record(out.core, projection.core_players, id);
  copy_player_record(out.backboard, projection.backboard.players, id);
  copy_player_record(out.ceiling_shot, projection.ceiling_shot.players, id);
  copy_player_record(out.wall_aerial, projection.wall_aerial.players, id);
  copy_player_record(out.wall_aerial_shot, projection.wall_aerial_shot.players, id);
  copy_player_record(out.double_tap, projection.double_tap.players, id);
  copy_player_record(out.one_timer, projection.one_timer.players, id);
  copy_player_record(out.pass, projection.pass.players, id);
  copy_player_record(out.ball_carry, projection.ball_carry.carry_players, id);
  copy_player_record(out.air_dribble, projection.ball_carry.air_dribble_players, id);
  copy_player_record(out.half_volley, projection.half_volley.players, id);
  copy_player_record(out.touch, projection.touch.players, id);
  copy_player_record(out.fifty_fifty, projection.fifty_fifty.players, id);
  copy_player_record(out.kickoff, projection.kickoff.players, id);
  copy_player_record(out.whiff, projection.whiff.players, id);
  copy_player_record(out.flick, projection.flick.players, id);
  copy_player_record(out.dodge_reset, projection.dodge_reset.players, id);
  copy_player_record(out.flip_reset, projection.flip_reset.players, id);
  copy_player_record(out.boost, projection.boost.player_stats, id);
  copy_player_record(out.controlled_play, projection.controlled_play.players, id);
  copy_player_record(out.bump, projection.bump.players, id);
  copy_player_record(out.demo, projection.demo.players, id);
  copy_player_record(out.positioning, projection.positioning.players, id);
  copy_player_record(out.rotation, projection.rotation.players, id);
  copy_player_record(out.speed_flip, projection.speed_flip.players, id);
  copy_player_record(out.half_flip, projection.half_flip.players, id);
  copy_player_record(out.wavedash, projection.wavedash.players, id);
  copy_player_record(out.movement, projection.movement.players, id);
  copy_player_record(out.powerslide, projection.powerslide.players, id);
  copy_player_record(out.expected_goals, projection.expected_goals.players, id);
}

void fill_players(std::vector<TimelinePlayerFrame>& out, const StatsProjectionState& projection,
                  const ReplayMeta& meta) {
  out.resize(meta.team_zero.size() + meta.team_one.size());
  std::size_t i = 0;
  for (const PlayerInfo& info : meta.team_zero) {
    fill_player(out[i], info, projection, meta, true);
    ++i;
  }
  for (const PlayerInfo& info : meta.team_one) {
    fill_player(out[i], info, projection, meta, false);
    ++i;
  }
}

}  // namespace

std::span<const TimelineComponent> timeline_team_components() noexcept { return kTeamComponents; }
std::span<const TimelineComponent> timeline_player_components() noexcept { return kPlayerComponents; }

void fill_timeline_team_frame(TimelineTeamFrame& out, const StatsProjectionState& projection, bool team_zero,
                              const CoreTeamStats& core) {
  RelabelMemo possession_memo;
  RelabelMemo ball_half_memo;
  RelabelMemo ball_third_memo;
  out.core = core;
  out.backboard = team_zero ? projection.backboard.team_zero : projection.backboard.team_one;
  out.double_tap = team_zero ? projection.double_tap.team_zero : projection.double_tap.team_one;
  out.one_timer = team_zero ? projection.one_timer.team_zero : projection.one_timer.team_one;
  out.pass = team_zero ? projection.pass.team_zero : projection.pass.team_one;
  out.ball_carry = team_zero ? projection.ball_carry.carry_team_zero : projection.ball_carry.carry_team_one;
  out.air_dribble = team_zero ? projection.ball_carry.air_dribble_team_zero : projection.ball_carry.air_dribble_team_one;
  out.half_volley = team_zero ? projection.half_volley.team_zero : projection.half_volley.team_one;
  out.fifty_fifty = fifty_fifty_team_view(projection.fifty_fifty.stats, team_zero);
  out.kickoff = kickoff_team_view(projection.kickoff.stats, team_zero);
  out.boost = team_zero ? projection.boost.team_zero : projection.boost.team_one;
  out.bump = team_zero ? projection.bump.team_zero : projection.bump.team_one;
  out.demo = team_zero ? projection.demo.team_zero : projection.demo.team_one;
  out.controlled_play = team_zero ? projection.controlled_play.team_zero : projection.controlled_play.team_one;
  possession_team_view_into(out.possession, projection.possession, team_zero, possession_memo);
  ball_half_team_view_into(out.ball_half, projection.ball_half, team_zero, ball_half_memo);
  ball_third_team_view_into(out.ball_third, projection.ball_third, team_zero, ball_third_memo);
  out.rush = rush_team_view(projection.rush, team_zero);
  out.territorial_pressure = territorial_pressure_team_view(projection.territorial_pressure, team_zero);
  out.movement = team_zero ? projection.movement.team_zero : projection.movement.team_one;
  out.powerslide = team_zero ? projection.powerslide.team_zero : projection.powerslide.team_one;
  out.positioning = team_zero ? projection.positioning.team_zero : projection.positioning.team_one;
  out.rotation = team_zero ? projection.rotation.team_zero : projection.rotation.team_one;
  out.expected_goals = team_zero ? projection.expected_goals.team_zero : projection.expected_goals.team_one;
}

void fill_timeline_player_frames(std::vector<TimelinePlayerFrame>& out, const StatsProjectionState& projection,
                                 const ReplayMeta& meta) {
  fill_players(out, projection, meta);
}

Result<TimelineTeamFrame> build_timeline_team_frame(const AnalysisContext& context, bool team_zero) {
  Result<const StatsProjectionState*> projection = get_state<StatsProjectionState>(context);
  if (!projection) return fail(std::move(projection.error()));
  const StatsProjectionState& p = **projection;
  TimelineTeamFrame out;
  fill_timeline_team_frame(out, p, team_zero, core_team_stats_from_players(p.core_players, p.player_teams, team_zero));
  return out;
}

Result<std::vector<TimelinePlayerFrame>> build_timeline_player_frames(const AnalysisContext& context,
                                                                      const ReplayMeta& meta) {
  // Each player's records are looked up in the projection; no player, no lookup.
  if (meta.team_zero.empty() && meta.team_one.empty()) return std::vector<TimelinePlayerFrame>{};
  Result<const StatsProjectionState*> projection = get_state<StatsProjectionState>(context);
  if (!projection) return fail(std::move(projection.error()));
  std::vector<TimelinePlayerFrame> out;
  fill_timeline_player_frames(out, **projection, meta);
  return out;
}

}  // namespace lumen_tally
