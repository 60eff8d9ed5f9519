#pragma once
// FrameInputSource: the questions the analysis asks the frame processor about
// the current frame, one operation each, in a fixed order (the order of the
// declarations below is the order of the table, 0 to 59).
//
// Most operations read one replicated attribute by its property name on one
// actor (the game event, the ball, a player's player-info actor, car, car
// component or camera-settings actor, or a team actor) and check its kind;
// the others hand out the replay metadata, the player lists, the processor's
// event lists and a few computed values. Every call looks its value up
// afresh; none changes the processor.
//
// A failed attribute read answers the first failure of its chain, tried in
// this order:
//   game event:  NoGameActor, NoStateForActorId, ObjectIdNotFound (property),
//                PropertyNotFoundInState (property), UnexpectedAttributeType;
//   ball:        BallActorNotFound, then as the game event from NoStateForActorId;
//   player-info: ActorNotFound ("ActorId"), then from NoStateForActorId;
//   car:         as player-info up to the actor, ActorNotFound ("Car"), then
//                from NoStateForActorId;
//   component:   as car up to the car, ActorNotFound ("Boost", "Jump",
//                "Double Jump" or "Dodge"), then from NoStateForActorId;
//   camera:      as player-info up to the actor, ActorNotFound ("Camera
//                Settings"), then from NoStateForActorId.
//
// List views and the players range borrow from the processor and are valid
// until the processor's next frame step; every other result is the caller's.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "lumen_tally/error.hpp"
#include "lumen_tally/processor/boost_pads.hpp"
#include "lumen_tally/processor/camera_state.hpp"
#include "lumen_tally/processor/car_hitbox.hpp"
#include "lumen_tally/processor/demolitions.hpp"
#include "lumen_tally/processor/dodge_refresh.hpp"
#include "lumen_tally/processor/frame_processor.hpp"
#include "lumen_tally/processor/frame_reader.hpp"
#include "lumen_tally/processor/game_state_phase.hpp"
#include "lumen_tally/processor/goals.hpp"
#include "lumen_tally/processor/match_counters.hpp"
#include "lumen_tally/processor/match_type.hpp"
#include "lumen_tally/processor/replay_meta.hpp"
#include "lumen_tally/processor/touch_record.hpp"

namespace lumen_tally {

struct TeamPlayerCounts {
  std::uint64_t team_zero = 0;
  std::uint64_t team_one = 0;
  friend bool operator==(const TeamPlayerCounts&, const TeamPlayerCounts&) = default;
};

struct TeamScorePair {
  std::int32_t team_zero = 0;
  std::int32_t team_one = 0;
  friend bool operator==(const TeamScorePair&, const TeamScorePair&) = default;
};

// The attacker's and the victim's car of a demolition payload.
struct DemolishCars {
  ActorId attacker;
  ActorId victim;
};
DemolishCars demolish_cars(const DemolishInfo& demolish) noexcept;

// Team zero's players, then team one's, each list in its stored order.
class PlayerIdRange {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = PlayerId;
    using difference_type = std::ptrdiff_t;
    using pointer = const PlayerId*;
    using reference = const PlayerId&;

    iterator() = default;
    iterator(const PlayerIdRange* range, std::size_t position) : range_(range), position_(position) {}
    reference operator*() const { return (*range_)[position_]; }
    pointer operator->() const { return &(*range_)[position_]; }
    iterator& operator++() {
      ++position_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++position_;
      return before;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.position_ == b.position_; }

   private:
    const PlayerIdRange* range_ = nullptr;
    std::size_t position_ = 0;
  };

  PlayerIdRange(std::span<const PlayerId> first, std::span<const PlayerId> second) : first_(first), second_(second) {}
  std::size_t size() const noexcept { return first_.size() + second_.size(); }
  bool empty() const noexcept { return size() == 0; }
  const PlayerId& operator[](std::size_t i) const { return i < first_.size() ? first_[i] : second_[i - first_.size()]; }
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size()); }

 private:
  std::span<const PlayerId> first_;
  std::span<const PlayerId> second_;
};

class FrameInputSource {
 public:
  virtual ~FrameInputSource() = default;

