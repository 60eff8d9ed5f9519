// The hitbox of each car-body family.

#include "lumen_tally/processor/car_hitbox.hpp"

namespace lumen_tally {

namespace {

// Both offsets are the same in every row of the table.
constexpr float kOffsetX = 13.88f;
constexpr float kOffsetZ = 17.05f;

// Indexed by the family code.
constexpr CarHitbox kHitboxes[] = {
    {131.4924f, 80.521f, 30.3f, -0.9795f, 43.8976f, 46.1454f, kOffsetX, kOffsetZ, 0},
    {127.9268f, 83.27995f, 31.3f, -0.9635f, 47.2238f, 49.3749f, kOffsetX, kOffsetZ, 1},
    {127.0192f, 82.18787f, 34.15907f, -0.5499f, 54.0982f, 55.3173f, kOffsetX, kOffsetZ, 2},
    {120.72f, 76.71f, 41.66f, 0.28f, 60.76f, 61.35f, kOffsetX, kOffsetZ, 3},
    {118.0074f, 84.19941f, 36.15907f, -0.5518f, 55.1449f, 56.2814f, kOffsetX, kOffsetZ, 4},
    {128.8198f, 84.67036f, 29.3944f, -0.3447f, 44.998f, 45.773f, kOffsetX, kOffsetZ, 5},
};

}  // namespace

// A code past the end of the table gets the row of kDefaultHitboxFamily, which must have a row
// itself, as that index is not checked. Rows are picked by position, so their order has to follow
// the family codes; the last field of each repeats its index.
CarHitbox car_hitbox_of_family(HitboxFamily family) noexcept {
  const auto code = static_cast<std::size_t>(family);
  if (code >= std::size(kHitboxes)) return kHitboxes[static_cast<std::size_t>(kDefaultHitboxFamily)];
  return kHitboxes[code];
}

}  // namespace lumen_tally
