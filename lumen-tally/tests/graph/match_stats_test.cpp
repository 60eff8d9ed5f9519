// The match statistics on hand-built frames: scoreboard deltas (negative and
// absurd ones included), timeline entries synthesised from counters, goals
// matched to their counters exactly once, the kickoff reference, the
// histories trimmed by time, and the goal-context rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/touch_state.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/match_stats.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "lumen_tally/stats/frame_input.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"

namespace lumen_tally {
namespace match_stats_tests {

using trovine::PlayerId;
using trovine::Vector3f;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

PlayerId steam(std::uint64_t id) { return trovine::pid::Steam{id}; }

const PlayerId kBlue = steam(1);
const PlayerId kBlueMate = steam(2);
const PlayerId kOrange = steam(3);

trovine::RigidBody body_at(float x, float y, float z, Vector3f velocity = {}) {
  trovine::RigidBody body;
  body.location = {x, y, z};
  body.rotation = {0, 0, 0, 1};
  body.linear_velocity = velocity;
  return body;
}

struct Counters {
  std::int32_t score = 0, goals = 0, assists = 0, saves = 0, shots = 0;
};

PlayerFrame car(const PlayerId& id, bool team_zero, std::optional<float> y = 0.0f, Counters c = {},
                std::optional<float> boost = std::nullopt) {
  PlayerFrame p;
  p.player_id = id;
  p.is_team_0 = team_zero;
  if (y) p.rigid_body = body_at(0.0f, *y, 17.0f);
  p.match_score = c.score;
  p.match_goals = c.goals;
  p.match_assists = c.assists;
  p.match_saves = c.saves;
  p.match_shots = c.shots;
  p.boost_amount = boost;
  return p;
}

GoalEvent goal_event(std::optional<PlayerId> scorer, std::uint64_t frame, float time, bool team_zero) {
  GoalEvent g;
  g.scorer = std::move(scorer);
  g.frame = frame;
  g.time = time;
  g.scoring_team_is_team_0 = team_zero;
  return g;
}

PlayerStatEvent stat_event(const PlayerId& player, PlayerStatKind kind, std::uint64_t frame, float time,
                           bool team_zero, std::optional<Vector3f> position = std::nullopt) {
  PlayerStatEvent e;
  e.player = player;
  e.kind = kind;
  e.frame = frame;
  e.time = time;
  e.is_team_0 = team_zero;
  e.player_position = position;
  return e;
}

TouchRecord touch_by(const PlayerId& player, bool team_zero, std::uint64_t frame, float time) {
  TouchRecord t;
  t.player = player;
  t.is_team_0 = team_zero;
  t.frame = frame;
  t.time = time;
  return t;
}

// Stands in for the touch state: the frame's touch records are its touches,
// so a case names its touches directly instead of staging ball contacts.
class GivenTouches final : public MemberStateNode<TouchState> {
 public:
  Status evaluate(const AnalysisContext& context) override {
    Result<const FrameInput*> input = get_state<FrameInput>(context);
    if (!input) return fail(std::move(input.error()));
    state_.touches = (*input)->events.touches;
    return {};
  }
};

// A graph of the match statistics and its providers, fed one frame at a time.
// Frames are live play unless they carry a countdown or a goal.
class MatchStatsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    graph.declare_input_state<FrameInput>();
    graph.add_node(std::make_unique<GivenTouches>());
    graph.add_node(make_provider_node<MatchStatsCalculator>());
    ASSERT_TRUE(graph.build_analysis_graph());
  }
  // A live frame with the ball at rest low on the field.
  FrameInput frame(std::uint64_t index, float time) {
    FrameInput in;
    in.frame_number = index;
    in.time = time;
    in.ball_has_been_hit = true;
    in.ball = body_at(0.0f, 0.0f, 93.0f);
    return in;
  }
  void feed(const FrameInput& input) {
    const InputState inputs[] = {InputState::of(input)};
    const Status status = graph.evaluate_frame(inputs);
    ASSERT_TRUE(status) << to_string(status.error());
  }
  void finish() { ASSERT_TRUE(graph.finish_nodes()); }
  const MatchStatsCalculator& calc() const {
    return *graph.find_state(state_type_id_v<MatchStatsCalculator>)->as<MatchStatsCalculator>();
  }
  std::size_t timeline_count(MatchTimelineEventKind kind) const {
    return static_cast<std::size_t>(std::count_if(calc().timeline.begin(), calc().timeline.end(),
                                                  [&](const MatchTimelineEvent& e) { return e.kind == kind; }));
  }
  std::int64_t goals_of(const PlayerId& player) const {
    std::int64_t n = 0;
    for (const CorePlayerEvent& e : calc().player_events) n += e.player == player ? e.goals_delta : 0;
    return n;
  }
  AnalysisGraph graph;
};

