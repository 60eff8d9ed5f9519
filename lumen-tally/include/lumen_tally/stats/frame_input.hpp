#pragma once
// FrameInput: the one input the analysis graph receives at every frame, a
// snapshot of what the state nodes need about the frame, read out of the live
// frame processor through the frame-input questions (frame_input_source.hpp)
// after the frame's processor steps.
//
// Building it never fails: whatever the processor cannot tell is left absent
// (or false), and the reason is dropped.
//
// The calculators read the frame through its parts, each published by its own
// root node and defined in a header of its own under stats/frame_input/, so
// that a calculator declares, and compiles against, exactly the parts it
// reads:
//
//   "frame_info"            FrameInfo           frame_input/frame_info.hpp
//   "gameplay_state"        GameplayState       frame_input/gameplay_state.hpp
//   "ball_frame_state"      BallFrameState      frame_input/ball_frame_state.hpp
//   "player_frame_state"    PlayerFrameState    frame_input/player_frame_state.hpp
//   "player_control_state"  PlayerControlState  frame_input/player_control_state.hpp
//   "frame_events_state"    FrameEventsState    frame_events.hpp
//
// Each part reflects the current frame only and is replaced whole on every
// evaluation. The nodes are made by their default factories,
// make_provider_node<State>().

#include <cstdint>
#include <optional>
#include <vector>

#include "lumen_tally/processor/game_state_phase.hpp"
#include "lumen_tally/processor/attribute_records.hpp"
#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/processor/listed_players.hpp"
#include "lumen_tally/processor/player_slots.hpp"
#include "lumen_tally/processor/rigid_body_sampling.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "lumen_tally/stats/frame_input/player_control_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "lumen_tally/stats/state_ids/frame_input.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/frames.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

class FrameProcessor;
// The frame-input questions (frame_input_source.hpp).
class FrameInputSource;
class ProcessorInputSource;

// One player's car at the frame, and one player's controls: the records
// that the player_frame_state and player_control_state nodes publish.
using PlayerFrameInput = PlayerFrame;
using PlayerControls = PlayerControl;

// Decides live play for the frame when present (the builder never sets it).
struct LivePlayOverride {
  bool live = false;
  std::uint8_t kind = 0;
  friend bool operator==(const LivePlayOverride&, const LivePlayOverride&) = default;
};

struct FrameInput;

// What the builder that keeps an input from frame to frame
// (FrameInputBuilder) tells the input's readers: the roster generation, which
// moves whenever the processor's listed players (ids in list order), the ids
// of `players` in list order or the control map's entries (one added, erased
// or rehashed) changed since the build that set it. Two builds into the same
// input under one generation list the same players, place the same ids at the
// same positions and walk the same control entries in the same order.
// Generations come from next_roster_generation(), so none is ever given
// twice, whichever builder asks. A reader trusts the generation only of the
// input it was set in (`built_into`), not of a copy: a copied map may walk
// its entries in another order. An input made another way has none. Whoever
// changes a list outside the builder sets `generation` to 0. Bookkeeping, not
// content: inputs compare equal whatever their rosters.
struct FrameInputRoster {
  std::uint64_t generation = 0;
  const FrameInput* built_into = nullptr;
  friend bool operator==(const FrameInputRoster&, const FrameInputRoster&) noexcept { return true; }
};

struct FrameInput {
  // Team zero's players first, then team one's, in the processor's list
  // order; a player whose team cannot be told is left out.
  std::vector<PlayerFrameInput> players;
  FrameEventsState events;

  // The frame part (copied by the frame_info node).
  // The game clock in whole seconds.
  std::optional<std::int32_t> seconds_remaining;
  // The frame's index in the network stream, from 0.
  std::uint64_t frame_number = 0;
  // The frame's time in seconds as the replay stores it.
  float time = 0;
  // Seconds since the previous frame, as the caller passes it.
  float dt = 0;

  // The gameplay part (copied by the gameplay_state node).
  GameStatePhase game_state_phase;
  // The countdown before play resumes.
  std::optional<std::int32_t> game_state_time_remaining;
  // Present together or absent together.
  std::optional<std::int32_t> team_zero_score;
  std::optional<std::int32_t> team_one_score;
  std::uint64_t team_zero_player_count = 0;
  std::uint64_t team_one_player_count = 0;
  std::optional<bool> ball_has_been_hit;
  // From "TAGame.Ball_TA:HitTeamNum" and "TAGame.GameEvent_Soccar_TA:ReplicatedScoredOnTeam":
  // 0 true, 1 false, anything else absent.
  std::optional<bool> hit_team_is_zero;
  std::optional<bool> scored_on_team_is_zero;

