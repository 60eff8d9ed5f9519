#pragma once
// FrameProcessor: the live state of one replay's actors, frame by frame, with
// the links between players, cars, car components, teams, camera-settings
// actors and the ball, and the read-only lookups, typed getters, queries and
// rigid-body sampling over that state.
//
// A processor is made by bootstrap_processor (bootstrap.hpp), which walks the
// first frames to find the players and teams and then resets the per-frame
// state; the collection run then calls process_frame once per frame, from
// frame 0 in order. The processor borrows the ParsedReplay and must not
// outlive it. One processor belongs to one thread.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lumen_tally/error.hpp"
#include "lumen_tally/processor/actor_state.hpp"
#include "lumen_tally/processor/attribute_marks.hpp"
#include "lumen_tally/processor/boost_pads.hpp"
#include "lumen_tally/processor/camera_state.hpp"
#include "lumen_tally/processor/demolitions.hpp"
#include "lumen_tally/processor/dodge_refresh.hpp"
#include "lumen_tally/processor/object_ids.hpp"
#include "lumen_tally/processor/goals.hpp"
#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/processor/match_counters.hpp"
#include "lumen_tally/processor/touch_record.hpp"
#include "lumen_tally/processor/match_type.hpp"
#include "lumen_tally/processor/rigid_body.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/replay.hpp"

