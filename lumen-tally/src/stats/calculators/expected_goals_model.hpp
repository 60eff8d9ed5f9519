#pragma once
// The threat and expected-goals network: from one team view of the threat
// features, the probability that this team scores soon. One shared
// per-player encoder (26 -> 32 -> 16, tanh) reads each player slot the view
// uses, together with the ball; the codes are pooled per team as their mean
// and their largest value, element by element, so that neither the order of
// the players within a team nor the number of unused slots matters, and one
// network serves every team size. The trunk (226 -> 64 -> 32 -> 1, tanh,
// then the logistic function) sees the view's global values and the pooled
// codes. A view is evaluated together with its mirror image in the plane
// x = 0 and the two probabilities are averaged, then calibrated on the logit
// scale.
//
// The pre-contact (xG) set fills this shape sparsely: a few hundred shots
// are too few to train the whole network, so its encoder only passes chosen
// player features through and a single trunk unit holds a regularised
// logistic model; every other weight is 0 (tools/train/threat.py says how).
//
// Everything is single precision; every weighted sum starts from the bias
// and adds the products in increasing input order. Evaluation uses fixed
// buffers on the stack: it never allocates.

#include <array>
#include <cstddef>

#include "lumen_tally/stats/calculators/threat_features.hpp"

namespace lumen_tally {

// The network reads a team view as it is.
inline constexpr std::size_t kThreatModelInputs = kThreatViewSize;
inline constexpr std::size_t kThreatGlobalInputs = kThreatViewGlobals;
inline constexpr std::size_t kThreatEntityInputs = kThreatPlayerFeatureCount + kThreatViewBallCount;
inline constexpr std::size_t kThreatEntityHidden = 32;
inline constexpr std::size_t kThreatEntityCode = 16;
// The global inputs, then per team the mean and the largest of its codes.
inline constexpr std::size_t kThreatTrunkInputs = kThreatGlobalInputs + 4 * kThreatEntityCode;
inline constexpr std::size_t kThreatTrunkHidden1 = 64;
inline constexpr std::size_t kThreatTrunkHidden2 = 32;

// The trained tables of one parameter set, one flat array in this order:
// input_mean, input_scale, entity_w1, entity_b1, entity_w2, entity_b2,
// trunk_w1, trunk_b1, trunk_w2, trunk_b2, output_w, output_b (weights
// row-major, rows = outputs).
inline constexpr std::size_t kThreatParameterCount = 2 * kThreatModelInputs +
                                                     kThreatEntityHidden * kThreatEntityInputs + kThreatEntityHidden +
                                                     kThreatEntityCode * kThreatEntityHidden + kThreatEntityCode +
                                                     kThreatTrunkHidden1 * kThreatTrunkInputs + kThreatTrunkHidden1 +
                                                     kThreatTrunkHidden2 * kThreatTrunkHidden1 + kThreatTrunkHidden2 +
                                                     kThreatTrunkHidden2 + 1;
static_assert(kThreatParameterCount == 18677);

struct ThreatModel {
  const float* mirror_signs = nullptr;  // kThreatModelInputs
  const float* input_mean = nullptr;    // kThreatModelInputs
  const float* input_scale = nullptr;   // kThreatModelInputs, all non-zero
  const float* entity_w1 = nullptr;     // 32 x 26
  const float* entity_b1 = nullptr;     // 32
  const float* entity_w2 = nullptr;     // 16 x 32
  const float* entity_b2 = nullptr;     // 16
  const float* trunk_w1 = nullptr;      // 64 x 226
  const float* trunk_b1 = nullptr;      // 64
  const float* trunk_w2 = nullptr;      // 32 x 64
  const float* trunk_b2 = nullptr;      // 32
  const float* output_w = nullptr;      // 32
  float output_b = 0;
  float calibration_a = 1;
  float calibration_b = 0;
};

// -1 at the inputs that hold an x component (a position, velocity or facing,
// or a team's mean of one; spreads do not change sign), +1 elsewhere.
inline constexpr std::array<float, kThreatModelInputs> kThreatMirrorSigns = [] {
  std::array<float, kThreatModelInputs> signs{};
  for (float& sign : signs) sign = 1.0f;
  for (std::size_t i : {8, 11, 14, 40, 43, 46}) signs[kThreatViewSummary + i] = -1.0f;
  signs[kThreatViewBall + 0] = -1.0f;
  signs[kThreatViewBall + 3] = -1.0f;
  for (std::size_t slot = 0; slot < 2 * kThreatTeamSlots; ++slot) {
    for (std::size_t i : {1, 4, 7}) signs[kThreatViewTeammates + slot * kThreatPlayerFeatureCount + i] = -1.0f;
  }
  return signs;
}();

// A model over a flat parameter array (kThreatParameterCount values, see
// above); its output_b is the array's last value.
constexpr ThreatModel threat_model_from_parameters(const float* p, float calibration_a, float calibration_b) noexcept {
  ThreatModel m;
  m.mirror_signs = kThreatMirrorSigns.data();
  m.input_mean = p;
  m.input_scale = m.input_mean + kThreatModelInputs;
  m.entity_w1 = m.input_scale + kThreatModelInputs;
  m.entity_b1 = m.entity_w1 + kThreatEntityHidden * kThreatEntityInputs;
  m.entity_w2 = m.entity_b1 + kThreatEntityHidden;
  m.entity_b2 = m.entity_w2 + kThreatEntityCode * kThreatEntityHidden;
  m.trunk_w1 = m.entity_b2 + kThreatEntityCode;
  m.trunk_b1 = m.trunk_w1 + kThreatTrunkHidden1 * kThreatTrunkInputs;
  m.trunk_w2 = m.trunk_b1 + kThreatTrunkHidden1;
  m.trunk_b2 = m.trunk_w2 + kThreatTrunkHidden2 * kThreatTrunkHidden1;
  m.output_w = m.trunk_b2 + kThreatTrunkHidden2;
  m.output_b = m.output_w[kThreatTrunkHidden2];
  m.calibration_a = calibration_a;
  m.calibration_b = calibration_b;
  return m;
}

// The continuous threat value V of a team, and the pre-contact goal
// probability of a touch.
extern const ThreatModel THREAT_VALUE_MODEL;
extern const ThreatModel PRE_CONTACT_XG_MODEL;

// The raw network probability of one team view, in (0, 1) up to rounding.
float threat_network_probability(const ThreatModel& model, const float* view) noexcept;

// Mirror averaging, clamping to [1e-7, 0.9999999] and logit calibration of
// one team view.
float calibrated_team_probability(const ThreatModel& model, const float* view) noexcept;

// The calibration step alone, for a mirror-averaged probability c.
float calibrate_threat_probability(const ThreatModel& model, float c) noexcept;

}  // namespace lumen_tally
