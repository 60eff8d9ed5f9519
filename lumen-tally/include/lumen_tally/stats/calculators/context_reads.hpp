#pragma once
// The states a calculator reads in every evaluate, each found through a
// hint kept from frame to frame (AnalysisContext::find(id, hint)): a pass
// stores every state in the slot the pass before used, so a read costs one
// comparison instead of a probe. A hint is only an index to try first; any
// value is safe, and a stale one costs the probe and is corrected.

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>

#include "lumen_tally/error.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_types.hpp"

namespace lumen_tally::calculators_detail {

template <class... States>
class ContextReads {
 public:
  // Looks the states up in the listed order, each confirmed (and settled)
  // as get_state<State> does, then calls body(const States&...). The first
  // state missing fails with its missing-state error, and body is not run.
  template <class Body>
  Status run(const AnalysisContext& context, Body&& body) {
    return run_indexed(context, std::forward<Body>(body), std::index_sequence_for<States...>{});
  }

 private:
  template <std::size_t I, class State>
  bool read(const AnalysisContext& context, const State*& out) {
    const StateRef* ref = context.find(state_type_id_v<State>, hints_[I]);
    out = ref != nullptr ? ref->template as<State>() : nullptr;
    return out != nullptr;
  }

  template <class Body, std::size_t... I>
  Status run_indexed(const AnalysisContext& context, Body&& body, std::index_sequence<I...>) {
    std::tuple<const States*...> states{};
    std::string_view missing;
    const bool found =
        ((read<I>(context, std::get<I>(states)) || (missing = state_type_name_v<States>, false)) && ...);
    if (!found) return fail(missing_state_error(missing));
    std::forward<Body>(body)(*std::get<I>(states)...);
    return {};
  }

  std::array<std::size_t, sizeof...(States)> hints_{};
};

}  // namespace lumen_tally::calculators_detail
