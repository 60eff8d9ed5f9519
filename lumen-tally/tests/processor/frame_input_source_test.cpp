// The frame-input questions of the processor: which failure a read answers as
// the links of its chain go missing one after another, and the computed
// answers (game phase, team counts and scores, hitboxes, boost percentage,
// rigid bodies, demolition payloads, event lists).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lumen_tally/domain/hitbox.hpp"
#include "lumen_tally/processor/frame_input_source.hpp"
#include "processor_harness.hpp"
#include "replay_builder.hpp"

namespace lumen_tally {
// Named after the file: its fixtures share names with other test files,
// which unity batches compile together.
namespace frame_input_source_test {
namespace {

using testing::Component;
using testing::ReplayBuilder;
using trovine::AttributeValue;
using trovine::PlayerId;
namespace attr = trovine::attr;

// Several expected failure texts below spell these ids out as plain numbers, such as ActorId(31)
// for kBoost, so a changed id must be changed in those strings too.
constexpr std::int32_t kGame = 1;
constexpr std::int32_t kBall = 2;
constexpr std::int32_t kTeamZero = 10;
constexpr std::int32_t kTeamOne = 11;
constexpr std::int32_t kInfo = 20;
constexpr std::int32_t kCar = 30;
constexpr std::int32_t kBoost = 31;
constexpr std::int32_t kDodge = 32;
constexpr std::int32_t kCamera = 50;
const PlayerId kPlayer = PlayerId::steam(7);
// No fixture here adds a player with this id. Asking for it breaks a player's chain at its very
// first link, without taking anything out of the replay.
const PlayerId kStranger = PlayerId::steam(99);

using testing::kind_text;

// ---- The failure chains ----

enum class Chain { GameEvent, Ball, PlayerInfo, Car, Component, Camera };

// What is wrong with the fixture. `links` is how many links of the chain
// exist (game event or ball: 1; player-info: 1; car: 2; component: 3; camera:
// 2); the other defects sit behind them and must not show while a link
// before them is missing.
struct Defects {
  // Links are counted from the start of the chain. For the component chain, 1 means the player is
  // bound, 2 that the car also points to the player-info actor, and 3 that the dodge component
  // also points to the car.
  int links = 3;
  // Applied after the frames have run, so the links to the actor still stand and only the lookup
  // of its state fails.
  bool no_state = false;      // the target actor has lost its live record
  // Applied to the built replay before the processor is constructed from it.
  bool no_name = false;       // the replay's object table lacks the property name
  bool no_attribute = false;  // the property was never replicated
  // Has an effect only while the attribute is sent at all, since no_attribute drops the whole
  // update.
  bool wrong_kind = false;    // it holds another variant
};

// One question together with the property it reads. The property is a view, so it has to refer to
// text that outlives the case; the tests here pass name constants.
struct ChainCase {
  Chain chain;
  std::string_view property;
  AttributeValue right;
  AttributeValue wrong;
  // Gives "ok" or the text of the failure, so questions with different result types can share one
  // table. The player is passed even to questions that take none.
  std::function<std::string(const ProcessorInputSource&, const PlayerId&)> ask;
};

// This actor both receives the property and loses its state under no_state. The component chain
// always ends at the dodge component, so a question about the boost component would need a target
// of its own.
std::int32_t target_of(Chain chain) {
  switch (chain) {
    case Chain::GameEvent:
      return kGame;
    case Chain::Ball:
      return kBall;
    case Chain::PlayerInfo:
      return kInfo;
    case Chain::Car:
      return kCar;
    case Chain::Component:
      return kDodge;
    case Chain::Camera:
      return kCamera;
  }
  // Each enumerator returns inside the switch, so this is reached only by a value outside the
  // enum; it gives the function a result on that path too.
  return 0;
}

// A team of one (player 20 = Steam(7) with car 30, boost 31, dodge 32 and
// camera-settings actor 50), the game event 1 and the ball 2, with the
// property set on the chain's target actor as the defects say.
std::string ask(const ChainCase& c, const Defects& d) {
  ReplayBuilder b = ReplayBuilder::standard();
  // The name goes into the object table even when no update will carry it. Otherwise a property
  // that was never sent could not be told from a name the replay does not know, and the
  // no_attribute row expects PropertyNotFoundInState rather than ObjectIdNotFound.
  b.object(c.property);
  auto f = b.frame();
  f.team(kTeamZero, testing::kTeam0).team(kTeamOne, testing::kTeam1);
  // For the other chains the game event is always spawned, as the ball is below: a low link count
  // takes links only from the chain under test.
  if (c.chain != Chain::GameEvent || d.links >= 1) f.game_event(kGame);
  if (c.chain != Chain::Ball || d.links >= 1) f.ball(kBall);
  f.player(kInfo, kPlayer, kTeamZero);
  f.spawn(kCar, testing::kCarObject);
  // Chains that do not pass through the car get this link whatever the count, so a camera case
  // with one link fails at the camera and not at the car.
  if (c.chain != Chain::Car && c.chain != Chain::Component) {
    f.update(kCar, names::kPawnPlayerInfo, testing::active_actor(kInfo));
  } else if (d.links >= 2) {
    f.update(kCar, names::kPawnPlayerInfo, testing::active_actor(kInfo));
  }
  f.spawn(kBoost, testing::component_archetype(Component::Boost));
  f.update(kBoost, names::kComponentVehicle, testing::active_actor(kCar));
  f.spawn(kDodge, testing::component_archetype(Component::Dodge));
  // With fewer than three links the dodge actor is still spawned but names no car. The failure
  // tested is therefore a missing connection, not a missing actor.
  if (c.chain != Chain::Component || d.links >= 3) {
    f.update(kDodge, names::kComponentVehicle, testing::active_actor(kCar));
  }
  f.spawn(kCamera, testing::kCameraSettingsObject);
  // The camera-settings actor points to the player-info actor, not the other way round, so leaving
  // this update out is what cuts the second link.
  if (c.chain != Chain::Camera || d.links >= 2) {
    f.update(kCamera, names::kCameraPlayerInfo, testing::active_actor(kInfo));
  }
  // A game event or ball that was never spawned carries nothing.
  const bool target_spawned = (c.chain != Chain::GameEvent && c.chain != Chain::Ball) || d.links >= 1;
  // Sent in the frame that spawns the target, after the spawn. With both no_attribute and
  // wrong_kind set, nothing is sent.
  if (!d.no_attribute && target_spawned) f.update(target_of(c.chain), c.property, d.wrong_kind ? c.wrong : c.right);
  // A second frame without updates, so the answers are read after the processor has moved past the
  // frame that set the values.
  b.frame();

  // Kept non-const because the renaming below edits its object table. The processor is built only
  // afterwards, so it meets the table with the name already gone.
  trovine::ParsedReplay replay = b.build();
  if (d.no_name) {
    for (std::string& name : replay.objects) {
      if (name == c.property) name = "Renamed.Property";
    }
  }
  FrameProcessor p(replay);
  EXPECT_TRUE(testing::run_frames(p).has_value());
  // Erasing has to wait until the frames have run. For the player-info chain, player Steam(7)
  // still leads to actor 20 and the answer is NoStateForActorId with 20; an actor absent from the
  // start would fail as a missing link instead.
  if (d.no_state) p.actor_state.actor_states.erase(ActorId{target_of(c.chain)});
  // The first link of a player's chain is broken by the question, not by the fixture: with zero
  // links the stranger is asked for, while player 20 stays in the replay. This is why kNoInfo
  // names Steam(99) and the later failures name Steam(7).
  const bool player_bound = !(c.chain == Chain::PlayerInfo || c.chain == Chain::Car ||
                              c.chain == Chain::Component || c.chain == Chain::Camera) ||
                            d.links >= 1;
  const ProcessorInputSource source(p);
  return c.ask(source, player_bound ? kPlayer : kStranger);
}

// Wraps a question that takes no player; the argument is accepted and ignored. The compiler picks
// between the two overloads by the signature of the member function it is given, so a test passes
// just the member's address.
template <class T>
std::function<std::string(const ProcessorInputSource&, const PlayerId&)> asking(
    Result<T> (ProcessorInputSource::*op)() const) {
  return [op](const ProcessorInputSource& s, const PlayerId&) { return kind_text((s.*op)()); };
}
template <class T>
std::function<std::string(const ProcessorInputSource&, const PlayerId&)> asking(
    Result<T> (ProcessorInputSource::*op)(const PlayerId&) const) {
  return [op](const ProcessorInputSource& s, const PlayerId& player) { return kind_text((s.*op)(player)); };
}

struct Row {
  Defects defects;
  std::string expected;
};

// Each row builds its own replay and processor, so no defect carries over to the next row. The
// trace lists the row's flags, and EXPECT_EQ lets the remaining rows run after a mismatch.
void run_table(const ChainCase& c, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE("links " + std::to_string(row.defects.links) + (row.defects.no_state ? " no-state" : "") +
                 (row.defects.no_name ? " no-name" : "") + (row.defects.no_attribute ? " no-attribute" : "") +
                 (row.defects.wrong_kind ? " wrong-kind" : ""));
    EXPECT_EQ(ask(c, row.defects), row.expected);
  }
}

// Every defect behind the last link, then one link less at a time: the
// answer is always the failure of the first broken link.
std::vector<Row> chain_rows(int links, std::string_view property, std::int32_t target, std::string_view expected,
                            std::string_view actual, std::vector<std::string> link_failures) {
  const std::string prop(property);
  // The flags stand in the order of Defects: no_state, no_name, no_attribute, wrong_kind. Rows
  // that set several show which failure wins: a lost state hides an unknown name, and an unknown
  // name hides a wrong variant.
  std::vector<Row> rows = {
      {{links, false, false, false, false}, "ok"},
      {{links, false, false, false, true},
       "UnexpectedAttributeType { expected_type: \"" + std::string(expected) + "\", actual_type: \"" +
           std::string(actual) + "\" }"},
      {{links, false, false, true, false}, "PropertyNotFoundInState { property: \"" + prop + "\" }"},
      {{links, false, true, false, true}, "ObjectIdNotFound { name: \"" + prop + "\" }"},
      {{links, true, true, false, true}, "NoStateForActorId { actor_id: ActorId(" + std::to_string(target) + ") }"},
  };
  // link_failures is indexed by the number of links kept, so it needs at least `links` entries,
  // ordered from none kept upwards. For the car, links is 2: one kept link expects kNoCar from
  // index 1, then none kept expects kNoInfo from index 0. The other defects stay set to prove that
  // they do not show.
  for (int kept = links - 1; kept >= 0; --kept) {
    rows.push_back({{kept, true, true, false, true}, link_failures[static_cast<std::size_t>(kept)]});
  }
  return rows;
}

const std::string kNoInfo = "ActorNotFound { name: \"ActorId\", player_id: Steam(99) }";
const std::string kNoCar = "ActorNotFound { name: \"Car\", player_id: Steam(7) }";

TEST(FrameInputSourceChains, GameEvent) {
  const ChainCase c{Chain::GameEvent, names::kGameStateTimeRemaining, attr::Int{3}, attr::Float{3.0f},
                    asking(&ProcessorInputSource::game_state_time_remaining)};
  run_table(c, chain_rows(1, c.property, kGame, "trovine::Attribute::Int", "Float", {"NoGameActor"}));
}

// The wrong value is an Int holding the same 1 as the right Byte, so the variant decides and not
// the number.
TEST(FrameInputSourceChains, Ball) {
  const ChainCase c{Chain::Ball, names::kHitTeamNum, attr::Byte{1}, attr::Int{1},
                    asking(&ProcessorInputSource::ball_hit_team_num)};
  run_table(c, chain_rows(1, c.property, kBall, "trovine::Attribute::Byte", "Int", {"BallActorNotFound"}));
}

TEST(FrameInputSourceChains, PlayerInfo) {
  const ChainCase c{Chain::PlayerInfo, input_names::kMatchGoals, attr::Int{2}, attr::Float{2.0f},
                    asking(&ProcessorInputSource::match_goals)};
  run_table(c, chain_rows(1, c.property, kInfo, "trovine::Attribute::Int", "Float", {kNoInfo}));
}

// Two links: the player to its player-info actor, and the car that points back to it. A Byte of 1
// is not read as true.
TEST(FrameInputSourceChains, Car) {
  const ChainCase c{Chain::Car, input_names::kHandbrake, attr::Boolean{true}, attr::Byte{1},
                    asking(&ProcessorInputSource::handbrake)};
  run_table(c, chain_rows(2, c.property, kCar, "trovine::Attribute::Boolean", "Byte", {kNoInfo, kNoCar}));
}

// The longest chain. The last link's failure names the component that was looked for, "Dodge",
// together with the player that was asked about.
TEST(FrameInputSourceChains, Component) {
  const ChainCase c{Chain::Component, input_names::kDodgeTorque, attr::Location{{1, 2, 3}}, attr::Byte{1},
                    asking(&ProcessorInputSource::dodge_torque)};
  run_table(c, chain_rows(3, c.property, kDodge, "trovine::Attribute::Location", "Byte",
                          {kNoInfo, kNoCar, "ActorNotFound { name: \"Dodge\", player_id: Steam(7) }"}));
}

// The camera-settings actor hangs on the player-info actor, so no car failure appears among the
// expected texts.
TEST(FrameInputSourceChains, CameraSettings) {
  const ChainCase c{Chain::Camera, input_names::kCameraPitch, attr::Byte{9}, attr::Boolean{true},
                    asking(&ProcessorInputSource::camera_pitch)};
  run_table(c, chain_rows(2, c.property, kCamera, "trovine::Attribute::Byte", "Boolean",
                          {kNoInfo, "ActorNotFound { name: \"Camera Settings\", player_id: Steam(7) }"}));
}

// The game clock's object id is checked before the game event is looked for.
TEST(FrameInputSourceChains, SecondsRemainingChecksTheObjectFirst) {
  const ChainCase c{Chain::GameEvent, names::kSecondsRemaining, attr::Int{299}, attr::Float{1.0f},
                    asking(&ProcessorInputSource::seconds_remaining)};
  // Written by hand because chain_rows expects the missing actor to win. In the third row both the
  // name and the game event are missing and the name is reported; the last row keeps the name, and
  // only then does NoGameActor show.
  run_table(c, {
                   {{1, false, false, false, false}, "ok"},
                   {{1, false, true, false, false}, "ObjectIdNotFound { name: \"" + std::string(c.property) + "\" }"},
                   {{0, false, true, false, false}, "ObjectIdNotFound { name: \"" + std::string(c.property) + "\" }"},
                   {{0, false, false, false, false}, "NoGameActor"},
               });
}

// ---- Fixture for the computed answers ----

// Team 10 (Team0) with player 20 = Steam(7): car 30 with boost 31 and dodge
// 32; team 11 (Team1) with player 21 = Steam(8) and car 40; game event 1.
ReplayBuilder two_teams() {
  ReplayBuilder b = ReplayBuilder::standard();
  // Everything is set up in frame 0, and tests add frames after it or extend it with frame_at(0).
  // Car 40 gets no components, which the boost test uses for its missing "Boost" answer.
  b.frame()
      .team(kTeamZero, testing::kTeam0)
      .team(kTeamOne, testing::kTeam1)
      .game_event(kGame)
      .player(kInfo, kPlayer, kTeamZero, "seven")
      .player(21, PlayerId::steam(8), kTeamOne, "eight")
      .car(kCar, kInfo)
      .component(kBoost, Component::Boost, kCar)
      .component(kDodge, Component::Dodge, kCar)
      .car(40, 21);
  return b;
}

TEST(FrameInputSource, GameStatePhaseFollowsTheStateName) {
  struct Case {
    std::optional<std::string> name;  // absent: an index past the names list
    GameStatePhase expected;
  };
  // The name must match exactly: "countdown" in lower case gets the same {0, 0} as "Active". An
  // index with no name behind it also gives {0, 0} and not a failure.
  const Case cases[] = {
      {"Countdown", {1, 53}},   {"PostGoalScored", {1, 67}}, {"ReplayPlayback", {1, 67}},
      {"Active", {0, 0}},       {"countdown", {0, 0}},       {std::nullopt, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.value_or("(out of range)"));
    ReplayBuilder b = two_teams();
    // The attribute carries an index into the replay's names list, not the text, so the name is
    // added first and its index sent. The 1000 lies past the end of this small fixture's list.
    const std::int32_t index = c.name ? b.name(*c.name) : 1000;
    b.frame().update(kGame, names::kGameStateName, attr::Int{index});
    const trovine::ParsedReplay replay = b.build();
    FrameProcessor p(replay);
    ASSERT_TRUE(testing::run_frames(p).has_value());
    EXPECT_EQ(ProcessorInputSource(p).game_state_phase(), c.expected);
  }
  // No state name at all.
  const trovine::ParsedReplay replay = two_teams().build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p).has_value());
  EXPECT_EQ(ProcessorInputSource(p).game_state_phase(), (GameStatePhase{0, 0}));
}

