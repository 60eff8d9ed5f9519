// The "stats_projection" node: its dependencies, its evaluate as an ordered
// sequence of steps, its finish, and its construction.

#include "lumen_tally/stats/nodes/stats_projection.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/calculators/beaten_to_ball.hpp"
#include "lumen_tally/stats/calculators/fifty_fifty.hpp"
#include "lumen_tally/stats/calculators/frame_components.hpp"
#include "lumen_tally/stats/calculators/live_play.hpp"
#include "lumen_tally/stats/calculators/match_stats.hpp"
#include "lumen_tally/stats/calculators/bump.hpp"
#include "lumen_tally/stats/calculators/demo.hpp"
#include "lumen_tally/stats/calculators/touch.hpp"
#include "lumen_tally/stats/output/beaten_to_ball_module.hpp"
#include "lumen_tally/stats/output/fifty_fifty_module.hpp"
#include "lumen_tally/stats/output/positioning_module.hpp"
#include "lumen_tally/stats/output/rotation_module.hpp"
#include "lumen_tally/stats/output/touch_module.hpp"

namespace lumen_tally {

namespace {

// The states the projection reads, in the order it declares them:
//   FrameInfo, GameplayState, LivePlayState, PlayerFrameState,
//   MatchStatsCalculator, BackboardCalculator, CeilingShotCalculator,
//   WallAerialCalculator, WallAerialShotCalculator, DoubleTapCalculator,
//   OneTimerCalculator, PassCalculator, FiftyFiftyCalculator,
//   KickoffCalculator, PossessionCalculator, BallHalfCalculator,
//   BallThirdCalculator, TerritorialPressureCalculator, RotationCalculator,
//   RushCalculator, TouchCalculator, WhiffCalculator, BeatenToBallCalculator,
//   WavedashCalculator, SpeedFlipCalculator, HalfFlipCalculator,
//   FlickCalculator, DodgeResetCalculator, BallCarryCalculator,
//   AirDribbleCalculator, BoostCalculator, BumpCalculator,
//   HalfVolleyCalculator, MovementCalculator, PositioningCalculator,
//   PowerslideCalculator, DemoCalculator, CenterCalculator,
//   ControlledPlayCalculator; then ExpectedGoalsCalculator when included.
// The table holds the entries whose provider nodes are built: the four frame
// states, the match statistics and the fifty-fifty, rotation, touch,
// beaten-to-ball, bump, positioning and demo calculators. Each calculator's
// entry takes its place in this order together with its evaluate step.
using DependencyOf = NodeDependency (*)() noexcept;
constexpr DependencyOf kProjectionDependencies[] = {
    &dependency_on<FrameInfo>,
    &dependency_on<GameplayState>,
    &dependency_on<LivePlayState>,
    &dependency_on<PlayerFrameState>,
    &dependency_on<MatchStatsCalculator>,
    &dependency_on<FiftyFiftyCalculator>,
    &dependency_on<RotationCalculator>,
    &dependency_on<TouchCalculator>,
    &dependency_on<BeatenToBallCalculator>,
    &dependency_on<BumpCalculator>,
    &dependency_on<PositioningCalculator>,
    &dependency_on<DemoCalculator>,
};

// The expected-goals calculator is declared by identity alone until its node
// is built: a graph asked for it without a provider fails to build, rather
// than running without it.
NodeDependency expected_goals_dependency() noexcept {
  return NodeDependency{state_type_name_v<ExpectedGoalsCalculator>, state_type_id_v<ExpectedGoalsCalculator>, nullptr};
}

// Applies `apply` to the records of `list` not folded yet, in list order,
// and counts them as folded. A list shorter than the count (never, for the
// append-only lists) folds nothing.
template <class Record, class Apply>
void fold_new_records(std::uint64_t& consumed, const std::vector<Record>& list, Apply&& apply) {
  const std::uint64_t length = list.size();
  const std::uint64_t start = std::min(consumed, length);
  consumed = length;
  for (std::uint64_t i = start; i < length; ++i) apply(list[static_cast<std::size_t>(i)]);
}

// The frame values every step reads.
struct FrameValues {
  std::uint64_t frame = 0;
  float time = 0.0f;
  float dt = 0.0f;
  bool live = false;
  LivePlayPhase phase = LivePlayPhase::Inactive;
  // Live, or the ball not hit yet (false or unknown): the speed-flip gate.
  bool kickoff_open = false;
};

// Step 1: the frame states.
Result<FrameValues> read_frame_values(const AnalysisContext& context) {
  Result<const FrameInfo*> info = get_state_frame_info(context);
  if (!info) return fail(std::move(info.error()));
  Result<const PlayerFrameState*> players = get_state_player_frame_state(context);
  if (!players) return fail(std::move(players.error()));
  Result<const LivePlayState*> live_play = get_state_live_play_state(context);
  if (!live_play) return fail(std::move(live_play.error()));
  Result<const GameplayState*> gameplay = get_state_gameplay_state(context);
  if (!gameplay) return fail(std::move(gameplay.error()));
  FrameValues values;
  values.frame = (*info)->frame_number;
  values.time = (*info)->time;
  values.dt = (*info)->dt;
  values.live = (*live_play)->is_live_play;
  values.phase = (*live_play)->phase;
  values.kickoff_open = values.live || (*gameplay)->ball_has_been_hit != true;
  return values;
}

// Steps 3 and 4: the scoreboard changes, then the goal involvements, each
// crediting the player's core record and recording the player's team.
Status project_match_stats(StatsProjectionState& state, ProjectionConsumedCounts& consumed,
                           const AnalysisContext& context) {
  Result<const MatchStatsCalculator*> match_stats = get_state_match_stats_calculator(context);
  if (!match_stats) return fail(std::move(match_stats.error()));
  fold_new_records(consumed.player_events, (*match_stats)->player_events, [&](const CorePlayerEvent& event) {
    state.player_teams[event.player] = event.is_team_0;
    apply_core_player_event(state.core_players[event.player], event);
  });
  fold_new_records(consumed.player_goal_events, (*match_stats)->player_goal_events,
                   [&](const CorePlayerGoalEvent& event) {
                     state.player_teams[event.player] = event.is_team_0;
                     apply_core_player_goal_event(state.core_players[event.player], event);
                   });
  return {};
}

// Step 13: every contest counted once, live play or not.
Status project_fifty_fifty(StatsProjectionState& state, ProjectionConsumedCounts& consumed,
                           const AnalysisContext& context) {
  Result<const FiftyFiftyCalculator*> fifty_fifty = get_state_fifty_fifty_calculator(context);
  if (!fifty_fifty) return fail(std::move(fifty_fifty.error()));
  fold_new_records(consumed.fifty_fifty_events, (*fifty_fifty)->events,
                   [&](const FiftyFiftyEvent& event) { fifty_fifty_group_add_event(state.fifty_fifty, event); });
  return {};
}

// Sets `out` to `base`, keeping out's entries: a span group only gains
// players, so last evaluate's map holds every player of the base.
template <class V>
void assign_player_map(PlayerMap<V>& out, const PlayerMap<V>& base) {
  for (auto& [player, value] : out) {
    const auto found = base.find(player);
    value = found != base.end() ? found->second : V{};
  }
  for (const auto& [player, value] : base) out.try_emplace(player, value);
}

// Step 18, on every evaluate: the rotation group as a rebuild from every role
// span and change gives it. The closed spans and the changes are folded once
// into the node's base group; each evaluate copies the base and adds the
// open spans. Each open span is its own player's, and the changes only
// count, so the order of adding is the rebuild's in every figure.
Status project_rotation(StatsProjectionState& state, ProjectionConsumedCounts& consumed, RotationGroup& closed,
                        const AnalysisContext& context) {
  Result<const RotationCalculator*> rotation = get_state_rotation_calculator(context);
  if (!rotation) return fail(std::move(rotation.error()));
  const RotationCalculator& calculator = **rotation;
  closed.stint_gap = calculator.first_man_stint_gap;
  fold_new_records(consumed.rotation_closed_spans, calculator.role_timeline.finished,
                   [&](const RotationRoleEvent& span) { rotation_group_add_role_event(closed, span); });
  fold_new_records(consumed.rotation_first_man_changes, calculator.first_man_changes,
                   [&](const FirstManChangeEvent& change) { rotation_group_add_first_man_change(closed, change); });
  RotationGroup& group = state.rotation;
  assign_player_map(group.players, closed.players);
  assign_player_map(group.first_man_stints, closed.first_man_stints);
  group.team_zero = closed.team_zero;
  group.team_one = closed.team_one;
  group.stint_gap = closed.stint_gap;
  for (const auto& [player, span] : calculator.role_timeline.open) rotation_group_add_role_event(group, span);
  return {};
}

// Step 23: while play is live, each beaten player's whiff record.
Status project_beaten_to_ball(StatsProjectionState& state, ProjectionConsumedCounts& consumed,
                              const AnalysisContext& context, bool live) {
  Result<const BeatenToBallCalculator*> beaten = get_state_beaten_to_ball_calculator(context);
  if (!beaten) return fail(std::move(beaten.error()));
  if (!live) return {};
  fold_new_records(consumed.beaten_to_ball_events, (*beaten)->events,
                   [&](const BeatenToBallEvent& event) { whiff_group_add_beaten_to_ball(state.whiff, event); });
  return {};
}

// Step 31: the new bumps, whether play is live or not.
Status project_bump(StatsProjectionState& state, ProjectionConsumedCounts& consumed, const AnalysisContext& context) {
  Result<const BumpCalculator*> bump = get_state_bump_calculator(context);
  if (!bump) return fail(std::move(bump.error()));
  fold_new_records(consumed.bump_events, (*bump)->events,
                   [&](const BumpEvent& event) { bump_group_add_event(state.bump, event); });
  return {};
}

// Folds a stream's newly closed spans into the base group.
template <class State>
void fold_closed_spans(PositioningGroup& closed, std::uint64_t& consumed, const PlayerStateTimeline<State>& timeline) {
  fold_new_records(consumed, timeline.finished,
                   [&](const PlayerStateEvent<State>& span) { positioning_add_event(closed, span); });
}

template <class State>
void add_open_spans(PositioningGroup& group, const PlayerStateTimeline<State>& timeline) {
  for (const auto& [player, span] : timeline.open) positioning_add_event(group, span);
}

// Step 34, on every evaluate: the positioning group as a rebuild from the
// seven streams and the distance sums gives it, by the same base-and-open
// scheme as rotation. The open spans of a stream are one per player and
// feed only that player's record, except the ball-proximity spans, which
// feed the team records too: those are added in player order.
Status project_positioning(StatsProjectionState& state, ProjectionConsumedCounts& consumed, PositioningGroup& closed,
                           PlayerOrderCache& order, const AnalysisContext& context) {
  Result<const PositioningCalculator*> positioning = get_state_positioning_calculator(context);
  if (!positioning) return fail(std::move(positioning.error()));
  const PositioningCalculator& calculator = **positioning;
  std::array<std::uint64_t, 7>& counts = consumed.positioning_closed_spans;
  fold_closed_spans(closed, counts[0], calculator.activity);
  fold_closed_spans(closed, counts[1], calculator.field_third);
  fold_closed_spans(closed, counts[2], calculator.field_half);
  fold_closed_spans(closed, counts[3], calculator.ball_depth);
  fold_closed_spans(closed, counts[4], calculator.depth_role);
  fold_closed_spans(closed, counts[5], calculator.ball_proximity);
  fold_closed_spans(closed, counts[6], calculator.shadow_defense);
  PositioningGroup& group = state.positioning;
  assign_player_map(group.players, closed.players);
  group.team_zero = closed.team_zero;
  group.team_one = closed.team_one;
  add_open_spans(group, calculator.activity);
  add_open_spans(group, calculator.field_third);
  add_open_spans(group, calculator.field_half);
  add_open_spans(group, calculator.ball_depth);
  add_open_spans(group, calculator.depth_role);
  const BallProximityEvent* open_proximity[16];
  std::size_t open_count = 0;
  for (const auto& [player, span] : calculator.ball_proximity.open) order.meet(player);
  for (const auto& [player, span] : calculator.ball_proximity.open) {
    if (open_count == std::size(open_proximity)) {
      // More players than any match has: the plain rebuild's order.
      for (const BallProximityEvent& s : calculator.ball_proximity.open_in_player_order()) {
        positioning_add_event(group, s);
      }
      open_count = 0;
      break;
    }
    const BallProximityEvent* at = &span;
    std::size_t j = open_count++;
    for (; j > 0 && order.rank(open_proximity[j - 1]->player) > order.rank(at->player); --j) {
      open_proximity[j] = open_proximity[j - 1];
    }
    open_proximity[j] = at;
  }
  for (std::size_t i = 0; i < open_count; ++i) positioning_add_event(group, *open_proximity[i]);
  add_open_spans(group, calculator.shadow_defense);
  for (const auto& [player, sums] : calculator.distance_sums) positioning_set_distance_sums(group, player, sums);
  return {};
}

// Step 36: the new demolitions, whether play is live or not.
Status project_demo(StatsProjectionState& state, ProjectionConsumedCounts& consumed, const AnalysisContext& context) {
  Result<const DemoCalculator*> demo = get_state_demo_calculator(context);
  if (!demo) return fail(std::move(demo.error()));
  fold_new_records(consumed.demo_events, (*demo)->events,
                   [&](const DemolitionEvent& event) { demo_group_add_event(state.demo, event); });
  return {};
}

// Step 20: the touch group is a recount of the calculator's whole list, as
// its events are revised after their frame. It follows the list when it grew
// or an event was revised (the calculator's revised_events), so that the
// revisions made while play is stopped (a goal's shot upgrade, the
// follow-ups closed at the stoppage or at finish) reach the records too; the
// group revisits only the events added or revised since the previous
// evaluate, with the figures of a recount. While play is live a list that
// did not change would recount to the same records; only the group's last
// player is brought back.
Status project_touch(StatsProjectionState& state, ProjectionConsumedCounts& consumed, const AnalysisContext& context,
                     std::uint64_t frame, float time, bool live) {
  Result<const TouchCalculator*> touch = get_state_touch_calculator(context);
  if (!touch) return fail(std::move(touch.error()));
  const TouchCalculator& calculator = **touch;
  const std::vector<std::size_t>& revised = calculator.revised_events;
  const bool grew = calculator.events.size() != consumed.touch_events;
  if (!grew && revised.size() == consumed.touch_revised_events) {
    if (live && !calculator.events.empty()) state.touch.last_player = calculator.events.back().player;
    return {};
  }
  const std::size_t seen = consumed.touch_revised_events <= revised.size()
                               ? static_cast<std::size_t>(consumed.touch_revised_events)
                               : revised.size();
  std::optional<trovine::PlayerId> paused_last_player;
  if (!live) paused_last_player = std::move(state.touch.last_player);
  touch_group_update(state.touch, calculator.events, std::span(revised).subspan(seen), frame, time);
  if (!live) {
    if (grew) {
      // As a recount would: every record stamped as of this frame.
      for (auto& [player, record] : state.touch.players) refresh_recency(recency_members(record), frame, time);
    } else {
      // Revisions alone while play is stopped change the counts only: the
      // records' recency and the group's last player stay as the pause left them.
      state.touch.last_player = std::move(paused_last_player);
    }
  }
  consumed.touch_events = calculator.events.size();
  consumed.touch_revised_events = revised.size();
  return {};
}

// Step 39, while the expected-goals calculator is not built: its state must
// be there; folding its lists joins with it.
Status project_expected_goals(const AnalysisContext& context) {
  Result<const ExpectedGoalsCalculator*> expected_goals = get_state_expected_goals_calculator(context);
  if (!expected_goals) return fail(std::move(expected_goals.error()));
  return {};
}

template <class Group>
void refresh_group(Group& group, std::uint64_t current_frame, float current_time) {
  for (auto& [player, record] : group.players) refresh_recency(recency_members(record), current_frame, current_time);
}

template <class Group>
void flag_last_player(Group& group) {
  if (!group.last_player || group.players.empty()) return;
  auto it = group.players.find(*group.last_player);
  if (it != group.players.end()) recency_members(it->second).is_last = true;
}

}  // namespace

RecencyMembers recency_members(WallAerialStats& r) noexcept {
  return {r.is_last_wall_aerial, r.last_wall_aerial_time, r.last_wall_aerial_frame, r.time_since_last_wall_aerial,
          r.frames_since_last_wall_aerial};
}
RecencyMembers recency_members(WallAerialShotStats& r) noexcept {
  return {r.is_last_wall_aerial_shot, r.last_wall_aerial_shot_time, r.last_wall_aerial_shot_frame,
          r.time_since_last_wall_aerial_shot, r.frames_since_last_wall_aerial_shot};
}
RecencyMembers recency_members(OneTimerPlayerStats& r) noexcept {
  return {r.is_last_one_timer, r.last_one_timer_time, r.last_one_timer_frame, r.time_since_last_one_timer,
          r.frames_since_last_one_timer};
}
RecencyMembers recency_members(PassPlayerStats& r) noexcept {
  return {r.is_last_completed_pass, r.last_completed_pass_time, r.last_completed_pass_frame,
          r.time_since_last_completed_pass, r.frames_since_last_completed_pass};
}
RecencyMembers recency_members(TouchStats& r) noexcept {
  return {r.is_last_touch, r.last_touch_time, r.last_touch_frame, r.time_since_last_touch,
          r.frames_since_last_touch};
}

void refresh_recency(RecencyMembers record, std::uint64_t current_frame, float current_time) noexcept {
  record.is_last = false;
  record.time_since.reset();
  if (record.last_time) record.time_since = time_since(current_time, *record.last_time);
  record.frames_since.reset();
  if (record.last_frame) record.frames_since = frames_since(current_frame, *record.last_frame);
}

void stamp_recency(RecencyMembers record, std::uint64_t event_frame, float event_time, std::uint64_t current_frame,
                   float current_time) noexcept {
  record.last_time = event_time;
  record.last_frame = event_frame;
  record.time_since = time_since(current_time, event_time);
  record.frames_since = frames_since(current_frame, event_frame);
}

void refresh_event_recency(StatsProjectionState& state, std::uint64_t current_frame, float current_time, bool live,
                           [[maybe_unused]] std::optional<bool> previous_live) {
  // Refreshed on every evaluate, in this order: backboard, center,
  // double_tap, half_volley, one_timer, pass, wall_aerial, wall_aerial_shot.
  refresh_group(state.one_timer, current_frame, current_time);
  refresh_group(state.pass, current_frame, current_time);
  refresh_group(state.wall_aerial, current_frame, current_time);
  refresh_group(state.wall_aerial_shot, current_frame, current_time);
  if (live) {
    // While live only (their records keep the last live values over a
    // pause, and their last players are forgotten when play starts again,
    // previous_live not true): ceiling_shot, flick, half_flip, touch,
    // wavedash, whiff. Of these only touch is projected yet.
    refresh_group(state.touch, current_frame, current_time);
    return;
  }
  // A pause forgets these groups' last players: center, one_timer, pass,
  // half_volley, touch, wall_aerial, wall_aerial_shot.
  state.one_timer.last_player.reset();
  state.pass.last_player.reset();
  state.wall_aerial.last_player.reset();
  state.wall_aerial_shot.last_player.reset();
  state.touch.last_player.reset();
}

void mark_last_players(StatsProjectionState& state) {
  // In this order: center, double_tap, one_timer, pass, half_volley, touch,
  // wall_aerial, wall_aerial_shot, whiff.
  flag_last_player(state.one_timer);
  flag_last_player(state.pass);
  flag_last_player(state.touch);
  flag_last_player(state.wall_aerial);
  flag_last_player(state.wall_aerial_shot);
}

Status evaluate_stats_projection(StatsProjectionNode& node, const AnalysisContext& context) {
  Result<FrameValues> frame = read_frame_values(context);
  if (!frame) return fail(std::move(frame.error()));
  refresh_event_recency(node.state_, frame->frame, frame->time, frame->live, node.previous_live_);
  if (Status s = project_match_stats(node.state_, node.consumed_, context); !s) return s;
  // The calculators' steps follow here in the dependency table's order
  // (backboard, ceiling shot, wall aerial, ..., controlled play), each
  // joining with its calculator.
  if (Status s = project_fifty_fifty(node.state_, node.consumed_, context); !s) return s;
  if (Status s = project_rotation(node.state_, node.consumed_, node.rotation_closed_, context); !s) return s;
  if (Status s = project_touch(node.state_, node.consumed_, context, frame->frame, frame->time, frame->live); !s) {
    return s;
  }
  if (Status s = project_beaten_to_ball(node.state_, node.consumed_, context, frame->live); !s) return s;
  if (Status s = project_bump(node.state_, node.consumed_, context); !s) return s;
  if (Status s = project_positioning(node.state_, node.consumed_, node.positioning_closed_, node.positioning_order_,
                                     context);
      !s) {
    return s;
  }
  if (Status s = project_demo(node.state_, node.consumed_, context); !s) return s;
  if (node.include_expected_goals_) {
    if (Status s = project_expected_goals(context); !s) return s;
  }
  mark_last_players(node.state_);
  node.previous_live_ = frame->live;
  return {};
}

std::vector<NodeDependency> StatsProjectionNode::dependencies() const {
  std::vector<NodeDependency> out;
  out.reserve(std::size(kProjectionDependencies) + 1);
  for (DependencyOf dependency : kProjectionDependencies) out.push_back(dependency());
  if (include_expected_goals_) out.push_back(expected_goals_dependency());
  return out;
}

Status StatsProjectionNode::evaluate(const AnalysisContext& context) { return evaluate_stats_projection(*this, context); }

// The finishing pass evaluates the last frame again, so what the calculators
// closed in their own finish is folded in.
Status StatsProjectionNode::finish(const AnalysisContext& context) { return evaluate_stats_projection(*this, context); }

StatsProjectionNode stats_projection_state_new() { return StatsProjectionNode{}; }

std::unique_ptr<AnalysisNode> stats_projection_node_new(bool include_expected_goals) {
  auto node = std::make_unique<StatsProjectionNode>();
  node->set_include_expected_goals(include_expected_goals);
  return node;
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<StatsProjectionState>() {
  return stats_projection_node_new(false);
}

}  // namespace lumen_tally
