#pragma once
// FrameReader: the attribute reads and actor chains of the processor, with no
// error built until a caller wants one.
//
// A read answers either its value or a ReadMiss: where its lookup chain
// stopped, with what the error of that step carries. The processor's typed
// getters and role lookups (queries.cpp) and the frame-input source turn a
// miss into its LumenTallyError; the frame-input builder, which drops every
// reason, only looks at the value. Every read thus follows one chain, so the
// builder's values are exactly those of the getters and the source.
//
// The property names' object ids are fixed per replay (ObjectIds, resolved
// once); everything else is read from the processor as it stands, so a reader
// and the links it resolved describe the current frame only.

#include <cstdint>
#include <optional>
#include <string_view>

#include "lumen_tally/error.hpp"
#include "lumen_tally/processor/car_hitbox.hpp"
#include "lumen_tally/processor/frame_processor.hpp"

namespace lumen_tally {

// Where a read stopped. Which fields count depends on the kind:
//   ActorNotFound: text (the role) and player; NoStateForActorId: actor;
//   ObjectIdNotFound, PropertyNotFoundInState, DerivedKeyValueNotFound: text
//   (the name); UnexpectedAttributeType: text (the expected type) and actual;
//   UnknownPlayerTeam, EmptyTeamName: player. `player` must outlive the miss.
struct ReadMiss {
  enum class Kind : std::uint8_t {
    NoGameActor,
    BallActorNotFound,
    ActorNotFound,
    NoStateForActorId,
    ObjectIdNotFound,
    PropertyNotFoundInState,
    DerivedKeyValueNotFound,
    UnexpectedAttributeType,
    UnknownPlayerTeam,
    EmptyTeamName,
  };
  Kind kind = Kind::NoGameActor;
  ActorId actor;
  std::string_view text;
  std::string_view actual;
  const PlayerId* player = nullptr;
};

// The error the miss stands for, made by make_lumen_tally_error.
LumenTallyError read_miss_error(const ReadMiss& miss);

template <class T>
struct Read {
  std::optional<T> value;
  ReadMiss miss;  // where it stopped, when value is absent

  Read(T v) : value(std::move(v)) {}  // NOLINT: a value is a successful read
  Read(ReadMiss m) : miss(m) {}       // NOLINT: a miss is a failed read
  explicit operator bool() const noexcept { return value.has_value(); }
};

// The read as a Result: its value, or the miss's error.
template <class T>
Result<T> read_result(Read<T> read) {
  if (read.value) return std::move(*read.value);
  return fail(read_miss_error(read.miss));
}

// One actor of a chain: its id when the link exists (else `miss` says which
// link of the chain is missing) and its live record when it has one.
struct ActorLink {
  std::optional<ActorId> id;
  const ActorState* state = nullptr;
  ReadMiss miss;
};

// A player's actors at the current frame.
struct PlayerActors {
  const PlayerId* player = nullptr;
  ActorLink info;  // the player-info actor
  ActorLink car;
  ActorLink boost;
  ActorLink jump;
  ActorLink double_jump;
  ActorLink dodge;
  ActorLink camera;
  ActorLink team;  // the team actor of the player-info actor
};

// The object ids of the property names the frame-input reads use.
class FrameReader {
 public:
  // Both must outlive the reader.
  FrameReader(const FrameProcessor& processor, const ObjectIds& ids) noexcept : p_(&processor), ids_(&ids) {}

  const FrameProcessor& processor() const noexcept { return *p_; }
  const ObjectIds& ids() const noexcept { return *ids_; }

  // ---- Actor ids (no state looked up) ----
  // The player's player-info actor: ActorNotFound ("ActorId").
  Read<ActorId> player_info_id(const PlayerId& player) const;
  // The actor `from` maps to: from's miss, else ActorNotFound (role, player).
  Read<ActorId> linked_id(const Read<ActorId>& from, const ActorMap<ActorId>& map, std::string_view role,
                          const PlayerId* player) const;
  // The team actor of the first player of the team's list: NoGameActor for an
  // empty list, ActorNotFound ("ActorId", then "Team").
  Read<ActorId> team_id(bool is_team_zero) const;