// --- scoreboard deltas ---------------------------------------------------------

TEST_F(MatchStatsRun, CounterDeltasFollowTheCountersBothWays) {
  struct Step {
    Counters counters;
    bool event;  // a scoreboard change is recorded
    Counters want;
  };
  const Step steps[] = {
      // A replay joined mid-match: the first sight contributes the whole counters.
      {{120, 1, 1, 2, 3}, true, {120, 1, 1, 2, 3}},
      {{120, 1, 1, 2, 3}, false, {}},
      // The game takes points back (a demolition penalty, a revoked assist).
      {{100, 1, 0, 2, 3}, true, {-20, 0, -1, 0, 0}},
      {{150, 1, 0, 3, 4}, true, {50, 0, 0, 1, 1}},
  };
  std::uint64_t index = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(index);
    FrameInput in = frame(index, 1.0f + static_cast<float>(index));
    in.players = {car(kBlue, true, -1000.0f, s.counters)};
    const std::size_t before = calc().player_events.size();
    feed(in);
    ASSERT_EQ(calc().player_events.size(), before + (s.event ? 1 : 0));
    if (s.event) {
      const CorePlayerEvent& e = calc().player_events.back();
      EXPECT_EQ(e.frame, index);
      EXPECT_EQ(e.player, kBlue);
      EXPECT_TRUE(e.is_team_0);
      ASSERT_TRUE(e.player_position);
      EXPECT_EQ(e.player_position->y, -1000.0f);
      EXPECT_EQ(e.score_delta, s.want.score);
      EXPECT_EQ(e.goals_delta, s.want.goals);
      EXPECT_EQ(e.assists_delta, s.want.assists);
      EXPECT_EQ(e.saves_delta, s.want.saves);
      EXPECT_EQ(e.shots_delta, s.want.shots);
    }
    ++index;
  }
  // The first sight had no stat events: its 3 shots, 2 saves and 1 assist
  // become timeline entries at that frame; the later rises add one shot and
  // one save; a fall adds nothing.
  EXPECT_EQ(timeline_count(MatchTimelineEventKind::Shot), 4u);
  EXPECT_EQ(timeline_count(MatchTimelineEventKind::Save), 3u);
  EXPECT_EQ(timeline_count(MatchTimelineEventKind::Assist), 1u);
}

TEST_F(MatchStatsRun, AbsurdCounterJumpsKeepTheTrueDeltaAndSynthesiseBoundedEntries) {
  FrameInput first = frame(0, 1.0f);
  first.players = {car(kBlue, true, -1000.0f, {kMin, 0, 0, 0, kMin}), car(kOrange, false, 3000.0f)};
  first.team_zero_score = 0;
  first.team_one_score = 0;
  feed(first);
  FrameInput jump = frame(1, 2.0f);
  jump.players = {car(kBlue, true, -1000.0f, {kMax, kMax, kMax, kMax, kMax}), car(kOrange, false, 3000.0f)};
  jump.team_zero_score = kMax;
  jump.team_one_score = 0;
  feed(jump);

  const auto& events = calc().player_events;
  ASSERT_EQ(events.size(), 2u);
  // From INT32_MIN to INT32_MAX does not fit: the delta saturates.
  EXPECT_EQ(events[1].score_delta, kMax);
  EXPECT_EQ(events[1].shots_delta, kMax);
  EXPECT_EQ(events[1].goals_delta, kMax);
  EXPECT_EQ(events[1].saves_delta, kMax);
  const std::size_t cap = kMaxSynthesizedEntriesPerPlayerFrame;
  EXPECT_EQ(timeline_count(MatchTimelineEventKind::Shot), cap);
  EXPECT_EQ(timeline_count(MatchTimelineEventKind::Save), cap);
  EXPECT_EQ(timeline_count(MatchTimelineEventKind::Assist), cap);
  EXPECT_EQ(timeline_count(MatchTimelineEventKind::Goal), cap);
  // Team one concedes 2^31 - 1 goals at once: its last defender gets the
  // capped number of records too.
  std::size_t last_defender = 0;
  for (const CorePlayerGoalEvent& e : calc().player_goal_events) last_defender += e.goal_conceded_while_last_defender;
  EXPECT_EQ(last_defender, cap);
}

