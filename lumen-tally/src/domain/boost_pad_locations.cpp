/*
 * Builds the fixed pad table and scores its pads against observed car positions. Both public
 * matchers run the same scoring loop and differ only in two callables: which indices are
 * considered, and which radius a pad accepts. For each considered pad the loop gathers the
 * positions in range into a candidate, and replaces decides whether it beats the best so far.
 * Results carry an index into the span passed in, so they are meaningful only with that same list.
 */
#include "domain/boost_pad_locations.hpp"

#include <algorithm>
#include <cmath>

#include "domain/arena_dimensions.hpp"
#include "domain/vector_math.hpp"

namespace lumen_tally {
namespace {

void push_single(std::vector<BoostPad>& pads, float x, float y, float z, BoostPadSize size) {
  pads.push_back(BoostPad{x, y, z, size});
}

// Four pads mirrored across both axes from the base point (a, b), a, b > 0.
void push_mirrored(std::vector<BoostPad>& pads, float a, float b, float z, BoostPadSize size) {
  // The push order (-,-), (+,-), (-,+), (+,+) fixes the indices of the four pads. The corner big
  // pads take indices 6 to 9, so (3072, -4096) is pad 7.
  const float na = std::copysign(a, -1.0f);
  const float nb = std::copysign(b, -1.0f);
  pads.push_back(BoostPad{na, nb, z, size});
  pads.push_back(BoostPad{a, nb, z, size});
  pads.push_back(BoostPad{na, b, z, size});
  pads.push_back(BoostPad{a, b, z, size});
}

// A pad's index is its place in this sequence, so inserting or reordering a line renumbers the
// pads after it. The groups must add up to kBoostPadCount.
std::vector<BoostPad> build_table() {
  constexpr BoostPadSize kSmall = BoostPadSize::Small;
  constexpr BoostPadSize kBig = BoostPadSize::Big;
  std::vector<BoostPad> pads;
  pads.reserve(kBoostPadCount);
  push_single(pads, 0.0f, -4240.0f, 70.0f, kSmall);
  push_single(pads, 0.0f, 4240.0f, 70.0f, kSmall);
  push_mirrored(pads, 1792.0f, 4184.0f, 70.0f, kSmall);
  push_mirrored(pads, arena::kCornerBigPadX, arena::kCornerBigPadY, 73.0f, kBig);
  push_mirrored(pads, 940.0f, 3308.0f, 70.0f, kSmall);
  push_single(pads, 0.0f, -2816.0f, 70.0f, kSmall);
  push_single(pads, 0.0f, 2816.0f, 70.0f, kSmall);
  push_mirrored(pads, 3584.0f, 2484.0f, 70.0f, kSmall);
  push_mirrored(pads, 1788.0f, 2300.0f, 70.0f, kSmall);
  push_mirrored(pads, 2048.0f, 1036.0f, 70.0f, kSmall);
  push_single(pads, 0.0f, -1024.0f, 70.0f, kSmall);
  push_single(pads, 0.0f, 1024.0f, 70.0f, kSmall);
  push_single(pads, -3584.0f, 0.0f, 73.0f, kBig);
  push_single(pads, 3584.0f, 0.0f, 73.0f, kBig);
  push_single(pads, -1024.0f, 0.0f, 70.0f, kSmall);
  push_single(pads, 1024.0f, 0.0f, 70.0f, kSmall);
  return pads;
}

// One pad's score. The mean and smallest distance cover only the positions within its radius, and
// count says how many those were.
struct Candidate {
  std::size_t index = 0;
  std::size_t count = 0;
  float mean = 0.0f;
  float smallest = 0.0f;
  float reference_distance = 0.0f;
};

// Whether `next` replaces `best` (a later pad in index order).
bool replaces(const Candidate& next, const Candidate& best) {
  // Count outranks closeness. With cars 100 and 500 from a small pad, only the first is within
  // 450, so it scores count 1 and mean 100; a big pad with cars at 600 and 900 scores count 2 and
  // wins despite its mean of 750.
  if (next.count != best.count) return next.count > best.count;
  if (next.mean != best.mean) return next.mean < best.mean;
  if (next.smallest != best.smallest) return next.smallest < best.smallest;
  // Less-or-equal hands a complete tie to the later pad. This relies on the caller visiting pads
  // in rising index order.
  return next.reference_distance <= best.reference_distance;
}

}  // namespace

const std::vector<BoostPad>& boost_pad_table() {
  static const std::vector<BoostPad> table = build_table();
  return table;
}

namespace {

// The best-scoring pad of those `considered` accepts; `radius_of` gives the
// inlier radius of a pad.
template <class Considered, class RadiusOf>
std::optional<BoostPadMatch> best_scoring_pad(std::span<const BoostPad> pads,
                                              std::span<const trovine::Vector3f> positions,
                                              const trovine::Vector3f& reference, Considered&& considered,
                                              RadiusOf&& radius_of) {
  std::optional<Candidate> best;
  for (std::size_t index = 0; index < pads.size(); ++index) {
    if (!considered(index)) continue;
    const BoostPad& pad = pads[index];
    const trovine::Vector3f at{pad.x, pad.y, pad.z};
    const float radius = radius_of(pad);

    Candidate c{index, 0, 0.0f, 0.0f, 0.0f};
    float sum = 0.0f;
    for (const trovine::Vector3f& p : positions) {
      const float d = vec::distance(p, at);
      if (!(d <= radius)) continue;  // a NaN distance never counts
      // The zero count marks the first position in range, whose distance must replace the initial
      // 0 that nothing could be smaller than.
      if (c.count == 0 || d < c.smallest) c.smallest = d;
      sum += d;
      ++c.count;
    }
    // A pad without positions in range is no candidate, and skipping it also avoids dividing by
    // zero.
    if (c.count == 0) continue;
    c.mean = sum / static_cast<float>(c.count);
    c.reference_distance = vec::distance(reference, at);
    // A reference with a NaN or infinite coordinate rules out the pads in turn, so the result is
    // none even if positions were in range.
    if (!std::isfinite(c.reference_distance)) continue;
    if (!best || replaces(c, *best)) best = c;
  }
  if (!best) return std::nullopt;
  return BoostPadMatch{best->index, pads[best->index].size};
}

float own_radius(const BoostPad& pad) noexcept {
  return pad.size == BoostPadSize::Big ? kBigPadRadius : kSmallPadRadius;
}

}  // namespace

std::optional<BoostPadMatch> match_boost_pad(std::span<const BoostPad> pads, std::span<const std::size_t> excluded,
                                             std::span<const trovine::Vector3f> positions,
                                             const trovine::Vector3f& reference, bool allow_excluded) {
  return best_scoring_pad(
      pads, positions, reference,
      [&](std::size_t index) {
        // Excluded pads are found by a linear search per pad, and the list need not be sorted.
        // With allow_excluded it is not read.
        return allow_excluded || std::find(excluded.begin(), excluded.end(), index) == excluded.end();
      },
      &own_radius);
}

std::optional<BoostPadMatch> best_boost_pad_candidate(std::span<const BoostPad> pads,
                                                      std::span<const trovine::Vector3f> positions,
                                                      const trovine::Vector3f& reference,
                                                      const BoostPadFilter& filter) {
  return best_scoring_pad(
      pads, positions, reference,
      [&](std::size_t index) {
        // An index past the end of skip counts as not skipped, which is how an empty span means
        // that no pad is left out.
        if (index < filter.skip.size() && filter.skip[index]) return false;
        return !filter.size || pads[index].size == *filter.size;
      },
      [&](const BoostPad& pad) { return filter.radius ? *filter.radius : own_radius(pad); });
}

}  // namespace lumen_tally
