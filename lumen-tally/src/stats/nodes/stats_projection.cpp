// The "stats_projection" node: its dependencies, its evaluate as an ordered
// sequence of steps, its finish, and its construction.

#include "lumen_tally/stats/nodes/stats_projection.hpp"
#include "lumen_tally/processor/replay_meta.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <type_traits>
#include <utility>

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/calculators/backboard.hpp"
#include "lumen_tally/stats/calculators/ball_zone.hpp"
#include "lumen_tally/stats/calculators/beaten_to_ball.hpp"
#include "lumen_tally/stats/calculators/boost.hpp"
#include "lumen_tally/stats/calculators/ceiling_shot.hpp"
#include "lumen_tally/stats/calculators/controlled_play.hpp"
#include "lumen_tally/stats/calculators/double_tap.hpp"
#include "lumen_tally/stats/calculators/fifty_fifty.hpp"
#include "lumen_tally/stats/calculators/frame_components.hpp"
#include "lumen_tally/stats/calculators/kickoff.hpp"
#include "lumen_tally/stats/calculators/live_play.hpp"
#include "lumen_tally/stats/calculators/match_stats.hpp"
#include "lumen_tally/stats/calculators/bump.hpp"
#include "lumen_tally/stats/calculators/demo.hpp"
#include "lumen_tally/stats/calculators/dodge_reset.hpp"
#include "lumen_tally/stats/calculators/expected_goals.hpp"
#include "lumen_tally/stats/calculators/flick.hpp"
#include "lumen_tally/stats/calculators/possession.hpp"
#include "lumen_tally/stats/calculators/rush.hpp"
#include "lumen_tally/stats/calculators/territorial_pressure.hpp"
#include "lumen_tally/stats/calculators/touch.hpp"
#include "lumen_tally/stats/calculators/ball_carry.hpp"
#include "lumen_tally/stats/calculators/center.hpp"
#include "lumen_tally/stats/calculators/half_volley.hpp"
#include "lumen_tally/stats/calculators/one_timer.hpp"
#include "lumen_tally/stats/calculators/pass.hpp"
#include "lumen_tally/stats/calculators/wall_aerial.hpp"
#include "lumen_tally/stats/calculators/wall_aerial_shot.hpp"
#include "lumen_tally/stats/calculators/whiff.hpp"
#include "lumen_tally/stats/nodes/mechanic_groups.hpp"
#include "lumen_tally/stats/nodes/module_stats.hpp"
#include "lumen_tally/stats/output/beaten_to_ball_module.hpp"
#include "lumen_tally/stats/output/expected_goals_module.hpp"
#include "lumen_tally/stats/output/fifty_fifty_module.hpp"
#include "lumen_tally/stats/output/flick_module.hpp"
#include "lumen_tally/stats/output/kickoff_module.hpp"
#include "lumen_tally/stats/output/positioning_module.hpp"
#include "lumen_tally/stats/output/reset_modules.hpp"
#include "lumen_tally/stats/output/rotation_module.hpp"
#include "lumen_tally/stats/output/touch_module.hpp"
#include "lumen_tally/stats/output/whiff_module.hpp"
#include "lumen_tally/stats/state_ids/half_flip_calculator.hpp"
#include "lumen_tally/stats/state_ids/movement_calculator.hpp"
#include "lumen_tally/stats/state_ids/powerslide_calculator.hpp"
#include "lumen_tally/stats/state_ids/speed_flip_calculator.hpp"
#include "lumen_tally/stats/state_ids/wavedash_calculator.hpp"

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
// states, the match statistics and the backboard, ceiling shot, wall aerial,
// wall aerial shot, double tap, fifty-fifty, touch, beaten-to-ball, bump and
// demo calculators. Each calculator's
// states, the match statistics and the fifty-fifty, touch, beaten-to-ball,
// wavedash, speed-flip, half-flip, bump, movement, powerslide and demo
// calculators. Each calculator's
// flick, dodge reset, bump and demo calculators. Each calculator's
// states, the match statistics and the fifty-fifty, possession, ball-half,
// ball-third, territorial-pressure, rush, touch, beaten-to-ball, bump, demo
// and controlled-play calculators. Each calculator's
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
    &dependency_on<BackboardCalculator>,
    &dependency_on<CeilingShotCalculator>,
    &dependency_on<WallAerialCalculator>,
    &dependency_on<WallAerialShotCalculator>,
    &dependency_on<DoubleTapCalculator>,
    &dependency_on<OneTimerCalculator>,
    &dependency_on<PassCalculator>,
    &dependency_on<FiftyFiftyCalculator>,
    &dependency_on<KickoffCalculator>,
    &dependency_on<PossessionCalculator>,
    &dependency_on<BallHalfCalculator>,
    &dependency_on<BallThirdCalculator>,
    &dependency_on<TerritorialPressureCalculator>,
    &dependency_on<RotationCalculator>,
    &dependency_on<RushCalculator>,
    &dependency_on<TouchCalculator>,
    &dependency_on<WhiffCalculator>,
    &dependency_on<BeatenToBallCalculator>,
    &dependency_on<WavedashCalculator>,
    &dependency_on<SpeedFlipCalculator>,
    &dependency_on<HalfFlipCalculator>,
    &dependency_on<FlickCalculator>,
    &dependency_on<DodgeResetCalculator>,
    &dependency_on<BallCarryCalculator>,
    &dependency_on<AirDribbleCalculator>,
    &dependency_on<BoostCalculator>,
    &dependency_on<BumpCalculator>,
    &dependency_on<HalfVolleyCalculator>,
    &dependency_on<MovementCalculator>,
    &dependency_on<PositioningCalculator>,
    &dependency_on<PowerslideCalculator>,
    &dependency_on<DemoCalculator>,
    &dependency_on<CenterCalculator>,
    &dependency_on<ControlledPlayCalculator>,
};