namespace lumen_tally {

using trovine::ParsedReplay;
using trovine::TeamLoadout;

// The per-actor index of one attribute's updates (update_index.hpp, beside
// the processor's sources).
class AttributeUpdateIndex;

// The part of a CamSettings value that the processor keeps.
struct PlayerCameraSettings {
  std::optional<float> transition;
  float fov = 0;
  float height = 0;
  float angle = 0;
  float distance = 0;
  float stiffness = 0;
  float swivel = 0;
  friend bool operator==(const PlayerCameraSettings&, const PlayerCameraSettings&) = default;
};
PlayerCameraSettings camera_settings_of(const trovine::CamSettings& settings);

// What a player-info actor was identified as: the id it carried (its
// UniqueId, or the id made for a bot), the player it stands for, and its
// name when that was known, and the order in which actors were identified
// (a later actor of the same player is a later stint).
struct PlayerInfoIdentity {
  PlayerId carried;
  PlayerId player;
  std::optional<std::string> name;
  std::uint64_t order = 0;
  // Whether its scoreboard counters were added to the player's earlier
  // stints (when a later actor took the player, or when it was deleted).
  bool counters_banked = false;
};

// The five scoreboard counters of a player-info actor, in the order goals,
// assists, saves, shots, score.
using ScoreboardCounterValues = std::array<std::int32_t, 5>;

// A stored RigidBody (as decoded, not normalised) and the frame that set it.
struct RigidBodySample {
  const RigidBody* body = nullptr;
  std::uint64_t frame_index = 0;
};

// Attribute names the processor reads. Errors keep string_views of these.
namespace names {
// Cars and car components are recognised by class, whatever archetype spawns
// them (the default car, the cars of offline seasons, knockout cars, ...).
inline constexpr std::string_view kCarClass = "TAGame.Car_TA";
inline constexpr std::string_view kBoostComponentClass = "TAGame.CarComponent_Boost_TA";
inline constexpr std::string_view kDodgeComponentClass = "TAGame.CarComponent_Dodge_TA";
inline constexpr std::string_view kJumpComponentClass = "TAGame.CarComponent_Jump_TA";
inline constexpr std::string_view kDoubleJumpComponentClass = "TAGame.CarComponent_DoubleJump_TA";
inline constexpr std::string_view kUniqueId = "Engine.PlayerReplicationInfo:UniqueId";
inline constexpr std::string_view kPlayerTeam = "Engine.PlayerReplicationInfo:Team";
inline constexpr std::string_view kBot = "Engine.PlayerReplicationInfo:bBot";
inline constexpr std::string_view kClientLoadouts = "TAGame.PRI_TA:ClientLoadouts";
inline constexpr std::string_view kPawnPlayerInfo = "Engine.Pawn:PlayerReplicationInfo";
inline constexpr std::string_view kComponentVehicle = "TAGame.CarComponent_TA:Vehicle";
inline constexpr std::string_view kReplicatedBoost = "TAGame.CarComponent_Boost_TA:ReplicatedBoost";
inline constexpr std::string_view kReplicatedBoostAmount = "TAGame.CarComponent_Boost_TA:ReplicatedBoostAmount";
inline constexpr std::string_view kComponentActive = "TAGame.CarComponent_TA:ReplicatedActive";
inline constexpr std::string_view kUnlimitedBoostRefCount = "TAGame.CarComponent_Boost_TA:UnlimitedBoostRefCount";
inline constexpr std::string_view kUnlimitedBoost = "TAGame.CarComponent_Boost_TA:bUnlimitedBoost";
inline constexpr std::string_view kRechargeRate = "TAGame.CarComponent_Boost_TA:RechargeRate";
inline constexpr std::string_view kRechargeDelay = "TAGame.CarComponent_Boost_TA:RechargeDelay";
inline constexpr std::string_view kSecondsRemaining = "TAGame.GameEvent_Soccar_TA:SecondsRemaining";
inline constexpr std::string_view kGameStateName = "TAGame.GameEvent_TA:ReplicatedStateName";
inline constexpr std::string_view kGameStateTimeRemaining = "TAGame.GameEvent_TA:ReplicatedGameStateTimeRemaining";
inline constexpr std::string_view kMatchTypeClass = "TAGame.GameEvent_TA:MatchTypeClass";
inline constexpr std::string_view kBallHasBeenHit = "TAGame.GameEvent_Soccar_TA:bBallHasBeenHit";
inline constexpr std::string_view kGamePlaylist = "ProjectX.GRI_X:ReplicatedGamePlaylist";
inline constexpr std::string_view kHitTeamNum = "TAGame.Ball_TA:HitTeamNum";
// The ball a car's pickup holds (ActiveActor on the pickup, a car component).
inline constexpr std::string_view kWeldedBall = "TAGame.SpecialPickup_Football_TA:WeldedBall";
inline constexpr std::string_view kDodgesRefreshedCounter = "TAGame.Car_TA:DodgesRefreshedCounter";
inline constexpr std::string_view kCameraPlayerInfo = "TAGame.CameraSettingsActor_TA:PRI";
inline constexpr std::string_view kCameraProfileSettings = "TAGame.CameraSettingsActor_TA:ProfileSettings";

inline constexpr std::string_view kGameEventArchetype = "Archetypes.GameEvent.GameEvent_Soccar";
inline constexpr std::string_view kPlayerInfoObject = "TAGame.Default__PRI_TA";
inline constexpr std::string_view kScoredOnTeam = "TAGame.GameEvent_Soccar_TA:ReplicatedScoredOnTeam";
inline constexpr std::string_view kTeamGameScore = "TAGame.Team_Soccar_TA:GameScore";
inline constexpr std::string_view kTeamInfoScore = "Engine.TeamInfo:Score";
inline constexpr std::string_view kPlayerName = "Engine.PlayerReplicationInfo:PlayerName";
inline constexpr std::string_view kRigidBodyState = "TAGame.RBActor_TA:ReplicatedRBState";
inline constexpr std::string_view kExplosion = "TAGame.Ball_TA:ReplicatedExplosionData";
inline constexpr std::string_view kExplosionExtended = "TAGame.Ball_TA:ReplicatedExplosionDataExtended";
inline constexpr std::string_view kDriving = "TAGame.Vehicle_TA:bDriving";
inline constexpr std::string_view kSecondaryCamera = "TAGame.CameraSettingsActor_TA:bUsingSecondaryCamera";
inline constexpr std::string_view kBehindView = "TAGame.CameraSettingsActor_TA:bUsingBehindView";
// Derived attributes of boost components.
inline constexpr std::string_view kBoostEstimate = "TAGame.CarComponent_Boost_TA:ReplicatedBoostAmount";
inline constexpr std::string_view kBoostEstimateLast = "TAGame.CarComponent_Boost_TA:ReplicatedBoostAmount.Last";

// Role names of ActorNotFound.
inline constexpr std::string_view kRolePlayer = "ActorId";
inline constexpr std::string_view kRoleCar = "Car";
inline constexpr std::string_view kRoleTeam = "Team";
inline constexpr std::string_view kRoleCameraSettings = "Camera Settings";
inline constexpr std::string_view kRoleBoost = "Boost";
inline constexpr std::string_view kRoleJump = "Jump";
inline constexpr std::string_view kRoleDoubleJump = "Double Jump";
inline constexpr std::string_view kRoleDodge = "Dodge";
}  // namespace names

// Attribute names that only the frame input reads.
namespace input_names {
inline constexpr std::string_view kBallIgnoreSyncing = "TAGame.RBActor_TA:bIgnoreSyncing";
inline constexpr std::string_view kHandbrake = "TAGame.Vehicle_TA:bReplicatedHandbrake";
inline constexpr std::string_view kThrottle = "TAGame.Vehicle_TA:ReplicatedThrottle";
inline constexpr std::string_view kSteer = "TAGame.Vehicle_TA:ReplicatedSteer";
inline constexpr std::string_view kDodgeImpulse = "TAGame.CarComponent_Dodge_TA:DodgeImpulse";
inline constexpr std::string_view kDodgeTorque = "TAGame.CarComponent_Dodge_TA:DodgeTorque";
inline constexpr std::string_view kCameraPitch = "TAGame.CameraSettingsActor_TA:CameraPitch";
inline constexpr std::string_view kCameraYaw = "TAGame.CameraSettingsActor_TA:CameraYaw";
inline constexpr std::string_view kMatchAssists = "TAGame.PRI_TA:MatchAssists";
inline constexpr std::string_view kMatchGoals = "TAGame.PRI_TA:MatchGoals";
inline constexpr std::string_view kMatchSaves = "TAGame.PRI_TA:MatchSaves";
inline constexpr std::string_view kMatchScore = "TAGame.PRI_TA:MatchScore";
inline constexpr std::string_view kMatchShots = "TAGame.PRI_TA:MatchShots";
inline constexpr std::string_view kDemolishExtended = "TAGame.Car_TA:ReplicatedDemolishExtended";
inline constexpr std::string_view kDemolishGoalExplosion = "TAGame.Car_TA:ReplicatedDemolishGoalExplosion";
inline constexpr std::string_view kDemolishCustomFx = "TAGame.Car_TA:ReplicatedDemolish_CustomFX";
inline constexpr std::string_view kDemolish = "TAGame.Car_TA:ReplicatedDemolish";
}  // namespace input_names

// "trovine::Attribute::" + variant name: the expected_type of UnexpectedAttributeType.
namespace attribute_type {
inline constexpr std::string_view kBoolean = "trovine::Attribute::Boolean";
inline constexpr std::string_view kByte = "trovine::Attribute::Byte";
inline constexpr std::string_view kInt = "trovine::Attribute::Int";
inline constexpr std::string_view kFloat = "trovine::Attribute::Float";
inline constexpr std::string_view kString = "trovine::Attribute::String";
inline constexpr std::string_view kLocation = "trovine::Attribute::Location";
inline constexpr std::string_view kRigidBody = "trovine::Attribute::RigidBody";
inline constexpr std::string_view kActiveActor = "trovine::Attribute::ActiveActor";
inline constexpr std::string_view kCamSettings = "trovine::Attribute::CamSettings";
inline constexpr std::string_view kDemolishFx = "trovine::Attribute::DemolishFx";
inline constexpr std::string_view kDemolishExtended = "trovine::Attribute::DemolishExtended";
inline constexpr std::string_view kTeamLoadout = "trovine::Attribute::TeamLoadout";
inline constexpr std::string_view kUniqueId = "trovine::Attribute::UniqueId";
}  // namespace attribute_type

// What an object of the replay is to the processor, from its class chain.
enum class ObjectRole : std::uint8_t { Other, Car, BoostComponent, DodgeComponent, JumpComponent, DoubleJumpComponent };

// The error for a value of another variant than `expected_type`.
LumenTallyError unexpected_attribute_type(std::string_view expected_type, const AttributeValue& found);
LumenTallyError unexpected_attribute_type(std::string_view expected_type, const trovine::CompactAttribute& found);

// Orders (pad name, pickup value) keys by name, then value; a key whose name
// is a string_view finds an entry without building a string.
struct PadPickupLess {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const A& a, const B& b) const noexcept {
    const std::string_view a_name = a.first;
    const std::string_view b_name = b.first;
    return a_name < b_name || (a_name == b_name && a.second < b.second);
  }
};

