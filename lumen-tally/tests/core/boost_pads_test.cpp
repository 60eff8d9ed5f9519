#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "domain/boost_pad_locations.hpp"

namespace lumen_tally {
namespace {

using V = trovine::Vector3f;
constexpr auto kBig = BoostPadSize::Big;
constexpr auto kSmall = BoostPadSize::Small;

TEST(BoostPadTable, HoldsThe34StandardPadsInIndexOrder) {
  const std::vector<BoostPad> expected = {
      {0, -4240, 70, kSmall},     {0, 4240, 70, kSmall},      {-1792, -4184, 70, kSmall}, {1792, -4184, 70, kSmall},
      {-1792, 4184, 70, kSmall},  {1792, 4184, 70, kSmall},   {-3072, -4096, 73, kBig},   {3072, -4096, 73, kBig},
      {-3072, 4096, 73, kBig},    {3072, 4096, 73, kBig},     {-940, -3308, 70, kSmall},  {940, -3308, 70, kSmall},
      {-940, 3308, 70, kSmall},   {940, 3308, 70, kSmall},    {0, -2816, 70, kSmall},     {0, 2816, 70, kSmall},
      {-3584, -2484, 70, kSmall}, {3584, -2484, 70, kSmall},  {-3584, 2484, 70, kSmall},  {3584, 2484, 70, kSmall},
      {-1788, -2300, 70, kSmall}, {1788, -2300, 70, kSmall},  {-1788, 2300, 70, kSmall},  {1788, 2300, 70, kSmall},
      {-2048, -1036, 70, kSmall}, {2048, -1036, 70, kSmall},  {-2048, 1036, 70, kSmall},  {2048, 1036, 70, kSmall},
      {0, -1024, 70, kSmall},     {0, 1024, 70, kSmall},      {-3584, 0, 73, kBig},       {3584, 0, 73, kBig},
      {-1024, 0, 70, kSmall},     {1024, 0, 70, kSmall},
  };
  const auto& table = boost_pad_table();
  EXPECT_EQ(table, expected);
  EXPECT_EQ(&boost_pad_table(), &table);  // built once, shared
  int big = 0;
  for (const auto& pad : table) big += pad.size == kBig ? 1 : 0;
  EXPECT_EQ(big, 6);
  EXPECT_EQ(static_cast<int>(table.size()) - big, 28);
  EXPECT_EQ(static_cast<int>(kBig), 0);
  EXPECT_EQ(static_cast<int>(kSmall), 1);
}

std::optional<BoostPadMatch> match(std::vector<V> positions, std::vector<std::size_t> excluded = {},
                                   bool allow_excluded = false) {
  V reference{0, 0, 0};
  for (const V& p : positions) reference = {reference.x + p.x, reference.y + p.y, reference.z + p.z};
  if (!positions.empty()) {
    const float n = static_cast<float>(positions.size());
    reference = {reference.x / n, reference.y / n, reference.z / n};
  }
  return match_boost_pad(boost_pad_table(), excluded, positions, reference, allow_excluded);
}

TEST(MatchBoostPad, RadiusDependsOnPadSize) {
  // Small pad 3 (1792, -4184, 70) and big pad 7 (3072, -4096, 73): a point on
  // the line between them, 400 from the small pad and about 883 from the big.
  const V small{1792, -4184, 70};
  const V big{3072, -4096, 73};
  const V dir{(big.x - small.x), (big.y - small.y), (big.z - small.z)};
  const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
  const V p{small.x + dir.x * 400 / len, small.y + dir.y * 400 / len, small.z + dir.z * 400 / len};

  // Counts for both; the smaller mean distance wins.
  EXPECT_EQ(match({p}), (BoostPadMatch{3, kSmall}));
  // With the small pad taken, the big one still accepts the position.
  EXPECT_EQ(match({p}, {3}), (BoostPadMatch{7, kBig}));
  // Every counting pad excluded: none, unless excluded pads are allowed.
  EXPECT_FALSE(match({p}, {3, 7}));
  EXPECT_EQ(match({p}, {3, 7}, true), (BoostPadMatch{3, kSmall}));

  // 460 from a small pad does not count for it, but does for a big pad.
  EXPECT_FALSE(match({{1024 + 460, 0, 70}}));
  EXPECT_EQ(match({{3584 - 460, 0, 73}}), (BoostPadMatch{31, kBig}));
}

TEST(MatchBoostPad, MorePositionsBeatACloserOne) {
  // Two positions near pad 32 (-1024, 0), one very close to pad 33 (1024, 0).
  EXPECT_EQ(match({{-1024 + 300, 0, 70}, {-1024 - 300, 0, 70}, {1024 + 1, 0, 70}}), (BoostPadMatch{32, kSmall}));
}

TEST(MatchBoostPad, TiesFallToTheReferenceThenToTheLaterPad) {
  const std::vector<BoostPad> pads = {{-100, 0, 0, kSmall}, {100, 0, 0, kSmall}};
  const std::vector<V> positions = {{0, 0, 0}};
  // Same count, mean and smallest distance: the pad nearer the reference wins.
  EXPECT_EQ(match_boost_pad(pads, {}, positions, {-10, 0, 0}, false), (BoostPadMatch{0, kSmall}));
  EXPECT_EQ(match_boost_pad(pads, {}, positions, {10, 0, 0}, false), (BoostPadMatch{1, kSmall}));
  // Equal reference distance: the later pad.
  EXPECT_EQ(match_boost_pad(pads, {}, positions, {0, 50, 0}, false), (BoostPadMatch{1, kSmall}));
  // Equal counts and means (100 each): the smaller smallest distance decides
  // (50 for pad 0 against 100 for pad 1), before the reference, which lies on pad 1.
  const std::vector<BoostPad> near = {{0, 0, 0, kSmall}, {-50, 0, 0, kSmall}};
  const std::vector<V> spread = {{50, 0, 0}, {-150, 0, 0}};
  EXPECT_EQ(match_boost_pad(near, {}, spread, {-50, 0, 0}, false), (BoostPadMatch{0, kSmall}));
}

TEST(MatchBoostPad, UnusableInputsGiveNone) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(match({}));
  EXPECT_FALSE(match({{nan, 0, 70}}));
  // A reference that is not finite disqualifies every pad.
  const std::vector<V> positions = {{1024, 0, 70}};
  EXPECT_FALSE(match_boost_pad(boost_pad_table(), {}, positions, {inf, 0, 0}, false));
  EXPECT_EQ(match_boost_pad(boost_pad_table(), {}, positions, {1024, 0, 70}, false), (BoostPadMatch{33, kSmall}));
}

}  // namespace
}  // namespace lumen_tally
