// The "powerslide" node: the effective handbrake of each listed player and
// an event whenever it changes (or is on at the player's first sighting).

#include "stats/calculators/powerslide.hpp"

#include <memory>
#include <utility>

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"
#include "stats/state_ids/live_play_state.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {

using PowerslideInputs = NodeInputs<FrameInfo, PlayerFrameState, LivePlayState>;

// A height of exactly 40 still counts. Because all three conditions form one flag, a player who
// keeps the handbrake held while the car rises from 39 to 41 gets an end event, and a new start
// event on coming back down.
bool effective_powerslide(const PlayerFrame& player) noexcept {
  return player.handbrake && player.rigid_body && player.rigid_body->location.z <= kPowerslideMaxHeight;
}

}  // namespace

std::span<const NodeOutput> PowerslideCalculator::outputs() const {
  static const std::array kOutputs{
      node_output("powerslide", "PowerslideNode", "PowerslideCalculator", EventStreamDeclaration{0, 0.0f, "powerslide"}, "powerslide")};
  return kOutputs;
}

std::vector<NodeDependency> PowerslideCalculator::dependencies() const { return PowerslideInputs::dependencies(); }

Status PowerslideCalculator::evaluate(const AnalysisContext& context) {
  // LivePlayState is required, not read.
  return PowerslideInputs::read(context, input_hints_,
                      [this](const FrameInfo& info, const PlayerFrameState& players, const LivePlayState&) {
                        update_frame(info, players);
                      });
}

void PowerslideCalculator::update_frame(const FrameInfo& info, const PlayerFrameState& players) {
  // The table only grows and new entries start empty, so a player missing from some frames keeps
  // the state last seen and gets no event on returning unchanged.
  if (last_state_by_slot.size() < players.slot_count()) last_state_by_slot.resize(players.slot_count());
  for (const PlayerFrame& player : players.players) {
    const bool active = effective_powerslide(player);
    std::optional<bool>& last = last_state_by_slot[player.slot];
    // A player's first listing reports a slide that is already on.
    const bool changed = last ? *last != active : active;
    // Stored even when nothing is reported: a first listing with false leaves a known state,
    // against which the next press counts as a change.
    last = active;
    if (!changed) continue;
    // Losing the car makes the flag false, so an end event can arise with no body to take a
    // location from; the position then stays empty.
    std::optional<trovine::Vector3f> car_location;
    if (player.rigid_body) car_location = player.rigid_body->location;
    events.push_back(
        PowerslideEvent{info.time, info.frame_number, player.player_id, car_location, player.is_team_0, active});
  }
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<PowerslideCalculator>() {
  return std::make_unique<PowerslideCalculator>();
}

}  // namespace lumen_tally
