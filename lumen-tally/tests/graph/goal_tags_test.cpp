// The goal-tag rules on hand-built goals and detector events at their
// thresholds: the goal window, the uncontested test, ties between candidates,
// performers and evidence; the geometric and situational tags (aerial, long
// distance, own half, empty net, buildup, kickoff, high aerial); the mechanic
// tags; the flip-reset merge and count; and the calculators as nodes.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/ball_carry.hpp"
#include "stats/calculators/bump.hpp"
#include "stats/calculators/ceiling_shot.hpp"
#include "stats/calculators/demo.hpp"
#include "stats/calculators/dodge_reset.hpp"
#include "stats/calculators/double_tap.hpp"
#include "stats/calculators/flick.hpp"
#include "stats/calculators/goal_tag_rules.hpp"
#include "stats/calculators/goal_tags.hpp"
#include "stats/calculators/half_volley.hpp"
#include "stats/calculators/kickoff.hpp"
#include "stats/calculators/match_stats.hpp"
#include "stats/calculators/one_timer.hpp"
#include "stats/calculators/pass.hpp"
#include "stats/calculators/possession.hpp"
#include "stats/calculators/touch.hpp"

namespace lumen_tally::goal_tags_test {
namespace {

using trovine::PlayerId;
using trovine::Vector3f;

// Small numbers become distinct player ids, so the tests can speak of players 1 to 4.
PlayerId gt_player(std::uint64_t id) { return PlayerId::steam(id); }

// Players 1 and 2 are team zero, 3 and 4 team one.
bool gt_team_zero(std::uint64_t id) { return id <= 2; }

// The position may be left empty, which stands for a player whose place is not known; the
// empty-net test relies on this.
GoalPlayerSnapshot gt_snapshot(std::uint64_t id, bool team_zero, std::optional<GoalContextPosition> position) {
  GoalPlayerSnapshot s;
  s.player = gt_player(id);
  s.is_team_0 = team_zero;
  s.position = position;
  return s;
}

// A goal at 100 s, frame 3000, by player 1 of team zero, 20 s after its
// kickoff, with player 1's last touch at 99 s (frame 2970) at `ball`.
GoalContextEvent gt_goal(GoalContextPosition ball = {0.0f, 4000.0f, 100.0f}) {
  // The times and frames agree at 30 frames a second: 100 s is frame 3000 and 99 s is frame 2970.
  // Tests that move one of the two alone do so to find out which of them a rule reads.
  GoalContextEvent goal;
  goal.time = 100.0f;
  goal.frame = 3000;
  goal.scoring_team_is_team_0 = true;
  goal.scorer = gt_player(1);
  // Puts the kickoff of this play at 80 s, the lower bound that the window tests work against.
  goal.time_after_kickoff = 20.0f;
  ScorerLastTouch touch;
  touch.time = 99.0f;
  touch.frame = 2970;
  touch.player = gt_player(1);
  touch.is_team_0 = true;
  touch.ball_position = ball;
  goal.scorer_last_touch = touch;
  // The scorer's position 1, 2, 3 comes back in the goal-context evidence that several tests
  // compare. No opponent is listed, so a test that needs defenders adds its own.
  goal.players.push_back(gt_snapshot(1, true, GoalContextPosition{1.0f, 2.0f, 3.0f}));
  return goal;
}

// The same play scored by team one at the mirrored place.
GoalContextEvent gt_mirrored(GoalContextEvent goal) {
  // Works on its own copy and needs a last touch with a ball position, since both are
  // dereferenced. Negating y keeps the place the same as seen by the scoring team: -500 becomes
  // 500, which is team one's own half. Times and frames stay.
  goal.scoring_team_is_team_0 = false;
  goal.scorer = gt_player(3);
  goal.scorer_last_touch->player = gt_player(3);
  goal.scorer_last_touch->is_team_0 = false;
  goal.scorer_last_touch->ball_position->y = -goal.scorer_last_touch->ball_position->y;
  goal.players = {gt_snapshot(3, false, GoalContextPosition{1.0f, -2.0f, 3.0f})};
  return goal;
}

// Leaves touch id, tags and positions unset; a test adds the ones its rule reads.
TouchEvent gt_touch(std::uint64_t player, std::uint64_t frame, float time) {
  TouchEvent t;
  t.player = gt_player(player);
  t.is_team_0 = gt_team_zero(player);
  t.frame = frame;
  t.time = time;
  return t;
}

// Reduces tags to the goals they name, in list order, so one comparison checks which goals are
// tagged, how often and in what order.
std::vector<std::uint64_t> gt_goal_indices(const std::vector<GoalTagEvent>& tags) {
  std::vector<std::uint64_t> out;
  for (const GoalTagEvent& t : tags) out.push_back(t.goal_index);
  return out;
}

// ---- Common frame

TEST(GoalTagWindow, ClausesAtTheirBounds) {
  // Each case moves the event or switches one clause of the window around the same goal, so a
  // failure points at a single bound.
  const GoalContextEvent goal = gt_goal();  // T = 100, F = 3000, K = 20
  GoalContextEvent no_kickoff = goal;
  no_kickoff.time_after_kickoff.reset();
  struct Case {
    const char* what;
    float time;
    std::uint64_t frame;
    const GoalContextEvent* goal;
    float look_back;
    // Of the four switches, the cases turn off the second to drop the kickoff bound and the fourth
    // to drop the frame bound.
    GoalWindowClauses clauses;
    bool inside;
  };
  // The default has each clause switched on.
  const GoalWindowClauses all{};
  const GoalWindowClauses no_frame{true, true, true, false};
  const GoalWindowClauses no_kickoff_clause{true, false, true, true};
  // The kickoff cases use a look-back of 30 s, reaching to 70 s, so that the kickoff at 100 - 20 =
  // 80 s is the tighter bound: 78 s is out and 80 s is in. With the kickoff time missing or its
  // clause off, 78 s is in again. A NaN time must be outside although it compares false with every
  // bound, so the test must accept on true comparisons and not reject on them.
  const Case cases[] = {
      {"0.05 s after the goal", 100.05f, 3000, &goal, 5.0f, all, true},
      {"0.06 s after the goal", 100.06f, 3000, &goal, 5.0f, all, false},
      {"exactly the look-back", 95.0f, 2850, &goal, 5.0f, all, true},
      {"just past the look-back", 94.99f, 2850, &goal, 5.0f, all, false},
      {"before the kickoff of the play", 78.0f, 2340, &goal, 30.0f, all, false},
      {"the kickoff bound's slack", 80.0f, 2400, &goal, 30.0f, all, true},
      {"no kickoff time: only the look-back", 78.0f, 2340, &no_kickoff, 30.0f, all, true},
      {"kickoff clause off", 78.0f, 2340, &goal, 30.0f, no_kickoff_clause, true},
      {"a later frame", 100.0f, 3001, &goal, 5.0f, all, false},
      {"a later frame without the frame clause", 100.0f, 3001, &goal, 5.0f, no_frame, true},
      {"a NaN time", std::numeric_limits<float>::quiet_NaN(), 3000, &goal, 5.0f, all, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(in_goal_window(c.time, c.frame, *c.goal, c.look_back, c.clauses), c.inside) << c.what;
  }
}

TEST(GoalTagWindow, UncontestedUpToTheScorersLastTouch) {
  // The event under test is at frame 2940, 98 s. The span that must be free of opponents begins
  // after the event and ends with the scorer's last touch, that moment included.
  const GoalContextEvent goal = gt_goal();  // last touch at frame 2970, 99 s
  struct Case {
    const char* what;
    TouchEvent touch;
    bool uncontested;
  };
  // Shares frame 2970 with the last touch but comes 0.01 s later. Frames alone could not tell the
  // two apart, so time has to decide within a frame.
  TouchEvent later_in_reference_frame = gt_touch(3, 2970, 99.01f);
  const Case cases[] = {
      {"an opponent exactly at the reference moment", gt_touch(3, 2970, 99.0f), false},
      {"an opponent between the event and the last touch", gt_touch(4, 2950, 98.3f), false},
      {"an opponent in the reference frame but later", later_in_reference_frame, true},
      {"an opponent after the last touch", gt_touch(3, 2990, 99.6f), true},
      {"an opponent in the event's frame, same time", gt_touch(3, 2940, 98.0f), true},
      {"an opponent before the event", gt_touch(3, 2900, 96.5f), true},
      {"a teammate in between", gt_touch(2, 2950, 98.3f), true},
  };
  for (const Case& c : cases) {
    // One touch per case, so nothing else can make the play contested.
    const std::vector<TouchEvent> touches{c.touch};
    EXPECT_EQ(goal_play_uncontested(2940, 98.0f, goal, touches), c.uncontested) << c.what;
  }
  // Without a last touch the goal itself is the reference moment.
  GoalContextEvent untouched = goal;
  // The reference moves from 99 s to the goal at 100 s, so the opponent touch at 99.6 s, harmless
  // in the cases above, now falls inside the span.
  untouched.scorer_last_touch.reset();
  const std::vector<TouchEvent> late{gt_touch(3, 2990, 99.6f)};
  EXPECT_FALSE(goal_play_uncontested(2940, 98.0f, untouched, late));
}

// The victim is fixed to player 4 of team one, so bumps by players 1 and 2 hit an opponent. The
// initiator's position is set because the bump evidence carries it.
BumpEvent gt_bump(std::uint64_t initiator, std::uint64_t frame, float time, float confidence) {
  BumpEvent b;
  b.initiator = gt_player(initiator);
  b.victim = gt_player(4);
  b.initiator_is_team_0 = gt_team_zero(initiator);
  b.victim_is_team_0 = false;
  b.frame = frame;
  b.time = time;
  b.confidence = confidence;
  b.initiator_position = Vector3f{10.0f, 20.0f, 30.0f};
  return b;
}

TEST(GoalTagCandidates, LatestTimeThenFrameThenListPosition) {
  const std::vector<GoalContextEvent> goals{gt_goal()};
  {
    // The first two bumps share the time 98.5 s, and frame 2951 beats 2950, so index 0 wins. The
    // confidences run the other way, with 0.9 on the oldest bump, to show that confidence plays no
    // part in the choice.
    const std::vector<BumpEvent> bumps{gt_bump(2, 2951, 98.5f, 0.4f), gt_bump(1, 2950, 98.5f, 0.7f),
                                       gt_bump(2, 2900, 97.0f, 0.9f)};
    const std::vector<GoalTagEvent> tags = bump_goal_tags(goals, bumps, 3.0f);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].tag.metadata.related_events, (std::vector<GoalTagRelatedEvent>{{GoalTagEventStream::Bump, 0}}));
    EXPECT_EQ(tags[0].tag.metadata.confidence, 0.4f);
  }
  {
    // Time and frame are both equal here, so the later position in the list decides, and index 1
    // wins despite its lower confidence.
    const std::vector<BumpEvent> bumps{gt_bump(1, 2950, 98.5f, 0.7f), gt_bump(2, 2950, 98.5f, 0.4f)};
    const std::vector<GoalTagEvent> tags = bump_goal_tags(goals, bumps, 3.0f);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].tag.metadata.related_events[0].index, 1u);
    // A teammate's bump: performer teammate, no modifier.
    EXPECT_EQ(tags[0].tag.metadata.performer, GoalTagPerformer::Teammate);
    EXPECT_TRUE(tags[0].tag.metadata.modifiers.empty());
  }
}

