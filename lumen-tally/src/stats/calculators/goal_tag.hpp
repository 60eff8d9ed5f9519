#pragma once
// GoalTag: one tag on one goal (aerial goal, flick goal, ...) with the facts
// that justify it. The goal-tag calculators make them; the goal records of the
// match statistics carry a list of them (empty there: the goal-context node
// attaches tags to its own copies of the goals).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumen_tally/stats/records/goal_context_position.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

enum class GoalTagKind : std::uint8_t {
  AerialGoal = 0,
  HighAerialGoal = 1,
  LongDistanceGoal = 2,
  OwnHalfGoal = 3,
  EmptyNetGoal = 4,
  CounterAttackGoal = 5,
  SustainedPressureGoal = 6,
  FlickGoal = 7,
  CeilingShotGoal = 8,
  DoubleTapGoal = 9,
  OneTimerGoal = 10,
  PassingGoal = 11,
  AirDribbleGoal = 12,
  FlipResetGoal = 13,
  FlipIntoBallGoal = 14,
  BumpGoal = 15,
  DemoGoal = 16,
  HalfVolleyGoal = 17,
  KickoffGoal = 18,
};

enum class GoalTagPerformer : std::uint8_t { Scorer = 0, Teammate = 1 };
enum class GoalTagModifier : std::uint8_t { ByScorer = 0 };

enum class GoalTagEventStream : std::uint8_t {
  Flick = 0,
  CeilingShot = 1,
  DoubleTap = 2,
  OneTimer = 3,
  Pass = 4,
  BallCarry = 5,
  DodgeReset = 6,
  FlipReset = 7,
  Touch = 8,
  Bump = 9,
  Demo = 10,
  HalfVolley = 11,
};

enum class GoalTagEvidenceKind : std::uint8_t {
  GoalContext = 0,
  ScorerLastTouch = 1,
  LeadupTouch = 2,
  DefenderPosition = 3,
  GoalBuildup = 4,
  Flick = 5,
  CeilingShot = 6,
  DoubleTap = 7,
  OneTimer = 8,
  Pass = 9,
  AirDribble = 10,
  FlipReset = 11,
  FlipIntoBall = 12,
  Bump = 13,
  Demo = 14,
  HalfVolley = 15,
};

// A reference into another calculator's event list.
struct GoalTagRelatedEvent {
  GoalTagEventStream stream = GoalTagEventStream::Touch;
  std::uint64_t index = 0;
  friend bool operator==(const GoalTagRelatedEvent&, const GoalTagRelatedEvent&) = default;
};

struct GoalTagDetail {
  std::string key;
  std::string value;
  friend bool operator==(const GoalTagDetail&, const GoalTagDetail&) = default;
};

struct GoalTagEvidence {
  GoalTagEvidenceKind kind = GoalTagEvidenceKind::GoalContext;
  float time = 0.0f;
  std::uint64_t frame = 0;
  std::optional<trovine::PlayerId> player;
  std::optional<GoalContextPosition> player_position;
  friend bool operator==(const GoalTagEvidence&, const GoalTagEvidence&) = default;
};

struct GoalTagMetadata {
  float confidence = 1.0f;
  std::optional<GoalTagPerformer> performer;
  std::vector<GoalTagModifier> modifiers;
  std::vector<GoalTagRelatedEvent> related_events;
  std::vector<GoalTagDetail> details;
  std::vector<GoalTagEvidence> evidence;
  friend bool operator==(const GoalTagMetadata&, const GoalTagMetadata&) = default;
};

struct GoalTag {
  GoalTagKind kind = GoalTagKind::AerialGoal;
  GoalTagMetadata metadata;
  friend bool operator==(const GoalTag&, const GoalTag&) = default;
};

// One tag on one goal: goal_index is the goal's 0-based position in the
// match statistics' goal list.
struct GoalTagEvent {
  std::uint64_t goal_index = 0;
  GoalTag tag;
  friend bool operator==(const GoalTagEvent&, const GoalTagEvent&) = default;
};

// The texts of the enumerations ("aerial_goal", "scorer", "by_scorer",
// "flick", "goal_context", ...). A value outside its enumeration gives
// "unknown".
std::string_view goal_tag_kind_text(GoalTagKind kind) noexcept;
std::string_view goal_tag_performer_text(GoalTagPerformer performer) noexcept;
std::string_view goal_tag_modifier_text(GoalTagModifier modifier) noexcept;
std::string_view goal_tag_event_stream_text(GoalTagEventStream stream) noexcept;
std::string_view goal_tag_evidence_kind_text(GoalTagEvidenceKind kind) noexcept;

}  // namespace lumen_tally