TEST(FrameInputSource, TeamScoresAreBothOrTheFirstFailure) {
  ReplayBuilder b = two_teams();
  b.frame().update(kTeamZero, names::kTeamGameScore, attr::Int{2}).update(kTeamOne, names::kTeamGameScore, attr::Int{5});
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p).has_value());
  // The source is built once and asked again after the processor is changed below, so its answers
  // have to follow the processor's present state.
  const ProcessorInputSource source(p);
  ASSERT_EQ(kind_text(source.team_scores()), "ok");
  EXPECT_EQ(*source.team_scores(), (TeamScorePair{2, 5}));

  // Team zero's actor has lost its score: its failure is the answer.
  p.actor_state.actor_states.at(ActorId{kTeamZero}).attributes.clear();
  EXPECT_EQ(kind_text(source.team_scores()),
            "PropertyNotFoundInState { property: \"TAGame.Team_Soccar_TA:GameScore\" }");
  // An empty team: NoGameActor, although the other team's score is known.
  FrameProcessor q(replay);
  ASSERT_TRUE(testing::run_frames(q).has_value());
  // Actor 11 still holds its score of 5, but a team is reached through its first player, so an
  // empty list leaves no way to it.
  q.team_one_players.clear();
  EXPECT_EQ(kind_text(ProcessorInputSource(q).team_scores()), "NoGameActor");
  // The first player's player-info actor without a team link.
  q.player_to_team.erase(ActorId{kInfo});
  EXPECT_EQ(kind_text(ProcessorInputSource(q).team_scores()),
            "ActorNotFound { name: \"Team\", player_id: Steam(7) }");
}