// Read only when the projection includes expected goals.
NodeDependency expected_goals_dependency() noexcept { return dependency_on<ExpectedGoalsCalculator>(); }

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

// fold_new_records into a counter group, the group's pending recency done
// first when there is something to fold.
template <class Group, class Record, class Apply>
void fold_into_group(Group& group, ProjectionPendingRecency& pending, std::uint64_t& consumed,
                     const std::vector<Record>& list, Apply&& apply) {
  settle_recency_before_fold(group, pending_recency<Group>(pending), consumed, list);
  fold_new_records(consumed, list, std::forward<Apply>(apply));
}

// Step 1: the frame states.
bool read_frame_values(ProjectionLookups& in, FrameValues& values) {
  const FrameInfo* info = in.find<FrameInfo>();
  if (info == nullptr) return false;
  const PlayerFrameState* players = in.find<PlayerFrameState>();
  if (players == nullptr) return false;
  const LivePlayState* live_play = in.find<LivePlayState>();
  if (live_play == nullptr) return false;
  const GameplayState* gameplay = in.find<GameplayState>();
  if (gameplay == nullptr) return false;
  values.frame = info->frame_number;
  values.time = info->time;
  values.dt = info->dt;
  values.live = live_play->is_live_play;
  values.phase = live_play->phase;
  values.kickoff_open = values.live || gameplay->ball_has_been_hit != true;
  return true;
}

// Step 5: the new backboard hits, live play or not, in one call.
bool project_backboard(StatsProjectionState& state, ProjectionConsumedCounts& consumed,
                       ProjectionPendingRecency& pending, ProjectionLookups& in, std::uint64_t frame, float time) {
  const BackboardCalculator* backboard = in.find<BackboardCalculator>();
  if (backboard == nullptr) return false;
  const std::vector<BackboardBounceEvent>& events = backboard->events;
  const std::size_t start = static_cast<std::size_t>(std::min<std::uint64_t>(consumed.backboard_events, events.size()));
  consumed.backboard_events = events.size();
  if (start == events.size()) {
    // No new hit: the call would only flag the last player's record.
    DeferredRecency(pending).flag(state.backboard);
    return true;
  }
  settle_recency(state.backboard, pending_recency<BackboardGroup>(pending));
  backboard_group_add_events(state.backboard, frame, time, std::span(events).subspan(start));
  return true;
}

