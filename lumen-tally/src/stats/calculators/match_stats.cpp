// The "match_stats" node: the frame update that turns scoreboard counters
// into scoreboard changes and timeline entries, queues goals until a goals
// counter credits them, and keeps the short histories that the goal-context
// rules (goal_context_rules.cpp) read.

#include "stats/calculators/match_stats.hpp"
#include "stats/calculators/territorial_pressure.hpp"
#include "stats/calculators/touch_state.hpp"
#include "lumen_tally/stats/float_order.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/live_play.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "stats/node_inputs.hpp"
#include "match_stats_rules.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

std::string_view match_timeline_event_kind_text(MatchTimelineEventKind kind) noexcept {
  switch (kind) {
    case MatchTimelineEventKind::Goal: return "Goal";
    case MatchTimelineEventKind::Shot: return "Shot";
    case MatchTimelineEventKind::Save: return "Save";
    case MatchTimelineEventKind::Assist: return "Assist";
  }
  return "Unknown";
}

std::string_view goal_buildup_text(GoalBuildup buildup) noexcept {
  switch (buildup) {
    case GoalBuildup::CounterAttack: return "counter_attack";
    case GoalBuildup::SustainedPressure: return "sustained_pressure";
    case GoalBuildup::Other: return "other";
  }
  return "other";
}

MatchStatsCalculator match_stats_calculator_new() { return MatchStatsCalculator{}; }

using namespace match_stats_detail;

