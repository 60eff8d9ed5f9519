// The whiff calculator on hand-built frames at 30 Hz: a ball resting at the
// origin, cars with a point hitbox on the x axis (so the contact gap is the
// distance to the ball minus 92.75), and stub classifiers in place of the
// trained model.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/touch_state.hpp"
#include "lumen_tally/stats/calculators/whiff.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"

namespace lumen_tally::whiff_calculator_test {
namespace {

using trovine::Vector3f;

trovine::PlayerId steam(std::uint64_t id) { return trovine::PlayerId(trovine::pid::Steam{id}); }
const trovine::PlayerId kFocal = steam(1);
const trovine::PlayerId kOpponent = steam(2);
const trovine::PlayerId kOther = steam(3);

constexpr float kRadius = 92.75f;

WhiffPrediction whiff_test_clean(const WhiffFeatures&) noexcept {
  return {{0.9, 0.05, 0.03, 0.02}, WhiffClass::CleanWhiff};
}
WhiffPrediction whiff_test_disrupted(const WhiffFeatures&) noexcept {
  return {{0.1, 0.7, 0.1, 0.1}, WhiffClass::DisruptedAttempt};
}
WhiffPrediction whiff_test_contact(const WhiffFeatures&) noexcept {
  return {{0.1, 0.1, 0.7, 0.1}, WhiffClass::Contact};
}

struct Seen {
  std::size_t player;
  std::uint64_t anchor_frame_number;
  WhiffFeatures features;
};

void whiff_test_record(void* context, const WhiffCalculator& calculator, const WhiffResolvedCandidate& resolved) {
  static_cast<std::vector<Seen>*>(context)->push_back(
      {resolved.candidate.player, calculator.history[resolved.anchor_position].frame_number, resolved.features});
}

// A car `gap` uu from the ball's surface, on the +x side (side 1) or the −x
// side (side −1), moving along x at `vx` and pointing along +x.
PlayerFrame whiff_test_car(const trovine::PlayerId& id, bool team_zero, float gap, float vx = -600.0f,
                           float side = 1.0f) {
  PlayerFrame p;
  p.player_id = id;
  p.is_team_0 = team_zero;
  trovine::RigidBody body;
  body.location = {side * (gap + kRadius), 0.0f, 17.0f};
  body.rotation = {0, 0, 0, 1};
  body.linear_velocity = Vector3f{vx, 0, 0};
  body.angular_velocity = Vector3f{0, 0, 0};
  p.rigid_body = body;
  return p;
}

struct WhiffScene {
  WhiffCalculator calculator;
  std::vector<Seen> seen;
  std::optional<trovine::RigidBody> ball;
  // One list state for the whole match, as the graph keeps it: its slots
  // are the calculator's player indices.
  PlayerFrameState list;
  PlayerControlState controls;
  std::vector<TouchRecord> touches;
  std::uint64_t frame = 0;

  explicit WhiffScene(WhiffClassify classify = &whiff_test_clean) : calculator(classify) {
    trovine::RigidBody b;
    b.location = {0, 0, 17};
    b.rotation = {0, 0, 0, 1};
    b.linear_velocity = Vector3f{0, 0, 0};
    ball = b;
    calculator.observer = &whiff_test_record;
    calculator.observer_context = &seen;
  }

