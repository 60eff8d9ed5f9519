#pragma once
// The demolition calculator: the "demo" node turns each frame's demolition
// facts into a deduplicated list of demolitions (who destroyed whom, when,
// where, on which teams). The detailed demolition records are preferred; the
// per-frame attacker/victim pairs (present on every frame while a car's
// demolish attribute is set) give an event only on the first frame a pair
// appears, and only in frames without detailed records. A pair reported
// again within 9 frames of its previous report is the same demolition.
//
// The calculator is its own published state and keeps no counters: the
// module records count its events and the demo module writes them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/player_pair.hpp"
#include "stats/state_ids/demo_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct DemolishPair;
struct FrameEventsState;
struct FrameInfo;
struct PlayerFrameState;

// Reports of one (attacker, victim) pair less than this many frames apart
// are one demolition.
inline constexpr std::uint64_t kDemolitionRepeatFrames = 9;

// One demolition, fields in the order of its JSON form.
struct DemolitionEvent {
  float time = 0.0f;
  std::uint64_t frame = 0;
  trovine::PlayerId attacker;
  trovine::PlayerId victim;
  // The team last seen in PlayerFrameState; absent for a player never seen.
  std::optional<bool> attacker_is_team_0;
  std::optional<bool> victim_is_team_0;
  // Present when the source record has them.
  std::optional<trovine::Vector3f> attacker_position;
  std::optional<trovine::Vector3f> victim_position;
  friend bool operator==(const DemolitionEvent&, const DemolitionEvent&) = default;
};

struct DemoCalculator final : SelfStateNode<DemoCalculator> {
 public:
  // ---- The published state

  // In order of detection; only grows.
  std::vector<DemolitionEvent> events;
  // Every player's team as last seen, by slot (PlayerFrame::slot); absent
  // for a slot not listed yet. Never cleared.
  std::vector<std::optional<bool>> team_by_slot;
  // (attacker, victim) -> frame of the latest report of the pair.
  PlayerPairMap<std::uint64_t> recent_demolitions;
  // The previous frame's (attacker, victim) pairs, each once. A short list
  // whose storage is reused from frame to frame.
  std::vector<PlayerPair> previous_pairs;

  // ---- The node

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  // Looks the inputs up in dependency order and runs update_frame; a missing
  // input fails the frame and changes nothing.
  Status evaluate(const AnalysisContext& context) override;

  void update_frame(const FrameInfo& info, const PlayerFrameState& players, const FrameEventsState& frame_events);
 private:
  // Applies the repeat rule and appends an event for a new demolition.
  void report(const PlayerFrameState& players, const trovine::PlayerId& attacker,
              const std::optional<trovine::Vector3f>& attacker_position, const trovine::PlayerId& victim,
              const std::optional<trovine::Vector3f>& victim_position, float time, std::uint64_t frame);
  std::optional<bool> team(const PlayerFrameState& players, const trovine::PlayerId& player) const;
  bool was_previous_pair(const PlayerPair& pair) const noexcept;
  void set_previous_pairs(std::span<const DemolishPair> pairs);
};

}  // namespace lumen_tally
