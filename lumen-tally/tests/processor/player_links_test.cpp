// The player, car, component, camera and team links of update_player_links.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "lumen_tally/processor/frame_input_source.hpp"
#include "processor/updaters.hpp"
#include "processor_harness.hpp"
#include "replay_builder.hpp"

namespace lumen_tally {
namespace {

using testing::Component;
using testing::FrameBuilder;
using testing::ReplayBuilder;
using trovine::PlayerId;
namespace attr = trovine::attr;

// Builds a boxed camera value in which just the field of view varies. The fixed numbers come back
// in the expected PlayerCameraSettings of the camera test, so a change here has to be made there
// too.
trovine::AttributeValue cam(float fov) {
  trovine::CamSettings s;
  s.fov = fov;
  s.height = 100;
  s.swivel = 4;
  s.transition = 1.5f;
  return trovine::Box<trovine::CamSettings>(s);
}

TEST(PlayerLinks, DeletingACarDropsOnlyItsComponentLinks) {
  ReplayBuilder b = ReplayBuilder::standard();
  b.frame()
      .team(10)
      .player(20, PlayerId::steam(1), 10)
      .car(30, 20)
      .component(31, Component::Boost, 30)
      .component(32, Component::Jump, 30)
      .component(33, Component::Dodge, 30)
      .component(34, Component::DoubleJump, 30);
  // Removing the car clears its entries in the four component maps, which are keyed by car id,
  // while the links between car and player outlive it. The components 31 to 34 are not removed
  // themselves.
  b.frame().remove(30);
  b.frame().car(35, 20);
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);

  ASSERT_TRUE(testing::run_frames(p, 0, 0).has_value());
  EXPECT_EQ(p.car_to_boost.at(ActorId{30}), ActorId{31});
  EXPECT_EQ(p.car_to_jump.at(ActorId{30}), ActorId{32});
  EXPECT_EQ(p.car_to_dodge.at(ActorId{30}), ActorId{33});
  EXPECT_EQ(p.car_to_double_jump.at(ActorId{30}), ActorId{34});

  ASSERT_TRUE(testing::run_frames(p, 1, 1).has_value());
  EXPECT_TRUE(p.car_to_boost.empty());
  EXPECT_TRUE(p.car_to_jump.empty());
  EXPECT_TRUE(p.car_to_dodge.empty());
  EXPECT_TRUE(p.car_to_double_jump.empty());
  // The player goes on pointing at deleted car 30 until car 35 is linked in the next frame, so
  // code that reads these maps in between can get the id of a car that is gone.
  EXPECT_EQ(p.car_to_player.at(ActorId{30}), ActorId{20});
  EXPECT_EQ(p.player_to_car.at(ActorId{20}), ActorId{30});

