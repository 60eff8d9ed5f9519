#pragma once
// Builds in-memory ParsedReplay values for tests of the frame processor and
// everything above it: an object table, a names list, header properties and
// frames of spawns, typed attribute updates and deletions, with helpers for
// the usual actors (players, teams, cars, car components, ball, game event).
//
//   ReplayBuilder b = ReplayBuilder::standard();
//   b.frame().team(10, kTeam0).player(20, PlayerId::steam(1), 10).car(30, 20)
//            .component(31, Component::Boost, 30);
//   b.frame().update(31, names::kComponentActive, attr::Byte{1});
//   ParsedReplay replay = b.build();
//
// Object names are resolved like the processor does (for a repeated name the
// last index); an unknown name is appended to the object table.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trovine/attribute_value.hpp"
#include "trovine/frames.hpp"
#include "trovine/header_property.hpp"
#include "trovine/player_id.hpp"
#include "trovine/replay.hpp"

namespace lumen_tally::testing {

inline constexpr std::string_view kTeam0 = "Archetypes.Teams.Team0";
inline constexpr std::string_view kTeam1 = "Archetypes.Teams.Team1";
inline constexpr std::string_view kCarObject = "Archetypes.Car.Car_Default";
inline constexpr std::string_view kBoostComponentObject = "Archetypes.CarComponents.CarComponent_Boost";
inline constexpr std::string_view kBallObject = "Archetypes.Ball.Ball_Default";
inline constexpr std::string_view kGameEventObject = "Archetypes.GameEvent.GameEvent_Soccar";
inline constexpr std::string_view kPlayerObject = "TAGame.Default__PRI_TA";
inline constexpr std::string_view kCameraSettingsObject = "TAGame.Default__CameraSettingsActor_TA";

enum class Component { Boost, Dodge, Jump, DoubleJump };
std::string_view component_archetype(Component kind);

class ReplayBuilder;

// A handle on one frame of a builder; valid while the builder lives.
class FrameBuilder {
 public:
  FrameBuilder(ReplayBuilder& owner, std::size_t index) : owner_(&owner), index_(index) {}

  FrameBuilder& spawn(std::int32_t actor, std::string_view object, std::optional<std::int32_t> name_id = {});
  FrameBuilder& remove(std::int32_t actor);
  FrameBuilder& update(std::int32_t actor, std::string_view attribute, trovine::AttributeValue value);
  // Places the frame's last spawn at the given point (its initial location).
  FrameBuilder& at(trovine::Vector3i location);

  // A team actor of the given archetype.
  FrameBuilder& team(std::int32_t actor, std::string_view archetype = kTeam0);
  // A player-info actor with its UniqueId (Steam system id), optionally its
  // team link and its name.
  FrameBuilder& player(std::int32_t actor, const trovine::PlayerId& id, std::optional<std::int32_t> team_actor = {},
                       std::optional<std::string> name = {});
  // A player-info actor's team link alone.
  FrameBuilder& player_team(std::int32_t actor, std::int32_t team_actor);
  // Team 0 (actor 10) with player 20 (Steam 1), team 1 (actor 11) with
  // players 21 and 22 (Steam 2 and 3): no cars.
  FrameBuilder& one_and_two_players();
  // A car linked to its player-info actor.
  FrameBuilder& car(std::int32_t actor, std::int32_t player_actor);
  // A car component linked to its car.
  FrameBuilder& component(std::int32_t actor, Component kind, std::int32_t car_actor);
  FrameBuilder& ball(std::int32_t actor, std::string_view object = kBallObject);
  FrameBuilder& game_event(std::int32_t actor, std::string_view object = kGameEventObject);
  FrameBuilder& rigid_body(std::int32_t actor, const trovine::RigidBody& body);

  trovine::ReplayFrame& raw();
  std::size_t index() const { return index_; }

 private:
  ReplayBuilder* owner_;
  std::size_t index_;
};

class ReplayBuilder {
 public:
  // An empty object table, no names, net version 10, an empty frame list.
  ReplayBuilder();
  // The object table of a soccar replay: every name the processor caches, the
  // archetypes of cars, components, teams, ball and game event, and the
  // attributes the getters read; names "Countdown", "Active",
  // "PostGoalScored", "ReplayPlayback".
  static ReplayBuilder standard();

  // The id of the name (its last occurrence), appending it when missing.
  trovine::ObjectId object(std::string_view name);
  // Appends the name even when it is already present.
  trovine::ObjectId add_object(std::string name);
  // The index of the text in the names list, appending it when missing.
  std::int32_t name(std::string_view text);

  ReplayBuilder& net_version(std::optional<std::int32_t> version);
  ReplayBuilder& header(std::string key, trovine::HeaderProperty value);
  // The replay as parsed without frames.
  ReplayBuilder& without_frames();

  // Appends a frame; by default 1/30 s after the previous one.
  FrameBuilder frame();
  FrameBuilder frame(float time, float delta);
  FrameBuilder frame_at(std::size_t index);
  // Appends n frames without content.
  ReplayBuilder& empty_frames(std::size_t n);
  std::size_t frame_count() const;

  const trovine::ParsedReplay& replay() const { return replay_; }
  trovine::ParsedReplay& replay() { return replay_; }
  trovine::ParsedReplay build() const { return replay_; }

 private:
  trovine::ParsedReplay replay_;
};

// Attribute values.
trovine::AttributeValue unique_id_value(const trovine::PlayerId& id, std::uint8_t system_id = 1);
trovine::AttributeValue active_actor(std::int32_t actor, bool active = true);
trovine::RigidBody rigid_body_at(trovine::Vector3f location, std::optional<trovine::Vector3f> linear_velocity = {},
                                 std::optional<trovine::Vector3f> angular_velocity = {},
                                 trovine::Quaternion rotation = {0, 0, 0, 1});

}  // namespace lumen_tally::testing
