// Placeholder until the trained table is generated: no trees, so every
// candidate is classified by the base margins alone (no events).

#include "lumen_tally/stats/calculators/whiff_classifier.hpp"

namespace lumen_tally {

const WhiffModel& builtin_whiff_model() noexcept {
  static const WhiffModel model{kWhiffBaseMargins, 0.1, {}};
  return model;
}

}  // namespace lumen_tally