  ASSERT_TRUE(testing::run_frames(p, 2, 2).has_value());
  EXPECT_EQ(p.get_car_actor_id(PlayerId::steam(1)).value(), ActorId{35});
}

// Every component link, as "kind car>component", sorted.
std::vector<std::string> component_links(const FrameProcessor& p) {
  std::vector<std::string> out;
  const std::pair<const char*, const ActorMap<ActorId>*> maps[] = {
      {"boost", &p.car_to_boost}, {"dodge", &p.car_to_dodge}, {"jump", &p.car_to_jump},
      {"double_jump", &p.car_to_double_jump}};
  for (const auto& [kind, map] : maps) {
    for (const auto& [car, component] : *map) {
      out.push_back(std::string(kind) + " " + std::to_string(car.value) + ">" + std::to_string(component.value));
    }
  }
  // Map order is not something to rely on, so sorting makes the result comparable. It sorts by
  // text: "dodge" comes before "double_jump", and the expected lists have to be written in that
  // order.
  std::sort(out.begin(), out.end());
  return out;
}

// Components spawned without their Vehicle link, as older replays send a car
// re-spawned after a goal or a demolition: the car spawned in the same frame
// at the component's spawn point is its car, until a Vehicle update says
// otherwise.
TEST(PlayerLinks, ComponentsSpawnedWithoutVehicleBelongToTheCarSpawnedAtTheirPoint) {
  // a and b are thousands of units apart, so a component at one is nowhere near the other's car.
  // car_a sits one unit below a, to show that the two points need not be equal.
  const trovine::Vector3i a{-2048, -2560, 44};
  const trovine::Vector3i car_a{-2048, -2560, 43};
  const trovine::Vector3i b{2048, 2560, 44};
  const std::string_view dodge = testing::component_archetype(Component::Dodge);
  struct Case {
    const char* what;
    std::function<void(ReplayBuilder&)> frames;
    std::vector<std::string> links;
  };
  const Case cases[] = {
      {"every kind, at its car's point a unit higher",
       [&](ReplayBuilder& r) {
         // The components come before their car in the frame, so the match can't depend on the car
         // being known when a component's spawn is read. at() places the actor spawned just before
         // it.
         r.frame()
             .spawn(31, testing::component_archetype(Component::Boost)).at(a)
             .spawn(32, testing::component_archetype(Component::Jump)).at(a)
             .spawn(33, dodge).at(a)
             .spawn(34, testing::component_archetype(Component::DoubleJump)).at(a)
             .car(30, 20).at(car_a);
       },
       {"boost 30>31", "dodge 30>33", "double_jump 30>34", "jump 30>32"}},
      {"two cars in one frame, components interleaved",
       [&](ReplayBuilder& r) {
         // Pairing by order would give 41 to car 30, the first car spawned. Position gives it to
         // car 40, and 31 to car 30.
         r.frame().spawn(41, dodge).at(b).spawn(31, dodge).at(a).car(30, 20).at(car_a).car(40, 21).at(b);
       },
       {"dodge 30>31", "dodge 40>41"}},
      {"no car near the component",
       [&](ReplayBuilder& r) { r.frame().car(30, 20).at(car_a).spawn(31, dodge).at({a.x + 150, a.y, a.z}); }, {}},
      {"two cars near the component",
       [&](ReplayBuilder& r) {
         // The component is 30 units from either car along x. Car 40 is even slightly nearer,
         // being at the same height, yet nothing is linked: the nearest car is not chosen when two
         // are close.
         r.frame().car(30, 20).at(car_a).car(40, 21).at({a.x + 60, a.y, a.z}).spawn(31, dodge).at({a.x + 30, a.y, a.z});
       },
       {}},
      {"a component spawned without a point",
       [&](ReplayBuilder& r) { r.frame().car(30, 20).at(car_a).spawn(31, dodge); }, {}},
      {"the car spawned a frame earlier",
       [&](ReplayBuilder& r) {
         r.frame().car(30, 20).at(car_a);
         // Car 30 is still live one unit away, but a car counts only if it spawned in the
         // component's own frame.
         r.frame().spawn(31, dodge).at(a);
       },
       {}},
      // A keyframe sends every live actor again, a car at its current place.
      {"both sent again while live",
       [&](ReplayBuilder& r) {
         // The two are far apart at first, so nothing links. The second frame puts both at b,
         // which would match if they were new; a spawn of an actor that is already live doesn't
         // count.
         r.frame().car(30, 20).at(car_a).spawn(31, dodge).at(b);
         r.frame().spawn(30, testing::kCarObject).at(b).spawn(31, dodge).at(b);
       },
       {}},
      {"a Vehicle update in the same frame names another car",
       [&](ReplayBuilder& r) {
         // Position points to car 30 and the Vehicle update to car 40. The update wins, even when
         // it arrives together with the spawn.
         r.frame().car(30, 20).at(car_a).car(40, 21).at(b).spawn(31, dodge).at(a).update(31, names::kComponentVehicle,
                                                                                        testing::active_actor(40));
       },
       {"dodge 40>31"}},
      {"a later Vehicle update names another car",
       [&](ReplayBuilder& r) {
         // The first frame links 31 to car 30 by position. Moving it to car 40 must also take away
         // the old entry, as the result lists a single link.
         r.frame().car(30, 20).at(car_a).car(40, 21).at(b).spawn(31, dodge).at(a);
         r.frame().update(31, names::kComponentVehicle, testing::active_actor(40));
       },
       {"dodge 40>31"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReplayBuilder r = ReplayBuilder::standard();
    r.frame().team(10).team(11, testing::kTeam1).player(20, PlayerId::steam(1), 10).player(21, PlayerId::steam(2), 11);
    c.frames(r);
    const trovine::ParsedReplay replay = r.build();
    FrameProcessor p(replay);
    ASSERT_TRUE(testing::run_frames(p).has_value());
    EXPECT_EQ(component_links(p), c.links);
  }
}

TEST(PlayerLinks, CarsAndComponentsAreFoundByClass) {
  // An offline season car and knockout components: other archetypes whose
  // classes are a car and its components.
  ReplayBuilder b = ReplayBuilder::standard();
  b.frame()
      .team(10)
      .player(20, PlayerId::steam(1), 10)
      .spawn(30, "Archetypes.GameEvent.GameEvent_Season:CarArchetype")
      .update(30, names::kPawnPlayerInfo, testing::active_actor(20))
      .spawn(31, "Archetypes.KnockOut.GameEvent_Knockout:CarArchetype.Boost")
      .update(31, names::kComponentVehicle, testing::active_actor(30))
      .spawn(32, "Archetypes.KnockOut.GameEvent_Knockout:CarArchetype.DoubleJump")
      .update(32, names::kComponentVehicle, testing::active_actor(30))
      // Not a car: a pawn attribute on another object links nothing.
      .spawn(33, "Archetypes.Ball.Ball_Default")
      .update(33, names::kPawnPlayerInfo, testing::active_actor(20));
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_EQ(testing::kind_text(testing::run_frames(p)), "ok");
  // The ball's attribute comes last in the frame. Had it counted as a car's link, the player would
  // now be on actor 33.
  EXPECT_EQ(p.get_car_actor_id(PlayerId::steam(1)).value(), ActorId{30});
  EXPECT_EQ(p.car_to_boost.at(ActorId{30}), ActorId{31});
  EXPECT_EQ(p.car_to_double_jump.at(ActorId{30}), ActorId{32});
  EXPECT_EQ(p.car_actor_ids().value(), std::vector<ActorId>{ActorId{30}});
  EXPECT_FALSE(p.car_to_player.contains(ActorId{33}));
}

TEST(PlayerLinks, ReusedIdLosesItsLinksWhenSpawnedAgain) {
  // Covers both ways an id can return: removed and spawned within one frame, or spawned again
  // after an empty frame in between.
  for (bool same_frame : {false, true}) {
    ReplayBuilder b = ReplayBuilder::standard();
    b.frame()
        .team(10)
        .player(20, PlayerId::steam(1), 10)
        .car(30, 20)
        .spawn(50, testing::kCameraSettingsObject)
        .update(50, names::kCameraPlayerInfo, testing::active_actor(20));
    if (same_frame) {
      b.frame().remove(30).spawn(30, "Some.Other.Actor");
    } else {
      b.frame().remove(30);
      b.frame();
      b.frame().spawn(30, "Some.Other.Actor");
    }
    b.frame().remove(20).spawn(20, "Some.Other.Actor");
    const trovine::ParsedReplay replay = b.build();
    FrameProcessor p(replay);
    // Index of the frame that spawns 30 again. Setup is frame 0, so it is 1 with both steps in one
    // frame, and 3 when removal, empty frame and spawn are separate.
    const std::size_t respawn = same_frame ? 1 : 3;

    ASSERT_TRUE(testing::run_frames(p, 0, respawn - 1).has_value());
    // In the run with separate frames, car 30 was deleted in frame 1 and its player link still
    // stands after frame 2. The new spawn, not the deletion, is what clears the link, in both
    // directions.
    EXPECT_EQ(p.car_to_player.count(ActorId{30}), 1u) << same_frame;
    ASSERT_TRUE(testing::run_frames(p, respawn, respawn).has_value());
    EXPECT_EQ(p.car_to_player.count(ActorId{30}), 0u) << same_frame;
    EXPECT_EQ(p.player_to_car.count(ActorId{20}), 0u) << same_frame;
    EXPECT_EQ(p.get_player_actor_id(PlayerId::steam(1)).value(), ActorId{20});

    // The player-info id itself reused: the player is unbound, its team and
    // camera links go.
    ASSERT_TRUE(testing::run_frames(p, respawn + 1).has_value());
    EXPECT_FALSE(p.get_player_actor_id(PlayerId::steam(1)).has_value());
    EXPECT_TRUE(p.player_to_team.empty());
    EXPECT_TRUE(p.camera_actor_to_player.empty());
    EXPECT_TRUE(p.player_to_camera_actor.empty());
    EXPECT_TRUE(p.deleted_actor_ids.empty());
  }
}

// A demolished car stays in the stream as a wreck for a while and resends
// its player link with every attribute at the stream's intervals: the
// player stays on the car they respawned in, and the wreck still names its
// player. Each case is what follows the demolition of car 30 (player 20).
TEST(PlayerLinks, AWreckResendingItsLinkLeavesThePlayerOnTheirNewCar) {
  struct Case {
    const char* what;
    std::function<void(ReplayBuilder&)> after;
    std::int32_t car;
  };
  const auto resend = [](FrameBuilder f, std::int32_t car) {
    f.update(car, "Engine.Pawn:PlayerReplicationInfo", testing::active_actor(20));
  };
  const Case cases[] = {
      {"the wreck resends after the respawn",
       [&](ReplayBuilder& b) {
         b.frame().car(35, 20);
         // The newest link sent names car 30. Taken at face value it would pull the player back
         // from car 35, so a link from a demolished car must not replace the newer one.
         resend(b.frame(), 30);
       },
       35},
      {"the wreck resends in the respawn's frame, after the new car",
       [&](ReplayBuilder& b) {
         // The new car and the resend share a frame and the resend is last, so the order of
         // updates within a frame must not decide.
         FrameBuilder f = b.frame();
         f.car(35, 20);
         resend(f, 30);
       },
       35},
      {"the wreck resends before the respawn", [&](ReplayBuilder& b) { resend(b.frame(), 30); }, 30},
      {"the wreck's id handed to a new car of the player",
       [&](ReplayBuilder& b) {
         // Id 30 is first the wreck and then a new car. The demolished state must end with the old
         // actor; if it stuck to the number, the player would stay on 35.
         b.frame().car(35, 20);
         b.frame().remove(30);
         b.frame().car(30, 20);
       },
       30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReplayBuilder b = ReplayBuilder::standard();
    b.frame().team(10).player(20, PlayerId::steam(1), 10).player(21, PlayerId::steam(2), 10).car(30, 20).car(40, 21);
    // The ids in a demolition are those of cars: car 40 of player 21 hits car 30 of player 20. The
    // update is sent on the victim's car.
    trovine::Demolish demolish;
    demolish.attacker_flag = true;
    demolish.attacker = ActorId{40};
    demolish.victim_flag = true;
    demolish.victim = ActorId{30};
    b.frame().update(30, input_names::kDemolish, demolish);
    c.after(b);
    const trovine::ParsedReplay replay = b.build();
    FrameProcessor p(replay);
    ASSERT_TRUE(testing::run_frames(p, 0, b.frame_count()).has_value());
    EXPECT_EQ(p.get_car_actor_id(PlayerId::steam(1)).value(), ActorId{c.car});
    // The two directions are not mirror images: cars 30 and 35 can both name player 20, while the
    // player names a single car.
    EXPECT_EQ(p.car_to_player.at(ActorId{30}), ActorId{20});
    EXPECT_EQ(p.get_car_actor_id(PlayerId::steam(2)).value(), ActorId{40});
  }
}

TEST(PlayerLinks, NewUniqueIdOnAnActorReplacesThePlayerEverywhere) {
  ReplayBuilder b = ReplayBuilder::standard();
  b.frame().team(10).player(20, PlayerId::steam(1), 10);
  // The actor stays 20 while its unique id changes. The new id is sent twice to show that the
  // repeat adds no second entry to the team list.
  b.frame().update(20, names::kUniqueId, testing::unique_id_value(PlayerId::epic("new")));
  b.frame().update(20, names::kUniqueId, testing::unique_id_value(PlayerId::epic("new")));
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p, 0, 0).has_value());
  EXPECT_EQ(p.team_zero_players, std::vector<PlayerId>{PlayerId::steam(1)});
  ASSERT_TRUE(testing::run_frames(p, 1).has_value());
  EXPECT_EQ(p.team_zero_players, std::vector<PlayerId>{PlayerId::epic("new")});
  EXPECT_EQ(p.player_to_actor_id.size(), 1u);
  EXPECT_EQ(p.get_player_actor_id(PlayerId::epic("new")).value(), ActorId{20});
}

TEST(PlayerLinks, BotsGetASyntheticSplitScreenId) {
  struct Case {
    std::int32_t actor;
    std::uint32_t id;
  };
  // The id counts down from the largest 32-bit number: actor 7 gives 4294967295 - 7 = 4294967288.
  // A negative actor id counts as 0, so -3 gives 4294967295 itself.
  for (const Case& c : {Case{7, 4294967288u}, Case{-3, 4294967295u}}) {
    ReplayBuilder b = ReplayBuilder::standard();
    b.frame()
        .team(10, testing::kTeam1)
        .spawn(c.actor, testing::kPlayerObject)
        .player_team(c.actor, 10)
        .update(c.actor, names::kBot, attr::Boolean{true});
    const trovine::ParsedReplay replay = b.build();
    FrameProcessor p(replay);
    ASSERT_TRUE(testing::run_frames(p).has_value());
    EXPECT_EQ(p.team_one_players, std::vector<PlayerId>{PlayerId::split_screen(c.id)}) << c.actor;
  }
  // A bot flag on an actor that already has a player keeps that player; a
  // false flag binds nobody.
  ReplayBuilder b = ReplayBuilder::standard();
  b.frame()
      .player(20, PlayerId::steam(5))
      .update(20, names::kBot, attr::Boolean{true})
      .spawn(21, testing::kPlayerObject)
      .update(21, names::kBot, attr::Boolean{false});
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p).has_value());
  // A size of 1 covers both rules: steam(5) got no synthetic id beside its own, and actor 21 with
  // the false flag got none.
  ASSERT_EQ(p.player_to_actor_id.size(), 1u);
  EXPECT_TRUE(p.player_to_actor_id.contains(PlayerId::steam(5)));
}

