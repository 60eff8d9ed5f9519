// The per-frame input of the analysis graph, built from hand-made replays:
// absent values where the processor cannot tell, the component-activity rule,
// the player lists, the demolition pairs and the hand-over of each frame's
// new events.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "lumen_tally/domain/hitbox.hpp"
#include "lumen_tally/processor/frame_input_source.hpp"
#include "lumen_tally/stats/frame_input.hpp"
#include "processor_harness.hpp"
#include "replay_builder.hpp"
#include "replay_walk.hpp"

namespace lumen_tally {
namespace {

using testing::Component;
using testing::ReplayBuilder;
using trovine::PlayerId;
namespace attr = trovine::attr;

constexpr std::int32_t kGame = 1;
constexpr std::int32_t kBall = 2;
constexpr std::int32_t kTeamZero = 10;
constexpr std::int32_t kTeamOne = 11;
const PlayerId kBlue = PlayerId::steam(1);
const PlayerId kOrange = PlayerId::steam(2);

// Team 10 (Team0): player 20 = Steam(1) with car 30, boost 31, dodge 32,
// double jump 33. Team 11 (Team1): player 21 = Steam(2) with car 40 and no
// components. The game event 1; no ball.
ReplayBuilder match() {
  ReplayBuilder b = ReplayBuilder::standard();
  b.frame()
      .team(kTeamZero, testing::kTeam0)
      .team(kTeamOne, testing::kTeam1)
      .game_event(kGame)
      .player(20, kBlue, kTeamZero)
      .player(21, kOrange, kTeamOne)
      .car(30, 20)
      .component(31, Component::Boost, 30)
      .component(32, Component::Dodge, 30)
      .component(33, Component::DoubleJump, 30)
      .car(40, 21);
  return b;
}

// The inputs of frames [0, last] as the collection run builds them.
std::vector<FrameInput> inputs(const trovine::ParsedReplay& replay, FrameProcessor& p) {
  std::vector<FrameInput> out;
  const auto& frames = replay.network_frames->frames;
  const ProcessorInputSource source(p);
  FrameEventsCursor cursor;
  std::optional<float> previous;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_TRUE(process_frame(p, frames[i], i).has_value()) << "frame " << i;
    FrameEventsState events = collect_frame_events(source, cursor, build_demolition_pairs(source));
    const float dt = frame_time_step(frames[i].time, previous);
    previous = frames[i].time;
    out.push_back(build_frame_input(source, i, frames[i].time, dt, std::move(events)));
    EXPECT_FALSE(out.back().live_play_override.has_value());
  }
  return out;
}

FrameInput last_input(const trovine::ParsedReplay& replay) {
  FrameProcessor p(replay);
  std::vector<FrameInput> all = inputs(replay, p);
  return std::move(all.back());
}

const PlayerFrameInput* find_player(const FrameInput& input, const PlayerId& player) {
  for (const PlayerFrameInput& entry : input.players) {
    if (entry.player_id == player) return &entry;
  }
  return nullptr;
}

TEST(FrameInputBuilder, BallIsAbsentUntilItSpawns) {
  ReplayBuilder b = match();
  b.frame();
  b.frame().ball(kBall).rigid_body(kBall, testing::rigid_body_at({0, 0, 92.75f})).update(kBall, names::kHitTeamNum,
                                                                                       attr::Byte{0});
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  const std::vector<FrameInput> all = inputs(replay, p);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_FALSE(all[1].ball.has_value());
  EXPECT_FALSE(all[1].hit_team_is_zero.has_value());
  ASSERT_TRUE(all[2].ball.has_value());
  EXPECT_EQ(all[2].ball->location.z, 92.75f);
  EXPECT_EQ(all[2].hit_team_is_zero, true);
  // The frame part as passed in.
  EXPECT_EQ(all[2].frame_number, 2u);
  EXPECT_EQ(all[2].time, replay.network_frames->frames[2].time);
  EXPECT_FLOAT_EQ(all[2].dt, replay.network_frames->frames[2].time - replay.network_frames->frames[1].time);
  EXPECT_EQ(all[0].dt, 0.0f);
}

TEST(FrameInputBuilder, TeamBytesMapToTeamZeroOrUnknown) {
  struct Case {
    std::uint8_t byte;
    std::optional<bool> expected;
  };
  for (const Case c : {Case{0, true}, Case{1, false}, Case{2, std::nullopt}, Case{255, std::nullopt}}) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    ReplayBuilder b = match();
    b.frame().ball(kBall).update(kBall, names::kHitTeamNum, attr::Byte{c.byte}).update(kGame, names::kScoredOnTeam,
                                                                                      attr::Byte{c.byte});
    const FrameInput input = last_input(b.build());
    EXPECT_EQ(input.hit_team_is_zero, c.expected);
    EXPECT_EQ(input.scored_on_team_is_zero, c.expected);
  }
}

