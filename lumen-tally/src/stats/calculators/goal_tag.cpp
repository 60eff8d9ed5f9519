// The texts of the goal-tag enumerations.

#include "stats/calculators/goal_tag.hpp"

namespace lumen_tally {

// Turns goal-tag enumeration values into fixed lower-case texts, with one independent switch per
// enumeration and no shared state. The switches have no default branch, so a compiler with switch
// warnings on can point out an enumerator added to the header but not here. The returned views
// refer to string literals, so they stay valid for the whole run and nothing is allocated.
std::string_view goal_tag_kind_text(GoalTagKind kind) noexcept {
  switch (kind) {
    case GoalTagKind::AerialGoal: return "aerial_goal";
    case GoalTagKind::HighAerialGoal: return "high_aerial_goal";
    case GoalTagKind::LongDistanceGoal: return "long_distance_goal";
    case GoalTagKind::OwnHalfGoal: return "own_half_goal";
    case GoalTagKind::EmptyNetGoal: return "empty_net_goal";
    case GoalTagKind::CounterAttackGoal: return "counter_attack_goal";
    case GoalTagKind::SustainedPressureGoal: return "sustained_pressure_goal";
    case GoalTagKind::FlickGoal: return "flick_goal";
    case GoalTagKind::CeilingShotGoal: return "ceiling_shot_goal";
    case GoalTagKind::DoubleTapGoal: return "double_tap_goal";
    case GoalTagKind::OneTimerGoal: return "one_timer_goal";
    case GoalTagKind::PassingGoal: return "passing_goal";
    case GoalTagKind::AirDribbleGoal: return "air_dribble_goal";
    case GoalTagKind::FlipResetGoal: return "flip_reset_goal";
    case GoalTagKind::FlipIntoBallGoal: return "flip_into_ball_goal";
    case GoalTagKind::BumpGoal: return "bump_goal";
    case GoalTagKind::DemoGoal: return "demo_goal";
    case GoalTagKind::HalfVolleyGoal: return "half_volley_goal";
    case GoalTagKind::KickoffGoal: return "kickoff_goal";
  }
  // Reached when a number outside the enumeration was cast to it, which the language permits for
  // an enumeration with a fixed underlying type.
  return "unknown";
}

// The performer is optional in the tag's metadata, so a caller has to check that it is present
// before asking for its text.
std::string_view goal_tag_performer_text(GoalTagPerformer performer) noexcept {
  switch (performer) {
    case GoalTagPerformer::Scorer: return "scorer";
    case GoalTagPerformer::Teammate: return "teammate";
  }
  return "unknown";
}

// set_performer adds this modifier together with the performer Scorer, so for tags built through
// it the two texts appear together.
std::string_view goal_tag_modifier_text(GoalTagModifier modifier) noexcept {
  switch (modifier) {
    case GoalTagModifier::ByScorer: return "by_scorer";
  }
  return "unknown";
}

// The stream says which event list the index of a GoalTagRelatedEvent counts in, so text and index
// have to be read as a pair.
std::string_view goal_tag_event_stream_text(GoalTagEventStream stream) noexcept {
  switch (stream) {
    case GoalTagEventStream::Flick: return "flick";
    case GoalTagEventStream::CeilingShot: return "ceiling_shot";
    case GoalTagEventStream::DoubleTap: return "double_tap";
    case GoalTagEventStream::OneTimer: return "one_timer";
    case GoalTagEventStream::Pass: return "pass";
    case GoalTagEventStream::BallCarry: return "ball_carry";
    case GoalTagEventStream::DodgeReset: return "dodge_reset";
    case GoalTagEventStream::FlipReset: return "flip_reset";
    case GoalTagEventStream::Touch: return "touch";
    case GoalTagEventStream::Bump: return "bump";
    case GoalTagEventStream::Demo: return "demo";
    case GoalTagEventStream::HalfVolley: return "half_volley";
  }
  return "unknown";
}

// These texts overlap with the stream texts but are not interchangeable: an air-dribble goal has
// the evidence "air_dribble" while its related event is in the stream "ball_carry", and a
// flip-into-ball goal pairs "flip_into_ball" with "touch".
std::string_view goal_tag_evidence_kind_text(GoalTagEvidenceKind kind) noexcept {
  switch (kind) {
    case GoalTagEvidenceKind::GoalContext: return "goal_context";
    case GoalTagEvidenceKind::ScorerLastTouch: return "scorer_last_touch";
    case GoalTagEvidenceKind::LeadupTouch: return "leadup_touch";
    case GoalTagEvidenceKind::DefenderPosition: return "defender_position";
    case GoalTagEvidenceKind::GoalBuildup: return "goal_buildup";
    case GoalTagEvidenceKind::Flick: return "flick";
    case GoalTagEvidenceKind::CeilingShot: return "ceiling_shot";
    case GoalTagEvidenceKind::DoubleTap: return "double_tap";
    case GoalTagEvidenceKind::OneTimer: return "one_timer";
    case GoalTagEvidenceKind::Pass: return "pass";
    case GoalTagEvidenceKind::AirDribble: return "air_dribble";
    case GoalTagEvidenceKind::FlipReset: return "flip_reset";
    case GoalTagEvidenceKind::FlipIntoBall: return "flip_into_ball";
    case GoalTagEvidenceKind::Bump: return "bump";
    case GoalTagEvidenceKind::Demo: return "demo";
    case GoalTagEvidenceKind::HalfVolley: return "half_volley";
  }
  return "unknown";
}

}  // namespace lumen_tally