// A player who leaves and comes back gets a new player-info actor with the
// same platform id. Whether the old actor is deleted or stays and sends its
// id again (the stream sends every attribute again at intervals, the old
// actor after the new one here), it is one player, on the new actor's car,
// with the counters of both stints added up.
TEST(PlayerLinks, APlayerWhoComesBackIsOnePlayerWithBothStints) {
  for (const bool old_actor_stays : {false, true}) {
    SCOPED_TRACE(old_actor_stays ? "old actor stays" : "old actor deleted");
    const PlayerId nadir = PlayerId::steam(1);
    ReplayBuilder b = ReplayBuilder::standard();
    b.frame()
        .team(10)
        .player(20, nadir, 10, "Nadir")
        .car(30, 20)
        .update(20, input_names::kMatchShots, attr::Int{1})
        .update(20, input_names::kMatchScore, attr::Int{100});
    if (!old_actor_stays) b.frame().remove(20).remove(30);
    b.frame().player(21, nadir, 10, "Nadir").car(31, 21).update(21, input_names::kMatchScore, attr::Int{20});
    // The builder is kept in a variable so that the old actor's resend can go in between. It
    // follows the new actor's id, so the last sender is the one that must not take the player
    // back.
    FrameBuilder again = b.frame();
    again.update(21, names::kUniqueId, testing::unique_id_value(nadir));
    if (old_actor_stays) again.update(20, names::kUniqueId, testing::unique_id_value(nadir));
    again.update(21, input_names::kMatchShots, attr::Int{1});
    const trovine::ParsedReplay replay = b.build();
    FrameProcessor p(replay);
    ASSERT_EQ(testing::kind_text(testing::run_frames(p)), "ok");

    EXPECT_EQ(p.team_zero_players, std::vector<PlayerId>{nadir});
    EXPECT_EQ(p.get_player_actor_id(nadir).value(), ActorId{21});
    EXPECT_EQ(p.get_car_actor_id(nadir).value(), ActorId{31});
    const ProcessorInputSource source(p);
    // Shots are 1 + 1 = 2 and score is 100 + 20 = 120. Actor 21 sends counters of its own, so
    // reading the current actor alone would give 1 and 20.
    EXPECT_EQ(source.match_shots(nadir).value(), 2);
    EXPECT_EQ(source.match_score(nadir).value(), 120);
    EXPECT_EQ(source.match_goals(nadir).value(), 0);
  }
}

