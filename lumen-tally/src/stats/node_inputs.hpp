#pragma once
// A node's inputs, named once: `using BumpInputs = NodeInputs<FrameInfo,
// BallFrameState, ...>;` gives the node's dependencies() and the read of
// those states in its evaluate, so the two cannot drift apart. The alias is
// named after its source (the libraries build as unity sources, where every
// file's unnamed namespace is one). The order of
// the list is the order of the dependency records (the graph visits the
// providers in it) and of the reads (the first missing state is the one
// reported).
//
// Each read goes through the hint the node keeps for that input
// (NodeInputHints, analysis_node.hpp; AnalysisContext::find(id, hint)): a
// pass stores every state in the slot the pass before used, so a read costs
// one comparison instead of a probe. A hint is only an index to try first;
// any value is safe, and a stale one costs the probe and is corrected.
//
// Once a read has found every input at its hint, the hints are bound to the
// context's generation and to this list: while that generation lasts each
// hint is its input's slot, so the next reads skip the id comparisons and
// take an entry when the slot holds one of its own type this pass
// (AnalysisContext::own_type_entry_at). Any other case reads as above, with
// the same outcome and error.

#include <cassert>
#include <cstddef>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "lumen_tally/error.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/analysis_node.hpp"

namespace lumen_tally {

template <class... States>
class NodeInputs {
 public:
  // The states, in the listed order.
  using Values = std::tuple<const States&...>;

  // The dependency records, in the listed order.
  static std::vector<NodeDependency> dependencies() { return {dependency_on<States>()...}; }

  // The states, each confirmed (and settled) as get_state<State> does; the
  // first one missing fails with its missing-state error.
  [[gnu::always_inline]] static Result<Values> read(const AnalysisContext& context, NodeInputHints& hints) {
    static_assert(sizeof...(States) <= NodeInputHints::capacity, "more inputs than a node keeps hints for");
    return read_bound(context, hints, std::index_sequence_for<States...>{});
  }

  // The same, handing the states to body(const States&...); body is not run
  // when one is missing.
  template <class Body>
  [[gnu::always_inline]] static Status read(const AnalysisContext& context, NodeInputHints& hints, Body&& body) {
    Result<Values> values = read(context, hints);
    if (!values) return fail(std::move(values.error()));
    std::apply(std::forward<Body>(body), *values);
    return {};
  }

  // Both with hints kept elsewhere, one per state at least.
  [[gnu::always_inline]] static Result<Values> read(const AnalysisContext& context, std::span<std::size_t> hints) {
    assert(hints.size() >= sizeof...(States));
    return read_indexed(context, hints, std::index_sequence_for<States...>{});
  }
  template <class Body>
  [[gnu::always_inline]] static Status read(const AnalysisContext& context, std::span<std::size_t> hints, Body&& body) {
    Result<Values> values = read(context, hints);
    if (!values) return fail(std::move(values.error()));
    std::apply(std::forward<Body>(body), *values);
    return {};
  }

 private:
  // In line, as each read is a handful of instructions on the frame loop.
  template <class State>
  [[gnu::always_inline]] static bool find(const AnalysisContext& context, std::size_t& hint, const State*& out) {
    if (const StateRef* at = context.entry_at(hint, state_type_id_v<State>)) {
      if ((out = at->template as<State>()) != nullptr) [[likely]]
        return true;
    }
    const StateRef* ref = context.find(state_type_id_v<State>, hint);
    out = ref != nullptr ? ref->template as<State>() : nullptr;
    return out != nullptr;
  }

  template <class State>
  [[gnu::always_inline]] static bool take_own_type(const AnalysisContext& context, std::size_t slot,
                                                   const State*& out) {
    out = static_cast<const State*>(context.own_type_entry_at(slot));
    return out != nullptr;
  }

  // With hints bound to the context's generation every input is tried at
  // its slot alone; a miss anywhere reads all of them the checked way, which
  // binds the hints again when it finds every input.
  template <std::size_t... I>
  [[gnu::always_inline]] static Result<Values> read_bound(const AnalysisContext& context, NodeInputHints& hints,
                                                          std::index_sequence<I...>) {
    if (hints.bound_generation == context.generation() && hints.bound_list == &kList) [[likely]] {
      std::tuple<const States*...> found{};
      const bool all = (take_own_type(context, hints.slots[I], std::get<I>(found)) && ...);
      if (all) [[likely]]
        return Values(*std::get<I>(found)...);
    }
    Result<Values> values = read_indexed(context, std::span<std::size_t>(hints.slots), std::index_sequence<I...>{});
    hints.bound_generation = values ? context.generation() : NodeInputHints::kUnbound;
    hints.bound_list = &kList;
    return values;
  }
  // Its address names this list (hints bound by another list are not ours).
  static constexpr char kList = 0;

  template <std::size_t... I>
  [[gnu::always_inline]] static Result<Values> read_indexed(const AnalysisContext& context,
                                                            std::span<std::size_t> hints, std::index_sequence<I...>) {
    std::tuple<const States*...> found{};
    std::string_view missing;
    const bool all =
        ((find(context, hints[I], std::get<I>(found)) || (missing = state_type_name_v<States>, false)) && ...);
    if (!all) return fail(missing_state_error(missing));
    return Values(*std::get<I>(found)...);
  }
};

}  // namespace lumen_tally
