// Goal detection: scoring team, scores, scorer and repeated signals.

#include <gtest/gtest.h>

#include <functional>

#include "lumen_tally/processor/frame_processor.hpp"
#include "processor_harness.hpp"
#include "replay_builder.hpp"

namespace lumen_tally {
namespace {

using testing::ReplayBuilder;
using trovine::PlayerId;
namespace attr = trovine::attr;

constexpr std::string_view kExplosion = "TAGame.Ball_TA:ReplicatedExplosionData";
constexpr std::string_view kExplosionExtended = "TAGame.Ball_TA:ReplicatedExplosionDataExtended";
constexpr std::string_view kMatchGoals = "TAGame.PRI_TA:MatchGoals";

// Team 0 (actor 10): player 20 (Steam 1) with car 30. Team 1 (actor 11):
// players 21 (Steam 2, car 31) and 22 (Steam 3). Ball 5, game event 40.
ReplayBuilder two_teams() {
  ReplayBuilder b = ReplayBuilder::standard();
  b.frame(0.0f, 0.0f)
      .team(10, testing::kTeam0)
      .team(11, testing::kTeam1)
      .player(20, PlayerId::steam(1), 10)
      .player(21, PlayerId::steam(2), 11)
      .player(22, PlayerId::steam(3), 11)
      .car(30, 20)
      .car(31, 21)
      .rigid_body(30, testing::rigid_body_at({100.0f, 200.0f, 17.0f}))
      .rigid_body(31, testing::rigid_body_at({-300.0f, -4000.0f, 17.0f}))
      .ball(5)
      .game_event(40);
  return b;
}

trovine::Explosion explosion(std::int32_t actor, float y = -50.0f) {
  return trovine::Explosion{false, ActorId{actor}, {1.0f, y, 2.0f}};
}

std::vector<GoalEvent> run_goals(const trovine::ParsedReplay& replay) {
  FrameProcessor p(replay);
  EXPECT_TRUE(testing::run_frames(p).has_value());
  return p.goal_events;
}

TEST(UpdateGoals, FirstGoalTakesTheTeamWhoseScoreRoseByOne) {
  ReplayBuilder b = two_teams();
  // The explosion lies on team 0's side, but the score update decides.
  b.frame(1.0f, 0.1f).update(11, names::kTeamGameScore, attr::Int{1}).update(5, kExplosion, explosion(21, 80.0f));
  b.frame(1.1f, 0.1f);
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p, 0, 1).has_value());
  const GoalEvent expected{PlayerId::steam(2), trovine::Vector3f{-300.0f, -4000.0f, 17.0f}, 0, 1, 1, 1.0f, false};
  ASSERT_EQ(p.goal_events.size(), 1u);
  EXPECT_EQ(p.goal_events[0], expected);
  ASSERT_EQ(p.current_frame_goal_events.size(), 1u);
  EXPECT_EQ(p.current_frame_goal_events[0], expected);
  ASSERT_TRUE(testing::run_frames(p, 2, 2).has_value());
  EXPECT_TRUE(p.current_frame_goal_events.empty());
  EXPECT_EQ(p.goal_events.size(), 1u);
}