  // 0: the replay metadata (build_replay_meta).
  virtual Result<ReplayMeta> replay_meta() const = 0;
  // 1: a copy of the processor's match type.
  virtual MatchTypeInfo match_type_info() const = 0;
  // 2: players in both team lists (a player listed twice counts twice).
  virtual std::uint64_t player_count() const = 0;
  // 3: team zero's list, then team one's.
  virtual PlayerIdRange players() const = 0;
  // 4: distinct players by the last character of their team's object name
  // ("0" or "1"; others are not counted). Lookups that fail count nothing.
  virtual TeamPlayerCounts team_player_counts() const = 0;
  // 5: "TAGame.GameEvent_Soccar_TA:SecondsRemaining" (Int). ObjectIdNotFound
  // comes first, before the game event is looked for.
  virtual Result<std::int32_t> seconds_remaining() const = 0;
  // 6: "TAGame.GameEvent_TA:ReplicatedStateName" (Int), an index into the replay's names.
  virtual Result<std::int32_t> replicated_state_name() const = 0;
  // 7: the phase of the state name; never fails.
  virtual GameStatePhase game_state_phase() const = 0;
  // 8: "TAGame.GameEvent_TA:ReplicatedGameStateTimeRemaining" (Int).
  virtual Result<std::int32_t> game_state_time_remaining() const = 0;
  // 9: "TAGame.GameEvent_Soccar_TA:bBallHasBeenHit" (Boolean).
  virtual Result<bool> ball_has_been_hit() const = 0;
  // 10: the ball's "TAGame.RBActor_TA:bIgnoreSyncing" (Boolean).
  virtual Result<bool> ball_ignore_syncing() const = 0;
  // 11: "TAGame.Team_Soccar_TA:GameScore" (Int) of each team's actor (the team
  // of the first player of its list; an empty list: NoGameActor). Team zero is
  // read first; the first failure is the answer.
  virtual Result<TeamScorePair> team_scores() const = 0;
  // 12: the ball's "TAGame.Ball_TA:HitTeamNum" (Byte).
  virtual Result<std::uint8_t> ball_hit_team_num() const = 0;
  // 13: "TAGame.GameEvent_Soccar_TA:ReplicatedScoredOnTeam" (Byte).
  virtual Result<std::uint8_t> scored_on_team() const = 0;
  // 14: the ball's "TAGame.RBActor_TA:ReplicatedRBState", in current units.
  virtual Result<RigidBody> ball_rigid_body() const = 0;
  // 15: as 14, extrapolated from its update's frame time to `time`; then
  // NoNetworkFrames or FrameIndexOutOfBounds from the frame lookup.
  virtual Result<RigidBody> ball_rigid_body_at(float time) const = 0;
  // 16: as 14, interpolated towards the neighbouring update at `time` (the
  // stored value when within `tolerance` of its frame's time).
  virtual Result<RigidBody> ball_rigid_body_interpolated(float time, float tolerance) const = 0;
  // 17 to 19: the player's car, as 14 to 16.
  virtual Result<RigidBody> player_rigid_body(const PlayerId& player) const = 0;
  virtual Result<RigidBody> player_rigid_body_at(const PlayerId& player, float time) const = 0;
  virtual Result<RigidBody> player_rigid_body_interpolated(const PlayerId& player, float time,
                                                           float tolerance) const = 0;
  // 20: "Engine.PlayerReplicationInfo:PlayerName" (String).
  virtual Result<std::string> player_name(const PlayerId& player) const = 0;
  // 21: the box of the player's car body (loadout body id, else the header's
  // body name); Octane's when the body is not known. Never fails.
  virtual CarHitbox player_hitbox(const PlayerId& player) const = 0;
  // 22: the object name of the player's team actor: ActorNotFound ("ActorId"),
  // UnknownPlayerTeam, NoStateForActorId.
  virtual Result<std::string> player_team_name(const PlayerId& player) const = 0;
  // 23: whether that name ends in "0"; EmptyTeamName for an empty name.
  virtual Result<bool> player_is_team_zero(const PlayerId& player) const = 0;
  // 24: the player bound to the car's player-info actor; NoMatchingPlayerId
  // with the car (no player-info link) or the player-info actor (no player).
  virtual Result<PlayerId> player_of_car(ActorId car) const = 0;
  // 25: the boost component's estimated amount (0 to 255): component chain up
  // to its actor record, then DerivedKeyValueNotFound, UnexpectedAttributeType.
  virtual Result<float> boost_amount(const PlayerId& player) const = 0;
  // 26: the last replicated boost byte (0 to 255), as 25.
  virtual Result<float> last_boost_amount(const PlayerId& player) const = 0;
  // 27: 25 as a percentage (0 to 100).
  virtual Result<float> boost_percentage(const PlayerId& player) const = 0;
  // 28 to 31: "TAGame.CarComponent_TA:ReplicatedActive" (Byte) of the boost,
  // jump, double-jump and dodge components.
  virtual Result<std::uint8_t> boost_active(const PlayerId& player) const = 0;
  virtual Result<std::uint8_t> jump_active(const PlayerId& player) const = 0;
  virtual Result<std::uint8_t> double_jump_active(const PlayerId& player) const = 0;
  virtual Result<std::uint8_t> dodge_active(const PlayerId& player) const = 0;
  // 32 to 34: the car's "TAGame.Vehicle_TA:bReplicatedHandbrake" (Boolean),
  // "TAGame.Vehicle_TA:ReplicatedThrottle" and "TAGame.Vehicle_TA:ReplicatedSteer" (Byte).
  virtual Result<bool> handbrake(const PlayerId& player) const = 0;
  virtual Result<std::uint8_t> throttle(const PlayerId& player) const = 0;
  virtual Result<std::uint8_t> steer(const PlayerId& player) const = 0;
  // 35, 36: the dodge component's "TAGame.CarComponent_Dodge_TA:DodgeImpulse"
  // and "TAGame.CarComponent_Dodge_TA:DodgeTorque" (Location).
  virtual Result<Vector3f> dodge_impulse(const PlayerId& player) const = 0;
  virtual Result<Vector3f> dodge_torque(const PlayerId& player) const = 0;
  // 37, 38: the camera-settings actor's "TAGame.CameraSettingsActor_TA:CameraPitch"
  // and "TAGame.CameraSettingsActor_TA:CameraYaw" (Byte).
  virtual Result<std::uint8_t> camera_pitch(const PlayerId& player) const = 0;
  virtual Result<std::uint8_t> camera_yaw(const PlayerId& player) const = 0;
  // 39 to 43: the player-info actor's "TAGame.PRI_TA:MatchAssists", MatchGoals,
  // MatchSaves, MatchScore and MatchShots (Int).
  virtual Result<std::int32_t> match_assists(const PlayerId& player) const = 0;
  virtual Result<std::int32_t> match_goals(const PlayerId& player) const = 0;
  virtual Result<std::int32_t> match_saves(const PlayerId& player) const = 0;
  virtual Result<std::int32_t> match_score(const PlayerId& player) const = 0;
  virtual Result<std::int32_t> match_shots(const PlayerId& player) const = 0;
  // 44: the demolition payload every car holds now, in the form the processor
  // has detected (none before it knows the form), in car creation order.
  // Fails only with ObjectIdNotFound ("Archetypes.Car.Car_Default").
  virtual Result<std::vector<DemolishInfo>> active_demolishes() const = 0;
  // A mark of what active_demolishes answers: while a source gives the same
  // mark, it gives the same list. None where the source cannot tell.
  virtual std::optional<DemolishPayloadMark> demolish_payload_mark() const { return std::nullopt; }
  // 45 to 48: every record of the walk so far.
  virtual std::span<const DemolitionRecord> demolition_records() const = 0;
  virtual std::span<const BoostPadEvent> boost_pad_records() const = 0;
  virtual std::span<const TouchRecord> touch_records() const = 0;
  virtual std::span<const DodgeRefreshEvent> dodge_refresh_records() const = 0;
  // 49: whether the replay has the object "TAGame.Car_TA:DodgesRefreshedCounter".
  virtual bool has_dodge_refresh_counter() const = 0;
  // 50 to 52: every record of the walk so far.
  virtual std::span<const CameraStateEvent> camera_driving_records() const = 0;
  virtual std::span<const PlayerStatEvent> player_event_records() const = 0;
  virtual std::span<const GoalEvent> goal_records() const = 0;
  // 53: demolitions have no current-frame list: always empty.
  virtual std::span<const DemolitionRecord> frame_demolition_records() const = 0;
  // 54: always empty.
  virtual std::span<const DemolitionRecord> empty_event_records() const = 0;
  // 55 to 59: the current frame's records.
  virtual std::span<const BoostPadEvent> frame_boost_pad_records() const = 0;
  virtual std::span<const TouchRecord> frame_touch_records() const = 0;
  virtual std::span<const DodgeRefreshEvent> frame_dodge_refresh_records() const = 0;
  virtual std::span<const PlayerStatEvent> frame_player_event_records() const = 0;
  virtual std::span<const GoalEvent> frame_goal_records() const = 0;
};