TEST(GoalTagEvidenceList, ScorerAndLastTouchEntries) {
  const GoalContextEvent goal = gt_goal();
  const std::vector<BumpEvent> bumps{gt_bump(1, 2950, 98.5f, 0.7f)};
  {
    // Player 1 both bumped and scored, which gives the performer Scorer and the ByScorer modifier
    // together.
    const std::vector<GoalTagEvent> tags = bump_goal_tags(std::vector<GoalContextEvent>{goal}, bumps, 3.0f);
    ASSERT_EQ(tags.size(), 1u);
    const GoalTagMetadata& m = tags[0].tag.metadata;
    EXPECT_EQ(m.performer, GoalTagPerformer::Scorer);
    EXPECT_EQ(m.modifiers, std::vector<GoalTagModifier>{GoalTagModifier::ByScorer});
    // The order is fixed: the explaining event, the goal with its scorer, then the last touch. The
    // last-touch entry has no position, although the goal record knows where the ball was.
    const std::vector<GoalTagEvidence> expected{
        {GoalTagEvidenceKind::Bump, 98.5f, 2950, gt_player(1), GoalContextPosition{10.0f, 20.0f, 30.0f}},
        {GoalTagEvidenceKind::GoalContext, 100.0f, 3000, gt_player(1), GoalContextPosition{1.0f, 2.0f, 3.0f}},
        {GoalTagEvidenceKind::ScorerLastTouch, 99.0f, 2970, gt_player(1), std::nullopt},
    };
    EXPECT_EQ(m.evidence, expected);
  }
  {
    // No scorer and no last touch: teammate, no modifier, two entries, the
    // scorer evidence without player and position.
    GoalContextEvent bare = goal;
    // With no scorer to compare against, the bump's initiator counts as a teammate, and without a
    // last touch the third evidence entry is left out.
    bare.scorer.reset();
    bare.scorer_last_touch.reset();
    const std::vector<GoalTagEvent> tags = bump_goal_tags(std::vector<GoalContextEvent>{bare}, bumps, 3.0f);
    ASSERT_EQ(tags.size(), 1u);
    const GoalTagMetadata& m = tags[0].tag.metadata;
    EXPECT_EQ(m.performer, GoalTagPerformer::Teammate);
    EXPECT_TRUE(m.modifiers.empty());
    ASSERT_EQ(m.evidence.size(), 2u);
    EXPECT_EQ(m.evidence[1], (GoalTagEvidence{GoalTagEvidenceKind::GoalContext, 100.0f, 3000, std::nullopt, std::nullopt}));
  }
}

// ---- Geometric and situational tags

TEST(GeometricGoalTags, LastTouchHeightAndPlaceAtTheirBounds) {
  // The three rules run on the same goals, because one goal may carry several of these tags: a
  // high ball from the own half gets all three.
  struct Case {
    const char* what;
    GoalContextEvent goal;
    bool aerial, long_distance, own_half;
  };
  GoalContextEvent no_touch = gt_goal();
  no_touch.scorer_last_touch.reset();
  GoalContextEvent old_own_half = gt_goal({0.0f, -500.0f, 17.0f});
  // Tests the age limit of the own-half rule alone: the place would qualify, and the long-distance
  // tag, which has no age limit, is still expected.
  old_own_half.scorer_last_touch->time = 91.99f;  // 8.01 s before the goal
  GoalContextEvent no_ball = gt_goal();
  no_ball.scorer_last_touch->ball_position.reset();
  GoalContextEvent old_long = gt_goal({0.0f, 1024.0f, 17.0f});
  // At exactly 1024 the distance bound is inclusive, and a touch 40 s before the goal shows that
  // long distance ignores age.
  old_long.scorer_last_touch->time = 60.0f;
  // The mirrored cases check that y is read from the scoring team's side. Team one's touch at y
  // 500 is in its own half, and its touch at y -3000 counts as 3000, beyond the 1024 bound.
  const Case cases[] = {
      {"ball at 600", gt_goal({0.0f, 4000.0f, 600.0f}), true, false, false},
      {"ball just below 600", gt_goal({0.0f, 4000.0f, 599.9f}), false, false, false},
      {"no last touch", no_touch, false, false, false},
      {"no ball at the last touch", no_ball, false, false, false},
      {"halfway line", gt_goal({0.0f, 0.0f, 17.0f}), false, true, true},
      {"1024 past halfway, 40 s old", old_long, false, true, false},
      {"1024.5 past halfway", gt_goal({0.0f, 1024.5f, 17.0f}), false, false, false},
      {"own half 8.01 s before", old_own_half, false, true, false},
      {"high in the own half", gt_goal({0.0f, -2000.0f, 900.0f}), true, true, true},
      {"team one, mirrored own half", gt_mirrored(gt_goal({0.0f, -500.0f, 17.0f})), false, true, true},
      {"team one, mirrored attacking half", gt_mirrored(gt_goal({0.0f, 3000.0f, 17.0f})), false, false, false},
  };
  for (const Case& c : cases) {
    const std::vector<GoalContextEvent> goals{c.goal};
    EXPECT_EQ(aerial_goal_tags(goals, 600.0f).size(), c.aerial ? 1u : 0u) << c.what;
    // Long distance and own half share one function and differ in the tag kind, the age limit,
    // here none, and the largest attacking y.
    EXPECT_EQ(tag_goals_by_last_touch_y(goals, GoalTagKind::LongDistanceGoal, std::nullopt, 1024.0f).size(),
              c.long_distance ? 1u : 0u)
        << c.what;
    // Same rule with an age limit and the halfway line as bound. As 0 is less than 1024, a goal
    // tagged here also gets the long-distance tag in each case above.
    EXPECT_EQ(tag_goals_by_last_touch_y(goals, GoalTagKind::OwnHalfGoal, kOwnHalfGoalMaxTouchAge, 0.0f).size(),
              c.own_half ? 1u : 0u)
        << c.what;
  }
  // The tag itself: no performer, the last-touch evidence alone.
  const std::vector<GoalTagEvent> tags =
      aerial_goal_tags(std::vector<GoalContextEvent>{gt_goal({0.0f, 0.0f, 700.0f})}, 600.0f);
  // Asserted before tags[0] is read; with an empty list the lines below would index past its end.
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].tag.kind, GoalTagKind::AerialGoal);
  EXPECT_FALSE(tags[0].tag.metadata.performer);
  EXPECT_TRUE(tags[0].tag.metadata.related_events.empty());
  EXPECT_EQ(tags[0].tag.metadata.evidence,
            (std::vector<GoalTagEvidence>{{GoalTagEvidenceKind::ScorerLastTouch, 99.0f, 2970, gt_player(1), std::nullopt}}));
}