TEST_F(MatchStatsRun, ShotRiseBeyondItsEventsAddsEntriesAtNow) {
  FrameInput a = frame(0, 1.0f);
  a.players = {car(kBlue, true, -1000.0f)};
  feed(a);
  FrameInput b = frame(1, 2.0f);
  b.players = {car(kBlue, true, -1000.0f, {0, 0, 0, 0, 2})};
  b.events.player_stat_events = {stat_event(kBlue, PlayerStatKind::Shot, 1, 1.5f, true, Vector3f{1, 2, 3})};
  feed(b);
  const auto& timeline = calc().timeline;
  ASSERT_EQ(timeline.size(), 2u);
  EXPECT_EQ(timeline[0].time, 1.5f);  // the event's own time and position
  EXPECT_EQ(timeline[0].player_position, (Vector3f{1, 2, 3}));
  EXPECT_EQ(timeline[1].time, 2.0f);  // the unmatched unit, at now, at the car
  EXPECT_EQ(timeline[1].player_position, (Vector3f{0, -1000, 17}));
  EXPECT_EQ(timeline[1].frame, 1u);
}

// --- goals ---------------------------------------------------------------------

TEST_F(MatchStatsRun, GoalCreditedByALaterCounterRiseIsCountedOnce) {
  FrameInput a = frame(0, 1.0f);
  a.players = {car(kBlue, true, 2000.0f), car(kOrange, false, 4000.0f)};
  feed(a);
  FrameInput g = frame(1, 2.0f);
  g.players = a.players;
  g.events.goals = {goal_event(kBlue, 1, 2.0f, true)};
  feed(g);
  EXPECT_EQ(calc().pending_goals.size(), 1u);
  // Readers tell a changed goal list by its revision: the recording and the
  // crediting each move it, a frame that edits no goal does not.
  const std::uint64_t recorded = calc().goals_revision;
  EXPECT_NE(recorded, 0u);
  FrameInput quiet = frame(2, 2.05f);
  quiet.players = a.players;
  feed(quiet);
  EXPECT_EQ(calc().goals_revision, recorded);
  FrameInput rise = frame(3, 2.1f);
  rise.players = {car(kBlue, true, 2000.0f, {100, 1, 0, 0, 0}), car(kOrange, false, 4000.0f)};
  feed(rise);
  EXPECT_NE(calc().goals_revision, recorded);
  finish();
  EXPECT_TRUE(calc().pending_goals.empty());
  EXPECT_EQ(goals_of(kBlue), 1);
  EXPECT_EQ(timeline_count(MatchTimelineEventKind::Goal), 1u);
  ASSERT_EQ(calc().goals.size(), 1u);
  EXPECT_EQ(calc().goals[0].scorer, kBlue);
  // The Goal entry is at the goal's time, not at the counter's.
  for (const MatchTimelineEvent& e : calc().timeline) {
    if (e.kind == MatchTimelineEventKind::Goal) {
      EXPECT_EQ(e.time, 2.0f);
    }
  }
}