TEST(FrameInputSource, TeamPlayerCountsIgnoreOtherTeamNamesAndUnboundActors) {
  ReplayBuilder b = two_teams();
  // Players 21 and 23 make the 2 for team one. Player 22 belongs to a team whose name is neither
  // Team0 nor Team1 and counts for neither, and actor 24 has no player id to count.
  b.frame()
      .team(12, "Archetypes.Teams.TeamX")
      .player(22, PlayerId::steam(9), 12)
      .player(23, PlayerId::steam(10), kTeamOne)
      .spawn(24, testing::kPlayerObject);  // a player-info actor nobody is bound to
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p).has_value());
  EXPECT_EQ(ProcessorInputSource(p).team_player_counts(), (TeamPlayerCounts{1, 2}));
  // Players stay in the team lists; counts follow the live links.
  p.player_to_team.erase(ActorId{23});
  EXPECT_EQ(ProcessorInputSource(p).team_player_counts(), (TeamPlayerCounts{1, 1}));
}

TEST(FrameInputSource, HitboxComesFromTheLoadoutBodyOfThePlayersTeam) {
  const HitboxBodyId listed = hitbox_body_ids().front();
  // The fallback is Octane's box. If the listed body were of that family too, the first
  // expectation below would pass even when the body was not looked up.
  ASSERT_NE(listed.family, HitboxFamily::Octane);
  const std::uint32_t unknown_body = 0xFFFFFFF0u;
  trovine::TeamLoadout loadout;
  loadout.blue.body = listed.body_id;
  loadout.orange.body = unknown_body;

  // Both players send the same loadout with two different bodies, so only their teams can make the
  // answers differ.
  ReplayBuilder b = two_teams();
  b.frame()
      .update(kInfo, names::kClientLoadouts, trovine::Box<trovine::TeamLoadout>(loadout))
      .update(21, names::kClientLoadouts, trovine::Box<trovine::TeamLoadout>(loadout));
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p).has_value());
  const ProcessorInputSource source(p);

  // Team zero drives the blue body; team one the orange one, unknown here,
  // which gives Octane's box (family 4).
  EXPECT_EQ(source.player_hitbox(kPlayer), car_hitbox_of_family(listed.family));
  const CarHitbox fallback = source.player_hitbox(PlayerId::steam(8));
  EXPECT_EQ(fallback.hitbox_family, 4);
  EXPECT_FLOAT_EQ(fallback.length, 118.0074f);
  EXPECT_FLOAT_EQ(fallback.width, 84.19941f);
  EXPECT_FLOAT_EQ(fallback.height, 36.15907f);
  EXPECT_FLOAT_EQ(fallback.pitch_offset, -0.5518f);
  EXPECT_FLOAT_EQ(fallback.offset_x, 13.88f);
  EXPECT_FLOAT_EQ(fallback.offset_z, 17.05f);
  // A player the processor does not know: family 4 as well.
  EXPECT_EQ(source.player_hitbox(kStranger), fallback);
}