// Steps 6 to 8: the ceiling shots, wall aerials and wall shots, while play
// is live.
bool project_ceiling_shot(StatsProjectionState& state, ProjectionConsumedCounts& consumed,
                          ProjectionPendingRecency& pending, ProjectionLookups& in, std::uint64_t frame, float time,
                          bool live) {
  const CeilingShotCalculator* ceiling = in.find<CeilingShotCalculator>();
  if (ceiling == nullptr) return false;
  if (!live) return true;
  fold_into_group(state.ceiling_shot, pending, consumed.ceiling_shot_events, ceiling->events, [&](const CeilingShotEvent& event) {
    ceiling_shot_group_add_event(state.ceiling_shot, event, frame, time);
  });
  return true;
}

// Steps 10 and 11: while play is live, the new one-timers and passes.
bool project_one_timer(StatsProjectionState& state, ProjectionConsumedCounts& consumed,
                       ProjectionPendingRecency& pending, ProjectionLookups& in, const FrameValues& frame) {
  const OneTimerCalculator* one_timer = in.find<OneTimerCalculator>();
  if (one_timer == nullptr) return false;
  if (!frame.live) return true;
  fold_into_group(state.one_timer, pending, consumed.one_timer_events, one_timer->events, [&](const OneTimerEvent& event) {
    one_timer_group_add_event(state.one_timer, event, frame.frame, frame.time);
  });
  return true;
}

bool project_wall_aerial(StatsProjectionState& state, ProjectionConsumedCounts& consumed,
                         ProjectionPendingRecency& pending, ProjectionLookups& in, std::uint64_t frame, float time,
                         bool live) {
  const WallAerialCalculator* wall_aerial = in.find<WallAerialCalculator>();
  if (wall_aerial == nullptr) return false;
  if (!live) return true;
  fold_into_group(state.wall_aerial, pending, consumed.wall_aerial_events, wall_aerial->events, [&](const WallAerialEvent& event) {
    wall_aerial_group_add_event(state.wall_aerial, event, frame, time);
  });
  return true;
}

bool project_pass(StatsProjectionState& state, ProjectionConsumedCounts& consumed, ProjectionPendingRecency& pending,
                  ProjectionLookups& in, const FrameValues& frame) {
  const PassCalculator* pass = in.find<PassCalculator>();
  if (pass == nullptr) return false;
  if (!frame.live) return true;
  fold_into_group(state.pass, pending, consumed.pass_events, pass->events, [&](const PassEvent& event) {
    pass_group_add_event(state.pass, frame.frame, frame.time, event);
  });
  return true;
}

bool project_wall_aerial_shot(StatsProjectionState& state, ProjectionConsumedCounts& consumed,
                              ProjectionPendingRecency& pending, ProjectionLookups& in, std::uint64_t frame, float time,
                              bool live) {
  const WallAerialShotCalculator* wall_shot = in.find<WallAerialShotCalculator>();
  if (wall_shot == nullptr) return false;
  if (!live) return true;
  fold_into_group(state.wall_aerial_shot, pending, consumed.wall_aerial_shot_events, wall_shot->events, [&](const WallAerialShotEvent& event) {
    wall_aerial_shot_group_add_event(state.wall_aerial_shot, event, frame, time);
  });
  return true;
}

// The steps of the groups folded on the read (compute_folded_groups): each
// looks its calculator up and records it as the group's source.
template <class Calculator>
bool find_folded_source(const Calculator*& source, ProjectionLookups& in) {
  source = in.find<Calculator>();
  return source != nullptr;
}

