// Car axes, ground headings, dodge edges and candidate order shared by the
// car-mechanic calculators.

#include "stats/calculators/car_mechanics.hpp"

#include <cmath>
#include <utility>

#include "stats/calculators/touch_geometry.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"

namespace lumen_tally {

// The axes are the columns of the quaternion's rotation matrix, a form that holds only for unit
// length, hence the normalising first. A quarter turn about z (z = w = 0.7071) gives forward (0,
// 1, 0) and right (-1, 0, 0).
CarAxes car_axes(const trovine::Quaternion& rotation) noexcept {
  const trovine::Quaternion q = car_rotation_or_identity(rotation);
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  CarAxes axes;
  axes.forward = {w * w + x * x - y * y - z * z, 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)};
  axes.right = {2.0f * (x * y - w * z), w * w - x * x + y * y - z * z, 2.0f * (y * z + w * x)};
  axes.up = {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), w * w - x * x - y * y + z * z};
  return axes;
}

GroundVector unit_ground_vector(float x, float y) noexcept {
  const float inverse = 1.0f / std::sqrt(x * x + y * y);
  // A zero vector makes the reciprocal infinite, and an overflowing square makes it 0; both end as
  // (0, 0).
  if (!(std::isfinite(inverse) && inverse > 0.0f)) return {0.0f, 0.0f};
  return {x * inverse, y * inverse};
}

float axis_angle_degrees(const trovine::Vector3f& a, const trovine::Vector3f& b) noexcept {
  const float cosine = dot3(a, b) / std::sqrt(dot3(a, a) * dot3(b, b));
  // Rounding can push the cosine of parallel vectors just past 1, where acos would give NaN. A
  // zero-length input still gives NaN.
  return std::acos(std::clamp(cosine, -1.0f, 1.0f)) * 57.29578f;
}

void DodgeFlags::fit(const PlayerFrameState& players) {
  // Grows only, so flags already stored survive a shorter list.
  if (by_slot_.size() < players.slot_count()) by_slot_.resize(players.slot_count());
}

std::span<const std::size_t> DodgeFlags::rising_positions(const PlayerFrameState& players) {
  fit(players);
  rose_.clear();
  for (std::size_t position = 0; position < players.players.size(); ++position) {
    // rising() also stores the flag, so it has to run for every listed player.
    if (rising(players.players[position])) rose_.push_back(position);
  }
  return rose_;
}

void DodgeFlags::clear() noexcept {
  // The slots stay allocated; only their contents are forgotten.
  for (std::optional<bool>& flag : by_slot_) flag.reset();
}

bool DodgeFlags::empty() const noexcept {
  for (const std::optional<bool>& flag : by_slot_) {
    if (flag) return false;
  }
  return true;
}

bool mechanic_start_less(float time_a, std::uint64_t frame_a, const trovine::PlayerId& player_a, float time_b,
                         std::uint64_t frame_b, const trovine::PlayerId& player_b) {
  // Integer keys put even NaN times in a definite place, which the sort's comparison needs.
  const std::int32_t ka = f32_total_order_key(time_a);
  const std::int32_t kb = f32_total_order_key(time_b);
  if (ka != kb) return ka < kb;
  if (frame_a != frame_b) return frame_a < frame_b;
  return trovine::player_id_less(player_a, player_b);
}

}  // namespace lumen_tally
