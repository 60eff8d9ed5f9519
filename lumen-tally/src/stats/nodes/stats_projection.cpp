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
#include "lumen_tally/stats/calculators/expected_goals.hpp"
#include "lumen_tally/stats/calculators/touch.hpp"
#include "lumen_tally/stats/output/beaten_to_ball_module.hpp"
#include "lumen_tally/stats/output/expected_goals_module.hpp"
#include "lumen_tally/stats/output/fifty_fifty_module.hpp"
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
// states, the match statistics and the fifty-fifty, touch, beaten-to-ball,
// bump and demo calculators. Each calculator's
// entry takes its place in this order together with its evaluate step.
using DependencyOf = NodeDependency (*)() noexcept;
constexpr DependencyOf kProjectionDependencies[] = {
    &dependency_on<FrameInfo>,
    &dependency_on<GameplayState>,
    &dependency_on<LivePlayState>,
    &dependency_on<PlayerFrameState>,
    &dependency_on<MatchStatsCalculator>,
    &dependency_on<FiftyFiftyCalculator>,
    &dependency_on<TouchCalculator>,
    &dependency_on<BeatenToBallCalculator>,
    &dependency_on<BumpCalculator>,
    &dependency_on<DemoCalculator>,
};

// Read only when the projection includes expected goals.
NodeDependency expected_goals_dependency() noexcept { return dependency_on<ExpectedGoalsCalculator>(); }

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

// Step 39: the calculator's new touch evaluations, then its new episodes,
// then its live team figures.
Status project_expected_goals(StatsProjectionState& state, ProjectionConsumedCounts& consumed,
                              const AnalysisContext& context) {
  Result<const ExpectedGoalsCalculator*> expected_goals = get_state_expected_goals_calculator(context);
  if (!expected_goals) return fail(std::move(expected_goals.error()));
  const ExpectedGoalsCalculator& calculator = **expected_goals;
  ExpectedGoalsGroup& group = state.expected_goals;
  fold_new_records(consumed.expected_goals_touch_events, calculator.touch_events,
                   [&](const XgTouchEvent& event) { expected_goals_add_touch(group, event); });
  fold_new_records(consumed.expected_goals_episodes, calculator.episodes,
                   [&](const ThreatEpisode& episode) { expected_goals_add_episode(group, episode); });
  group.team_zero.threat_integral = static_cast<float>(calculator.team_threat_integral[0]);
  group.team_one.threat_integral = static_cast<float>(calculator.team_threat_integral[1]);
  group.team_zero.current_threat.reset();
  group.team_one.current_threat.reset();
  if (calculator.last_threat) {
    group.team_zero.current_threat = (*calculator.last_threat)[0];
    group.team_one.current_threat = (*calculator.last_threat)[1];
  }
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
  if (Status s = project_touch(node.state_, node.consumed_, context, frame->frame, frame->time, frame->live); !s) {
    return s;
  }
  if (Status s = project_beaten_to_ball(node.state_, node.consumed_, context, frame->live); !s) return s;
  if (Status s = project_bump(node.state_, node.consumed_, context); !s) return s;
  if (Status s = project_demo(node.state_, node.consumed_, context); !s) return s;
  if (node.include_expected_goals_) {
    if (Status s = project_expected_goals(node.state_, node.consumed_, context); !s) return s;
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