namespace {

// Compares order keys instead of the raw floats, because < on a NaN time would not give the sorts
// and the merge below a valid ordering.
bool timeline_less(const MatchTimelineEvent& a, const MatchTimelineEvent& b) noexcept {
  return f32_total_order_key(a.time) < f32_total_order_key(b.time);
}

// The difference of two counters in 64 bits, saturated into 32.
std::int32_t counter_delta(std::int32_t current, std::int32_t previous) noexcept {
  // In 32 bits the subtraction could overflow: 2147483647 minus -1 is 2147483648, which is clamped
  // back to 2147483647.
  const std::int64_t d = static_cast<std::int64_t>(current) - previous;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(d, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// How many entries a positive excess of n may synthesise.
std::uint32_t capped(std::int64_t n) noexcept {
  // The upper limit keeps one large counter jump from flooding the timeline; a fall of the counter
  // yields no entries.
  if (n <= 0) return 0;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(n, kMaxSynthesizedEntriesPerPlayerFrame));
}

// A counter the frame lacks reads as 0 and enters the deltas as that value.
ScoreboardCounters counters_of(const PlayerFrame& p) {
  return ScoreboardCounters{p.match_score.value_or(0), p.match_goals.value_or(0), p.match_assists.value_or(0),
                            p.match_saves.value_or(0), p.match_shots.value_or(0)};
}

MatchTimelineEventKind timeline_kind_of(PlayerStatKind kind) {
  switch (kind) {
    case PlayerStatKind::Shot: return MatchTimelineEventKind::Shot;
    case PlayerStatKind::Save: return MatchTimelineEventKind::Save;
    case PlayerStatKind::Assist: return MatchTimelineEventKind::Assist;
  }
  return MatchTimelineEventKind::Shot;
}

// The frame's stat events of one player and kind.
std::int64_t stat_event_count(std::span<const PlayerStatEvent> events, const trovine::PlayerId& player,
                              PlayerStatKind kind) {
  std::int64_t n = 0;
  for (const PlayerStatEvent& e : events) {
    if (e.kind == kind && e.player == player) ++n;
  }
  return n;
}

MatchTimelineEvent timeline_entry(float time, std::uint64_t frame, MatchTimelineEventKind kind,
                                  const trovine::PlayerId& player, bool is_team_0,
                                  std::optional<trovine::Vector3f> position) {
  return MatchTimelineEvent{time, frame, kind, player, std::move(position), is_team_0};
}

// Credits the pending goal to the player: names the player on the goal's
// record and appends the scorer's goal record and the Goal timeline entry,
// with the given team and car position.
void credit_pending_goal(MatchStatsCalculator& c, const PendingGoal& goal, const trovine::PlayerId& player,
                         bool is_team_0, const std::optional<trovine::Vector3f>& position) {
  const std::optional<ScorerLastTouch> touch = credit_goal_scorer(c, goal, player);
  CorePlayerGoalEvent scorer;
  scorer.player = player;
  scorer.position = context_position(position);
  scorer.is_team_0 = is_team_0;
  scorer.scoring_team_is_team_0 = is_team_0;
  // The record takes the goal's own frame and time, not those of the frame on which the counter
  // rose. The timeline entry below can therefore lie before entries already in the list, which is
  // why new entries are merged in by time.
  scorer.frame = goal.frame;
  scorer.time = goal.time;
  scorer.time_after_kickoff = goal.time_after_kickoff;
  scorer.ball_air_time_before_goal = goal.ball_air_time_before_goal;
  scorer.goal_buildup = goal.goal_buildup;
  if (touch) scorer.scoring_goal_last_touch_position = touch->ball_position;
  c.player_goal_events.push_back(std::move(scorer));
  c.timeline.push_back(timeline_entry(goal.time, goal.frame, MatchTimelineEventKind::Goal, player, is_team_0, position));
}

// What the node knows of its ball samples between frames: whether every
// sample it appended came no earlier than the one before (and had a time),
// and how many samples it left. While that holds for the samples there, the
// samples past the window are a prefix of the list.
struct BallSampleOrder {
  bool ordered = true;
  std::size_t size = 0;
};

// Does the work of one frame and is then thrown away. It holds references to the calculator, the
// frame view and the sample order, so whatever must last until the next frame has to be written
// through them.
class MatchStatsUpdate {
 public:
  MatchStatsUpdate(MatchStatsCalculator& calculator, const MatchStatsFrame& frame, BallSampleOrder& order)
      : c_(calculator), f_(frame), order_(order) {}

  void run() {
    // Everything before this index was sorted by an earlier frame; the final step sorts what is
    // appended from here on.
    const std::size_t timeline_before = c_.timeline.size();
    // The order of the steps matters. The kickoff time and the histories are brought up to date
    // before goals are handled, and goals are queued before the counters are compared, so a
    // counter that rises on the goal's own frame finds its pending goal.
    kickoff_reference();
    prune_windows();
    ball_history();
    live_histories();
    for (const TouchRecord& touch : f_.touches) apply_touch_rule(c_, f_, touch);
    const std::optional<float> speed = ball_speed_at_goal(c_, f_);
    for (const GoalEvent& goal : f_.goal_events) apply_goal_rule(c_, f_, goal, speed);
    // Relies on apply_goal_rule having appended one record per goal event, in order. With 5
    // earlier records and 2 events the size is now 7, so the events belong to records 5 and 6.
    for (std::size_t i = 0; i < f_.goal_events.size(); ++i) queue_goal(f_.goal_events[i], c_.goals.size() - f_.goal_events.size() + i);
    stat_events_to_timeline();
    // Comes after the queueing, so this frame's goals could still claim an old credit.
    prune_unmatched_credits();
    // Indexed by player slot, so the list must cover slot_count before the loop. It only grows,
    // which keeps the counters of players absent from a frame.
    if (c_.previous_counters.size() < f_.slot_count) c_.previous_counters.resize(f_.slot_count);
    for (const PlayerFrame& p : f_.players) {
      ScoreboardCounters& previous = c_.previous_counters[p.slot];
      const ScoreboardCounters now = counters_of(p);
      // Unchanged counters make no delta, so no entry and no goal credit.
      if (previous != now) counters_changed(p, previous, now);
    }
    last_defenders();
    sort_new_timeline_entries(timeline_before);
    // Remembered so that the next frame can tell whether the list was changed elsewhere in
    // between.
    order_.size = c_.ball_samples.size();
  }

 private:
  void kickoff_reference() {
    // Waiting for the first touch after a countdown. The earliest finite touch time becomes the
    // reference that the time after kickoff is measured from.
    if (c_.kickoff_pending) {
      std::optional<float> earliest;
      for (const TouchRecord& t : f_.touch_records) {
        if (!std::isfinite(t.time)) continue;
        if (!earliest || f32_total_order_key(t.time) < f32_total_order_key(*earliest)) earliest = t.time;
      }
      if (earliest) {
        c_.kickoff_time = earliest;
        c_.kickoff_pending = false;
        // Leaving here keeps the checks below from clearing, on the same frame, the time just set.
        return;
      }
    }
    // The kickoff time survives the post-goal state, because a goals counter may rise there and
    // its goal still needs the time since kickoff.
    if (f_.game_state == kGameStateCodePostGoal) return;
    // A reported countdown decides alone: 3 counts as a countdown, while 0 does not, even if the
    // game state says countdown. The game state is consulted only when no value is reported.
    const bool countdown = f_.kickoff_countdown
                               ? (*f_.kickoff_countdown >= 1 && *f_.kickoff_countdown <= 3)
                               : f_.game_state == kGameStateCodeCountdown;
    if (countdown || f_.ball_has_been_hit == false) {
      // Repeated on every such frame without harm; the time stays empty until a touch is found.
      c_.kickoff_pending = true;
      c_.kickoff_time.reset();
    }
  }

  // Time order makes "too old" hold on a prefix (the rounded difference
  // never grows along the list), so ordered samples are dropped from the
  // front; otherwise every sample is tested and the order found again.
  void prune_windows() {
    // Written as a negated <= so that a NaN time counts as too old and is removed. A sample
    // exactly as old as the window stays.
    const auto too_old = [&](float t) { return !(f_.time - t <= kGoalBuildupWindowSeconds); };
    std::deque<BallSample>& samples = c_.ball_samples;
    // The size check catches a list that was altered outside this class, for which the remembered
    // order proves nothing.
    if (order_.ordered && order_.size == samples.size()) {
      while (!samples.empty() && too_old(samples.front().time)) samples.pop_front();
    } else {
      std::erase_if(samples, [&](const BallSample& s) { return too_old(s.time); });
      // NaN times are ruled out first, because is_sorted with < could accept a list that contains
      // them.
      const auto timed = [](const BallSample& s) { return !std::isnan(s.time); };
      const auto earlier = [](const BallSample& a, const BallSample& b) { return a.time < b.time; };
      order_.ordered = std::all_of(samples.begin(), samples.end(), timed) &&
                       std::is_sorted(samples.begin(), samples.end(), earlier);
    }
    // Shots carry the times of their events and no order is tracked for them, so each entry is
    // tested.
    std::erase_if(c_.shot_log, [&](const ShotLogEntry& s) { return too_old(s.time); });
  }

  void ball_history() {
    if (!f_.ball) return;
    // Moves forward on each frame with a low ball, so the time elapsed since it is how long the
    // ball has been above that height.
    if (f_.ball->location.z <= kBallLowHeight) c_.ball_low_time = f_.time;
    const trovine::Vector3f velocity = f_.ball->linear_velocity.value_or(trovine::Vector3f{});
    // A missing velocity becomes the zero vector and fails this test, so a stopped or unmeasured
    // ball leaves the last real movement in place.
    if (vector_length(velocity) >= 1.0f) c_.last_moving_ball_velocity = velocity;
  }

  void live_histories() {
    if (f_.is_live) {
      // A frame without a ball or without a positive duration adds no sample.
      if (f_.ball && f_.dt > 0.0f) {
        std::deque<BallSample>& samples = c_.ball_samples;
        // Must run before the push, since it compares with the current last sample. One step back
        // in time turns off the quick pruning until prune_windows finds the list sorted again.
        order_.ordered = order_.ordered && !std::isnan(f_.time) && (samples.empty() || f_.time >= samples.back().time);
        samples.push_back(BallSample{f_.time, f_.dt, f_.ball->location.y});
      }
      for (const PlayerStatEvent& e : f_.stat_events) {
        if (e.kind == PlayerStatKind::Shot) c_.shot_log.push_back(ShotLogEntry{e.time, e.is_team_0});
      }
      if (c_.boost_samples.size() < f_.slot_count) c_.boost_samples.resize(f_.slot_count);
      for (const PlayerFrame& p : f_.players) {
        const std::optional<float> boost = player_boost(p);
        if (!boost) continue;
        BoostSampleQueue& queue = c_.boost_samples[p.slot];
        queue.push_back(BoostSample{f_.time, *boost});
        // The queue runs from oldest to newest, so stale samples are counted from the front up to
        // the first one inside the window. A sample exactly at the limit stays, and one with a NaN
        // time counts as stale.
        const float oldest = f_.time - kBoostLeadupWindowSeconds;
        std::size_t stale = 0;
        while (stale < queue.size() && !(queue[stale].time >= oldest)) ++stale;
        queue.drop_front(stale);
      }
    } else if (f_.goal_events.empty()) {
      // Reached only when play is not live and the frame has no goal. On a goal frame the
      // histories are kept, since the goal rules run after this step and still need the play that
      // led up to it. Ball samples and logged shots are not cleared here; they leave by age.
      c_.last_touches.clear();
      for (BoostSampleQueue& queue : c_.boost_samples) queue.clear();
      c_.ball_low_time.reset();
      c_.last_moving_ball_velocity.reset();
    }
  }

  // Queues the goal for crediting, unless a goals counter of its team has
  // already credited it (the counter can rise a few frames before the goal
  // event is decided): then the credit names the scorer of the goal record.
  void queue_goal(const GoalEvent& goal, std::size_t goal_index) {
    const GoalContextEvent& record = c_.goals[goal_index];
    PendingGoal pending{goal.scorer,
                        goal.scorer_position,
                        goal.frame,
                        goal.time,
                        goal.scoring_team_is_team_0,
                        record.time_after_kickoff,
                        record.ball_air_time_before_goal,
                        record.goal_buildup};
    auto& credits = c_.unmatched_goal_credits;
    const auto near = [&](const UnmatchedGoalCredit& credit) {
      // Frames are unsigned, so the smaller is taken from the larger: a credit at 1000 and a goal
      // at 1004 are 4 apart in either order, with no wrap-around.
      const std::uint64_t gap = credit.frame > goal.frame ? credit.frame - goal.frame : goal.frame - credit.frame;
      return credit.is_team_0 == goal.scoring_team_is_team_0 && gap <= kGoalCreditMatchFrames;
    };
    auto match = credits.end();
    // A nearby credit of the named scorer is preferred. Failing that, the oldest nearby credit of
    // the team is taken, even if it names another player, so the counter outweighs the event.
    if (goal.scorer) {
      match = std::find_if(credits.begin(), credits.end(),
                           [&](const UnmatchedGoalCredit& cr) { return near(cr) && cr.player == *goal.scorer; });
    }
    if (match == credits.end()) match = std::find_if(credits.begin(), credits.end(), near);
    if (match == credits.end()) {
      c_.pending_goals.push_back(std::move(pending));
      return;
    }
    // Copied because the erase below invalidates the iterator.
    const trovine::PlayerId player = match->player;
    credits.erase(match);
    // Names the scorer on the goal record and goes no further: credit_one_goal already appended
    // the player's goal record and the timeline entry when the counter rose, and
    // credit_pending_goal would add both again.
    credit_goal_scorer(c_, pending, player);
  }

  void prune_unmatched_credits() {
    std::erase_if(c_.unmatched_goal_credits, [&](const UnmatchedGoalCredit& credit) {
      // The first comparison guards the unsigned subtraction from wrapping. A credit exactly twice
      // the match distance old is still kept.
      return f_.frame > credit.frame && f_.frame - credit.frame > 2 * kGoalCreditMatchFrames;
    });
  }

  void stat_events_to_timeline() {
    for (const PlayerStatEvent& e : f_.stat_events) {
      // The position comes from the first source that has one: the event, its shot, then the
      // player's car in this frame. It stays empty if all three fail.
      std::optional<trovine::Vector3f> position = e.player_position;
      if (!position && e.shot) position = e.shot->shooter_car_location;
      if (!position) {
        if (const PlayerFrame* p = find_player(f_.players, e.player)) position = car_position(*p);
      }
      c_.timeline.push_back(timeline_entry(e.time, e.frame, timeline_kind_of(e.kind), e.player, e.is_team_0, position));
    }
  }

  // The changes from `previous` to `now` (the player's counters) become
  // timeline entries, goal credits and a scoreboard change; `previous`
  // becomes `now`.
  void counters_changed(const PlayerFrame& p, ScoreboardCounters& previous, const ScoreboardCounters& now) {
    // A copy, because previous refers to the stored counters that are overwritten at the end.
    const ScoreboardCounters before = previous;
    const std::int32_t score = counter_delta(now.score, before.score);
    const std::int32_t goals = counter_delta(now.goals, before.goals);
    const std::int32_t assists = counter_delta(now.assists, before.assists);
    const std::int32_t saves = counter_delta(now.saves, before.saves);
    const std::int32_t shots = counter_delta(now.shots, before.shots);
    const std::optional<trovine::Vector3f> position = car_position(p);

    const auto extra = [&](std::int32_t delta, PlayerStatKind stat, MatchTimelineEventKind kind) {
      // Stat events of this frame already made their own entries, so only the surplus is added. If
      // shots go from 2 to 4 and the frame has one Shot event of the player, one entry is
      // synthesised.
      const std::uint32_t n = capped(static_cast<std::int64_t>(delta) - stat_event_count(f_.stat_events, p.player_id, stat));
      for (std::uint32_t i = 0; i < n; ++i) {
        c_.timeline.push_back(timeline_entry(f_.time, f_.frame, kind, p.player_id, p.is_team_0, position));
      }
    };
    extra(shots, PlayerStatKind::Shot, MatchTimelineEventKind::Shot);
    extra(saves, PlayerStatKind::Save, MatchTimelineEventKind::Save);
    extra(assists, PlayerStatKind::Assist, MatchTimelineEventKind::Assist);

    // Goal events make no timeline entry of their own, so nothing is subtracted here; each credit
    // uses up a pending goal or leaves an unmatched credit.
    const std::uint32_t credits = capped(goals);
    for (std::uint32_t i = 0; i < credits; ++i) credit_one_goal(p, position);

    if (score != 0 || goals != 0 || assists != 0 || saves != 0 || shots != 0) {
      // Takes the full deltas, falls included, whereas the entries above come from capped rises.
      c_.player_events.push_back(
          CorePlayerEvent{f_.time, f_.frame, p.player_id, position, p.is_team_0, score, goals, assists, saves, shots});
    }
    previous = now;
  }

  void credit_one_goal(const PlayerFrame& p, const std::optional<trovine::Vector3f>& position) {
    auto& pending = c_.pending_goals;
    // First the pending goal that names this player, then the team's oldest one, whoever it names.
    // The player whose counter rose gets the credit.
    auto it = std::find_if(pending.begin(), pending.end(), [&](const PendingGoal& g) {
      return g.scoring_team_is_team_0 == p.is_team_0 && g.scorer && *g.scorer == p.player_id;
    });
    if (it == pending.end()) {
      it = std::find_if(pending.begin(), pending.end(),
                        [&](const PendingGoal& g) { return g.scoring_team_is_team_0 == p.is_team_0; });
    }
    if (it != pending.end()) {
      // Moved out before the erase, which would destroy the element.
      const PendingGoal goal = std::move(*it);
      pending.erase(it);
      credit_pending_goal(c_, goal, p.player_id, p.is_team_0, position);
      return;
    }
    // The counter rose before a goal event was seen, so the record is built from the current
    // frame, kickoff time and ball history. The last-touch position is not set on this path.
    CorePlayerGoalEvent scorer;
    scorer.player = p.player_id;
    scorer.position = context_position(position);
    scorer.is_team_0 = p.is_team_0;
    scorer.scoring_team_is_team_0 = p.is_team_0;
    scorer.frame = f_.frame;
    scorer.time = f_.time;
    scorer.time_after_kickoff = seconds_since(c_.kickoff_time, f_.time);
    scorer.ball_air_time_before_goal = seconds_since(c_.ball_low_time, f_.time);
    scorer.goal_buildup = classify_goal_buildup(c_, f_.time, p.is_team_0);
    c_.player_goal_events.push_back(std::move(scorer));
    c_.timeline.push_back(
        timeline_entry(f_.time, f_.frame, MatchTimelineEventKind::Goal, p.player_id, p.is_team_0, position));
    // Lets queue_goal recognise the goal event when it arrives, so the same goal is not counted
    // twice.
    c_.unmatched_goal_credits.push_back(UnmatchedGoalCredit{p.player_id, p.is_team_0, f_.frame, f_.time});
  }

  void last_defenders() {
    // A frame that lacks either score leaves the previous pair alone, so a rise across the gap is
    // still seen on the next complete frame.
    if (!f_.team_zero_score || !f_.team_one_score) return;
    const TeamScores now{*f_.team_zero_score, *f_.team_one_score};
    // The first known pair only sets the baseline; a recording that starts at 2 to 1 does not
    // yield three goals.
    if (c_.previous_team_scores) {
      const std::int64_t zero_rise = static_cast<std::int64_t>(now.team_zero) - c_.previous_team_scores->team_zero;
      const std::int64_t one_rise = static_cast<std::int64_t>(now.team_one) - c_.previous_team_scores->team_one;
      // The flag passed is that of the team that conceded. When team zero goes from 2 to 3, the
      // rule runs with false and a count of 1.
      if (const std::uint32_t d = capped(zero_rise)) apply_last_defender_rule(c_, f_, false, d);
      if (const std::uint32_t d = capped(one_rise)) apply_last_defender_rule(c_, f_, true, d);
    }
    c_.previous_team_scores = now;
  }

  // The timeline was sorted before this frame's entries were appended: the
  // new entries are sorted among themselves and merged in (stable: on equal
  // times the older entries stay first), which costs one pass over the list.
  void sort_new_timeline_entries(std::size_t sorted_prefix) {
    auto& timeline = c_.timeline;
    if (timeline.size() < 2 || sorted_prefix >= timeline.size()) return;
    const auto middle = timeline.begin() + static_cast<std::ptrdiff_t>(sorted_prefix);
    std::stable_sort(middle, timeline.end(), timeline_less);
    // The merge is needed only if the earliest new entry lies before the last old one; otherwise
    // the list is already in order.
    if (sorted_prefix > 0 && timeline_less(*middle, *(middle - 1))) {
      std::inplace_merge(timeline.begin(), middle, timeline.end(), timeline_less);
    }
  }

  MatchStatsCalculator& c_;
  const MatchStatsFrame& f_;
  BallSampleOrder& order_;
};

void sort_timeline_by_time(std::vector<MatchTimelineEvent>& timeline) {
  std::stable_sort(timeline.begin(), timeline.end(), timeline_less);
}

void finish_pending_goals(MatchStatsCalculator& c) {
  // Handles goals that no counter claimed during the frames. The list is taken over whole and the
  // member left empty, so a repeated call would not credit them again.
  std::vector<PendingGoal> pending = std::move(c.pending_goals);
  c.pending_goals.clear();
  for (const PendingGoal& goal : pending) {
    // Without a named scorer there is nobody to credit, and the goal yields no player record.
    if (!goal.scorer) continue;
    const trovine::PlayerId& player = *goal.scorer;
    // Stands in for the scoreboard change that did not come: a goals delta of 1 and zero for the
    // other counters.
    c.player_events.push_back(CorePlayerEvent{goal.time, goal.frame, player, goal.scorer_position,
                                              goal.scoring_team_is_team_0, 0, 1, 0, 0, 0});
    credit_pending_goal(c, goal, player, goal.scoring_team_is_team_0, goal.scorer_position);
  }
  sort_timeline_by_time(c.timeline);
}

class MatchStatsNode final : public MemberStateNode<MatchStatsCalculator> {
  // What every frame reads, then what only the finish reads.
  using Inputs = NodeInputs<FrameInfo, GameplayState, BallFrameState, PlayerFrameState, FrameEventsState,
                            LivePlayState, TouchState>;
  using FinishInputs = NodeInputs<TerritorialPressureCalculator>;

 public:
  std::span<const NodeOutput> outputs() const override {
    static const std::array kOutputs{
        node_output("match_stats", "MatchStatsNode", "MatchStatsCalculator", EventStreamDeclaration{1, 0.0f, "timeline"}, "timeline"),
        node_output("match_stats", "MatchStatsNode", "MatchStatsCalculator", EventStreamDeclaration{1, 0.0f, "core_player"}, "core_player_scoreboard")};
    return kOutputs;
  }

  // The territorial pressure calculator is read when its node exists; until
  // then goals keep no pressure duration.
  std::vector<NodeDependency> dependencies() const override {
    std::vector<NodeDependency> dependencies = Inputs::dependencies();
    for (NodeDependency& dependency : FinishInputs::dependencies()) dependencies.push_back(std::move(dependency));
    return dependencies;
  }

  Status evaluate(const AnalysisContext& context) override {
    return Inputs::read(context, input_hints_,
                        [this](const FrameInfo& info, const GameplayState& g, const BallFrameState& ball,
                               const PlayerFrameState& players, const FrameEventsState& events,
                               const LivePlayState& live, const TouchState& touch) {
      // The view borrows pointers and spans from the nodes' inputs, so it must not outlive this
      // call.
      MatchStatsFrame frame;
      frame.frame = info.frame_number;
      frame.time = info.time;
      frame.dt = info.dt;
      frame.game_state = g.game_state;
      frame.kickoff_countdown = g.game_state_time_remaining;
      frame.team_zero_score = g.team_zero_score;
      frame.team_one_score = g.team_one_score;
      frame.ball_has_been_hit = g.ball_has_been_hit;
      frame.ball = ball.ball ? &*ball.ball : nullptr;
      frame.players = players.players;
      frame.slot_count = players.slot_count();
      // Two touch lists are in use: the frame's recorded touches serve the kickoff reference,
      // those of the touch state feed the touch rule.
      frame.touch_records = events.touches;
      frame.touches = touch.touches;
      frame.stat_events = events.player_stat_events;
      frame.goal_events = events.goals;
      frame.is_live = live.is_live_play;
      MatchStatsUpdate(state_, frame, ball_sample_order_).run();
    });
  }

  // The pending goals, then each goal's pressure before it from the
  // territorial pressure sessions (the running one included).
  Status finish(const AnalysisContext& context) override {
    // Runs before the inputs are read, so the pending goals are credited even if that read fails
    // and finish returns its error.
    finish_pending_goals(state_);
    Result<FinishInputs::Values> inputs = FinishInputs::read(context, finish_hints_);
    if (!inputs) return fail(std::move(inputs.error()));
    const auto& [pressure] = *inputs;
    std::vector<PressureSessionSpan> spans;
    for (const TerritorialPressureSession& session : pressure.sessions_with_open()) {
      spans.push_back(PressureSessionSpan{session.start_time, session.end_time, session.team_is_team_0});
    }
    match_stats_apply_pressure_sessions(state_, spans);
    return {};
  }

 private:
  BallSampleOrder ball_sample_order_;
  // Where finish last found its inputs.
  NodeInputHints finish_hints_;
};

}  // namespace

void match_stats_apply_pressure_sessions(MatchStatsCalculator& calculator,
                                         std::span<const PressureSessionSpan> sessions) {
  // Raised once per call, whatever the number of goals, and not at all when there are none to
  // change.
  if (!calculator.goals.empty()) ++calculator.goals_revision;
  for (GoalContextEvent& goal : calculator.goals) {
    // Cleared first so that a second call with other sessions leaves no old duration behind.
    goal.pressure_duration_before_goal.reset();
    for (const PressureSessionSpan& s : sessions) {
      // The session must belong to the scoring team and contain the goal's time, both ends
      // included. The negated comparisons also skip sessions with NaN times.
      if (s.is_team_0 != goal.scoring_team_is_team_0 || !(s.start_time <= goal.time) || !(s.end_time >= goal.time))
        continue;
      // Measured from the session's start to the goal: a session from 40.0 to 55.0 and a goal at
      // 52.5 give 12.5 s. The first matching session wins.
      const float d = goal.time - s.start_time;
      goal.pressure_duration_before_goal = d > 0.0f ? d : 0.0f;
      break;
    }
  }
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<MatchStatsCalculator>() {
  return std::make_unique<MatchStatsNode>();
}

}  // namespace lumen_tally
