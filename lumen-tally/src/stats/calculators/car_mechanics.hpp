#pragma once
// What the car-mechanic calculators (speed flip, half flip, wavedash, dodge)
// share: the car's axes from its rotation, the ground heading, the dodge
// rising edge, the clamped scores and running extremes that ignore NaN, and
// the order in which candidates closed in one frame are taken (start time in
// total order, start frame, player debug text).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "stats/calculators/mechanic_motion.hpp"
#include "lumen_tally/processor/hash.hpp"
#include "stats/calculators/clear_unless_empty.hpp"
#include "lumen_tally/stats/float_order.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct PlayerFrame;
struct PlayerFrameState;

// Squared lengths at or below this count as zero.
inline constexpr float kMechanicLengthEpsilon = 1.1920929e-7f;
// A car at or below this height is on the ground.
inline constexpr float kMechanicGroundHeight = 20.0f;

using GroundVector = std::array<float, 2>;

// The car's local x (nose), y (right) and z (roof) axes in world space. The
// rotation is normalised first; one with a non-finite component or zero
// length counts as the identity.
struct CarAxes {
  trovine::Vector3f forward{1.0f, 0.0f, 0.0f};
  trovine::Vector3f right{0.0f, 1.0f, 0.0f};
  trovine::Vector3f up{0.0f, 0.0f, 1.0f};
};
CarAxes car_axes(const trovine::Quaternion& rotation) noexcept;

// (x, y) divided by its length; (0, 0) when the reciprocal of the length is
// not a finite positive number.
GroundVector unit_ground_vector(float x, float y) noexcept;
// The nose direction projected on the ground and normalised.
inline GroundVector ground_heading(const trovine::Vector3f& forward) noexcept {
  return unit_ground_vector(forward.x, forward.y);
}
inline float dot2(const GroundVector& a, const GroundVector& b) noexcept { return a[0] * b[0] + a[1] * b[1]; }
inline float squared_length2(const GroundVector& a) noexcept { return a[0] * a[0] + a[1] * a[1]; }
inline float dot3(const trovine::Vector3f& a, const trovine::Vector3f& b) noexcept {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float length3(const trovine::Vector3f& a) noexcept { return std::sqrt(dot3(a, a)); }

// min(max(v, 0), 1), and 0 for NaN.
constexpr float clamp01(float value) noexcept {
  if (!(value > 0.0f)) return 0.0f;
  return value < 1.0f ? value : 1.0f;
}
// Running extremes: a NaN sample leaves the stored value.
inline void keep_max(float& stored, float sample) noexcept {
  if (sample > stored || (stored != stored && sample == sample)) stored = sample;
}
inline void keep_min(float& stored, float sample) noexcept {
  if (sample < stored || (stored != stored && sample == sample)) stored = sample;
}

// Angle in degrees between two directions, by the library arc cosine.
float axis_angle_degrees(const trovine::Vector3f& a, const trovine::Vector3f& b) noexcept;

// Each player's dodge flag as last listed, by slot (PlayerFrame::slot), and
// its rising edges: set after a stored false, or set at the player's first
// listing.
class DodgeFlags {
 public:
  // Makes room for every slot of the frame's list; called before rising().
  void fit(const PlayerFrameState& players);
  // Stores the listed player's flag and tells whether it rose. Inline: six
  // calculators ask it for every player of every frame.
  bool rising(const PlayerFrame& player) noexcept {
    std::optional<bool>& stored = by_slot_[player.slot];
    const bool rose = player.dodge_active && !(stored && *stored);
    stored = player.dodge_active;
    return rose;
  }
  // fit() and rising() for every listed player, in list order: the
  // positions whose dodge rose (valid until the next call).
  std::span<const std::size_t> rising_positions(const PlayerFrameState& players);
  // Forgets every flag: each player's next listing is a first one.
  void clear() noexcept;
  // No flag stored.
  bool empty() const noexcept;

 private:
  std::vector<std::optional<bool>> by_slot_;
  std::vector<std::size_t> rose_;
};

// Start time (total order), then start frame, then player debug text.
bool mechanic_start_less(float time_a, std::uint64_t frame_a, const trovine::PlayerId& player_a, float time_b,
                         std::uint64_t frame_b, const trovine::PlayerId& player_b);

// Sorts stably by mechanic_start_less over key(item) -> {time, frame, player}.
template <class T, class Key>
void sort_by_mechanic_start(std::vector<T>& items, Key key) {
  if (items.size() < 2) return;
  std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) {
    const auto ka = key(a);
    const auto kb = key(b);
    return mechanic_start_less(ka.time, ka.frame, *ka.player, kb.time, kb.frame, *kb.player);
  });
}

// The key sort_by_mechanic_start reads.
struct MechanicStartKey {
  float time = 0.0f;
  std::uint64_t frame = 0;
  const trovine::PlayerId* player = nullptr;
};

// A mechanic's open candidate and the player it belongs to; a calculator
// keeps at most one a player, by slot (PlayerFrame::slot).
template <class Candidate>
struct OpenCandidate {
  trovine::PlayerId player;
  Candidate candidate;
};

template <class Candidate>
using OpenCandidates = std::vector<std::optional<OpenCandidate<Candidate>>>;

// Takes the candidates that `due` accepts out of `open`, in mechanic start
// order.
template <class Candidate, class Due>
std::vector<OpenCandidate<Candidate>> take_due_candidates(OpenCandidates<Candidate>& open, Due due) {
  std::vector<OpenCandidate<Candidate>> taken;
  for (std::optional<OpenCandidate<Candidate>>& entry : open) {
    if (!entry || !due(entry->candidate)) continue;
    taken.push_back(std::move(*entry));
    entry.reset();
  }
  sort_by_mechanic_start(taken, [](const OpenCandidate<Candidate>& entry) {
    return MechanicStartKey{entry.candidate.start_time, entry.candidate.start_frame, &entry.player};
  });
  return taken;
}

template <class Candidate>
std::size_t count_open_candidates(const OpenCandidates<Candidate>& open) noexcept {
  std::size_t count = 0;
  for (const auto& entry : open) count += entry ? 1 : 0;
  return count;
}

}  // namespace lumen_tally