TEST(GeometricGoalTags, EmptyNetDefendersAtTheBounds) {
  // The ball at the last touch at y 2000; defender A exactly 700 behind it
  // and far to the side, defender B exactly 1000 from it.
  const GoalContextPosition ball{0.0f, 2000.0f, 0.0f};
  // Defender A is 2000 - 1300 = 700 behind the ball and, being 2000 to the side, about 2119 away
  // from it, so for A the test turns on the depth bound alone.
  const GoalPlayerSnapshot a = gt_snapshot(3, false, GoalContextPosition{2000.0f, 1300.0f, 0.0f});
  // Defender B is 1000 behind the ball and so clear of the depth bound; for B the distance of
  // exactly 1000 decides.
  const GoalPlayerSnapshot b = gt_snapshot(4, false, GoalContextPosition{0.0f, 1000.0f, 0.0f});
  // Only 10 units from the ball, but on the scoring team, so this player must not count as a
  // defender.
  const GoalPlayerSnapshot mate = gt_snapshot(2, true, GoalContextPosition{0.0f, 1990.0f, 0.0f});
  // At y 5000 this player stands between the ball and the goal line, 3000 ahead of the ball, so
  // the net is not empty.
  const GoalPlayerSnapshot keeper = gt_snapshot(4, false, GoalContextPosition{0.0f, 5000.0f, 0.0f});
  // One unit nearer in depth than A: 2000 - 1301 = 699, which is below 700 even though the
  // distance to the ball is still over 2000.
  const GoalPlayerSnapshot close = gt_snapshot(3, false, GoalContextPosition{2000.0f, 1301.0f, 0.0f});
  const GoalPlayerSnapshot no_position = gt_snapshot(3, false, std::nullopt);
  struct Case {
    const char* what;
    std::vector<GoalPlayerSnapshot> at_touch, at_goal;
    GoalContextPosition ball;
    bool tagged;
  };
  // At least one opponent position must be known: with no defender to judge, the net is not taken
  // to be empty. In the last case both defenders are far enough away and just the ball's y of
  // 3600.5 breaks the 3600 limit.
  const Case cases[] = {
      {"both defenders at the bounds, a teammate next to the ball", {a, b, mate}, {}, ball, true},
      {"a defender 699 behind the ball", {close, b}, {}, ball, false},
      {"a defender in goal", {a, keeper}, {}, ball, false},
      {"no opponent position", {mate, no_position}, {}, ball, false},
      {"the goal's snapshot when the touch's is empty", {}, {a, b}, ball, true},
      {"the goal's snapshot, keeper in goal", {}, {a, keeper}, ball, false},
      {"the ball too deep", {a, b}, {}, GoalContextPosition{0.0f, 3600.5f, 0.0f}, false},
  };
  for (const Case& c : cases) {
    GoalContextEvent goal = gt_goal(c.ball);
    // The snapshot at the touch is used when it has players; the goal's snapshot serves when it is
    // empty. Both are set here, so the scorer's default snapshot does not stay in the list.
    goal.scorer_last_touch->players = c.at_touch;
    goal.players = c.at_goal;
    const std::vector<GoalTagEvent> tags =
        empty_net_goal_tags(std::vector<GoalContextEvent>{goal}, 700.0f, 1000.0f, 3600.0f);
    EXPECT_EQ(tags.size(), c.tagged ? 1u : 0u) << c.what;
  }
  // Evidence: last touch, scorer, one defender position per defender in order.
  GoalContextEvent goal = gt_goal(ball);
  // The teammate stands between the two defenders to show that it is skipped and that the
  // defenders keep their order in the evidence.
  goal.scorer_last_touch->players = {a, mate, b};
  const std::vector<GoalTagEvent> tags =
      empty_net_goal_tags(std::vector<GoalContextEvent>{goal}, 700.0f, 1000.0f, 3600.0f);
  ASSERT_EQ(tags.size(), 1u);
  const std::vector<GoalTagEvidence>& evidence = tags[0].tag.metadata.evidence;
  ASSERT_EQ(evidence.size(), 4u);
  EXPECT_EQ(evidence[0].kind, GoalTagEvidenceKind::ScorerLastTouch);
  EXPECT_EQ(evidence[1].kind, GoalTagEvidenceKind::GoalContext);
  // The position comes from the snapshot at the touch, yet the entry carries the goal's time and
  // frame, 100 s and 3000.
  EXPECT_EQ(evidence[2], (GoalTagEvidence{GoalTagEvidenceKind::DefenderPosition, 100.0f, 3000, a.player, a.position}));
  EXPECT_EQ(evidence[3].player, b.player);
  // Team one: the mirrored play is tagged alike.
  GoalContextEvent mirrored = gt_mirrored(gt_goal(ball));
  GoalPlayerSnapshot ma = a, mb = b;
  // Swaps the defenders to team zero and negates y to match the mirrored ball at -2000. A then
  // stands at -1300, still 700 behind the ball as team one sees it.
  ma.player = gt_player(1), ma.is_team_0 = true, ma.position->y = -ma.position->y;
  mb.player = gt_player(2), mb.is_team_0 = true, mb.position->y = -mb.position->y;
  mirrored.scorer_last_touch->players = {ma, mb};
  EXPECT_EQ(empty_net_goal_tags(std::vector<GoalContextEvent>{mirrored}, 700.0f, 1000.0f, 3600.0f).size(), 1u);
}

TEST(SituationalGoalTags, BuildupTagsExcludeEachOther) {
  // Three copies of one goal that differ in buildup alone, so the goal indices show which value
  // was picked.
  std::vector<GoalContextEvent> goals(3, gt_goal());
  goals[0].goal_buildup = GoalBuildup::CounterAttack;
  goals[1].goal_buildup = GoalBuildup::Other;
  goals[2].goal_buildup = GoalBuildup::SustainedPressure;
  const std::vector<GoalTagEvent> counter = buildup_goal_tags(goals, GoalBuildup::CounterAttack);
  const std::vector<GoalTagEvent> pressure = buildup_goal_tags(goals, GoalBuildup::SustainedPressure);
  EXPECT_EQ(gt_goal_indices(counter), std::vector<std::uint64_t>{0});
  EXPECT_EQ(gt_goal_indices(pressure), std::vector<std::uint64_t>{2});
  // The value Other has no tag kind of its own, so asking for it yields nothing although goal 1
  // carries it.
  EXPECT_TRUE(buildup_goal_tags(goals, GoalBuildup::Other).empty());
  ASSERT_EQ(counter[0].tag.metadata.evidence.size(), 2u);
  EXPECT_EQ(counter[0].tag.kind, GoalTagKind::CounterAttackGoal);
  // Buildup evidence describes the goal itself: the goal's time and frame with the scorer and the
  // scorer's position. The goal-context entry follows it.
  EXPECT_EQ(counter[0].tag.metadata.evidence[0],
            (GoalTagEvidence{GoalTagEvidenceKind::GoalBuildup, 100.0f, 3000, gt_player(1), GoalContextPosition{1, 2, 3}}));
  EXPECT_EQ(counter[0].tag.metadata.evidence[1].kind, GoalTagEvidenceKind::GoalContext);
  EXPECT_EQ(pressure[0].tag.kind, GoalTagKind::SustainedPressureGoal);
}

