// The threat features, the threat network and the expected goals calculator
// on hand-built frames; the expected-goals group and module JSON.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumen_tally/stats/calculators/expected_goals.hpp"
#include "stats/calculators/expected_goals_model.hpp"
#include "stats/calculators/live_play.hpp"
#include "lumen_tally/stats/calculators/threat_features.hpp"
#include "stats/calculators/touch_state.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "lumen_tally/stats/frame_input/player_control_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/output/expected_goals_module.hpp"

namespace lumen_tally::expected_goals_test {
namespace {

#include "expected_goals_reference_views.inc"

trovine::PlayerId xg_steam(std::uint64_t id) { return trovine::pid::Steam{id}; }

trovine::RigidBody xg_body(float x, float y, float z, trovine::Vector3f v = {}) {
  trovine::RigidBody body;
  body.location = {x, y, z};
  body.rotation = {0, 0, 0, 1};
  body.linear_velocity = v;
  return body;
}

PlayerFrame xg_player(std::uint64_t id, bool team_zero, std::optional<trovine::RigidBody> body) {
  PlayerFrame p;
  p.player_id = xg_steam(id);
  p.is_team_0 = team_zero;
  p.rigid_body = std::move(body);
  p.boost_amount = 127.5f;
  return p;
}

// Up to four cars per team spread over the field, with ids 1, 2, ... for
// team zero and 11, 12, ... for team one; every car faces +x.
PlayerFrameState xg_teams(std::size_t zero_count, std::size_t one_count) {
  const trovine::RigidBody zero[] = {xg_body(-1000, -2000, 17, {500, 1000, 0}), xg_body(800, 1200, 300, {0, -300, 200}),
                                     xg_body(-3000, 0, 17, {0, 1400, 0}), xg_body(2500, -4800, 17, {-100, 0, 0})};
  const trovine::RigidBody one[] = {xg_body(300, 3000, 17, {-200, -900, 0}), xg_body(-2500, 4600, 600),
                                    xg_body(100, 5000, 40, {0, -50, 0}), xg_body(3500, 2000, 17, {0, -1500, 0})};
  PlayerFrameState players;
  for (std::size_t i = 0; i < zero_count; ++i) players.players.push_back(xg_player(1 + i, true, zero[i]));
  for (std::size_t i = 0; i < one_count; ++i) players.players.push_back(xg_player(11 + i, false, one[i]));
  return players;
}

PlayerFrameState xg_scene(std::size_t per_team = 2) { return xg_teams(per_team, per_team); }

BallFrameState xg_ball(float x, float y, float z, trovine::Vector3f v) {
  BallFrameState ball;
  ball.ball = xg_body(x, y, z, v);
  return ball;
}

const float* xg_slot(const float* view, bool teammates, std::size_t slot) {
  return view + (teammates ? kThreatViewTeammates : kThreatViewOpponents) + slot * kThreatPlayerFeatureCount;
}

// ---- The network

// Team zero's view after a second of play, so that the time-difference
// blocks are filled.
ThreatView xg_view_of_scene(std::size_t per_team = 2) {
  ThreatFeaturesState features;
  features.start_replay(per_team, per_team, {});
  FrameInfo info;
  const LivePlayState live{true, LivePlayPhase::Live};
  const PlayerFrameState players = xg_scene(per_team);
  const FrameEventsState events;
  for (int i = 0; i <= 30; ++i) {
    info.frame_number = static_cast<std::uint64_t>(i);
    info.time = static_cast<float>(i) / 30.0f;
    const BallFrameState ball = xg_ball(200.0f + 10.0f * static_cast<float>(i), 1500.0f + 40.0f * static_cast<float>(i),
                                        400, {300, 1200, 100});
    features.build_snapshot(info, ball, players, events, live);
  }
  ThreatView view{};
  std::copy(features.current->begin(), features.current->begin() + kThreatViewSize, view.begin());
  return view;
}

void xg_swap_slots(ThreatView& view, bool teammates, std::size_t a, std::size_t b) {
  const std::size_t first = teammates ? kThreatViewTeammates : kThreatViewOpponents;
  for (std::size_t i = 0; i < kThreatPlayerFeatureCount; ++i) {
    std::swap(view[first + a * kThreatPlayerFeatureCount + i], view[first + b * kThreatPlayerFeatureCount + i]);
  }
}

// The network against the trainer's own evaluation of held-out views of
// every team size (the trainer writes both).
TEST(ThreatModel, ReproducesTheTrainersProbabilities) {
  std::set<std::pair<std::size_t, std::size_t>> sizes;
  for (std::size_t i = 0; i < std::size(kReferenceValueProbabilities); ++i) {
    const float* view = kReferenceValueViews[i];
    sizes.emplace(threat_view_team_size(view, true), threat_view_team_size(view, false));
    EXPECT_NEAR(calibrated_team_probability(THREAT_VALUE_MODEL, view), kReferenceValueProbabilities[i], 2e-6f)
        << "value view " << i;
  }
  for (std::size_t i = 0; i < std::size(kReferencePreContactProbabilities); ++i) {
    EXPECT_NEAR(calibrated_team_probability(PRE_CONTACT_XG_MODEL, kReferencePreContactViews[i]),
                kReferencePreContactProbabilities[i], 2e-6f)
        << "pre-contact view " << i;
  }
  // The references cover more than one team size.
  EXPECT_GE(sizes.size(), 3u);
}

TEST(ThreatModel, PlayerOrderUnusedSlotsAndTheMirrorImageDoNotMatter) {
  for (std::size_t per_team : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(per_team);
    const ThreatView view = xg_view_of_scene(per_team);
    for (const ThreatModel* model : {&THREAT_VALUE_MODEL, &PRE_CONTACT_XG_MODEL}) {
      const float p = calibrated_team_probability(*model, view.data());
      ASSERT_TRUE(std::isfinite(p));
      const float raw = threat_network_probability(*model, view.data());

      // Players reordered within each team: the codes are summed in another
      // order, so the result may differ in its last bits only.
      ThreatView reordered = view;
      for (bool teammates : {true, false}) {
        for (std::size_t s = 0; s + 1 < per_team; ++s) xg_swap_slots(reordered, teammates, s, per_team - 1);
      }
      EXPECT_NEAR(threat_network_probability(*model, reordered.data()), raw, 1e-6f);
      EXPECT_NEAR(calibrated_team_probability(*model, reordered.data()), p, 1e-6f);

      // What an unused slot holds is never read.
      if (per_team < kThreatTeamSlots) {
        ThreatView cluttered = view;
        for (std::size_t i = 0; i < kThreatPlayerFeatureCount; ++i) {
          cluttered[xg_slot(view.data(), true, per_team) - view.data() + i] = 0.75f;
          cluttered[xg_slot(view.data(), false, kThreatTeamSlots - 1) - view.data() + i] = -3.0f;
        }
        EXPECT_EQ(threat_network_probability(*model, cluttered.data()), raw);
      }

      // The view reflected in the plane x = 0: its x components negated,
      // which is what the mirror signs mark.
      PlayerFrameState mirrored_scene = xg_scene(per_team);
      for (PlayerFrame& player : mirrored_scene.players) {
        player.rigid_body->location.x = -player.rigid_body->location.x;
        player.rigid_body->linear_velocity->x = -player.rigid_body->linear_velocity->x;
        player.rigid_body->rotation = {0, 0, 1, 0};  // facing -x
      }
      ThreatView mirrored{};
      const std::vector<trovine::PlayerId> none;
      const ThreatPlayerFacts facts{nullptr, &none};
      ASSERT_TRUE(threat_view_now(xg_ball(-500, 2700, 400, {-300, 1200, 100}), mirrored_scene, true, facts,
                                  mirrored.data()));
      ThreatView plain{};
      ASSERT_TRUE(threat_view_now(xg_ball(500, 2700, 400, {300, 1200, 100}), xg_scene(per_team), true, facts,
                                  plain.data()));
      for (std::size_t i = 0; i < kThreatViewSize; ++i) {
        EXPECT_EQ(mirrored[i], plain[i] * kThreatMirrorSigns[i]) << i;
      }
      EXPECT_EQ(calibrated_team_probability(*model, mirrored.data()),
                calibrated_team_probability(*model, plain.data()));
    }
  }
}

TEST(ThreatModel, CalibrationClampsAndIsTheIdentityWithUnitSlope) {
  ThreatModel identity = THREAT_VALUE_MODEL;
  identity.calibration_a = 1.0f;
  identity.calibration_b = 0.0f;
  for (float c : {1e-6f, 0.01f, 0.2f, 0.5f, 0.77f, 0.999f}) {
    EXPECT_NEAR(calibrate_threat_probability(identity, c), c, 2e-6f) << c;
  }
  // Saturated network outputs: 0 and 1 are clamped before the logit.
  for (const ThreatModel* model : {&THREAT_VALUE_MODEL, &PRE_CONTACT_XG_MODEL}) {
    const float low = calibrate_threat_probability(*model, 0.0f);
    const float high = calibrate_threat_probability(*model, 1.0f);
    EXPECT_TRUE(std::isfinite(low) && std::isfinite(high));
    EXPECT_EQ(low, calibrate_threat_probability(*model, 1e-7f));
    EXPECT_EQ(high, calibrate_threat_probability(*model, 0.9999999f));
    EXPECT_GT(low, 0.0f);
    EXPECT_LT(low, 1e-5f);
    EXPECT_GT(high, 0.9999f);
  }
  // An output bias that drives the network to exactly 1.
  ThreatModel saturated = THREAT_VALUE_MODEL;
  saturated.output_b = 1e4f;
  const ThreatView view = xg_view_of_scene();
  EXPECT_EQ(threat_network_probability(saturated, view.data()), 1.0f);
  EXPECT_TRUE(std::isfinite(calibrated_team_probability(saturated, view.data())));
}

// A parameter set small enough to follow by hand: one encoder path reads a
// player's ball distance, one trunk unit reads a normalised global value,
// the ball's x (the one input that the mirror image changes), and the
// opponents' mean and largest code. Every other weight is 0, so every other
// unit gives tanh(0) = 0.
TEST(ThreatModel, EvaluatesAHandBuiltParameterSetAsComputedByHand) {
  std::vector<float> p(kThreatParameterCount, 0.0f);
  float* mean = p.data();
  float* scale = mean + kThreatModelInputs;
  float* entity_w1 = scale + kThreatModelInputs;
  float* entity_w2 = entity_w1 + kThreatEntityHidden * kThreatEntityInputs + kThreatEntityHidden;
  float* trunk_w1 = entity_w2 + kThreatEntityCode * kThreatEntityHidden + kThreatEntityCode;
  float* trunk_b1 = trunk_w1 + kThreatTrunkHidden1 * kThreatTrunkInputs;
  float* trunk_w2 = trunk_b1 + kThreatTrunkHidden1;
  float* output_w = trunk_w2 + kThreatTrunkHidden2 * kThreatTrunkHidden1 + kThreatTrunkHidden2;
  std::fill(scale, scale + kThreatModelInputs, 1.0f);
  mean[1] = 0.1f;
  scale[1] = 0.5f;
  entity_w1[10] = 0.5f;  // hidden unit 0 <- player feature 10
  entity_w2[0] = 2.0f;   // code 0 <- hidden unit 0
  const std::size_t opponents_mean = kThreatGlobalInputs + 2 * kThreatEntityCode;
  const std::size_t opponents_largest = kThreatGlobalInputs + 3 * kThreatEntityCode;
  trunk_w1[1] = -2.0f;
  trunk_w1[kThreatViewBall] = 1.0f;
  trunk_w1[opponents_mean] = 0.75f;
  trunk_w1[opponents_largest] = 1.5f;
  trunk_b1[0] = 0.25f;
  trunk_w2[0] = 1.0f;
  output_w[0] = 8.0f;
  p.back() = 0.1f;  // output_b
  const ThreatModel model = threat_model_from_parameters(p.data(), 0.9f, -0.1f);

  // One teammate, two opponents at ball distances 0.4 and 0.8.
  std::array<float, kThreatViewSize> view{};
  view[1] = 0.3f;
  view[kThreatViewBall] = 0.2f;
  view[kThreatViewTeamSizes] = 0.25f;
  view[kThreatViewTeamSizes + 1] = 0.5f;
  view[kThreatViewTeammates + 10] = 0.1f;
  view[kThreatViewOpponents + 10] = 0.4f;
  view[kThreatViewOpponents + kThreatPlayerFeatureCount + 10] = 0.8f;
  // Beyond the used slots nothing counts.
  view[kThreatViewOpponents + 2 * kThreatPlayerFeatureCount + 10] = 0.95f;

  const double near_code = std::tanh(2.0 * std::tanh(0.5 * 0.4));
  const double far_code = std::tanh(2.0 * std::tanh(0.5 * 0.8));
  const auto probability = [&](double ball_x) {
    const double z1 = 0.25 - 2.0 * (0.3 - 0.1) / 0.5 + ball_x + 0.75 * (near_code + far_code) / 2.0 + 1.5 * far_code;
    return 1.0 / (1.0 + std::exp(-(0.1 + 8.0 * std::tanh(std::tanh(z1)))));
  };
  EXPECT_NEAR(threat_network_probability(model, view.data()), probability(0.2), 1e-6);
  const double c = (probability(0.2) + probability(-0.2)) / 2.0;
  const double calibrated = 1.0 / (1.0 + std::exp(-(0.9 * std::log(c / (1.0 - c)) - 0.1)));
  EXPECT_NEAR(calibrated_team_probability(model, view.data()), calibrated, 1e-6);
}

// ---- The threat features

TEST(ThreatFeatures, EveryTeamSizeFromOneToFourGivesViews) {
  const FrameInfo info{std::nullopt, 1, 1.0f, 0.033f};
  const LivePlayState live{true, LivePlayPhase::Live};
  const FrameEventsState events;
  const BallFrameState ball = xg_ball(0, 0, 93, {});
  struct Case {
    std::size_t zero, one;
    bool view;
  };
  for (const Case& c : {Case{1, 1, true}, Case{2, 2, true}, Case{3, 3, true}, Case{4, 4, true}, Case{2, 1, true},
                        Case{1, 0, false}, Case{0, 3, false}}) {
    SCOPED_TRACE(::testing::Message() << c.zero << " v " << c.one);
    const PlayerFrameState players = xg_teams(c.zero, c.one);
    ThreatFeaturesState features;
    features.start_replay(c.zero, c.one, {});
    EXPECT_EQ(features.enabled, c.zero > 0 && c.one > 0);
    if (!features.enabled) continue;
    features.build_snapshot(info, ball, players, events, live);
    ASSERT_EQ(features.current.has_value(), c.view);
    if (!c.view) continue;
    for (std::size_t team = 0; team < 2; ++team) {
      const float* view = features.current->data() + team * kThreatViewSize;
      const std::size_t mates = team == 0 ? c.zero : c.one;
      const std::size_t others = team == 0 ? c.one : c.zero;
      EXPECT_EQ(threat_view_team_size(view, true), mates);
      EXPECT_EQ(threat_view_team_size(view, false), others);
      // Used slots hold a present car, the others nothing at all.
      for (std::size_t s = 0; s < kThreatTeamSlots; ++s) {
        for (auto [teammates, used] : {std::pair{true, mates}, std::pair{false, others}}) {
          const float* slot = xg_slot(view, teammates, s);
          if (s < used) {
            EXPECT_EQ(slot[0], 1.0f) << s;
          } else {
            EXPECT_TRUE(std::all_of(slot, slot + kThreatPlayerFeatureCount, [](float v) { return v == 0.0f; })) << s;
          }
        }
      }
      // The summary: mean and spread of each feature over the team.
      for (std::size_t f = 1; f <= kThreatSummarisedFeatures; ++f) {
        float sum = 0, low = xg_slot(view, true, 0)[f], high = low;
        for (std::size_t s = 0; s < mates; ++s) {
          const float v = xg_slot(view, true, s)[f];
          sum += v;
          low = std::min(low, v);
          high = std::max(high, v);
        }
        EXPECT_FLOAT_EQ(view[kThreatViewSummary + 8 + f - 1], sum / static_cast<float>(mates)) << f;
        EXPECT_EQ(view[kThreatViewSummary + 24 + f - 1], high - low) << f;
      }
    }
  }
  // Five cars on one team are more than a view holds.
  PlayerFrameState five = xg_scene(4);
  five.players.push_back(xg_player(5, true, xg_body(0, 0, 17)));
  ThreatFeaturesState features;
  features.start_replay(5, 4, {});
  features.build_snapshot(info, ball, five, events, live);
  EXPECT_FALSE(features.current);
}

TEST(ThreatFeatures, APlayerWithoutACarCountsUntilTheAbsenceLastsTooLong) {
  ThreatFeaturesState features;
  features.start_replay(3, 2, {});
  const LivePlayState live{true, LivePlayPhase::Live};
  const FrameEventsState events;
  const BallFrameState ball = xg_ball(0, 0, 93, {});
  PlayerFrameState players = xg_teams(3, 2);
  std::uint64_t frame = 0;
  const auto at = [&](float t) {
    features.build_snapshot(FrameInfo{std::nullopt, ++frame, t, 0.5f}, ball, players, events, live);
    EXPECT_TRUE(features.current) << t;
    return features.current ? threat_view_team_size(features.current->data(), true) : 0u;
  };
  EXPECT_EQ(at(1.0f), 3u);
  // The car is gone (demolished, or its player left): a slot without a car.
  players.players[2].rigid_body.reset();
  EXPECT_EQ(at(4.0f), 3u);
  EXPECT_EQ(xg_slot(features.current->data(), true, 2)[0], 0.0f);
  EXPECT_EQ(xg_slot(features.current->data(), true, 2)[10], 1.0f);
  EXPECT_EQ(at(11.0f), 3u);
  // More than ten seconds without a car: no longer on the field; the team
  // changed, so the differences start again.
  EXPECT_EQ(at(11.5f), 2u);
  EXPECT_EQ(features.current->at(kThreatViewHalfFound), 0.0f);
  EXPECT_EQ(features.summary_history.size(), 1u);
  // A listed player never seen with a car does not count either.
  players.players.push_back(xg_player(13, false, std::nullopt));
  at(12.0f);
  EXPECT_EQ(threat_view_team_size(features.current->data(), false), 2u);
}

TEST(ThreatFeatures, StoppagesAndAMissingBallDropTheHistory) {
  const LivePlayState live{true, LivePlayPhase::Live};
  const FrameEventsState events;
  const BallFrameState ball = xg_ball(0, 0, 93, {});
  ThreatFeaturesState features;
  features.start_replay(2, 2, {});
  features.build_snapshot(FrameInfo{std::nullopt, 1, 1.0f, 0.033f}, ball, xg_scene(), events, live);
  ASSERT_TRUE(features.current);
  EXPECT_EQ(features.snapshots.size(), 1u);
  EXPECT_EQ(features.summary_history.size(), 1u);
  // The first frame has no history: the difference blocks and flags are 0.
  for (std::size_t i = kThreatViewHalfDiffs; i < kThreatViewGlobals; ++i) EXPECT_EQ((*features.current)[i], 0.0f) << i;

  // Play stopped: no view, the summary history emptied, the snapshots kept.
  features.build_snapshot(FrameInfo{std::nullopt, 2, 1.033f, 0.033f}, ball, xg_scene(), events,
                          LivePlayState{false, LivePlayPhase::PostGoal});
  EXPECT_FALSE(features.current);
  EXPECT_TRUE(features.not_live_play);
  EXPECT_EQ(features.snapshots.size(), 1u);
  EXPECT_TRUE(features.summary_history.empty());
  // No ball: the same.
  features.build_snapshot(FrameInfo{std::nullopt, 3, 1.066f, 0.033f}, BallFrameState{}, xg_scene(), events, live);
  EXPECT_FALSE(features.current);
  // The next live frame starts a new stretch of snapshots.
  features.build_snapshot(FrameInfo{std::nullopt, 4, 1.1f, 0.033f}, ball, xg_scene(), events, live);
  ASSERT_TRUE(features.current);
  EXPECT_EQ(features.snapshots.size(), 1u);
}

TEST(ThreatFeatures, HistoryFlagsFollowTheSummariesOfHalfASecondAndASecondAgo) {
  ThreatFeaturesState features;
  features.start_replay(3, 3, {});
  const LivePlayState live{true, LivePlayPhase::Live};
  const FrameEventsState events;
  const PlayerFrameState players = xg_scene(3);
  std::optional<float> half_found_at, one_found_at;
  for (int i = 0; i <= 48; ++i) {
    const float t = static_cast<float>(i) / 32.0f;  // exact binary times
    features.build_snapshot(FrameInfo{std::nullopt, static_cast<std::uint64_t>(i), t, 1.0f / 32.0f},
                            xg_ball(0, static_cast<float>(i) * 50.0f, 93, {0, 1600, 0}), players, events, live);
    if (!half_found_at && (*features.current)[kThreatViewHalfFound] == 1.0f) half_found_at = t;
    if (!one_found_at && (*features.current)[kThreatViewOneFound] == 1.0f) one_found_at = t;
    // Both queues stay within their windows.
    EXPECT_LE(t - features.snapshots.front().time, 1.5f);
    EXPECT_LE((t - 1.0f) - 0.1875f, features.summary_history.front().time);
  }
  EXPECT_EQ(half_found_at, 0.3125f);
  EXPECT_EQ(one_found_at, 0.8125f);
  // The first entry of the 0.5 s block: the clamped ball y (summary 0) now
  // against the summary of t = 1.0, when the ball was at y = 32 * 50.
  const ThreatSnapshotValues& now = *features.current;
  EXPECT_FLOAT_EQ(now[kThreatViewHalfDiffs], now[kThreatViewSummary] - 32.0f * 50.0f / 5120.0f);
  // Team one's view has its own differences: its ball y runs the other way.
  EXPECT_FLOAT_EQ(now[kThreatViewSize + kThreatViewHalfDiffs], -now[kThreatViewHalfDiffs]);
}

TEST(ThreatFeatures, TeamOneSeesTheFieldTurnedHalfAround) {
  const PlayerFrameState players = xg_scene(3);
  const BallFrameState ball = xg_ball(250, -700, 300, {400, -900, 50});
  const std::vector<trovine::PlayerId> none;
  const ThreatPlayerFacts facts{nullptr, &none};
  ThreatView zero{}, one{};
  ASSERT_TRUE(threat_view_now(ball, players, true, facts, zero.data()));
  ASSERT_TRUE(threat_view_now(ball, players, false, facts, one.data()));
  // Team zero's players are teammates in view 0 and opponents in view 1.
  for (std::size_t s = 0; s < 3; ++s) {
    const float* a = xg_slot(zero.data(), true, s);
    const float* b = xg_slot(one.data(), false, s);
    for (std::size_t i : {1u, 2u, 4u, 5u, 7u, 8u}) EXPECT_EQ(b[i], -a[i]) << i;
    for (std::size_t i : {0u, 3u, 6u, 9u, 10u, 12u, 15u, 16u, 18u, 19u}) EXPECT_EQ(b[i], a[i]) << i;
  }
  // Ball block: raw x, y, vx, vy negated, z and vz unchanged.
  for (std::size_t i : {0u, 1u, 3u, 4u}) EXPECT_EQ(one[kThreatViewBall + i], -zero[kThreatViewBall + i]) << i;
  for (std::size_t i : {2u, 5u}) EXPECT_EQ(one[kThreatViewBall + i], zero[kThreatViewBall + i]) << i;
  for (std::size_t i : {2u, 3u}) EXPECT_EQ(one[kThreatViewSummary + i], zero[kThreatViewSummary + i]) << i;
}

TEST(ThreatFeatures, BallFlightTowardsTheGoal) {
  const PlayerFrameState players = xg_scene();
  const std::vector<trovine::PlayerId> none;
  const ThreatPlayerFacts facts{nullptr, &none};
  struct Case {
    const char* what;
    trovine::Vector3f position;
    trovine::Vector3f velocity;
    float on_target;
    float approach;
  };
  const Case cases[] = {
      {"rolling away", {0, 0, 93}, {0, -500, 0}, 0.0f, 0.0f},
      {"standing", {0, 0, 93}, {0, 0, 0}, 0.0f, 0.0f},
      {"goal line in 1 s, on target", {0, 4120, 200}, {0, 1000, 300}, 1.0f, 0.5f},
      {"goal line in 4 s", {0, 1120, 93}, {0, 1000, 0}, 0.0f, 0.2f},
      {"wide of the post", {0, 4120, 200}, {1500, 1000, 300}, 0.0f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ThreatView view{};
    BallFrameState ball;
    ball.ball = xg_body(c.position.x, c.position.y, c.position.z, c.velocity);
    ASSERT_TRUE(threat_view_now(ball, players, true, facts, view.data()));
    EXPECT_EQ(view[kThreatViewSummary + 6], c.on_target);
    EXPECT_FLOAT_EQ(view[kThreatViewSummary + 7], c.approach);
  }
}

TEST(ThreatFeatures, PlayerFeaturesSayWhereATouchWouldSendTheBall) {
  // A shooter behind the ball on its line to the goal, driving at it and
  // facing it; a defender on that line in front of the ball, facing it too.
  const trovine::Quaternion facing_goal{0, 0, std::sqrt(0.5f), std::sqrt(0.5f)};
  const trovine::Quaternion facing_back{0, 0, -std::sqrt(0.5f), std::sqrt(0.5f)};
  PlayerFrameState players;
  players.players = {xg_player(1, true, xg_body(0, 2500, 17, {0, 1150, 0})),
                     xg_player(11, false, xg_body(0, 4500, 17))};
  players.players[0].rigid_body->rotation = facing_goal;
  players.players[1].rigid_body->rotation = facing_back;
  const std::vector<trovine::PlayerId> none;
  const ThreatPlayerFacts facts{nullptr, &none};
  ThreatView view{};
  ASSERT_TRUE(threat_view_now(xg_ball(0, 3000, 93, {}), players, true, facts, view.data()));
  const float* shooter = xg_slot(view.data(), true, 0);
  const float* defender = xg_slot(view.data(), false, 0);
  EXPECT_GT(shooter[17], 0.95f);   // lined up behind the ball
  EXPECT_LT(defender[17], -0.95f);  // in the ball's way
  EXPECT_NEAR(shooter[18], 0.5f * 500.0f / std::hypot(500.0f, 76.0f), 1e-5f);
  EXPECT_EQ(defender[18], 0.0f);  // standing
  EXPECT_GT(shooter[19], 0.95f);
  EXPECT_GT(defender[19], 0.95f);
}

TEST(ThreatFeatures, FlipTrackerRunsOutAfterAJumpAndARefreshRestoresIt) {
  ThreatFeaturesState features;
  features.start_replay(2, 2, {});
  PlayerFrameState players = xg_scene();
  PlayerControlState controls;
  FrameEventsState events;
  const auto step = [&](float t, float z) {
    players.players[0].rigid_body->location.z = z;
    features.update_flip_trackers(FrameInfo{std::nullopt, 0, t, 0.1f}, players, controls, events);
    return features.dodge_trackers.at(xg_steam(1)).has_flip;
  };
  EXPECT_TRUE(step(0.0f, 17));    // grounded
  EXPECT_TRUE(step(0.5f, 120));   // left the ground: the timer starts
  EXPECT_TRUE(step(1.75f, 300));  // 1.25 s later: still has it
  EXPECT_FALSE(step(1.875f, 300));
  // A refresh while airborne lasts until the next dodge, with no timer.
  events.dodge_refreshes.push_back(DodgeRefreshRecord{xg_steam(1), std::nullopt, 0, 2.0f, 1, true});
  EXPECT_TRUE(step(2.0f, 300));
  events.dodge_refreshes.clear();
  EXPECT_TRUE(step(6.0f, 300));
  controls.players[xg_steam(1)] = PlayerControl{false, true};
  EXPECT_FALSE(step(6.1f, 300));
}

// ---- The calculator, with the threat values given

class ExpectedGoalsSteps : public ::testing::Test {
 protected:
  void SetUp() override { features.start_replay(2, 2, {}); }

  // One frame; `values` absent is a stoppage.
  void frame(float t, std::optional<std::array<float, 2>> values, GameplayState gameplay = {}) {
    info.frame_number += 1;
    info.dt = t - info.time;
    info.time = t;
    features.not_live_play = !values;
    calculator.update_frame_with_values(info, gameplay, events, touches, features, values);
    events = FrameEventsState{};
    touches.touches.clear();
  }
  void touch(bool team_zero, std::uint64_t player, float t) {
    TouchRecord r;
    r.player = xg_steam(player);
    r.is_team_0 = team_zero;
    r.time = t;
    r.frame = info.frame_number + 1;
    r.touch_id = next_id++;
    touches.touches.push_back(r);
  }
  void goal(bool team_zero, float t) {
    GoalRecord g;
    g.scoring_team_is_team_0 = team_zero;
    g.time = t;
    events.goals.push_back(g);
  }

  ExpectedGoalsCalculator calculator;
  ThreatFeaturesState features;
  FrameInfo info;
  FrameEventsState events;
  TouchState touches;
  std::uint64_t next_id = 0;
};

TEST_F(ExpectedGoalsSteps, EpisodeStaysOpenBetweenTheThresholdsAndClosesWhenTheValueDrops) {
  frame(1.0f, std::array{0.10f, 0.0f});
  touch(true, 1, 1.1f);
  frame(1.1f, std::array{0.20f, 0.0f});  // opens, credited to the toucher
  frame(1.2f, std::array{0.30f, 0.0f});  // new peak
  frame(1.3f, std::array{0.06f, 0.0f});  // between the thresholds: open
  EXPECT_TRUE(calculator.episodes.empty());
  frame(1.4f, std::array{0.05f, 0.0f});  // at the close threshold
  ASSERT_EQ(calculator.episodes.size(), 1u);
  const ThreatEpisode& e = calculator.episodes[0];
  EXPECT_EQ(e.end_reason, ThreatEpisodeEndReason::ValueDropped);
  EXPECT_FALSE(e.ended_in_goal);
  EXPECT_TRUE(e.team_is_team_0);
  EXPECT_EQ(e.start_time, 1.1f);
  EXPECT_EQ(e.peak_value, 0.30f);
  EXPECT_EQ(e.peak_time, 1.2f);
  EXPECT_EQ(e.credited_player, xg_steam(1));
  EXPECT_EQ(e.end_time, 1.4f);
  // Sum of V * dt / 5 over the episode's frames, dt as the frames have it.
  double sum = 0.0;
  const float times[] = {1.0f, 1.1f, 1.2f, 1.3f, 1.4f};
  const float values[] = {0.10f, 0.20f, 0.30f, 0.06f, 0.05f};
  for (std::size_t i = 1; i < 5; ++i) sum += static_cast<double>(values[i]) * (times[i] - times[i - 1]) / 5.0;
  EXPECT_EQ(e.threat_integral, static_cast<float>(sum));
  EXPECT_DOUBLE_EQ(calculator.team_threat_integral[0], static_cast<double>(0.10f) * 1.0 / 5.0 + sum);
}

TEST_F(ExpectedGoalsSteps, GoalsCloseEpisodesOnceAndPendingEpisodesWaitForThem) {
  // A goal while the episode is open; the scoreboard reports it again.
  frame(1.0f, std::array{0.5f, 0.0f});
  goal(true, 1.05f);
  frame(1.1f, std::array{0.1f, 0.0f});
  GameplayState scores;
  scores.team_zero_score = 0;
  scores.team_one_score = 0;
  frame(1.2f, std::nullopt, scores);
  scores.team_zero_score = 1;
  frame(1.3f, std::nullopt, scores);
  ASSERT_EQ(calculator.goal_marks.size(), 1u);
  ASSERT_EQ(calculator.episodes.size(), 1u);
  EXPECT_EQ(calculator.episodes[0].end_reason, ThreatEpisodeEndReason::Goal);
  EXPECT_TRUE(calculator.episodes[0].ended_in_goal);

  // Team one: play stops first, the goal arrives 3 s later.
  frame(20.0f, std::array{0.0f, 0.4f}, scores);
  frame(20.1f, std::nullopt, scores);
  EXPECT_EQ(calculator.episodes.size(), 1u);
  ASSERT_TRUE(calculator.teams[1].pending_episode);
  goal(false, 23.1f);
  frame(23.1f, std::nullopt, scores);
  ASSERT_EQ(calculator.episodes.size(), 2u);
  EXPECT_EQ(calculator.episodes[1].end_reason, ThreatEpisodeEndReason::Goal);
  EXPECT_TRUE(calculator.episodes[1].ended_in_goal);
  EXPECT_EQ(calculator.episodes[1].end_time, 20.1f);

  // A stoppage without goal: the kickoff countdown writes it as a stoppage.
  frame(40.0f, std::array{0.3f, 0.0f}, scores);
  frame(40.1f, std::nullopt, scores);
  GameplayState countdown = scores;
  countdown.game_state_time_remaining = 3;
  frame(41.0f, std::nullopt, countdown);
  ASSERT_EQ(calculator.episodes.size(), 3u);
  EXPECT_EQ(calculator.episodes[2].end_reason, ThreatEpisodeEndReason::Stoppage);
  EXPECT_FALSE(calculator.episodes[2].ended_in_goal);

  // The replay ends during an episode.
  frame(50.0f, std::array{0.0f, 0.9f}, scores);
  calculator.finish_replay();
  ASSERT_EQ(calculator.episodes.size(), 4u);
  EXPECT_EQ(calculator.episodes[3].end_reason, ThreatEpisodeEndReason::ReplayEnd);
  EXPECT_EQ(calculator.episodes[3].end_frame, info.frame_number);
  EXPECT_EQ(calculator.episodes[3].end_time, 50.0f);
}

TEST_F(ExpectedGoalsSteps, TouchesCarryTheValuesAroundThemAndXgOnlyWithAPreContactView) {
  // The first live frame: no earlier value, no snapshot 0.1-0.2 s before.
  touch(false, 3, 5.0f);
  frame(5.0f, std::array{0.1f, 0.3f});
  ASSERT_EQ(calculator.touch_events.size(), 1u);
  const XgTouchEvent& first = calculator.touch_events[0];
  EXPECT_FALSE(first.xg);
  EXPECT_FALSE(first.team_is_team_0);
  EXPECT_EQ(first.value_before, 0.3f);
  EXPECT_EQ(first.value_after, 0.3f);
  EXPECT_EQ(first.player, xg_steam(3));

  // A later touch with a snapshot 0.15 s before it.
  ThreatSnapshot& s = features.snapshots.push_back_slot();
  s.time = 5.35f;
  frame(5.45f, std::array{0.2f, 0.3f});
  touch(true, 1, 5.5f);
  frame(5.5f, std::array{0.4f, 0.2f});
  ASSERT_EQ(calculator.touch_events.size(), 2u);
  const XgTouchEvent& second = calculator.touch_events[1];
  ASSERT_TRUE(second.xg);
  EXPECT_EQ(*second.xg, calibrated_team_probability(PRE_CONTACT_XG_MODEL, s.values.data()));
  EXPECT_EQ(second.value_before, 0.2f);
  EXPECT_EQ(second.value_after, 0.4f);
  EXPECT_EQ(second.detection_time, 5.5f);

  // After the live segment's goal (the goal replay), touches are skipped.
  goal(true, 5.6f);
  frame(5.6f, std::array{0.4f, 0.2f});
  touch(true, 1, 6.0f);
  frame(6.0f, std::nullopt);
  EXPECT_EQ(calculator.touch_events.size(), 2u);
}

// ---- The group and the module output

TEST(ExpectedGoalsGroup, TouchesAndEpisodesFoldIntoTeamAndPlayerRecords) {
  ExpectedGoalsGroup group;
  XgTouchEvent unevaluated;
  unevaluated.player = xg_steam(1);
  unevaluated.team_is_team_0 = true;
  unevaluated.value_before = 0.1f;
  unevaluated.value_after = 0.35f;
  expected_goals_add_touch(group, unevaluated);
  EXPECT_EQ(group.team_zero.unavailable_touch_count, 1u);
  const ExpectedGoalsPlayerStats& one = group.players.at(xg_steam(1));
  EXPECT_TRUE(std::signbit(one.xg));  // a sum over no entries: -0
  EXPECT_FLOAT_EQ(one.threat_added, 0.25f);
  ASSERT_EQ(one.labeled_sums.entries.size(), 1u);

  // No player: the team record only.
  XgTouchEvent anonymous;
  anonymous.xg = 0.25f;
  anonymous.team_is_team_0 = false;
  expected_goals_add_touch(group, anonymous);
  EXPECT_EQ(group.team_one.evaluated_touch_count, 1u);
  EXPECT_EQ(group.team_one.xg, 0.25f);
  EXPECT_EQ(group.players.size(), 1u);

  // One player, touches for both teams: two "xg" entries, summed.
  XgTouchEvent for_team_one = unevaluated;
  for_team_one.team_is_team_0 = false;
  for_team_one.xg = 0.5f;
  XgTouchEvent for_team_zero = unevaluated;
  for_team_zero.xg = 0.125f;
  expected_goals_add_touch(group, for_team_one);
  expected_goals_add_touch(group, for_team_zero);
  EXPECT_EQ(group.players.at(xg_steam(1)).xg, 0.625f);

  // Episodes: credited or not, the team counts them.
  ThreatEpisode uncredited;
  uncredited.team_is_team_0 = true;
  uncredited.ended_in_goal = true;
  expected_goals_add_episode(group, uncredited);
  ThreatEpisode credited;
  credited.credited_player = xg_steam(1);
  credited.threat_integral = 0.75f;
  expected_goals_add_episode(group, credited);
  EXPECT_EQ(group.team_zero.episode_count, 1u);
  EXPECT_EQ(group.team_zero.goal_episode_count, 1u);
  EXPECT_EQ(group.team_one.episode_count, 1u);
  const ExpectedGoalsPlayerStats& after = group.players.at(xg_steam(1));
  EXPECT_EQ(after.threat_integral, 0.75f);
  EXPECT_EQ(after.credited_episode_count, 1u);
  EXPECT_EQ(after.credited_goal_episode_count, 0u);
}

TEST(ExpectedGoalsModule, WritesEveryMemberWithNullsForAbsentValues) {
  ExpectedGoalsGroup group;
  group.players[xg_steam(2)] = ExpectedGoalsPlayerStats{};
  XgTouchEvent touch;
  ThreatEpisode episode;
  episode.end_reason = ThreatEpisodeEndReason::ReplayEnd;
  episode.ended_in_goal = true;
  const Result<Json> out = expected_goals_module_json(group, std::span(&touch, 1), std::span(&episode, 1));
  ASSERT_TRUE(out);
  const Json& m = *out;
  EXPECT_TRUE(m["team_zero"]["current_threat"].is_null());
  EXPECT_EQ(m["team_one"].size(), 7u);
  ASSERT_EQ(m["player_stats"].size(), 1u);
  EXPECT_FALSE(m["player_stats"][0]["stats"].contains("labeled_sums"));
  EXPECT_EQ(m["player_stats"][0]["stats"].size(), 5u);
  const Json& t = m["touch_events"][0];
  EXPECT_EQ(t.size(), 10u);
  EXPECT_TRUE(t["xg"].is_null());
  EXPECT_TRUE(t["touch_id"].is_null());
  EXPECT_TRUE(t["player"].is_null());
  const Json& e = m["episode_events"][0];
  EXPECT_EQ(e.size(), 12u);
  EXPECT_EQ(e["end_reason"], "replay_end");
  EXPECT_EQ(e["ended_in_goal"], true);
  EXPECT_TRUE(e["credited_player"].is_null());
  for (auto [reason, text] : {std::pair{ThreatEpisodeEndReason::ValueDropped, "value_dropped"},
                              std::pair{ThreatEpisodeEndReason::Goal, "goal"},
                              std::pair{ThreatEpisodeEndReason::Stoppage, "stoppage"},
                              std::pair{static_cast<ThreatEpisodeEndReason>(9), "value_dropped"}}) {
    EXPECT_EQ(threat_episode_end_reason_text(reason), text);
  }
  const Result<Json> empty = expected_goals_module_json(ExpectedGoalsGroup{}, {}, {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE((*empty)["touch_events"].is_array() && (*empty)["touch_events"].empty());
  EXPECT_TRUE((*empty)["episode_events"].is_array() && (*empty)["episode_events"].empty());
}

}  // namespace
}  // namespace lumen_tally::expected_goals_test
