#pragma once
// The telemetry history of the whiff calculator and the 66 features of one
// whiff candidate. The features read frames up to the newest one held when
// the candidate is resolved, and nothing later.

#include <array>
#include <cstddef>
#include <deque>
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

// One player in one frame. The float values of the frame, widened; the
// derived values are computed in single precision and then widened.
struct WhiffPlayerSample {
  std::array<double, 4> rotation{0.0, 0.0, 0.0, 1.0};  // x, y, z, w: normalised, identity when unusable
  WhiffVector3 position;
  WhiffVector3 linear_velocity;   // NaN when the body has none
  WhiffVector3 angular_velocity;  // NaN when the body has none
  double boost_amount = 0.0;      // raw 0-255; NaN when absent
  double gap = 0.0;               // max(ball_distance − 92.75, 0); NaN without ball or distance
  double ball_distance = 0.0;     // ball centre to hitbox; NaN as gap
  WhiffVector3 local_ball_position;  // the ball in the car's frame (x forward, z up); NaN without ball
  bool boost_active = false;
  bool dodge_active = false;
  bool double_jump_active = false;
  friend bool operator==(const WhiffPlayerSample&, const WhiffPlayerSample&) = default;
};

struct WhiffFrameRecord {
  std::vector<std::optional<WhiffPlayerSample>> samples;  // by player index
  std::vector<std::size_t> touchers;  // player indices of the frame's confirmed touches, in order
  double time = 0.0;
  std::uint64_t frame_number = 0;
  WhiffVector3 ball_position;  // NaN without ball
  WhiffVector3 ball_velocity;  // NaN without ball, 0 for a ball without velocity
  bool is_live_play = false;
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

// The sample of one player frame against the ball location (absent: no ball).
WhiffPlayerSample whiff_player_sample(const PlayerFrame& frame, const std::optional<WhiffVector3>& ball_location,
                                      bool double_jump_active) noexcept;
// The same with the hitbox's pitch rotation (hitbox_pitch_rotation of the
// frame's hitbox) worked out by the caller, who may keep it per player.
WhiffPlayerSample whiff_player_sample(const PlayerFrame& frame, const std::optional<WhiffVector3>& ball_location,
                                      bool double_jump_active, const trovine::Quaternion& hitbox_pitch) noexcept;

// The features of the candidate of player `player` anchored at history
// position `anchor`, with `last` the newest position read. Allocates nothing.
void compute_whiff_features(const std::deque<WhiffFrameRecord>& history, std::size_t anchor, std::size_t last,
                            std::size_t player, std::span<const WhiffPlayerInfo> players, WhiffFeatures& out) noexcept;

// pos(t): the number of history frames up to `last` whose time is below t.
std::size_t whiff_position_before(const std::deque<WhiffFrameRecord>& history, std::size_t last, double t) noexcept;

}  // namespace lumen_tally
