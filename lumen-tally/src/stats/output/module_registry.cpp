#include "lumen_tally/stats/output/module_registry.hpp"

#include <string>

#include "lumen_tally/stats/analysis_graph.hpp"
#include "lumen_tally/stats/calculators/beaten_to_ball.hpp"
#include "lumen_tally/stats/calculators/bump.hpp"
#include "lumen_tally/stats/calculators/demo.hpp"
#include "lumen_tally/stats/calculators/expected_goals.hpp"
#include "lumen_tally/stats/calculators/fifty_fifty.hpp"
#include "lumen_tally/stats/calculators/match_stats.hpp"
#include "lumen_tally/stats/calculators/touch.hpp"
#include "lumen_tally/stats/module_state.hpp"
#include "lumen_tally/stats/nodes/stats_projection.hpp"
#include "lumen_tally/stats/output/beaten_to_ball_module.hpp"
#include "lumen_tally/stats/output/bump_module.hpp"
#include "lumen_tally/stats/output/core_module.hpp"
#include "lumen_tally/stats/output/demo_module.hpp"
#include "lumen_tally/stats/output/expected_goals_module.hpp"
#include "lumen_tally/stats/output/fifty_fifty_module.hpp"
#include "lumen_tally/stats/output/touch_module.hpp"
#include "lumen_tally/stats/state_types.hpp"