// A kickoff event with only what the kickoff tag reads.
KickoffEvent gt_kickoff(bool kickoff_goal, std::optional<bool> scoring_team_is_team_0,
                        std::optional<float> first_touch_time, std::optional<float> time_to_goal) {
  // The three optional fields can each be left empty, which the cases below do one at a time.
  KickoffEvent e;
  e.kickoff_goal = kickoff_goal;
  e.scoring_team_is_team_0 = scoring_team_is_team_0;
  e.first_touch_time = first_touch_time;
  e.time_to_goal = time_to_goal;
  return e;
}

TEST(SituationalGoalTags, KickoffThatExplainsTheGoal) {
  // Both goals fall at 100 s and differ by team, so the scoring team alone decides which of them a
  // kickoff explains.
  const std::vector<GoalContextEvent> goals{gt_goal(), gt_mirrored(gt_goal())};
  // first touch + time to goal within 0.05 s of the goal's 100 s.
  const KickoffEvent team_zero = gt_kickoff(true, true, 95.0f, 5.04f);
  // The first kickoff ends at 95 + 5.04 = 100.04 s, inside the slack, and this one exactly at 94 +
  // 6 = 100 s.
  const KickoffEvent team_one = gt_kickoff(true, false, 94.0f, 6.0f);
  struct Case {
    const char* what;
    std::vector<KickoffEvent> kickoffs;
    std::vector<std::uint64_t> tagged;
  };
  // Each case after the first breaks one requirement, so a missing value never counts as a match.
  // The last has a valid kickoff by team one, which tags goal 1 and leaves goal 0 alone.
  const Case cases[] = {
      {"one per team", {team_zero, team_one}, {0, 1}},
      {"not a kickoff goal", {gt_kickoff(false, true, 95.0f, 5.0f)}, {}},
      {"0.06 s off", {gt_kickoff(true, true, 95.0f, 5.06f)}, {}},
      {"no first touch", {gt_kickoff(true, true, std::nullopt, 5.0f)}, {}},
      {"no time to goal", {gt_kickoff(true, true, 95.0f, std::nullopt)}, {}},
      {"no scoring team", {gt_kickoff(true, std::nullopt, 95.0f, 5.0f)}, {}},
      {"the other team's kickoff goal", {gt_kickoff(true, false, 95.0f, 5.0f)}, {1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gt_goal_indices(kickoff_goal_tags(goals, c.kickoffs)), c.tagged) << c.what;
  }
  // Two kickoffs that both explain the goal still give one tag with one piece of evidence. No
  // performer is named, as a kickoff goal is not credited to a player's action.
  const std::vector<GoalTagEvent> tags = kickoff_goal_tags(goals, std::vector<KickoffEvent>{team_zero, team_zero});
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].tag.metadata.evidence.size(), 1u);
  EXPECT_FALSE(tags[0].tag.metadata.performer);
}

// Periods in the test below abut: one ends at frame 2850 and the next starts at 2851. A gap or a
// period of another state between them would matter to the run.
PossessionEvent gt_period(PossessionTeam team, std::uint64_t frame, std::uint64_t end_frame) {
  PossessionEvent p;
  p.frame = frame;
  p.end_frame = end_frame;
  p.possession_state = team;
  return p;
}

TEST(SituationalGoalTags, HighAerialOverTheScoringTeamsPossessionRun) {
  const std::vector<GoalContextEvent> goals{gt_goal()};  // last touch at frame 2970, goal at 3000
  TouchEvent early_high = gt_touch(2, 2800, 93.0f);
  early_high.ball_position = Vector3f{0, 0, 1500.0f};
  TouchEvent last = gt_touch(1, 2970, 99.0f);
  last.ball_position = Vector3f{0, 0, 800.0f};
  TouchEvent opponent_high = gt_touch(3, 2900, 96.0f);
  opponent_high.ball_position = Vector3f{0, 0, 1900.0f};
  // The positions in this list are the indices that the related events report: 0 for the
  // teammate's high touch, 1 for the opponent's, 2 for the scorer's last touch.
  const std::vector<TouchEvent> touches{early_high, opponent_high, last};
  using T = PossessionTeam;
  {
    // The run of team zero's periods from 2700 holds the reference frame.
    const std::vector<PossessionEvent> periods{gt_period(T::TeamOne, 2000, 2699), gt_period(T::TeamZero, 2700, 2850),
                                               gt_period(T::TeamZero, 2851, 2960)};
    // A possession period still running is passed apart from the finished ones. It has to be
    // joined to them here, because the reference frame 2970 lies in it and the high touch at 2800
    // lies in an earlier period.
    const std::vector<PossessionEvent> open{gt_period(T::TeamZero, 2961, 2999)};
    // The run reaches from 2700 to 2999. The touch at height 1500 is chosen over the later one at
    // 800, and the opponent's at 1900 is left out although it is the highest in the span.
    const std::vector<GoalTagEvent> tags = high_aerial_goal_tags(goals, touches, periods, open, 700.0f);
    ASSERT_EQ(tags.size(), 1u);
    const GoalTagMetadata& m = tags[0].tag.metadata;
    EXPECT_EQ(m.related_events, (std::vector<GoalTagRelatedEvent>{{GoalTagEventStream::Touch, 0}}));
    // Player 2 made the high touch and player 1 scored.
    EXPECT_EQ(m.performer, GoalTagPerformer::Teammate);
    ASSERT_EQ(m.evidence.size(), 3u);
    EXPECT_EQ(m.evidence[0], (GoalTagEvidence{GoalTagEvidenceKind::LeadupTouch, 93.0f, 2800, gt_player(2),
                                              GoalContextPosition{0, 0, 1500.0f}}));
  }
  {
    // A neutral period breaks the run: only touches from 2851 count.
    const std::vector<PossessionEvent> periods{gt_period(T::TeamZero, 2700, 2840), gt_period(T::Neutral, 2841, 2850),
                                               gt_period(T::TeamZero, 2851, 2999)};
    // With the run starting at 2851, the teammate's touch at frame 2800 no longer belongs to it.
    // The scorer's touch at height 800 is what remains, so both the index and the performer
    // change.
    const std::vector<GoalTagEvent> tags = high_aerial_goal_tags(goals, touches, periods, {}, 700.0f);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].tag.metadata.related_events[0].index, 2u);
    EXPECT_EQ(tags[0].tag.metadata.performer, GoalTagPerformer::Scorer);
  }
  {
    // No period holds the reference frame: from the last touch to the goal.
    const std::vector<GoalTagEvent> tags = high_aerial_goal_tags(goals, touches, {}, {}, 700.0f);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].tag.metadata.related_events[0].index, 2u);
    // Raising the minimum height to 900 leaves the touch at 800 too low, and the higher touches
    // lie before the last touch, so no tag is made.
    EXPECT_TRUE(high_aerial_goal_tags(goals, touches, {}, {}, 900.0f).empty());
  }
}

// ---- Mechanic tags

FlickEvent gt_flick(std::uint64_t player, std::uint64_t frame, float time, std::string direction) {
  // Kind and confidence are fixed because the tag copies them into its details and confidence,
  // where the test looks for them.
  FlickEvent f;
  f.player = gt_player(player);
  f.is_team_0 = gt_team_zero(player);
  f.frame = frame;
  f.time = time;
  f.kind = "forward";
  f.direction = std::move(direction);
  f.confidence = 0.8f;
  return f;
}

