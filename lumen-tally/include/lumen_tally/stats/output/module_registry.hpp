#pragma once
// The builtin stats modules: their names, the default list a collection run
// computes, and the dispatcher that writes one module's output from the
// states of a finished graph.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "lumen_tally/error.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"
#include "trovine/result.hpp"

namespace lumen_tally {

class AnalysisGraph;

// The 58 builtin modules, in registry order.
inline constexpr std::array<std::string_view, 58> kBuiltinStatsModules = {
    "core", "backboard", "ceiling_shot", "wall_aerial", "wall_aerial_shot", "center", "double_tap", "one_timer",
    "half_volley", "pass",
    // The goal-tag modules.
    "aerial_goal", "high_aerial_goal", "long_distance_goal", "own_half_goal", "empty_net_goal",
    "counter_attack_goal", "sustained_pressure_goal", "kickoff_goal", "flick_goal", "ceiling_shot_goal",
    "double_tap_goal", "one_timer_goal", "passing_goal", "air_dribble_goal", "flip_reset_goal",
    "flip_into_ball_goal", "bump_goal", "demo_goal", "half_volley_goal",
    //
    "fifty_fifty", "kickoff", "player_possession", "possession", "ball_half", "ball_third", "territorial_pressure",
    "rotation", "rush", "dodge", "touch", "whiff", "beaten_to_ball", "wavedash", "speed_flip", "half_flip", "flick",
    "dodge_reset", "flip_reset", "ball_carry", "controlled_play", "air_dribble", "expected_goals", "boost", "bump",
    "movement", "positioning", "powerslide", "demo"};

// Whether the module's calculators and writer exist in this build. A module
// that does not is left out of the default list (and dispatching it fails
// with the missing-state error, as its node cannot be in any graph).
bool builtin_module_available(std::string_view module_name) noexcept;

// Every available builtin module but "expected_goals", in registry order.
// Built once (thread-safe); the same list on every call.
const std::vector<std::string_view>& default_stats_modules();

// The modules named by a comma-separated list ("core,expected_goals"), in the
// list's order, each as the registry's own text (so the list may outlive
// `text`). Names match as the dispatcher matches them; an empty item, an
// unknown name or a name given twice is an error whose text names it and
// lists every valid name.
trovine::Result<std::vector<std::string_view>, std::string> parse_stats_module_list(std::string_view text);

// The module's output from the finished graph's states: its own node's state
// and, for most modules, the stats projection's. Names match exactly
// (byte-wise); "flip_impulse" is answered as "dodge". Errors: an unknown name
// (UnknownStatsModuleName), a state missing from the graph (CallbackError
// "missing analysis-node state for builtin stats module '<name>'"), a writer
// failure (StatsSerializationError). Reads the graph only.
Result<Json> builtin_module_dispatch(std::string_view module_name, const AnalysisGraph& graph);

// The same output as far as the stats document keeps it ("stats",
// "team_zero", "team_one", "player_stats"): the same lookups and errors, but
// the other members (the event lists, the boost module's pickups, grants and
// tracks) are left out or written empty, never built.
Result<Json> builtin_module_document_dispatch(std::string_view module_name, const AnalysisGraph& graph);

}  // namespace lumen_tally