// Step 32: while play is live, the new half volleys.
bool project_half_volley(StatsProjectionState& state, ProjectionConsumedCounts& consumed,
                         ProjectionPendingRecency& pending, ProjectionLookups& in, const FrameValues& frame) {
  const HalfVolleyCalculator* half_volley = in.find<HalfVolleyCalculator>();
  if (half_volley == nullptr) return false;
  if (!frame.live) return true;
  fold_into_group(state.half_volley, pending, consumed.half_volley_events, half_volley->events, [&](const HalfVolleyEvent& event) {
    half_volley_group_add_event(state.half_volley, event, frame.frame, frame.time);
  });
  return true;
}

// Step 9: the new double taps, live play or not.
bool project_double_tap(StatsProjectionState& state, ProjectionConsumedCounts& consumed,
                        ProjectionPendingRecency& pending, ProjectionLookups& in, std::uint64_t frame, float time) {
  const DoubleTapCalculator* double_tap = in.find<DoubleTapCalculator>();
  if (double_tap == nullptr) return false;
  fold_into_group(state.double_tap, pending, consumed.double_tap_events, double_tap->events, [&](const DoubleTapEvent& event) {
    double_tap_group_add_event(state.double_tap, event, frame, time);
  });
  return true;
}

// Step 37: the new centers, live play or not.
bool project_center(StatsProjectionState& state, ProjectionConsumedCounts& consumed, ProjectionPendingRecency& pending,
                    ProjectionLookups& in, const FrameValues& frame) {
  const CenterCalculator* center = in.find<CenterCalculator>();
  if (center == nullptr) return false;
  fold_into_group(state.center, pending, consumed.center_events, center->events, [&](const CenterEvent& event) {
    center_group_add_event(state.center, frame.frame, frame.time, event);
  });
  return true;
}

// Step 14: while play is live, one sample per frame labelled with the
// ball's half and third (from the latest span of each zone node, when
// active); then the samples covered by the possession spans closed since the
// previous evaluate are credited to their state. Spans folded before find
// nothing left to credit, so each is walked once.
bool project_possession(StatsProjectionState& state, ProjectionConsumedCounts& consumed, ZonePossessionWork& work,
                        ProjectionLookups& in, const FrameValues& frame) {
  const PossessionCalculator* possession = in.find<PossessionCalculator>();
  if (possession == nullptr) return false;
  const BallThirdCalculator* third = in.find<BallThirdCalculator>();
  if (third == nullptr) return false;
  const BallHalfCalculator* half = in.find<BallHalfCalculator>();
  if (half == nullptr) return false;
  if (frame.live && work.last_sample_frame != frame.frame) {
    PossessionSample sample;
    if (const BallThirdEvent* span = third->latest(); span != nullptr && span->active) sample.field_third = span->zone;
    if (const BallHalfEvent* span = half->latest(); span != nullptr && span->active) sample.field_half = span->zone;
    sample.frame = frame.frame;
    sample.dt = frame.dt;
    work.possession_samples.push_back(sample);
  }
  work.last_sample_frame = frame.frame;
  fold_new_records(consumed.possession_events, possession->events, [&](const PossessionEvent& event) {
    credit_possession_samples(state.possession, work.possession_samples, event.end_frame,
                              possession_team_label(event.possession_state));
  });
  return true;
}

// Step 22: while play is live, the new whiff events.
bool project_whiff(StatsProjectionState& state, ProjectionConsumedCounts& consumed, ProjectionPendingRecency& pending,
                   ProjectionLookups& in, std::uint64_t frame, float time, bool live) {
  const WhiffCalculator* whiff = in.find<WhiffCalculator>();
  if (whiff == nullptr) return false;
  if (!live) return true;
  fold_into_group(state.whiff, pending, consumed.whiff_events, whiff->events,
                   [&](const WhiffEvent& event) { whiff_group_add_event(state.whiff, event, frame, time); });
  return true;
}