TEST(FrameInputBuilder, ScoresNeedBothTeams) {
  ReplayBuilder b = match();
  b.frame().update(kTeamZero, names::kTeamGameScore, attr::Int{3}).update(kTeamOne, names::kTeamGameScore,
                                                                         attr::Int{1});
  const FrameInput both = last_input(b.build());
  EXPECT_EQ(both.team_zero_score, 3);
  EXPECT_EQ(both.team_one_score, 1);
  EXPECT_EQ(both.team_zero_player_count, 1u);
  EXPECT_EQ(both.team_one_player_count, 1u);

  // Team one has no player: both scores absent, team zero's included.
  ReplayBuilder lone = ReplayBuilder::standard();
  lone.frame().team(kTeamZero, testing::kTeam0).team(kTeamOne, testing::kTeam1).player(20, kBlue, kTeamZero);
  lone.frame().update(kTeamZero, names::kTeamGameScore, attr::Int{3}).update(kTeamOne, names::kTeamGameScore,
                                                                            attr::Int{1});
  const FrameInput one_team = last_input(lone.build());
  EXPECT_FALSE(one_team.team_zero_score.has_value());
  EXPECT_FALSE(one_team.team_one_score.has_value());
  EXPECT_EQ(one_team.team_one_player_count, 0u);
}

TEST(FrameInputBuilder, GameEventValues) {
  ReplayBuilder b = match();
  const std::int32_t countdown = b.name("Countdown");
  b.frame()
      .update(kGame, names::kSecondsRemaining, attr::Int{300})
      .update(kGame, names::kGameStateName, attr::Int{countdown})
      .update(kGame, names::kGameStateTimeRemaining, attr::Int{3})
      .update(kGame, names::kBallHasBeenHit, attr::Boolean{false});
  const FrameInput input = last_input(b.build());
  EXPECT_EQ(input.seconds_remaining, 300);
  EXPECT_EQ(input.game_state_phase, (GameStatePhase{1, 53}));
  EXPECT_EQ(input.game_state_time_remaining, 3);
  EXPECT_EQ(input.ball_has_been_hit, false);

  const FrameInput nothing = last_input(match().build());
  EXPECT_FALSE(nothing.seconds_remaining.has_value());
  EXPECT_EQ(nothing.game_state_phase, (GameStatePhase{0, 0}));
  EXPECT_FALSE(nothing.game_state_time_remaining.has_value());
  EXPECT_FALSE(nothing.ball_has_been_hit.has_value());
}

