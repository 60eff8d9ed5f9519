#pragma once
// Module state accessors: the one way the builtin stats module registry (and
// the stats-frame snapshot) reaches a finished graph's node states. The state
// object's own type is confirmed before a reference is handed out.

#include <string_view>

#include "lumen_tally/error.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"

namespace lumen_tally {

// Kind CallbackError: "missing analysis-node state for builtin stats module '<module>'".
LumenTallyError missing_module_state_error(std::string_view module_name);

// The graph's state of type State (the first node providing it, its type
// confirmed), or the error naming the module exactly as requested. The
// module name serves the message only.
template <class State>
Result<const State*> builtin_module_state(const AnalysisGraph& graph, std::string_view module_name) {
  if (const std::optional<StateRef> ref = graph.find_state(state_type_id_v<State>)) {
    if (const State* state = ref->template as<State>()) return state;
  }
  return trovine::unexpected(missing_module_state_error(module_name));
}

}  // namespace lumen_tally
