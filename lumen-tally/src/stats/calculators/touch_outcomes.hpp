#pragma once
// What the touch calculator follows after a touch: the records of the
// follow-ups that revise a touch event once its outcome shows (a dodge a
// moment after contact, the same player winning the ball again, a ball that
// flies on into the goal), and the ball movement credited to each touch.
//
// The follow-ups are part of the calculator's state (touch.hpp); the steps
// that run them are in touch_outcomes.cpp.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

// The ball's movement credited to one touch: the frames in which the
// toucher's side had the ball with this touch as the possessor's latest, or a
// fifty-fifty won by the toucher. Advance and retreat are measured along the
// possessing team's attacking direction (+y for team zero).
struct TouchBallMovement {
  std::uint64_t start_frame = 0;
  std::uint64_t end_frame = 0;
  float start_time = 0.0f;
  float end_time = 0.0f;
  float duration = 0.0f;
  float travel_distance = 0.0f;
  float advance_distance = 0.0f;
  float retreat_distance = 0.0f;
  // No further frame will be added.
  bool finalized = false;
  friend bool operator==(const TouchBallMovement&, const TouchBallMovement&) = default;
};

// A "no_dodge" touch whose player may still start a dodge within 0.25 s.
struct DodgeFollowup {
  trovine::PlayerId player;
  std::size_t event_index = 0;
  float touch_time = 0.0f;
  friend bool operator==(const DodgeFollowup&, const DodgeFollowup&) = default;
};

// Whether the toucher keeps the ball after a pass, clear, boom or plain touch.
struct PendingPossessionCheck {
  trovine::PlayerId player;
  std::size_t event_index = 0;
  float touch_time = 0.0f;
  // Seconds followed, and of those the seconds the car stayed near the ball
  // at a matching velocity.
  float elapsed = 0.0f;
  float controlled_time = 0.0f;
  // The largest car-to-ball distance seen.
  float max_distance = 0.0f;
  friend bool operator==(const PendingPossessionCheck&, const PendingPossessionCheck&) = default;
};

struct ShotBallSample {
  trovine::Vector3f position;
  trovine::Vector3f velocity;
  float time = 0.0f;
  friend bool operator==(const ShotBallSample&, const ShotBallSample&) = default;
};

// Whether the ball, once its flight after the touch has settled, heads into
// the goal that the toucher's team attacks.
struct PendingShotCheck {
  // The ball over the last 0.22 s, oldest first.
  std::vector<ShotBallSample> samples;
  std::size_t event_index = 0;
  float touch_time = 0.0f;
  bool is_team_0 = false;
  friend bool operator==(const PendingShotCheck&, const PendingShotCheck&) = default;
};

// One touch's movement still being measured.
struct InFlightItem {
  std::size_t event_index = 0;
  TouchBallMovement movement;
  friend bool operator==(const InFlightItem&, const InFlightItem&) = default;
};

// The movements still open (at most one in practice).
struct InFlightTracker {
  std::vector<InFlightItem> items;
  friend bool operator==(const InFlightTracker&, const InFlightTracker&) = default;
};

// The ball's travel summed over one fifty-fifty, credited to its winner when
// it resolves.
struct ContestTravel {
  bool active = false;
  // The contest's start_frame.
  std::uint64_t key = 0;
  float distance = 0.0f;
  float dy = 0.0f;
  friend bool operator==(const ContestTravel&, const ContestTravel&) = default;
};

// Seconds and distances of the follow-ups.
inline constexpr float kGoalUpgradeWindow = 10.0f;
inline constexpr float kStatEventUpgradeWindow = 0.75f;
inline constexpr float kDodgeFollowupWindow = 0.25f;
inline constexpr float kPossessionFollowupWindow = 1.25f;
inline constexpr float kPossessionAdvanceDistance = 900.0f;
inline constexpr float kPossessionNearDistance = 600.0f;
inline constexpr float kPossessionMatchedVelocity = 800.0f;
inline constexpr float kPossessionMinFollowed = 0.4f;
inline constexpr float kPossessionControlledShare = 0.7f;
inline constexpr float kShotFollowupWindow = 2.5f;
inline constexpr float kShotMinBallSpeed = 1000.0f;
inline constexpr float kShotSampleWindow = 0.22f;
inline constexpr float kShotSettleAfterTouch = 0.06f;
inline constexpr float kShotSampleBeforeNextTouch = 0.12f;
// More samples than 0.22 s can hold at any real frame rate; a replay whose
// time stands still keeps only the newest ones.
inline constexpr std::size_t kShotSampleCapacity = 256;

// Whether a ball at `position` moving at `velocity` flies into the goal mouth
// on the goal line y = goal_line within 2.5 s, at 1000 uu/s or faster.
bool ball_heads_into_goal_mouth(const trovine::Vector3f& position, const trovine::Vector3f& velocity,
                                float goal_line) noexcept;

}  // namespace lumen_tally