TEST(FrameInputBuilder, PlayersInTeamOrderWithTheirCarsAndCounters) {
  ReplayBuilder b = match();
  trovine::RigidBody asleep = testing::rigid_body_at({5, 5, 17});
  asleep.sleeping = true;
  b.frame()
      .rigid_body(30, testing::rigid_body_at({1, 2, 17}, trovine::Vector3f{0, 0, 0}))
      .rigid_body(40, asleep)
      .update(20, "TAGame.PRI_TA:MatchGoals", attr::Int{2})
      .update(20, "TAGame.PRI_TA:MatchShots", attr::Int{4})
      .update(30, input_names::kHandbrake, attr::Boolean{true})
      .update(32, input_names::kDodgeTorque, attr::Location{{0, 1, 0}});
  const FrameInput input = last_input(b.build());

  ASSERT_EQ(input.players.size(), 2u);
  const PlayerFrameInput& blue = input.players[0];
  const PlayerFrameInput& orange = input.players[1];
  EXPECT_EQ(blue.player_id, kBlue);
  EXPECT_TRUE(blue.is_team_0);
  ASSERT_TRUE(blue.rigid_body.has_value());
  EXPECT_EQ(blue.rigid_body->location.x, 1.0f);
  EXPECT_EQ(blue.match_goals, 2);
  EXPECT_EQ(blue.match_shots, 4);
  EXPECT_FALSE(blue.match_saves.has_value());
  EXPECT_TRUE(blue.handbrake);
  EXPECT_EQ(blue.dodge_torque, (trovine::Vector3f{0, 1, 0}));
  EXPECT_TRUE(blue.boost_amount.has_value());  // the processor's estimate exists once the component does
  EXPECT_EQ(blue.car_hitbox.hitbox_family, 4);

  // A sleeping car gives no body; its player stays listed. No boost
  // component: no amount and never active.
  EXPECT_EQ(orange.player_id, kOrange);
  EXPECT_FALSE(orange.is_team_0);
  EXPECT_FALSE(orange.rigid_body.has_value());
  EXPECT_FALSE(orange.boost_amount.has_value());
  EXPECT_FALSE(orange.last_boost_amount.has_value());
  EXPECT_FALSE(orange.boost_active);
  EXPECT_FALSE(orange.dodge_active);
  EXPECT_FALSE(orange.handbrake);
  EXPECT_FALSE(orange.dodge_torque.has_value());
}

TEST(FrameInputBuilder, ComponentsAreActiveOnAnOddActivityByte) {
  struct Case {
    std::optional<std::uint8_t> byte;  // absent: never replicated
    bool active;
  };
  for (const Case c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{3, true}, Case{std::nullopt, false}}) {
    SCOPED_TRACE(c.byte ? std::to_string(*c.byte) : "none");
    ReplayBuilder b = match();
    if (c.byte) {
      b.frame()
          .update(31, names::kComponentActive, attr::Byte{*c.byte})
          .update(32, names::kComponentActive, attr::Byte{*c.byte})
          .update(33, names::kComponentActive, attr::Byte{*c.byte});
    }
    const FrameInput input = last_input(b.build());
    const PlayerFrameInput* blue = find_player(input, kBlue);
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(blue->boost_active, c.active);
    EXPECT_EQ(blue->dodge_active, c.active);
    ASSERT_TRUE(input.player_controls.contains(kBlue));
    EXPECT_EQ(input.player_controls.at(kBlue), (PlayerControls{c.active, c.active}));
    // Car 40 has neither component.
    EXPECT_EQ(input.player_controls.at(kOrange), (PlayerControls{false, false}));
  }
}

TEST(FrameInputBuilder, PlayerWithoutATeamIsOnlyInTheControlMap) {
  ReplayBuilder b = match();
  b.frame().team(12, "").player(22, PlayerId::steam(3), 12);
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  inputs(replay, p);
  // The processor can't place the player, so it is in no team list; listed
  // by hand (as a team switch would leave it), its team name is still empty.
  p.team_one_players.push_back(PlayerId::steam(3));
  const FrameInput input = build_frame_input(p, 2, 1.0f, 0.0f, FrameEventsState{});
  EXPECT_EQ(find_player(input, PlayerId::steam(3)), nullptr);
  EXPECT_EQ(input.players.size(), 2u);
  EXPECT_TRUE(input.player_controls.contains(PlayerId::steam(3)));
  EXPECT_EQ(input.player_controls.size(), 3u);
}

