#pragma once
// GoalContextPosition: a place on the field as the goal records, the
// scoreboard and the goal tags' evidence keep it. It has a header of its own
// because the scoreboard, and everything that reads it, needs the position
// and none of the goal tags.

#include "lumen_tally/stats/output/record_fields.hpp"

namespace lumen_tally {

// A position in field coordinates (team zero defends the goal at negative y).
struct GoalContextPosition {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  friend bool operator==(const GoalContextPosition&, const GoalContextPosition&) = default;
};
LT_RECORD(GoalContextPosition,
          LT_FIELD(x),
          LT_FIELD(y),
          LT_FIELD(z))

}  // namespace lumen_tally