// Step 23: while play is live, each beaten player's whiff record.
bool project_beaten_to_ball(StatsProjectionState& state, ProjectionConsumedCounts& consumed,
                            ProjectionPendingRecency& pending, ProjectionLookups& in, bool live) {
  const BeatenToBallCalculator* beaten = in.find<BeatenToBallCalculator>();
  if (beaten == nullptr) return false;
  if (!live) return true;
  fold_into_group(state.whiff, pending, consumed.beaten_to_ball_events, beaten->events,
                   [&](const BeatenToBallEvent& event) { whiff_group_add_beaten_to_ball(state.whiff, event); });
  return true;
}

// Step 26: while play is live, each new flick in its player's record.
bool project_flick(StatsProjectionState& state, ProjectionConsumedCounts& consumed, ProjectionPendingRecency& pending,
                   ProjectionLookups& in, const FrameValues& frame) {
  const FlickCalculator* flick = in.find<FlickCalculator>();
  if (flick == nullptr) return false;
  if (!frame.live) return true;
  fold_into_group(state.flick, pending, consumed.flick_events, flick->events, [&](const FlickEvent& event) {
    flick_group_add_event(state.flick, event, frame.frame, frame.time);
  });
  return true;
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
bool project_touch(StatsProjectionState& state, ProjectionConsumedCounts& consumed, ProjectionPendingRecency& pending,
                   ProjectionLookups& in, std::uint64_t frame, float time, bool live) {
  const TouchCalculator* touch = in.find<TouchCalculator>();
  if (touch == nullptr) return false;
  const TouchCalculator& calculator = *touch;
  const std::vector<std::size_t>& revised = calculator.revised_events;
  const bool grew = calculator.events.size() != consumed.touch_events;
  PendingRecency& touch_recency = pending_recency<TouchGroup>(pending);
  if (!grew && revised.size() == consumed.touch_revised_events) {
    if (live && !calculator.events.empty() && state.touch.last_player != calculator.events.back().player) {
      settle_recency(state.touch, touch_recency);
      state.touch.last_player = calculator.events.back().player;
    }
    return true;
  }
  // While play is live the evaluate has left this frame's refresh pending,
  // without a flag. Revisions alone change no member it sets or reads: a
  // recount keeps every record's times, the list's times being the same. So
  // the refresh may follow them; new touches are stamped after it.
  if (grew || !live) settle_recency(state.touch, touch_recency);
  const std::size_t seen = consumed.touch_revised_events <= revised.size()
                               ? static_cast<std::size_t>(consumed.touch_revised_events)
                               : revised.size();
  std::optional<trovine::PlayerId> paused_last_player;
  if (!live) paused_last_player = std::move(state.touch.last_player);
  state.touch_recounts += 1;
  // A revised speed change is no count the update can move from one label
  // to another: the sums, maxima and latest values are recounted.
  const std::size_t dropped = calculator.speed_change_revised_through > seen
                                  ? touch_group_rebuild(state.touch, calculator.events, frame, time, true)
                                  : touch_group_update(state.touch, calculator.events,
                                                       std::span(revised).subspan(seen), frame, time);
  if (dropped != 0) state.record_removals += 1;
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
  return true;
}

// Step 39: the calculator's new touch evaluations, then its new episodes,
// then its live team figures.
bool project_expected_goals(StatsProjectionState& state, ProjectionConsumedCounts& consumed, ProjectionLookups& in) {
  const ExpectedGoalsCalculator* expected_goals = in.find<ExpectedGoalsCalculator>();
  if (expected_goals == nullptr) return false;
  const ExpectedGoalsCalculator& calculator = *expected_goals;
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
  return true;
}

// The recency steps of the counter groups, done at once (the free functions
// below) or left pending in the node (its evaluate).
class EagerRecency {
 public:
  template <class Group>
  void refresh(Group& group, std::uint64_t frame, float time) {
    refresh_group_recency(group, frame, time);
  }
  template <class Group>
  void flag(Group& group) {
    flag_group_last_player(group);
  }
  template <class Group>
  void forget_last_player(Group& group) {
    group.last_player.reset();
  }
};

template <class Recency>
void refresh_event_recency_steps(StatsProjectionState& state, Recency& recency, std::uint64_t current_frame,
                                 float current_time, bool live, std::optional<bool> previous_live) {
  // Refreshed on every evaluate, in this order: backboard, center,
  // double_tap, half_volley, one_timer, pass, wall_aerial, wall_aerial_shot.
  recency.refresh(state.backboard, current_frame, current_time);
  recency.refresh(state.double_tap, current_frame, current_time);
  recency.refresh(state.center, current_frame, current_time);
  recency.refresh(state.half_volley, current_frame, current_time);
  recency.refresh(state.one_timer, current_frame, current_time);
  recency.refresh(state.pass, current_frame, current_time);
  recency.refresh(state.wall_aerial, current_frame, current_time);
  recency.refresh(state.wall_aerial_shot, current_frame, current_time);
  if (live) {
    // While live only (their records keep the last live values over a
    // pause, and their last players are forgotten when play starts again,
    // previous_live not true): ceiling_shot, flick, half_flip, touch,
    // wavedash, whiff. The confidence-band groups flag their last player
    // again right away.
    const bool restart = previous_live != true;
    if (restart) recency.forget_last_player(state.ceiling_shot);
    recency.refresh(state.ceiling_shot, current_frame, current_time);
    recency.flag(state.ceiling_shot);
    if (restart) recency.forget_last_player(state.whiff);
    if (restart) recency.forget_last_player(state.flick);
    recency.refresh(state.flick, current_frame, current_time);
    recency.flag(state.flick);
    if (restart) {
      recency.forget_last_player(state.half_flip);
      recency.forget_last_player(state.wavedash);
    }
    recency.refresh(state.half_flip, current_frame, current_time);
    recency.flag(state.half_flip);
    recency.refresh(state.wavedash, current_frame, current_time);
    recency.flag(state.wavedash);
    recency.refresh(state.touch, current_frame, current_time);
    recency.refresh(state.whiff, current_frame, current_time);
    return;
  }
  // A pause forgets these groups' last players: center, one_timer, pass,
  // half_volley, touch, wall_aerial, wall_aerial_shot.
  recency.forget_last_player(state.center);
  recency.forget_last_player(state.one_timer);
  recency.forget_last_player(state.pass);
  recency.forget_last_player(state.half_volley);
  recency.forget_last_player(state.wall_aerial);
  recency.forget_last_player(state.wall_aerial_shot);
  recency.forget_last_player(state.touch);
}

template <class Recency>
void mark_last_players_steps(StatsProjectionState& state, Recency& recency) {
  // In this order: center, double_tap, one_timer, pass, half_volley, touch,
  // wall_aerial, wall_aerial_shot, whiff.
  recency.flag(state.double_tap);
  recency.flag(state.center);
  recency.flag(state.one_timer);
  recency.flag(state.pass);
  recency.flag(state.half_volley);
  recency.flag(state.touch);
  recency.flag(state.wall_aerial);
  recency.flag(state.wall_aerial_shot);
  recency.flag(state.whiff);
}

}  // namespace