  // ---- Chains ----
  // The actor and its live record, if any.
  ActorLink actor(ActorId id) const;
  // The actor of a resolved id, or the id's miss.
  ActorLink link_of(const Read<ActorId>& id) const;
  ActorLink game_event() const;
  ActorLink ball() const;
  PlayerActors player(const PlayerId& player) const;
  // The team actor of the first player of the team's list.
  ActorLink team(bool is_team_zero) const;
  // The team actor of the player's player-info actor: info's miss, else
  // UnknownPlayerTeam.
  ActorLink player_team(const ActorLink& info, const PlayerId& player) const;

  // ---- Reads on a resolved actor: the link's miss, NoStateForActorId,
  // ObjectIdNotFound, PropertyNotFoundInState, UnexpectedAttributeType ----
  Read<bool> boolean(const ActorLink& actor, std::optional<ObjectId> id, std::string_view property) const;
  Read<std::uint8_t> byte(const ActorLink& actor, std::optional<ObjectId> id, std::string_view property) const;
  Read<std::int32_t> integer(const ActorLink& actor, std::optional<ObjectId> id, std::string_view property) const;
  Read<Vector3f> location(const ActorLink& actor, std::optional<ObjectId> id, std::string_view property) const;
  Read<std::string> text(const ActorLink& actor, std::optional<ObjectId> id, std::string_view property) const;
  // The stored attribute whatever its type (no UnexpectedAttributeType).
  Read<const StoredAttribute*> attribute(const ActorLink& actor, std::optional<ObjectId> id,
                                         std::string_view property) const;
  // The stored rigid body ("TAGame.RBActor_TA:ReplicatedRBState") and its frame.
  Read<RigidBodySample> rigid_body(const ActorLink& actor) const;
  // The boost step's estimate on a boost component (amount, or the replicated
  // amount it last saw): the link's miss, NoStateForActorId,
  // DerivedKeyValueNotFound.
  Read<float> boost_estimate(const ActorLink& boost) const;
  Read<float> boost_estimate_last(const ActorLink& boost) const;

  // ---- Composite reads ----
  Read<std::int32_t> seconds_remaining(const ActorLink& game) const;
  // The name of the player's team actor's object: ActorNotFound ("ActorId"),
  // UnknownPlayerTeam, NoStateForActorId, UnknownPlayerTeam.
  Read<std::string_view> team_name(const PlayerActors& actors) const;
  Read<bool> is_team_zero(const PlayerActors& actors) const;
  // The same from the player's team link (player_team).
  Read<std::string_view> team_name(const ActorLink& team, const PlayerId* player) const;
  Read<bool> is_team_zero(const ActorLink& team, const PlayerId* player) const;
  // The same for a player by id (player-info actor, then its team).
  Read<bool> player_is_team_zero(const PlayerId& player) const;
  // The phase of the game event's state name: 53 for "Countdown", 67 for
  // "PostGoalScored" and "ReplayPlayback"; never fails.
  std::optional<std::uint32_t> game_state_code(const ActorLink& game) const;
  // The same from the state name's index, when read.
  std::optional<std::uint32_t> game_state_code_of(std::optional<std::int32_t> index) const;
  CarHitbox hitbox(const PlayerActors& actors) const;

 private:
  template <class T>
  Read<const T*> stored(const ActorLink& actor, std::optional<ObjectId> id, std::string_view property,
                        std::string_view expected_type) const;
  ActorLink link(const ActorLink& from, const ActorMap<ActorId>& map, std::string_view role,
                 const PlayerId* player) const;

  const FrameProcessor* p_;
  const ObjectIds* ids_;
};

}  // namespace lumen_tally