// One builder and one input kept for the walk, as the collection run keeps
// them.
struct KeptWalk {
  explicit KeptWalk(const trovine::ParsedReplay& r) : replay(r), p(r), source(p) {}
  // Takes frame i and builds the kept input from it.
  void step(std::size_t i) {
    const trovine::ReplayFrame& frame = replay.network_frames->frames[i];
    ASSERT_TRUE(process_frame(p, frame, i).has_value()) << "frame " << i;
    builder.note_frame(p, frame);
    builder.build_into(kept, source, i, frame.time, 0.0f);
  }
  const trovine::ParsedReplay& replay;
  FrameProcessor p;
  ProcessorInputSource source;
  FrameInputBuilder builder;
  FrameInput kept;
};

// The walk's metadata follows the processor's listed order, so the roster
// generation moves when only that order changes: here a player without a team
// (listed by hand, placed nowhere, its control entry where it was) moves ahead
// of orange, and the placed ids and control entries stay as they were.
TEST(FrameInputBuilder, RosterMovesWithTheListedOrderAlone) {
  ReplayBuilder b = match();
  b.frame().team(12, "").player(22, PlayerId::steam(3), 12);
  // Spawns and deletions: each has the links resolved again.
  b.frame().ball(kBall);
  b.frame().remove(kBall);
  b.frame().ball(kBall);
  const trovine::ParsedReplay replay = b.build();
  KeptWalk walk(replay);
  walk.step(0);
  walk.step(1);
  walk.p.team_one_players.push_back(PlayerId::steam(3));
  walk.step(2);
  const std::uint64_t listed = walk.kept.roster_generation();
  walk.step(3);
  // The same players found again.
  EXPECT_EQ(walk.kept.roster_generation(), listed);
  const testing::RosterLists before = testing::roster_lists(walk.p, walk.kept);
  std::swap(walk.p.team_one_players.front(), walk.p.team_one_players.back());
  walk.step(4);
  const testing::RosterLists after = testing::roster_lists(walk.p, walk.kept);
  ASSERT_EQ(after.listed, (std::vector<PlayerId>{kBlue, PlayerId::steam(3), kOrange}));
  EXPECT_EQ(after.placed, before.placed);
  EXPECT_EQ(after.control_keys, before.control_keys);
  EXPECT_NE(walk.kept.roster_generation(), listed);
}

// A split-screen guest plays under its host's platform id: one that takes the
// host's place in the list (its player-info actor sends the guest's id) is
// another player for the kept ids and the roster generation, as for a fresh
// build.
TEST(FrameInputBuilder, GuestInItsHostsPlaceIsAnotherPlayer) {
  PlayerId guest = kOrange;
  guest.split_screen_index = 1;
  ReplayBuilder b = match();
  b.frame().update(21, names::kUniqueId, testing::unique_id_value(guest)).ball(kBall);
  const trovine::ParsedReplay replay = b.build();
  KeptWalk walk(replay);
  walk.step(0);
  const std::uint64_t host = walk.kept.roster_generation();
  walk.step(1);
  ASSERT_EQ(walk.p.team_one_players, std::vector<PlayerId>{guest});
  FrameInput fresh;
  build_frame_input_into(fresh, walk.source, 1, replay.network_frames->frames[1].time, 0.0f);
  EXPECT_TRUE(walk.kept == fresh);
  ASSERT_NE(find_player(walk.kept, guest), nullptr);
  EXPECT_EQ(find_player(walk.kept, kOrange), nullptr);
  EXPECT_TRUE(walk.kept.player_controls.contains(guest));
  EXPECT_NE(walk.kept.roster_generation(), host);
}