// Where a live boost component's state and the attributes the boost
// step reads are stored (null while absent), as the step last looked them
// up, with the attribute count then: an actor's attributes are only ever
// added, so the same count means the same places.
struct BoostComponentSlot {
  ActorState* state = nullptr;
  std::size_t attribute_count = 0;
  const StoredAttribute* replicated_boost = nullptr;
  const StoredAttribute* boost_amount = nullptr;
  const StoredAttribute* active = nullptr;
  const StoredAttribute* unlimited_count = nullptr;
  const StoredAttribute* unlimited = nullptr;
  const StoredAttribute* recharge_rate = nullptr;
  const StoredAttribute* recharge_delay = nullptr;
};

// The boost step's slots and the frame they were taken at. `owner` is the
// actor map the pointers point into, so a copy of the processor never uses
// the slots of another.
struct BoostStepMemory {
  std::optional<std::uint64_t> frame;
  const void* owner = nullptr;
  std::vector<BoostComponentSlot> slots;
};

class FrameProcessor {
 public:
  // Builds the creation state from the replay (object tables, cached ids,
  // units, header match type); no frame is read. Use bootstrap_processor to
  // get a processor ready for the collection run.
  explicit FrameProcessor(const ParsedReplay& replay);

  // ---- 1. Replay and object tables (fixed at creation) ----
  const ParsedReplay* replay = nullptr;
  // Object name -> id; for a repeated name the highest index wins.
  TextMap<ObjectId> name_to_object_id;
  // The ids of the player-info objects ("TAGame.Default__PRI...", ending "_TA"), ascending.
  std::vector<ObjectId> player_object_ids;
  // Per object index: the name contains "VehiclePickup_Boost_TA".
  std::vector<bool> boost_pad_object_flags;

