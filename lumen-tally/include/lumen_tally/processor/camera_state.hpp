#pragma once
// Camera and driving state: for every player of the team lists, the secondary
// camera and behind-view flags of the camera settings actor and the driving
// flag of the car, recorded whenever the three change.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "lumen_tally/error.hpp"
#include "trovine/frames.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

class FrameProcessor;

// The three flags, each absent when it cannot be read.
struct CameraFlags {
  std::optional<bool> secondary_camera;
  std::optional<bool> behind_view;
  std::optional<bool> driving;
  friend bool operator==(const CameraFlags&, const CameraFlags&) = default;
};

struct CameraStateEvent {
  trovine::PlayerId player;
  std::uint64_t frame = 0;
  // Present in every recorded event.
  std::optional<bool> secondary_camera;
  std::optional<bool> behind_view;
  std::optional<bool> driving;
  friend bool operator==(const CameraStateEvent&, const CameraStateEvent&) = default;
};

// Team 0 players first, then team 1, each in list order. A player whose
// secondary-camera flag cannot be read is skipped. Never fails. There is no
// current-frame list: the frame's events are the tail of camera_state_events
// with this frame index.
Status update_camera_and_driving(FrameProcessor& processor, std::uint64_t frame_index);

// What the step of the collection run keeps between frames: the last frame
// it answered and the team list sizes then.
struct CameraStepMemory {
  std::optional<std::uint64_t> frame;
  std::size_t team_zero_count = 0;
  std::size_t team_one_count = 0;
};

// The same as a step of process_frame. The flags only change with spawns,
// deletions, the team lists and the updates of the attributes marked as
// camera inputs; a frame right after the last one answered that has none of
// those gives every player the flags already recorded, so nothing is read.
// `update_marks` as for update_hit_team_touches (dodge_refresh.hpp).
Status update_camera_and_driving(FrameProcessor& processor, const trovine::ReplayFrame& frame,
                                 std::uint64_t frame_index, std::optional<std::uint8_t> update_marks = std::nullopt);

// The flags of the player as the step reads them.
CameraFlags read_camera_flags(FrameProcessor& processor, const trovine::PlayerId& player);

}  // namespace lumen_tally
