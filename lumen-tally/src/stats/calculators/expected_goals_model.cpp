// Evaluation of the threat and expected-goals network on fixed buffers.

#include "stats/calculators/expected_goals_model.hpp"

#include <algorithm>
#include <cmath>

namespace lumen_tally {

namespace {

using ThreatModelInput = std::array<float, kThreatModelInputs>;

// Each output: bias, plus the products in increasing input order, then tanh.
template <std::size_t Outputs, std::size_t Inputs>
void tanh_layer(const float* w, const float* b, const float* in, float* out) noexcept {
  for (std::size_t j = 0; j < Outputs; ++j) {
    float sum = b[j];
    // Weights are stored row by row: those of output j start at j * Inputs.
    const float* row = w + j * Inputs;
    for (std::size_t i = 0; i < Inputs; ++i) sum += row[i] * in[i];
    out[j] = std::tanh(sum);
  }
}

// The mean and the largest value of the codes of one team's used slots
// (both 0 for a team without any), the codes summed in slot order.
void pooled_team_codes(const ThreatModel& model, const ThreatModelInput& n, std::size_t first_slot, std::size_t used,
                       float* mean, float* largest) noexcept {
  // With no used slots the loop and the division are both skipped, so these zeros are the result.
  std::fill(mean, mean + kThreatEntityCode, 0.0f);
  std::fill(largest, largest + kThreatEntityCode, 0.0f);
  for (std::size_t s = 0; s < used; ++s) {
    std::array<float, kThreatEntityInputs> u;
    const std::size_t start = first_slot + s * kThreatPlayerFeatureCount;
    // The entity input is the player's features followed by the shared ball features. Both copies
    // together must fill u, which starts uninitialised.
    std::copy(n.begin() + start, n.begin() + start + kThreatPlayerFeatureCount, u.begin());
    std::copy(n.begin() + kThreatViewBall, n.begin() + kThreatViewBall + kThreatViewBallCount,
              u.begin() + kThreatPlayerFeatureCount);
    std::array<float, kThreatEntityHidden> h;
    tanh_layer<kThreatEntityHidden, kThreatEntityInputs>(model.entity_w1, model.entity_b1, u.data(), h.data());
    std::array<float, kThreatEntityCode> code;
    tanh_layer<kThreatEntityCode, kThreatEntityHidden>(model.entity_w2, model.entity_b2, h.data(), code.data());
    for (std::size_t k = 0; k < kThreatEntityCode; ++k) {
      mean[k] += code[k];
      // The first code is taken as it is, because codes can be negative and the initial zero would
      // win: -0.4 and -0.2 must give -0.2.
      largest[k] = s == 0 ? code[k] : std::max(largest[k], code[k]);
    }
  }
  if (used > 0) {
    for (std::size_t k = 0; k < kThreatEntityCode; ++k) mean[k] /= static_cast<float>(used);
  }
}

}  // namespace

float threat_network_probability(const ThreatModel& model, const float* x) noexcept {
  ThreatModelInput n;
  // Every input_scale entry has to be nonzero, as it is a divisor.
  for (std::size_t i = 0; i < kThreatModelInputs; ++i) n[i] = (x[i] - model.input_mean[i]) / model.input_scale[i];

  std::array<float, kThreatTrunkInputs> trunk;
  std::copy(n.begin(), n.begin() + kThreatGlobalInputs, trunk.begin());
  // After the global inputs come four blocks of kThreatEntityCode floats: teammates' mean,
  // teammates' largest, opponents' mean, opponents' largest. The trunk weights depend on this
  // order.
  float* pooled = trunk.data() + kThreatGlobalInputs;
  // The team size is read from the raw view x, not from the normalised copy, whose values are
  // shifted and scaled.
  pooled_team_codes(model, n, kThreatViewTeammates, threat_view_team_size(x, true), pooled,
                    pooled + kThreatEntityCode);
  pooled_team_codes(model, n, kThreatViewOpponents, threat_view_team_size(x, false), pooled + 2 * kThreatEntityCode,
                    pooled + 3 * kThreatEntityCode);

  std::array<float, kThreatTrunkHidden1> a1;
  tanh_layer<kThreatTrunkHidden1, kThreatTrunkInputs>(model.trunk_w1, model.trunk_b1, trunk.data(), a1.data());
  std::array<float, kThreatTrunkHidden2> a2;
  tanh_layer<kThreatTrunkHidden2, kThreatTrunkHidden1>(model.trunk_w2, model.trunk_b2, a1.data(), a2.data());
  float z = model.output_b;
  for (std::size_t k = 0; k < kThreatTrunkHidden2; ++k) z += model.output_w[k] * a2[k];
  // The logistic function maps the sum to a probability; z = 0 gives 0.5.
  return 1.0f / (1.0f + std::exp(-z));
}

float calibrate_threat_probability(const ThreatModel& model, float c) noexcept {
  // A NaN average is taken as the lower bound, so the value stays finite.
  if (!(c >= 1e-7f)) c = 1e-7f;
  // Keeps c below 1, where the logit would divide by zero.
  if (c > 0.9999999f) c = 0.9999999f;
  const float logit = std::log(c / (1.0f - c));
  // Calibration is linear in the logit: a = 1 and b = 0 give c back, and c = 0.5 has logit 0, so
  // only b matters there.
  return 1.0f / (1.0f + std::exp(-(model.calibration_a * logit + model.calibration_b)));
}

float calibrated_team_probability(const ThreatModel& model, const float* view) noexcept {
  // Averaging the view with its mirror image gives both the same value, as long as the signs are 1
  // or -1. Calibration is applied once, to the average, not to each half.
  ThreatModelInput mirrored;
  for (std::size_t i = 0; i < kThreatModelInputs; ++i) mirrored[i] = view[i] * model.mirror_signs[i];
  const float c = (threat_network_probability(model, view) + threat_network_probability(model, mirrored.data())) *
                  0.5f;
  return calibrate_threat_probability(model, c);
}

}  // namespace lumen_tally
