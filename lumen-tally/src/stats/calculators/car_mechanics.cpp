// Car axes, ground headings, dodge edges and candidate order shared by the
// car-mechanic calculators.

#include "lumen_tally/stats/calculators/car_mechanics.hpp"

#include <cmath>
#include <utility>

#include "lumen_tally/stats/calculators/touch_geometry.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"

namespace lumen_tally {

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
  if (!(std::isfinite(inverse) && inverse > 0.0f)) return {0.0f, 0.0f};
  return {x * inverse, y * inverse};
}

float axis_angle_degrees(const trovine::Vector3f& a, const trovine::Vector3f& b) noexcept {
  const float cosine = dot3(a, b) / std::sqrt(dot3(a, a) * dot3(b, b));
  return std::acos(std::clamp(cosine, -1.0f, 1.0f)) * 57.29578f;
}

bool dodge_rising_edge(PlayerMap<bool>& previous, const trovine::PlayerId& player, bool active) {
  const auto [entry, inserted] = previous.try_emplace(player, active);
  if (inserted) return active;
  const bool was_active = entry->second;
  entry->second = active;
  return active && !was_active;
}

std::span<const std::size_t> DodgeEdgeCache::rising_positions(PlayerMap<bool>& previous,
                                                              const PlayerFrameState& players) {
  const std::vector<PlayerFrame>& list = players.players;
  rose_.clear();
  if (players.roster != 0 && players.roster == bound_roster_ && bound_.size() == list.size()) {
    for (std::size_t position = 0; position < list.size(); ++position) {
      bool& stored = *bound_[position];
      const bool active = list[position].dodge_active;
      if (active && !stored) rose_.push_back(position);
      stored = active;
    }
    return rose_;
  }
  bound_.clear();
  for (std::size_t position = 0; position < list.size(); ++position) {
    const PlayerFrame& player = list[position];
    const bool active = player.dodge_active;
    const auto [stored, inserted] = entries_.try_emplace(previous, position, player.player_id, active, players.roster);
    if (inserted ? active : active && !*stored) rose_.push_back(position);
    *stored = active;
    bound_.push_back(stored);
  }
  bound_roster_ = players.roster;
  return rose_;
}

bool mechanic_start_less(float time_a, std::uint64_t frame_a, const trovine::PlayerId& player_a, float time_b,
                         std::uint64_t frame_b, const trovine::PlayerId& player_b) {
  const std::int32_t ka = f32_total_order_key(time_a);
  const std::int32_t kb = f32_total_order_key(time_b);
  if (ka != kb) return ka < kb;
  if (frame_a != frame_b) return frame_a < frame_b;
  return trovine::player_id_less(player_a, player_b);
}

}  // namespace lumen_tally
