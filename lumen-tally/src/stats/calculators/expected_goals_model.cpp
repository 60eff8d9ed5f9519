// Evaluation of the threat and expected-goals network on fixed buffers.

#include "lumen_tally/stats/calculators/expected_goals_model.hpp"

#include <algorithm>
#include <cmath>

namespace lumen_tally {

namespace {

// Each output: bias, plus the products in increasing input order, then tanh.
template <std::size_t Outputs, std::size_t Inputs>
void tanh_layer(const float* w, const float* b, const float* in, float* out) noexcept {
  for (std::size_t j = 0; j < Outputs; ++j) {
    float sum = b[j];
    const float* row = w + j * Inputs;
    for (std::size_t i = 0; i < Inputs; ++i) sum += row[i] * in[i];
    out[j] = std::tanh(sum);
  }
}

}  // namespace

void threat_model_input(const float* view, float* input) noexcept {
  std::size_t n = 0;
  const auto take = [&](std::size_t first, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) input[n++] = view[first + i];
  };
  take(222, 8);
  take(115, 16);
  take(132, 16);
  take(183, 16);
  take(200, 16);
  take(0, 40);
  take(230, 1);
  take(40, 40);
  take(231, 1);
  take(216, 6);
  for (std::size_t block : {80u, 97u, 148u, 165u}) {
    take(block + 1, 16);
    take(block, 1);
  }
}

float threat_network_probability(const ThreatModel& model, const float* x) noexcept {
  std::array<float, kThreatModelInputs> n;
  for (std::size_t i = 0; i < kThreatModelInputs; ++i) n[i] = (x[i] - model.input_mean[i]) / model.input_scale[i];

  std::array<float, kThreatTrunkInputs> trunk;
  std::copy(n.begin(), n.begin() + kThreatGlobalInputs, trunk.begin());
  std::array<std::array<float, kThreatEntityCode>, 4> codes;
  for (std::size_t e = 0; e < 4; ++e) {
    std::array<float, kThreatEntityInputs> u;
    const std::size_t start = kThreatGlobalInputs + e * 17;
    std::copy(n.begin() + start, n.begin() + start + 17, u.begin());
    std::copy(n.begin() + 154, n.begin() + 160, u.begin() + 17);
    std::array<float, kThreatEntityHidden> h;
    tanh_layer<kThreatEntityHidden, kThreatEntityInputs>(model.entity_w1, model.entity_b1, u.data(), h.data());
    tanh_layer<kThreatEntityCode, kThreatEntityHidden>(model.entity_w2, model.entity_b2, h.data(), codes[e].data());
  }
  for (std::size_t pair = 0; pair < 2; ++pair) {
    const auto& a = codes[2 * pair];
    const auto& b = codes[2 * pair + 1];
    float* mean = trunk.data() + kThreatGlobalInputs + pair * 2 * kThreatEntityCode;
    float* diff = mean + kThreatEntityCode;
    for (std::size_t k = 0; k < kThreatEntityCode; ++k) {
      mean[k] = (a[k] + b[k]) * 0.5f;
      diff[k] = std::fabs(a[k] - b[k]);
    }
  }
  std::array<float, kThreatTrunkHidden1> a1;
  tanh_layer<kThreatTrunkHidden1, kThreatTrunkInputs>(model.trunk_w1, model.trunk_b1, trunk.data(), a1.data());
  std::array<float, kThreatTrunkHidden2> a2;
  tanh_layer<kThreatTrunkHidden2, kThreatTrunkHidden1>(model.trunk_w2, model.trunk_b2, a1.data(), a2.data());
  float z = model.output_b;
  for (std::size_t k = 0; k < kThreatTrunkHidden2; ++k) z += model.output_w[k] * a2[k];
  return 1.0f / (1.0f + std::exp(-z));
}

float calibrate_threat_probability(const ThreatModel& model, float c) noexcept {
  // A NaN average is taken as the lower bound, so the value stays finite.
  if (!(c >= 1e-7f)) c = 1e-7f;
  if (c > 0.9999999f) c = 0.9999999f;
  const float logit = std::log(c / (1.0f - c));
  return 1.0f / (1.0f + std::exp(-(model.calibration_a * logit + model.calibration_b)));
}

float calibrated_team_probability(const ThreatModel& model, const float* view) noexcept {
  ThreatModelInput x;
  threat_model_input(view, x.data());
  ThreatModelInput mirrored;
  for (std::size_t i = 0; i < kThreatModelInputs; ++i) mirrored[i] = x[i] * model.mirror_signs[i];
  const float c = (threat_network_probability(model, x.data()) + threat_network_probability(model, mirrored.data())) *
                  0.5f;
  return calibrate_threat_probability(model, c);
}

}  // namespace lumen_tally
