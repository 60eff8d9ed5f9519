// The processor's creation, its walk over the first frames, the team lists it
// builds, its reset, and the lookup helpers of the updaters.

#include <gtest/gtest.h>

#include "processor/bootstrap.hpp"
#include "processor/lookup_helpers.hpp"
#include "processor_harness.hpp"
#include "replay_builder.hpp"

namespace lumen_tally {
// Named after the file: its fixtures share names with other test files,
// which unity batches compile together.
namespace bootstrap_test {
namespace {

using testing::Component;
using testing::ReplayBuilder;
using trovine::PlayerId;
namespace attr = trovine::attr;

// A replay with no frame data at all is an error, while one with an empty list of frames succeeds
// and gives empty teams.
TEST(Bootstrap, FramesPresentOrNot) {
  Result<FrameProcessor> none = bootstrap_processor(ReplayBuilder::standard().without_frames().build());
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(to_string(none.error().variant()), "NoNetworkFrames");

  const trovine::ParsedReplay empty = ReplayBuilder::standard().build();
  Result<FrameProcessor> ok = bootstrap_processor(empty);
  ASSERT_TRUE(ok.has_value());
  EXPECT_TRUE(ok->team_zero_players.empty());
  EXPECT_TRUE(ok->team_one_players.empty());
}

// The limit covers frame indices 0 to 301. Players on both sides of the limit and an error on both
// sides show that it is neither shorter nor longer.
TEST(Bootstrap, WalksAtMostTheFirst302Frames) {
  // An error in frame 250 is met; the same error in frame 400 is not; a
  // player who appears in frame 301 is found, one in frame 302 is not.
  for (std::size_t bad : {std::size_t{250}, std::size_t{400}}) {
    ReplayBuilder b = ReplayBuilder::standard();
    // Together with the 500 empty frames this makes 501 frames, so indices 301, 302 and 400 all
    // exist.
    b.frame().team(10);
    b.empty_frames(500);
    b.frame_at(301).player(20, PlayerId::steam(1), 10);
    b.frame_at(302).player(21, PlayerId::steam(0), 10);
    // Actor 99 is never spawned, and removing an actor without state is an error.
    b.frame_at(bad).remove(99);
    const trovine::ParsedReplay replay = b.build();
    Result<FrameProcessor> p = bootstrap_processor(replay);
    if (bad == 250) {
      ASSERT_FALSE(p.has_value());
      EXPECT_EQ(to_string(p.error().variant()), "NoStateForActorId { actor_id: ActorId(99) }");
      continue;
    }
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->team_zero_players, std::vector<PlayerId>{PlayerId::steam(1)});
    // The collection run meets the error, and the late player is appended
    // after the sorted ones.
    EXPECT_EQ(testing::kind_text(testing::run_frames(*p)), "NoStateForActorId { actor_id: ActorId(99) }");
    // Sorting would put Steam 0 ahead of Steam 1. The order here shows that players found after
    // bootstrap are added at the end and the list is not sorted again.
    EXPECT_EQ(p->team_zero_players, (std::vector<PlayerId>{PlayerId::steam(1), PlayerId::steam(0)}));
  }
  // A stream shorter than 302 frames is walked to its end.
  ReplayBuilder b = ReplayBuilder::standard();
  b.frame().team(10);
  // One frame, 98 empty ones and the last one make 100, so the player appears in the final frame
  // of a short stream.
  b.empty_frames(98);
  b.frame().player(20, PlayerId::steam(1), 10);
  Result<FrameProcessor> p = bootstrap_processor(b.build());
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->team_zero_players.size(), 1u);
}

// Object names can occur more than once in the table. Each car id is kept, whereas the list of
// player ids is expected to hold a single one.
TEST(Bootstrap, ObjectTablesAndCachedIds) {
  ReplayBuilder b = ReplayBuilder::standard();
  const ObjectId first_car = b.object(testing::kCarObject);
  const ObjectId later_car = b.add_object(std::string(testing::kCarObject));
  const ObjectId later_pri = b.add_object(std::string(testing::kPlayerObject));
  const ObjectId pad = b.add_object("Stadium_P.TheWorld:PersistentLevel.VehiclePickup_Boost_TA_12");
  b.add_object("TAGame.Default__PRI");  // 19 bytes, no "_TA" ending
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  EXPECT_NE(first_car, later_car);
  EXPECT_EQ(p.car_object_ids, (std::vector<ObjectId>{first_car, later_car}));
  EXPECT_EQ(p.object_role(later_car), ObjectRole::Car);
  // Pads have no role of their own; they are marked in boost_pad_object_flags, which has one entry
  // per object and is indexed by object id. An id outside the table, such as -1, also gets the
  // role Other instead of causing a failed lookup.
  EXPECT_EQ(p.object_role(pad), ObjectRole::Other);
  EXPECT_EQ(p.object_role(ObjectId{-1}), ObjectRole::Other);
  EXPECT_EQ(p.player_object_ids, std::vector<ObjectId>{later_pri});
  ASSERT_EQ(p.boost_pad_object_flags.size(), replay.objects.size());
  EXPECT_TRUE(p.boost_pad_object_flags[static_cast<std::size_t>(pad.value)]);
  EXPECT_FALSE(p.boost_pad_object_flags[0]);
  EXPECT_TRUE(p.ids.camera_profile_settings.has_value());

  // A builder without the standard table has no object names, so each cached id must stay empty
  // and each list too. Updaters can then tell a property that the replay lacks from a real id.
  const trovine::ParsedReplay bare = ReplayBuilder().build();
  FrameProcessor q(bare);
  const std::optional<ObjectId> cached[] = {
      q.ids.unique_id, q.ids.player_team, q.ids.bot,
      q.ids.client_loadouts, q.ids.pawn_player_info, q.ids.component_vehicle,
      q.ids.replicated_boost, q.ids.boost_amount, q.ids.component_active,
      q.ids.seconds_remaining, q.ids.game_state_name, q.ids.game_state_time_remaining,
      q.ids.match_type_class, q.ids.ball_has_been_hit, q.ids.game_playlist,
      q.ids.hit_team_num, q.ids.dodges_refreshed_counter, q.ids.camera_player_info,
      q.ids.camera_profile_settings};
  for (const auto& id : cached) EXPECT_FALSE(id.has_value());
  EXPECT_TRUE(q.player_object_ids.empty());
  EXPECT_TRUE(q.car_object_ids.empty());
  EXPECT_TRUE(q.boost_component_object_ids.empty());
  EXPECT_TRUE(q.boost_pad_object_flags.empty());
}

TEST(Bootstrap, UnitsByNetVersion) {
  struct Case {
    std::optional<std::int32_t> net;
    float position, velocity;
    bool legacy;
  };
  // Two separate limits are covered. Versions up to 4, and a missing one, scale positions by 100
  // and velocities by 10, and from 5 on both factors are 1. The legacy flag lasts longer, through
  // version 6, so 5 and 6 are legacy with unit scales.
  const Case cases[] = {{std::nullopt, 100, 10, true}, {4, 100, 10, true}, {5, 1, 1, true},
                        {6, 1, 1, true},               {7, 1, 1, false}, {10, 1, 1, false}};
  for (const Case& c : cases) {
    const trovine::ParsedReplay replay = ReplayBuilder().net_version(c.net).build();
    FrameProcessor p(replay);
    // A missing version is shown as -1 in the failure message.
    EXPECT_EQ(p.position_scale, c.position) << c.net.value_or(-1);
    EXPECT_EQ(p.velocity_scale, c.velocity) << c.net.value_or(-1);
    EXPECT_EQ(p.legacy_net_version, c.legacy) << c.net.value_or(-1);
  }
}

// The order is that of text and not of numbers: Epic comes before Steam, and among the Steam ids
// 10 precedes 2, which precedes 9. Player 25 joins a frame later and is still sorted in, so
// sorting follows the whole walk.
TEST(Bootstrap, TeamListsAreRebuiltAndSortedByDebugText) {
  ReplayBuilder b = ReplayBuilder::standard();
  b.frame()
      .team(10, "Archetypes.Teams.TeamWhite0")
      .team(11, testing::kTeam1)
      .player(20, PlayerId::steam(9), 10)
      .player(21, PlayerId::steam(10), 10)
      .player(22, PlayerId::epic("z"), 10)
      .player(23, PlayerId::xbox(1), 11)
      .player(24, PlayerId::steam(3));  // no team: in neither list
  b.frame().player(25, PlayerId::steam(2), 10);
  const trovine::ParsedReplay replay = b.build();
  // Repeated runs would expose a list whose order depends on the iteration order of a hash
  // container.
  for (int run = 0; run < 5; ++run) {
    Result<FrameProcessor> p = bootstrap_processor(replay);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->team_zero_players, (std::vector<PlayerId>{PlayerId::epic("z"), PlayerId::steam(10),
                                                           PlayerId::steam(2), PlayerId::steam(9)}));
    EXPECT_EQ(p->team_one_players, std::vector<PlayerId>{PlayerId::xbox(1)});
  }
}