  // The ball at the frame time.
  std::optional<trovine::RigidBody> ball;
  // Every listed player, those left out of `players` included. Look players
  // up by key: the map's order differs from run to run.
  PlayerMap<PlayerControls> player_controls;
  std::optional<LivePlayOverride> live_play_override;
  FrameInputRoster roster;
  // The roster generation a reader may trust: 0 unless the builder set it in
  // this very input.
  std::uint64_t roster_generation() const noexcept { return roster.built_into == this ? roster.generation : 0; }
  // Field by field; the control maps compare by content, whatever their order.
  friend bool operator==(const FrameInput&, const FrameInput&) = default;
};

// The frame's input. `dt` is taken as given; `events` is moved in unchanged.
FrameInput build_frame_input(const FrameProcessor& processor, std::uint64_t frame_number, float time, float dt,
                             FrameEventsState events);
// The same through a source that a caller keeps for the whole walk (which
// spares resolving the property names at every frame).
FrameInput build_frame_input(const ProcessorInputSource& source, std::uint64_t frame_number, float time, float dt,
                             FrameEventsState events);

// The same into an input kept from the previous frame, whose lists and map
// keep their storage (the steady state allocates nothing). input.events is
// left as the caller filled it.
void build_frame_input_into(FrameInput& input, const ProcessorInputSource& source, std::uint64_t frame_number,
                            float time, float dt);

// Builds the inputs of one walk, frame after frame, into one kept input. It
// keeps what stays put while the processor's links stand: the players' actor
// chains (PlayerSlots), the records of the attributes it reads, and where
// each player's controls sit in the input's map. The caller tells it of every
// frame the processor takes, the frames the analysis skips included; the
// inputs are then exactly those of build_frame_input_into. It gives each
// input its roster generation, moved on only when a list changed, which it
// tells from what it compares anyway when the links changed.
class FrameInputBuilder {
 public:
  void note_frame(const FrameProcessor& processor, const trovine::ReplayFrame& frame) {
    slots_.note_frame(processor, frame);
  }
  // As build_frame_input_into; `input` must be the same object at every call.
  void build_into(FrameInput& input, const ProcessorInputSource& source, std::uint64_t frame_number, float time,
                  float dt);
  // How often the players' chains were resolved so far. Links, not ids: most
  // resolutions find the same players, and only the roster generation tells
  // the readers whether they did.
  std::uint64_t resolutions() const noexcept { return slots_.generation(); }

 private:
  // The records read on one listed player's actors.
  struct PlayerRecords {
    AttributeRecords<5> info;  // goals, assists, saves, shots, score
    AttributeRecords<2> car;   // handbrake, rigid body
    AttributeRecords<1> boost;  // active
    AttributeRecords<2> dodge;  // active, torque
    AttributeRecords<1> double_jump;  // active
    RigidBodySampler car_body;
  };
  void reset_records(std::size_t players);

  PlayerSlots slots_;
  // The slots' generation that the records and control entries belong to.
  std::uint64_t generation_ = 0;
  // The processor's listed players when the slots were last resolved, and
  // the roster generation set by the last build: an input that still holds
  // it is the one built last, no list changed since.
  ListedPlayers listed_;
  std::uint64_t roster_ = 0;
  std::vector<PlayerRecords> players_;
  // Game event: seconds, state name, countdown, ball hit, scored-on team.
  AttributeRecords<5> game_;
  AttributeRecords<2> ball_;  // hit team, rigid body
  RigidBodySampler ball_body_;
  AttributeRecords<1> team_zero_;
  AttributeRecords<1> team_one_;
  // Per listed player, its value in the input's control map, and the map's
  // size after the last build.
  std::vector<PlayerControls*> controls_;
  std::size_t controls_size_ = 0;
  // How many players the last build placed.
  std::size_t placed_ = 0;
  // The game state's name index at the last build and the phase code it
  // names in that processor's replay (a name compared only when it changes).
  const FrameProcessor* state_code_for_ = nullptr;
  std::optional<std::int32_t> state_index_;
  std::optional<std::uint32_t> state_code_;
};

// (attacker, victim) players of every demolition payload the cars hold now, in
// car order; payloads whose cars do not both resolve to a player are left out.
std::vector<DemolitionPair> build_demolition_pairs(const FrameInputSource& source);
void build_demolition_pairs_into(std::vector<DemolitionPair>& pairs, const FrameInputSource& source);
// The pairs of the given payloads (the source's active_demolishes).
void demolition_pairs_into(std::vector<DemolitionPair>& pairs, const FrameInputSource& source,
                           std::span<const DemolishInfo> demolishes);

// The time step the collection run passes: the frame time minus the previous
// frame's, 0 when that is negative or not a number and for the first frame.
float frame_time_step(float time, std::optional<float> previous_time) noexcept;

}  // namespace lumen_tally
