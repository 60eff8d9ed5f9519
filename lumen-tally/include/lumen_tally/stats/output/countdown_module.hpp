/*
 * Builds the module object from the countdown calculator's state in the graph, passing a failed
 * state lookup back to the caller as its error.
 */
#pragma once
// The "countdown" stats module: {"events": [{"time", "frame"}, ...]}.

#include <string_view>
#include <utility>

#include "lumen_tally/stats/calculators/countdown.hpp"
#include "lumen_tally/stats/module_state.hpp"
#include "lumen_tally/stats/output/record_fields.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"

namespace lumen_tally {

LT_RECORD(CountdownEvent, LT_FIELD(time), LT_FIELD(frame));

inline Result<Json> countdown_module(std::string_view module_name, const AnalysisGraph& graph, bool document) {
  auto countdown = builtin_module_state<CountdownCalculator>(graph, module_name);
  if (!countdown) return fail(std::move(countdown).error());
  return to_stats_json([&](Json& module) {
    Json list = Json::array();
    if (!document) {
      for (const CountdownEvent& event : (*countdown)->events) list.push_back(record_json(event));
    }
    // Written in both cases, so the key is present even when `document` is true: two countdowns
    // then give an empty array, and otherwise two objects.
    write_value_field(module, "events", std::move(list));
  });
}

}  // namespace lumen_tally