// Players of one console share its platform id. Newer replays tell them
// apart by the unique id's local id; older ones send local id 0 for all of
// them, and then their names do. Either way they are two players, the guest
// with split-screen index 1.
TEST(PlayerLinks, SplitScreenPlayersOfOneConsoleAreTwoPlayers) {
  // With local id 1 the guest's id already differs from the host's. With 0 both ids are equal, and
  // the names tell them apart: Nadir against Nadir(2). An equal id with an equal name is the
  // returning player of the test above.
  for (const std::uint8_t guest_local_id : {std::uint8_t{1}, std::uint8_t{0}}) {
    SCOPED_TRACE(static_cast<int>(guest_local_id));
    PlayerId sent = PlayerId::steam(7);
    sent.split_screen_index = guest_local_id;
    ReplayBuilder b = ReplayBuilder::standard();
    b.frame().team(10).player(20, PlayerId::steam(7), 10, "Nadir").player(21, sent, 10, "Nadir(2)");
    // Both actors send their ids again later; nothing changes.
    b.frame()
        .update(21, names::kUniqueId, testing::unique_id_value(sent))
        .update(20, names::kUniqueId, testing::unique_id_value(PlayerId::steam(7)));
    const trovine::ParsedReplay replay = b.build();
    FrameProcessor p(replay);
    ASSERT_EQ(testing::kind_text(testing::run_frames(p)), "ok");

    // The expected guest has index 1 in both runs, even when the stream sent 0, so in that run the
    // index is assigned rather than copied.
    PlayerId guest = PlayerId::steam(7);
    guest.split_screen_index = 1;
    ASSERT_EQ(p.team_zero_players.size(), 2u);
    EXPECT_EQ(p.get_player_actor_id(PlayerId::steam(7)).value(), ActorId{20});
    EXPECT_EQ(p.get_player_actor_id(guest).value(), ActorId{21});
    EXPECT_EQ(p.get_player_name(guest).value(), "Nadir(2)");
  }
}

