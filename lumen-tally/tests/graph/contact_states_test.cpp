// The states built on touches, on hand-built frames: possession (single
// touch, challenge, lapse and segment time-outs, stoppage), fifty-fifty
// contests (opening, answer window, resolution), backboard rebounds and
// roof carries.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/backboard_bounce.hpp"
#include "stats/calculators/continuous_ball_control.hpp"
#include "stats/calculators/fifty_fifty_state.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/possession_state.hpp"
#include "stats/calculators/touch_state.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"

namespace lumen_tally {
namespace contact_states_fixture {

using trovine::PlayerId;
using trovine::RigidBody;
using trovine::Vector3f;

// An id carries no team. The touch and the PlayerFrame each hold their own team flag, so a test
// must set both to match.
const PlayerId kBlue = PlayerId::steam(1);    // team zero
const PlayerId kOrange = PlayerId::steam(2);  // team one

// The rotation is the identity quaternion with w last, so the car's axes lie along the world's
// axes unless a test turns the body. The default velocity is zero.
RigidBody body(Vector3f at, Vector3f velocity = {}) {
  RigidBody b;
  b.location = at;
  b.rotation = {0, 0, 0, 1};
  b.linear_velocity = velocity;
  return b;
}

// The frame and time must repeat those given to Rig::at(), which passes touch records on without
// stamping them. Fields not set here keep their defaults.
TouchRecord touch(const PlayerId& who, bool team_zero, std::uint64_t frame, float time) {
  TouchRecord t;
  t.player = who;
  t.is_team_0 = team_zero;
  t.frame = frame;
  t.time = time;
  t.player_position = Vector3f{0, 0, 0};
  return t;
}

// One node fed hand-built states, frame after frame.
template <class State>
class Rig {
 public:
  // These inputs are public so that a test can edit them between calls. Apart from the clock and
  // touches, which at() updates, a value stays in force until the test changes it.
  FrameInfo info;
  GameplayState gameplay;
  BallFrameState ball;
  PlayerFrameState players;
  TouchState touches;
  // This is an input, even when the rig tests the possession node itself. What that node computes
  // comes back through state() and is not copied here.
  PossessionState possession;
  // Play starts out live, so a test has to set this only when it wants a stoppage.
  LivePlayState live{true, LivePlayPhase::Live};

  // Evaluates at the frame and time with the given touches of this frame.
  const State& at(std::uint64_t frame, float time, std::vector<TouchRecord> now = {}) {
    // This must run before info.time is overwritten, since it still needs the previous frame's
    // time. Calls at 0.0 and then 1.0 give dt 0 and 1. The first call has no predecessor, so its
    // dt is 0 whatever the time.
    info.dt = frame_seen_ ? time - info.time : 0.0f;
    frame_seen_ = true;
    info.frame_number = frame;
    info.time = time;
    // The list holds this frame's touches alone: a call without touches empties it, while
    // last_touch and last_touch_player stay from earlier frames.
    touches.touches = std::move(now);
    if (!touches.touches.empty()) {
      // The last entry wins when several players touch in one frame, so listing blue before orange
      // makes orange the last toucher.
      touches.last_touch = touches.touches.back();
      touches.last_touch_player = touches.last_touch->player;
    }
    // The context is rebuilt for each call, so whatever a state remembers from frame to frame
    // lives in node_.
    AnalysisContext context;
    context.state_map_insert(state_type_id_v<FrameInfo>, StateRef::of(info));
    context.state_map_insert(state_type_id_v<GameplayState>, StateRef::of(gameplay));
    context.state_map_insert(state_type_id_v<BallFrameState>, StateRef::of(ball));
    context.state_map_insert(state_type_id_v<PlayerFrameState>, StateRef::of(players));
    context.state_map_insert(state_type_id_v<TouchState>, StateRef::of(touches));
    context.state_map_insert(state_type_id_v<PossessionState>, StateRef::of(possession));
    context.state_map_insert(state_type_id_v<LivePlayState>, StateRef::of(live));
    const Status status = node_->evaluate(context);
    EXPECT_TRUE(status) << (status ? "" : to_string(status.error()));
    // The result is a reference, not a copy. Check it before calling at() again on the same rig,
    // because the next evaluation may change what it shows.
    return state();
  }
  const State& finish() {
    // The context is left empty on purpose of the end of input: no frame belongs to it, so the
    // node has to close its state from what it already holds.
    AnalysisContext context;
    EXPECT_TRUE(node_->finish(context));
    return state();
  }
  const State& state() const { return *node_->state().template as<State>(); }