TEST(MechanicGoalTags, FlickLookBackDetailsAndConfidence) {
  const std::vector<GoalContextEvent> goals{gt_goal()};
  // The look-back of 5 s is inclusive: a flick at 95.00 s counts for the goal at 100 s and one at
  // 94.99 s does not. The third flick is well inside the window but belongs to an opponent.
  EXPECT_EQ(flick_goal_tags(goals, std::vector<FlickEvent>{gt_flick(1, 2850, 95.0f, "left")}, {}, 5.0f).size(), 1u);
  EXPECT_TRUE(flick_goal_tags(goals, std::vector<FlickEvent>{gt_flick(1, 2850, 94.99f, "left")}, {}, 5.0f).empty());
  EXPECT_TRUE(flick_goal_tags(goals, std::vector<FlickEvent>{gt_flick(3, 2850, 98.0f, "left")}, {}, 5.0f).empty());
  const std::vector<GoalTagEvent> side = flick_goal_tags(goals, std::vector<FlickEvent>{gt_flick(1, 2940, 98.0f, "left")}, {}, 5.0f);
  ASSERT_EQ(side.size(), 1u);
  EXPECT_EQ(side[0].tag.metadata.details,
            (std::vector<GoalTagDetail>{{"kind", "forward"}, {"direction", "left"}}));
  EXPECT_EQ(side[0].tag.metadata.confidence, 0.8f);
  // The builder sets no position for the flick, and the evidence leaves it empty rather than
  // taking one from the goal's snapshot.
  EXPECT_EQ(side[0].tag.metadata.evidence[0].player_position, std::nullopt);
  const std::vector<GoalTagEvent> center =
      flick_goal_tags(goals, std::vector<FlickEvent>{gt_flick(1, 2940, 98.0f, "center")}, {}, 5.0f);
  ASSERT_EQ(center.size(), 1u);
  // A centre flick has no side to report, so the direction is left out of the details and the kind
  // stays.
  EXPECT_EQ(center[0].tag.metadata.details, (std::vector<GoalTagDetail>{{"kind", "forward"}}));
}

TEST(MechanicGoalTags, LookBackOfTheThreeSecondTags) {
  // Each detector with one event 3.0 s and one 3.01 s before the goal of 100 s.
  const auto tagged = [](float time) {
    // The frame is 2910 for both times, so the difference between the two results can come from
    // time alone.
    CeilingShotEvent c;
    c.player = gt_player(1), c.is_team_0 = true, c.time = time, c.frame = 2910;
    DoubleTapEvent d;
    d.player = gt_player(1), d.is_team_0 = true, d.time = time, d.frame = 2910;
    OneTimerEvent o;
    o.player = gt_player(1), o.is_team_0 = true, o.time = time, o.frame = 2910;
    BallCarryEvent a;
    a.player_id = gt_player(1), a.is_team_0 = true, a.kind = BallCarryKind::AirDribble;
    // An air dribble is a span, and its end is what the look-back measures. The start lies a
    // second earlier, beyond the 3 s, and must not exclude it.
    a.start_time = time - 1.0f, a.end_time = time, a.start_frame = 2880, a.end_frame = 2910;
    const std::vector<GoalContextEvent> g{gt_goal()};
    // Returns one tag count per rule in a fixed order, so a mismatch shows which of the five rules
    // has moved its bound.
    return std::vector<std::size_t>{
        ceiling_shot_goal_tags(g, std::vector<CeilingShotEvent>{c}, {}, 3.0f).size(),
        double_tap_goal_tags(g, std::vector<DoubleTapEvent>{d}, {}, 3.0f).size(),
        one_timer_goal_tags(g, std::vector<OneTimerEvent>{o}, {}, 3.0f).size(),
        air_dribble_goal_tags(g, std::vector<BallCarryEvent>{a}, 3.0f).size(),
        bump_goal_tags(g, std::vector<BumpEvent>{gt_bump(1, 2910, time, 0.5f)}, 3.0f).size(),
    };
  };
  // 100 - 97.00 is exactly 3 s and is accepted; 100 - 96.99 is 3.01 s and is not.
  EXPECT_EQ(tagged(97.0f), (std::vector<std::size_t>{1, 1, 1, 1, 1}));
  EXPECT_EQ(tagged(96.99f), (std::vector<std::size_t>{0, 0, 0, 0, 0}));
}

TEST(MechanicGoalTags, OneTimerVoidedOnlyByAnOpponentTouchBeforeTheLastTouch) {
  const std::vector<GoalContextEvent> goals{gt_goal()};  // last touch 99 s, frame 2970
  OneTimerEvent o;
  // Player 2 takes the one-timer while player 1 is the goal's scorer, so the tag that survives
  // must name a teammate.
  o.player = gt_player(2), o.is_team_0 = true, o.time = 98.0f, o.frame = 2940, o.passer = gt_player(1);
  const std::vector<OneTimerEvent> events{o};
  // The opponent touches at 98.3 s, between the one-timer at 98 s and the last touch at 99 s, and
  // so breaks the link to the goal.
  EXPECT_TRUE(one_timer_goal_tags(goals, events, std::vector<TouchEvent>{gt_touch(3, 2950, 98.3f)}, 3.0f).empty());
  const std::vector<GoalTagEvent> tags =
      one_timer_goal_tags(goals, events, std::vector<TouchEvent>{gt_touch(3, 2980, 99.3f)}, 3.0f);
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].tag.metadata.related_events[0], (GoalTagRelatedEvent{GoalTagEventStream::OneTimer, 0}));
  EXPECT_EQ(tags[0].tag.metadata.evidence[0].kind, GoalTagEvidenceKind::OneTimer);
  EXPECT_EQ(tags[0].tag.metadata.performer, GoalTagPerformer::Teammate);
}

TEST(MechanicGoalTags, PassNeedsTheScorersReceptionAsTheLastTouch) {
  PassEvent p;
  // The reception is at frame 2970, the same as the scorer's last touch; the rule needs both the
  // player and the moment to agree.
  p.passer = gt_player(2), p.receiver = gt_player(1), p.is_team_0 = true;
  p.time = 99.0f, p.frame = 2970, p.passer_position = Vector3f{5.0f, 6.0f, 7.0f};
  const std::vector<GoalContextEvent> goals{gt_goal()};  // scorer 1, last touch at frame 2970
  const std::vector<GoalTagEvent> tags = passing_goal_tags(goals, std::vector<PassEvent>{p}, 3.0f);
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].tag.metadata.performer, GoalTagPerformer::Scorer);
  // The evidence names the passer with the passer's position, while the performer is judged by the
  // receiver. That is why the tag says Scorer although player 2 appears here.
  EXPECT_EQ(tags[0].tag.metadata.evidence[0],
            (GoalTagEvidence{GoalTagEvidenceKind::Pass, 99.0f, 2970, gt_player(2), GoalContextPosition{5, 6, 7}}));
  PassEvent to_mate = p;
  // The moment still fits, but the receiver is now player 2, who did not score.
  to_mate.receiver = gt_player(2), to_mate.passer = gt_player(1);
  EXPECT_TRUE(passing_goal_tags(goals, std::vector<PassEvent>{to_mate}, 3.0f).empty());
  PassEvent earlier = p;
  // The receiver is the scorer again, but ten frames before the last touch, so the shot did not
  // come straight from this pass.
  earlier.frame = 2960, earlier.time = 98.7f;  // the scorer touched it again afterwards
  EXPECT_TRUE(passing_goal_tags(goals, std::vector<PassEvent>{earlier}, 3.0f).empty());
}

TEST(MechanicGoalTags, DemolitionWindowHasNoFrameClause) {
  const std::vector<GoalContextEvent> goals{gt_goal()};
  // The players stay the same in each call, so the optional team flag alone decides the side; an
  // unknown team matches neither.
  const auto demo = [](std::optional<bool> team, float time, std::uint64_t frame) {
    DemolitionEvent d;
    d.attacker = gt_player(2), d.victim = gt_player(4), d.attacker_is_team_0 = team;
    d.time = time, d.frame = frame;
    return std::vector<DemolitionEvent>{d};
  };
  // Frame 3002 is after the goal's frame 3000, which the frame clause would refuse. The time of
  // 100.05 s is within the slack, so the demolition counts.
  EXPECT_EQ(demo_goal_tags(goals, demo(true, 100.05f, 3002), 5.25f).size(), 1u);
  // 100 - 94.75 is exactly the look-back of 5.25 s; the next check, 0.01 s earlier, is outside.
  EXPECT_EQ(demo_goal_tags(goals, demo(true, 94.75f, 2840), 5.25f).size(), 1u);
  EXPECT_TRUE(demo_goal_tags(goals, demo(true, 94.74f, 2840), 5.25f).empty());
  EXPECT_TRUE(demo_goal_tags(goals, demo(false, 99.0f, 2970), 5.25f).empty());
  EXPECT_TRUE(demo_goal_tags(goals, demo(std::nullopt, 99.0f, 2970), 5.25f).empty());
  const std::vector<GoalTagEvent> tags = demo_goal_tags(goals, demo(true, 99.0f, 2970), 5.25f);
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].tag.metadata.performer, GoalTagPerformer::Teammate);
  EXPECT_TRUE(tags[0].tag.metadata.modifiers.empty());
}

