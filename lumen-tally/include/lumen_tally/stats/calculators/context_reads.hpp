#pragma once
// The states a calculator reads in every evaluate, each found through a
// hint kept from frame to frame (AnalysisContext::find(id, hint)): a pass
// stores every state in the slot the pass before used, so a read costs one
// comparison instead of a probe. A hint is only an index to try first; any
// value is safe, and a stale one costs the probe and is corrected.
//
// A calculator's header holds only its hints (a std::array with one per
// state), and its source names the states where it reads them: a change
// here, or to the states read, then recompiles the sources that read, not
// every reader of the calculators' headers.

#include <array>
#include <cassert>
#include <cstddef>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>

#include "lumen_tally/error.hpp"
#include "lumen_tally/stats/analysis_context.hpp"

namespace lumen_tally::calculators_detail {

namespace context_reads_detail {

// In line, as each read is a handful of instructions on the frame loop.
template <class State>
[[gnu::always_inline]] inline bool read(const AnalysisContext& context, std::size_t& hint, const State*& out) {
  const StateRef* ref = context.find(state_type_id_v<State>, hint);
  out = ref != nullptr ? ref->template as<State>() : nullptr;
  return out != nullptr;
}

template <class... States, class Body, std::size_t... I>
[[gnu::always_inline]] inline Status read_indexed(const AnalysisContext& context, std::span<std::size_t> hints,
                                                  Body&& body, std::index_sequence<I...>) {
  std::tuple<const States*...> states{};
  std::string_view missing;
  const bool found =
      ((read(context, hints[I], std::get<I>(states)) || (missing = state_type_name_v<States>, false)) && ...);
  if (!found) return fail(missing_state_error(missing));
  std::forward<Body>(body)(*std::get<I>(states)...);
  return {};
}

}  // namespace context_reads_detail

// Looks the states up in the listed order, each through its hint in `hints`
// (one per state, at least) and confirmed (and settled) as get_state<State>
// does, then calls body(const States&...). The first state missing fails with
// its missing-state error, and body is not run.
template <class... States, class Body>
[[gnu::always_inline]] inline Status read_states(const AnalysisContext& context, std::span<std::size_t> hints,
                                                 Body&& body) {
  assert(hints.size() >= sizeof...(States));
  return context_reads_detail::read_indexed<States...>(context, hints, std::forward<Body>(body),
                                                       std::index_sequence_for<States...>{});
}

// read_states over a calculator's own hints, checked to be enough while
// compiling.
template <class... States, std::size_t N, class Body>
[[gnu::always_inline]] inline Status read_states(const AnalysisContext& context, std::array<std::size_t, N>& hints,
                                                 Body&& body) {
  static_assert(N >= sizeof...(States), "a hint per state read");
  return read_states<States...>(context, std::span<std::size_t>(hints), std::forward<Body>(body));
}

// read_states with hints of its own, one per state: for a node whose class
// lives in its source.
template <class... States>
class ContextReads {
 public:
  template <class Body>
  Status run(const AnalysisContext& context, Body&& body) {
    return read_states<States...>(context, hints_, std::forward<Body>(body));
  }

 private:
  std::array<std::size_t, sizeof...(States)> hints_{};
};

}  // namespace lumen_tally::calculators_detail
