#pragma once
// A car's collision box, fixed per hitbox family.
//
// The frame state places the box with length, width and height as full
// extents around a centre that lies offset_x forward and offset_z up from the
// car's position, pitched by pitch_offset degrees.

#include <cstdint>

#include "lumen_tally/domain/hitbox.hpp"

namespace lumen_tally {

struct CarHitbox {
  float length = 0;
  float width = 0;
  float height = 0;
  float pitch_offset = 0;  // degrees
  // Two further per-family values that nothing here reads.
  float aux_a = 0;
  float aux_b = 0;
  float offset_x = 0;
  float offset_z = 0;
  // The family code, 0 to 5 (HitboxFamily).
  std::uint8_t hitbox_family = 0;
  friend bool operator==(const CarHitbox&, const CarHitbox&) = default;
};

// The family's box.
CarHitbox car_hitbox_of_family(HitboxFamily family) noexcept;

// The family used when a car's body is not known: Octane.
inline constexpr HitboxFamily kDefaultHitboxFamily = HitboxFamily::Octane;

}  // namespace lumen_tally