TEST(FrameInputSource, BoostAmountsAndPercentage) {
  const trovine::ParsedReplay replay = two_teams().build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p).has_value());
  // A reference into the live state, so the loop can set estimates directly instead of replaying
  // frames. It must not be used after the erase further down, which destroys the state it refers
  // to.
  ActorState& boost = p.actor_state.actor_states.at(ActorId{kBoost});
  const ProcessorInputSource source(p);
  struct Case {
    float amount;
    float percent;
  };
  // The percentage is the amount out of 255: 127.5 / 255 * 100 = 50.
  for (const Case c : {Case{255.0f, 100.0f}, Case{0.0f, 0.0f}, Case{127.5f, 50.0f}}) {
    boost.boost_estimate = BoostEstimate{c.amount, 200, 1};
    EXPECT_EQ(source.boost_amount(kPlayer).value(), c.amount);
    EXPECT_EQ(source.boost_percentage(kPlayer).value(), c.percent);
  }
  EXPECT_EQ(source.last_boost_amount(kPlayer).value(), 200.0f);

  // The actor and its links remain and only the estimate is gone, so the failure names the derived
  // value, with ".Last" added when the previous amount was asked for.
  boost.boost_estimate.reset();
  EXPECT_EQ(kind_text(source.last_boost_amount(kPlayer)),
            "DerivedKeyValueNotFound { name: \"TAGame.CarComponent_Boost_TA:ReplicatedBoostAmount.Last\" }");
  EXPECT_EQ(kind_text(source.boost_percentage(kPlayer)),
            "DerivedKeyValueNotFound { name: \"TAGame.CarComponent_Boost_TA:ReplicatedBoostAmount\" }");
  p.actor_state.actor_states.erase(ActorId{kBoost});
  // The car's link to actor 31 outlives the erased state, hence NoStateForActorId. Player Steam(8)
  // never had a boost component, so there the link itself is missing.
  EXPECT_EQ(kind_text(source.boost_amount(kPlayer)), "NoStateForActorId { actor_id: ActorId(31) }");
  EXPECT_EQ(kind_text(source.boost_amount(PlayerId::steam(8))),
            "ActorNotFound { name: \"Boost\", player_id: Steam(8) }");
}

