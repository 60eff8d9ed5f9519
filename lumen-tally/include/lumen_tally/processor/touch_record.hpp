#pragma once
// TouchRecord: one ball touch or touch candidate. The processor's hit-team
// step fills only the frame, the time and the team of a replicated ball hit;
// the touch analysis fills the rest for the touches it confirms.

#include <cstdint>
#include <optional>

#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct TouchRecord {
  // Sequence number given when a touch is confirmed.
  std::optional<std::uint64_t> touch_id;
  // The toucher; absent when only the team is known.
  std::optional<trovine::PlayerId> player;
  std::optional<trovine::Vector3f> player_position;
  std::optional<float> contact_gap;
  std::optional<trovine::Vector3f> local_ball_position;
  std::optional<trovine::Vector3f> local_contact_point;
  std::optional<trovine::Vector3f> contact_point;
  std::uint64_t frame = 0;
  float time = 0.0f;
  bool is_team_0 = false;
  bool dodge_active = false;
  friend bool operator==(const TouchRecord&, const TouchRecord&) = default;
};

}  // namespace lumen_tally