TEST(MechanicGoalTags, FlipIntoBallIsTheLastTouchWithADodge) {
  GoalContextEvent goal = gt_goal();
  goal.scorer_last_touch->touch_id = 41;
  const std::vector<GoalContextEvent> goals{goal};
  // One frame and 0.03 s before the recorded last touch, so in the first case it is the shared id
  // 41 that identifies the touch.
  TouchEvent dodge = gt_touch(1, 2969, 98.97f);
  dodge.touch_id = 41;
  dodge.tags = {TouchTag{"dodge_state", "dodge"}};
  dodge.player_position = Vector3f{1, 1, 1};
  TouchEvent no_dodge = dodge;
  no_dodge.tags = {TouchTag{"dodge_state", "no_dodge"}};
  // An id that differs settles the matter: this touch has the right frame but is not the last
  // touch.
  TouchEvent other_id = dodge;
  other_id.touch_id = 42;
  other_id.frame = 2970;
  // Without an id the match falls back to the time. 99.04 s is within 0.05 s of the last touch at
  // 99 s.
  TouchEvent without_id = dodge;
  without_id.touch_id.reset();
  without_id.time = 99.04f;
  struct Case {
    const char* what;
    TouchEvent touch;
    bool tagged;
  };
  const Case cases[] = {
      {"same touch id", dodge, true},
      {"no dodge", no_dodge, false},
      {"another touch id in the last touch's frame", other_id, false},
      {"no id, within 0.05 s", without_id, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(flip_into_ball_goal_tags(goals, std::vector<TouchEvent>{c.touch}, 3.0f).size(), c.tagged ? 1u : 0u)
        << c.what;
  }
  // The age limit looks at the last touch's own time, here 3.1 s before the goal. The dodge touch
  // still lies 1.03 s before it and has the same id, so it could not cause the refusal.
  GoalContextEvent old = goal;
  old.scorer_last_touch->time = 96.9f;
  EXPECT_TRUE(flip_into_ball_goal_tags(std::vector<GoalContextEvent>{old}, std::vector<TouchEvent>{dodge}, 3.0f).empty());
}

TEST(MechanicGoalTags, HalfVolleyAimedAndTheLastTouchWithoutKickoffBound) {
  GoalContextEvent goal = gt_goal();
  // Puts the kickoff at 99.5 s, after the volley at 99 s. The tag is still expected, which shows
  // that this rule leaves the kickoff bound out.
  goal.time_after_kickoff = 0.5f;  // the kickoff bound would exclude 99 s
  const std::vector<GoalContextEvent> goals{goal};
  HalfVolleyEvent h;
  // The alignment equals the required minimum of 0.55, which is accepted; 0.54 below is not.
  h.player = gt_player(1), h.is_team_0 = true, h.time = 99.0f, h.frame = 2970, h.goal_alignment = 0.55f;
  EXPECT_EQ(half_volley_goal_tags(goals, std::vector<HalfVolleyEvent>{h}, 3.0f, 0.55f).size(), 1u);
  HalfVolleyEvent wide = h;
  wide.goal_alignment = 0.54f;
  EXPECT_TRUE(half_volley_goal_tags(goals, std::vector<HalfVolleyEvent>{wide}, 3.0f, 0.55f).empty());
  HalfVolleyEvent earlier = h;
  // Just the frame moves and the time stays at 99 s, so it is the frame that must equal that of
  // the scorer's last touch.
  earlier.frame = 2960;
  EXPECT_TRUE(half_volley_goal_tags(goals, std::vector<HalfVolleyEvent>{earlier}, 3.0f, 0.55f).empty());
}

TEST(MechanicGoalTags, AirDribbleOnlyWithinThePlay) {
  const std::vector<GoalContextEvent> goals{gt_goal()};  // kickoff 20 s before
  BallCarryEvent a;
  a.player_id = gt_player(1), a.is_team_0 = true, a.kind = BallCarryKind::AirDribble;
  // The whole dribble lies after the kickoff at 80 s, and its end is 1.5 s before the goal.
  a.start_time = 97.0f, a.end_time = 98.5f, a.start_frame = 2910, a.end_frame = 2955;
  a.end_position = Vector3f{3, 4, 500};
  BallCarryEvent carry = a;
  // The ball-carry list mixes carries and air dribbles, so the rule has to filter by kind. The
  // index in the related event still counts in the unfiltered list.
  carry.kind = BallCarryKind::Carry;
  BallCarryEvent from_before_kickoff = a;
  // The end is unchanged and within 3 s of the goal, but the start at 79 s precedes the kickoff at
  // 80 s. Both ends must belong to the play.
  from_before_kickoff.start_time = 79.0f;
  const std::vector<GoalTagEvent> tags = air_dribble_goal_tags(goals, std::vector<BallCarryEvent>{a}, 3.0f);
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].tag.metadata.related_events[0], (GoalTagRelatedEvent{GoalTagEventStream::BallCarry, 0}));
  // Time, frame and position are those of the dribble's end, not of its start.
  EXPECT_EQ(tags[0].tag.metadata.evidence[0],
            (GoalTagEvidence{GoalTagEvidenceKind::AirDribble, 98.5f, 2955, gt_player(1), GoalContextPosition{3, 4, 500}}));
  EXPECT_TRUE(air_dribble_goal_tags(goals, std::vector<BallCarryEvent>{carry}, 3.0f).empty());
  EXPECT_TRUE(air_dribble_goal_tags(goals, std::vector<BallCarryEvent>{from_before_kickoff}, 3.0f).empty());
}

// ---- Flip reset

FlipResetEvent gt_flip_reset(std::uint64_t player, std::uint64_t frame, float time) {
  // No position is set, so evidence made from such an event has none either.
  FlipResetEvent e;
  e.player = gt_player(player);
  e.is_team_0 = gt_team_zero(player);
  e.frame = frame;
  e.time = time;
  return e;
}

// Player 1's on-ball reset at the last touch (frame 2970), which was a dodge touch.
struct GtDodgeResetPlay {
  std::vector<DodgeResetEvent> resets;
  std::vector<TouchEvent> touches;
  // A dodge reset counts when it is on the ball and a dodge touch by the same player follows from
  // it. Here both fall on frame 2970, the scorer's last touch. Tests that change the player must
  // change the reset and the touch together.
  GtDodgeResetPlay() {
    DodgeResetEvent d;
    d.player = gt_player(1), d.is_team_0 = true, d.on_ball = true, d.frame = 2970, d.time = 99.0f;
    resets.push_back(d);
    TouchEvent t = gt_touch(1, 2970, 99.0f);
    t.tags = {TouchTag{"dodge_state", "dodge"}};
    touches.push_back(t);
  }
};

