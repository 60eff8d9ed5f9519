// The "countdown" node: one event at the first frame of each countdown.

#include "lumen_tally/stats/calculators/countdown.hpp"

#include <memory>

#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/gameplay_state.hpp"

namespace lumen_tally {

namespace {
constexpr std::uint32_t kCountdownState = 53;
}  // namespace

std::vector<NodeDependency> CountdownCalculator::dependencies() const {
  return {dependency_on<FrameInfo>(), dependency_on<GameplayState>()};
}

Status CountdownCalculator::evaluate(const AnalysisContext& context) {
  // Both lookups come before any member changes, so a failed input returns its error and leaves
  // events and in_countdown as they were.
  Result<const FrameInfo*> info = get_state_frame_info(context);
  if (!info) return fail(std::move(info.error()));
  Result<const GameplayState*> gameplay = get_state_gameplay_state(context);
  if (!gameplay) return fail(std::move(gameplay.error()));
  const bool counting = (*gameplay)->game_state == kCountdownState;
  // Only a frame that enters the state adds an event: three frames in a row with state 53 give
  // one, at the first.
  if (counting && !in_countdown) events.push_back({(*info)->time, (*info)->frame_number});
  // Stored whether or not an event was added, so that leaving the state makes the next countdown
  // count again.
  in_countdown = counting;
  return {};
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<CountdownCalculator>() {
  return std::make_unique<CountdownCalculator>();
}

}  // namespace lumen_tally
