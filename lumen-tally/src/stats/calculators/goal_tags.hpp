#pragma once
// The 19 goal-tag calculators ("aerial_goal" ... "kickoff_goal"). Each one
// decides, for every goal of the match statistics, whether the goal earns its
// kind of tag, and keeps at most one GoalTagEvent per goal in ascending goal
// order. The list is rebuilt from the complete goal list and the detectors'
// event lists on every evaluation, so it always reflects the current frame;
// only a stamp of the inputs is kept between frames, so that a frame whose
// inputs are those of the previous one keeps the list as it is. The tag
// rules themselves are in goal_tag_rules.hpp; these nodes look up their
// inputs and apply them.
//
// Every calculator is its own published state: the goal-context node joins
// the 19 lists onto the goals, and the module of the same name writes its
// calculator's list.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lumen_tally/error.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/goal_tag.hpp"
#include "stats/state_ids/aerial_goal_calculator.hpp"
#include "stats/state_ids/air_dribble_goal_calculator.hpp"
#include "stats/state_ids/bump_goal_calculator.hpp"
#include "stats/state_ids/ceiling_shot_goal_calculator.hpp"
#include "stats/state_ids/counter_attack_goal_calculator.hpp"
#include "stats/state_ids/demo_goal_calculator.hpp"
#include "stats/state_ids/double_tap_goal_calculator.hpp"
#include "stats/state_ids/empty_net_goal_calculator.hpp"
#include "stats/state_ids/flick_goal_calculator.hpp"
#include "stats/state_ids/flip_into_ball_goal_calculator.hpp"
#include "stats/state_ids/flip_reset_goal_calculator.hpp"
#include "stats/state_ids/half_volley_goal_calculator.hpp"
#include "stats/state_ids/high_aerial_goal_calculator.hpp"
#include "stats/state_ids/kickoff_goal_calculator.hpp"
#include "stats/state_ids/long_distance_goal_calculator.hpp"
#include "stats/state_ids/one_timer_goal_calculator.hpp"
#include "stats/state_ids/own_half_goal_calculator.hpp"
#include "stats/state_ids/passing_goal_calculator.hpp"
#include "stats/state_ids/sustained_pressure_goal_calculator.hpp"

namespace lumen_tally {

class AnalysisContext;
struct GoalContextEvent;

// What a goal-tag calculator's list was last built from: of the goals, what
// can change after a goal is recorded (its scorer and last touch, set when
// the goal is credited) and how many there are; of the detectors, marks that
// the calculator takes (list lengths, the open possession periods as far as
// the goals reach). The detectors' lists only grow, and what they revise
// later (a touch's action, a reset's outcome) is nothing a tag reads, so
// equal stamps mean an equal tag list.
//
// The goals are compared by their revision (MatchStatsCalculator's
// goals_revision) when it is set and the list is the one read last; a list
// without a revision is compared member by member.
class GoalTagInputStamp {
 public:
  // The most marks one calculator takes.
  static constexpr std::size_t kMaxMarks = 10;

  // Whether the goals and the marks are those of the last reading; the new
  // reading is kept either way. A calculator passes the same number of
  // marks on every reading. Defined beside the calculators, which alone
  // call it.
  template <std::size_t N>
  bool unchanged(std::span<const GoalContextEvent> goals, std::uint64_t goals_revision,
                 const std::array<std::uint64_t, N>& marks);
  // Forgets the last reading: the next one is a change.
  void reset() noexcept { valid_ = false; }

 private:
  struct GoalKey {
    std::optional<trovine::PlayerId> scorer;
    bool has_last_touch = false;
    std::optional<std::uint64_t> touch_id;
    std::uint64_t frame = 0;
    std::uint32_t time_bits = 0;
    trovine::PlayerId player;
    friend bool operator==(const GoalKey&, const GoalKey&) = default;
  };
  bool same_goal_keys(std::span<const GoalContextEvent> goals) const;
  void keep_goal_keys(std::span<const GoalContextEvent> goals);

  bool valid_ = false;
  std::uint64_t revision_ = 0;
  const GoalContextEvent* goals_data_ = nullptr;
  std::vector<GoalKey> goals_;
  std::array<std::uint64_t, kMaxMarks> marks_{};
};

// The node frame the 19 calculators share. Self supplies
//   static std::vector<NodeDependency> tag_dependencies();
//   Status tag_goals(const AnalysisContext&);
// tag_goals looks up the match statistics first, then the other inputs in
// dependency order, and rebuilds `events` unless the input stamp is
// unchanged; a failed lookup leaves `events` as it was.
template <class Self>
class GoalTagCalculatorNode : public SelfStateNode<Self> {
 public:
  std::vector<GoalTagEvent> events;

  std::vector<NodeDependency> dependencies() const override { return Self::tag_dependencies(); }
  Status evaluate(const AnalysisContext& context) override { return static_cast<Self&>(*this).tag_goals(context); }