TEST(FrameInputSource, RigidBodiesAsStoredExtrapolatedAndInterpolated) {
  // Frame 0 (t 0): the ball at x 0 moving at 30/s; frame 3 (t 0.1): at x 6.
  ReplayBuilder b = two_teams();
  b.frame_at(0).ball(kBall).rigid_body(kBall, testing::rigid_body_at({0, 0, 0}, trovine::Vector3f{30, 0, 0}));
  b.frame();
  b.frame();
  b.frame().rigid_body(kBall, testing::rigid_body_at({6, 0, 0}, trovine::Vector3f{30, 0, 0}));
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  // Stopping at frame 1 leaves the processor without the body of frame 3. Interpolation has to
  // take that later body from the replay, ahead of what has been processed.
  ASSERT_TRUE(testing::run_frames(p, 0, 1).has_value());  // the stored body is frame 0's
  const ProcessorInputSource source(p);
  // Half of frame 3's time, about 0.05. Extrapolating from the stored body gives 30 * 0.05 = 1.5,
  // while interpolating halfway between x 0 and x 6 gives 3, so the two methods cannot be mistaken
  // for each other.
  const float t = replay.network_frames->frames[3].time / 2.0f;

  EXPECT_EQ(source.ball_rigid_body().value().location.x, 0.0f);
  EXPECT_NEAR(source.ball_rigid_body_at(t).value().location.x, 30.0f * t, 1e-5f);
  EXPECT_NEAR(source.ball_rigid_body_interpolated(t, 0.0f).value().location.x, 3.0f, 1e-5f);
  // Within the tolerance the stored body itself.
  EXPECT_EQ(source.ball_rigid_body_interpolated(t, 1.0f).value().location.x, 0.0f);

  // The car has no body yet: the car's chain ends at its missing attribute.
  const std::string no_body = "PropertyNotFoundInState { property: \"TAGame.RBActor_TA:ReplicatedRBState\" }";
  EXPECT_EQ(kind_text(source.player_rigid_body(kPlayer)), no_body);
  EXPECT_EQ(kind_text(source.player_rigid_body_at(kPlayer, t)), no_body);
  EXPECT_EQ(kind_text(source.player_rigid_body_interpolated(kPlayer, t, 0.0f)), no_body);
  EXPECT_EQ(kind_text(source.player_rigid_body_interpolated(kStranger, t, 0.0f)),
            "ActorNotFound { name: \"ActorId\", player_id: Steam(99) }");
}

