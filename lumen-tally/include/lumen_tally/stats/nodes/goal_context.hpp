#pragma once
// The "goal_context" node: after the run it joins every goal of the match
// statistics with the tags the 19 goal-tag calculators gave it and reports
// one "goal_context" timeline event per goal, carrying the tagged copy of the
// goal. It does nothing per frame and keeps no state; the match statistics'
// own goal records stay untagged.

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "lumen_tally/stats/calculators/goal_tag.hpp"
#include "lumen_tally/stats/calculators/match_stats.hpp"

namespace lumen_tally {

struct GoalContextState {
  friend bool operator==(const GoalContextState&, const GoalContextState&) = default;
};

inline constexpr std::size_t kGoalTagKindCount = 19;

// The kind's type name ("AerialGoal", ..., "KickoffGoal"), by which tags are
// ordered; "Unknown" outside the enumeration.
std::string_view goal_tag_kind_name(GoalTagKind kind) noexcept;

// Copies of the goals with their tags attached. `lists` holds the 19
// calculators' event lists in kind order. A tag whose goal does not exist is
// dropped; each goal's tags are ordered by kind name, then by confidence,
// highest first (float total order), keeping the calculators' order on ties.
std::vector<GoalContextEvent> tag_goals(std::span<const GoalContextEvent> goals,
                                        const std::array<std::span<const GoalTagEvent>, kGoalTagKindCount>& lists);

}  // namespace lumen_tally
