#pragma once
// The builtin stats modules: their names, the default list a collection run
// computes, and the dispatcher that writes one module's output from the
// states of a finished graph.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/error.hpp"
#include "lumen_tally/stats/module_list.hpp"
#include "trovine/result.hpp"

namespace lumen_tally {

using Json = nlohmann::json;

class AnalysisGraph;
struct CollectedRecords;
struct ModuleRecords;

// The builtin module names, in registry order (module_list.hpp).
inline constexpr auto kBuiltinStatsModules = [] {
  std::array<std::string_view, kStatsModules.size()> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = kStatsModules[i].name;
  return names;
}();

// Whether the name is a builtin module or one of its aliases.
bool builtin_module_available(std::string_view module_name) noexcept;

// Every builtin module marked kDefaultModule, in registry order.
// Built once (thread-safe); the same list on every call.
const std::vector<std::string_view>& default_stats_modules();

// The modules named by a comma-separated list ("core,expected_goals"), in the
// list's order, each as the registry's own text (so the list may outlive
// `text`). Names match as the dispatcher matches them; an empty item, an
// unknown name or a name given twice is an error whose text names it and
// lists every valid name.
trovine::Result<std::vector<std::string_view>, std::string> parse_stats_module_list(std::string_view text);

// The module's output from the finished graph's states: its own node's state
// and, for most modules, its module records (module_stats.hpp), made for the
// call. Names match exactly
// (byte-wise); "flip_impulse" is answered as "dodge". Errors: an unknown name
// (UnknownStatsModuleName), a state missing from the graph (CallbackError
// "missing analysis-node state for builtin stats module '<name>'"), a writer
// failure (StatsSerializationError). Reads the graph only.
Result<Json> builtin_module_dispatch(std::string_view module_name, const AnalysisGraph& graph);

// The typed records of the named modules' outputs (collected_records.hpp),
// from the records of every module: the same records, in the same order, as
// the modules' outputs hold. `out.modules` lists the named builtin modules
// and aliases, the modules without a team or player view (expected goals
// aside) holding no records.
void collect_module_records(const std::vector<std::string_view>& modules, const ModuleRecords& records,
                            CollectedRecords& out);

}  // namespace lumen_tally
