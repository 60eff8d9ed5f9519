#pragma once
// The wall aerial calculator: the "wall_aerial" node follows each player's
// ride on a side or end wall, arms a candidate when a player who rode it for
// at least 0.3 s leaves it airborne, and records a wall aerial at the
// player's first high aerial touch within 2.75 s of the takeoff, scored from
// the ride time, the takeoff-to-touch time, the height and the ball impulse.
//
// The wall-contact test and the wall side labels are shared with the wall
// aerial shot calculator (wall_aerial_shot.hpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/state_ids/wall_aerial_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct BallFrameState;
struct FrameInfo;
struct LivePlayState;
struct PlayerFrame;
struct PlayerFrameState;
struct TouchState;

enum class WallSurface : std::uint8_t { SideWall = 0, EndWall = 1 };

// The wall a player left, as seen from the player's attack direction (front
// is the end wall of the attacked goal).
enum class WallSide : std::uint8_t {
  Left = 0,
  Right = 1,
  Front = 2,
  Back = 3,
  FrontLeft = 4,
  FrontRight = 5,
  BackLeft = 6,
  BackRight = 7,
};

// "left", "right", "front", "back", "front_left", "front_right",
// "back_left", "back_right"; "unknown" for a value outside the enumeration.
std::string_view wall_side_text(WallSide side) noexcept;

// The wall surface the car drives on: at least 120 high, within 60 of a
// side wall, an end wall beside the goal mouth or a rounded corner, roof
// facing away from it. Nothing when the car is not on a wall.
std::optional<WallSurface> classify_wall_contact(const trovine::RigidBody& car) noexcept;
// The side of the field the car at `location` is on, for a player of the
// given team.
WallSide wall_side_of(const trovine::Vector3f& location, bool is_team_0) noexcept;

inline constexpr float kWallAerialMinRide = 0.3f;
inline constexpr float kWallAerialTakeoffWindow = 1.25f;
inline constexpr float kWallAerialCooldown = 3.0f;
inline constexpr float kWallAerialTouchWindow = 2.75f;

struct WallRide {
  std::uint64_t first_contact_frame = 0;
  std::uint64_t last_contact_frame = 0;
  float first_contact_time = 0.0f;
  float last_contact_time = 0.0f;
  trovine::Vector3f last_contact_position;
  WallSide wall = WallSide::Back;
  WallSurface surface = WallSurface::SideWall;
  friend bool operator==(const WallRide&, const WallRide&) = default;
};

struct WallAerialCandidate {
  trovine::PlayerId player;
  std::uint64_t wall_contact_frame = 0;
  std::uint64_t takeoff_frame = 0;
  std::uint64_t setup_start_frame = 0;
  float wall_contact_time = 0.0f;
  trovine::Vector3f wall_contact_position;
  float takeoff_time = 0.0f;
  trovine::Vector3f takeoff_position;
  float setup_start_time = 0.0f;
  float setup_duration = 0.0f;
  bool emitted = false;
  WallSide wall = WallSide::Back;
  friend bool operator==(const WallAerialCandidate&, const WallAerialCandidate&) = default;
};

// One wall aerial, fields in the order of its JSON form.
struct WallAerialEvent {
  float time = 0.0f;
  std::uint64_t frame = 0;
  float sample_time = 0.0f;
  std::uint64_t sample_frame = 0;
  trovine::PlayerId player;
  bool is_team_0 = false;
  WallSide wall = WallSide::Back;
  float wall_contact_time = 0.0f;
  std::uint64_t wall_contact_frame = 0;
  float takeoff_time = 0.0f;
  std::uint64_t takeoff_frame = 0;
  float time_since_takeoff = 0.0f;
  trovine::Vector3f wall_contact_position;
  trovine::Vector3f takeoff_position;
  trovine::Vector3f player_position;
  trovine::Vector3f ball_position;
  float setup_start_time = 0.0f;
  std::uint64_t setup_start_frame = 0;
  float setup_duration = 0.0f;
  float ball_speed = 0.0f;
  float ball_speed_change = 0.0f;
  float goal_alignment = 0.0f;
  float confidence = 0.0f;
  friend bool operator==(const WallAerialEvent&, const WallAerialEvent&) = default;
};

struct WallAerialCalculator final : SelfStateNode<WallAerialCalculator> {
 public:
  std::vector<WallAerialEvent> events;
  std::optional<trovine::Vector3f> previous_ball_velocity;
  PlayerMap<WallAerialCandidate> candidates;
  // Frame time of each player's last wall aerial, until play stops.
  PlayerMap<float> last_wall_aerial_times;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  Status evaluate(const AnalysisContext& context) override;

  void update_frame(const FrameInfo& info, const BallFrameState& ball, const PlayerFrameState& players,
                    const TouchState& touches, bool live);

 private:
  void track_player(const PlayerFrame& player, const FrameInfo& info);
  // Each player's ride on a wall, by slot: looked at for every car every
  // frame, so by index rather than by the id's hash.
  std::vector<std::optional<WallRide>> wall_ride_by_slot_;
  void match_touches(const FrameInfo& info, const BallFrameState& ball, const PlayerFrameState& players,
                     const TouchState& touches);
};

}  // namespace lumen_tally