TEST_F(MatchStatsRun, GoalEventAfterItsCounterRiseIsCountedOnce) {
  // The processor decides a goal some frames after its signals; the scorer's
  // counter can rise before the goal event is handed over. A goal event of
  // the team long after the rise is another goal.
  struct Case {
    std::uint64_t handed_over_at;  // the frame whose events carry the goal
    std::uint64_t goal_frame;      // the frame the goal event names
    std::int64_t want_goals;
  };
  const Case cases[] = {{21, 1, 1}, {25, 3, 1}, {500, 500, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handed_over_at);
    graph = AnalysisGraph{};
    SetUp();
    FrameInput a = frame(0, 1.0f);
    a.players = {car(kBlue, true, 2000.0f), car(kOrange, false, 4000.0f)};
    feed(a);
    FrameInput rise = frame(1, 2.0f);
    rise.players = {car(kBlue, true, 2000.0f, {100, 1, 0, 0, 0}), car(kOrange, false, 4000.0f)};
    feed(rise);
    FrameInput late = frame(c.handed_over_at, 2.0f + 0.03f * static_cast<float>(c.handed_over_at));
    late.players = rise.players;
    late.events.goals = {goal_event(kBlue, c.goal_frame, 2.0f, true)};
    feed(late);
    finish();
    EXPECT_EQ(goals_of(kBlue), c.want_goals);
    EXPECT_EQ(timeline_count(MatchTimelineEventKind::Goal), static_cast<std::size_t>(c.want_goals));
    ASSERT_EQ(calc().goals.size(), 1u);
    EXPECT_EQ(calc().goals[0].scorer, kBlue);
    EXPECT_TRUE(calc().pending_goals.empty());
  }
}

TEST_F(MatchStatsRun, PendingGoalsAreTakenByScorerFirstAndDroppedWithoutOne) {
  FrameInput a = frame(0, 1.0f);
  a.players = {car(kBlue, true, 0.0f), car(kBlueMate, true, -3000.0f), car(kOrange, false, 4000.0f)};
  feed(a);
  // Two goals in one frame: one named for the mate, one for kBlue; then a
  // goal of team one without a scorer.
  FrameInput g = frame(1, 2.0f);
  g.players = a.players;
  g.events.goals = {goal_event(kBlueMate, 1, 2.0f, true), goal_event(kBlue, 1, 2.0f, true),
                    goal_event(std::nullopt, 1, 2.0f, false)};
  feed(g);
  ASSERT_EQ(calc().goals.size(), 3u);
  ASSERT_EQ(calc().pending_goals.size(), 3u);
  FrameInput rise = frame(2, 2.5f);
  rise.players = {car(kBlue, true, 0.0f, {100, 1, 0, 0, 0}), car(kBlueMate, true, -3000.0f),
                  car(kOrange, false, 4000.0f)};
  feed(rise);
  // kBlue took the goal that names him, not the first of the team.
  ASSERT_EQ(calc().pending_goals.size(), 2u);
  EXPECT_EQ(calc().pending_goals[0].scorer, kBlueMate);
  finish();
  EXPECT_EQ(goals_of(kBlue), 1);
  EXPECT_EQ(goals_of(kBlueMate), 1);  // credited at finish
  EXPECT_EQ(goals_of(kOrange), 0);    // the goal without a scorer is dropped
  EXPECT_EQ(calc().goals[0].scorer, kBlueMate);
  EXPECT_EQ(calc().goals[1].scorer, kBlue);
  EXPECT_FALSE(calc().goals[2].scorer);
}

TEST_F(MatchStatsRun, GoalRecordsDescribeTheGoal) {
  FrameInput a = frame(0, 10.0f);
  a.players = {car(kBlue, true, 3500.0f, {}, 100.0f), car(kBlueMate, true, -4000.0f, {}, 50.0f),
               car(kOrange, false, 2000.0f, {}, 30.0f), car(steam(4), false, std::nullopt, {}, 0.0f)};
  a.events.touches = {touch_by(kBlue, true, 0, 10.0f)};
  feed(a);
  FrameInput g = frame(1, 11.0f);
  g.players = a.players;
  g.ball = body_at(0.0f, -5200.0f, 300.0f, Vector3f{0, 3000, 0});
  g.events.goals = {goal_event(kBlue, 1, 11.0f, true)};
  feed(g);
  ASSERT_EQ(calc().goals.size(), 1u);
  const GoalContextEvent& goal = calc().goals[0];
  EXPECT_EQ(goal.scoring_team_most_back_player, kBlueMate);
  EXPECT_EQ(goal.defending_team_most_back_player, kOrange);  // the car without a body is not chosen
  ASSERT_TRUE(goal.ball_speed_at_goal);
  EXPECT_EQ(*goal.ball_speed_at_goal, 3000.0f);
  ASSERT_TRUE(goal.scorer_last_touch);
  EXPECT_EQ(goal.scorer_last_touch->player, kBlue);
  EXPECT_EQ(goal.players.size(), 4u);
  EXPECT_FALSE(goal.pressure_duration_before_goal);
  EXPECT_TRUE(goal.tags.empty());
  // Records: scoring most back, defending most back, then one per conceding player.
  const auto& records = calc().player_goal_events;
  ASSERT_EQ(records.size(), 4u);
  EXPECT_TRUE(records[0].goal_for_while_most_back);
  EXPECT_EQ(records[0].player, kBlueMate);
  EXPECT_TRUE(records[1].goal_against_while_most_back);
  EXPECT_EQ(records[1].player, kOrange);
  EXPECT_EQ(records[2].player, kOrange);
  EXPECT_EQ(records[2].boost_amount, 30.0f);
  ASSERT_TRUE(records[2].average_boost_in_leadup);
  EXPECT_EQ(*records[2].average_boost_in_leadup, 30.0f);
  EXPECT_EQ(records[2].goal_against_position, records[2].position);
  EXPECT_EQ(records[3].player, steam(4));
  EXPECT_FALSE(records[3].position);
  EXPECT_FALSE(records[3].caught_ahead_of_play);
}

