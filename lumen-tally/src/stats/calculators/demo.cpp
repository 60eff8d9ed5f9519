// The "demo" node: teams as last seen, the detailed demolition records of
// each frame (or, in frames without them, the first frame of each attacker/
// victim pair), and the repeat rule that makes one demolition of the reports
// of a pair less than 9 frames apart.

#include "stats/calculators/demo.hpp"

#include <memory>
#include <utility>

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {
using DemoInputs = NodeInputs<FrameInfo, PlayerFrameState, FrameEventsState>;
}  // namespace

std::span<const NodeOutput> DemoCalculator::outputs() const {
  // The array is static because the returned span only points at it and must stay valid after the
  // call.
  static const std::array kOutputs{
      node_output("demo", "DemoNode", "DemoCalculator", EventStreamDeclaration{0, 0.0f, "demolition"}, "demolition")};
  return kOutputs;
}

std::vector<NodeDependency> DemoCalculator::dependencies() const { return DemoInputs::dependencies(); }

Status DemoCalculator::evaluate(const AnalysisContext& context) {
  return DemoInputs::read(context, input_hints_,
                      [this](const FrameInfo& info, const PlayerFrameState& players,
                             const FrameEventsState& frame_events) { update_frame(info, players, frame_events); });
}

void DemoCalculator::update_frame(const FrameInfo& info, const PlayerFrameState& players,
                                  const FrameEventsState& frame_events) {
  // Grown before the writes below and never shrunk, so a player who drops out of the frame's list
  // still has a team for later reports.
  if (team_by_slot.size() < players.slot_count()) team_by_slot.resize(players.slot_count());
  for (const PlayerFrame& player : players.players) team_by_slot[player.slot] = player.is_team_0;
  if (!frame_events.demolishes.empty()) {
    for (const DemolishRecord& record : frame_events.demolishes) {
      // A car that blew up with no player to blame was demolished by no one.
      if (!record.attacker) continue;
      // The record's own time and frame go into the event and the repeat rule, not those of the
      // current frame.
      report(players, *record.attacker, record.attacker_position, record.victim, record.victim_position, record.time,
             record.frame);
    }
  } else {
    for (const DemolishPair& pair : frame_events.demolish_pairs) {
      // A pair that stays set over several frames is passed on only at the first of them; the list
      // still holds the previous frame's pairs here.
      if (was_previous_pair(PlayerPair{pair.attacker, pair.victim})) continue;
      report(players, pair.attacker, std::nullopt, pair.victim, std::nullopt, info.time, info.frame_number);
    }
  }
  // Mostly no pair in this frame nor the previous one: nothing to replace.
  if (!frame_events.demolish_pairs.empty() || !previous_pairs.empty()) set_previous_pairs(frame_events.demolish_pairs);
}

void DemoCalculator::report(const PlayerFrameState& players, const trovine::PlayerId& attacker,
                            const std::optional<trovine::Vector3f>& attacker_position, const trovine::PlayerId& victim,
                            const std::optional<trovine::Vector3f>& victim_position, float time,
                            std::uint64_t frame) {
  // The stored frame moves with each report, even a dropped one, so a chain of close reports stays
  // one demolition. Reports at frames 100, 105 and 113 give one event: 105 is 5 after 100, and 113
  // is 8 after 105 although 13 after 100. A report at 122 is 9 after 113 and gives a second event.
  const auto [entry, inserted] = recent_demolitions.try_emplace(PlayerPair{attacker, victim}, frame);
  if (!inserted) {
    const std::uint64_t previous = entry->second;
    entry->second = frame;
    // The subtraction is unsigned, so a report from an earlier frame than the stored one is taken
    // as 0 frames apart and dropped as a repeat instead of wrapping to a huge distance.
    const std::uint64_t since = frame > previous ? frame - previous : 0;
    if (since < kDemolitionRepeatFrames) return;
  }
  events.push_back(DemolitionEvent{time, frame, attacker, victim, team(players, attacker), team(players, victim),
                                   attacker_position, victim_position});
}

std::optional<bool> DemoCalculator::team(const PlayerFrameState& players, const trovine::PlayerId& player) const {
  const std::uint32_t slot = players.find_slot(player);
  // A slot beyond the table gives no team, as does a slot inside it that no frame has filled yet.
  if (slot >= team_by_slot.size()) return std::nullopt;
  return team_by_slot[slot];
}

bool DemoCalculator::was_previous_pair(const PlayerPair& pair) const noexcept {
  for (const PlayerPair& previous : previous_pairs) {
    if (previous == pair) return true;
  }
  return false;
}

// Must run after update_frame has compared the new pairs with the old list, which is overwritten
// here. Clearing first lets was_previous_pair search the list being built, so it doubles as the
// duplicate check. An empty span empties the list, and a pair that returns after a gap is then
// reported again and left to the repeat rule.
void DemoCalculator::set_previous_pairs(std::span<const DemolishPair> pairs) {
  previous_pairs.clear();
  for (const DemolishPair& pair : pairs) {
    PlayerPair key{pair.attacker, pair.victim};
    if (!was_previous_pair(key)) previous_pairs.push_back(std::move(key));
  }
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<DemoCalculator>() {
  return std::make_unique<DemoCalculator>();
}

}  // namespace lumen_tally
