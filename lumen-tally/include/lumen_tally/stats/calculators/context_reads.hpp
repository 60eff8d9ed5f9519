#pragma once
// The reads of NodeInputs (node_inputs.hpp) with hints a calculator keeps
// itself, for the calculators that still name their inputs twice.

#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "lumen_tally/error.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/node_inputs.hpp"

namespace lumen_tally::calculators_detail {

// Looks the states up in the listed order, each through its hint in `hints`
// (one per state, at least), then calls body(const States&...). The first
// state missing fails with its missing-state error, and body is not run.
template <class... States, class Body>
[[gnu::always_inline]] inline Status read_states(const AnalysisContext& context, std::span<std::size_t> hints,
                                                 Body&& body) {
  return NodeInputs<States...>::read(context, hints, std::forward<Body>(body));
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