// An input whose lists were changed outside the builder, its generation
// dropped, is refilled whole at the next build even while the links stand.
TEST(FrameInputBuilder, InputChangedOutsideTheBuilderIsRefilledWhole) {
  ReplayBuilder b = match();
  b.frame().update(20, "TAGame.PRI_TA:MatchScore", attr::Int{3});
  const trovine::ParsedReplay replay = b.build();
  KeptWalk walk(replay);
  walk.step(0);
  const std::uint64_t first = walk.kept.roster_generation();
  ASSERT_EQ(walk.kept.players.size(), 2u);

  walk.kept.players[0].player_id = PlayerId::steam(9);
  walk.kept.player_controls.erase(kOrange);
  walk.kept.roster.generation = 0;
  walk.step(1);
  EXPECT_EQ(walk.builder.resolutions(), 1u);
  FrameInput fresh;
  build_frame_input_into(fresh, walk.source, 1, replay.network_frames->frames[1].time, 0.0f);
  EXPECT_TRUE(walk.kept == fresh);
  EXPECT_NE(walk.kept.roster_generation(), 0u);
  EXPECT_NE(walk.kept.roster_generation(), first);
}

trovine::AttributeValue demolish(std::int32_t attacker, std::int32_t victim) {
  trovine::DemolishFx d;
  d.attacker_flag = true;
  d.attacker = ActorId{attacker};
  d.victim_flag = true;
  d.victim = ActorId{victim};
  return trovine::Box<trovine::DemolishFx>(d);
}

TEST(FrameInputBuilder, DemolitionPairsRepeatWhileTheCarHoldsThePayload) {
  ReplayBuilder b = match();
  b.frame();
  b.frame().update(30, input_names::kDemolishGoalExplosion, demolish(30, 40));
  b.frame();
  b.frame();
  b.frame().remove(30);
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  const std::vector<FrameInput> all = inputs(replay, p);
  ASSERT_EQ(all.size(), 6u);

  const std::vector<DemolitionPair> pair = {{kBlue, kOrange}};
  EXPECT_TRUE(all[1].events.demolish_pairs.empty());
  for (std::size_t i = 2; i <= 4; ++i) EXPECT_EQ(all[i].events.demolish_pairs, pair) << "frame " << i;
  EXPECT_TRUE(all[5].events.demolish_pairs.empty());  // the attacker's car is gone

  // The recognised demolition is handed over once, in its frame.
  std::size_t handed_over = 0;
  for (const FrameInput& input : all) handed_over += input.events.demolishes.size();
  EXPECT_EQ(handed_over, p.demolition_events.size());
}

// The cursor reads the cars' payloads again only after a frame that may have
// changed them; its pairs are those the plain reading gives at every frame:
// a payload set, a link change under a resting payload, a second car's
// payload, a payload replaced by another form, and the attacker's car gone.
TEST(FrameInputBuilder, CursorKeepsThePayloadsAsThePlainReadingFindsThem) {
  ReplayBuilder b = match();
  b.frame().update(30, input_names::kDemolishGoalExplosion, demolish(30, 40));
  b.frame();
  b.frame().update(40, "Engine.Pawn:PlayerReplicationInfo", testing::active_actor(20));
  b.frame().update(40, "Engine.Pawn:PlayerReplicationInfo", testing::active_actor(21));
  b.frame().update(40, input_names::kDemolishGoalExplosion, demolish(40, 30));
  b.frame().update(30, input_names::kDemolishCustomFx, demolish(30, 40));
  b.frame();
  b.frame().remove(30);
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  const ProcessorInputSource source(p);
  FrameEventsCursor cursor;
  FrameEventsState events;
  std::vector<std::vector<DemolitionPair>> kept;
  const auto& frames = replay.network_frames->frames;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    ASSERT_TRUE(process_frame(p, frames[i], i).has_value()) << "frame " << i;
    collect_frame_events_into(events, source, cursor);
    EXPECT_EQ(events.demolish_pairs, build_demolition_pairs(source)) << "frame " << i;
    kept.push_back(events.demolish_pairs);
  }
  ASSERT_EQ(kept.size(), 9u);
  const std::vector<DemolitionPair> one = {{kBlue, kOrange}};
  EXPECT_TRUE(kept[0].empty());
  EXPECT_EQ(kept[1], one);
  EXPECT_EQ(kept[2], one);
  EXPECT_NE(kept[3], one);  // the victim's car is linked to the attacker's player for a frame
  EXPECT_EQ(kept[4], one);
  EXPECT_EQ(kept[5].size(), 2u);
  EXPECT_EQ(kept[7].size(), 2u);
  EXPECT_TRUE(kept[8].size() < 2u);  // car 30 and its payload are gone
}

