// Lookups, typed getters and player/car queries of the processor.

#include <gtest/gtest.h>

#include "lumen_tally/processor/frame_processor.hpp"
#include "processor/updaters.hpp"
#include "processor_harness.hpp"
#include "replay_builder.hpp"

namespace lumen_tally {
namespace {

using testing::Component;
using testing::ReplayBuilder;
using trovine::PlayerId;
namespace attr = trovine::attr;

using testing::kind_text;

// Team 10 (Team0) with player 20 = Steam(1), car 30 and its boost 31; team 11
// (Team1) with player 21 = Steam(2), no car.
ReplayBuilder two_players() {
  ReplayBuilder b = ReplayBuilder::standard();
  // Everything goes into one frame, and the links form a chain: boost 31 points to car 30, car 30
  // to player 20, player 20 to team 10. Lookups by player id walk that chain backwards.
  b.frame()
      .team(10, testing::kTeam0)
      .team(11, testing::kTeam1)
      .player(20, PlayerId::steam(1), 10, "one")
      .player(21, PlayerId::steam(2), 11, "two")
      .car(30, 20)
      .component(31, Component::Boost, 30);
  // Returned unbuilt so that a test can append frames; the first one it adds has index 1.
  return b;
}

// Each lookup goes from player id to player actor to car to component, and the error names the
// first hop that is missing. The expected texts therefore pin where the walk stopped, not just
// that it failed.
TEST(RoleLookups, FollowTheLinksAndNameTheMissingRole) {
  const trovine::ParsedReplay replay = two_players().build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p).has_value());

  EXPECT_EQ(p.get_car_actor_id(PlayerId::steam(1)).value(), ActorId{30});
  EXPECT_EQ(p.get_car_component_actor_id(PlayerId::steam(1), p.car_to_boost, names::kRoleBoost).value(), ActorId{31});
  EXPECT_EQ(p.get_team_actor_id(true).value(), ActorId{10});
  EXPECT_EQ(p.get_team_actor_id(false).value(), ActorId{11});

  // Steam(2) is bound to actor 21 but no car links to it, so the walk stops at the car. Steam(3)
  // below has no actor at all and stops one hop earlier, at "ActorId".
  EXPECT_EQ(kind_text(p.get_car_actor_id(PlayerId::steam(2))),
            "ActorNotFound { name: \"Car\", player_id: Steam(2) }");
  EXPECT_EQ(kind_text(p.get_car_actor_id(PlayerId::steam(3))),
            "ActorNotFound { name: \"ActorId\", player_id: Steam(3) }");
  EXPECT_EQ(kind_text(p.get_car_component_actor_id(PlayerId::steam(1), p.car_to_dodge, names::kRoleDodge)),
            "ActorNotFound { name: \"Dodge\", player_id: Steam(1) }");
  EXPECT_EQ(kind_text(p.get_camera_settings_actor_id(PlayerId::steam(1))),
            "ActorNotFound { name: \"Camera Settings\", player_id: Steam(1) }");

  // The team actor is found through a member of the team's player list. Team actor 11 is still
  // live, yet with the list emptied there is no player to start from, so the lookup fails.
  p.team_one_players.clear();
  EXPECT_EQ(kind_text(p.get_team_actor_id(false)), "NoGameActor");
}

// Only a final '0' means team zero, and any other last character gives false. "Team0 " ends in a
// space and so is false, while "0" alone is enough for true. An empty name has no last character
// and is an error rather than false.
TEST(RoleLookups, TeamIsDecidedByTheLastCharacterOfTheTeamObjectName) {
  struct Case {
    std::string object;
    std::string expected;  // "true", "false" or the error text
  };
  const Case cases[] = {
      {"Archetypes.Teams.Team0", "true"},
      {"Archetypes.Teams.TeamWhite0", "true"},
      {"0", "true"},
      {"Archetypes.Teams.Team1", "false"},
      {"Archetypes.Teams.Team2", "false"},
      {"Team0 ", "false"},
      {"Team\xC3\xA9", "false"},  // a two-byte last character
      {"", "EmptyTeamName { player_id: Steam(1) }"},
  };
  for (const Case& c : cases) {
    ReplayBuilder b = ReplayBuilder::standard();
    b.frame().team(10, c.object).player(20, PlayerId::steam(1), 10);
    const trovine::ParsedReplay replay = b.build();
    FrameProcessor p(replay);
    // Must hold for the empty name as well: it makes the team query fail but doesn't stop the
    // frame from being processed.
    ASSERT_TRUE(testing::run_frames(p).has_value());
    Result<bool> team = p.get_player_is_team_0(PlayerId::steam(1));
    // Turns value and error alike into text, so a single comparison covers all three outcomes.
    const std::string got = team.has_value() ? (*team ? "true" : "false") : to_string(team.error().variant());
    EXPECT_EQ(got, c.expected) << "team object \"" << c.object << "\"";
  }
}