  // Per object index: car, car component or other.
  std::vector<ObjectRole> object_roles;
  // The car objects and the boost component objects, ascending.
  std::vector<ObjectId> car_object_ids;
  std::vector<ObjectId> boost_component_object_ids;

  // The ids of every attribute and object name the steps and readers use.
  ObjectIds ids;
  // Per object id, the steps that read the attribute (made from `ids`).
  AttributeMarks attribute_marks;

  // 1.0 and 1.0 for net version 5 and later, else 100.0 and 10.0.
  float position_scale = 1.0f;
  float velocity_scale = 1.0f;
  // No net version, or one below 7: rotations are packed angles.
  bool legacy_net_version = false;
  // Per actor, the frames that update "TAGame.RBActor_TA:ReplicatedRBState"
  // and the frames that spawn or delete it: the neighbour search of rigid-body
  // sampling. It never changes once built, so copies of the processor share
  // it; null (no frames, or dropped) makes every search walk the frames.
  std::shared_ptr<const AttributeUpdateIndex> rigid_body_updates;

  // ---- 2. Actor state ----
  ActorStateModel actor_state;

  // ---- 3. Links (kept by update_player_links) ----
  PlayerMap<ActorId> player_to_actor_id;       // player -> player-info actor
  ActorMap<ActorId> player_to_car;             // player-info actor -> car
  ActorMap<ActorId> player_to_team;            // player-info actor -> team actor
  ActorMap<ActorId> player_to_camera_actor;    // player-info actor -> camera-settings actor
  ActorMap<ActorId> camera_actor_to_player;    // camera-settings actor -> player-info actor
  ActorMap<ActorId> car_to_player;             // car -> player-info actor
  ActorMap<ActorId> car_to_boost;
  ActorMap<ActorId> car_to_jump;
  ActorMap<ActorId> car_to_double_jump;
  ActorMap<ActorId> car_to_dodge;
  ActorMap<TeamLoadout> player_loadouts;                   // player-info actor -> loadouts
  ActorMap<PlayerCameraSettings> player_camera_settings;   // player-info actor -> settings
  ActorMap<PlayerCameraSettings> camera_actor_settings;    // camera-settings actor -> settings
  ActorSet deleted_actor_ids;  // deleted and not yet handed to a new actor
  // Per player-info actor, what it was identified as. An entry outlives its
  // actor until the actor id is handed to a new actor, so that a player who
  // comes back on a new player-info actor is known again.
  ActorMap<PlayerInfoIdentity> player_info_identities;
  // Per player who came back on a new player-info actor, the counters its
  // earlier actors ended with: the new actor counts from 0 again, and a
  // player's counters are the sum over its stints.
  PlayerMap<ScoreboardCounterValues> earlier_stint_counters;
  std::vector<PlayerId> team_zero_players;
  std::vector<PlayerId> team_one_players;
  // The last frame whose link step placed the new players: the next frame
  // places again only when it changes what the placement reads.
  std::optional<std::uint64_t> placement_frame;

