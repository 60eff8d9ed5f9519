#pragma once
// The wall aerial shot calculator: the "wall_aerial_shot" node remembers each
// player's latest frame on a wall, arms a candidate when the player leaves
// it at 100 or higher within 2.25 s of that frame, and credits a wall shot
// when a shot counted by the game (a shot stat event with its shot details)
// comes from that player within 2.75 s of the takeoff while car and ball are
// high and the car is off the wall. No ride time and no touch are needed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/wall_aerial.hpp"
#include "stats/state_ids/wall_aerial_shot_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct FrameEventsState;
struct FrameInfo;
struct LivePlayState;
struct PlayerFrameState;
struct PlayerStatEvent;

inline constexpr float kWallShotContactWindow = 2.25f;
inline constexpr float kWallShotWindow = 2.75f;

struct WallShotContact {
  trovine::PlayerId player;
  std::uint64_t frame = 0;
  float time = 0.0f;
  trovine::Vector3f position;
  bool is_team_0 = false;
  WallSide wall = WallSide::Back;
  friend bool operator==(const WallShotContact&, const WallShotContact&) = default;
};

struct WallShotCandidate {
  trovine::PlayerId player;
  std::uint64_t wall_contact_frame = 0;
  float wall_contact_time = 0.0f;
  trovine::Vector3f wall_contact_position;
  std::uint64_t takeoff_frame = 0;
  float takeoff_time = 0.0f;
  trovine::Vector3f takeoff_position;
  bool is_team_0 = false;
  WallSide wall = WallSide::Back;
  friend bool operator==(const WallShotCandidate&, const WallShotCandidate&) = default;
};

// One wall shot, fields in the order of its JSON form.
struct WallAerialShotEvent {
  float time = 0.0f;        // of the shot event
  std::uint64_t frame = 0;  // of the shot event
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
  // The shot details' car location, else the car's location in the frame.
  trovine::Vector3f player_position;
  trovine::Vector3f ball_position;
  std::optional<float> ball_speed;
  std::optional<float> goal_alignment;
  float confidence = 0.0f;
  friend bool operator==(const WallAerialShotEvent&, const WallAerialShotEvent&) = default;
};

struct WallAerialShotCalculator final : SelfStateNode<WallAerialShotCalculator> {
 public:
  std::vector<WallAerialShotEvent> events;
  PlayerMap<WallShotContact> wall_contacts;
  PlayerMap<WallShotCandidate> candidates;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  Status evaluate(const AnalysisContext& context) override;

  void update_frame(const FrameInfo& info, const PlayerFrameState& players, const FrameEventsState& frame_events,
                    bool live);

 private:
  void track_player(const PlayerFrame& player, const FrameInfo& info);
  void match_shot(const PlayerStatEvent& shot, const PlayerFrameState& players);
};

}  // namespace lumen_tally
