#pragma once
// The wavedash calculator: the "wavedash" node finds, while play is live or
// a kickoff is being approached, a dodge started low in the air (28 to
// 320 uu) that lands within 0.35 s with the car upright and turns the dodge
// into ground speed. A candidate opens on the dodge's rising edge and waits
// up to 0.5 s for a landing that scores at least 0.45; accepted landings are
// the module's events.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/car_mechanics.hpp"
#include "stats/state_ids/wavedash_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct FrameInfo;
struct LivePlayState;
struct PlayerFrameState;

inline constexpr float kWavedashMinDodgeHeight = 28.0f;
inline constexpr float kWavedashMaxDodgeHeight = 320.0f;
inline constexpr float kWavedashLandingWindow = 0.35f;
inline constexpr float kWavedashExpiry = 0.5f;
inline constexpr float kWavedashMinUprightness = 0.15f;
inline constexpr float kWavedashMinConfidence = 0.45f;

struct WavedashCandidate {
  std::uint64_t dodge_frame = 0;
  float dodge_time = 0.0f;
  trovine::Vector3f dodge_position;
  float start_speed = 0.0f;  // horizontal
  float dodge_height = 0.0f;
  bool is_team_0 = false;
  friend bool operator==(const WavedashCandidate&, const WavedashCandidate&) = default;
};

// One accepted wavedash, fields in output order.
struct WavedashEvent {
  float time = 0.0f;  // the landing frame
  std::uint64_t frame = 0;
  trovine::PlayerId player;
  bool is_team_0 = false;
  float dodge_time = 0.0f;
  std::uint64_t dodge_frame = 0;
  float time_since_dodge = 0.0f;
  trovine::Vector3f dodge_position;
  trovine::Vector3f landing_position;
  float start_speed = 0.0f;
  float landing_speed = 0.0f;
  float horizontal_speed_gain = 0.0f;  // may be negative
  float landing_uprightness = 0.0f;    // roof z at landing
  float confidence = 0.0f;
  friend bool operator==(const WavedashEvent&, const WavedashEvent&) = default;
};

// The landing score of a wavedash: Δ seconds after the dodge, landing at
// horizontal speed L, roof z U; start speed and dodge height of the candidate.
float wavedash_confidence(float delta, float landing_speed, float start_speed, float dodge_height,
                          float uprightness) noexcept;

struct WavedashCalculator final : SelfStateNode<WavedashCalculator> {
 public:
  std::vector<WavedashEvent> events;
  PlayerMap<WavedashCandidate> active_candidates;
  DodgeFlags previous_dodge_active;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  Status evaluate(const AnalysisContext& context) override;

  // in_play: the kickoff approach or live play; any other frame drops the
  // open candidates.
  void update_frame(const FrameInfo& info, const PlayerFrameState& players, bool in_play);
};

}  // namespace lumen_tally