TEST_F(MatchStatsRun, CreditAfterPlayStoppedKeepsTheTouchTheGoalCopied) {
  FrameInput a = frame(0, 10.0f);
  a.players = {car(kBlue, true, 3500.0f), car(kOrange, false, 4000.0f)};
  a.ball = body_at(100.0f, 4000.0f, 200.0f);
  a.events.touches = {touch_by(kBlue, true, 0, 10.0f)};
  feed(a);
  FrameInput g = frame(1, 11.0f);
  g.players = a.players;
  g.events.goals = {goal_event(kBlue, 1, 11.0f, true)};
  feed(g);
  // The goal replay: play is not live and no goal event, so the histories are emptied.
  FrameInput replay = frame(2, 12.0f);
  replay.players = a.players;
  replay.game_state_phase = GameStatePhase{1, kGameStateGoalScored};
  feed(replay);
  EXPECT_TRUE(calc().last_touches.empty());
  FrameInput rise = frame(3, 13.0f);
  rise.players = {car(kBlue, true, 3500.0f, {100, 1, 0, 0, 0}), car(kOrange, false, 4000.0f)};
  rise.game_state_phase = GameStatePhase{1, kGameStateGoalScored};
  feed(rise);
  ASSERT_TRUE(calc().goals[0].scorer_last_touch);
  EXPECT_EQ(calc().goals[0].scorer_last_touch->player, kBlue);
  const CorePlayerGoalEvent& scorer = calc().player_goal_events.back();
  ASSERT_TRUE(scorer.scoring_goal_last_touch_position);
  EXPECT_EQ(scorer.scoring_goal_last_touch_position->y, 4000.0f);
}

TEST_F(MatchStatsRun, LastDefenderRecordsFollowScoreRises) {
  const auto defenders = [&] {
    std::size_t n = 0;
    for (const CorePlayerGoalEvent& e : calc().player_goal_events) n += e.goal_conceded_while_last_defender;
    return n;
  };
  struct Step {
    std::int32_t zero, one;
    std::size_t want_total;
  };
  const Step steps[] = {
      {2, 1, 0},  // the first frame with scores only stores them
      {2, 1, 0},
      {4, 1, 2},  // team zero scores twice: team one's last defender, two records
      {3, 1, 2},  // a score that falls gives nothing
      {3, 2, 3},
  };
  std::uint64_t index = 0;
  for (const Step& s : steps) {
    FrameInput in = frame(index, static_cast<float>(index));
    in.players = {car(kBlue, true, -100.0f), car(kOrange, false, 200.0f), car(steam(9), false, 4000.0f)};
    in.team_zero_score = s.zero;
    in.team_one_score = s.one;
    feed(in);
    EXPECT_EQ(defenders(), s.want_total) << index;
    ++index;
  }
  EXPECT_EQ(calc().player_goal_events[0].player, steam(9));  // team one's nearest its own goal
  EXPECT_EQ(calc().player_goal_events[2].player, kBlue);
}

// --- timeline, kickoff and windows -------------------------------------------

