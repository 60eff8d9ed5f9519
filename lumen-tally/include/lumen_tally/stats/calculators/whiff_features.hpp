#pragma once
// The telemetry history of the whiff calculator and the 66 features of one
// whiff candidate. The features read frames up to the newest one held when
// the candidate is resolved, and nothing later.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct PlayerFrame;
struct PlayerControl;

struct WhiffVector3 {
  double x = 0.0, y = 0.0, z = 0.0;
  friend bool operator==(const WhiffVector3&, const WhiffVector3&) = default;
};

// One player in one frame, in single precision as the frame gave it or as
// it was worked out; every reader widens the values to double.
struct WhiffPlayerSample {
  trovine::Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};  // normalised, identity when unusable
  trovine::Vector3f position;
  trovine::Vector3f linear_velocity;   // NaN when the body has none
  trovine::Vector3f angular_velocity;  // NaN when the body has none
  float boost_amount = 0.0f;           // raw 0-255; NaN when absent
  float gap = 0.0f;                    // max(ball_distance − 92.75, 0); NaN without ball or distance
  float ball_distance = 0.0f;          // ball centre to hitbox; NaN as gap
  trovine::Vector3f local_ball_position;  // the ball in the car's frame (x forward, z up); NaN without ball
  bool present = false;                   // the player had a body in the frame
  bool boost_active = false;
  bool dodge_active = false;
  bool double_jump_active = false;
  friend bool operator==(const WhiffPlayerSample&, const WhiffPlayerSample&) = default;
};

struct WhiffFrameRecord {
  std::vector<std::size_t> touchers;  // player indices of the frame's confirmed touches, in order
  double time = 0.0;
  std::uint64_t frame_number = 0;
  WhiffVector3 ball_position;  // NaN without ball
  WhiffVector3 ball_velocity;  // NaN without ball, 0 for a ball without velocity
  bool is_live_play = false;
};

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
    const WhiffPlayerSample& s = samples_[player * capacity() + slot(j)];
    return s.present ? &s : nullptr;
  }
  WhiffPlayerSample* sample(std::size_t j, std::size_t player) noexcept {
    if (player >= players_) return nullptr;
    WhiffPlayerSample& s = samples_[player * capacity() + slot(j)];
    return s.present ? &s : nullptr;
  }

  // A new newest frame, every player's sample absent; the record keeps the
  // touchers of the frame its slot last held, for the caller to clear.
  WhiffFrameRecord& push_back();
  // The newest frame's sample of a player met, to fill (absent until its
  // present flag is set).
  WhiffPlayerSample& newest_sample(std::size_t player) noexcept {
    return samples_[player * capacity() + slot(size_ - 1)];
  }
  void pop_front() noexcept {
    head_ = (head_ + 1) & (capacity() - 1);
    size_ -= 1;
  }
  void clear() noexcept { size_ = 0; }
  // Players met up to now: samples of a new one are absent everywhere.
  void set_player_count(std::size_t players);

 private:
  std::size_t capacity() const noexcept { return frames_.size(); }  // 0 or a power of two
  std::size_t slot(std::size_t j) const noexcept { return (head_ + j) & (capacity() - 1); }
  void grow();

  std::vector<WhiffFrameRecord> frames_;
  std::vector<WhiffPlayerSample> samples_;  // player p's ring at [p · capacity, (p + 1) · capacity)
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

// Fills the sample of one player frame against the ball location (absent:
// no ball), with the hitbox's pitch rotation (hitbox_pitch_rotation of the
// frame's hitbox) worked out by the caller, who may keep it per player. The
// frame must have a body.
void whiff_player_sample(const PlayerFrame& frame, const std::optional<WhiffVector3>& ball_location,
                         bool double_jump_active, const trovine::Quaternion& hitbox_pitch,
                         WhiffPlayerSample& out) noexcept;

// The features of the candidate of player `player` anchored at history
// position `anchor`, with `last` the newest position read. Allocates nothing.
void compute_whiff_features(const WhiffHistory& history, std::size_t anchor, std::size_t last, std::size_t player,
                            std::span<const WhiffPlayerInfo> players, WhiffFeatures& out) noexcept;

// pos(t): the number of history frames up to `last` whose time is below t.
std::size_t whiff_position_before(const WhiffHistory& history, std::size_t last, double t) noexcept;

}  // namespace lumen_tally