TEST(PlayerLinks, CameraSettingsReachThePlayerInEitherOrder) {
  // The settings sit on camera actor 50, and the link says whose they are. Whichever comes first
  // has to be kept until the other arrives a frame later.
  for (bool settings_first : {true, false}) {
    ReplayBuilder b = ReplayBuilder::standard();
    b.frame().player(20, PlayerId::steam(1)).spawn(50, testing::kCameraSettingsObject);
    if (settings_first) {
      b.frame().update(50, names::kCameraProfileSettings, cam(110));
      b.frame().update(50, names::kCameraPlayerInfo, testing::active_actor(20));
    } else {
      b.frame().update(50, names::kCameraPlayerInfo, testing::active_actor(20));
      b.frame().update(50, names::kCameraProfileSettings, cam(110));
    }
    const trovine::ParsedReplay replay = b.build();
    FrameProcessor p(replay);
    ASSERT_TRUE(testing::run_frames(p, 0, 1).has_value());
    EXPECT_EQ(p.player_camera_settings.contains(ActorId{20}), false);
    ASSERT_TRUE(testing::run_frames(p, 2, 2).has_value());
    // In order: transition 1.5, field of view 110, height 100, three values that cam() leaves
    // alone, and swivel 4.
    const PlayerCameraSettings expected{1.5f, 110, 100, 0, 0, 0, 4};
    ASSERT_TRUE(p.player_camera_settings.contains(ActorId{20})) << settings_first;
    EXPECT_EQ(p.player_camera_settings.at(ActorId{20}), expected);
    EXPECT_EQ(p.get_camera_settings_actor_id(PlayerId::steam(1)).value(), ActorId{50});
  }
}