TEST_F(MatchStatsRun, TimelineIsSortedByTimeWithTiesInInsertionOrder) {
  FrameInput a = frame(0, 5.0f);
  a.players = {car(kBlue, true), car(kOrange, false)};
  a.events.player_stat_events = {stat_event(kBlue, PlayerStatKind::Shot, 0, 4.0f, true),
                                 stat_event(kOrange, PlayerStatKind::Save, 0, 4.0f, false)};
  a.players[0].match_shots = 1;
  a.players[1].match_saves = 1;
  feed(a);
  FrameInput b = frame(1, 6.0f);
  b.players = a.players;
  // A stat event stamped earlier than what is already listed, and one at an
  // equal time, which goes after the entries listed before it.
  b.events.player_stat_events = {stat_event(kOrange, PlayerStatKind::Shot, 1, 4.0f, false),
                                 stat_event(kBlue, PlayerStatKind::Assist, 1, 3.0f, true)};
  b.players[0].match_assists = 1;
  b.players[1].match_shots = 1;
  feed(b);
  const auto& t = calc().timeline;
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].kind, MatchTimelineEventKind::Assist);
  EXPECT_EQ(t[1].kind, MatchTimelineEventKind::Shot);  // equal times: in insertion order
  EXPECT_EQ(t[1].player_id, kBlue);
  EXPECT_EQ(t[2].kind, MatchTimelineEventKind::Save);
  EXPECT_EQ(t[3].kind, MatchTimelineEventKind::Shot);
  EXPECT_EQ(t[3].player_id, kOrange);
}

TEST_F(MatchStatsRun, KickoffReferenceIsTheFirstTouchAfterTheCountdown) {
  FrameInput countdown = frame(0, 20.0f);
  countdown.game_state_time_remaining = 2;
  countdown.ball_has_been_hit = false;
  feed(countdown);
  EXPECT_TRUE(calc().kickoff_pending);
  EXPECT_FALSE(calc().kickoff_time);
  FrameInput waiting = frame(1, 23.0f);
  waiting.ball_has_been_hit = false;
  feed(waiting);
  EXPECT_TRUE(calc().kickoff_pending);
  FrameInput touched = frame(2, 24.0f);
  TouchRecord nan_touch;
  nan_touch.time = kNaN;
  TouchRecord early;
  early.time = 23.5f;
  TouchRecord late;
  late.time = 23.9f;
  touched.events.touches = {nan_touch, late, early};
  touched.ball_has_been_hit = false;  // the same frame may still read not hit
  feed(touched);
  EXPECT_FALSE(calc().kickoff_pending);
  EXPECT_EQ(calc().kickoff_time, 23.5f);
  FrameInput g = frame(3, 33.0f);
  g.events.goals = {goal_event(std::nullopt, 3, 33.0f, true)};
  feed(g);
  EXPECT_EQ(calc().goals.back().time_after_kickoff, 9.5f);
}

TEST_F(MatchStatsRun, HistoriesAreTrimmedByTime) {
  for (std::uint64_t i = 0; i <= 20; ++i) {
    FrameInput in = frame(i, static_cast<float>(i));
    in.players = {car(kBlue, true, 0.0f, {}, static_cast<float>(i))};
    if (i == 1) in.events.player_stat_events = {stat_event(kBlue, PlayerStatKind::Shot, 1, 1.0f, true)};
    feed(in);
  }
  // Ball samples and shots are kept while now minus their time is at most 12 s.
  ASSERT_FALSE(calc().ball_samples.empty());
  EXPECT_EQ(calc().ball_samples.front().time, 8.0f);
  EXPECT_EQ(calc().ball_samples.back().time, 20.0f);
  EXPECT_TRUE(calc().shot_log.empty());
  // Boost samples: at least now minus 5 s (kBlue, the only player, has slot 0).
  ASSERT_EQ(calc().boost_samples.size(), 1u);
  const auto& boost = calc().boost_samples.at(0);
  EXPECT_EQ(boost.front().time, 15.0f);
  EXPECT_EQ(boost.size(), 6u);
  const auto summary = leadup_boost_summary(calc(), 0);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->first, 17.5f);
  EXPECT_EQ(summary->second, 15.0f);
}