TEST(FrameInputBuilder, DemolitionPairNeedsBothPlayers) {
  ReplayBuilder b = match();
  b.frame().spawn(50, testing::kCarObject).update(50, input_names::kDemolishGoalExplosion, demolish(50, 40));
  b.frame().update(40, input_names::kDemolishGoalExplosion, demolish(40, 50));
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p).has_value());
  // Car 50 has no player-info link: as attacker or as victim, no pair.
  EXPECT_TRUE(build_demolition_pairs(ProcessorInputSource(p)).empty());
}

TEST(FrameInputBuilder, EventsAreHandedOverOnceInTheirFrame) {
  ReplayBuilder b = match();
  b.frame().ball(kBall).update(kBall, names::kHitTeamNum, attr::Byte{0});
  b.frame();
  b.frame().update(kBall, names::kHitTeamNum, attr::Byte{1}).update(kBall, names::kHitTeamNum, attr::Byte{0});
  trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  const std::vector<FrameInput> all = inputs(replay, p);
  ASSERT_EQ(all.size(), 4u);
  const std::size_t expected_touches[] = {0, 1, 0, 2};
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].events.touches.size(), expected_touches[i]) << "frame " << i;
    for (const TouchRecord& touch : all[i].events.touches) EXPECT_EQ(touch.frame, i);
    EXPECT_TRUE(all[i].events.dodge_refresh_counter_available);
  }
  EXPECT_TRUE(all[3].events.touches[0].is_team_0 == false && all[3].events.touches[1].is_team_0);

  // A cursor past a list (a list the processor emptied) hands over nothing.
  FrameEventsCursor cursor;
  cursor.touches = 100;
  EXPECT_TRUE(collect_frame_events(ProcessorInputSource(p), cursor, {}).touches.empty());
  EXPECT_EQ(cursor.touches, p.touch_events.size());
}

TEST(FrameInputBuilder, TimeStepIsNeverNegativeOrNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float time;
    std::optional<float> previous;
    float expected;
  };
  const Case cases[] = {{1.5f, std::nullopt, 0.0f}, {1.5f, 1.0f, 0.5f}, {1.0f, 1.5f, 0.0f},
                        {nan, 1.0f, 0.0f},          {1.0f, nan, 0.0f}, {2.0f, 2.0f, 0.0f}};
  for (const Case& c : cases) EXPECT_EQ(frame_time_step(c.time, c.previous), c.expected);
}

