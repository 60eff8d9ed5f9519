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
// Unlike the plain form, this one's value wraps an explosion and adds a second actor, which can
// name the scorer when the first actor does not.
constexpr std::string_view kExplosionExtended = "TAGame.Ball_TA:ReplicatedExplosionDataExtended";
// A running total held by each player-info actor. A goal shows as a rise, so the same total sent
// again says nothing new.
constexpr std::string_view kMatchGoals = "TAGame.PRI_TA:MatchGoals";

// Team 0 (actor 10): player 20 (Steam 1) with car 30. Team 1 (actor 11):
// players 21 (Steam 2, car 31) and 22 (Steam 3). Ball 5, game event 40.
ReplayBuilder two_teams() {
  ReplayBuilder b = ReplayBuilder::standard();
  // Only cars 30 and 31 exist, each with a body. A goal by Steam 3 therefore has a scorer but no
  // scorer position, and one by Steam 2 is expected at the position of car 31.
  b.frame(0.0f, 0.0f)
      .one_and_two_players()
      .car(30, 20)
      .car(31, 21)
      .rigid_body(30, testing::rigid_body_at({100.0f, 200.0f, 17.0f}))
      .rigid_body(31, testing::rigid_body_at({-300.0f, -4000.0f, 17.0f}))
      .ball(5)
      .game_event(40);
  return b;
}