// Bootstrap leaves two kinds of state: links between actors, team lists and match type survive,
// while anything that describes a single frame is emptied so that the collection run can begin at
// frame 0.
TEST(Bootstrap, ResetKeepsLinksAndTeamsAndEmptiesFrameState) {
  ReplayBuilder b = ReplayBuilder::standard();
  b.header("MatchType", trovine::prop::Name{"Private"});
  b.frame()
      .team(10)
      .player(20, PlayerId::steam(1), 10)
      .car(30, 20)
      .component(31, Component::Boost, 30)
      .ball(5)
      .game_event(40)
      .update(40, names::kGameStateTimeRemaining, attr::Int{3});
  // Actor 6 is removed in the last frame, so the walk ends with a deletion on record. Without it
  // the check of deleted_actor_ids would pass even if the reset left that list alone.
  b.frame().spawn(6, "Some.Actor");
  b.frame().remove(6);
  const trovine::ParsedReplay replay = b.build();
  Result<FrameProcessor> p = bootstrap_processor(replay);
  ASSERT_TRUE(p.has_value());
  EXPECT_TRUE(p->actor_state.actor_states.empty());
  EXPECT_TRUE(p->actor_state.actor_ids_by_object.empty());
  EXPECT_FALSE(p->ball_actor_id.has_value());
  EXPECT_TRUE(p->deleted_actor_ids.empty());
  // The game event's remaining time of 3 had put the walk in a kickoff phase, so false here comes
  // from the reset.
  EXPECT_FALSE(p->kickoff_phase);
  EXPECT_EQ(p->player_to_car.at(ActorId{20}), ActorId{30});
  EXPECT_EQ(p->car_to_boost.at(ActorId{30}), ActorId{31});
  EXPECT_EQ(p->team_zero_players, std::vector<PlayerId>{PlayerId::steam(1)});
  EXPECT_EQ(p->match_type_info.game_type, GameType::Private);

  // The collection run starts again at frame 0 without conflicts.
  ASSERT_TRUE(testing::run_frames(*p).has_value());
  EXPECT_EQ(p->ball_actor_id, ActorId{5});
  // The second pass meets the same player again and must not list him twice.
  EXPECT_EQ(p->team_zero_players, std::vector<PlayerId>{PlayerId::steam(1)});
}

