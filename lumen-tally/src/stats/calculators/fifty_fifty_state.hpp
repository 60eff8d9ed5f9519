#pragma once
// The fifty-fifty state: contests in which players of both teams touch the
// ball at (almost) the same moment, detected by the "fifty_fifty_state" node.
// A contest opens on a frame with touches of both teams, or when one team's
// touch is answered by the other team within kFiftyFiftyAnswerSeconds; it is
// kept alive while touches continue and resolved once the ball has clearly
// left towards one side, once a team is in possession, or after a maximum
// wait.

#include <cstdint>
#include <optional>
#include <vector>

#include "stats/state_ids/fifty_fifty_state.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

inline constexpr float kFiftyFiftyAnswerSeconds = 0.2f;      // answer window, and the continuation window
inline constexpr float kFiftyFiftyResolveSeconds = 0.35f;    // no resolution before this after the last contact
inline constexpr float kFiftyFiftyMaxWaitSeconds = 1.25f;    // resolved neutral after this
inline constexpr float kFiftyFiftyDecisiveDistance = 180.0f;  // uu past the midpoint along the normal
inline constexpr float kFiftyFiftyDecisiveSpeed = 220.0f;     // uu/s along the normal

// One contest; the same record serves the active contest and resolved ones.
// Fields in the order of its JSON form.
struct FiftyFiftyEvent {
  // The frame that opened the contest; across two frames, the earlier touch.
  float start_time = 0;
  std::uint64_t start_frame = 0;
  // While active: the last contact that kept the contest alive; once
  // resolved: the frame of resolution.
  float resolve_time = 0;
  std::uint64_t resolve_frame = 0;
  bool is_kickoff = false;
  std::optional<trovine::PlayerId> team_zero_player;
  std::optional<trovine::PlayerId> team_one_player;
  std::optional<float> team_zero_touch_time;
  std::optional<std::uint64_t> team_zero_touch_frame;
  bool team_zero_dodge_contact = false;
  std::optional<float> team_one_touch_time;
  std::optional<std::uint64_t> team_one_touch_frame;
  bool team_one_dodge_contact = false;
  trovine::Vector3f team_zero_position;
  trovine::Vector3f team_one_position;
  trovine::Vector3f midpoint;
  // Horizontal unit vector from team zero's player to team one's; (0, 1, 0)
  // when the two stand at the same horizontal place.
  trovine::Vector3f plane_normal;
  // true: team zero won (the ball went to team one's side); absent: no winner.
  std::optional<bool> winning_team_is_team_0;
  // The possessing team in the frame of resolution.
  std::optional<bool> possession_team_is_team_0;
  friend bool operator==(const FiftyFiftyEvent&, const FiftyFiftyEvent&) = default;
};

struct FiftyFiftyState {
  std::optional<FiftyFiftyEvent> active_contest;
  // Kept across frames and stoppages.
  std::optional<FiftyFiftyEvent> last_resolved;
  // At most one.
  std::vector<FiftyFiftyEvent> resolved_this_frame;
  friend bool operator==(const FiftyFiftyState&, const FiftyFiftyState&) = default;
};

}  // namespace lumen_tally