// The frame processor's answers. Holds a reference; the processor must
// outlive it. The object ids of the property names it reads are resolved when
// it is made (they are fixed per replay); everything else is looked up afresh
// by every call, so one source serves a whole walk.
class ProcessorInputSource : public FrameInputSource {
 public:
  explicit ProcessorInputSource(const FrameProcessor& processor)
      : p_(&processor), ids_(processor.ids) {}
  const FrameProcessor& processor() const noexcept { return *p_; }
  const ObjectIds& ids() const noexcept { return ids_; }
  // The reads behind the operations, for callers that want the values without the errors.
  FrameReader reader() const noexcept { return FrameReader(*p_, ids_); }

  Result<ReplayMeta> replay_meta() const override;
  MatchTypeInfo match_type_info() const override;
  std::uint64_t player_count() const override;
  PlayerIdRange players() const override;
  TeamPlayerCounts team_player_counts() const override;
  Result<std::int32_t> seconds_remaining() const override;
  Result<std::int32_t> replicated_state_name() const override;
  GameStatePhase game_state_phase() const override;
  Result<std::int32_t> game_state_time_remaining() const override;
  Result<bool> ball_has_been_hit() const override;
  Result<bool> ball_ignore_syncing() const override;
  Result<TeamScorePair> team_scores() const override;
  Result<std::uint8_t> ball_hit_team_num() const override;
  Result<std::uint8_t> scored_on_team() const override;
  Result<RigidBody> ball_rigid_body() const override;
  Result<RigidBody> ball_rigid_body_at(float time) const override;
  Result<RigidBody> ball_rigid_body_interpolated(float time, float tolerance) const override;
  Result<RigidBody> player_rigid_body(const PlayerId& player) const override;
  Result<RigidBody> player_rigid_body_at(const PlayerId& player, float time) const override;
  Result<RigidBody> player_rigid_body_interpolated(const PlayerId& player, float time, float tolerance) const override;
  Result<std::string> player_name(const PlayerId& player) const override;
  CarHitbox player_hitbox(const PlayerId& player) const override;
  Result<std::string> player_team_name(const PlayerId& player) const override;
  Result<bool> player_is_team_zero(const PlayerId& player) const override;
  Result<PlayerId> player_of_car(ActorId car) const override;
  Result<float> boost_amount(const PlayerId& player) const override;
  Result<float> last_boost_amount(const PlayerId& player) const override;
  Result<float> boost_percentage(const PlayerId& player) const override;
  Result<std::uint8_t> boost_active(const PlayerId& player) const override;
  Result<std::uint8_t> jump_active(const PlayerId& player) const override;
  Result<std::uint8_t> double_jump_active(const PlayerId& player) const override;
  Result<std::uint8_t> dodge_active(const PlayerId& player) const override;
  Result<bool> handbrake(const PlayerId& player) const override;
  Result<std::uint8_t> throttle(const PlayerId& player) const override;
  Result<std::uint8_t> steer(const PlayerId& player) const override;
  Result<Vector3f> dodge_impulse(const PlayerId& player) const override;
  Result<Vector3f> dodge_torque(const PlayerId& player) const override;
  Result<std::uint8_t> camera_pitch(const PlayerId& player) const override;
  Result<std::uint8_t> camera_yaw(const PlayerId& player) const override;
  Result<std::int32_t> match_assists(const PlayerId& player) const override;
  Result<std::int32_t> match_goals(const PlayerId& player) const override;
  Result<std::int32_t> match_saves(const PlayerId& player) const override;
  Result<std::int32_t> match_score(const PlayerId& player) const override;
  Result<std::int32_t> match_shots(const PlayerId& player) const override;
  Result<std::vector<DemolishInfo>> active_demolishes() const override;
  std::optional<DemolishPayloadMark> demolish_payload_mark() const override {
    return DemolishPayloadMark{p_, p_->demolish_payload_changes};
  }
  std::span<const DemolitionRecord> demolition_records() const override;
  std::span<const BoostPadEvent> boost_pad_records() const override;
  std::span<const TouchRecord> touch_records() const override;
  std::span<const DodgeRefreshEvent> dodge_refresh_records() const override;
  bool has_dodge_refresh_counter() const override;
  std::span<const CameraStateEvent> camera_driving_records() const override;
  std::span<const PlayerStatEvent> player_event_records() const override;
  std::span<const GoalEvent> goal_records() const override;
  std::span<const DemolitionRecord> frame_demolition_records() const override;
  std::span<const DemolitionRecord> empty_event_records() const override;
  std::span<const BoostPadEvent> frame_boost_pad_records() const override;
  std::span<const TouchRecord> frame_touch_records() const override;
  std::span<const DodgeRefreshEvent> frame_dodge_refresh_records() const override;
  std::span<const PlayerStatEvent> frame_player_event_records() const override;
  std::span<const GoalEvent> frame_goal_records() const override;

 private:
  const FrameProcessor* p_;
  // The processor's id table (it never changes after creation).
  const ObjectIds& ids_;
};

// Property names read only by these operations.

}  // namespace lumen_tally
