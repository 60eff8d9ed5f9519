/*
 * Assembles a replay in memory through two cooperating builders: one owns the replay, the other
 * holds a pointer to it and a frame index and writes into that frame. The helpers for players,
 * cars and the rest come down to spawn and update, which append to the frame's lists, so call
 * order is stored order. Names become ids through object(), which may grow the object table on the
 * way. Nothing checks that an actor was spawned before it is updated or linked, so a test can
 * build broken sequences too.
 */
#include "replay_builder.hpp"

#include <utility>

namespace lumen_tally::testing {

namespace {

// Serves as both the gap between default frame times and the delta stored in those frames, so the
// two agree.
constexpr float kFrameStep = 1.0f / 30.0f;

// A name's position here is its object id in a standard() builder: the game event gets 0, the car
// 1. New names belong at the end if existing ids are to stay as they are.
const char* const kStandardObjects[] = {
    "Archetypes.GameEvent.GameEvent_Soccar",
    "Archetypes.Car.Car_Default",
    "Archetypes.CarComponents.CarComponent_Boost",
    "Archetypes.CarComponents.CarComponent_Dodge",
    "Archetypes.CarComponents.CarComponent_Jump",
    "Archetypes.CarComponents.CarComponent_DoubleJump",
    "Archetypes.Teams.Team0",
    "Archetypes.Teams.Team1",
    "Archetypes.Ball.Ball_Default",
    "TAGame.Default__PRI_TA",
    "TAGame.Default__CameraSettingsActor_TA",
    "Engine.PlayerReplicationInfo:UniqueId",
    "Engine.PlayerReplicationInfo:Team",
    "Engine.PlayerReplicationInfo:bBot",
    "Engine.PlayerReplicationInfo:PlayerName",
    "TAGame.PRI_TA:ClientLoadouts",
    "TAGame.PRI_TA:MatchGoals",
    "TAGame.PRI_TA:MatchScore",
    "Engine.Pawn:PlayerReplicationInfo",
    "TAGame.CarComponent_TA:Vehicle",
    "TAGame.CarComponent_Boost_TA:ReplicatedBoost",
    "TAGame.CarComponent_Boost_TA:ReplicatedBoostAmount",
    "TAGame.CarComponent_TA:ReplicatedActive",
    "TAGame.GameEvent_Soccar_TA:SecondsRemaining",
    "TAGame.GameEvent_TA:ReplicatedStateName",
    "TAGame.GameEvent_TA:ReplicatedGameStateTimeRemaining",
    "TAGame.GameEvent_TA:MatchTypeClass",
    "TAGame.GameEvent_Soccar_TA:bBallHasBeenHit",
    "TAGame.GameEvent_Soccar_TA:ReplicatedScoredOnTeam",
    "ProjectX.GRI_X:ReplicatedGamePlaylist",
    "TAGame.Ball_TA:HitTeamNum",
    "TAGame.Car_TA:DodgesRefreshedCounter",
    "TAGame.CameraSettingsActor_TA:PRI",
    "TAGame.CameraSettingsActor_TA:ProfileSettings",
    "TAGame.RBActor_TA:ReplicatedRBState",
    "TAGame.Team_Soccar_TA:GameScore",
    "Engine.TeamInfo:Score",
};

}  // namespace

std::string_view component_archetype(Component kind) {
  switch (kind) {
    case Component::Boost:
      return "Archetypes.CarComponents.CarComponent_Boost";
    case Component::Dodge:
      return "Archetypes.CarComponents.CarComponent_Dodge";
    case Component::Jump:
      return "Archetypes.CarComponents.CarComponent_Jump";
    case Component::DoubleJump:
      return "Archetypes.CarComponents.CarComponent_DoubleJump";
  }
  // Reached only by a value outside the four enumerators, since each of those returns above.
  return "";
}

// ---- FrameBuilder ----

trovine::ReplayFrame& FrameBuilder::raw() { return owner_->replay().network_frames->frames[index_]; }

FrameBuilder& FrameBuilder::spawn(std::int32_t actor, std::string_view object, std::optional<std::int32_t> name_id) {
  const trovine::ObjectId id = owner_->object(object);
  // raw() finds the frame by index on every call, so a handle keeps working after later frames
  // make the vector reallocate.
  raw().new_actors.push_back(trovine::ActorSpawn{trovine::ActorId{actor}, name_id, id, {}});
  return *this;
}

FrameBuilder& FrameBuilder::at(trovine::Vector3i location) {
  // Needs an earlier spawn in this frame, as back() on an empty list is undefined. It also works
  // after car(), whose second record is an update and leaves the car as the last spawn.
  raw().new_actors.back().initial_trajectory.location = location;
  return *this;
}

FrameBuilder& FrameBuilder::remove(std::int32_t actor) {
  // Only records the deletion; spawns and updates already stored for the actor in this frame stay.
  raw().deleted_actors.push_back(trovine::ActorId{actor});
  return *this;
}

FrameBuilder& FrameBuilder::update(std::int32_t actor, std::string_view attribute, trovine::AttributeValue value) {
  const trovine::ObjectId id = owner_->object(attribute);
  // The stream id repeats the attribute's object id: in a standard() builder the UniqueId
  // attribute is object 11, so its updates carry stream 11 as well.
  raw().updated_actors.push_back(
      trovine::UpdatedAttribute{trovine::ActorId{actor}, trovine::StreamId{id.value}, id, std::move(value)});
  return *this;
}

FrameBuilder& FrameBuilder::team(std::int32_t actor, std::string_view archetype) { return spawn(actor, archetype); }

FrameBuilder& FrameBuilder::player(std::int32_t actor, const trovine::PlayerId& id,
                                   std::optional<std::int32_t> team_actor, std::optional<std::string> name) {
  spawn(actor, kPlayerObject);
  update(actor, "Engine.PlayerReplicationInfo:UniqueId", unique_id_value(id));
  // A team or name left out writes no update at all, rather than an empty one.
  if (team_actor) player_team(actor, *team_actor);
  if (name) update(actor, "Engine.PlayerReplicationInfo:PlayerName", trovine::attr::String{*name});
  return *this;
}

FrameBuilder& FrameBuilder::player_team(std::int32_t actor, std::int32_t team_actor) {
  return update(actor, "Engine.PlayerReplicationInfo:Team", active_actor(team_actor));
}

FrameBuilder& FrameBuilder::one_and_two_players() {
  // The teams are spawned ahead of the players, so each team link names an actor that already
  // stands in the frame's spawn list.
  return team(10, kTeam0)
      .team(11, kTeam1)
      .player(20, trovine::PlayerId::steam(1), 10)
      .player(21, trovine::PlayerId::steam(2), 11)
      .player(22, trovine::PlayerId::steam(3), 11);
}

FrameBuilder& FrameBuilder::car(std::int32_t actor, std::int32_t player_actor) {
  spawn(actor, "Archetypes.Car.Car_Default");
  return update(actor, "Engine.Pawn:PlayerReplicationInfo", active_actor(player_actor));
}

FrameBuilder& FrameBuilder::component(std::int32_t actor, Component kind, std::int32_t car_actor) {
  // The kinds differ only in the archetype spawned; the link to the car uses one attribute for all
  // of them.
  spawn(actor, component_archetype(kind));
  return update(actor, "TAGame.CarComponent_TA:Vehicle", active_actor(car_actor));
}

FrameBuilder& FrameBuilder::ball(std::int32_t actor, std::string_view object) { return spawn(actor, object); }

FrameBuilder& FrameBuilder::game_event(std::int32_t actor, std::string_view object) { return spawn(actor, object); }

FrameBuilder& FrameBuilder::rigid_body(std::int32_t actor, const trovine::RigidBody& body) {
  return update(actor, "TAGame.RBActor_TA:ReplicatedRBState", body);
}

// ---- ReplayBuilder ----

ReplayBuilder::ReplayBuilder() {
  replay_.major_version = 868;
  replay_.minor_version = 32;
  replay_.net_version = 10;
  // An empty list, not an absent one, because frame() without arguments dereferences it straight
  // away.
  replay_.network_frames = trovine::FrameList{};
}

ReplayBuilder ReplayBuilder::standard() {
  ReplayBuilder b;
  for (const char* name : kStandardObjects) b.add_object(name);
  // Into an empty names list these go in as 0 to 3, so "Active" is name 1.
  for (const char* state : {"Countdown", "Active", "PostGoalScored", "ReplayPlayback"}) b.name(state);
  return b;
}

trovine::ObjectId ReplayBuilder::object(std::string_view name) {
  // Counts down with an unsigned index: the test compares before the decrement, so three entries
  // are visited as 2, 1, 0 and an empty table ends at once. With "A", "B", "A" the answer for "A"
  // is 2.
  for (std::size_t i = replay_.objects.size(); i-- > 0;) {
    if (replay_.objects[i] == name) return trovine::ObjectId{static_cast<std::int32_t>(i)};
  }
  return add_object(std::string(name));
}

trovine::ObjectId ReplayBuilder::add_object(std::string name) {
  replay_.objects.push_back(std::move(name));
  return trovine::ObjectId{static_cast<std::int32_t>(replay_.objects.size() - 1)};
}

std::int32_t ReplayBuilder::name(std::string_view text) {
  // Searches from the front, so the first match wins here, unlike in object().
  for (std::size_t i = 0; i < replay_.names.size(); ++i) {
    if (replay_.names[i] == text) return static_cast<std::int32_t>(i);
  }
  replay_.names.emplace_back(text);
  return static_cast<std::int32_t>(replay_.names.size() - 1);
}

ReplayBuilder& ReplayBuilder::net_version(std::optional<std::int32_t> version) {
  replay_.net_version = version;
  return *this;
}

ReplayBuilder& ReplayBuilder::header(std::string key, trovine::HeaderProperty value) {
  // Appends without looking for the key, so setting a key twice stores two properties.
  replay_.properties.push_back(trovine::Property{std::move(key), std::move(value)});
  return *this;
}

ReplayBuilder& ReplayBuilder::without_frames() {
  replay_.network_frames.reset();
  return *this;
}

FrameBuilder ReplayBuilder::frame() {
  auto& frames = replay_.network_frames->frames;
  // The first frame gets time 0 and delta 0, the second 1/30 for both. The step counts from the
  // last stored time, so after frame(5.0f, 0.1f) the next default frame is at about 5.033.
  const float time = frames.empty() ? 0.0f : frames.back().time + kFrameStep;
  return frame(time, frames.empty() ? 0.0f : kFrameStep);
}

FrameBuilder ReplayBuilder::frame(float time, float delta) {
  // Brings back a list dropped by without_frames(), which the overload without arguments relies on
  // being present.
  if (!replay_.network_frames) replay_.network_frames = trovine::FrameList{};
  auto& frames = replay_.network_frames->frames;
  trovine::ReplayFrame f;
  f.time = time;
  f.delta = delta;
  frames.push_back(std::move(f));
  // The handle points at this builder object, so it goes on writing here even if the builder is
  // copied.
  return FrameBuilder(*this, frames.size() - 1);
}

// The index is not checked; it must name an existing frame when the handle is used.
FrameBuilder ReplayBuilder::frame_at(std::size_t index) { return FrameBuilder(*this, index); }

ReplayBuilder& ReplayBuilder::empty_frames(std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) frame();
  return *this;
}

