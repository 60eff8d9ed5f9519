#pragma once
// The movement calculator: the "movement" node cuts each player's car
// movement during play (awaiting the kickoff touch, or live) into segments
// over which the car keeps one speed band, one height band and one team, and
// records for each segment its span, the time it covered, its dt-weighted
// mean speed and the distance travelled. The module records add finished
// and open segments into each player's and team's time per band; the
// movement module writes the finished segments.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/state_ids/movement_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct FrameInfo;
struct LivePlayState;
struct PlayerFrameState;
struct PlayerVerticalState;

// Speed bands (uu/s): from the boost speed on "boost", from the supersonic
// speed on "supersonic", else "slow".
inline constexpr float kMovementBoostSpeed = 1410.0f;
inline constexpr float kMovementSupersonicSpeed = 2200.0f;

enum class MovementSpeedBand : std::uint8_t { Slow = 0, Boost = 1, Supersonic = 2 };

// A NaN speed is slow.
constexpr MovementSpeedBand movement_speed_band(float speed) noexcept {
  if (speed >= kMovementSupersonicSpeed) return MovementSpeedBand::Supersonic;
  if (speed >= kMovementBoostSpeed) return MovementSpeedBand::Boost;
  return MovementSpeedBand::Slow;
}
// "slow", "boost", "supersonic".
std::string_view movement_speed_band_text(MovementSpeedBand band) noexcept;

// One segment.
struct MovementEvent {
  float time = 0.0f;  // first frame
  std::uint64_t frame = 0;
  float end_time = 0.0f;  // last frame
  std::uint64_t end_frame = 0;
  trovine::PlayerId player;
  // The car location at the last frame (always set by the calculator).
  std::optional<trovine::Vector3f> player_position;
  bool is_team_0 = false;
  // Sum of the frame intervals of the segment's frames, its first included.
  float dt = 0.0f;
  // Mean speed, weighted by each frame's dt.
  float speed = 0.0f;
  // Straight steps between consecutive locations, the step into the first
  // frame included.
  float distance = 0.0f;
  std::string speed_band;
  std::string height_band;
  friend bool operator==(const MovementEvent&, const MovementEvent&) = default;
};

// A segment still being extended and what must stay equal for it to go on.
struct OpenMovementSegment {
  MovementEvent segment;
  bool is_team_0 = false;
  std::uint8_t speed_band = 0;
  std::uint8_t height_band = 0;
  friend bool operator==(const OpenMovementSegment&, const OpenMovementSegment&) = default;
};

struct MovementCalculator final : SelfStateNode<MovementCalculator> {
 public:
  // Finished segments in closing order; only grows.
  std::vector<MovementEvent> events;
  // By slot (PlayerFrame::slot).
  std::vector<std::optional<OpenMovementSegment>> open_segments;
  // The car location of each player's last sample by slot, kept across
  // pauses.
  std::vector<std::optional<trovine::Vector3f>> last_positions;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  // Looks the inputs up in dependency order and runs update_frame.
  Status evaluate(const AnalysisContext& context) override;
  // Closes every open segment.
  Status finish(const AnalysisContext& context) override;

  void update_frame(const LivePlayState& live_play, const FrameInfo& info, const PlayerFrameState& players,
                    const PlayerVerticalState& vertical);
  // Appends every open segment, by start frame, then player debug text.
  void flush_open_segments();
  bool any_open_segment() const noexcept;

  // The open segments as copies, by start frame, then player debug text.
  std::vector<MovementEvent> sorted_open_segments() const;

 private:
  void fit(const PlayerFrameState& players);
  void record_positions(const PlayerFrameState& players);
  // Appends the slot's open segment, if any, to events.
  void close_segment(std::uint32_t slot);
  // Closes the segments of players no longer listed, in player order.
  void close_departed(const PlayerFrameState& players);

  // The roster of the list close_departed last checked (0: none).
  std::uint64_t checked_roster_ = 0;
  // The slots listed in the frame close_departed checked.
  std::vector<bool> listed_;
};

}  // namespace lumen_tally