void refresh_event_recency(StatsProjectionState& state, std::uint64_t current_frame, float current_time, bool live,
                           std::optional<bool> previous_live) {
  EagerRecency recency;
  refresh_event_recency_steps(state, recency, current_frame, current_time, live, previous_live);
}

void mark_last_players(StatsProjectionState& state) {
  EagerRecency recency;
  mark_last_players_steps(state, recency);
}

// The evaluate's steps; the rebuilds of the steps reached are left pending.
// A step returns false when a state it reads is missing: the evaluate stops
// there with the lookup's error.
Status evaluate_projection_steps(StatsProjectionNode& node, const AnalysisContext& context) {
  ProjectionLookups in(context, node.context_hints_);
  StatsProjectionState& state = node.state_;
  ProjectionConsumedCounts& consumed = node.consumed_;
  ProjectionPendingRecency& pending = node.pending_recency_;
  DeferredRecency recency(pending);
  ModuleStatsSources& folded = node.rebuilds_.folded;
  FrameValues frame;
  const bool completed = [&] {
    if (!read_frame_values(in, frame)) return false;
    refresh_event_recency_steps(state, recency, frame.frame, frame.time, frame.live, node.previous_live_);
    if (!find_folded_source(folded.match_stats, in)) return false;
    // The calculators' steps follow here in the dependency table's order
    // (backboard, ceiling shot, wall aerial, ..., controlled play), each
    // joining with its calculator.
    if (!project_backboard(state, consumed, pending, in, frame.frame, frame.time)) return false;
    if (!project_ceiling_shot(state, consumed, pending, in, frame.frame, frame.time, frame.live)) return false;
    if (!project_wall_aerial(state, consumed, pending, in, frame.frame, frame.time, frame.live)) return false;
    if (!project_wall_aerial_shot(state, consumed, pending, in, frame.frame, frame.time, frame.live)) return false;
    if (!project_double_tap(state, consumed, pending, in, frame.frame, frame.time)) return false;
    if (!project_one_timer(state, consumed, pending, in, frame)) return false;
    if (!project_pass(state, consumed, pending, in, frame)) return false;
    if (!find_folded_source(folded.fifty_fifty, in)) return false;
    if (!find_folded_source(folded.kickoff, in)) return false;
    if (!project_possession(state, consumed, node.zone_work_, in, frame)) return false;
    if (!find_folded_source(folded.ball_half, in)) return false;
    if (!find_folded_source(folded.ball_third, in)) return false;
    if (!find_folded_source(folded.pressure, in)) return false;
    if (frame.live) folded.live_time += frame.dt;
    if (!find_folded_source(folded.rotation, in)) return false;
    if (!find_folded_source(folded.rush, in)) return false;
    if (!project_touch(state, consumed, pending, in, frame.frame, frame.time, frame.live)) return false;
    if (!project_whiff(state, consumed, pending, in, frame.frame, frame.time, frame.live)) return false;
    if (!project_beaten_to_ball(state, consumed, pending, in, frame.live)) return false;
    if (!project_wavedash(state, consumed, pending, in, frame.frame, frame.time, frame.live)) return false;
    if (!project_speed_flip(state, consumed, pending, in, frame.frame, frame.time, frame.kickoff_open)) return false;
    if (!project_half_flip(state, consumed, pending, in, frame.frame, frame.time, frame.live)) return false;
    if (!project_flick(state, consumed, pending, in, frame)) return false;
    if (!find_folded_source(folded.dodge_reset, in)) return false;
    // Steps 28 and 29: the carries, then the air dribbles.
    if (!find_folded_source(folded.ball_carry, in)) return false;
    if (!find_folded_source(folded.air_dribble, in)) return false;
    if (!find_folded_source(folded.boost, in)) return false;
    if (!find_folded_source(folded.bump, in)) return false;
    if (!project_half_volley(state, consumed, pending, in, frame)) return false;
    if (!find_folded_source(folded.movement, in)) return false;
    if (!find_folded_source(folded.positioning, in)) return false;
    if (!project_powerslide(state, consumed, node.powerslide_work_, in, frame.frame, frame.dt,
                            is_kickoff_touch_or_live(frame.phase))) {
      return false;
    }
    if (!find_folded_source(folded.demo, in)) return false;
    if (!project_center(state, consumed, pending, in, frame)) return false;
    if (!find_folded_source(folded.controlled_play, in)) return false;
    if (node.include_expected_goals_ && !project_expected_goals(state, consumed, in)) return false;
    return true;
  }();
  node.rebuilds_.pending |= ProjectionRebuilds::kFoldedGroups;
  if (!completed) return fail(in.missing_error());
  mark_last_players_steps(state, recency);
  node.previous_live_ = frame.live;
  return {};
}
// A failed evaluate leaves the members it rebuilt as an eager one would
// have: the steps reached are rebuilt now, from the sources they looked up.
Status evaluate_stats_projection(StatsProjectionNode& node, const AnalysisContext& context) {
  Status status = evaluate_projection_steps(node, context);
  if (!status || node.rebuild_on_evaluate_) node.settle_state();
  return status;
}