 protected:
  GoalTagInputStamp input_stamp_;
};

#define LUMEN_TALLY_GOAL_TAG_OPERATIONS                  \
  static std::vector<NodeDependency> tag_dependencies(); \
  Status tag_goals(const AnalysisContext& context);

// The last touch's ball at least this high.
struct AerialGoalCalculator final : GoalTagCalculatorNode<AerialGoalCalculator> {
  float min_ball_height = 600.0f;
  LUMEN_TALLY_GOAL_TAG_OPERATIONS
};

// The highest touch of the scoring team's possession run before the goal.
struct HighAerialGoalCalculator final : GoalTagCalculatorNode<HighAerialGoalCalculator> {
  float min_ball_height = 700.0f;
  LUMEN_TALLY_GOAL_TAG_OPERATIONS
};

// The last touch at most this far past the halfway line (attacking y).
struct LongDistanceGoalCalculator final : GoalTagCalculatorNode<LongDistanceGoalCalculator> {
  float max_attacking_y = 1024.0f;
  LUMEN_TALLY_GOAL_TAG_OPERATIONS
};

// The last touch in the scoring team's own half, at most 8 s before the goal.
struct OwnHalfGoalCalculator final : GoalTagCalculatorNode<OwnHalfGoalCalculator> {
  float max_attacking_y = 0.0f;
  LUMEN_TALLY_GOAL_TAG_OPERATIONS
};

// Every defender well behind the ball and away from it at the last touch.
struct EmptyNetGoalCalculator final : GoalTagCalculatorNode<EmptyNetGoalCalculator> {
  float min_defender_gap_behind_ball = 700.0f;
  float min_defender_ball_distance = 1000.0f;
  float max_attacking_y = 3600.0f;
  LUMEN_TALLY_GOAL_TAG_OPERATIONS
};

// The goal's buildup is counter_attack.
struct CounterAttackGoalCalculator final : GoalTagCalculatorNode<CounterAttackGoalCalculator> {
  LUMEN_TALLY_GOAL_TAG_OPERATIONS
};

// The goal's buildup is sustained_pressure.
struct SustainedPressureGoalCalculator final : GoalTagCalculatorNode<SustainedPressureGoalCalculator> {
  LUMEN_TALLY_GOAL_TAG_OPERATIONS
};

// A kickoff that led to this goal.
struct KickoffGoalCalculator final : GoalTagCalculatorNode<KickoffGoalCalculator> {
  LUMEN_TALLY_GOAL_TAG_OPERATIONS
};

struct FlickGoalCalculator final : GoalTagCalculatorNode<FlickGoalCalculator> {
  float max_seconds_before_goal = 5.0f;
  LUMEN_TALLY_GOAL_TAG_OPERATIONS
};

struct CeilingShotGoalCalculator final : GoalTagCalculatorNode<CeilingShotGoalCalculator> {
  float max_seconds_before_goal = 3.0f;
  LUMEN_TALLY_GOAL_TAG_OPERATIONS
};

struct DoubleTapGoalCalculator final : GoalTagCalculatorNode<DoubleTapGoalCalculator> {
  float max_seconds_before_goal = 3.0f;
  LUMEN_TALLY_GOAL_TAG_OPERATIONS
};

struct OneTimerGoalCalculator final : GoalTagCalculatorNode<OneTimerGoalCalculator> {
  float max_seconds_before_goal = 3.0f;
  LUMEN_TALLY_GOAL_TAG_OPERATIONS
};

struct PassingGoalCalculator final : GoalTagCalculatorNode<PassingGoalCalculator> {
  float max_seconds_before_goal = 3.0f;
  LUMEN_TALLY_GOAL_TAG_OPERATIONS
};

struct AirDribbleGoalCalculator final : GoalTagCalculatorNode<AirDribbleGoalCalculator> {
  float max_seconds_before_goal = 3.0f;
  LUMEN_TALLY_GOAL_TAG_OPERATIONS
};

struct FlipResetGoalCalculator final : GoalTagCalculatorNode<FlipResetGoalCalculator> {
  float max_seconds_before_goal = 8.0f;
  LUMEN_TALLY_GOAL_TAG_OPERATIONS
};

struct FlipIntoBallGoalCalculator final : GoalTagCalculatorNode<FlipIntoBallGoalCalculator> {
  float max_seconds_before_goal = 3.0f;
  LUMEN_TALLY_GOAL_TAG_OPERATIONS
};

struct BumpGoalCalculator final : GoalTagCalculatorNode<BumpGoalCalculator> {
  float max_seconds_before_goal = 3.0f;
  LUMEN_TALLY_GOAL_TAG_OPERATIONS
};

struct DemoGoalCalculator final : GoalTagCalculatorNode<DemoGoalCalculator> {
  float max_seconds_before_goal = 5.25f;
  LUMEN_TALLY_GOAL_TAG_OPERATIONS
};

struct HalfVolleyGoalCalculator final : GoalTagCalculatorNode<HalfVolleyGoalCalculator> {
  float max_seconds_before_goal = 3.0f;
  float min_goal_alignment = 0.55f;
  LUMEN_TALLY_GOAL_TAG_OPERATIONS
};

#undef LUMEN_TALLY_GOAL_TAG_OPERATIONS

}  // namespace lumen_tally
