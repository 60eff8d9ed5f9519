#pragma once
// The standard field's 34 boost pads and the rule that decides which pad a
// boost-pad actor of a replay is, from the car positions seen at its pickups.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "trovine/attribute_value.hpp"

namespace lumen_tally {

// Unknown: a pickup whose pad could not be told (no table pad has it).
enum class BoostPadSize : std::uint8_t { Big = 0, Small = 1, Unknown = 2 };

struct BoostPad {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  BoostPadSize size = BoostPadSize::Small;
  friend bool operator==(const BoostPad&, const BoostPad&) = default;
};

// Acceptance radius of a pad for observed car positions.
inline constexpr float kSmallPadRadius = 450.0f;
inline constexpr float kBigPadRadius = 1000.0f;

inline constexpr std::size_t kBoostPadCount = 34;

// The 34 pads in index order (a pad is known by its index). Built once per
// process on first use; every call returns the same list.
const std::vector<BoostPad>& boost_pad_table();

struct BoostPadMatch {
  std::size_t index = 0;
  BoostPadSize size = BoostPadSize::Small;
  friend bool operator==(const BoostPadMatch&, const BoostPadMatch&) = default;
};

// The pad that the observed positions point to: most positions within the
// pad's radius, then the smaller mean distance, then the smaller smallest
// distance, then the nearer `reference` (on a complete tie the later pad wins).
// Pads whose index is in `excluded` are skipped unless `allow_excluded`.
// Allocates nothing; none when no pad collects a position.
std::optional<BoostPadMatch> match_boost_pad(std::span<const BoostPad> pads, std::span<const std::size_t> excluded,
                                             std::span<const trovine::Vector3f> positions,
                                             const trovine::Vector3f& reference, bool allow_excluded);

// The same scoring with the boost calculator's choices: only pads of `size`
// (when given), inliers within `radius` (when given, else each pad's own),
// and pads whose flag in `skip` is set left out (`skip` is empty or has a
// flag per pad).
struct BoostPadFilter {
  std::optional<BoostPadSize> size;
  std::optional<float> radius;
  std::span<const bool> skip;
};
std::optional<BoostPadMatch> best_boost_pad_candidate(std::span<const BoostPad> pads,
                                                      std::span<const trovine::Vector3f> positions,
                                                      const trovine::Vector3f& reference, const BoostPadFilter& filter);

}  // namespace lumen_tally