TEST(PlayerLinks, LoadoutsAreKeptPerPlayerInfoActor) {
  trovine::TeamLoadout loadout;
  // Different bodies on the two sides make a mix-up of blue and orange show. The player has no
  // team here, and both sides are kept.
  loadout.blue.body = 23;
  loadout.orange.body = 4284;
  ReplayBuilder b = ReplayBuilder::standard();
  b.frame().player(20, PlayerId::steam(1)).update(20, names::kClientLoadouts, trovine::Box<trovine::TeamLoadout>(loadout));
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p).has_value());
  EXPECT_EQ(p.player_loadouts.at(ActorId{20}), loadout);
}

TEST(PlayerLinks, PlayersArePlacedOnceTheirTeamResolves) {
  ReplayBuilder b = ReplayBuilder::standard();
  b.frame().player(20, PlayerId::steam(1)).player(22, PlayerId::steam(3)).player(21, PlayerId::epic("b"));
  b.frame().team(10, testing::kTeam0).team(11, testing::kTeam1);
  // Actor 22 gets its team before 20, yet steam(1) is listed first, so the order of updates does
  // not set the order of the list.
  b.frame().player_team(22, 10).player_team(20, 10).player_team(21, 11);
  b.frame().player_team(20, 11);  // a later team change does not move a placed player
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p, 0, 1).has_value());
  EXPECT_TRUE(p.team_zero_players.empty());
  // Runs frame 2, which places the players, and frame 3, which sends 20 to team 11 while steam(1)
  // stays in the team zero list.
  ASSERT_TRUE(testing::run_frames(p, 2).has_value());
  // Placed in the same frame: appended in debug-text order.
  EXPECT_EQ(p.team_zero_players, (std::vector<PlayerId>{PlayerId::steam(1), PlayerId::steam(3)}));
  EXPECT_EQ(p.team_one_players, std::vector<PlayerId>{PlayerId::epic("b")});
}

