#pragma once
// The identity of SettingsCalculator, the state of the "settings" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct SettingsCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(SettingsCalculator, "settings", "lumen_tally::stats::calculators::settings::SettingsCalculator");

}  // namespace lumen_tally