  // ---- 4. Ball and kickoff ----
  std::optional<ActorId> ball_actor_id;
  bool kickoff_phase = false;
  BoostStepMemory boost_step;

  // ---- 5. Match type ----
  MatchTypeInfo match_type_info;
  // The last frame whose step worked the match type out.
  std::optional<std::uint64_t> match_type_frame;

  // ---- 6./7. Event lists and updater memory of the later per-frame steps
  // (boost pads, touches, dodge refreshes, camera states, goals, player stat
  // events, demolitions); reset_processor empties them all. Each "all" list
  // holds every record of the replay so far, each current-frame list the
  // records of the current frame (emptied by its step at the start of the
  // frame). ----
  // Boost pads (boost_pads.hpp).
  std::vector<BoostPadEvent> boost_pad_events;
  std::vector<BoostPadEvent> current_frame_boost_pad_events;
  // (pad name, pickup value) -> replay time of the last recorded pickup.
  std::map<std::pair<std::string, std::uint8_t>, float, PadPickupLess> boost_pickup_last_times;
  // Pad name -> car locations seen at its recorded pickups, oldest first.
  TextMap<std::vector<trovine::Vector3f>> boost_pad_positions;
  // Pad name -> index of the standard pad it was identified as; never changed once set.
  TextMap<std::size_t> boost_pad_indices;
  // Hit-team touches and dodge refreshes (dodge_refresh.hpp).
  std::vector<TouchRecord> touch_events;
  std::vector<TouchRecord> current_frame_touch_events;
  // The player whose car's weld pickup holds the ball, as of the latest
  // frame that updated a weld: a change of holder is a touch.
  std::optional<PlayerId> weld_holder;
  std::vector<DodgeRefreshEvent> dodge_refresh_events;
  std::vector<DodgeRefreshEvent> current_frame_dodge_refresh_events;
  PlayerMap<std::int32_t> dodge_refresh_counters;
  // Camera and driving state (camera_state.hpp).
  PlayerMap<CameraFlags> camera_states;
  std::vector<CameraStateEvent> camera_state_events;
  CameraStepMemory camera_step;
  // Goals (goals.hpp).
  std::vector<GoalEvent> goal_events;
  std::vector<GoalEvent> current_frame_goal_events;
  // The explosion value of the last recorded goal.
  std::optional<AttributeValue> last_goal_signal;
  GoalSignalState goal_signals;
  // Shots, saves and assists (match_counters.hpp).
  std::vector<PlayerStatEvent> player_stat_events;
  std::vector<PlayerStatEvent> current_frame_player_stat_events;
  PlayerMap<PlayerStatCounters> player_stat_counters;
  // Demolitions (demolitions.hpp).
  std::vector<DemolitionRecord> demolition_events;
  std::vector<PendingDemolition> known_demolitions;
  // The cars and velocities of each record of demolition_events, in order.
  std::vector<DemolishParts> recorded_demolishes;
  // Car -> frame index of the state payload last recorded or found a repeat.
  ActorMap<std::uint64_t> demolition_state_frames;
  // The live wrecks: cars a demolition payload named as its victim, until
  // they are deleted. A wreck still sends its player link with the stream's
  // periodic resends, which must not take its player back from a new car.
  ActorSet wrecked_cars;
  DemolitionStepMemory demolition_step;
  // Bumped by every frame that may change the payloads the cars hold (it
  // spawns or deletes actors, or replicates a payload attribute) and by a
  // reset: while it stands, active_demolishes gives the same list.
  std::uint64_t demolish_payload_changes = 0;