// Team 0: actor 10, player 20 = Steam(1). Team 1: actor 11, player 21 = Steam(2).
ReplayBuilder two_teams() {
  // Actor 12 belongs to neither a team nor a player; the tests use it as the source of updates
  // that must be ignored.
  ReplayBuilder b = ReplayBuilder::standard();
  b.frame()
      .team(10, testing::kTeam0)
      .team(11, testing::kTeam1)
      .spawn(12, "Some.Actor")
      .player(20, PlayerId::steam(1), 10)
      .player(21, PlayerId::steam(2), 11);
  return b;
}

// Builds an update by hand, without adding it to the stream, so a helper can be tried on it
// directly. A name that the replay lacks becomes object id -1, which must not match a property
// that is absent from the cached ids.
trovine::UpdatedAttribute int_update(FrameProcessor& p, std::int32_t actor, std::string_view name, std::int32_t v) {
  const std::optional<ObjectId> id = p.find_object_id(name);
  return trovine::UpdatedAttribute{ActorId{actor}, trovine::StreamId{0}, id.value_or(ObjectId{-1}), attr::Int{v}};
}

TEST(LookupHelpers, TeamScoresInFrame) {
  const trovine::ParsedReplay replay = two_teams().build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p).has_value());
  using Updates = std::vector<trovine::UpdatedAttribute>;

  // FrameTeamScores holds team zero first and team one second, and a team without a score update
  // stays empty.
  const Updates team_one_only = {int_update(p, 11, names::kTeamGameScore, 2)};
  EXPECT_EQ(team_scores_in_frame(p, team_one_only), (FrameTeamScores{std::nullopt, 2}));
  const Updates foreign = {int_update(p, 12, names::kTeamGameScore, 2)};
  EXPECT_EQ(team_scores_in_frame(p, foreign), std::nullopt);
  // Both score names count for the same team, and the later update wins: 3 replaces 1.
  const Updates twice = {int_update(p, 10, names::kTeamGameScore, 1), int_update(p, 10, names::kTeamInfoScore, 3)};
  EXPECT_EQ(team_scores_in_frame(p, twice), (FrameTeamScores{3, std::nullopt}));
  Updates not_int = {int_update(p, 10, names::kTeamGameScore, 1)};
  not_int[0].attribute = attr::Byte{1};
  EXPECT_EQ(team_scores_in_frame(p, not_int), std::nullopt);

  // Only one of the two score names in the replay: the other still counts.
  for (std::string_view missing : {names::kTeamGameScore, names::kTeamInfoScore}) {
    ReplayBuilder b = two_teams();
    // Renaming the table entry makes the lookup of that name fail, as in a replay that does not
    // have the property.
    b.replay().objects[static_cast<std::size_t>(b.object(missing).value)] = "renamed";
    const trovine::ParsedReplay one_name = b.build();
    FrameProcessor q(one_name);
    ASSERT_TRUE(testing::run_frames(q).has_value());
    const std::string_view present = missing == names::kTeamGameScore ? names::kTeamInfoScore : names::kTeamGameScore;
    // Team one's update uses the missing name and so has id -1. Its 5 must not appear in the
    // result, while team zero's 4 must.
    const Updates updates = {int_update(q, 10, present, 4), int_update(q, 11, missing, 5)};
    EXPECT_EQ(team_scores_in_frame(q, updates), (FrameTeamScores{4, std::nullopt})) << present;
  }

  // A team without players: absent even though the other team scored.
  p.team_one_players.clear();
  const Updates team_zero = {int_update(p, 10, names::kTeamGameScore, 1)};
  EXPECT_EQ(team_scores_in_frame(p, team_zero), std::nullopt);
}