TEST(FlipResetGoalTag, TheLaterResetExplainsTheGoal) {
  const std::vector<GoalContextEvent> goals{gt_goal()};
  const GtDodgeResetPlay play;
  {
    // The flip-reset event is earlier: the on-ball dodge reset wins.
    const std::vector<GoalTagEvent> tags = flip_reset_goal_tags(
        goals, std::vector<FlipResetEvent>{gt_flip_reset(1, 2900, 96.5f)}, play.resets, play.touches, 8.0f);
    // The dodge reset at 99 s is later than the flip reset at 96.5 s. They are merged into one tag
    // for the goal rather than giving two.
    ASSERT_EQ(tags.size(), 1u);
    const GoalTagMetadata& m = tags[0].tag.metadata;
    EXPECT_EQ(m.evidence[0].kind, GoalTagEvidenceKind::FlipReset);
    EXPECT_EQ(m.evidence[0].frame, 2970u);
    // The reset that won comes first, then the dodge touch that used it, then the flip-reset
    // events that were counted.
    EXPECT_EQ(m.related_events, (std::vector<GoalTagRelatedEvent>{{GoalTagEventStream::DodgeReset, 0},
                                                                  {GoalTagEventStream::Touch, 0},
                                                                  {GoalTagEventStream::FlipReset, 0}}));
    // The count covers the flip-reset events, so the dodge reset that carries the tag does not add
    // to it.
    EXPECT_EQ(m.details, (std::vector<GoalTagDetail>{{"flip_reset_count", "1"}}));
    // reset, scorer, last touch, flip into ball, then the counted flip reset.
    ASSERT_EQ(m.evidence.size(), 5u);
    EXPECT_EQ(m.evidence[3].kind, GoalTagEvidenceKind::FlipIntoBall);
    EXPECT_EQ(m.evidence[4], (GoalTagEvidence{GoalTagEvidenceKind::FlipReset, 96.5f, 2900, gt_player(1), std::nullopt}));
  }
  {
    // Equal times: the flip-reset event's tag stays.
    const std::vector<GoalTagEvent> tags = flip_reset_goal_tags(
        goals, std::vector<FlipResetEvent>{gt_flip_reset(1, 2970, 99.0f)}, play.resets, play.touches, 8.0f);
    // At 99 s both detectors report, and the tie goes to the flip-reset event. The dodge reset and
    // its touch then leave no trace in the related events.
    ASSERT_EQ(tags.size(), 1u);
    const GoalTagMetadata& m = tags[0].tag.metadata;
    EXPECT_EQ(m.related_events[0], (GoalTagRelatedEvent{GoalTagEventStream::FlipReset, 0}));
    EXPECT_EQ(m.related_events.size(), 1u);
    EXPECT_EQ(m.evidence.size(), 3u);  // the event is evidenced once
  }
}

TEST(FlipResetGoalTag, CountCoversTheLatestPlayersResetsEvenContested) {
  const std::vector<GoalContextEvent> goals{gt_goal()};
  // Player 2's resets at 93 s and 95 s, player 1's at 94 s, an opponent touch
  // at 96 s after all of them.
  const std::vector<FlipResetEvent> resets{gt_flip_reset(2, 2790, 93.0f), gt_flip_reset(1, 2820, 94.0f),
                                           gt_flip_reset(2, 2850, 95.0f), gt_flip_reset(2, 2000, 70.0f)};
  const std::vector<TouchEvent> contested{gt_touch(3, 2880, 96.0f)};
  // The opponent's touch at 96 s follows each of the resets and precedes the last touch at 99 s,
  // so none of them can explain the goal by itself.
  EXPECT_TRUE(flip_reset_goal_tags(goals, resets, {}, contested, 8.0f).empty());
  // With the dodge reset at the last touch the tag exists and still counts them.
  GtDodgeResetPlay play;
  // The reset, the dodge touch and the goal's last touch all pass to player 2, so that they still
  // describe one play. The scorer remains player 1.
  play.resets[0].player = gt_player(2);
  play.touches[0].player = gt_player(2);
  GoalContextEvent goal = gt_goal();
  goal.scorer_last_touch->player = gt_player(2);
  std::vector<TouchEvent> touches = play.touches;
  // Appended after the dodge touch although it happened earlier, which keeps the dodge touch at
  // index 0 for the related events checked below.
  touches.push_back(contested[0]);
  const std::vector<GoalTagEvent> tags =
      flip_reset_goal_tags(std::vector<GoalContextEvent>{goal}, resets, play.resets, touches, 8.0f);
  ASSERT_EQ(tags.size(), 1u);
  const GoalTagMetadata& m = tags[0].tag.metadata;
  // Of player 2's resets, those at 93 s and 95 s count in spite of the opponent's touch. The one
  // at 70 s is 30 s before the goal and outside the 8 s window, and the one at 94 s belongs to
  // player 1. This leaves indices 0 and 2.
  EXPECT_EQ(m.details, (std::vector<GoalTagDetail>{{"flip_reset_count", "2"}}));
  EXPECT_EQ(m.related_events, (std::vector<GoalTagRelatedEvent>{{GoalTagEventStream::DodgeReset, 0},
                                                                {GoalTagEventStream::Touch, 0},
                                                                {GoalTagEventStream::FlipReset, 0},
                                                                {GoalTagEventStream::FlipReset, 2}}));
  EXPECT_EQ(m.performer, GoalTagPerformer::Teammate);  // player 1 scored
}

TEST(FlipResetGoalTag, WindowAndGoalOrder) {
  // Goal 0 explained only by a dodge reset (list B), goal 1 by a flip-reset
  // event (list A): the result is in goal order.
  GoalContextEvent first = gt_goal();
  GoalContextEvent second = gt_goal();
  second.time = 200.0f, second.frame = 6000, second.time_after_kickoff = 30.0f;
  // The second goal falls at 200 s with its kickoff at 170 s, far enough from the first that
  // neither reset can explain both goals.
  second.scorer_last_touch->time = 199.0f, second.scorer_last_touch->frame = 5970;
  const std::vector<GoalContextEvent> goals{first, second};
  const GtDodgeResetPlay play;
  const std::vector<GoalTagEvent> tags = flip_reset_goal_tags(
      goals, std::vector<FlipResetEvent>{gt_flip_reset(1, 5760, 192.0f)}, play.resets, play.touches, 8.0f);
  // The flip-reset list explains goal 1 and the dodge-reset list goal 0. Joining the two lists as
  // they come would give 1, 0, so the merge has to restore goal order.
  EXPECT_EQ(gt_goal_indices(tags), (std::vector<std::uint64_t>{0, 1}));
  struct Case {
    const char* what;
    float time;
    bool tagged;
  };
  const Case cases[] = {{"8.0 s before", 192.0f, true}, {"8.01 s before", 191.99f, false}};
  for (const Case& c : cases) {
    // Without dodge resets and touches, the flip reset's time against the 8 s window is all that
    // decides.
    EXPECT_EQ(flip_reset_goal_tags(std::vector<GoalContextEvent>{second},
                                   std::vector<FlipResetEvent>{gt_flip_reset(1, 5760, c.time)}, {}, {}, 8.0f)
                  .size(),
              c.tagged ? 1u : 0u)
        << c.what;
  }
  GoalContextEvent short_play = second;
  // Moves the kickoff to 195 s, so the reset at 192 s, exactly at the window's edge, belongs to
  // the play before.
  short_play.time_after_kickoff = 5.0f;  // the reset at 192 s came before the kickoff
  EXPECT_TRUE(flip_reset_goal_tags(std::vector<GoalContextEvent>{short_play},
                                   std::vector<FlipResetEvent>{gt_flip_reset(1, 5760, 192.0f)}, {}, {}, 8.0f)
                  .empty());
}

// ---- The nodes