  // ---- Object table ----
  // The name of an object id; null for an id outside the replay's objects.
  const std::string* object_name(ObjectId id) const noexcept;
  // Other for an id outside the replay's objects.
  ObjectRole object_role(ObjectId id) const noexcept;
  std::optional<ObjectId> find_object_id(std::string_view name) const noexcept;
  RigidBodyUnits rigid_body_units() const noexcept {
    return RigidBodyUnits{position_scale, velocity_scale, legacy_net_version};
  }

  // ---- Lookup primitives ----
  Result<ObjectId> get_object_id(std::string_view name) const;
  Result<const ActorState*> get_actor_state(ActorId id) const;
  Result<ActorState*> get_actor_state_mut(ActorId id);
  Result<const ActorState*> get_live_or_deleted_actor_state(ActorId id) const;
  Result<const StoredAttribute*> get_attribute_by_name(const AttributeTable& attributes,
                                                       std::string_view name) const;
  // The same with the name's id already looked up (absent: ObjectIdNotFound).
  Result<const StoredAttribute*> get_attribute_by_id(const AttributeTable& attributes,
                                                     std::optional<ObjectId> id, std::string_view name) const;
  Result<const trovine::ReplayFrame*> get_frame(std::uint64_t index) const;

  // ---- Role lookups ----
  Result<ActorId> get_player_actor_id(const PlayerId& player) const;
  Result<ActorId> get_car_actor_id(const PlayerId& player) const;
  // Called with a matching pair: car_to_boost with "Boost", and so on.
  Result<ActorId> get_car_component_actor_id(const PlayerId& player, const ActorMap<ActorId>& car_to_component,
                                             std::string_view component_name) const;
  Result<ActorId> get_camera_settings_actor_id(const PlayerId& player) const;
  Result<ActorId> get_team_actor_id(bool is_team_0) const;
  Result<ActorId> get_game_actor_id() const;
  // The same without an error: none when no game-event actor is found.
  std::optional<ActorId> find_game_actor_id() const noexcept;
  Result<std::string> get_player_team_name(const PlayerId& player) const;
  Result<bool> get_player_is_team_0(const PlayerId& player) const;