// A builder kept across the walk answers at every frame exactly as one made
// afresh, through a match whose links keep changing: a car demolished and
// respawned with new components, a player leaving and rejoining on a new
// player-info actor, a team switch, a new loadout, a player joining ahead of
// another in the list, an actor id handed to an actor of another kind, and
// frames without link changes in between whose values must come from the
// current actors and attributes that appear on an actor only later.
TEST(FrameInputBuilder, KeptBuilderFollowsEveryLinkChange) {
  const HitboxBodyId listed_body = hitbox_body_ids().front();
  trovine::TeamLoadout loadout;
  loadout.blue.body = listed_body.body_id;
  loadout.orange.body = listed_body.body_id;

  ReplayBuilder b = match();
  const auto values = [](testing::FrameBuilder f, std::int32_t info, std::int32_t car, std::int32_t dodge, std::int32_t n) {
    f.update(info, "TAGame.PRI_TA:MatchScore", attr::Int{n})
        .update(car, input_names::kHandbrake, attr::Boolean{n % 2 == 0})
        .update(dodge, names::kComponentActive, attr::Byte{static_cast<std::uint8_t>(n)});
  };
  values(b.frame(), 20, 30, 32, 1);
  // The blue car is demolished; a frame without it, then a new car with new
  // components.
  b.frame().remove(30).remove(31).remove(32).remove(33);
  b.frame().update(20, "TAGame.PRI_TA:MatchScore", attr::Int{5});
  b.frame().car(50, 20).component(51, Component::Boost, 50).component(52, Component::Dodge, 50);
  values(b.frame(), 20, 50, 52, 2);
  values(b.frame(), 20, 50, 52, 3);
  // Orange leaves, then rejoins on another player-info actor and car.
  b.frame().remove(40).remove(21);
  b.frame().update(20, "TAGame.PRI_TA:MatchGoals", attr::Int{1});
  b.frame().player(22, kOrange, kTeamOne).car(60, 22).component(61, Component::Dodge, 60);
  values(b.frame(), 22, 60, 61, 4);
  // Blue switches teams, then gets a loadout.
  b.frame().player_team(20, kTeamOne);
  values(b.frame(), 20, 50, 52, 5);
  b.frame().update(20, names::kClientLoadouts, trovine::Box<trovine::TeamLoadout>(loadout));
  values(b.frame(), 20, 50, 52, 6);
  // A third player joins team zero, listed ahead of orange.
  b.frame().player(23, PlayerId::steam(3), kTeamZero);
  // The id of the old blue car comes back as orange's boost.
  b.frame().component(30, Component::Boost, 60);
  b.frame().update(30, names::kComponentActive, attr::Byte{1});
  values(b.frame(), 22, 60, 61, 7);
  const trovine::ParsedReplay replay = b.build();

  FrameProcessor p(replay);
  const ProcessorInputSource source(p);
  FrameInputBuilder builder;
  FrameInput kept;
  const auto& frames = replay.network_frames->frames;
  testing::RosterLists lists;
  std::uint64_t generation = 0;
  std::size_t rosters = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(process_frame(p, frames[i], i).has_value());
    builder.note_frame(p, frames[i]);
    builder.build_into(kept, source, i, frames[i].time, 0.0f);
    FrameInput fresh;
    build_frame_input_into(fresh, source, i, frames[i].time, 0.0f);
    EXPECT_TRUE(kept == fresh);
    EXPECT_EQ(kept.players.size(), fresh.players.size());
    // The roster generation moves exactly when the lists it stands for do.
    const testing::RosterLists now = testing::roster_lists(p, kept);
    ASSERT_NE(kept.roster_generation(), 0u);
    EXPECT_EQ(kept.roster_generation() != generation, i == 0 || now != lists);
    if (kept.roster_generation() != generation) ++rosters;
    generation = kept.roster_generation();
    lists = now;
  }
  // The frames without link changes were answered from the kept chains, and
  // most link changes kept the players.
  EXPECT_LT(builder.resolutions(), frames.size());
  EXPECT_LT(rosters, builder.resolutions());
  // The last frame: blue on team one with the listed body, orange's values on
  // its new actors.
  ASSERT_EQ(kept.players.size(), 3u);
  const PlayerFrameInput* blue = find_player(kept, kBlue);
  const PlayerFrameInput* orange = find_player(kept, kOrange);
  ASSERT_NE(blue, nullptr);
  ASSERT_NE(orange, nullptr);
  EXPECT_FALSE(blue->is_team_0);
  EXPECT_EQ(blue->car_hitbox, car_hitbox_of_family(listed_body.family));
  EXPECT_EQ(orange->match_score, 7);
  EXPECT_TRUE(orange->boost_active);
  EXPECT_TRUE(kept.player_controls.at(kOrange).dodge_active);
}

}  // namespace
}  // namespace lumen_tally
