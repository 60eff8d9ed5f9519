#pragma once
// The "goal_context" node: it depends on the match statistics and the 19
// goal-tag calculators, so that a graph holding it holds all of them (the
// goal-tag modules read their states). It does nothing per frame and keeps
// no state of its own.

#include <cstddef>

#include "stats/state_ids/goal_context_state.hpp"

namespace lumen_tally {

struct GoalContextState {
  friend bool operator==(const GoalContextState&, const GoalContextState&) = default;
};

inline constexpr std::size_t kGoalTagKindCount = 19;

}  // namespace lumen_tally