TEST(RoleLookups, TeamNameFailures) {
  ReplayBuilder b = ReplayBuilder::standard();
  // Player 20 has no team link; player 21 links to team actor 12 that is not live.
  b.frame().player(20, PlayerId::steam(1)).player(21, PlayerId::steam(2), 12);
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p).has_value());
  // A missing link and a dangling one are told apart: without a link the error names the player,
  // with one it names the actor that could not be found.
  EXPECT_EQ(kind_text(p.get_player_team_name(PlayerId::steam(1))), "UnknownPlayerTeam { player_id: Steam(1) }");
  EXPECT_EQ(kind_text(p.get_player_team_name(PlayerId::steam(2))), "NoStateForActorId { actor_id: ActorId(12) }");
  // Players whose team can't be resolved end up in neither list, and the run above still succeeds.
  EXPECT_TRUE(p.team_zero_players.empty());
  EXPECT_TRUE(p.team_one_players.empty());
}

TEST(GameActor, ArchetypeFirstThenTheActorWithMostGameEventAttributes) {
  ReplayBuilder b = ReplayBuilder::standard();
  // Actors 9 and 7 get two game-event attributes each and actor 8 one. Actor 9 is spawned first,
  // so picking 7 shows that the tie goes by id and not by spawn order. BallHasBeenHit counts
  // although its value is false: presence matters, not content.
  b.frame()
      .spawn(9, "Some.Actor")
      .spawn(7, "Other.Actor")
      .spawn(8, "Third.Actor")
      .update(9, names::kSecondsRemaining, attr::Int{300})
      .update(9, names::kGameStateName, attr::Int{1})
      .update(7, names::kBallHasBeenHit, attr::Boolean{false})
      .update(7, names::kGameStateTimeRemaining, attr::Int{3})
      .update(8, names::kSecondsRemaining, attr::Int{300});
  // The two archetype actors live for exactly one frame, so the same processor can be checked
  // before, during and after their lifetime.
  b.frame().game_event(40).game_event(41);
  b.frame().remove(40).remove(41);
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);

  // No live game-event archetype actor (the archetype is in the object list):
  // actors 7 and 9 hold two markers each; the smaller id wins.
  ASSERT_TRUE(testing::run_frames(p, 0, 0).has_value());
  EXPECT_EQ(p.get_game_actor_id().value(), ActorId{7});
  // With archetype actors, the oldest live one.
  ASSERT_TRUE(testing::run_frames(p, 1, 1).has_value());
  EXPECT_EQ(p.get_game_actor_id().value(), ActorId{40});
  // With 40 and 41 gone, the search falls back to counting attributes. The earlier archetype
  // answer must not stick.
  ASSERT_TRUE(testing::run_frames(p, 2, 2).has_value());
  EXPECT_EQ(p.get_game_actor_id().value(), ActorId{7});

  // Actor 1 carries none of the counted attributes, so the fallback has no candidate and reports
  // an error instead of choosing some live actor.
  ReplayBuilder empty = ReplayBuilder::standard();
  empty.frame().spawn(1, "Some.Actor");
  const trovine::ParsedReplay none = empty.build();
  FrameProcessor q(none);
  ASSERT_TRUE(testing::run_frames(q).has_value());
  EXPECT_EQ(kind_text(q.get_game_actor_id()), "NoGameActor");
}

