#pragma once
// The powerslide calculator: the "powerslide" node records every change of a
// player's effective powerslide (the handbrake held while the car exists and
// is at most 40 uu above the ground), in every phase of play. The stats
// projection turns the changes into press counts and held time during play;
// the powerslide module writes the changes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/state_ids/powerslide_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct FrameInfo;
struct LivePlayState;
struct PlayerFrameState;

// A handbrake counts only while the car is at most this high.
inline constexpr float kPowerslideMaxHeight = 40.0f;

// One change of a player's effective powerslide.
struct PowerslideEvent {
  float time = 0.0f;
  std::uint64_t frame = 0;
  trovine::PlayerId player;
  // The car's location; absent when the player has no car.
  std::optional<trovine::Vector3f> player_position;
  bool is_team_0 = false;
  // The new state: true when the powerslide became effective.
  bool active = false;
  friend bool operator==(const PowerslideEvent&, const PowerslideEvent&) = default;
};

struct PowerslideCalculator final : SelfStateNode<PowerslideCalculator> {
 public:
  // Every change, frame by frame, players in list order; only grows.
  std::vector<PowerslideEvent> events;
  // Each player's effective state when last listed, by slot
  // (PlayerFrame::slot); absent for a slot not listed yet.
  std::vector<std::optional<bool>> last_state_by_slot;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  // LivePlayState is required, not read; a missing input fails the frame
  // and changes nothing.
  Status evaluate(const AnalysisContext& context) override;

  void update_frame(const FrameInfo& info, const PlayerFrameState& players);
};

}  // namespace lumen_tally