TEST(PlayerLinks, FailuresAfterTheEarlierStepsHaveRun) {
  // A missing required object fails after deletions were remembered.
  ReplayBuilder b = ReplayBuilder::standard();
  // Overwriting the name in the object table makes the lookup of the team attribute fail, as it
  // would in a replay without that object.
  b.replay().objects[static_cast<std::size_t>(b.object(names::kPlayerTeam).value)] = "renamed";
  b.frame().spawn(5, "Some.Actor");
  b.frame().remove(5);
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  EXPECT_EQ(testing::kind_text(testing::run_frames(p, 0, 0)),
            "ObjectIdNotFound { name: \"Engine.PlayerReplicationInfo:Team\" }");
  // The same error comes back on the next frame, so one failed lookup does not turn the step off.
  EXPECT_EQ(testing::kind_text(testing::run_frames(p, 1, 1)),
            "ObjectIdNotFound { name: \"Engine.PlayerReplicationInfo:Team\" }");
  EXPECT_TRUE(p.deleted_actor_ids.contains(ActorId{5}));

  // A value of the wrong type: earlier updates of the frame stay applied.
  ReplayBuilder w = ReplayBuilder::standard();
  // player() already sends a valid link to team 10. The Int is a second update of the same
  // attribute, and it is the one that fails.
  w.frame()
      .team(10)
      .player(20, PlayerId::steam(1), 10)
      .update(20, names::kPlayerTeam, attr::Int{10})
      .update(20, names::kBot, attr::Boolean{true});
  const trovine::ParsedReplay wrong = w.build();
  FrameProcessor q(wrong);
  EXPECT_EQ(testing::kind_text(testing::run_frames(q)),
            "UnexpectedAttributeType { expected_type: \"trovine::Attribute::ActiveActor\", actual_type: \"Int\" }");
  // The binding from the unique id and the first team link survive the error. Nothing is rolled
  // back, so a caller that stops here is left with a partly applied frame.
  EXPECT_TRUE(q.player_to_actor_id.contains(PlayerId::steam(1)));
  EXPECT_EQ(q.player_to_team.at(ActorId{20}), ActorId{10});

  // The same attribute on an actor of another object is ignored.
  ReplayBuilder o = ReplayBuilder::standard();
  // The Int would be a type error on a player-info actor. Here the actor's object rules the update
  // out, so the value's type raises no error.
  o.frame().spawn(20, "Some.Actor").update(20, names::kPlayerTeam, attr::Int{10});
  const trovine::ParsedReplay other = o.build();
  FrameProcessor r(other);
  EXPECT_TRUE(testing::run_frames(r).has_value());
}

}  // namespace
}  // namespace lumen_tally