// The tests vary y for two reasons: its sign puts the ball on one side of the field, with positive
// y as team 0's side, and a different number makes the explosion a new value rather than a repeat
// of the last one.
trovine::Explosion explosion(std::int32_t actor, float y = -50.0f) {
  return trovine::Explosion{false, ActorId{actor}, {1.0f, y, 2.0f}};
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. The goals are
// returned as a copy, since the processor ends with this call.
std::vector<GoalEvent> run_goals(const trovine::ParsedReplay& replay) {
  FrameProcessor p(replay);
  EXPECT_TRUE(testing::run_frames(p).has_value());
  return p.goal_events;
}

TEST(UpdateGoals, FirstGoalTakesTheTeamWhoseScoreRoseByOne) {
  ReplayBuilder b = two_teams();
  // The explosion lies on team 0's side, but the score update decides.
  b.frame(1.0f, 0.1f).update(11, names::kTeamGameScore, attr::Int{1}).update(5, kExplosion, explosion(21, 80.0f));
  // A frame without signals. It is run separately below, to show that it empties the current
  // frame's list and leaves the full list alone.
  b.frame(1.1f, 0.1f);
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p, 0, 1).has_value());
  // After the scorer and position come the scores 0 and 1, frame 1, time 1.0 and false for team 0
  // scoring. The header flag is left at its default and is still part of the comparison.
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
  // The byte names the team that was scored on, so 0 gives the goal to team 1. Explosion actor 99
  // exists nowhere in the fixture, which leaves the byte as the only thing that can confirm a
  // goal.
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
      // Scores known before the goal are taken as they stand: the first case expects 2 and 5, not
      // 2 and 6. When none were sent, the scoring team's previous count goes up by one, from 0 to
      // 1.
      b.frame_at(0).update(10, names::kTeamGameScore, attr::Int{2}).update(11, names::kTeamGameScore, attr::Int{5});
    }
    b.frame(0.5f, 0.5f);
    auto goal = b.frame(1.0f, 0.5f);
    if (c.scored_on) goal.update(40, names::kScoredOnTeam, attr::Byte{*c.scored_on});
    goal.update(5, kExplosion, explosion(99, c.explosion_y));
    const std::vector<GoalEvent> goals = run_goals(b.build());
    // An absent team in the table means that no goal may come out, so there is nothing further to
    // compare.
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
  // The time limit includes its end: the first goal is at 1.0, so a signal at 4.0 is exactly 3 s
  // later and still belongs to it, while 4.1 is past it. Known scores decide before time does: a
  // new score of 2 makes a second goal after only one second.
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
    // The scored-on byte is first sent here, so even the cases without a score update carry a
    // signal for team 1. Whether a goal is added then depends on telling it from the first one.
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
  // The team is settled by the score update in the loop below, so candidates are checked against
  // team 1. This is why the extended explosion passes over actor 20 and takes 21, and why player
  // 20's nine goals do not count.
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
         // Both counters stand at 3, so only the order of the updates can decide; putting 22
         // before 21 would change the expected scorer.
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
    // Each case's signal is added to this same frame, after the score update, so team and scorer
    // are found from one frame.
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
  static constexpr std::string_view kMatchAssists = "TAGame.PRI_TA:MatchAssists";
  struct Case {
    const char* name;
    // Frame offsets from the first signal (frame 2) to updates of the goal.
    std::function<void(ReplayBuilder&)> frames;
    std::size_t goals;
    std::optional<PlayerId> scorer;
    std::uint64_t frame;
    // The cases that leave this out expect 1. Only the score that jumps by three sets it, and it
    // expects the sent 3 rather than a previous count plus one.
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
         // The score is in frame 2, four empty frames follow, and the counter comes in frame 7.
         // The goal must take its scorer from frame 7 and still be dated frame 2.
         b.frame().update(11, names::kTeamInfoScore, attr::Int{1});
         b.empty_frames(4);
         b.frame().update(22, kMatchGoals, attr::Int{1});
       },
       1, PlayerId::steam(3), 2},
      {"score a frame before the explosion, scored-on byte two frames after",
       [](ReplayBuilder& b) {
         // Score in frame 2, explosion in 3, byte in 5. The goal is dated by the explosion, not by
         // the score that came first, and the late byte must not make a second goal.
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
         // Player 22's assist counter rises in the same frame as the scorer's goal counter, and
         // must not be taken for the scorer's.
         b.frame().update(21, kMatchGoals, attr::Int{1}).update(22, kMatchAssists, attr::Int{1});
         b.empty_frames(30);
       },
       1, PlayerId::steam(2), 2},
      {"a resent counter and a resent score are no new goal",
       [](ReplayBuilder& b) {
         b.frame().update(11, names::kTeamInfoScore, attr::Int{1}).update(21, kMatchGoals, attr::Int{1});
         b.empty_frames(40);
         // Frame 43 sends the values of frame 2 again. Neither number rises, so the gap of forty
         // frames alone must not turn them into another goal.
         b.frame().update(11, names::kTeamInfoScore, attr::Int{1}).update(21, kMatchGoals, attr::Int{1});
       },
       1, PlayerId::steam(2), 2},
      {"a basketball score rises by three: one goal",
       [](ReplayBuilder& b) { b.frame().update(11, names::kTeamInfoScore, attr::Int{3}); }, 1, std::nullopt, 2, 3},
      {"an explosion long after a lone score rise needs its own signal",
       [](ReplayBuilder& b) {
         // The lone score rise already made its goal at frame 2, without a scorer. By frame 43 it
         // no longer vouches for an explosion, and this one comes with neither a new score nor a
         // byte.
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
    // Has to be an ASSERT, since goals[0] is read right after it. Every case expects at least one
    // goal, and each of them is team 1's.
    ASSERT_EQ(goals.size(), c.goals);
    EXPECT_FALSE(goals[0].scoring_team_is_team_0);
    EXPECT_EQ(goals[0].scorer, c.scorer);
    EXPECT_EQ(goals[0].frame, c.frame);
    EXPECT_EQ(goals[0].team_one_score, c.team_one_score);
    EXPECT_EQ(goals[0].team_zero_score, 0);
  }
}

