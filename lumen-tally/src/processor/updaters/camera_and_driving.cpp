// Step 9 of every frame: each player's camera and driving flags, recorded
// when they change.

#include "lumen_tally/processor/camera_state.hpp"
#include "lumen_tally/processor/frame_processor.hpp"
#include "lumen_tally/processor/frame_reader.hpp"

namespace lumen_tally {

namespace {

// The live state of a linked actor, or null.
const ActorState* state_of(const FrameProcessor& p, const Read<ActorId>& actor) {
  if (!actor) return nullptr;
  return p.actor_state.actor_states.find(*actor.value);
}

// Absent means the flag is unknown: no linked actor, no attribute id in this replay, no stored
// value, or a value that is not a Boolean. A stored false is returned as false, so callers can
// tell "off" from "not known".
std::optional<bool> read_flag(const ActorState* state, const std::optional<ObjectId>& attribute) {
  if (state == nullptr || !attribute) return std::nullopt;
  auto stored = state->attributes.find(*attribute);
  if (stored == state->attributes.end()) return std::nullopt;
  const auto* flag = std::get_if<trovine::attr::Boolean>(&stored->second.value.variant());
  if (flag == nullptr) return std::nullopt;
  return flag->value;
}

CameraFlags read_flags(const FrameProcessor& p, const ObjectIds& ids, const PlayerId& player) {
  // The chains of get_camera_settings_actor_id and get_car_actor_id, with the
  // player-info actor and each linked actor's state looked up once and no
  // error built for a missing link.
  const FrameReader r(p, ids);
  const Read<ActorId> info = r.player_info_id(player);
  const ActorState* camera =
      state_of(p, r.linked_id(info, p.player_to_camera_actor, names::kRoleCameraSettings, &player));
  const ActorState* car = state_of(p, r.linked_id(info, p.player_to_car, names::kRoleCar, &player));
  return CameraFlags{read_flag(camera, ids.secondary_camera), read_flag(camera, ids.behind_view),
                     read_flag(car, ids.driving)};
}

// Compares the player's flags with the last recorded ones and appends an event only on a
// difference. The first readable set is recorded too, as the player's starting state.
void record_player(FrameProcessor& p, const ObjectIds& ids, const PlayerId& player, std::uint64_t frame_index) {
  CameraFlags flags = read_flags(p, ids, player);
  // The secondary camera flag gates the whole record. While it is unknown, the remembered flags
  // stay untouched and no event is made, even if the driving flag has changed.
  if (!flags.secondary_camera) return;
  auto known = p.camera_states.find(player);
  if (known != p.camera_states.end()) {
    if (known->second == flags) return;
    known->second = flags;
  } else {
    p.camera_states.emplace(player, flags);
  }
  p.camera_state_events.push_back(
      CameraStateEvent{player, frame_index, flags.secondary_camera, flags.behind_view, flags.driving});
}

}  // namespace

CameraFlags read_camera_flags(FrameProcessor& p, const PlayerId& player) {
  return read_flags(p, p.ids, player);
}

// Full pass over both teams, team zero first, which also fixes the order of events within a frame.
Status update_camera_and_driving(FrameProcessor& p, std::uint64_t frame_index) {
  const ObjectIds& ids = p.ids;
  for (const PlayerId& player : p.team_zero_players) record_player(p, ids, player, frame_index);
  for (const PlayerId& player : p.team_one_players) record_player(p, ids, player, frame_index);
  return {};
}

Status update_camera_and_driving(FrameProcessor& p, const trovine::ReplayFrame& frame, std::uint64_t frame_index,
                                 std::optional<std::uint8_t> update_marks) {
  CameraStepMemory& memory = p.camera_step;
  // The full pass may be skipped only if the step last ran on the frame just before: with 41
  // remembered, frame 42 can qualify but 43 cannot. Actors coming or going can change the links,
  // and a changed player count means someone has not been read yet, so either forces a pass, as
  // does a marked camera input.
  const bool unchanged = memory.frame && *memory.frame + 1 == frame_index && frame.deleted_actors.empty() &&
                         frame.new_actors.empty() && memory.team_zero_count == p.team_zero_players.size() &&
                         memory.team_one_count == p.team_one_players.size() &&
                         !p.attribute_marks.any_marked(update_marks, frame.updated_actors, kMarkCameraInputs);
  if (!unchanged) {
    if (Status s = update_camera_and_driving(p, frame_index); !s) return s;
    memory.team_zero_count = p.team_zero_players.size();
    memory.team_one_count = p.team_one_players.size();
  }
  // Stored on skipped frames as well, so that a run of unchanged frames stays consecutive and the
  // next one can be skipped too.
  memory.frame = frame_index;
  return {};
}

}  // namespace lumen_tally