TEST_F(MatchStatsRun, BallSamplesPastTheWindowGoWhereverTheyStand) {
  // The clock runs to 20 s, jumps back to 5 s and runs on to 19 s: the
  // second run's samples follow the first run's, and its 6 s sample, past
  // the window at 19 s, goes from the middle of the list.
  std::uint64_t index = 0;
  for (int t = 0; t <= 20; ++t) feed(frame(index++, static_cast<float>(t)));
  for (int t = 5; t <= 19; ++t) feed(frame(index++, static_cast<float>(t)));
  std::vector<float> times;
  for (const BallSample& s : calc().ball_samples) times.push_back(s.time);
  std::vector<float> want;
  for (int t = 8; t <= 20; ++t) want.push_back(static_cast<float>(t));
  for (int t = 7; t <= 19; ++t) want.push_back(static_cast<float>(t));
  EXPECT_EQ(times, want);
}

TEST_F(MatchStatsRun, BallSpeedAtGoalFallsBackToTheLastMovingBall) {
  FrameInput moving = frame(0, 1.0f);
  moving.ball = body_at(0.0f, 5000.0f, 300.0f, Vector3f{0, 1500, 0});
  feed(moving);
  FrameInput at_rest = frame(1, 2.0f);
  at_rest.ball = body_at(0.0f, 5100.0f, 300.0f, Vector3f{0, 0.5f, 0});
  at_rest.events.goals = {goal_event(std::nullopt, 1, 2.0f, true)};
  feed(at_rest);
  FrameInput no_ball = frame(2, 2.1f);
  no_ball.ball.reset();
  no_ball.events.goals = {goal_event(std::nullopt, 2, 2.1f, true)};
  feed(no_ball);
  ASSERT_EQ(calc().goals.size(), 2u);
  EXPECT_EQ(calc().goals[0].ball_speed_at_goal, 1500.0f);
  EXPECT_EQ(calc().goals[1].ball_speed_at_goal, 1500.0f);
  EXPECT_FALSE(calc().goals[1].ball_position);
  // The ball was never at height 97.75 or lower: the air time is unknown.
  EXPECT_FALSE(calc().goals[1].ball_air_time_before_goal);
}

TEST(MatchStatsNode, MissingProviderStateFailsAndChangesNothing) {
  std::unique_ptr<AnalysisNode> node = make_provider_node<MatchStatsCalculator>();
  const AnalysisContext empty;
  const Status status = node->evaluate(empty);
  ASSERT_FALSE(status);
  const auto* callback = status.error().get<error_kind::CallbackError>();
  ASSERT_NE(callback, nullptr);
  EXPECT_EQ(callback->text,
            "analysis node graph error: Missing state lumen_tally::stats::calculators::frame_components::FrameInfo "
            "in analysis context");
  const MatchStatsCalculator* state = node->state().as<MatchStatsCalculator>();
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(state->player_events.empty());
  EXPECT_EQ(node->name(), "match_stats");
  ASSERT_EQ(node->outputs().size(), 2u);
  EXPECT_EQ(node->outputs()[1].definition->name, "core_player_scoreboard");
}

TEST(MatchStatsRules, PressureDurationFromTheSessionSpanningTheGoal) {
  MatchStatsCalculator c;
  GoalContextEvent goal;
  goal.time = 50.0f;
  goal.scoring_team_is_team_0 = true;
  c.goals = {goal, goal};
  c.goals[1].scoring_team_is_team_0 = false;
  const PressureSessionSpan sessions[] = {
      {40.0f, 49.0f, true},   // ended before the goal
      {45.0f, 50.0f, false},  // the other team's
      {44.0f, 50.0f, true},
      {30.0f, 60.0f, true},   // a later session in order: not used
  };
  match_stats_apply_pressure_sessions(c, sessions);
  EXPECT_EQ(c.goals[0].pressure_duration_before_goal, 6.0f);
  EXPECT_EQ(c.goals[1].pressure_duration_before_goal, 5.0f);
  match_stats_apply_pressure_sessions(c, {});
  EXPECT_FALSE(c.goals[0].pressure_duration_before_goal);
}

// --- goal-context rules ----------------------------------------------------------

