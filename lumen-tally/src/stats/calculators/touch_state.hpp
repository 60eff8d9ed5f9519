#pragma once
// The touch state: which players touched the ball in this frame, decided by
// the "touch_state" node from the ball leaving free flight near a car, the
// replay's team-only hit records and flip refreshes. Every touch-based
// statistic reads it.
//
// TouchRecord (lumen_tally/processor/touch_record.hpp) is the record of one
// touch or touch candidate; the node fills every field of the touches it
// confirms, touch_id included.

#include <cstdint>
#include <optional>
#include <vector>

#include "lumen_tally/processor/touch_record.hpp"
#include "stats/state_ids/touch_state.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct TouchState {
  // The latest confirmed touch since play last stopped; kept across frames
  // without touches and cleared while play is stopped.
  std::optional<TouchRecord> last_touch;
  // The touches confirmed in this frame in chronological touch order
  // (touch_geometry.hpp), with consecutive touch ids.
  std::vector<TouchRecord> touches;
  // last_touch's player and team; absent without a last touch.
  std::optional<trovine::PlayerId> last_touch_player;
  std::optional<bool> last_touch_team_is_team_0;
  friend bool operator==(const TouchState&, const TouchState&) = default;
};

// A touch confirmed in one of the last frames, remembered so that a car of
// the other team touching right after is credited as a contested follow-up.
struct TouchMark {
  std::uint64_t frame = 0;
  float time = 0;
  bool is_team_0 = false;
  friend bool operator==(const TouchMark&, const TouchMark&) = default;
};

// The thresholds that decide a touch.
inline constexpr float kTouchCloseGap = 5.0f;              // uu: a weak deflection is credited up to this gap
inline constexpr float kTouchReachGap = 25.0f;             // uu: a strong deflection, hit records, refreshes
inline constexpr float kTouchKickoffHitReachGap = 150.0f;  // uu: the kickoff's first hit record
inline constexpr float kTouchWeakPositionError = 25.0f;    // uu off the free-flight position
inline constexpr float kTouchWeakVelocityChange = 15.0f;   // uu/s off the free-flight velocity
inline constexpr float kTouchStrongPositionError = 500.0f;
inline constexpr float kTouchStrongVelocityChange = 1000.0f;
inline constexpr float kTouchCloseKeyMargin = 5.0f;        // candidates within best key + this are all credited
inline constexpr std::uint64_t kTouchCandidateFrames = 5;  // a pending candidate lives this many frames
inline constexpr std::uint64_t kTouchMarkFrames = 4;       // a mark answers follow-ups this many frames later
inline constexpr float kTouchFollowUpSeconds = 0.2f;
inline constexpr float kTouchDebounceSeconds = 0.25f;
// A contact hidden in a gap between ball samples: the samples at least this
// far apart, or the new flight, traced back, meeting the old one at least
// this long before its sample...
inline constexpr float kTouchHiddenContactMinSeconds = 0.3f;
// ...and within this long (both flights are searched this far), ...
inline constexpr float kTouchHiddenContactSearchSeconds = 1.5f;
// ...the two passing within this distance of each other, ...
inline constexpr float kTouchHiddenContactPathMiss = 150.0f;
// ...after a velocity change at least this large (uu/s, gravity aside); the
// car whose path since the previous frame passes nearest the meeting point,
// its centre within this reach of the ball's, made the contact.
inline constexpr float kTouchHiddenContactMinVelocityChange = 300.0f;
inline constexpr float kTouchHiddenContactReach = 250.0f;
// A hit record of the other team while a car holds the ball (no ball sample
// since that car's touch) goes to the team's car nearest the holder's, its
// centre within this of the holder's (uu): the ball's radius, a car's half
// length and the ball's seat ahead of the holder's centre, with the slack of
// sparse car samples.
inline constexpr float kTouchHeldBallReach = 300.0f;
// A strong deflection in open air with no car within kTouchReachGap, and no
// hit record (the game sends none when the hitting team is the one it already
// names) or one naming a team: sparse car samples can leave the hitter this
// far off the ball. It goes to the one car (of the record's team) within
// this gap whose side of the ball the change pushes away from, ...
inline constexpr float kTouchOpenAirReachGap = 75.0f;
// ...the change pointing from the car to the ball at least this closely
// (cosine), ...
inline constexpr float kTouchOpenAirMinAlignment = 0.7f;
// ...with the ball's centre, at both samples, clear of the floor, walls,
// ceiling and corner planes by this plus the farthest it could travel between
// them, so no bounce explains it.
inline constexpr float kTouchOpenAirSurfaceSlack = 10.0f;

// Whether a ball centre lies clear of every arena surface by `clearance`.
bool ball_clear_of_arena_surfaces(const trovine::Vector3f& ball, float clearance) noexcept;

// Where the ball was hit inside a gap between its samples: the point at
// which its flight from `before` and its flight to `after` meet, both
// searched kTouchHiddenContactSearchSeconds, under gravity and above the
// floor. Nothing when they do not meet, when the velocity hardly changed, or
// when the samples lie less than kTouchHiddenContactMinSeconds apart
// (gap_seconds) and the flights meet less than that before `after`: a
// contact the samples would show.
std::optional<trovine::Vector3f> hidden_contact_point(const trovine::RigidBody& before,
                                                      const trovine::RigidBody& after, float gap_seconds) noexcept;

}  // namespace lumen_tally
