#pragma once
// The hints a calculator keeps for the states it reads in every evaluate
// (ContextReads), without the reads: a calculator's header holds the hints
// as a member, and only the source that runs the reads includes
// context_reads.hpp, where they are made. A change to how a state is read
// then recompiles the calculators that read, not every reader of their
// headers.

#include <array>
#include <cstddef>

#include "lumen_tally/error.hpp"

namespace lumen_tally {

class AnalysisContext;

}  // namespace lumen_tally

namespace lumen_tally::calculators_detail {

// read_states with hints of its own, one per state.
template <class... States>
class ContextReads {
 public:
  // Defined in context_reads.hpp; a source that calls it without that
  // header is warned of an inline function used but never defined.
  template <class Body>
  inline Status run(const AnalysisContext& context, Body&& body);

 private:
  std::array<std::size_t, sizeof...(States)> hints_{};
};

}  // namespace lumen_tally::calculators_detail
