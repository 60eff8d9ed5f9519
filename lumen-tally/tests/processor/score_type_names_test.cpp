// The processor's per-frame score updates and the match statistics' running
// score are two types of one namespace. Two definitions of one name in
// different files link without a word, and the optional<...> code compiled
// for one then reads the other's layout (an engaged flag read from the
// wrong offset). Both headers in one translation unit turn a reused name
// into a compile error.

#include <gtest/gtest.h>

#include <optional>
#include <type_traits>

#include "stats/calculators/match_stats.hpp"
#include "processor/lookup_helpers.hpp"

namespace lumen_tally {
namespace {

TEST(ScoreTypeNames, FrameUpdatesAndMatchScoresKeepTheirOwnLayouts) {
  static_assert(!std::is_same_v<FrameTeamScores, TeamScores>);
  // The frame's updates may set one team only; the match score always has both.
  const std::optional<FrameTeamScores> one_team = FrameTeamScores{std::nullopt, 2};
  const std::optional<TeamScores> match = TeamScores{1, 2};
  ASSERT_TRUE(one_team.has_value());
  EXPECT_FALSE(one_team->team_zero.has_value());
  EXPECT_EQ(one_team->team_one, 2);
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(match->team_zero + match->team_one, 3);
}

}  // namespace
}  // namespace lumen_tally