TEST(UpdateGoals, ExplosionWithoutScorerNeedsAConfirmingSignal) {
  struct Case {
    const char* name;
    std::optional<std::uint8_t> scored_on;  // the game event's byte, set in the goal frame
    float explosion_y;
    bool team_scores_in_state;  // GameScore of both teams replicated when the teams spawned
    std::optional<bool> team_0;
    std::int32_t zero, one;
  };
  const Case cases[] = {
      {"byte 0: team 1, scores from the teams", 0, 50.0f, true, false, 2, 5},
      {"byte 1: team 0, previous plus one", 1, -50.0f, false, true, 1, 0},
      // Neither a score rise nor a scored-on change: the ball exploded
      // without a goal (as in training), wherever it was.
      {"byte 255, ball in team 1's goal: no goal", 255, -50.0f, false, std::nullopt, 0, 0},
      {"no byte, ball in team 0's goal: no goal", std::nullopt, 50.0f, false, std::nullopt, 0, 0},
      {"byte 2 and no side: no goal", 2, 0.0f, false, std::nullopt, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayBuilder b = two_teams();
    if (c.team_scores_in_state) {
      b.frame_at(0).update(10, names::kTeamGameScore, attr::Int{2}).update(11, names::kTeamGameScore, attr::Int{5});
    }
    b.frame(0.5f, 0.5f);
    auto goal = b.frame(1.0f, 0.5f);
    if (c.scored_on) goal.update(40, names::kScoredOnTeam, attr::Byte{*c.scored_on});
    goal.update(5, kExplosion, explosion(99, c.explosion_y));
    const std::vector<GoalEvent> goals = run_goals(b.build());
    if (!c.team_0) {
      EXPECT_TRUE(goals.empty());
      continue;
    }
    ASSERT_EQ(goals.size(), 1u);
    EXPECT_EQ(goals[0].scoring_team_is_team_0, *c.team_0);
    EXPECT_EQ(goals[0].team_zero_score, c.zero);
    EXPECT_EQ(goals[0].team_one_score, c.one);
  }
}

TEST(UpdateGoals, RepeatedSignalsOfOneGoalAddNothing) {
  // A first goal of team 1 at t = 1.0 (scores 0-1), then a second signal.
  struct Case {
    const char* name;
    float time;
    float explosion_y;  // -50 is the first goal's value
    std::optional<std::int32_t> team_one_score_update;
    std::size_t goals;
  };
  const Case cases[] = {
      {"the same explosion value, scores changed meanwhile", 2.0f, -50.0f, 2, 1},
      {"another value with the same known scores", 2.0f, -60.0f, 1, 1},
      {"another value with a new known score", 2.0f, -60.0f, 2, 2},
      {"unknown scores, same team within 3 s", 4.0f, -60.0f, std::nullopt, 1},
      {"unknown scores, same team after 3 s", 4.1f, -60.0f, std::nullopt, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayBuilder b = two_teams();
    b.frame(1.0f, 1.0f).update(11, names::kTeamGameScore, attr::Int{1}).update(5, kExplosion, explosion(21));
    auto again = b.frame(c.time, c.time - 1.0f);
    if (c.team_one_score_update) again.update(11, names::kTeamGameScore, attr::Int{*c.team_one_score_update});
    again.update(40, names::kScoredOnTeam, attr::Byte{0}).update(5, kExplosion, explosion(21, c.explosion_y));
    EXPECT_EQ(run_goals(b.build()).size(), c.goals);
  }
}

TEST(UpdateGoals, ScorerComesFromTheExplosionActorsThenTheGoalCounters) {
  struct Case {
    const char* name;
    std::function<void(testing::FrameBuilder&)> signal;
    std::optional<PlayerId> scorer;
    std::optional<trovine::Vector3f> position;
  };
  const Case cases[] = {
      {"extended: the conceding player first, then the scorer",
       [](testing::FrameBuilder& f) {
         f.update(5, kExplosionExtended, trovine::ExtendedExplosion{explosion(20), false, ActorId{21}});
       },
       PlayerId::steam(2), trovine::Vector3f{-300.0f, -4000.0f, 17.0f}},
      {"a car actor resolves through its player",
       [](testing::FrameBuilder& f) { f.update(5, kExplosion, explosion(31)); }, PlayerId::steam(2),
       trovine::Vector3f{-300.0f, -4000.0f, 17.0f}},
      {"equal goal counters: the later update",
       [](testing::FrameBuilder& f) {
         f.update(21, kMatchGoals, attr::Int{3}).update(22, kMatchGoals, attr::Int{3}).update(5, kExplosion,
                                                                                              explosion(77));
       },
       PlayerId::steam(3), std::nullopt},
      {"the larger goal counter wins over the later one",
       [](testing::FrameBuilder& f) {
         f.update(21, kMatchGoals, attr::Int{4})
             .update(20, kMatchGoals, attr::Int{9})  // the other team's player never counts
             .update(22, kMatchGoals, attr::Int{3})
             .update(5, kExplosion, explosion(77));
       },
       PlayerId::steam(2), trovine::Vector3f{-300.0f, -4000.0f, 17.0f}},
      {"no candidate: the goal without a scorer",
       [](testing::FrameBuilder& f) { f.update(5, kExplosion, explosion(77)); }, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayBuilder b = two_teams();
    testing::FrameBuilder goal = b.frame(1.0f, 1.0f).update(11, names::kTeamGameScore, attr::Int{1});
    c.signal(goal);
    const std::vector<GoalEvent> goals = run_goals(b.build());
    ASSERT_EQ(goals.size(), 1u);
    EXPECT_FALSE(goals[0].scoring_team_is_team_0);
    EXPECT_EQ(goals[0].scorer, c.scorer);
    EXPECT_EQ(goals[0].scorer_position, c.position);
  }
}

}  // namespace
}  // namespace lumen_tally

namespace lumen_tally {
namespace {

// Signals of one goal spread over frames: which goals come out, with which
// scorer, at the frame where the goal happened.
TEST(UpdateGoals, SignalsSpreadOverFramesMakeOneGoal) {
  constexpr std::string_view kMatchAssists = "TAGame.PRI_TA:MatchAssists";
  struct Case {
    const char* name;
    // Frame offsets from the first signal (frame 2) to updates of the goal.
    std::function<void(ReplayBuilder&)> frames;
    std::size_t goals;
    std::optional<PlayerId> scorer;
    std::uint64_t frame;
    std::int32_t team_one_score = 1;
  };
  const Case cases[] = {
      {"no explosion at all: the score rise and the scorer's counter",
       [](ReplayBuilder& b) {
         b.frame().update(11, names::kTeamInfoScore, attr::Int{1}).update(21, kMatchGoals, attr::Int{1});
       },
       1, PlayerId::steam(2), 2},
      {"no explosion: the counter rises five frames after the score",
       [](ReplayBuilder& b) {
         b.frame().update(11, names::kTeamInfoScore, attr::Int{1});
         b.empty_frames(4);
         b.frame().update(22, kMatchGoals, attr::Int{1});
       },
       1, PlayerId::steam(3), 2},
      {"score a frame before the explosion, scored-on byte two frames after",
       [](ReplayBuilder& b) {
         b.frame().update(11, names::kTeamGameScore, attr::Int{1});
         b.frame().update(5, kExplosion, explosion(21));
         b.empty_frames(1);
         b.frame().update(40, names::kScoredOnTeam, attr::Byte{0});
       },
       1, PlayerId::steam(2), 3},
      {"an explosion naming nobody; the scorer's counter rises nine frames later",
       [](ReplayBuilder& b) {
         b.frame().update(40, names::kScoredOnTeam, attr::Byte{0}).update(5, kExplosion, explosion(99));
         b.empty_frames(8);
         b.frame().update(21, kMatchGoals, attr::Int{1}).update(22, kMatchAssists, attr::Int{1});
         b.empty_frames(30);
       },
       1, PlayerId::steam(2), 2},
      {"a resent counter and a resent score are no new goal",
       [](ReplayBuilder& b) {
         b.frame().update(11, names::kTeamInfoScore, attr::Int{1}).update(21, kMatchGoals, attr::Int{1});
         b.empty_frames(40);
         b.frame().update(11, names::kTeamInfoScore, attr::Int{1}).update(21, kMatchGoals, attr::Int{1});
       },
       1, PlayerId::steam(2), 2},
      {"a basketball score rises by three: one goal",
       [](ReplayBuilder& b) { b.frame().update(11, names::kTeamInfoScore, attr::Int{3}); }, 1, std::nullopt, 2, 3},
      {"an explosion long after a lone score rise needs its own signal",
       [](ReplayBuilder& b) {
         b.frame().update(11, names::kTeamInfoScore, attr::Int{1});
         b.empty_frames(40);
         b.frame().update(5, kExplosion, explosion(99));
       },
       1, std::nullopt, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayBuilder b = two_teams();
    b.frame();  // frame 1: nothing happens
    c.frames(b);
    const std::vector<GoalEvent> goals = run_goals(b.build());
    ASSERT_EQ(goals.size(), c.goals);
    EXPECT_FALSE(goals[0].scoring_team_is_team_0);
    EXPECT_EQ(goals[0].scorer, c.scorer);
    EXPECT_EQ(goals[0].frame, c.frame);
    EXPECT_EQ(goals[0].team_one_score, c.team_one_score);
    EXPECT_EQ(goals[0].team_zero_score, 0);
  }
}

TEST(UpdateGoals, AssistCounterRisingAfterTheGoalGivesItsEvent) {
  ReplayBuilder b = two_teams();
  b.frame().update(11, names::kTeamGameScore, attr::Int{1}).update(5, kExplosion, explosion(21));
  b.empty_frames(8);
  b.frame().update(22, "TAGame.PRI_TA:MatchAssists", attr::Int{1});
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p).has_value());
  ASSERT_EQ(p.goal_events.size(), 1u);
  ASSERT_EQ(p.player_stat_events.size(), 1u);
  EXPECT_EQ(p.player_stat_events[0].kind, PlayerStatKind::Assist);
  EXPECT_EQ(p.player_stat_events[0].player, PlayerId::steam(3));
}

}  // namespace
}  // namespace lumen_tally