TEST(LookupHelpers, ScoringPlayerUpdate) {
  const trovine::ParsedReplay replay = two_teams().build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p).has_value());
  // Actor 21 is Steam 2 in team one, so the goal is found with false as the team argument and
  // rejected with true.
  const trovine::UpdatedAttribute goal = int_update(p, 21, "TAGame.PRI_TA:MatchGoals", 2);
  auto found = scoring_player_update(p, false, goal);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->first, PlayerId::steam(2));
  EXPECT_EQ(found->second, 2);
  EXPECT_EQ(scoring_player_update(p, true, goal), std::nullopt);  // the other team
  EXPECT_EQ(scoring_player_update(p, false, int_update(p, 12, "TAGame.PRI_TA:MatchGoals", 2)), std::nullopt);
  trovine::UpdatedAttribute not_int = goal;
  // The property and the actor still match; the float value alone makes the update unusable.
  not_int.attribute = attr::Float{2.0f};
  EXPECT_EQ(scoring_player_update(p, false, not_int), std::nullopt);
}

TEST(LookupHelpers, BindingIsOneToOne) {
  const trovine::ParsedReplay replay = two_teams().build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p).has_value());
  bind_player_pri_actor(p, PlayerId::steam(1), ActorId{20});  // again: no change
  EXPECT_EQ(p.player_to_actor_id.size(), 2u);
  EXPECT_EQ(p.team_zero_players, std::vector<PlayerId>{PlayerId::steam(1)});

  // Actor 20 already belongs to Steam 1. Giving it to another player removes the old owner from
  // the map and from his team list, so that no two players share an actor. The new player is not
  // put into a team by this call, and team one is untouched.
  bind_player_pri_actor(p, PlayerId::epic("b"), ActorId{20});
  EXPECT_FALSE(p.player_to_actor_id.contains(PlayerId::steam(1)));
  EXPECT_TRUE(p.team_zero_players.empty());
  EXPECT_EQ(p.player_to_actor_id.at(PlayerId::epic("b")), ActorId{20});
  EXPECT_EQ(p.team_one_players, std::vector<PlayerId>{PlayerId::steam(2)});
}