 private:
  // The node is chosen by the State type and lives as long as the rig, so a new rig starts with no
  // history. Table tests therefore build one rig per case.
  std::unique_ptr<AnalysisNode> node_ = make_provider_node<State>();
  bool frame_seen_ = false;
};

// --- possession -------------------------------------------------------------

TEST(PossessionStateNode, SingleTouchOwnsTheBallButNotYetTheSegment) {
  Rig<PossessionState> rig;
  // This touchless live frame gives the neutral span its start at 0.0. The first touch comes a
  // second later.
  rig.at(0, 0.0f);
  const PossessionState& first = rig.at(10, 1.0f, {touch(kBlue, true, 10, 1.0f)});
  EXPECT_EQ(first.current_team_is_team_0, true);
  EXPECT_EQ(first.current_possessor, kBlue);
  ASSERT_TRUE(first.active_segment);
  EXPECT_EQ(first.active_segment->team, PossessionTeam::Neutral);

  // A second touch by the same team confirms the segment and dates it back to the first touch. The
  // neutral span therefore ends at 1.0 and not at 2.0, leaving no gap or overlap between the two.
  const PossessionState& second = rig.at(30, 2.0f, {touch(kBlue, true, 30, 2.0f)});
  ASSERT_EQ(second.completed_segments.size(), 1u);  // the neutral span from the live start
  EXPECT_EQ(second.completed_segments[0].team, PossessionTeam::Neutral);
  EXPECT_EQ(second.completed_segments[0].start_time, 0.0f);
  EXPECT_EQ(second.completed_segments[0].end_time, 1.0f);
  ASSERT_TRUE(second.active_segment);
  EXPECT_EQ(second.active_segment->team, PossessionTeam::TeamZero);
  EXPECT_EQ(second.active_segment->start_time, 1.0f);  // dated from the first touch
  EXPECT_EQ(second.active_segment->player, kBlue);
}

TEST(PossessionStateNode, ChallengeIsConfirmedRepelledOrTimesOut) {
  struct Case {
    const char* name;
    std::optional<bool> follow_up_team;  // the second touch's team, none for no touch
    float follow_up_time;
    std::optional<bool> expected_team;
  };
  const Case cases[] = {
      {"confirmed", false, 2.0f, false},
      {"repelled", true, 2.0f, true},
      {"timed out", std::nullopt, 2.25f, std::nullopt},
      {"confirmed too late", false, 2.3f, false},  // the challenge lapsed: a fresh take from nobody
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig<PossessionState> rig;
    // Blue's last touch is at 0.0 and the challenge comes at 1.0. The time-out case at 2.25 is
    // thus 1.25 s after the challenge but still under 3.0 s after blue's touch, so it is the
    // challenge that runs out, not the possession lapse.
    rig.at(0, 0.0f, {touch(kBlue, true, 0, 0.0f)});
    const PossessionState& challenged = rig.at(10, 1.0f, {touch(kOrange, false, 10, 1.0f)});
    // While the challenge is open the team keeps the ball, but no single player is named as
    // holding it.
    EXPECT_EQ(challenged.current_team_is_team_0, true);
    EXPECT_FALSE(challenged.current_possessor);
    std::vector<TouchRecord> next;
    if (c.follow_up_team) {
      next.push_back(touch(*c.follow_up_team ? kBlue : kOrange, *c.follow_up_team, 20, c.follow_up_time));
    }
    const PossessionState& after = rig.at(20, c.follow_up_time, next);
    EXPECT_EQ(after.current_team_is_team_0, c.expected_team);
  }
}

TEST(PossessionStateNode, LapseAtThreeSecondsSegmentTimeoutAfter) {
  Rig<PossessionState> rig;
  rig.at(0, 0.0f, {touch(kBlue, true, 0, 0.0f)});
  // The second touch confirms the segment for team zero. It also restarts the clock: both limits
  // below count from 0.5.
  rig.at(1, 0.5f, {touch(kBlue, true, 1, 0.5f)});
  const PossessionState& at_three = rig.at(2, 3.5f);
  // The field is an optional, so EXPECT_FALSE asks that no team is set. Team one would be checked
  // with EXPECT_EQ against false.
  EXPECT_FALSE(at_three.current_team_is_team_0);  // possession lapses at exactly 3.0 s
  EXPECT_EQ(at_three.previous_team_is_team_0, std::nullopt);
  EXPECT_EQ(at_three.active_segment->team, PossessionTeam::TeamZero);  // the segment needs more than 3.0 s
  // Now 3.1 s have passed since the last touch, so the segment closes too. It ends at that touch,
  // 0.5, and the neutral one takes over.
  const PossessionState& later = rig.at(3, 3.6f);
  ASSERT_EQ(later.completed_segments.size(), 1u);
  EXPECT_EQ(later.completed_segments[0].team, PossessionTeam::TeamZero);
  EXPECT_EQ(later.completed_segments[0].end_time, 0.5f);
  EXPECT_EQ(later.active_segment->team, PossessionTeam::Neutral);
}

TEST(PossessionStateNode, BothTeamsThenChallengerAloneLeavesNoZeroLengthSpan) {
  Rig<PossessionState> rig;
  rig.at(0, 0.0f, {touch(kBlue, true, 0, 0.0f)});
  rig.at(1, 0.5f, {touch(kBlue, true, 1, 0.5f)});
  // Touches by both teams in one frame end team zero's span at 1.0. Orange's lone touch at 1.5
  // then confirms a span dated back to 1.0, so the neutral span between them would run from 1.0 to
  // 1.0 and is not reported.
  rig.at(2, 1.0f, {touch(kBlue, true, 2, 1.0f), touch(kOrange, false, 2, 1.0f)});
  const PossessionState& s = rig.at(3, 1.5f, {touch(kOrange, false, 3, 1.5f)});
  ASSERT_EQ(s.completed_segments.size(), 1u);
  EXPECT_EQ(s.completed_segments[0].team, PossessionTeam::TeamZero);
  EXPECT_EQ(s.completed_segments[0].end_time, 1.0f);
  EXPECT_EQ(s.active_segment->team, PossessionTeam::TeamOne);
  EXPECT_EQ(s.active_segment->start_time, 1.0f);
}

TEST(PossessionStateNode, StoppageWhileHeldClosesTwoSpans) {
  Rig<PossessionState> rig;
  rig.at(0, 0.0f, {touch(kBlue, true, 0, 0.0f)});
  rig.at(1, 0.5f, {touch(kBlue, true, 1, 0.5f)});
  rig.live = LivePlayState{false, LivePlayPhase::PostGoal};
  // The held span is cut back to the last touch at 0.5, and the rest up to the stoppage, 0.5 to
  // 2.0, is reported as neutral.
  const PossessionState& s = rig.at(2, 2.0f);
  ASSERT_EQ(s.completed_segments.size(), 2u);
  EXPECT_EQ(s.completed_segments[0].team, PossessionTeam::TeamZero);
  EXPECT_EQ(s.completed_segments[0].end_time, 0.5f);
  EXPECT_EQ(s.completed_segments[1].team, PossessionTeam::Neutral);
  EXPECT_EQ(s.completed_segments[1].end_time, 2.0f);
  EXPECT_FALSE(s.active_segment);
  EXPECT_FALSE(s.current_team_is_team_0);
  // The completed list belongs to one evaluation: the next stopped frame must not report the two
  // spans again.
  EXPECT_TRUE(rig.at(3, 2.5f).completed_segments.empty());
}

// --- fifty-fifty ------------------------------------------------------------

class FiftyFiftyRig : public Rig<FiftyFiftyState> {
 public:
  // The cars stand 200 apart on the y axis at height 17, with the ball over the middle. The
  // midpoint is therefore (0, 0, 17), the normal from blue to orange is (0, 1, 0), and the ball
  // favours neither side until a test moves it.
  FiftyFiftyRig() {
    PlayerFrame blue;
    blue.player_id = kBlue;
    blue.is_team_0 = true;
    blue.rigid_body = body({0, -100, 17});
    PlayerFrame orange;
    orange.player_id = kOrange;
    orange.is_team_0 = false;
    orange.rigid_body = body({0, 100, 17});
    players.players = {blue, orange};
    ball.ball = body({0, 0, 93});
  }
};

TEST(FiftyFiftyStateNode, SameFrameContestResolvesByWhereTheBallWent) {
  FiftyFiftyRig rig;
  const FiftyFiftyState& opened =
      rig.at(10, 1.0f, {touch(kBlue, true, 10, 1.0f), touch(kOrange, false, 10, 1.0f)});
  ASSERT_TRUE(opened.active_contest);
  EXPECT_EQ(opened.active_contest->start_frame, 10u);
  EXPECT_EQ(opened.active_contest->plane_normal, (Vector3f{0, 1, 0}));
  EXPECT_EQ(opened.active_contest->midpoint, (Vector3f{0, 0, 17}));

  rig.ball.ball = body({0, 300, 93});  // 300 past the midpoint towards team one
  EXPECT_TRUE(rig.at(17, 1.34f).active_contest) << "never before 0.35 s";
  const FiftyFiftyState& resolved = rig.at(18, 1.35f);
  ASSERT_EQ(resolved.resolved_this_frame.size(), 1u);
  EXPECT_EQ(resolved.resolved_this_frame[0].winning_team_is_team_0, true);
  EXPECT_EQ(resolved.resolved_this_frame[0].resolve_frame, 18u);
  EXPECT_FALSE(resolved.active_contest);
  EXPECT_TRUE(resolved.last_resolved);
}

TEST(FiftyFiftyStateNode, AnswerWithinTheWindowOpensAContest) {
  // Only the delay differs: 0.15 s opens a contest and 0.25 s does not. An opened contest is dated
  // from the first touch, frame 10 at 1.0, not from the answer in frame 14.
  for (const auto& [answer_after, opens] : {std::pair{0.15f, true}, std::pair{0.25f, false}}) {
    FiftyFiftyRig rig;
    rig.at(10, 1.0f, {touch(kBlue, true, 10, 1.0f)});
    const FiftyFiftyState& s = rig.at(14, 1.0f + answer_after, {touch(kOrange, false, 14, 1.0f + answer_after)});
    ASSERT_EQ(s.active_contest.has_value(), opens) << "answered after " << answer_after;
    if (opens) {
      EXPECT_EQ(s.active_contest->start_frame, 10u);
      EXPECT_EQ(s.active_contest->start_time, 1.0f);
    }
  }
}

TEST(FiftyFiftyStateNode, UndecidedContestEndsByPossessionOrAfterTheWait) {
  FiftyFiftyRig neutral;
  neutral.at(10, 1.0f, {touch(kBlue, true, 10, 1.0f), touch(kOrange, false, 10, 1.0f)});
  // The ball is still level with the midpoint and no team has possession, so the contest stays
  // open at 1.2 s. At 1.25 s it is closed without a winner.
  EXPECT_TRUE(neutral.at(20, 2.2f).active_contest);
  const FiftyFiftyState& waited = neutral.at(21, 2.25f);
  ASSERT_EQ(waited.resolved_this_frame.size(), 1u);
  EXPECT_FALSE(waited.resolved_this_frame[0].winning_team_is_team_0);
  EXPECT_FALSE(waited.resolved_this_frame[0].possession_team_is_team_0);

  FiftyFiftyRig owned;
  owned.at(10, 1.0f, {touch(kBlue, true, 10, 1.0f), touch(kOrange, false, 10, 1.0f)});
  // Possession by team one lets the undecided contest end at 0.35 s instead of 1.25 s. It does not
  // make team one the winner: the ball never left the middle, so the winner stays empty and
  // possession is recorded separately.
  owned.possession.current_team_is_team_0 = false;
  const FiftyFiftyState& s = owned.at(15, 1.35f);
  ASSERT_EQ(s.resolved_this_frame.size(), 1u);
  EXPECT_FALSE(s.resolved_this_frame[0].winning_team_is_team_0);
  EXPECT_EQ(s.resolved_this_frame[0].possession_team_is_team_0, false);
}

TEST(FiftyFiftyStateNode, MissingPlayerOrStoppageLeavesNoContest) {
  FiftyFiftyRig rig;
  // This removes orange's frame while the touch list still names orange, so there is no body to
  // take a position from.
  rig.players.players.pop_back();
  EXPECT_FALSE(rig.at(10, 1.0f, {touch(kBlue, true, 10, 1.0f), touch(kOrange, false, 10, 1.0f)}).active_contest);

  FiftyFiftyRig stopped;
  stopped.at(10, 1.0f, {touch(kBlue, true, 10, 1.0f), touch(kOrange, false, 10, 1.0f)});
  stopped.live = LivePlayState{false, LivePlayPhase::PostGoal};
  // Two seconds after opening, the contest would be past its 1.25 s wait in live play. The
  // stoppage drops it instead, with no resolved entry and no last result.
  const FiftyFiftyState& s = stopped.at(30, 3.0f);
  EXPECT_FALSE(s.active_contest);
  EXPECT_TRUE(s.resolved_this_frame.empty());
  EXPECT_FALSE(s.last_resolved);
}

// --- backboard bounce -------------------------------------------------------

TEST(BackboardBounceNode, ReboundIsAttributedToTheAirborneToucher) {
  struct Case {
    const char* name;
    bool team_zero;
    float touch_time;
    // This height applies from the second frame on. At the touch itself the player is at 600 in
    // each case.
    float toucher_height;
    float ball_height;
    bool event;
  };
  const Case cases[] = {
      {"rebound", true, 0.8f, 600, 1000, true},
      {"team one, mirrored", false, 0.8f, 600, 1000, true},
      {"toucher landed", true, 0.8f, 17, 1000, false},
      {"touch too long ago", true, -0.6f, 600, 1000, false},
      {"ball too low", true, 0.8f, 600, 450, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sign mirrors positions and velocities along y, so team zero plays towards +y and team
    // one towards -y with the same numbers.
    const float side = c.team_zero ? 1.0f : -1.0f;
    const PlayerId& who = c.team_zero ? kBlue : kOrange;
    PlayerFrame toucher;
    toucher.player_id = who;
    toucher.is_team_0 = c.team_zero;
    toucher.rigid_body = body({0, 3000 * side, 600});
    // The touch that makes the candidate, then the ball near the backboard.
    Rig<BackboardBounceState> dated;
    dated.players.players = {toucher};
    dated.ball.ball = body({0, 3500 * side, c.ball_height}, {0, 1200 * side, 0});
    dated.at(10, c.touch_time, {touch(who, c.team_zero, 10, c.touch_time)});
    // Moving the toucher after the touch lets the "landed" case begin like a valid rebound and
    // fail because the player is down at 17 by the time the ball turns.
    dated.players.players[0].rigid_body->location.z = c.toucher_height;
    // The ball is near the wall but still flying towards it, so nothing may be reported yet.
    dated.ball.ball = body({0, 4800 * side, c.ball_height}, {0, 1200 * side, 0});
    EXPECT_TRUE(dated.at(50, 2.0f).events.empty());
    // Only the velocity changes: from 1200 towards the wall to 600 away from it. This reversal
    // makes the event, which is dated to frame 51 and not to the touch in frame 10. At 2.05 a
    // touch at 0.8 is 1.25 s old, and one at -0.6 is 2.65 s old.
    dated.ball.ball = body({0, 4800 * side, c.ball_height}, {0, -600 * side, 0});
    const BackboardBounceState& s = dated.at(51, 2.05f);
    ASSERT_EQ(s.events.size(), c.event ? 1u : 0u);
    if (c.event) {
      EXPECT_EQ(s.events[0].player, who);
      EXPECT_EQ(s.events[0].frame, 51u);
      EXPECT_EQ(s.events[0].is_team_0, c.team_zero);
      EXPECT_TRUE(s.last_bounce);
    }
  }
}

TEST(BackboardBounceNode, SecondTouchAtTheFaceConfirmsBeforeTheReversal) {
  Rig<BackboardBounceState> rig;
  PlayerFrame toucher;
  toucher.player_id = kBlue;
  toucher.is_team_0 = true;
  toucher.rigid_body = body({0, 4000, 900});
  rig.players.players = {toucher};
  rig.ball.ball = body({0, 4000, 1000}, {0, 1200, 0});
  rig.at(10, 1.0f, {touch(kBlue, true, 10, 1.0f)});
  // The ball is still moving towards the wall at 100, so no reversal has been seen. The second
  // touch by the same player is what yields the event here.
  rig.ball.ball = body({0, 5050, 1000}, {0, 100, 0});
  const BackboardBounceState& s = rig.at(20, 1.5f, {touch(kBlue, true, 20, 1.5f)});
  EXPECT_EQ(s.events.size(), 1u);
  // A stoppage also clears the remembered bounce.
  rig.live = LivePlayState{false, LivePlayPhase::PostGoal};
  EXPECT_FALSE(rig.at(21, 1.55f).last_bounce);
}

// --- roof carries -----------------------------------------------------------

TEST(ContinuousBallControlNode, CarryOfOneSecondIsKept) {
  // With 0.1 s steps, ten frames make a carry of 1.0 s, which is kept, and nine make 0.9 s, which
  // is dropped.
  for (const auto& [frames, kept] : {std::pair{10, true}, std::pair{9, false}}) {
    Rig<ContinuousBallControlState> rig;
    PlayerFrame carrier;
    carrier.player_id = kBlue;
    carrier.is_team_0 = true;
    carrier.rigid_body = body({0, 0, 17}, {500, 0, 0});
    rig.players.players = {carrier};
    rig.ball.ball = body({0, 0, 150});
    // The last toucher is set by hand, without a touch record. It survives the calls below because
    // at() leaves it alone when the touch list is empty.
    rig.touches.last_touch_player = kBlue;
    rig.at(0, 0.0f);  // dt 0: no candidate
    for (int i = 1; i <= frames; ++i) {
      rig.players.players[0].rigid_body->location = {10.0f * i, 0, 17};
      rig.ball.ball = body({10.0f * i, 0, 150});
      rig.at(static_cast<std::uint64_t>(i), 0.1f * i);
    }
    rig.ball.ball = body({0, 0, 700});  // the ball leaves the roof
    const ContinuousBallControlState& s = rig.at(static_cast<std::uint64_t>(frames + 1), 0.1f * (frames + 1));
    ASSERT_EQ(s.spans.size(), kept ? 1u : 0u) << frames << " frames";
    EXPECT_FALSE(s.active_span);
    if (!kept) continue;
    const BallCarryEvent& carry = s.spans[0];
    // The first counted frame is 1, but its interval began at frame 0, so the span starts there.
    // The frame in which the ball leaves is not counted, so it ends at 10.
    EXPECT_EQ(carry.start_frame, 0u);
    EXPECT_EQ(carry.end_frame, 10u);
    EXPECT_NEAR(carry.duration, 1.0f, 1e-5f);
    // Distance runs between counted positions, from x = 10 at frame 1 to x = 100 at frame 10,
    // which gives 90 and not 100. The vertical gap is 150 - 17 = 133.
    EXPECT_NEAR(carry.straight_line_distance, 90.0f, 1e-3f);
    EXPECT_NEAR(carry.average_vertical_gap, 133.0f, 1e-3f);
    // The speed comes from the car's velocity of 500. The positions move just 10 per 0.1 s, which
    // would give 100.
    EXPECT_NEAR(carry.average_speed, 500.0f, 1e-2f);
  }
}

// A dribble rides the hood as often as the roof: the ball a little ahead of
// the car's centre, lower over it. The box is in the car's frame, so the
// car's heading does not matter.
TEST(ContinuousBallControlNode, TheBallOnTheHoodOrRoofIsCarried) {
  struct Case {
    const char* what;
    // The offset is from the car's centre, with x forward and z up. Neighbouring rows pin the
    // limits: 157 ahead is in and 160 is out, 220 up is in and 221 is out.
    Vector3f ball_in_car_frame;
    bool carried;
  };
  const Case cases[] = {
      {"on the roof", {0, 0, 133}, true},
      {"on the hood, ahead of the centre", {138, -25, 99}, true},
      {"at the front edge of the box", {157, 0, 90}, true},
      {"in front of the hood", {160, 0, 90}, false},
      {"beside the car", {0, 171, 100}, false},
      {"behind the car", {-96, 0, 100}, false},
      {"down at the bumper", {120, 0, 34}, false},
      {"220 above the roof", {0, 0, 220}, true},
      {"hovering higher above the roof", {0, 0, 221}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig<ContinuousBallControlState> rig;
    PlayerFrame carrier;
    carrier.player_id = kBlue;
    carrier.is_team_0 = true;
    rig.players.players = {carrier};
    rig.touches.last_touch_player = kBlue;
    // Driving along -y (the car turned by -90 degrees about z) at 1000 uu/s.
    const float c45 = 0.70710677f;
    // Twelve steps of 0.1 s last 1.2 s, above the one-second minimum, so a missing span means that
    // the ball was outside the box and not that the carry was too short.
    for (int i = 0; i <= 12; ++i) {
      const Vector3f at{0, -100.0f * i, 17};
      rig.players.players[0].rigid_body = body(at, {0, -1000, 0});
      rig.players.players[0].rigid_body->rotation = {0, 0, -c45, c45};
      const Vector3f local = c.ball_in_car_frame;
      // Turning by -90 degrees about z maps local (x, y) to world (y, -x). The hood case (138,
      // -25, 99) becomes (-25, -138, 99), which is ahead of a car driving along -y.
      rig.ball.ball = body({at.x + local.y, at.y - local.x, at.z + local.z}, {0, -1000, 0});
      rig.at(static_cast<std::uint64_t>(i), 0.1f * i);
    }
    // The ball never leaves the car in the carried cases, so the span appears only once finish()
    // closes it.
    const ContinuousBallControlState& s = rig.finish();
    EXPECT_EQ(s.spans.size(), c.carried ? 1u : 0u);
  }
}

TEST(ContinuousBallControlNode, FinishClosesARunningCarry) {
  Rig<ContinuousBallControlState> rig;
  PlayerFrame carrier;
  carrier.player_id = kOrange;
  carrier.rigid_body = body({0, 0, 17});
  rig.players.players = {carrier};
  rig.ball.ball = body({50, 0, 150});
  rig.touches.last_touch_player = kOrange;
  for (int i = 0; i <= 12; ++i) rig.at(static_cast<std::uint64_t>(i), 0.1f * i);
  // A running carry is not listed yet, even after 1.2 s.
  EXPECT_TRUE(rig.state().spans.empty());
  const ContinuousBallControlState& s = rig.finish();
  ASSERT_EQ(s.spans.size(), 1u);
  EXPECT_FALSE(s.spans[0].is_team_0);

  // A car on a side wall is no carrier.
  Rig<ContinuousBallControlState> wall;
  // The car is upright and the ball sits 130 above it, much like a roof carry, but x = 3600 puts
  // it at the side wall. The check is on active_span because 0.3 s would be too short for a kept
  // span anyway.
  carrier.rigid_body = body({3600, 0, 120});
  wall.players.players = {carrier};
  wall.ball.ball = body({3600, 0, 250});
  wall.touches.last_touch_player = kOrange;
  for (int i = 0; i <= 3; ++i) wall.at(static_cast<std::uint64_t>(i), 0.1f * i);
  EXPECT_FALSE(wall.state().active_span);
}

}  // namespace contact_states_fixture
}  // namespace lumen_tally