TEST(LookupPrimitives, DeletedActorsAndFrames) {
  ReplayBuilder b = ReplayBuilder::standard();
  b.frame().spawn(5, "Some.Actor");
  b.frame().remove(5);
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p).has_value());
  // The removal is in the last frame run. The strict lookup no longer finds actor 5, while the
  // lenient one still returns its state.
  EXPECT_EQ(kind_text(p.get_actor_state(ActorId{5})), "NoStateForActorId { actor_id: ActorId(5) }");
  EXPECT_TRUE(p.get_live_or_deleted_actor_state(ActorId{5}).has_value());

  EXPECT_TRUE(p.get_frame(1).has_value());
  // Two frames make 0 and 1 the valid indices, so 2 tests the first one past the end.
  EXPECT_EQ(kind_text(p.get_frame(2)), "FrameIndexOutOfBounds");
  EXPECT_EQ(kind_text(p.get_object_id("No.Such.Object")), "ObjectIdNotFound { name: \"No.Such.Object\" }");

  // Without network frames even index 0 gets its own error, distinct from an index out of bounds.
  const trovine::ParsedReplay headerless = ReplayBuilder::standard().without_frames().build();
  FrameProcessor q(headerless);
  EXPECT_EQ(kind_text(q.get_frame(0)), "NoNetworkFrames");
}

TEST(TypedGetters, ValuesAndTypeMismatches) {
  ReplayBuilder b = two_players();
  // Becomes frame 1, after the frame from two_players. SecondsRemaining is sent as a Float on
  // purpose, to provoke the type mismatch checked first below.
  b.frame()
      .game_event(40)
      .update(40, names::kSecondsRemaining, attr::Float{3.0f})
      .update(40, names::kScoredOnTeam, attr::Byte{1})
      .update(10, names::kTeamGameScore, attr::Int{2})
      .update(31, names::kComponentActive, attr::Byte{3})
      .update(20, "TAGame.PRI_TA:MatchGoals", attr::Int{4})
      .rigid_body(30, testing::rigid_body_at({1, 2, 3}))
      .rigid_body(31, testing::rigid_body_at({1, 2, 3}, trovine::Vector3f{1, 0, 0}));
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p).has_value());

  EXPECT_EQ(kind_text(p.get_seconds_remaining()),
            "UnexpectedAttributeType { expected_type: \"trovine::Attribute::Int\", actual_type: \"Float\" }");
  EXPECT_EQ(p.get_scored_on_team().value(), 1);
  EXPECT_EQ(p.get_team_score(true).value(), 2);
  // Only team 10 received a GameScore. The property's object is known to the replay, so the
  // failure is reported against the state of actor 11.
  EXPECT_EQ(kind_text(p.get_team_score(false)),
            "PropertyNotFoundInState { property: \"TAGame.Team_Soccar_TA:GameScore\" }");
  EXPECT_EQ(p.get_component_active(ActorId{31}).value(), 3);
  EXPECT_EQ(p.get_player_name(PlayerId::steam(2)).value(), "two");
  EXPECT_EQ(p.get_player_int_attribute(PlayerId::steam(1), "TAGame.PRI_TA:MatchGoals").value(), 4);
  // MatchSaves is not among the replay's objects, so the lookup fails on the name before the
  // player's attributes matter. Compare GameScore above, where the object exists and just the
  // value is missing.
  EXPECT_EQ(kind_text(p.get_player_int_attribute(PlayerId::steam(1), "TAGame.PRI_TA:MatchSaves")),
            "ObjectIdNotFound { name: \"TAGame.PRI_TA:MatchSaves\" }");
  EXPECT_EQ(kind_text(p.get_player_int_attribute(PlayerId::steam(1), "Engine.PlayerReplicationInfo:PlayerName")),
            "UnexpectedAttributeType { expected_type: \"trovine::Attribute::Int\", actual_type: \"String\" }");

  // A rigid body with or without velocity is accepted, with its frame.
  Result<RigidBodySample> car = p.get_actor_rigid_body(ActorId{30});
  ASSERT_TRUE(car.has_value());
  EXPECT_FALSE(car->body->linear_velocity.has_value());
  // Frame indices count from zero: the rigid body arrived in the second frame, so the sample
  // carries 1.
  EXPECT_EQ(car->frame_index, 1u);
  EXPECT_TRUE(p.get_actor_rigid_body(ActorId{31}).has_value());
  // Actor 20 is live but is a player without a rigid body, so the error concerns the property and
  // not the actor.
  EXPECT_EQ(kind_text(p.get_actor_rigid_body(ActorId{20})),
            "PropertyNotFoundInState { property: \"TAGame.RBActor_TA:ReplicatedRBState\" }");
}