  // ---- Typed getters ----
  Result<std::int32_t> get_game_state_name_index() const;
  Result<std::int32_t> get_seconds_remaining() const;
  Result<std::uint8_t> get_scored_on_team() const;
  Result<std::int32_t> get_team_score(bool is_team_0) const;
  Result<std::uint8_t> get_component_active(ActorId component) const;
  Result<std::string> get_player_name(const PlayerId& player) const;
  Result<std::int32_t> get_player_int_attribute(const PlayerId& player, std::string_view attribute_name) const;
  Result<RigidBodySample> get_actor_rigid_body(ActorId actor) const;
  Result<float> get_player_boost_level(const PlayerId& player) const;
  // 53 for "Countdown", 67 for "PostGoalScored" and "ReplayPlayback"; any failure gives none.
  std::optional<std::uint8_t> get_game_state_code() const;

  // ---- Player and car queries ----
  Result<std::vector<ActorId>> player_actor_ids() const;
  // The live car actors, by car object (ascending) and then oldest first; a
  // replay without any car object has none.
  Result<std::vector<ActorId>> car_actor_ids() const;
  Result<std::vector<std::pair<ActorId, const ActorState*>>> car_actor_states() const;
  // Calls visit(ActorId, const ActorState&) for every live car, in the order
  // of car_actor_ids, without building a list; stops when visit returns true.
  template <class Visit>
  void visit_car_states(Visit&& visit) const;
  Result<PlayerId> find_player_id_by_actor(ActorId player_actor) const;
  Result<PlayerId> get_player_id_of_car(ActorId car) const;
  // The same without copying the id or building an error: a key of
  // player_to_actor_id (valid until the links change), or null.
  const PlayerId* find_player_by_actor(ActorId player_actor) const noexcept;
  const PlayerId* find_player_of_car(ActorId car) const noexcept;

  // ---- Rigid-body sampling ----
  RigidBody normalize_rigid_body(const RigidBody& body) const;
  // The actor's body at time t: the stored sample within the tolerance, else
  // interpolated towards the neighbouring update in the direction of t, else
  // (no such update before the actor is spawned or deleted again or the
  // frames end) extrapolated from the stored sample.
  Result<RigidBody> get_actor_rigid_body_at(ActorId actor, float target_time, float tolerance) const;
  Result<RigidBody> get_ball_rigid_body_at(float target_time, float tolerance) const;
  Result<RigidBody> extrapolate_rigid_body(const RigidBody& sample, std::uint64_t frame_index, float target_time) const;
};

template <class Visit>
void FrameProcessor::visit_car_states(Visit&& visit) const {
  for (ObjectId car_object : car_object_ids) {
    auto listed = actor_state.actor_ids_by_object.find(car_object);
    if (listed == actor_state.actor_ids_by_object.end()) continue;
    for (ActorId car : listed->second) {
      const ActorState* state = actor_state.actor_states.find(car);
      if (state != nullptr && visit(car, *state)) return;
    }
  }
}

// Orders players by the bytes of their debug text (stable).
void sort_player_ids_by_debug_text(std::vector<PlayerId>& players);
// Ascending signed order (stable).
void sort_object_ids(std::vector<ObjectId>& ids);

// The player's counter value with the counters of its earlier stints added
// (index as in ScoreboardCounterValues); absent when the current actor has
// none and there were no earlier stints.
std::optional<std::int32_t> with_earlier_stints(const FrameProcessor& processor, const PlayerId& player,
                                                std::size_t index, std::optional<std::int32_t> current);

// Inserts into the set; true when the id was already there.
bool player_id_set_insert(PlayerSet& set, PlayerId player);

// Runs the per-frame steps in their fixed order; the first failing step ends
// the frame with its error. `frame_index` is the frame's position in the
// replay's frame list; callers pass consecutive indices from 0.
Status process_frame(FrameProcessor& processor, const trovine::ReplayFrame& frame, std::uint64_t frame_index);

}  // namespace lumen_tally