TEST(GoalTagCalculators, NoGoalsNoTagsAndAFailedLookupKeepsTheList) {
  MatchStatsCalculator match_stats = match_stats_calculator_new();
  BumpCalculator bumps;
  bumps.events.push_back(gt_bump(1, 2950, 98.5f, 0.5f));
  BumpGoalCalculator node;
  AnalysisContext context;
  // The context refers to the local calculators and does not copy them: the changes made to both
  // further down are seen without inserting them again. They must therefore live as long as the
  // context is used.
  context.state_map_insert(state_type_id_v<MatchStatsCalculator>, StateRef::of(match_stats));
  context.state_map_insert(state_type_id_v<BumpCalculator>, StateRef::of(bumps));
  // A list of goals that is empty is a normal input: the evaluation succeeds and the bump tags
  // nothing.
  ASSERT_TRUE(node.evaluate(context));
  EXPECT_TRUE(node.events.empty());

  match_stats.goals.push_back(gt_goal());
  ASSERT_TRUE(node.evaluate(context));
  ASSERT_EQ(node.events.size(), 1u);

  AnalysisContext without_bumps;
  without_bumps.state_map_insert(state_type_id_v<MatchStatsCalculator>, StateRef::of(match_stats));
  // The lookup fails before the list is touched. The error names the missing type in full, and the
  // tag from the last good evaluation stays.
  const Status missing = node.evaluate(without_bumps);
  ASSERT_FALSE(missing);
  EXPECT_NE(to_string(missing.error()).find("Missing state lumen_tally::stats::calculators::bump::BumpCalculator"),
            std::string::npos);
  EXPECT_EQ(node.events.size(), 1u);

  // The list follows the goals and the detector's list: a scorer credited
  // later makes the bump a teammate's; a later bump becomes the tag's event.
  ASSERT_EQ(node.events[0].tag.metadata.performer, GoalTagPerformer::Scorer);
  // The goal changes in place and the list keeps its length, so a node that looked at the number
  // of goals alone would miss it.
  match_stats.goals[0].scorer = gt_player(2);
  ASSERT_TRUE(node.evaluate(context));
  ASSERT_EQ(node.events.size(), 1u);
  EXPECT_EQ(node.events[0].tag.metadata.performer, GoalTagPerformer::Teammate);
  // At 98.8 s this bump is later than the one at 98.5 s and takes the tag. Its initiator, player
  // 2, is now the scorer, so the performer turns back to Scorer.
  bumps.events.push_back(gt_bump(2, 2960, 98.8f, 0.6f));
  ASSERT_TRUE(node.evaluate(context));
  ASSERT_EQ(node.events.size(), 1u);
  EXPECT_EQ(node.events[0].tag.metadata.related_events[0].index, 1u);
  EXPECT_EQ(node.events[0].tag.metadata.performer, GoalTagPerformer::Scorer);
  // A goal credited with a last touch of another frame is read anew.
  match_stats.goals[0].scorer_last_touch->frame = 2940;
  match_stats.goals[0].scorer_last_touch->time = 98.0f;
  ASSERT_TRUE(node.evaluate(context));
  EXPECT_EQ(node.events[0].tag.metadata.evidence.back().frame, 2940u);
  // With a revision the list is read anew when the revision moves.
  match_stats.goals_revision = 7;
  ASSERT_TRUE(node.evaluate(context));
  // Copied now, since the next evaluation replaces the node's list.
  const std::vector<GoalTagEvent> before = node.events;
  match_stats.goals[0].scorer = gt_player(1);
  ++match_stats.goals_revision;
  ASSERT_TRUE(node.evaluate(context));
  BumpGoalCalculator fresh;
  // The calculator without history gives the expected result. The comparison with `before` then
  // makes sure that the change of scorer did alter the tags, so that the equality says something.
  ASSERT_TRUE(fresh.evaluate(context));
  EXPECT_EQ(node.events, fresh.events);
  EXPECT_NE(node.events, before);
}

TEST(GoalTagCalculators, InputsFollowEachContextAndTheGoalList) {
  MatchStatsCalculator match_stats = match_stats_calculator_new();
  match_stats.goals.push_back(gt_goal());
  BumpCalculator bumps;
  bumps.events.push_back(gt_bump(1, 2950, 98.5f, 0.5f));
  TouchCalculator touches;
  PossessionCalculator possession;

  // The same node reads contexts whose tables keep the states in other
  // slots, and each time reads the detector's list as it is then.
  AnalysisContext small;
  small.state_map_insert(state_type_id_v<MatchStatsCalculator>, StateRef::of(match_stats));
  small.state_map_insert(state_type_id_v<BumpCalculator>, StateRef::of(bumps));
  // Built with another size and filled in another order, so a state's place in one table says
  // nothing about its place in the other. A node that remembered a slot from `small` would read
  // the wrong state here.
  AnalysisContext large(64);
  large.state_map_insert(state_type_id_v<TouchCalculator>, StateRef::of(touches));
  large.state_map_insert(state_type_id_v<PossessionCalculator>, StateRef::of(possession));
  large.state_map_insert(state_type_id_v<BumpCalculator>, StateRef::of(bumps));
  large.state_map_insert(state_type_id_v<MatchStatsCalculator>, StateRef::of(match_stats));
  BumpGoalCalculator node;
  ASSERT_TRUE(node.evaluate(small));
  ASSERT_EQ(node.events.size(), 1u);
  EXPECT_EQ(node.events[0].tag.metadata.performer, GoalTagPerformer::Scorer);
  // Each new bump is later than the last and by the other player, so the expected performer flips
  // with each evaluation and an outdated list cannot pass by chance.
  bumps.events.push_back(gt_bump(2, 2960, 98.8f, 0.6f));
  ASSERT_TRUE(node.evaluate(large));
  ASSERT_EQ(node.events.size(), 1u);
  EXPECT_EQ(node.events[0].tag.metadata.performer, GoalTagPerformer::Teammate);
  bumps.events.push_back(gt_bump(1, 2965, 98.9f, 0.6f));
  ASSERT_TRUE(node.evaluate(small));
  ASSERT_EQ(node.events.size(), 1u);
  EXPECT_EQ(node.events[0].tag.metadata.related_events[0].index, 2u);
  EXPECT_EQ(node.events[0].tag.metadata.performer, GoalTagPerformer::Scorer);

  // A list emptied of its goals tags nothing; the same goal back is read anew.
  const std::vector<GoalTagEvent> tagged = node.events;
  match_stats.goals.clear();
  ASSERT_TRUE(node.evaluate(large));
  EXPECT_TRUE(node.events.empty());
  // The same goal as before, in a list of the same length. The empty evaluation in between must
  // not leave the node believing that it has already handled it.
  match_stats.goals.push_back(gt_goal());
  ASSERT_TRUE(node.evaluate(large));
  EXPECT_EQ(node.events, tagged);

  // A missing detector fails by its own name, in dependency order, and
  // leaves the list as it was.
  HighAerialGoalCalculator high;
  ASSERT_TRUE(high.evaluate(large));
  const std::vector<GoalTagEvent> high_events = high.events;
  // Evaluates with the match statistics and the given detectors, and returns the error text.
  // Success returns an empty string, in which the searches below find nothing and so fail.
  const auto missing = [&](std::initializer_list<StateTypeId> present) {
    AnalysisContext context;
    context.state_map_insert(state_type_id_v<MatchStatsCalculator>, StateRef::of(match_stats));
    for (StateTypeId id : present) {
      if (id == state_type_id_v<TouchCalculator>) context.state_map_insert(id, StateRef::of(touches));
      if (id == state_type_id_v<PossessionCalculator>) context.state_map_insert(id, StateRef::of(possession));
    }
    const Status status = high.evaluate(context);
    // Checked on each call, so a failed lookup may not clear or partly rewrite the list, whichever
    // input was missing.
    EXPECT_EQ(high.events, high_events);
    return status ? std::string() : to_string(status.error());
  };
  const std::string prefix = "Missing state lumen_tally::stats::calculators::";
  EXPECT_NE(missing({state_type_id_v<TouchCalculator>}).find(prefix + "possession::PossessionCalculator"),
            std::string::npos);
  EXPECT_NE(missing({state_type_id_v<PossessionCalculator>}).find(prefix + "touch::TouchCalculator"),
            std::string::npos);
  // With both detectors absent the error names the touch calculator, which stands before
  // possession in the dependency list.
  EXPECT_NE(missing({}).find(prefix + "touch::TouchCalculator"), std::string::npos);
}

TEST(GoalTagCalculators, DependenciesMatchStatsFirst) {
  // Copies the names into strings, so the result does not depend on the temporary calculators
  // passed in below.
  const auto names = [](const AnalysisNode& node) {
    std::vector<std::string> out;
    for (const NodeDependency& d : node.dependencies()) out.emplace_back(d.state_type_name);
    return out;
  };
  const std::string prefix = "lumen_tally::stats::calculators::";
  // The order matters as well as the names: it is also the order in which the missing states are
  // reported in the test above.
  EXPECT_EQ(names(HighAerialGoalCalculator{}),
            (std::vector<std::string>{prefix + "match_stats::MatchStatsCalculator", prefix + "touch::TouchCalculator",
                                      prefix + "possession::PossessionCalculator"}));
  EXPECT_EQ(names(FlipResetGoalCalculator{}),
            (std::vector<std::string>{prefix + "match_stats::MatchStatsCalculator",
                                      prefix + "dodge_reset::DodgeResetCalculator", prefix + "touch::TouchCalculator"}));
  // Rules that read nothing but the goal records depend on the match statistics alone.
  EXPECT_EQ(names(AerialGoalCalculator{}), (std::vector<std::string>{prefix + "match_stats::MatchStatsCalculator"}));
  // The short name is the one used for the module, whereas the state type name on the next line is
  // the full one that dependencies and error messages use.
  EXPECT_EQ(AerialGoalCalculator{}.name(), "aerial_goal");
  EXPECT_EQ(HalfVolleyGoalCalculator{}.state_type_name(),
            "lumen_tally::stats::calculators::goal_tags::HalfVolleyGoalCalculator");
}

}  // namespace
}  // namespace lumen_tally::goal_tags_test