// Neither the object nor a game actor exists here, so the error shows which one a getter looks for
// first. get_seconds_remaining resolves its object name first, whereas get_scored_on_team fails on
// the actor.
TEST(TypedGetters, SecondsRemainingNeedsItsObjectBeforeAnyActorSearch) {
  ReplayBuilder b;  // no objects at all, no game event
  b.frame();
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  EXPECT_EQ(kind_text(p.get_seconds_remaining()),
            "ObjectIdNotFound { name: \"TAGame.GameEvent_Soccar_TA:SecondsRemaining\" }");
  EXPECT_EQ(kind_text(p.get_scored_on_team()), "NoGameActor");
}

TEST(TypedGetters, GameStateCode) {
  struct Case {
    std::int32_t index;
    std::optional<std::uint8_t> code;
  };
  ReplayBuilder base = ReplayBuilder::standard();  // names: Countdown, Active, PostGoalScored, ReplayPlayback
  const std::int32_t count = static_cast<std::int32_t>(base.replay().names.size());
  // The attribute holds an index into the replay's names. Index 0 gives 53, 2 and 3 share 67, and
  // 1 is a valid name without a code. count is one past the end and -1 lies below the start; both
  // yield no code instead of an error.
  const Case cases[] = {{0, 53}, {1, std::nullopt}, {2, 67}, {3, 67}, {count, std::nullopt}, {-1, std::nullopt}};
  for (const Case& c : cases) {
    // Copies the base so that each case starts without the frames of the one before.
    ReplayBuilder b = base;
    b.frame().game_event(40).update(40, names::kGameStateName, attr::Int{c.index});
    const trovine::ParsedReplay replay = b.build();
    FrameProcessor p(replay);
    ASSERT_TRUE(testing::run_frames(p).has_value());
    EXPECT_EQ(p.get_game_state_code(), c.code) << "index " << c.index;
  }
  // A value of another type: no code.
  ReplayBuilder b = base;
  // Holds the same number as the case that gave 53, so the type alone makes the difference.
  b.frame().game_event(40).update(40, names::kGameStateName, attr::Byte{0});
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p).has_value());
  EXPECT_EQ(p.get_game_state_code(), std::nullopt);
}

TEST(TypedGetters, BoostLevelReadsTheDerivedEstimate) {
  const trovine::ParsedReplay replay = two_players().build();
  FrameProcessor p(replay);
  const trovine::ReplayFrame& frame = replay.network_frames->frames[0];
  // Links known, boost step not yet run: no estimate on the component.
  ASSERT_TRUE(update_actor_map(p.actor_state, frame, 0).has_value());
  // The steps are called by hand, since run_frames would also run the boost step. The actor map
  // has to come first because the links are read from the actors it stores.
  ASSERT_TRUE(update_player_links(p, frame).has_value());
  Result<float> before = p.get_player_boost_level(PlayerId::steam(1));
  ASSERT_FALSE(before.has_value());
  // get returns a null pointer when the error is of another kind, hence the check before missing
  // is dereferenced.
  const auto* missing = before.error().get<error_kind::DerivedKeyValueNotFound>();
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->name, "TAGame.CarComponent_Boost_TA:ReplicatedBoostAmount");

  // This step writes the estimate onto the component, so the getter that just failed now succeeds,
  // with a level of 0.
  ASSERT_TRUE(update_boost_amounts(p, frame.delta, 0).has_value());
  EXPECT_EQ(p.get_player_boost_level(PlayerId::steam(1)).value(), 0.0f);

}