TEST(FrameInputSource, BallQuestionsBeforeTheBallExists) {
  const trovine::ParsedReplay replay = two_teams().build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p).has_value());
  const ProcessorInputSource s(p);
  const std::string none = "BallActorNotFound";
  EXPECT_EQ(kind_text(s.ball_ignore_syncing()), none);
  EXPECT_EQ(kind_text(s.ball_hit_team_num()), none);
  EXPECT_EQ(kind_text(s.ball_rigid_body()), none);
  EXPECT_EQ(kind_text(s.ball_rigid_body_at(0.0f)), none);
  EXPECT_EQ(kind_text(s.ball_rigid_body_interpolated(0.0f, 0.0f)), none);
}

// Both flags are set along with the ids; the remaining fields keep their defaults.
trovine::DemolishFx fx(std::int32_t attacker, std::int32_t victim) {
  trovine::DemolishFx d;
  d.attacker_flag = true;
  d.attacker = ActorId{attacker};
  d.victim_flag = true;
  d.victim = ActorId{victim};
  return d;
}

TEST(FrameInputSource, ActiveDemolishesReadEachCarsLatestPayload) {
  ReplayBuilder b = two_teams();
  // Attacker and victim are the reverse of the payload sent a frame earlier, so the result shows
  // which of the two was read.
  trovine::Demolish plain;
  plain.attacker = ActorId{40};
  plain.victim = ActorId{kCar};
  b.frame().update(kCar, input_names::kDemolishGoalExplosion, trovine::Box<trovine::DemolishFx>(fx(kCar, 40)));
  b.frame().update(kCar, input_names::kDemolish, trovine::Box(plain));  // set later: this one is the car's
  b.frame().update(40, input_names::kDemolishExtended, attr::Int{1});  // not a payload of its form
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  ASSERT_TRUE(testing::run_frames(p).has_value());
  const ProcessorInputSource source(p);

  Result<std::vector<DemolishInfo>> found = source.active_demolishes();
  ASSERT_EQ(kind_text(found), "ok");
  // Car 40 adds nothing: its extended property holds an Int, which is skipped without failing the
  // whole question.
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(demolish_cars(found->front()).attacker, ActorId{40});
  EXPECT_EQ(demolish_cars(found->front()).victim, ActorId{kCar});

  trovine::ParsedReplay without_cars = replay;
  for (std::string& name : without_cars.objects) {
    if (name == testing::kCarObject) name = "Renamed.Car";
  }
  // With the car's object name gone from the table the answer is an empty list, not a failure.
  FrameProcessor q(without_cars);
  EXPECT_TRUE(ProcessorInputSource(q).active_demolishes()->empty());
}