std::size_t ReplayBuilder::frame_count() const {
  return replay_.network_frames ? replay_.network_frames->frames.size() : 0;
}

trovine::AttributeValue unique_id_value(const trovine::PlayerId& id, std::uint8_t system_id) {
  // A split-screen guest's index travels as the unique id's local id.
  trovine::PlayerId remote = id;
  remote.split_screen_index = 0;
  // The local id is read from the untouched argument, not from the zeroed copy: a guest with index
  // 2 yields remote index 0 and local id 2.
  return trovine::Box<trovine::UniqueId>(trovine::UniqueId{system_id, std::move(remote), id.split_screen_index});
}

trovine::AttributeValue active_actor(std::int32_t actor, bool active) {
  return trovine::ActiveActor{active, trovine::ActorId{actor}};
}

trovine::RigidBody rigid_body_at(trovine::Vector3f location, std::optional<trovine::Vector3f> linear_velocity,
                                 std::optional<trovine::Vector3f> angular_velocity, trovine::Quaternion rotation) {
  trovine::RigidBody body;
  body.location = location;
  body.rotation = rotation;
  // A velocity left out stays nullopt, which is distinct from a zero vector.
  body.linear_velocity = linear_velocity;
  body.angular_velocity = angular_velocity;
  return body;
}

}  // namespace lumen_tally::testing