namespace lumen_tally {

namespace {

using Handler = Result<Json> (*)(std::string_view module_name, const AnalysisGraph& graph);

// A module whose writer is not in this build. Its node has no factory either,
// so no graph holds its state and the lookup fails first; the last error is
// there for a graph that someone filled by hand.
template <class State, bool kReadsProjection>
Result<Json> unavailable_module(std::string_view module_name, const AnalysisGraph& graph) {
  if (auto own = builtin_module_state<State>(graph, module_name); !own) return fail(std::move(own).error());
  if constexpr (kReadsProjection) {
    if (auto projection = builtin_module_state<StatsProjectionState>(graph, module_name); !projection) {
      return fail(std::move(projection).error());
    }
  }
  return fail(error_kind::CallbackError{"builtin stats module '" + std::string(module_name) +
                                        "' has no writer in this build"});
}

// The scoreboard: the team records are aggregated from the projection's
// per-player records; the lists are the match statistics'.
Result<Json> core_module(std::string_view module_name, const AnalysisGraph& graph) {
  auto match_stats = builtin_module_state<MatchStatsCalculator>(graph, module_name);
  if (!match_stats) return fail(std::move(match_stats).error());
  auto projection = builtin_module_state<StatsProjectionState>(graph, module_name);
  if (!projection) return fail(std::move(projection).error());
  const CoreModuleOutput output =
      core_module_output((*projection)->core_players, (*projection)->player_teams, **match_stats);
  return core_module_to_json(output);
}

// Touches: the per-player records are the projection's, the events the
// calculator's own list.
Result<Json> touch_module(std::string_view module_name, const AnalysisGraph& graph) {
  auto touch = builtin_module_state<TouchCalculator>(graph, module_name);
  if (!touch) return fail(std::move(touch).error());
  auto projection = builtin_module_state<StatsProjectionState>(graph, module_name);
  if (!projection) return fail(std::move(projection).error());
  return touch_module_json((*projection)->touch.players, (*touch)->events);
}

// Fifty-fifty contests: the records are the projection's, the contests the
// calculator's own list.
Result<Json> fifty_fifty_module(std::string_view module_name, const AnalysisGraph& graph) {
  auto fifty_fifty = builtin_module_state<FiftyFiftyCalculator>(graph, module_name);
  if (!fifty_fifty) return fail(std::move(fifty_fifty).error());
  auto projection = builtin_module_state<StatsProjectionState>(graph, module_name);
  if (!projection) return fail(std::move(projection).error());
  const FiftyFiftyGroup& group = (*projection)->fifty_fifty;
  return fifty_fifty_module_json(sorted_fifty_fifty_player_stats(group.players), group.stats,
                                 (*fifty_fifty)->events);
}

// Beaten to ball: the calculator's events alone.
Result<Json> beaten_to_ball_module(std::string_view module_name, const AnalysisGraph& graph) {
  auto beaten = builtin_module_state<BeatenToBallCalculator>(graph, module_name);
  if (!beaten) return fail(std::move(beaten).error());
  return beaten_to_ball_module_json((*beaten)->events);
}

// Bumps and demolitions: the team and player records are the projection's,
// the events the calculator's own list.
Result<Json> bump_module(std::string_view module_name, const AnalysisGraph& graph) {
  auto bump = builtin_module_state<BumpCalculator>(graph, module_name);
  if (!bump) return fail(std::move(bump).error());
  auto projection = builtin_module_state<StatsProjectionState>(graph, module_name);
  if (!projection) return fail(std::move(projection).error());
  return bump_module_json((*projection)->bump, (*bump)->events);
}

Result<Json> demo_module(std::string_view module_name, const AnalysisGraph& graph) {
  auto demo = builtin_module_state<DemoCalculator>(graph, module_name);
  if (!demo) return fail(std::move(demo).error());
  auto projection = builtin_module_state<StatsProjectionState>(graph, module_name);
  if (!projection) return fail(std::move(projection).error());
  return demo_module_json((*projection)->demo, (*demo)->events);
}

// Expected goals: the team and player records are the projection's, the
// touch evaluations and episodes the calculator's own lists. Available, but
// never in the default list.
Result<Json> expected_goals_module(std::string_view module_name, const AnalysisGraph& graph) {
  auto expected_goals = builtin_module_state<ExpectedGoalsCalculator>(graph, module_name);
  if (!expected_goals) return fail(std::move(expected_goals).error());
  auto projection = builtin_module_state<StatsProjectionState>(graph, module_name);
  if (!projection) return fail(std::move(projection).error());
  return expected_goals_module_json((*projection)->expected_goals, (*expected_goals)->touch_events,
                                    (*expected_goals)->episodes);
}

struct ModuleEntry {
  std::string_view name;
  Handler handler;
  bool available;
};

template <class State>
constexpr ModuleEntry with_projection(std::string_view name) {
  return {name, &unavailable_module<State, true>, false};
}
template <class State>
constexpr ModuleEntry own_state_only(std::string_view name) {
  return {name, &unavailable_module<State, false>, false};
}

// Registry order; "flip_impulse" (answered as "dodge") last.
constexpr ModuleEntry kModules[] = {
    {"core", &core_module, true},
    with_projection<BackboardCalculator>("backboard"),
    with_projection<CeilingShotCalculator>("ceiling_shot"),
    with_projection<WallAerialCalculator>("wall_aerial"),
    with_projection<WallAerialShotCalculator>("wall_aerial_shot"),
    with_projection<CenterCalculator>("center"),
    with_projection<DoubleTapCalculator>("double_tap"),
    with_projection<OneTimerCalculator>("one_timer"),
    with_projection<HalfVolleyCalculator>("half_volley"),
    with_projection<PassCalculator>("pass"),
    own_state_only<AerialGoalCalculator>("aerial_goal"),
    own_state_only<HighAerialGoalCalculator>("high_aerial_goal"),
    own_state_only<LongDistanceGoalCalculator>("long_distance_goal"),
    own_state_only<OwnHalfGoalCalculator>("own_half_goal"),
    own_state_only<EmptyNetGoalCalculator>("empty_net_goal"),
    own_state_only<CounterAttackGoalCalculator>("counter_attack_goal"),
    own_state_only<SustainedPressureGoalCalculator>("sustained_pressure_goal"),
    own_state_only<KickoffGoalCalculator>("kickoff_goal"),
    own_state_only<FlickGoalCalculator>("flick_goal"),
    own_state_only<CeilingShotGoalCalculator>("ceiling_shot_goal"),
    own_state_only<DoubleTapGoalCalculator>("double_tap_goal"),
    own_state_only<OneTimerGoalCalculator>("one_timer_goal"),
    own_state_only<PassingGoalCalculator>("passing_goal"),
    own_state_only<AirDribbleGoalCalculator>("air_dribble_goal"),
    own_state_only<FlipResetGoalCalculator>("flip_reset_goal"),
    own_state_only<FlipIntoBallGoalCalculator>("flip_into_ball_goal"),
    own_state_only<BumpGoalCalculator>("bump_goal"),
    own_state_only<DemoGoalCalculator>("demo_goal"),
    own_state_only<HalfVolleyGoalCalculator>("half_volley_goal"),
    {"fifty_fifty", &fifty_fifty_module, true},
    with_projection<KickoffCalculator>("kickoff"),
    own_state_only<PlayerPossessionCalculator>("player_possession"),
    with_projection<PossessionCalculator>("possession"),
    with_projection<BallHalfCalculator>("ball_half"),
    with_projection<BallThirdCalculator>("ball_third"),
    with_projection<TerritorialPressureCalculator>("territorial_pressure"),
    with_projection<RotationCalculator>("rotation"),
    with_projection<RushCalculator>("rush"),
    own_state_only<FlipImpulseCalculator>("dodge"),
    {"touch", &touch_module, true},
    with_projection<WhiffCalculator>("whiff"),
    {"beaten_to_ball", &beaten_to_ball_module, true},
    with_projection<WavedashCalculator>("wavedash"),
    with_projection<SpeedFlipCalculator>("speed_flip"),
    with_projection<HalfFlipCalculator>("half_flip"),
    with_projection<FlickCalculator>("flick"),
    with_projection<DodgeResetCalculator>("dodge_reset"),
    with_projection<DodgeResetCalculator>("flip_reset"),
    with_projection<BallCarryCalculator>("ball_carry"),
    with_projection<ControlledPlayCalculator>("controlled_play"),
    with_projection<AirDribbleCalculator>("air_dribble"),
    {"expected_goals", &expected_goals_module, true},
    with_projection<BoostCalculator>("boost"),
    {"bump", &bump_module, true},
    with_projection<MovementCalculator>("movement"),
    with_projection<PositioningCalculator>("positioning"),
    with_projection<PowerslideCalculator>("powerslide"),
    {"demo", &demo_module, true},
    own_state_only<FlipImpulseCalculator>("flip_impulse"),
};

constexpr bool table_follows_registry() {
  if (std::size(kModules) != kBuiltinStatsModules.size() + 1) return false;
  for (std::size_t i = 0; i < kBuiltinStatsModules.size(); ++i) {
    if (kModules[i].name != kBuiltinStatsModules[i]) return false;
  }
  return kModules[kBuiltinStatsModules.size()].name == "flip_impulse";
}
static_assert(table_follows_registry(), "one dispatch entry per builtin module, in registry order");

const ModuleEntry* find_module(std::string_view name) noexcept {
  for (const ModuleEntry& entry : kModules) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace

bool builtin_module_available(std::string_view module_name) noexcept {
  const ModuleEntry* entry = find_module(module_name);
  return entry != nullptr && entry->available;
}

const std::vector<std::string_view>& default_stats_modules() {
  static const std::vector<std::string_view> list = [] {
    std::vector<std::string_view> names;
    for (std::string_view name : kBuiltinStatsModules) {
      if (name != "expected_goals" && builtin_module_available(name)) names.push_back(name);
    }
    return names;
  }();
  return list;
}

Result<Json> builtin_module_dispatch(std::string_view module_name, const AnalysisGraph& graph) {
  const ModuleEntry* entry = find_module(module_name);
  if (entry == nullptr) return fail(error_kind::UnknownStatsModuleName{std::string(module_name)});
  return entry->handler(module_name, graph);
}

}  // namespace lumen_tally