// Each kind of signal is seen in a frame that carries nothing else: the goal
// is made only when the lone signal is read.
TEST(UpdateGoals, EachSignalCountsInAFrameOfItsOwn) {
  struct Case {
    const char* name;
    std::function<void(ReplayBuilder&)> frames;
    // Player 21 is named by the explosion in all cases but the last, which has no explosion and
    // takes player 22 from the counter.
    PlayerId scorer = PlayerId::steam(2);
  };
  const Case cases[] = {
      {"game score, then the explosion",
       [](ReplayBuilder& b) {
         b.frame().update(11, names::kTeamGameScore, attr::Int{1});
         b.frame().update(5, kExplosion, explosion(21));
       }},
      {"info score, then the explosion",
       [](ReplayBuilder& b) {
         b.frame().update(11, names::kTeamInfoScore, attr::Int{1});
         b.frame().update(5, kExplosion, explosion(21));
       }},
      {"the explosion, then the scored-on byte",
       [](ReplayBuilder& b) {
         // The explosion comes first and cannot count alone. It has to be remembered until the
         // byte in the next frame confirms it.
         b.frame().update(5, kExplosion, explosion(21));
         b.frame().update(40, names::kScoredOnTeam, attr::Byte{0});
       }},
      {"the extended explosion, then the game score",
       [](ReplayBuilder& b) {
         b.frame().update(5, kExplosionExtended, trovine::ExtendedExplosion{explosion(21), false, ActorId{21}});
         b.frame().update(11, names::kTeamGameScore, attr::Int{1});
       }},
      {"the game score, then the scorer's counter",
       [](ReplayBuilder& b) {
         b.frame().update(11, names::kTeamGameScore, attr::Int{1});
         b.frame().update(22, kMatchGoals, attr::Int{1});
       },
       PlayerId::steam(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayBuilder b = two_teams();
    b.frame();
    c.frames(b);
    // Forty quiet frames follow, so a goal that comes out late, or a second one made from the same
    // signals, would still be in the list.
    b.empty_frames(40);
    const std::vector<GoalEvent> goals = run_goals(b.build());
    ASSERT_EQ(goals.size(), 1u);
    EXPECT_FALSE(goals[0].scoring_team_is_team_0);
    EXPECT_EQ(goals[0].scorer, c.scorer);
  }
}

TEST(UpdateGoals, AssistCounterRisingAfterTheGoalGivesItsEvent) {
  ReplayBuilder b = two_teams();
  b.frame().update(11, names::kTeamGameScore, attr::Int{1}).update(5, kExplosion, explosion(21));
  b.empty_frames(8);
  // The goal is in frame 1 and this rise in frame 10, so the assist is recorded well after the
  // goal. The goal itself adds no event to that list, which must hold exactly one.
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

namespace lumen_tally {
namespace {

namespace prop = trovine::prop;

// One row of the header's scoreboard. The id has to be the number given to PlayerId::steam for the
// same player in two_teams(), because the tests expect the row's assists and goals to appear under
// that player.
trovine::PropertyList stats_entry(std::uint64_t steam, const char* name, std::int32_t team, std::int32_t assists,
                                  std::int32_t goals = 0) {
  return {trovine::Property{"Name", prop::Str{name}},
          trovine::Property{"Platform", prop::Byte{"OnlinePlatform", "OnlinePlatform_Steam"}},
          trovine::Property{"OnlineID", prop::QWord{steam}}, trovine::Property{"Team", prop::Int{team}},
          trovine::Property{"Assists", prop::Int{assists}}, trovine::Property{"Goals", prop::Int{goals}}};
}

// A header goal carries the scorer's name but no id, so the scorer has to be found by name among
// the players of the given team.
trovine::PropertyList header_goal(const char* name, std::int32_t team, std::int32_t frame) {
  return {trovine::Property{"PlayerName", prop::Str{name}}, trovine::Property{"PlayerTeam", prop::Int{team}},
          trovine::Property{"frame", prop::Int{frame}}};
}

// two_teams() with the header's scoreboard: "Blue" is Steam 1 (team 0),
// "Orange" Steam 2 and "Third" Steam 3 (team 1), Third with one assist.
ReplayBuilder two_teams_with_header(std::vector<trovine::PropertyList> goals) {
  ReplayBuilder b = two_teams();
  b.header("Goals", prop::Array{std::move(goals)});
  b.header("PlayerStats", prop::Array{{stats_entry(1, "Blue", 0, 0), stats_entry(2, "Orange", 1, 0),
                                       stats_entry(3, "Third", 1, 1)}});
  return b;
}

TEST(UpdateGoals, AGoalTheRecordingEndsOnComesFromTheHeader) {
  // Team 1 scores at frame 3 (recorded); the recording's last frame is 9
  // and the header has Orange's goal at frame 10, one past it.
  ReplayBuilder b = two_teams_with_header({header_goal("Orange", 1, 3), header_goal("Orange", 1, 10)});
  b.empty_frames(2);
  b.frame().update(11, names::kTeamGameScore, attr::Int{1}).update(5, kExplosion, explosion(21));
  b.empty_frames(6);
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  // Stops one frame before the end. At this point only the recorded goal may exist, although the
  // header has been available from the start.
  ASSERT_TRUE(testing::run_frames(p, 0, 8).has_value());
  ASSERT_EQ(p.goal_events.size(), 1u);
  EXPECT_FALSE(p.goal_events[0].from_header);

  ASSERT_TRUE(testing::run_frames(p, 9, 9).has_value());
  const float last_time = replay.network_frames->frames[9].time;
  // The goal is dated by the header's frame 10, but no such frame was recorded, so its time is
  // that of frame 9. The score is one above the recorded 0-1, and the position is where car 31 was
  // last seen.
  const GoalEvent expected{PlayerId::steam(2), trovine::Vector3f{-300.0f, -4000.0f, 17.0f}, 0, 2, 10, last_time,
                           false, true};
  ASSERT_EQ(p.goal_events.size(), 2u);
  // Only one goal was added: the header's goal at frame 3 is the recorded one and is not entered
  // twice.
  EXPECT_EQ(p.goal_events[1], expected);
  ASSERT_EQ(p.current_frame_goal_events.size(), 1u);
  EXPECT_EQ(p.current_frame_goal_events[0], expected);

  // Third's assist is in the header's scoreboard only: it goes to that goal.
  ASSERT_EQ(p.current_frame_player_stat_events.size(), 1u);
  const PlayerStatEvent& assist = p.current_frame_player_stat_events[0];
  EXPECT_EQ(assist.kind, PlayerStatKind::Assist);
  EXPECT_EQ(assist.player, PlayerId::steam(3));
  // The assist takes the goal's frame, 10, and not the last recorded frame in which it was found.
  EXPECT_EQ(assist.frame, 10u);
  EXPECT_FALSE(assist.is_team_0);
  EXPECT_EQ(p.player_stat_events.size(), 1u);
}

TEST(UpdateGoals, AHeaderGoalIsAddedOnlyWhenNoRecordedGoalMatchesIt) {
  struct Case {
    const char* name;
    std::int32_t header_frame;  // the recorded goal of `recorded_team` is at frame 2
    std::int32_t header_team;
    const char* header_name;
    std::size_t goals;
    std::optional<PlayerId> added_scorer;
  };
  // A header goal counts as the recorded one if the team is the same and the frames are at most
  // 120 apart: 122 - 2 = 120 matches, 123 - 2 = 121 does not. "Blue" is listed for team 0, so as a
  // scorer for team 1 the name finds nobody.
  const Case cases[] = {
      {"the same team 120 frames later: the recorded goal", 122, 1, "Orange", 1, std::nullopt},
      {"the same team 121 frames later: another goal", 123, 1, "Orange", 2, PlayerId::steam(2)},
      {"the other team at the same frame: another goal", 2, 0, "Blue", 2, PlayerId::steam(1)},
      {"a name that no player of the team has: no scorer", 123, 1, "Blue", 2, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayBuilder b = two_teams_with_header({header_goal(c.header_name, c.header_team, c.header_frame)});
    b.frame();
    b.frame().update(11, names::kTeamGameScore, attr::Int{1}).update(5, kExplosion, explosion(21));
    // Makes frame 127 the last one, so the header frames 122 and 123 lie within the recording.
    b.empty_frames(125);
    const std::vector<GoalEvent> goals = run_goals(b.build());
    ASSERT_EQ(goals.size(), c.goals);
    EXPECT_FALSE(goals[0].from_header);
    if (c.goals == 1) continue;
    EXPECT_TRUE(goals[1].from_header);
    // The added goal comes second even when its header frame equals the recorded goal's, as in the
    // case of the other team.
    EXPECT_EQ(goals[1].scoring_team_is_team_0, c.header_team == 0);
    EXPECT_EQ(goals[1].frame, static_cast<std::uint64_t>(c.header_frame));
    EXPECT_EQ(goals[1].scorer, c.added_scorer);
  }
}

TEST(UpdateGoals, WithoutAGoalsListTheHeadersScoreTellsOfTheGoalTheRecordingEndsOn) {
  struct Case {
    const char* name;
    bool scores_at_start;  // the recording starts during the match, at 0-1
    std::size_t goals;
  };
  const Case cases[] = {
      {"no score replicated: the header's 0-1 is a goal at the last frame", false, 1},
      {"the stream replicated the 0-1 it started at: no goal", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayBuilder b = two_teams();
    b.header("Team1Score", prop::Int{1});
    // Orange's one goal on the scoreboard is the only hint at the scorer, since no goal counter is
    // sent in the frames.
    b.header("PlayerStats", prop::Array{{stats_entry(1, "Blue", 0, 0), stats_entry(2, "Orange", 1, 0, 1)}});
    // Sent in frame 0, this score is where the recording starts and not a rise. It accounts for
    // the whole of the header's 0-1, so nothing is left to add.
    if (c.scores_at_start) b.frame_at(0).update(11, names::kTeamInfoScore, attr::Int{1});
    // Makes frame 5 the last one, which is the frame the goal from the header is expected to
    // carry.
    b.empty_frames(5);
    const std::vector<GoalEvent> goals = run_goals(b.build());
    ASSERT_EQ(goals.size(), c.goals);
    if (c.goals == 0) continue;
    EXPECT_TRUE(goals[0].from_header);
    EXPECT_FALSE(goals[0].scoring_team_is_team_0);
    EXPECT_EQ(goals[0].frame, 5u);
    EXPECT_EQ(goals[0].scorer, PlayerId::steam(2));
  }
}

TEST(UpdateGoals, AScoreSentAgainUnchangedIsNoGoal) {
  // Two goals of team 0 recorded from explosions naming the scorer, scores
  // never replicated; later the teams' scores arrive.
  struct Case {
    const char* name;
    std::function<void(ReplayBuilder&)> later;
    std::size_t goals;
  };
  const Case cases[] = {
      {"a keyframe sends 2-0 for the first time",
       [](ReplayBuilder& b) {
         // The first score ever sent jumps from unknown to 2, but two goals are already recorded,
         // so it confirms them and adds nothing.
         b.frame().update(10, names::kTeamInfoScore, attr::Int{2}).update(11, names::kTeamInfoScore, attr::Int{0});
       },
       2},
      {"a new team actor sends 2 again after the old one did",
       [](ReplayBuilder& b) {
         b.frame().update(10, names::kTeamInfoScore, attr::Int{2});
         b.empty_frames(40);
         // The same team gets a second actor. Its first score must be compared with what the team
         // already had, not with an empty start.
         b.frame().spawn(12, testing::kTeam0);
         b.frame().update(12, names::kTeamInfoScore, attr::Int{2});
       },
       2},
      {"the games-won counter between two sends of the goals",
       [](ReplayBuilder& b) {
         b.frame().update(10, names::kTeamInfoScore, attr::Int{2});
         // The two score properties disagree here: 1 against the 2 sent a frame earlier. Going
         // down to 1 and back to 2 must not look like a rise.
         b.frame().update(10, names::kTeamGameScore, attr::Int{1});
         b.empty_frames(40);
         b.frame().update(10, names::kTeamInfoScore, attr::Int{2});
       },
       2},
      {"a score above the recorded goals is a goal of its own",
       [](ReplayBuilder& b) {
         // The 3 is one above the two recorded goals. The counter of player 20 comes with it
         // because the final loop expects every goal to have a scorer.
         b.frame().update(10, names::kTeamInfoScore, attr::Int{3}).update(20, kMatchGoals, attr::Int{3});
       },
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayBuilder b = two_teams();
    b.frame(1.0f, 1.0f).update(40, names::kScoredOnTeam, attr::Byte{1}).update(5, kExplosion, explosion(20));
    b.empty_frames(40);
    // Sets the byte away from 1, so that sending 1 for the second goal is a change again.
    b.frame().update(40, names::kScoredOnTeam, attr::Byte{255});
    b.empty_frames(200);
    // The y of 60 differs from the first explosion's default of -50; the same value would be taken
    // as that explosion sent again.
    b.frame().update(40, names::kScoredOnTeam, attr::Byte{1}).update(5, kExplosion, explosion(20, 60.0f));
    b.empty_frames(40);
    c.later(b);
    b.empty_frames(40);
    const std::vector<GoalEvent> goals = run_goals(b.build());
    ASSERT_EQ(goals.size(), c.goals);
    // Two goals are the least any case expects, so this index exists. The 2 was counted from the
    // goals themselves, as no score had been sent when the second one happened.
    EXPECT_EQ(goals[1].team_zero_score, 2);
    for (const GoalEvent& goal : goals) EXPECT_TRUE(goal.scorer.has_value());
  }
}

}  // namespace
}  // namespace lumen_tally
