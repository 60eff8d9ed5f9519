#pragma once
// The projection's reads of the analysis context. The node reads some forty
// states every evaluate; each is looked for first in the context slot it was
// found in the evaluate before, so a read costs one id comparison instead of
// a probe, and a missing state is reported once, by the evaluate, instead of
// an error being made and passed along by every step.

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>

#include "lumen_tally/error.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/node_inputs.hpp"

namespace lumen_tally {

struct AirDribbleCalculator;
struct BackboardCalculator;
struct BallCarryCalculator;
struct BallHalfCalculator;
struct BallThirdCalculator;
struct BeatenToBallCalculator;
struct BoostCalculator;
struct BumpCalculator;
struct CeilingShotCalculator;
struct CenterCalculator;
struct ControlledPlayCalculator;
struct DemoCalculator;
struct DodgeResetCalculator;
struct DoubleTapCalculator;
struct ExpectedGoalsCalculator;
struct FiftyFiftyCalculator;
struct FlickCalculator;
struct FrameInfo;
struct GameplayState;
struct HalfFlipCalculator;
struct HalfVolleyCalculator;
struct KickoffCalculator;
struct LivePlayState;
struct MatchStatsCalculator;
struct MovementCalculator;
struct OneTimerCalculator;
struct PassCalculator;
struct PlayerFrameState;
struct PositioningCalculator;
struct PossessionCalculator;
struct PowerslideCalculator;
struct RotationCalculator;
struct RushCalculator;
struct SpeedFlipCalculator;
struct TerritorialPressureCalculator;
struct TouchCalculator;
struct WallAerialCalculator;
struct WallAerialShotCalculator;
struct WavedashCalculator;
struct WhiffCalculator;

template <class... States>
struct ProjectionStateList {
  static constexpr std::size_t size = sizeof...(States);
  // The list as a node's inputs: its dependency records, in the listed order.
  using Inputs = NodeInputs<States...>;
  // The place of State in the list (size when it is not there).
  template <class State>
  static constexpr std::size_t index_of() noexcept {
    constexpr bool same[] = {std::is_same_v<State, States>...};
    for (std::size_t i = 0; i < size; ++i) {
      if (same[i]) return i;
    }
    return size;
  }
};

// Every state the projection reads, in the order of its dependencies;
// expected goals, last, only when the projection includes them.
using ProjectionReadStates = ProjectionStateList<
    FrameInfo, GameplayState, LivePlayState, PlayerFrameState, MatchStatsCalculator, BackboardCalculator,
    CeilingShotCalculator, WallAerialCalculator, WallAerialShotCalculator, DoubleTapCalculator, OneTimerCalculator,
    PassCalculator, FiftyFiftyCalculator, KickoffCalculator, PossessionCalculator, BallHalfCalculator,
    BallThirdCalculator, TerritorialPressureCalculator, RotationCalculator, RushCalculator, TouchCalculator,
    WhiffCalculator, BeatenToBallCalculator, WavedashCalculator, SpeedFlipCalculator, HalfFlipCalculator,
    FlickCalculator, DodgeResetCalculator, BallCarryCalculator, AirDribbleCalculator, BoostCalculator, BumpCalculator,
    HalfVolleyCalculator, MovementCalculator, PositioningCalculator, PowerslideCalculator, DemoCalculator,
    CenterCalculator, ControlledPlayCalculator, ExpectedGoalsCalculator>;

// The slot each read state was last found in, kept by the node.
using ProjectionContextHints = std::array<std::size_t, ProjectionReadStates::size>;

// One evaluate's reads: the context and the node's hints. A failed read
// returns null and keeps the missing state's name for the error.
class ProjectionLookups {
 public:
  ProjectionLookups(const AnalysisContext& context, ProjectionContextHints& hints) noexcept
      : context_(context), hints_(hints) {}

  template <class State>
  const State* find() {
    constexpr std::size_t index = ProjectionReadStates::index_of<State>();
    static_assert(index < ProjectionReadStates::size, "a state the projection does not list");
    const StateRef* ref = context_.find(state_type_id_v<State>, hints_[index]);
    const State* state = ref != nullptr ? ref->template as<State>() : nullptr;
    if (state == nullptr) missing_ = state_type_name_v<State>;
    return state;
  }

  // The error of the last failed read: the missing-state error of a lookup.
  LumenTallyError missing_error() const { return missing_state_error(missing_); }

 private:
  const AnalysisContext& context_;
  ProjectionContextHints& hints_;
  std::string_view missing_;
};

}  // namespace lumen_tally