TEST(FrameInputSource, PlayersMetadataAndEventLists) {
  ReplayBuilder b = two_teams();
  b.frame_at(0).ball(kBall);
  b.frame().update(kBall, names::kHitTeamNum, attr::Byte{1});
  b.frame();
  const trovine::ParsedReplay replay = b.build();
  FrameProcessor p(replay);
  // Built before any frame has run, so every answer below shows the source reading the processor
  // as it is at that moment.
  const ProcessorInputSource source(p);

  ASSERT_TRUE(testing::run_frames(p, 0, 1).has_value());
  EXPECT_EQ(source.player_count(), 2u);
  std::vector<PlayerId> listed(source.players().begin(), source.players().end());
  EXPECT_EQ(listed, (std::vector<PlayerId>{kPlayer, PlayerId::steam(8)}));
  EXPECT_EQ(source.player_name(kPlayer).value(), "seven");
  EXPECT_EQ(source.player_team_name(PlayerId::steam(8)).value(), testing::kTeam1);
  EXPECT_EQ(source.player_of_car(ActorId{40}).value(), PlayerId::steam(8));
  // The boost component is attached to a car but is not one itself, so it belongs to no player
  // here.
  EXPECT_EQ(kind_text(source.player_of_car(ActorId{kBoost})), "NoMatchingPlayerId { actor_id: ActorId(31) }");
  Result<ReplayMeta> meta = source.replay_meta();
  ASSERT_EQ(kind_text(meta), "ok");
  ASSERT_EQ(meta->team_zero.size(), 1u);
  EXPECT_EQ(meta->team_zero.front().remote_id, kPlayer);
  EXPECT_EQ(source.match_type_info(), p.match_type_info);

  ASSERT_EQ(source.touch_records().size(), 1u);
  EXPECT_EQ(source.frame_touch_records().size(), 1u);
  EXPECT_FALSE(source.touch_records().front().is_team_0);
  // Continues the same processor with frame 2 alone, which has no hit. The full list keeps the
  // touch while the list of the current frame is emptied.
  ASSERT_TRUE(testing::run_frames(p, 2, 2).has_value());
  EXPECT_EQ(source.touch_records().size(), 1u);
  EXPECT_TRUE(source.frame_touch_records().empty());
  EXPECT_TRUE(source.frame_demolition_records().empty());
  EXPECT_TRUE(source.empty_event_records().empty());
  EXPECT_TRUE(source.has_dodge_refresh_counter());

  trovine::ParsedReplay without_counter = replay;
  for (std::string& name : without_counter.objects) {
    if (name == names::kDodgesRefreshedCounter) name = "Renamed.Counter";
  }
  // No frame is run, so the answer comes from the object table alone. The temporary processor
  // lives until the end of this statement, so the source made from it must be asked within it.
  EXPECT_FALSE(ProcessorInputSource(FrameProcessor(without_counter)).has_dodge_refresh_counter());
}

}  // namespace
}  // namespace frame_input_source_test
}  // namespace lumen_tally