// A name index that is absent, negative or beyond the name table falls back to the object's name.
// An actor that was not spawned is an error.
TEST(LookupHelpers, ActorNameAndObjectActors) {
  ReplayBuilder b = ReplayBuilder::standard();
  const std::int32_t named = b.name("Pad_7");
  b.frame()
      .spawn(1, "Some.Object", named)
      .spawn(2, "Some.Object", 9999)
      .spawn(3, "Some.Object")
      .spawn(4, "Some.Object", -1);
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p).has_value());
  EXPECT_EQ(actor_name(p, ActorId{1}).value(), "Pad_7");
  EXPECT_EQ(actor_name(p, ActorId{2}).value(), "Some.Object");
  EXPECT_EQ(actor_name(p, ActorId{3}).value(), "Some.Object");
  EXPECT_EQ(actor_name(p, ActorId{4}).value(), "Some.Object");
  EXPECT_EQ(to_string(actor_name(p, ActorId{5}).error().variant()), "NoStateForActorId { actor_id: ActorId(5) }");

  // An object id outside the object table (a hostile stream): no name.
  ReplayBuilder h = ReplayBuilder::standard();
  // The spawn goes straight into the raw frame because its object id is outside the table. The
  // actor does exist, but with neither a name nor an object name to fall back on, the lookup gives
  // the same error as for an unknown actor.
  h.frame().raw().new_actors.push_back(trovine::ActorSpawn{ActorId{1}, std::nullopt, ObjectId{100000}, {}});
  const trovine::ParsedReplay hostile = h.build();
  FrameProcessor q(hostile);
  ASSERT_TRUE(testing::run_frames(q).has_value());
  EXPECT_EQ(to_string(actor_name(q, ActorId{1}).error().variant()), "NoStateForActorId { actor_id: ActorId(1) }");

  EXPECT_EQ(object_actors(p, p.find_object_id("Some.Object").value()).size(), 4u);
  // An object id without actors gives an empty result, not an error, even when the id is negative.
  EXPECT_TRUE(object_actors(p, ObjectId{-7}).empty());
}

}  // namespace
}  // namespace bootstrap_test
}  // namespace lumen_tally