  void run(const std::vector<PlayerFrame>& players, bool live = true, std::optional<float> time = std::nullopt) {
    const float t = time.value_or(static_cast<float>(frame) / 30.0f);
    list.players = players;
    assign_player_slots(list);
    calculator.update_frame(WhiffFrameInputs{frame, t, ball, list, controls, touches, live});
    ++frame;
    touches.clear();
  }
  // What the finish does after the last frame run.
  void resolve_rest() { calculator.resolve(true, frame - 1); }
  void touch(const trovine::PlayerId& id) {
    TouchRecord r;
    r.player = id;
    touches.push_back(r);
  }
};

// The gap of a car closing in at 900 uu/s to `bottom` at frame `at` and
// leaving at the same speed.
float v_gap(std::uint64_t i, std::uint64_t at, float bottom) {
  return bottom + 900.0f * std::abs(static_cast<float>(i) - static_cast<float>(at)) / 30.0f;
}

TEST(WhiffCandidates, OnlyALiveLocalMinimumWithinSixHundredIsACandidate) {
  struct Case {
    const char* name;
    float bottom;
    bool live_at_bottom;
    std::size_t candidates;
  };
  const Case cases[] = {
      {"gap of exactly 600", 600.0f, true, 1},
      {"gap just above 600", 600.5f, true, 0},
      {"near miss", 40.0f, true, 1},
      {"minimum outside live play", 40.0f, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WhiffScene scene;
    for (std::uint64_t i = 0; i < 90; ++i) {
      scene.run({whiff_test_car(kFocal, true, v_gap(i, 45, c.bottom))}, i != 45 || c.live_at_bottom);
    }
    scene.resolve_rest();
    ASSERT_EQ(scene.seen.size(), c.candidates);
    if (c.candidates == 1) {
      EXPECT_EQ(scene.seen[0].anchor_frame_number, 45u);
      EXPECT_FLOAT_EQ(static_cast<float>(scene.seen[0].features[0]), c.bottom);
    }
  }
}

TEST(WhiffCandidates, EqualNeighbouringMinimaGiveOneCandidate) {
  WhiffScene scene;
  for (std::uint64_t i = 0; i < 90; ++i) {
    scene.run({whiff_test_car(kFocal, true, i <= 45 ? v_gap(i, 45, 50.0f) : v_gap(i, 46, 50.0f))});
  }
  scene.resolve_rest();
  ASSERT_EQ(scene.seen.size(), 1u);
  EXPECT_EQ(scene.seen[0].anchor_frame_number, 45u);
}

TEST(WhiffCandidates, DecidedAfterAQuarterSecondAndResolvedAfterSixTenths) {
  WhiffScene scene;
  const auto step = [&](std::uint64_t i) { scene.run({whiff_test_car(kFocal, true, v_gap(i, 45, 50.0f))}); };
  std::uint64_t i = 0;
  for (; i <= 45 + 7; ++i) step(i);
  EXPECT_TRUE(scene.calculator.pending_candidates.empty());  // 0.233 s after the anchor
  step(i++);                                                  // 0.267 s
  ASSERT_EQ(scene.calculator.pending_candidates.size(), 1u);
  // Frame 63 is 0.6 s after the anchor less the rounding of its f32 time
  // (2.1f < 2.1), so the candidate is ready at frame 64.
  for (; i <= 45 + 18; ++i) step(i);
  EXPECT_TRUE(scene.calculator.events.empty());
  step(i++);
  ASSERT_EQ(scene.calculator.events.size(), 1u);
  const WhiffEvent& e = scene.calculator.events[0];
  EXPECT_EQ(e.kind, WhiffEventKind::Whiff);
  EXPECT_EQ(e.frame, 45u);
  EXPECT_EQ(e.resolved_frame, 64u);
  EXPECT_EQ(e.resolution_reason, WhiffResolutionReason::AttemptClassified);
  EXPECT_FLOAT_EQ(e.closest_approach_distance, 50.0f + kRadius);
  EXPECT_EQ(e.player, kFocal);
  EXPECT_TRUE(e.is_team_0);
  EXPECT_FALSE(e.aerial);
  EXPECT_FLOAT_EQ(*e.confidence, 0.9f);
  EXPECT_EQ(e.start_frame, 14u);  // frame 13 is 1010 uu away: the gap reaches 1000 there
  // Moving along −x towards the ball on its −x side: approaching at 600 uu/s.
  EXPECT_FLOAT_EQ(e.approach_speed, 600.0f);
  EXPECT_FLOAT_EQ(*e.velocity_alignment_at_closest, 1.0f);
  EXPECT_FALSE(e.disrupted_by);
}

TEST(WhiffCandidates, FinishResolvesEarlyAgainstTheNewestFrame) {
  WhiffScene scene;
  for (std::uint64_t i = 0; i <= 45 + 9; ++i) scene.run({whiff_test_car(kFocal, true, v_gap(i, 45, 50.0f))});
  ASSERT_EQ(scene.calculator.pending_candidates.size(), 1u);
  ASSERT_TRUE(scene.calculator.finish(AnalysisContext{}));
  ASSERT_EQ(scene.seen.size(), 1u);
  const WhiffFeatures& f = scene.seen[0].features;
  EXPECT_FLOAT_EQ(static_cast<float>(f[*whiff_feature_index("gap_p0_6")]), v_gap(54, 45, 50.0f));
  EXPECT_FLOAT_EQ(static_cast<float>(f[*whiff_feature_index("gap_p0_3")]), v_gap(54, 45, 50.0f));
  ASSERT_EQ(scene.calculator.events.size(), 1u);
  EXPECT_EQ(scene.calculator.events[0].resolved_frame, 54u);
  EXPECT_EQ(scene.calculator.events[0].reported_frame, 54u);
}

// The frame whose clock ran backwards decides what was open: the whiff is
// resolved against the frames before it but reported at that frame, whose
// gate then counts it.
TEST(WhiffCandidates, AClockRunningBackwardsReportsAtTheFrameThatTurnedIt) {
  WhiffScene scene;
  for (std::uint64_t i = 0; i <= 45 + 9; ++i) scene.run({whiff_test_car(kFocal, true, v_gap(i, 45, 50.0f))});
  ASSERT_EQ(scene.calculator.pending_candidates.size(), 1u);
  scene.run({whiff_test_car(kFocal, true, v_gap(55, 45, 50.0f))}, false, 0.0f);
  ASSERT_EQ(scene.calculator.events.size(), 1u);
  EXPECT_EQ(scene.calculator.events[0].resolved_frame, 54u);
  EXPECT_EQ(scene.calculator.events[0].reported_frame, 55u);
}

TEST(WhiffCandidates, NonEventClassesLeaveNoEvent) {
  WhiffScene scene(&whiff_test_contact);
  for (std::uint64_t i = 0; i < 90; ++i) scene.run({whiff_test_car(kFocal, true, v_gap(i, 45, 50.0f))});
  EXPECT_EQ(scene.seen.size(), 1u);
  EXPECT_TRUE(scene.calculator.events.empty());
}

TEST(WhiffCandidates, BackwardClockResolvesAndKeepsTheAnchorSpacing) {
  WhiffScene scene;
  for (std::uint64_t i = 0; i <= 45 + 9; ++i) scene.run({whiff_test_car(kFocal, true, v_gap(i, 45, 50.0f))});
  ASSERT_EQ(scene.calculator.pending_candidates.size(), 1u);
  const std::uint64_t held = scene.calculator.history_base_index + scene.calculator.history.size();
  scene.run({whiff_test_car(kFocal, true, 900.0f)}, true, 0.0f);
  EXPECT_TRUE(scene.calculator.pending_candidates.empty());
  EXPECT_EQ(scene.calculator.events.size(), 1u);
  EXPECT_EQ(scene.calculator.history.size(), 1u);
  EXPECT_EQ(scene.calculator.history_base_index, held);
  // A minimum at 1.33 s is within 0.25 s of the old anchor (1.5 s): skipped.
  for (std::uint64_t k = 1; k < 70; ++k) {
    scene.run({whiff_test_car(kFocal, true, v_gap(k, 40, 50.0f))}, true, static_cast<float>(k) / 30.0f);
  }
  EXPECT_EQ(scene.seen.size(), 1u);
  // One at 3 s is a candidate again.
  for (std::uint64_t k = 70; k < 130; ++k) {
    scene.run({whiff_test_car(kFocal, true, v_gap(k, 90, 50.0f))}, true, static_cast<float>(k) / 30.0f);
  }
  scene.resolve_rest();
  EXPECT_EQ(scene.seen.size(), 2u);
}

TEST(WhiffCandidates, DisruptedAttemptNamesTheNearestOtherTouch) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint64_t, trovine::PlayerId>> touches;
    std::optional<trovine::PlayerId> disrupted_by;
  };
  const Case cases[] = {
      {"no touch", {}, std::nullopt},
      {"the focal player's own touch only", {{46, kFocal}}, std::nullopt},
      {"an opponent's touch just before", {{43, kOpponent}}, kOpponent},
      {"the nearer of two, the earlier on a tie", {{41, kOther}, {43, kOpponent}, {47, kOther}}, kOpponent},
      {"a touch more than 1 s before is outside", {{10, kOpponent}}, std::nullopt},
      {"a touch by a player never listed", {{43, steam(99)}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WhiffScene scene(&whiff_test_disrupted);
    for (std::uint64_t i = 0; i < 90; ++i) {
      for (const auto& [at, who] : c.touches) {
        if (at == i) scene.touch(who);
      }
      scene.run({whiff_test_car(kFocal, true, v_gap(i, 45, 50.0f)),
                 whiff_test_car(kOpponent, false, 2000.0f, 0.0f, -1.0f),
                 whiff_test_car(kOther, false, 2500.0f, 0.0f, -1.0f)});
    }
    ASSERT_EQ(scene.calculator.events.size(), 1u);
    EXPECT_EQ(scene.calculator.events[0].kind, WhiffEventKind::DisruptedAttempt);
    EXPECT_EQ(scene.calculator.events[0].disrupted_by, c.disrupted_by);
  }
}

TEST(WhiffCandidates, BatchIsOrderedByApproachStart) {
  WhiffScene scene;
  for (std::uint64_t i = 0; i < 56; ++i) {
    // The opponent's minimum comes first, but its approach starts later: its
    // gap is above 1000 until frame 40. Both are pending when resolved.
    const float opponent_gap = i < 40 ? 1500.0f : v_gap(i, 43, 30.0f);
    scene.run({whiff_test_car(kFocal, true, v_gap(i, 45, 50.0f)),
               whiff_test_car(kOpponent, false, opponent_gap, 600.0f, -1.0f)});
  }
  scene.resolve_rest();
  ASSERT_EQ(scene.calculator.events.size(), 2u);
  EXPECT_EQ(scene.calculator.events[0].player, kFocal);
  EXPECT_EQ(scene.calculator.events[1].player, kOpponent);
  EXPECT_EQ(scene.calculator.events[0].start_frame, 14u);
  EXPECT_EQ(scene.calculator.events[1].start_frame, 40u);
}

TEST(WhiffCandidates, ALatePlayerIsScannedFromItsFirstFrame) {
  WhiffScene scene;
  for (std::uint64_t i = 0; i < 90; ++i) {
    std::vector<PlayerFrame> players{whiff_test_car(kFocal, true, 3000.0f, 0.0f)};
    if (i >= 20) players.push_back(whiff_test_car(kOther, false, v_gap(i, 45, 50.0f)));
    scene.run(players);
  }
  ASSERT_EQ(scene.calculator.players.size(), 2u);
  EXPECT_EQ(scene.calculator.players[1].player_id, kOther);
  scene.resolve_rest();
  ASSERT_EQ(scene.seen.size(), 1u);
  EXPECT_EQ(scene.seen[0].player, 1u);
  ASSERT_EQ(scene.calculator.events.size(), 1u);
  EXPECT_EQ(scene.calculator.events[0].start_frame, 20u);  // no sample before
}

// Each list entry's sample and double jump land on its own player, whatever
// the list's order, when a player leaves and comes back, whether the
// controls' roster is new, repeated or not known, and whatever the order of
// the controls' entries (some of them for players not listed, some listed
// players without one).
TEST(WhiffSamples, ListEntriesAndControlsReachTheirPlayers) {
  const trovine::PlayerId stranger = steam(99);
  struct Step {
    std::vector<std::pair<trovine::PlayerId, float>> list;       // id, gap
    std::vector<std::pair<trovine::PlayerId, bool>> controls;  // id, double jump
    std::uint64_t roster;  // a repeated one keeps the entries, only their values change
  };
  const Step steps[] = {
      {{{kFocal, 100.0f}}, {{stranger, true}, {kFocal, true}}, 0},
      {{{kFocal, 110.0f}, {kOpponent, 200.0f}}, {{stranger, true}, {kFocal, false}, {kOpponent, true}, {kOther, false}}, 1},
      {{{kFocal, 120.0f}, {kOpponent, 210.0f}}, {{stranger, false}, {kFocal, true}, {kOpponent, false}, {kOther, true}}, 1},
      // kOther is met while the roster repeats: its entry is found afresh.
      {{{kOpponent, 220.0f}, {kFocal, 130.0f}, {kOther, 300.0f}}, {{stranger, true}, {kFocal, false}, {kOpponent, false}, {kOther, true}}, 1},
      {{{kOpponent, 230.0f}, {kFocal, 140.0f}, {kOther, 310.0f}}, {{stranger, false}, {kFocal, true}, {kOther, true}}, 2},
      {{{kFocal, 145.0f}, {kOther, 315.0f}, {kOpponent, 235.0f}}, {{stranger, true}, {kFocal, true}, {kOther, false}}, 2},
      {{{kOther, 320.0f}, {kFocal, 150.0f}}, {{kFocal, true}}, 0},
      // kOpponent comes back first in the list, to its old place.
      {{{kOpponent, 240.0f}, {kOther, 325.0f}, {kFocal, 155.0f}}, {{kOpponent, true}, {kFocal, false}}, 3},
  };
  WhiffScene scene;
  std::uint64_t last_roster = 0;
  for (const Step& step : steps) {
    std::vector<PlayerFrame> list;
    for (const auto& [id, gap] : step.list) list.push_back(whiff_test_car(id, true, gap));
    if (step.roster == 0 || step.roster != last_roster) {
      scene.controls.players.clear();
      for (const auto& [id, jumping] : step.controls) scene.controls.players[id] = PlayerControl{jumping, false};
    } else {
      ASSERT_EQ(scene.controls.players.size(), step.controls.size());
      for (const auto& [id, jumping] : step.controls) scene.controls.players.at(id) = PlayerControl{jumping, false};
    }
    scene.controls.roster = last_roster = step.roster;
    scene.run(list);
  }
  const WhiffCalculator& c = scene.calculator;
  ASSERT_EQ(c.players.size(), 3u);  // first-seen order
  EXPECT_EQ(c.players[0].player_id, kFocal);
  EXPECT_EQ(c.players[1].player_id, kOpponent);
  EXPECT_EQ(c.players[2].player_id, kOther);
  ASSERT_EQ(c.history.size(), std::size(steps));
  for (std::size_t j = 0; j < std::size(steps); ++j) {
    SCOPED_TRACE(j);
    const Step& step = steps[j];
    for (std::size_t p = 0; p < c.players.size(); ++p) {
      const trovine::PlayerId& id = c.players[p].player_id;
      const WhiffPlayerSample* s = c.history.sample(j, p);
      const auto listed =
          std::find_if(step.list.begin(), step.list.end(), [&](const auto& entry) { return entry.first == id; });
      if (listed == step.list.end()) {
        EXPECT_EQ(s, nullptr) << p;
        continue;
      }
      ASSERT_NE(s, nullptr) << p;
      EXPECT_FLOAT_EQ(s->position.x, listed->second + kRadius) << p;
      const auto control = std::find_if(step.controls.begin(), step.controls.end(),
                                        [&](const auto& entry) { return entry.first == id; });
      EXPECT_EQ(s->double_jump_active, control != step.controls.end() && control->second) << p;
    }
  }
}

TEST(WhiffFeatures, DefaultsWithoutTouchesOrTeammates) {
  WhiffScene scene;
  for (std::uint64_t i = 0; i < 90; ++i) {
    scene.run({whiff_test_car(kFocal, true, v_gap(i, 45, 50.0f)),
               whiff_test_car(kOpponent, false, 1000.0f, 0.0f, -1.0f)});
  }
  ASSERT_EQ(scene.seen.size(), 1u);
  const WhiffFeatures& f = scene.seen[0].features;
  const auto at = [&](std::string_view name) { return f[*whiff_feature_index(name)]; };
  const std::pair<std::string_view, double> defaults[] = {
      {"focal_touch_dt", 9.0},       {"teammate_touch_dt", 9.0},          {"opponent_touch_dt", 9.0},
      {"focal_prev_touch_dt", -9.0}, {"gap_max_since_prev_touch", 5000.0}, {"other_touch_rel", -9.0},
      {"other_touch_focal_gap", 5000.0}, {"other_touch_ball_dv", 0.0},     {"cf_min_dist", 5000.0},
      {"cf_minus_actual", 0.0},      {"dodge_minus_other_touch", -9.0},    {"other_touch_is_mate", -1.0},
      {"teammate_min_gap", 5000.0},  {"opponent_min_gap", 1000.0},         {"dodge_start_rel", -2.0},
      {"airborne_time", 0.0},        {"present_fraction", 1.0},            {"dodge_recent", 0.0},
  };
  for (const auto& [name, value] : defaults) EXPECT_EQ(at(name), value) << name;
  // The car points along +x with the ball behind it, and drives towards it.
  EXPECT_DOUBLE_EQ(at("forward_alignment"), -1.0);
  EXPECT_DOUBLE_EQ(at("velocity_alignment"), 1.0);
  // 0.3 s before the anchor is frame 36; 0.3 s after is frame 55, as frame
  // 54's f32 time (1.8f) lies just below 1.8.
  EXPECT_NEAR(at("closing_rate_0_3"), 900.0, 1e-2);
  EXPECT_NEAR(at("opening_rate_0_3"), 1000.0, 1e-2);
}

TEST(WhiffFeatures, MissingBallAtTheAnchorGivesNaNGeometry) {
  WhiffScene scene;
  for (std::uint64_t i = 0; i < 60; ++i) scene.run({whiff_test_car(kFocal, true, v_gap(i, 45, 50.0f))});
  WhiffHistory history = scene.calculator.history;
  const std::size_t anchor = 45 - static_cast<std::size_t>(scene.calculator.history_base_index);
  const WhiffVector3 nan{NAN, NAN, NAN};
  history[anchor].ball_location.reset();
  history[anchor].ball_position = nan;
  history[anchor].ball_velocity = nan;
  // The geometry kept from the ball is worked out again without it.
  WhiffPlayerSample* focal = history.sample(anchor, 0);
  ASSERT_NE(focal, nullptr);
  focal->geometry.reset();
  WhiffFeatures f;
  compute_whiff_features(history, anchor, history.size() - 1, 0, scene.calculator.players, f);
  for (std::string_view name :
       {"gap_at_anchor", "local_ball_x", "ball_speed", "ball_z", "forward_alignment", "velocity_alignment"}) {
    EXPECT_TRUE(std::isnan(f[*whiff_feature_index(name)])) << name;
  }
}

}  // namespace
}  // namespace lumen_tally::whiff_calculator_test
