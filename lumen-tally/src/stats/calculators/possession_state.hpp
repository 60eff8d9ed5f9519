#pragma once
// The possession state: the one shared possession tracker, published by the
// "possession_state" node from each frame's touches. Two views of who has
// the ball:
//  - the possessing team and player: the opponent takes the ball over with a
//    second touch, an unanswered challenge leaves nobody in possession after
//    kPossessionChallengeSeconds, and a team that stops touching loses
//    possession after kPossessionLapseSeconds;
//  - possession segments: spans of live play owned by team zero, team one or
//    nobody, closed once it is known how they ended, with the span still open
//    as the active segment.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "stats/state_ids/possession_state.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

// The codes are fixed: readers index text tables with them.
enum class PossessionTeam : std::uint8_t {
  TeamZero = 0,
  TeamOne = 1,
  Neutral = 2,
};

// "team_zero", "team_one", "neutral" ("neutral" for a value outside the enumeration).
std::string_view possession_team_label(PossessionTeam team) noexcept;
constexpr PossessionTeam possession_team_of(bool is_team_0) noexcept {
  return is_team_0 ? PossessionTeam::TeamZero : PossessionTeam::TeamOne;
}

inline constexpr float kPossessionChallengeSeconds = 1.25f;
inline constexpr float kPossessionLapseSeconds = 3.0f;
// A segment ends when its team has not touched for more than this.
inline constexpr float kPossessionSegmentTimeoutSeconds = 3.0f;

// One closed span; end_time is always greater than start_time.
struct PossessionSegment {
  // The last recorded toucher of the owning team; absent for neutral spans.
  std::optional<trovine::PlayerId> player;
  std::uint64_t start_frame = 0;
  std::uint64_t end_frame = 0;
  float start_time = 0;
  float end_time = 0;
  PossessionTeam team = PossessionTeam::Neutral;
  friend bool operator==(const PossessionSegment&, const PossessionSegment&) = default;
};

// The span still open.
struct ActivePossessionSegment {
  std::optional<trovine::PlayerId> player;
  std::uint64_t start_frame = 0;
  float start_time = 0;
  PossessionTeam team = PossessionTeam::Neutral;
  friend bool operator==(const ActivePossessionSegment&, const ActivePossessionSegment&) = default;
};

struct PossessionState {
  // Spans closed during this frame, oldest first (at most two).
  std::vector<PossessionSegment> completed_segments;
  // Possessing player and team before this frame's touches (after the
  // time-outs), and after them.
  std::optional<trovine::PlayerId> previous_possessor;
  std::optional<trovine::PlayerId> current_possessor;
  // Absent only on frames that are not live play.
  std::optional<ActivePossessionSegment> active_segment;
  std::optional<bool> previous_team_is_team_0;
  std::optional<bool> current_team_is_team_0;
  friend bool operator==(const PossessionState&, const PossessionState&) = default;
};

}  // namespace lumen_tally
