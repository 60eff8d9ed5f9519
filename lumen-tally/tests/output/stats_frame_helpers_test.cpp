// The frame helpers: the median under the IEEE total order (signed zeros and
// NaNs in place), averages over a
// zero count, and f32 lists written with exact widening and null for
// non-finite values.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "stats/frames/frame_helpers.hpp"

namespace lumen_tally {
namespace {

constexpr float kHelperNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kHelperInf = std::numeric_limits<float>::infinity();

TEST(StatsFrameHelpers, MedianOfTheSortedCopy) {
  struct Case {
    std::vector<float> values;
    float want;
  };
  const Case cases[] = {
      {{}, 0.0f},
      {{7.5f}, 7.5f},
      {{3.0f, 1.0f, 2.0f}, 2.0f},
      {{4.0f, 1.0f, 3.0f, 2.0f}, 2.5f},
      {{-1.0f, -kHelperInf, 5.0f}, -1.0f},
      {{kHelperInf, 1.0f}, kHelperInf},
      {{2.0f, -0.0f, 0.0f}, 0.0f},
  };
  for (const Case& c : cases) {
    const std::vector<float> before = c.values;
    EXPECT_EQ(median_f32(c.values), c.want) << ::testing::PrintToString(c.values);
    EXPECT_EQ(c.values.size(), before.size());
  }
  // -0 sorts before +0, so the middle of {+0, -0, x} is +0.
  EXPECT_FALSE(std::signbit(median_f32(std::vector<float>{0.0f, -0.0f, 1.0f})));
  EXPECT_TRUE(std::signbit(median_f32(std::vector<float>{0.0f, -0.0f, -1.0f})));
  // A NaN sorts last: with three values it is only the median when it is in the middle.
  EXPECT_EQ(median_f32(std::vector<float>{kHelperNaN, 1.0f, 2.0f}), 2.0f);
  EXPECT_TRUE(std::isnan(median_f32(std::vector<float>{kHelperNaN, kHelperNaN, 2.0f})));
  // A negative NaN sorts first, even before negative infinity.
  EXPECT_EQ(median_f32(std::vector<float>{-kHelperNaN, -kHelperInf, 3.0f}), -kHelperInf);
  // The caller's order is untouched.
  const std::vector<float> unsorted{3.0f, 1.0f, 2.0f};
  median_f32(unsorted);
  EXPECT_EQ(unsorted, (std::vector<float>{3.0f, 1.0f, 2.0f}));
}

TEST(StatsFrameHelpers, AverageOverZeroCountIsZero) {
  EXPECT_EQ(frame_average(12.0f, 0), 0.0f);
  EXPECT_EQ(frame_average(kHelperNaN, 0), 0.0f);
  EXPECT_EQ(frame_average(9.0f, 4), 2.25f);
  EXPECT_TRUE(std::isinf(frame_average(kHelperInf, 2)));
}

TEST(StatsFrameHelpers, F32ListsWidenExactlyAndWriteNullForNonFinite) {
  nlohmann::json object = nlohmann::json::object();
  object["goal_times"] = "replaced";
  write_f32_list_field(object, "goal_times", std::vector<float>{0.1f, kHelperNaN, -kHelperInf, 3.0f});
  write_f32_list_field(object, "empty", std::vector<float>{});
  EXPECT_EQ(object.dump(), R"({"empty":[],"goal_times":[0.10000000149011612,null,null,3.0]})");
}

}  // namespace
}  // namespace lumen_tally