// The rebuilds in the order of their steps, each from the calculator its
// step looked up last; a member whose step was not reached keeps its value.
void StatsProjectionNode::settle_state() {
  settle_event_recency();
  const std::uint32_t pending = rebuilds_.pending;
  if (pending == 0) return;
  rebuilds_.pending = 0;
  if (pending & ProjectionRebuilds::kFoldedGroups) compute_folded_groups(state_, rebuilds_.folded);
}

// The counter groups' pending recency steps (groups apart, so in any order).
void StatsProjectionNode::settle_event_recency() {
  ProjectionPendingRecency& p = pending_recency_;
  settle_recency(state_.backboard, pending_recency<BackboardGroup>(p));
  settle_recency(state_.double_tap, pending_recency<DoubleTapGroup>(p));
  settle_recency(state_.center, pending_recency<CenterGroup>(p));
  settle_recency(state_.half_volley, pending_recency<HalfVolleyGroup>(p));
  settle_recency(state_.one_timer, pending_recency<OneTimerGroup>(p));
  settle_recency(state_.pass, pending_recency<PassGroup>(p));
  settle_recency(state_.wall_aerial, pending_recency<WallAerialGroup>(p));
  settle_recency(state_.wall_aerial_shot, pending_recency<WallAerialShotGroup>(p));
  settle_recency(state_.ceiling_shot, pending_recency<CeilingShotGroup>(p));
  settle_recency(state_.flick, pending_recency<FlickGroup>(p));
  settle_recency(state_.touch, pending_recency<TouchGroup>(p));
  settle_recency(state_.whiff, pending_recency<WhiffGroup>(p));
  settle_recency(state_.half_flip, pending_recency<HalfFlipGroup>(p));
  settle_recency(state_.wavedash, pending_recency<WavedashGroup>(p));
  settle_recency(state_.speed_flip, pending_recency<SpeedFlipGroup>(p));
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
// closed in their own finish is folded in; the possession samples no span
// covered are then neutral time.
Status finish_stats_projection(StatsProjectionNode& node, const AnalysisContext& context) {
  if (Status s = evaluate_stats_projection(node, context); !s) return s;
  credit_possession_samples(node.state_.possession, node.zone_work_.possession_samples,
                            std::numeric_limits<std::uint64_t>::max(), "neutral");
  // The final scoreboard is the game's own wherever the header has one.
  node.rebuilds_.folded.final_scoreboards = &node.header_scoreboards_;
  return {};
}

namespace {

std::optional<std::int32_t> header_int(const PlayerStatsMap& entry, std::string_view key) {
  const auto found = entry.find(key);
  if (found == entry.end()) return std::nullopt;
  if (const auto* value = std::get_if<trovine::prop::Int>(&found->second.variant())) return value->value;
  return std::nullopt;
}

}  // namespace

Status StatsProjectionNode::on_replay_meta(const ReplayMeta& meta) {
  header_scoreboards_.clear();
  for (const auto* team : {&meta.team_zero, &meta.team_one}) {
    for (const PlayerInfo& info : *team) {
      if (!info.stats) continue;
      const PlayerStatsMap& entry = *info.stats;
      header_scoreboards_.push_back({info.remote_id, team == &meta.team_zero,
                                     HeaderScoreboard{header_int(entry, "Score"), header_int(entry, "Goals"),
                                                      header_int(entry, "Assists"), header_int(entry, "Saves"),
                                                      header_int(entry, "Shots")}});
    }
  }
  return {};
}

Status StatsProjectionNode::finish(const AnalysisContext& context) { return finish_stats_projection(*this, context); }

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
