#include "lumen_tally/stats/nodes/timeline_frame.hpp"

#include <array>
#include <cstddef>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/nodes/mechanic_groups.hpp"

namespace lumen_tally {

namespace {

// The team components in the order they are taken; a module turns live when
// its records are in the projection and its member and copy step are here.
constexpr std::array<TimelineComponent, 24> kTeamComponents{{
    {"core", true},
    {"backboard", true},
    {"double_tap", true},
    {"one_timer", true},
    {"pass", true},
    {"ball_carry", true},
    {"air_dribble", true},
    {"controlled_play", true},
    {"boost", true},
    {"movement", true},
    {"bump", true},
    {"demo", true},
    {"half_volley", true},
    {"powerslide", true},
    {"positioning", true},
    {"rotation", true},
    {"expected_goals", true},
    {"possession", true},
    {"ball_half", true},
    {"ball_third", true},
    {"fifty_fifty", true},
    {"kickoff", true},
    {"rush", true},
    {"territorial_pressure", true},
}};

constexpr std::array<TimelineComponent, 30> kPlayerComponents{{
    {"core", true},
    {"backboard", true},
    {"ceiling_shot", true},
    {"wall_aerial", true},
    {"wall_aerial_shot", true},
    {"double_tap", true},
    {"one_timer", true},
    {"pass", true},
    {"fifty_fifty", true},
    {"kickoff", true},
    {"speed_flip", true},
    {"half_flip", true},
    {"wavedash", true},
    {"touch", true},
    {"whiff", true},
    {"flick", true},
    {"dodge_reset", true},
    {"flip_reset", true},
    {"ball_carry", true},
    {"controlled_play", true},
    {"air_dribble", true},
    {"boost", true},
    {"bump", true},
    {"half_volley", true},
    {"movement", true},
    {"positioning", true},
    {"rotation", true},
    {"powerslide", true},
    {"demo", true},
    {"expected_goals", true},
}};

static_assert(kPlayerComponents.size() == TimelineRecordCache::kSlotsPerPlayer,
              "fill_player reads one map per player component");

// The player's record of a per-player map, or null: looked up every time.
struct DirectLookup {
  template <class Map>
  const typename Map::mapped_type* operator()(const Map& map, const trovine::PlayerId& player) const {
    const auto found = map.find(player);
    return found != map.end() ? &found->second : nullptr;
  }
};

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

// A record of a map whose changes the projection counts (core_changes).
template <class Record, class Map>
void copy_counted_record(Record& out, DirectLookup lookup, const Map& map, const trovine::PlayerId& player,
                         std::uint64_t) {
  copy_record(out, lookup(map, player));
}

template <class Record, class Map>
void copy_counted_record(Record& out, TimelineRecordCache::PlayerLookup& lookup, const Map& map,
                         const trovine::PlayerId& player, std::uint64_t changes) {
  lookup.copy_counted(out, map, player, changes);
}

// A record of a group made anew at each read of the projection
// (compute_folded_groups): its places do not outlast the read, so it is
// looked up every time.
template <class Record, class Map>
void copy_folded_record(Record& out, const Map& map, const trovine::PlayerId& player) {
  copy_record(out, DirectLookup{}(map, player));
}

// A record of a map that only gains entries between removals.
template <class Record, class Map>
void copy_found_record(Record& out, DirectLookup lookup, const Map& map, const trovine::PlayerId& player) {
  copy_record(out, lookup(map, player));
}

template <class Record, class Map>
void copy_found_record(Record& out, TimelineRecordCache::PlayerLookup& lookup, const Map& map,
                       const trovine::PlayerId& player) {
  lookup.copy(out, map, player);
}

void copy_touch_record(TouchStats& out, DirectLookup lookup, const StatsProjectionState& projection,
                       const trovine::PlayerId& player) {
  copy_record(out, lookup(projection.touch.players, player));
}

void copy_touch_record(TouchStats& out, TimelineRecordCache::PlayerLookup& lookup,
                       const StatsProjectionState& projection, const trovine::PlayerId& player) {
  lookup.copy_touch(out, projection.touch.players, player, projection.touch_recounts);
}

// A touch record's members other than its labelled lists (the lists come
// last, after these).
void copy_touch_figures(TouchStats& out, const TouchStats& in) noexcept {
  out.touch_count = in.touch_count;
  out.control_touch_count = in.control_touch_count;
  out.medium_hit_count = in.medium_hit_count;
  out.hard_hit_count = in.hard_hit_count;
  out.aerial_touch_count = in.aerial_touch_count;
  out.high_aerial_touch_count = in.high_aerial_touch_count;
  out.wall_touch_count = in.wall_touch_count;
  out.first_touch_count = in.first_touch_count;
  out.is_last_touch = in.is_last_touch;
  out.last_touch_time = in.last_touch_time;
  out.last_touch_frame = in.last_touch_frame;
  out.time_since_last_touch = in.time_since_last_touch;
  out.frames_since_last_touch = in.frames_since_last_touch;
  out.last_ball_speed_change = in.last_ball_speed_change;
  out.max_ball_speed_change = in.max_ball_speed_change;
  out.cumulative_ball_speed_change = in.cumulative_ball_speed_change;
  out.total_ball_travel_distance = in.total_ball_travel_distance;
  out.total_ball_advance_distance = in.total_ball_advance_distance;
  out.total_ball_retreat_distance = in.total_ball_retreat_distance;
}
// The members copied above end where the lists begin: a member added before
// the lists moves them and stops the build here until it is copied too.
constexpr std::size_t kTouchFiguresEnd = offsetof(TouchStats, total_ball_retreat_distance) + sizeof(float);
static_assert(offsetof(TouchStats, labeled_touch_counts) ==
                  (kTouchFiguresEnd + alignof(LabeledCounts) - 1) / alignof(LabeledCounts) * alignof(LabeledCounts),
              "copy_touch_figures copies every member before the lists");
static_assert(sizeof(TouchStats) == offsetof(TouchStats, labeled_touch_counts) + 5 * sizeof(LabeledCounts),
              "the five labelled lists end TouchStats");

// `dst = src` for a labelled list assigned from the same source frame after
// frame: the entries are assigned in place, and a label list of the source's
// length (one to three labels) label by label, with no call out per entry.
void assign_labels(std::vector<StatLabel>& dst, const std::vector<StatLabel>& src) {
  if (dst.size() != src.size() || src.size() > 3) {
    dst = src;
    return;
  }
  switch (src.size()) {
    case 3:
      dst[2] = src[2];
      [[fallthrough]];
    case 2:
      dst[1] = src[1];
      [[fallthrough]];
    case 1:
      dst[0] = src[0];
      break;
    default:
      break;
  }
}

template <class Entry, class Value>
void assign_entries(std::vector<Entry>& dst, const std::vector<Entry>& src, Value Entry::*value) {
  if (dst.size() != src.size()) {
    dst = src;
    return;
  }
  for (std::size_t i = 0; i < src.size(); ++i) {
    assign_labels(dst[i].labels, src[i].labels);
    dst[i].*value = src[i].*value;
  }
}

void assign_labeled_counts(LabeledCounts& dst, const LabeledCounts& src) {
  assign_entries(dst.entries, src.entries, &LabeledCountEntry::count);
}

void assign_labeled_float_sums(LabeledFloatSums& dst, const LabeledFloatSums& src) {
  assign_entries(dst.entries, src.entries, &LabeledFloatSumEntry::value);
}

// A movement record's figures, then its list (assign_labeled_float_sums).
void assign_movement(MovementStats& out, const MovementStats& in) {
  movement_copy_figures(out, in);
  assign_labeled_float_sums(out.labeled_tracked_time, in.labeled_tracked_time);
}

// A touch record after a recount: its figures, then its lists.
void assign_touch(TouchStats& out, const TouchStats& in) {
  copy_touch_figures(out, in);
  assign_labeled_counts(out.labeled_touch_counts, in.labeled_touch_counts);
  assign_labeled_counts(out.labeled_action_counts, in.labeled_action_counts);
  assign_labeled_counts(out.labeled_possession_counts, in.labeled_possession_counts);
  assign_labeled_counts(out.touch_counts_by_role, in.touch_counts_by_role);
  assign_labeled_counts(out.touch_counts_by_play_depth, in.touch_counts_by_play_depth);
}

// The boost and movement records: made equal to their sources each
// evaluate, their maps may lose entries, so they are looked up every time.
void copy_boost_record(BoostStats& out, DirectLookup lookup, const StatsProjectionState& projection,
                       const trovine::PlayerId& player) {
  copy_record(out, lookup(projection.boost.player_stats, player));
}

void copy_boost_record(BoostStats& out, TimelineRecordCache::PlayerLookup& lookup,
                       const StatsProjectionState& projection, const trovine::PlayerId& player) {
  lookup.copy_boost(out, projection.boost.player_stats, player, projection.boost_resets);
}

void copy_movement_record(MovementStats& out, DirectLookup lookup, const StatsProjectionState& projection,
                          const trovine::PlayerId& player) {
  copy_record(out, lookup(projection.movement.players, player));
}

void copy_movement_record(MovementStats& out, TimelineRecordCache::PlayerLookup& lookup,
                          const StatsProjectionState& projection, const trovine::PlayerId& player) {
  lookup.copy_movement(out, projection.movement.players, player);
}

// `in_team_zero`: the player is one of the metadata's team_zero list (a
// team_one player is looked for there). `lookup` finds the player's record
// in each map, always in this order.
template <class Lookup>
void fill_player(TimelinePlayerFrame& out, const PlayerInfo& info, const StatsProjectionState& projection,
                 const ReplayMeta& meta, bool in_team_zero, Lookup&& lookup) {
  const trovine::PlayerId& id = info.remote_id;
  out.player_id = id;
  out.name = info.name;
  out.is_team_0 = in_team_zero || listed_in(meta.team_zero, id);
  copy_counted_record(out.core, lookup, projection.core_players, id, projection.core_changes);
  copy_found_record(out.backboard, lookup, projection.backboard.players, id);
  copy_found_record(out.ceiling_shot, lookup, projection.ceiling_shot.players, id);
  copy_found_record(out.wall_aerial, lookup, projection.wall_aerial.players, id);
  copy_found_record(out.wall_aerial_shot, lookup, projection.wall_aerial_shot.players, id);
  copy_found_record(out.double_tap, lookup, projection.double_tap.players, id);
  copy_found_record(out.one_timer, lookup, projection.one_timer.players, id);
  copy_found_record(out.pass, lookup, projection.pass.players, id);
  copy_folded_record(out.ball_carry, projection.ball_carry.carry_players, id);
  copy_folded_record(out.air_dribble, projection.ball_carry.air_dribble_players, id);
  copy_found_record(out.half_volley, lookup, projection.half_volley.players, id);
  copy_touch_record(out.touch, lookup, projection, id);
  copy_folded_record(out.fifty_fifty, projection.fifty_fifty.players, id);
  copy_folded_record(out.kickoff, projection.kickoff.players, id);
  copy_found_record(out.whiff, lookup, projection.whiff.players, id);
  copy_found_record(out.flick, lookup, projection.flick.players, id);
  copy_folded_record(out.dodge_reset, projection.dodge_reset.players, id);
  copy_folded_record(out.flip_reset, projection.flip_reset.players, id);
  copy_boost_record(out.boost, lookup, projection, id);
  copy_folded_record(out.controlled_play, projection.controlled_play.players, id);
  copy_folded_record(out.bump, projection.bump.players, id);
  copy_folded_record(out.demo, projection.demo.players, id);
  copy_found_record(out.positioning, lookup, projection.positioning.players, id);
  copy_found_record(out.rotation, lookup, projection.rotation.players, id);
  copy_found_record(out.speed_flip, lookup, projection.speed_flip.players, id);
  copy_found_record(out.half_flip, lookup, projection.half_flip.players, id);
  copy_found_record(out.wavedash, lookup, projection.wavedash.players, id);
  copy_movement_record(out.movement, lookup, projection, id);
  copy_found_record(out.powerslide, lookup, projection.powerslide.players, id);
  copy_found_record(out.expected_goals, lookup, projection.expected_goals.players, id);
}

template <class Lookup>
void fill_players(std::vector<TimelinePlayerFrame>& out, const StatsProjectionState& projection,
                  const ReplayMeta& meta, Lookup&& lookup_of) {
  out.resize(meta.team_zero.size() + meta.team_one.size());
  std::size_t i = 0;
  for (const PlayerInfo& info : meta.team_zero) {
    fill_player(out[i], info, projection, meta, true, lookup_of(i, info.remote_id));
    ++i;
  }
  for (const PlayerInfo& info : meta.team_one) {
    fill_player(out[i], info, projection, meta, false, lookup_of(i, info.remote_id));
    ++i;
  }
}

}  // namespace

std::span<const TimelineComponent> timeline_team_components() noexcept { return kTeamComponents; }
std::span<const TimelineComponent> timeline_player_components() noexcept { return kPlayerComponents; }

void fill_timeline_team_frame(TimelineTeamFrame& out, const StatsProjectionState& projection, bool team_zero,
                              const CoreTeamStats& core) {
  TimelineTeamMemos memos;
  fill_timeline_team_frame(out, projection, team_zero, core, memos);
}

void fill_timeline_team_frame(TimelineTeamFrame& out, const StatsProjectionState& projection, bool team_zero,
                              const CoreTeamStats& core, TimelineTeamMemos& memos) {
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
  const BoostStats& boost = team_zero ? projection.boost.team_zero : projection.boost.team_one;
  if (memos.boost_copy == &out.boost && memos.boost_source == &boost && memos.boost_resets == projection.boost_resets) {
    refresh_boost_stats_copy(out.boost, boost);
  } else {
    out.boost = boost;
    memos.boost_copy = &out.boost;
    memos.boost_source = &boost;
    memos.boost_resets = projection.boost_resets;
  }
  out.bump = team_zero ? projection.bump.team_zero : projection.bump.team_one;
  out.demo = team_zero ? projection.demo.team_zero : projection.demo.team_one;
  out.controlled_play = team_zero ? projection.controlled_play.team_zero : projection.controlled_play.team_one;
  possession_team_view_into(out.possession, projection.possession, team_zero, memos.possession);
  ball_half_team_view_into(out.ball_half, projection.ball_half, team_zero, memos.ball_half);
  ball_third_team_view_into(out.ball_third, projection.ball_third, team_zero, memos.ball_third);
  out.rush = rush_team_view(projection.rush, team_zero);
  out.territorial_pressure = territorial_pressure_team_view(projection.territorial_pressure, team_zero);
  assign_movement(out.movement, team_zero ? projection.movement.team_zero : projection.movement.team_one);
  out.powerslide = team_zero ? projection.powerslide.team_zero : projection.powerslide.team_one;
  out.positioning = team_zero ? projection.positioning.team_zero : projection.positioning.team_one;
  out.rotation = team_zero ? projection.rotation.team_zero : projection.rotation.team_one;
  out.expected_goals = team_zero ? projection.expected_goals.team_zero : projection.expected_goals.team_one;
}

void fill_timeline_player_frames(std::vector<TimelinePlayerFrame>& out, const StatsProjectionState& projection,
                                 const ReplayMeta& meta) {
  fill_players(out, projection, meta, [](std::size_t, const trovine::PlayerId&) { return DirectLookup{}; });
}

template <class Map>
const typename Map::mapped_type* TimelineRecordCache::PlayerLookup::operator()(const Map& map,
                                                                               const trovine::PlayerId& player) {
  Slot& slot = next_slot();
  if (slot.record == nullptr && slot.size_when_absent != map.size()) {
    const auto found = map.find(player);
    if (found != map.end()) {
      slot.record = &found->second;
    } else {
      slot.size_when_absent = map.size();
    }
  }
  return static_cast<const typename Map::mapped_type*>(slot.record);
}

template <class Map>
void TimelineRecordCache::PlayerLookup::copy_counted(typename Map::mapped_type& out, const Map& map,
                                                     const trovine::PlayerId& player, std::uint64_t changes) {
  const typename Map::mapped_type* record = (*this)(map, player);
  Slot& slot = slots[next - 1];
  if (record != nullptr ? slot.copied_changes == changes : slot.holds_default) return;
  copy_record(out, record);
  slot.copied_changes = record != nullptr ? changes : kNotCopied;
  slot.holds_default = record == nullptr;
}

template <class Map>
void TimelineRecordCache::PlayerLookup::copy(typename Map::mapped_type& out, const Map& map,
                                             const trovine::PlayerId& player) {
  const typename Map::mapped_type* record = (*this)(map, player);
  Slot& slot = slots[next - 1];
  if (record == nullptr && slot.holds_default) return;
  copy_record(out, record);
  slot.holds_default = record == nullptr;
}

void TimelineRecordCache::PlayerLookup::copy_boost(BoostStats& out, const PlayerMap<BoostStats>& map,
                                                   const trovine::PlayerId& player, std::uint64_t resets) {
  Slot& slot = next_slot();
  const auto found = map.find(player);
  const BoostStats* record = found != map.end() ? &found->second : nullptr;
  if (record == nullptr) {
    if (!slot.holds_default) copy_record(out, record);
  } else if (slot.record == record && slot.copied_changes == resets) {
    // The same record as at the last fill: its lists have only gained entries.
    refresh_boost_stats_copy(out, *record);
  } else {
    copy_record(out, record);
  }
  slot.record = record;
  slot.copied_changes = resets;
  slot.holds_default = record == nullptr;
}

void TimelineRecordCache::PlayerLookup::copy_touch(TouchStats& out, const PlayerMap<TouchStats>& map,
                                                   const trovine::PlayerId& player, std::uint64_t recounts) {
  const TouchStats* record = (*this)(map, player);
  Slot& slot = slots[next - 1];
  if (record == nullptr) {
    if (!slot.holds_default) copy_record(out, record);
    slot.holds_default = true;
    slot.copied_changes = kNotCopied;
    return;
  }
  // The slot's record stays the same one while the cache holds.
  if (slot.copied_changes == recounts) {
    copy_touch_figures(out, *record);
  } else {
    assign_touch(out, *record);
  }
  slot.copied_changes = recounts;
  slot.holds_default = false;
}

void TimelineRecordCache::PlayerLookup::copy_movement(MovementStats& out, const PlayerMap<MovementStats>& map,
                                                      const trovine::PlayerId& player) {
  Slot& slot = next_slot();
  const auto found = map.find(player);
  const MovementStats* record = found != map.end() ? &found->second : nullptr;
  if (record == nullptr) {
    if (!slot.holds_default) copy_record(out, record);
  } else {
    assign_movement(out, *record);
  }
  slot.holds_default = record == nullptr;
}

void TimelineRecordCache::fill(std::vector<TimelinePlayerFrame>& out, const StatsProjectionState& projection,
                               const ReplayMeta& meta) {
  if (&projection != projection_ || projection.record_removals != removals_) {
    players_.clear();
    projection_ = &projection;
    removals_ = projection.record_removals;
  }
  players_.resize(meta.team_zero.size() + meta.team_one.size());
  fill_players(out, projection, meta, [this](std::size_t i, const trovine::PlayerId& player) -> PlayerLookup& {
    PlayerLookup& lookup = players_[i];
    if (!(lookup.player == player)) lookup = PlayerLookup{player, {}, 0};
    lookup.next = 0;
    return lookup;
  });
}

Result<TimelineTeamFrame> build_timeline_team_frame(const AnalysisContext& context, bool team_zero) {
  Result<const StatsProjectionState*> projection = get_state_stats_projection_state(context);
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
  Result<const StatsProjectionState*> projection = get_state_stats_projection_state(context);
  if (!projection) return fail(std::move(projection.error()));
  std::vector<TimelinePlayerFrame> out;
  fill_timeline_player_frames(out, **projection, meta);
  return out;
}

}  // namespace lumen_tally