TEST(PlayerQueries, PlayerInfoActorsInObjectOrder) {
  ReplayBuilder b = ReplayBuilder::standard();
  // Added after the standard objects, so its id is higher than that of kPlayerObject; the order
  // expected below depends on that.
  const ObjectId second = b.add_object("TAGame.Default__PRI_Bot_TA");
  b.add_object("TAGame.Default__PRI");  // no "_TA" ending: not a player-info object
  b.frame().spawn(7, "TAGame.Default__PRI_Bot_TA").spawn(5, testing::kPlayerObject).spawn(6, "TAGame.Default__PRI");
  b.frame().spawn(3, testing::kPlayerObject);
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  // Already filled by the constructor, from the object list alone, before any frame has run.
  ASSERT_EQ(p.player_object_ids.size(), 2u);
  EXPECT_LT(p.player_object_ids[0], second);
  // The objects are known but nothing has spawned yet, which gives an empty list and not an error.
  EXPECT_EQ(p.player_actor_ids().value(), std::vector<ActorId>{});
  ASSERT_TRUE(testing::run_frames(p).has_value());
  // Sorted by object first: 7 spawned before the others but comes last because its object has the
  // higher id. Within one object the order is that of spawning, so 5 precedes 3.
  EXPECT_EQ(p.player_actor_ids().value(), (std::vector<ActorId>{ActorId{5}, ActorId{3}, ActorId{7}}));

  ReplayBuilder bare;
  // With no objects in the replay the two queries differ: the player query fails on its missing
  // object, while the car query returns an empty list.
  bare.frame();
  const trovine::ParsedReplay none = bare.build();
  FrameProcessor q(none);
  EXPECT_EQ(kind_text(q.player_actor_ids()), "ObjectIdNotFound { name: \"TAGame.Default__PRI_TA\" }");
  EXPECT_EQ(q.car_actor_ids().value(), std::vector<ActorId>{});
}

TEST(PlayerQueries, CarsAndTheirPlayers) {
  ReplayBuilder b = two_players();
  // Car 33 links to actor 25, which is never spawned, so it is a car whose player can't be
  // resolved.
  b.frame().car(32, 21).spawn(33, "Archetypes.Car.Car_Default").update(33, names::kPawnPlayerInfo,
                                                                      testing::active_actor(25));
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  EXPECT_EQ(p.car_actor_ids().value(), std::vector<ActorId>{});
  ASSERT_TRUE(testing::run_frames(p).has_value());

  Result<std::vector<std::pair<ActorId, const ActorState*>>> cars = p.car_actor_states();
  ASSERT_TRUE(cars.has_value());
  // Car 33 is listed even though it has no known player; the list depends on the car object, not
  // on the links.
  ASSERT_EQ(cars->size(), 3u);
  EXPECT_EQ((*cars)[0].first, ActorId{30});
  EXPECT_EQ((*cars)[2].first, ActorId{33});
  EXPECT_EQ((*cars)[1].second->object_id, p.car_object_ids.at(0));

  EXPECT_EQ(p.get_player_id_of_car(ActorId{32}).value(), PlayerId::steam(2));
  EXPECT_EQ(p.find_player_id_by_actor(ActorId{20}).value(), PlayerId::steam(1));
  // Car 33 links to player-info actor 25, to which no player is bound.
  EXPECT_EQ(kind_text(p.get_player_id_of_car(ActorId{33})), "NoMatchingPlayerId { actor_id: ActorId(25) }");
  // Actor 99 has no link to follow, so the error names the id that was asked for. For car 33 above
  // it names the link's target, 25.
  EXPECT_EQ(kind_text(p.get_player_id_of_car(ActorId{99})), "NoMatchingPlayerId { actor_id: ActorId(99) }");

}

// The return value is the reverse of the bool from std::set::insert: true means the id was already
// there.
TEST(PlayerQueries, SetInsertReportsDuplicates) {
  PlayerSet set;
  EXPECT_FALSE(player_id_set_insert(set, PlayerId::steam(1)));
  // The platform is part of the identity, so an Epic id "1" doesn't collide with Steam 1, and the
  // set ends with two entries after three inserts.
  EXPECT_FALSE(player_id_set_insert(set, PlayerId::epic("1")));
  EXPECT_TRUE(player_id_set_insert(set, PlayerId::steam(1)));
  EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace lumen_tally
