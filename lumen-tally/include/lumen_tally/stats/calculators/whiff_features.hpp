#pragma once
// The telemetry history of the whiff calculator and the 66 features of one
// whiff candidate. The features read frames up to the newest one held when
// the candidate is resolved, and nothing later.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "lumen_tally/processor/car_hitbox.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct PlayerFrame;
struct PlayerControl;

struct WhiffVector3 {
  double x = 0.0, y = 0.0, z = 0.0;
  friend bool operator==(const WhiffVector3&, const WhiffVector3&) = default;
};

// What the features and the calculator both reckon with: a missing value, a
// single-precision vector widened, and the few operations on it they share.
inline constexpr double kWhiffNaN = std::numeric_limits<double>::quiet_NaN();
inline WhiffVector3 widen(const trovine::Vector3f& v) noexcept { return {v.x, v.y, v.z}; }
inline double dot(const WhiffVector3& a, const WhiffVector3& b) noexcept { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline bool finite(const WhiffVector3& v) noexcept { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The ball against one car in one frame, in single precision.
struct WhiffBallGeometry {
  trovine::Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};  // the car's, normalised; identity when unusable
  trovine::Vector3f local_ball_position;  // the ball in the car's frame (x forward, z up); NaN without ball
  float ball_distance = 0.0f;             // ball centre to hitbox; NaN without ball or distance
  float gap = 0.0f;                       // max(ball_distance − 92.75, 0); NaN as ball_distance
  friend bool operator==(const WhiffBallGeometry&, const WhiffBallGeometry&) = default;
};

// What a sample keeps of its car's hitbox, worked out once per hitbox.
struct WhiffHitboxShape {
  trovine::Quaternion pitch;  // hitbox_pitch_rotation
  float reach = 0.0f;         // the box's furthest point from the car's origin, whatever the rotations
  bool bounded = false;       // every dimension within the bound the gap floor needs
};
WhiffHitboxShape whiff_hitbox_shape(const CarHitbox& hitbox) noexcept;

// One player in one frame: the body as the frame gave it (single precision;
// every reader widens the values to double) and its hitbox. Most cars are
// far from the ball, and most of their samples are never read for their
// geometry: it is worked out from the body on its first read
// (whiff_geometry), and until then only a floor of the gap is known, which
// decides the comparisons that a far sample surely fails.
struct WhiffPlayerSample {
  trovine::Quaternion body_rotation;  // as replicated; WhiffBallGeometry::rotation is its normalised form
  trovine::Vector3f position;
  trovine::Vector3f linear_velocity;   // NaN when the body has none
  trovine::Vector3f angular_velocity;  // NaN when the body has none
  float boost_amount = 0.0f;           // raw 0-255; NaN when absent
  // The gap is NaN or at least this: +inf without ball, −inf when nothing
  // is known without working the geometry out.
  float gap_floor = 0.0f;
  CarHitbox hitbox;
  trovine::Quaternion hitbox_pitch;  // of the hitbox
  bool present = false;              // the player had a body in the frame
  bool boost_active = false;
  bool dodge_active = false;
  bool double_jump_active = false;
  // The geometry, once read: a function of the members above and the
  // frame's ball.
  mutable std::optional<WhiffBallGeometry> geometry;
};

struct WhiffFrameRecord {
  std::vector<std::size_t> touchers;  // player indices of the frame's confirmed touches, in order
  // Player indices of the samples whose gap floor leaves them a candidate's
  // gap (at most 600), each once.
  std::vector<std::size_t> close_players;
  double time = 0.0;
  std::uint64_t frame_number = 0;
  std::optional<trovine::Vector3f> ball_location;  // as the frame gave it
  WhiffVector3 ball_position;  // NaN without ball
  WhiffVector3 ball_velocity;  // NaN without ball, 0 for a ball without velocity
  bool is_live_play = false;
};

// The geometry of a sample against its frame's ball, worked out.
WhiffBallGeometry whiff_ball_geometry(const std::optional<trovine::Vector3f>& ball,
                                      const WhiffPlayerSample& sample) noexcept;
// The same, worked out on the first read and kept in the sample.
inline const WhiffBallGeometry& whiff_geometry(const WhiffFrameRecord& frame, const WhiffPlayerSample& sample) noexcept {
  if (!sample.geometry) sample.geometry = whiff_ball_geometry(frame.ball_location, sample);
  return *sample.geometry;
}
// Whether the sample's gap is finite and below `limit`; worked out only
// when the floor leaves it possible.
inline bool whiff_gap_below(const WhiffFrameRecord& frame, const WhiffPlayerSample& sample, double limit) noexcept {
  if (sample.gap_floor >= limit) return false;
  const float gap = whiff_geometry(frame, sample).gap;
  return std::isfinite(gap) && gap < limit;
}

// The frames held, oldest first, and each player's sample of each of them:
// a ring of frame records and, by player, a ring of samples over the same
// slots, so that one player's samples lie together. Position j is the j-th
// oldest frame held. Adding a player gives it an absent sample in every
// frame held; the rings double when full, so that a slot is reused with its
// touchers' storage.
class WhiffHistory {
 public:
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::size_t player_count() const noexcept { return players_; }

  const WhiffFrameRecord& operator[](std::size_t j) const noexcept { return frames_[slot(j)]; }
  WhiffFrameRecord& operator[](std::size_t j) noexcept { return frames_[slot(j)]; }
  const WhiffFrameRecord& front() const noexcept { return (*this)[0]; }
  const WhiffFrameRecord& back() const noexcept { return (*this)[size_ - 1]; }

  // The player's sample at position j; null when the player had no body
  // there or was not yet met.
  const WhiffPlayerSample* sample(std::size_t j, std::size_t player) const noexcept {
    if (player >= players_) return nullptr;
    const WhiffPlayerSample& s = samples_[player * capacity_ + slot(j)];
    return s.present ? &s : nullptr;
  }
  WhiffPlayerSample* sample(std::size_t j, std::size_t player) noexcept {
    if (player >= players_) return nullptr;
    WhiffPlayerSample& s = samples_[player * capacity_ + slot(j)];
    return s.present ? &s : nullptr;
  }

  // The items of one ring by position, for walks that read many of them: a
  // copy of the layout, valid while the history is not changed.
  template <class T>
  class Ring {
   public:
    const T& operator[](std::size_t j) const noexcept { return items_[(head_ + j) & mask_]; }

   private:
    friend class WhiffHistory;
    Ring(const T* items, std::size_t head, std::size_t mask) noexcept : items_(items), head_(head), mask_(mask) {}
    const T* items_;
    std::size_t head_;
    std::size_t mask_;
  };
  Ring<WhiffFrameRecord> frames() const noexcept { return {frames_.data(), head_, capacity_ - 1}; }
  // A player's samples, present or not; every one absent for a player not met.
  Ring<WhiffPlayerSample> samples_of(std::size_t player) const noexcept;

  // A new newest frame, every player's sample absent; the record keeps the
  // touchers of the frame its slot last held, for the caller to clear.
  WhiffFrameRecord& push_back();
  // The newest frame's sample of a player met, to fill (absent until its
  // present flag is set).
  WhiffPlayerSample& newest_sample(std::size_t player) noexcept {
    return samples_[player * capacity_ + slot(size_ - 1)];
  }
  void pop_front() noexcept {
    head_ = (head_ + 1) & (capacity_ - 1);
    size_ -= 1;
  }
  void clear() noexcept { size_ = 0; }
  // Players met up to now: samples of a new one are absent everywhere.
  void set_player_count(std::size_t players);

 private:
  std::size_t slot(std::size_t j) const noexcept { return (head_ + j) & (capacity_ - 1); }
  void grow();

  std::vector<WhiffFrameRecord> frames_;    // capacity_ of them
  std::vector<WhiffPlayerSample> samples_;  // player p's ring at [p · capacity_, (p + 1) · capacity_)
  std::size_t capacity_ = 0;                // 0 or a power of two
  std::size_t head_ = 0;
  std::size_t size_ = 0;
  std::size_t players_ = 0;
};

struct WhiffPlayerInfo {
  trovine::PlayerId player_id;
  bool is_team_0 = false;
  friend bool operator==(const WhiffPlayerInfo&, const WhiffPlayerInfo&) = default;
};

inline constexpr std::size_t kWhiffFeatureCount = 66;
using WhiffFeatures = std::array<double, kWhiffFeatureCount>;

// The features' names in vector order.
std::span<const std::string_view, kWhiffFeatureCount> whiff_feature_names() noexcept;
// The vector position of a name; absent for an unknown name.
std::optional<std::size_t> whiff_feature_index(std::string_view name) noexcept;

// Positions of the features the event builder reads back.
inline constexpr std::size_t kWhiffForwardAlignment = 16;
inline constexpr std::size_t kWhiffDodgeRecent = 25;

// Fills the sample of one player frame (which has a body) against the ball
// location (absent: no ball), with the shape of the frame's hitbox.
void whiff_player_sample(const PlayerFrame& frame, const std::optional<trovine::Vector3f>& ball,
                         bool double_jump_active, const WhiffHitboxShape& shape, WhiffPlayerSample& out) noexcept;

// The features of the candidate of player `player` anchored at history
// position `anchor`, with `last` the newest position read. Allocates nothing.
void compute_whiff_features(const WhiffHistory& history, std::size_t anchor, std::size_t last, std::size_t player,
                            std::span<const WhiffPlayerInfo> players, WhiffFeatures& out) noexcept;

// pos(t): the number of history frames up to `last` whose time is below t.
std::size_t whiff_position_before(const WhiffHistory& history, std::size_t last, double t) noexcept;

}  // namespace lumen_tally