TEST(MatchStatsRules, MostBackAndLastDefenderChoice) {
  const std::vector<PlayerFrame> tie = {car(kBlue, true, -3000.0f), car(kBlueMate, true, -3000.0f)};
  EXPECT_EQ(most_back_player(tie, true), kBlue);
  const std::vector<PlayerFrame> nan_first = {car(kBlue, true, kNaN), car(kBlueMate, true, 100.0f)};
  EXPECT_EQ(most_back_player(nan_first, true), kBlueMate);
  EXPECT_EQ(last_defender_player(nan_first, true), kBlue);
  const std::vector<PlayerFrame> orange = {car(kOrange, false, 1000.0f), car(steam(9), false, 5000.0f)};
  EXPECT_EQ(most_back_player(orange, false), steam(9));
  EXPECT_FALSE(most_back_player(orange, true));
}

TEST(MatchStatsRules, CaughtAheadOfPlay) {
  struct Case {
    std::optional<float> ball_y, player_y;
    bool team_zero, want;
  };
  const Case cases[] = {
      {-2450.0f, -250.0f, true, true},    // 2200 up-field of the ball
      {-2449.0f, -250.0f, true, false},   // 2199
      {-4000.0f, -251.0f, true, false},   // far from the ball, but not up-field
      {-1100.0f, 1200.0f, true, false},   // the ball is not deep enough
      {2450.0f, 250.0f, false, true},     // team one sees the field mirrored
      {std::nullopt, 0.0f, true, false},
      {-4000.0f, std::nullopt, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(caught_ahead_of_play(c.ball_y, c.player_y, c.team_zero), c.want)
        << c.ball_y.value_or(kNaN) << " " << c.player_y.value_or(kNaN);
  }
}

// Ball samples of 1 s each at the given y values, the last one at time t.
MatchStatsCalculator with_samples(const std::vector<float>& ys, float t, std::optional<float> kickoff) {
  MatchStatsCalculator c;
  c.kickoff_time = kickoff;
  float time = t - static_cast<float>(ys.size()) + 1.0f;
  for (float y : ys) {
    c.ball_samples.push_back(BallSample{time, 1.0f, y});
    time += 1.0f;
  }
  return c;
}

TEST(MatchStatsRules, GoalBuildupClassification) {
  struct Case {
    const char* name;
    std::vector<float> ys;  // one second each, oldest first, team zero attacking +y
    std::optional<float> kickoff;
    bool team_zero;
    GoalBuildup want;
  };
  const Case cases[] = {
      {"sustained", {3000, 3000, 3000, 3000, 100, 100, 100}, 0.0f, true, GoalBuildup::SustainedPressure},
      {"interrupted attack", {3000, 3000, 3000, 3000, -10, 100, 100, 100, 100, 100}, 0.0f, true, GoalBuildup::Other},
      {"within 12 s of kickoff", {3000, 3000, 3000, 3000, 100, 100, 100}, 92.0f, true, GoalBuildup::Other},
      {"counter attack", {-100, -100, -100, -100, 100, 100, 100}, 0.0f, true, GoalBuildup::CounterAttack},
      {"counter attack after kickoff", {-100, -100, -100, -100, 100, 100, 100}, 93.0f, true, GoalBuildup::CounterAttack},
      {"team one mirrored", {-3000, -3000, -3000, -3000, -100, -100, -100}, 0.0f, false, GoalBuildup::SustainedPressure},
      {"no samples", {}, 0.0f, true, GoalBuildup::Other},
  };
  for (const Case& c : cases) {
    const MatchStatsCalculator calc = with_samples(c.ys, 100.0f, c.kickoff);
    EXPECT_EQ(classify_goal_buildup(calc, 100.0f, c.team_zero), c.want) << c.name;
  }
  // Samples older than the window do not count.
  const MatchStatsCalculator old = with_samples({1, 1, 1}, 50.0f, std::nullopt);
  EXPECT_EQ(classify_goal_buildup(old, 100.0f, true), GoalBuildup::Other);
  // An opponent's shot in the window makes a short attack a counter attack.
  MatchStatsCalculator shot = with_samples({100, 100, 100}, 100.0f, std::nullopt);
  EXPECT_EQ(classify_goal_buildup(shot, 100.0f, true), GoalBuildup::Other);
  shot.shot_log.push_back(ShotLogEntry{95.0f, false});
  EXPECT_EQ(classify_goal_buildup(shot, 100.0f, true), GoalBuildup::CounterAttack);
}

}  // namespace match_stats_tests
}  // namespace lumen_tally
