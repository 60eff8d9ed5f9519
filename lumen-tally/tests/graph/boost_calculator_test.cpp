// The boost calculator on hand-built frames: band time, the rise table,
// grants at first sight, kickoffs and respawns, pad identification, reported
// and inferred pickups and their matching, tracks; the module's JSON; the
// settings node's header reads.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "stats/calculators/boost.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/player_vertical_state.hpp"
#include "stats/calculators/settings.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/output/boost_module.hpp"
#include "lumen_tally/stats/output/record_json.hpp"

namespace lumen_tally::boost_calculator_test {
namespace {

using trovine::PlayerId;
using trovine::Vector3f;

PlayerId steam(std::uint64_t id) { return trovine::pid::Steam{id}; }

// One frame of a scene: the players' amounts and positions, pad events,
// demolitions, the play phase.
struct BoostScene {
  BoostCalculator calc;
  FrameInfo info;
  GameplayState gameplay;
  PlayerFrameState players;
  FrameEventsState events;
  PlayerVerticalState vertical;
  LivePlayPhase phase = LivePlayPhase::Live;

  BoostScene() { gameplay.ball_has_been_hit = true; }

  PlayerFrame& player(const PlayerId& id, float boost, Vector3f at = {0, -1000, 17}, bool team_zero = true) {
    PlayerFrame p;
    p.player_id = id;
    // As the stream replicated it (a test of a tank never replicated
    // resets it).
    p.boost_amount = boost;
    p.last_boost_amount = boost;
    p.is_team_0 = team_zero;
    trovine::RigidBody body;
    body.location = at;
    body.linear_velocity = Vector3f{0, 0, 0};
    p.rigid_body = body;
    players.players.push_back(p);
    return players.players.back();
  }

  void pickup_report(const PlayerId& id, const std::string& pad, std::uint8_t counter = 1,
                     std::optional<trovine::ActorId> car = std::nullopt) {
    BoostPadEvent e;
    e.pad_name = pad;
    e.player = id;
    e.car = car;
    e.frame = info.frame_number;
    e.time = info.time;
    e.kind = boost_pad_kind::PickedUp{counter};
    events.boost_pad_events.push_back(e);
  }
  void pad_available(const std::string& pad) {
    BoostPadEvent e;
    e.pad_name = pad;
    e.frame = info.frame_number;
    e.time = info.time;
    e.kind = boost_pad_kind::Available{};
    events.boost_pad_events.push_back(e);
  }

  // The first frame of the player, at `boost`.
  void first_frame(const PlayerId& id, float boost, Vector3f at = {0, -1000, 17}) {
    player(id, boost, at);
    step();
  }

  // A frame of the player at `from`, then one at `to` with a report of the pad.
  void rise_with_report(const PlayerId& id, float from, float to, Vector3f at, const std::string& pad) {
    player(id, from, at);
    step();
    player(id, to, at);
    pickup_report(id, pad);
    step();
  }

  // Runs the frame and starts the next one (0.1 s later, nothing in it).
  void step(float dt = 0.1f) {
    info.dt = info.frame_number == 0 ? 0.0f : dt;
    assign_player_slots(players);
    calc.update(info, gameplay, players, events, vertical, phase);
    info.frame_number += 1;
    info.time += dt;
    players.players.clear();
    events = FrameEventsState{};
  }
};

const BoostStats& stats_of(const BoostCalculator& calc, const PlayerId& id) {
  static const BoostStats kNone;
  const auto found = calc.stats.player_stats.find(id);
  return found != calc.stats.player_stats.end() ? found->second : kNone;
}

TEST(BoostCalculator, BandTimeSplitsAFrameLinearly) {
  BoostStats s;
  accumulate_boost_time(s, 50.0f, 80.0f, 0.1f);
  EXPECT_NEAR(s.time_boost_0_25, 0.1f * (63.75f - 50.0f) / 30.0f, 1e-6f);
  EXPECT_NEAR(s.time_boost_25_50, 0.1f * (80.0f - 63.75f) / 30.0f, 1e-6f);
  EXPECT_EQ(s.time_zero_boost, 0.0f);
  EXPECT_NEAR(s.boost_integral, 6.5f, 1e-5f);

  BoostStats full;
  accumulate_boost_time(full, 255.0f, 255.0f, 0.5f);
  EXPECT_EQ(full.time_hundred_boost, 0.5f);
  EXPECT_EQ(full.time_boost_75_100, 0.5f);
  EXPECT_EQ(full.time_boost_50_75, 0.0f);
}

// One frame's band time as the bands' definition gives it: every band takes
// the frame's duration times its share of the move (all of it for a steady
// amount inside the band), worked out with fmin and fmax.
void reference_band_time(BoostStats& s, float before, float after, float duration) {
  struct Band {
    float BoostStats::*member;
    float lo, hi;
  };
  const Band bands[] = {
      {&BoostStats::time_zero_boost, 0.0f, 1.0f},       {&BoostStats::time_hundred_boost, 254.0f, 256.0f},
      {&BoostStats::time_boost_0_25, 0.0f, 63.75f},     {&BoostStats::time_boost_25_50, 63.75f, 127.5f},
      {&BoostStats::time_boost_50_75, 127.5f, 191.25f}, {&BoostStats::time_boost_75_100, 191.25f, 256.0f},
  };
  s.tracked_time += duration;
  s.boost_integral += (before + after) * 0.5f * duration;
  for (const Band& band : bands) {
    if (std::fabs(after - before) <= std::numeric_limits<float>::epsilon()) {
      if (band.lo <= before && before < band.hi) s.*band.member += duration;
      continue;
    }
    const float t1 = (band.lo - before) / (after - before);
    const float t2 = (band.hi - before) / (after - before);
    const float share = std::fmin(1.0f, std::fmax(t1, t2)) - std::fmax(0.0f, std::fmin(t1, t2));
    s.*band.member += duration * std::fmax(0.0f, share);
  }
}

// The band time's shortcuts (the band of a steady amount, no NaN checks
// for finite amounts, bands out of the move's reach left alone) leave every
// sum bit for bit as the definition does, at the band edges, just past
// epsilon, off the scale and for non-finite amounts and durations.
TEST(BoostCalculator, BandTimeShortcutsKeepEverySumBitForBit) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float eps = std::numeric_limits<float>::epsilon();
  const float amounts[] = {-inf, -5.0f,   -0.0f,  0.0f,   eps,    0.5f,      1.0f,      63.75f,
                           std::nextafter(63.75f, 0.0f), 100.0f, 127.5f, 191.25f, 254.0f, 255.0f,
                           std::nextafter(256.0f, 0.0f), 256.0f, 300.0f, 3e38f, inf, nan};
  const float durations[] = {0.1f, 0.0f, -0.0f, -0.25f, inf, nan};
  const auto bits = [](const BoostStats& s) {
    return std::array<std::uint32_t, 8>{
        std::bit_cast<std::uint32_t>(s.tracked_time),       std::bit_cast<std::uint32_t>(s.boost_integral),
        std::bit_cast<std::uint32_t>(s.time_zero_boost),    std::bit_cast<std::uint32_t>(s.time_hundred_boost),
        std::bit_cast<std::uint32_t>(s.time_boost_0_25),    std::bit_cast<std::uint32_t>(s.time_boost_25_50),
        std::bit_cast<std::uint32_t>(s.time_boost_50_75),   std::bit_cast<std::uint32_t>(s.time_boost_75_100)};
  };
  for (const float before : amounts) {
    for (const float after : {before, before + eps, std::nextafter(before, inf), 0.0f, 1.0f, 64.0f, 200.0f, 254.5f,
                              256.0f, -1.0f, -3e38f, inf, nan}) {
      for (const float duration : durations) {
        SCOPED_TRACE(std::to_string(before) + " -> " + std::to_string(after) + " over " + std::to_string(duration));
        // Sums at +0, and sums already under way.
        BoostStats fresh;
        BoostStats reference;
        BoostStats running;
        running.tracked_time = running.time_zero_boost = running.time_boost_75_100 = 1.5f;
        BoostStats running_reference = running;
        accumulate_boost_time(fresh, before, after, duration);
        reference_band_time(reference, before, after, duration);
        accumulate_boost_time(running, before, after, duration);
        reference_band_time(running_reference, before, after, duration);
        ASSERT_EQ(bits(fresh), bits(reference));
        ASSERT_EQ(bits(running), bits(running_reference));
      }
    }
  }
}

TEST(BoostCalculator, FirstSightGrantsOnceAndRisesAreClassified) {
  struct Case {
    float from, to;
    std::size_t inferred;  // pickups inferred from the rise
    BoostPadSize size;
  };
  const Case cases[] = {
      {10, 40, 1, BoostPadSize::Small},  {200, 255, 1, BoostPadSize::Big},  {240, 255, 1, BoostPadSize::Unknown},
      {100, 120, 0, BoostPadSize::Small}, {100, 131.5f, 1, BoostPadSize::Small}, {190, 254, 1, BoostPadSize::Big},
      // A big pad fills the tank: a bigger rise that ends short of full is
      // small pads, as many as it holds, up to the two a car reaches in a
      // step; more is a big pad whose fill the stream showed only after the
      // car boosted on.
      {100, 132, 1, BoostPadSize::Small}, {100, 160, 2, BoostPadSize::Small}, {100, 162, 1, BoostPadSize::Big},
      {0, 243.9f, 1, BoostPadSize::Big},
      // A rise to the respawn level is no respawn without a demolition.
      {55, 85.5f, 1, BoostPadSize::Small},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    BoostScene scene;
    const PlayerId a = steam(1);
    scene.player(a, c.from);
    scene.step();
    ASSERT_EQ(scene.calc.respawn_events.size(), 1u);  // the first sighting
    EXPECT_EQ(scene.calc.respawn_events[0].kind, BoostRespawnKind::Kickoff);
    scene.player(a, c.to);
    scene.step();
    EXPECT_EQ(scene.calc.respawn_events.size(), 1u);
    ASSERT_EQ(scene.calc.inferred_pickups.size(), c.inferred);
    if (c.inferred) {
      EXPECT_EQ(scene.calc.inferred_pickups[0].pad_size, c.size);
    }
  }
}

TEST(BoostCalculator, AnUnreportedRiseBecomesAnInferredPickupAfterThreeFrames) {
  BoostScene scene;
  const PlayerId a = steam(1);
  scene.player(a, 200, {3072, -4096, 17});
  scene.step();
  scene.player(a, 255, {3072, -4096, 17});
  scene.step();
  for (int i = 0; i < 4; ++i) {
    scene.player(a, 255, {3072, -4096, 17});
    scene.step();
  }
  ASSERT_EQ(scene.calc.pickup_events.size(), 1u);
  const BoostPickupEvent& e = scene.calc.pickup_events[0];
  EXPECT_EQ(e.detection, PickupDetection::InferredOnly);
  EXPECT_EQ(e.frame, 1u);
  EXPECT_EQ(e.pad_type, BoostPadSize::Big);
  EXPECT_EQ(e.collected_amount, 55.0f);
  EXPECT_EQ(e.overfill_amount, 200.0f);
  EXPECT_EQ(e.field_half, PickupFieldHalf::Own);
  EXPECT_EQ(stats_of(scene.calc, a).big_pads_collected, 1u);
}

// The estimate drains an amount sent while the car boosts by the frame's
// burn, so a small pad taken with the boost on rises the estimate by the pad
// less that burn (0.1 s frames here burn 8.6).
TEST(BoostCalculator, ARiseWhileBoostingCountsTheFramesBurn) {
  const float burn = 0.1f * kBoostBurnPerSecond;
  struct Case {
    const char* what;
    float gained;  // what the stream's amount rose by
    std::size_t pickups;
  };
  const Case cases[] = {
      {"a small pad", kSmallPadAmount, 1},
      {"a rise short of a small pad", 15.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoostScene scene;
    const PlayerId a = steam(1);
    const Vector3f at{0, -1000, 17};
    scene.first_frame(a, 100, at);
    scene.player(a, 100 - burn, at).boost_active = true;
    scene.step();
    PlayerFrame& rise = scene.player(a, 100 - 2 * burn + c.gained, at);
    rise.last_boost_amount = 100 - burn + c.gained;
    rise.boost_amount_sent = true;
    rise.boost_active = true;
    scene.step();
    for (int i = 0; i < 4; ++i) {
      scene.player(a, 100 - 2 * burn + c.gained, at);
      scene.step();
    }
    ASSERT_EQ(scene.calc.pickup_events.size(), c.pickups);
    if (c.pickups == 0) continue;
    EXPECT_EQ(scene.calc.pickup_events[0].pad_type, BoostPadSize::Small);
    EXPECT_EQ(scene.calc.pickup_events[0].frame, 2u);
    EXPECT_EQ(stats_of(scene.calc, a).small_pads_collected, 1u);
  }
}

// The stream can send a pad's rise some frames before the pad's report: the
// report, finding no rise after it, is the pickup the rise was booked as,
// not a second one; a report later than that is a pickup of its own.
TEST(BoostCalculator, AReportTrailingItsRiseIsThatPickup) {
  struct Case {
    const char* what;
    std::uint64_t report_frame;
    std::size_t pickups;
    float collected;
  };
  const Case cases[] = {
      {"a report the frame after the rise", 2, 1, 30.0f},
      {"a report as late as the match allows", 1 + kPickupMatchFrames, 1, 30.0f},
      {"a report 6 frames after the rise", 7, 1, 30.0f},
      {"a report beyond the wait", 1 + kLateReportFrames + 2, 2, 30.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoostScene scene;
    const PlayerId a = steam(1);
    scene.first_frame(a, 100);
    for (std::uint64_t f = 1; f < c.report_frame + kPickupMatchFrames + 3; ++f) {
      scene.player(a, 130);
      if (f == c.report_frame) scene.pickup_report(a, "Pad_S");
      scene.step();
    }
    ASSERT_EQ(scene.calc.pickup_events.size(), c.pickups);
    EXPECT_EQ(scene.calc.pickup_events[0].frame, 1u);
    EXPECT_EQ(scene.calc.pickup_events[0].detection,
              c.pickups == 1 ? PickupDetection::Both : PickupDetection::InferredOnly);
    EXPECT_NEAR(stats_of(scene.calc, a).amount_collected, c.collected, 1e-3f);
  }
}

TEST(BoostCalculator, AReportAndItsRiseAreOnePickup) {
  BoostScene scene;
  const PlayerId a = steam(1);
  // A small pad in the opponent's half: a steal.
  const Vector3f pad{1788, 2300, 17};
  scene.player(a, 40, pad);
  scene.step();
  scene.player(a, 70.6f, pad);
  scene.pickup_report(a, "Pad_A");
  scene.pickup_report(a, "Pad_A");  // the same report twice in one frame
  scene.step();
  for (int i = 0; i < 5; ++i) {
    scene.player(a, 70.6f, pad);
    scene.step();
  }
  ASSERT_EQ(scene.calc.pickup_events.size(), 1u);
  const BoostPickupEvent& e = scene.calc.pickup_events[0];
  EXPECT_EQ(e.detection, PickupDetection::Both);
  EXPECT_EQ(e.pad_type, BoostPadSize::Small);
  EXPECT_TRUE(e.is_steal);
  EXPECT_EQ(e.pad_zone, PadZone::Offensive);
  EXPECT_NEAR(e.collected_amount, 30.6f, 1e-5f);
  const BoostStats& s = stats_of(scene.calc, a);
  EXPECT_EQ(s.small_pads_collected, 1u);
  EXPECT_EQ(s.small_pads_stolen, 1u);
  EXPECT_TRUE(scene.calc.inferred_pickups.empty());
  // The pad was told from the table: the small pad at (1788, 2300).
  ASSERT_TRUE(scene.calc.pads.contains("Pad_A"));
  EXPECT_EQ(scene.calc.pads.at("Pad_A").table_index, std::optional<std::size_t>(23));
}

// A report whose rise is a little over a small pad's (a tank shown a byte
// low) at a small pad of the table is that small pad, then and later; one
// too big for two small pads makes the pad big.
TEST(BoostCalculator, AReportedPadIsSizedByItsPlaceUnlessItsRiseRulesThatOut) {
  struct Case {
    float from, to;
    BoostPadSize size;
    float collected;
  };
  for (const Case c : {Case{223, 255, BoostPadSize::Small, 30.6f}, Case{100, 255, BoostPadSize::Big, 155}}) {
    SCOPED_TRACE(c.from);
    BoostScene scene;
    const PlayerId a = steam(1);
    const Vector3f pad{1066, 3346, 17};  // 130 from the small pad at (940, 3308)
    scene.rise_with_report(a, c.from, c.to, pad, "Pad_S");
    ASSERT_EQ(scene.calc.pickup_events.size(), 1u);
    EXPECT_EQ(scene.calc.pickup_events[0].pad_type, c.size);
    EXPECT_NEAR(scene.calc.pickup_events[0].collected_amount, c.collected, 1e-4f);
    EXPECT_EQ(scene.calc.pads.at("Pad_S").size, std::optional<BoostPadSize>(c.size));
  }
}

// A small pad's report is credited with the rise its tank shows, a
// replicated byte's rounding included, and no more: the pad gives its 30.6
// only to a tank with room for it, and the amount the tank showed before
// may be older than the pickup.
TEST(BoostCalculator, ASmallPadsReportGetsNoMoreThanItsRise) {
  struct Case {
    float from, to, collected;
  };
  for (const Case c : {Case{60, 73, 14}, Case{60, 91, 30.6f}, Case{240, 255, 15}}) {
    SCOPED_TRACE(c.to);
    BoostScene scene;
    const PlayerId a = steam(1);
    scene.rise_with_report(a, c.from, c.to, {1788, 2300, 17}, "Pad_A");
    ASSERT_EQ(scene.calc.pickup_events.size(), 1u);
    EXPECT_EQ(scene.calc.pickup_events[0].pad_type, BoostPadSize::Small);
    EXPECT_NEAR(scene.calc.pickup_events[0].collected_amount, c.collected, 1e-4f);
    EXPECT_NEAR(stats_of(scene.calc, a).amount_collected, c.collected, 1e-4f);
  }
}

// The stream resends earlier pickups of other pads beside a fresh one, or
// reports two pads about one rise in frames apart: the reports resolved
// from one rise share it, so that the tank fills once.
TEST(BoostCalculator, ReportsOfOneRiseShareIt) {
  struct Case {
    const char* what;
    std::vector<std::vector<const char*>> reports;  // by frame; the last frame shows the rise
  };
  const Case cases[] = {
      {"three reports in the frame of the rise", {{}, {"Pad_1", "Pad_2", "Pad_3"}}},
      {"a report waiting for its rise and one with it", {{}, {"Pad_1"}, {"Pad_2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoostScene scene;
    const PlayerId a = steam(1);
    const Vector3f at{3340, -113, 17};  // by the big pad at (3584, 0)
    for (std::size_t f = 0; f < c.reports.size(); ++f) {
      scene.player(a, f + 1 == c.reports.size() ? 252.0f : 2.0f, at);
      for (const char* pad : c.reports[f]) scene.pickup_report(a, pad);
      scene.step();
    }
    float collected = 0.0f;
    for (const BoostPickupEvent& e : scene.calc.pickup_events) collected += e.collected_amount;
    // The first fills the tank from 2; the others find no rise left.
    EXPECT_NEAR(collected, 253.0f, 1e-3f);
    EXPECT_FLOAT_EQ(stats_of(scene.calc, a).amount_collected, collected);
  }
}

// A tank that refills by itself may show its refill as one late jump: the
// rise is the refill's, less what a pad reported with it gave.
TEST(BoostCalculator, ARefillingTanksRiseIsTheRefillsUnlessAPadClaimsIt) {
  for (const bool reported : {false, true}) {
    SCOPED_TRACE(reported ? "with a small pad's report" : "no report");
    BoostScene scene;
    const PlayerId a = steam(1);
    const Vector3f pad{1024, 0, 17};  // a small pad
    for (int i = 0; i < 6; ++i) {
      scene.player(a, i == 0 ? 50.0f : 120.0f, pad).boost_recharges = true;
      if (reported && i == 1) scene.pickup_report(a, "Pad_R");
      scene.step();
    }
    ASSERT_EQ(scene.calc.pickup_events.size(), reported ? 1u : 0u);
    if (reported) {
      EXPECT_NEAR(scene.calc.pickup_events[0].collected_amount, 30.6f, 1e-4f);
    }
    EXPECT_NEAR(stats_of(scene.calc, a).amount_collected, 70.0f, 1e-3f);
  }
}

// A big pad fills the tank: a report of a pad sized big whose rise leaves
// the tank well short of full took a small pad.
TEST(BoostCalculator, ABigPadsReportThatLeavesTheTankShortIsASmallPad) {
  BoostScene scene;
  const PlayerId a = steam(1);
  scene.rise_with_report(a, 200, 255, {3072, -4096, 17}, "Pad_X");  // sized big here
  for (int i = 0; i < 100; ++i) {
    scene.player(a, 63, {3072, -4096, 17});
    scene.step();
  }
  scene.player(a, 63, {3072, -4096, 17});
  scene.step();
  scene.player(a, 94, {3072, -4096, 17});
  scene.pickup_report(a, "Pad_X", 2);
  scene.step();
  ASSERT_EQ(scene.calc.pickup_events.size(), 2u);
  const BoostPickupEvent& e = scene.calc.pickup_events[1];
  EXPECT_EQ(e.pad_type, BoostPadSize::Small);
  EXPECT_LE(e.collected_amount, 32.0f);
}

// And the other way: a pad sized small whose report comes with a rise from
// empty to full took a big pad.
TEST(BoostCalculator, ASmallPadsReportThatFillsTheTankIsABigPad) {
  BoostScene scene;
  const PlayerId a = steam(1);
  const Vector3f small_pad{1788, 2300, 17};
  scene.rise_with_report(a, 100, 130.6f, small_pad, "Pad_Y");  // sized small here
  for (int i = 0; i < 100; ++i) {
    scene.player(a, 0, small_pad);
    scene.step();
  }
  scene.player(a, 255, small_pad);
  scene.pickup_report(a, "Pad_Y", 2);
  scene.step();
  ASSERT_EQ(scene.calc.pickup_events.size(), 2u);
  EXPECT_EQ(scene.calc.pickup_events[0].pad_type, BoostPadSize::Small);
  const BoostPickupEvent& e = scene.calc.pickup_events[1];
  EXPECT_EQ(e.pad_type, BoostPadSize::Big);
  EXPECT_EQ(e.collected_amount, 255.0f);
}

// A taken pad takes no report within its respawn time, whatever the
// counter, and a sign that it is available comes too early then; after the
// respawn time it takes the next report, its counter again.
TEST(BoostCalculator, ATakenPadTakesReportsOnlyOnceBack) {
  BoostScene scene;
  const PlayerId a = steam(1);
  const Vector3f pad{1788, 2300, 17};
  struct Frame {
    float boost;
    int report_counter;  // 0: none
    bool available;
  };
  std::vector<Frame> frames(50, Frame{70.6f, 0, false});
  frames[0] = {40.0f, 0, false};
  frames[1] = {70.6f, 1, false};    // accepted: the rise shows it
  frames[20] = {70.6f, 1, false};   // taken 1.9 s ago: dropped
  frames[25] = {70.6f, 0, true};    // back too early: still taken
  frames[30] = {70.6f, 2, false};   // taken, another counter: dropped
  frames[45] = {70.6f, 0, true};    // back after 4.4 s
  frames[46] = {101.2f, 1, false};  // 4.5 s on: accepted again
  for (const Frame& f : frames) {
    scene.player(a, f.boost, pad);
    if (f.report_counter != 0) scene.pickup_report(a, "Pad_A", static_cast<std::uint8_t>(f.report_counter));
    if (f.available) scene.pad_available("Pad_A");
    scene.step();
  }
  ASSERT_EQ(scene.calc.pickup_events.size(), 2u);
  EXPECT_EQ(scene.calc.pickup_events[0].frame, 1u);
  EXPECT_EQ(scene.calc.pickup_events[1].frame, 46u);
  for (const BoostPickupEvent& e : scene.calc.pickup_events) EXPECT_EQ(e.detection, PickupDetection::Both);
  EXPECT_TRUE(scene.calc.pending_pickups.empty());
  EXPECT_EQ(stats_of(scene.calc, a).small_pads_collected, 2u);
}

// A replay that tells of pads coming back: a pad it has not told back,
// reported again for the car that took it, past its respawn time and with
// no rise, is the pickup a keyframe sends again; with a rise (the notice
// lost) or for another car (the player's next car after a goal), it was
// taken anew.
TEST(BoostCalculator, AKeyframesResendOfATakenPadIsNoPickup) {
  struct Case {
    const char* what;
    std::int32_t car;  // of the second report; the first is car 30's
    float after;       // the amount with the second report
    std::size_t pickups;
  };
  const Case cases[] = {
      {"the taker again, no rise", 30, 200.0f, 1},
      {"the taker again, with a rise", 30, 230.6f, 2},
      {"another car of the player", 31, 200.0f, 2},
  };
  const PlayerId a = steam(1);
  const Vector3f pad{1788, 2300, 17};  // a small pad
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoostScene scene;
    scene.player(a, 169.4f, pad);
    scene.pad_available("Pad_Other");
    scene.step();
    scene.player(a, 200.0f, pad);
    scene.pickup_report(a, "Pad_A", 1, trovine::ActorId{30});
    scene.step();
    for (int i = 0; i < 60; ++i) {  // 6 s: past a small pad's respawn
      scene.player(a, 200.0f, pad);
      scene.step();
    }
    scene.player(a, c.after, pad);
    scene.pickup_report(a, "Pad_A", 1, trovine::ActorId{c.car});
    scene.step();
    for (int i = 0; i < 5; ++i) {
      scene.player(a, c.after, pad);
      scene.step();
    }
    scene.calc.finish_pickups();
    EXPECT_EQ(scene.calc.pickup_events.size(), c.pickups);
    EXPECT_EQ(stats_of(scene.calc, a).small_pads_collected, c.pickups);
  }
}

// A stall of the stream: for seconds it sends nothing of a car, whose
// boost flag stands on as last sent. What the stall burnt is what the
// amount sent after it shows the tank lost, within the stall's boost on
// time; the estimate, drained by the flag meanwhile, makes no rise of that
// amount. A car at top speed keeps its velocity while the stream sends its
// body: no stall, and its boost burns throughout.
TEST(BoostCalculator, BoostOnThroughAStallBurnsWhatTheAmountAfterItShows) {
  const float burn = 0.1f * kBoostBurnPerSecond;
  struct Case {
    const char* what;
    bool stalled;         // no body sent from frame 3 to the boost's end
    std::uint64_t on;     // the boost's frames: 1 to on - 1
    float shown_after;    // the amount sent when it ends
    float used;
  };
  const Case cases[] = {
      {"a stall", true, 25, 10.0f, 85.0f - 10.0f},
      {"bodies sent throughout", false, 9, 85.0f - 8 * burn, 8 * burn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoostScene scene;
    const PlayerId a = steam(1);
    float estimate = 85.0f;  // the first sighting's grant
    for (std::uint64_t f = 0; f < c.on + 5; ++f) {
      const bool active = f >= 1 && f < c.on;
      if (f >= 2 && active) estimate = std::max(estimate - burn, 0.0f);
      const bool resumed = f == c.on;
      if (resumed) estimate = c.shown_after;
      PlayerFrame& record = scene.player(a, estimate);
      record.last_boost_amount = f >= c.on ? c.shown_after : 85.0f;
      record.boost_amount_sent = f == 0 || resumed;
      record.boost_active = active;
      record.rigid_body->linear_velocity = Vector3f{0, 2300, 0};
      record.body_sent_frame = c.stalled && f >= 3 && f < c.on ? 3 : f;
      scene.step();
    }
    const BoostStats& s = stats_of(scene.calc, a);
    EXPECT_NEAR(s.amount_used, c.used, 1e-3f);
    EXPECT_EQ(s.amount_collected, 0.0f);
    EXPECT_TRUE(scene.calc.pickup_events.empty());
  }
}

// A pause burns nothing while the estimate drains by the flag: the amount
// the stream sends when play resumes, what the tank held, is no rise.
TEST(BoostCalculator, TheAmountSentAfterAPauseIsNoPickup) {
  BoostScene scene;
  const PlayerId a = steam(1);
  const float burn = 0.1f * kBoostBurnPerSecond;
  scene.info.seconds_remaining = 100;
  scene.player(a, 85);  // the first sighting's grant
  scene.step();
  scene.info.seconds_remaining = 99;
  float estimate = 85.0f;
  for (int i = 0; i < 50; ++i) {  // the clock stands from 0.1 s on; the boost on from 3.6 s
    const bool active = i >= 35;
    PlayerFrame& record = scene.player(a, estimate);
    record.last_boost_amount = 85.0f;
    record.boost_active = active;
    if (active) estimate = std::max(estimate - burn, 0.0f);
    scene.step();
  }
  scene.info.seconds_remaining = 98;  // the clock moves on: play resumes
  PlayerFrame& record = scene.player(a, 85.0f);
  record.boost_amount_sent = true;
  scene.step();
  for (int i = 0; i < 5; ++i) {
    scene.player(a, 85.0f);
    scene.step();
  }
  EXPECT_EQ(stats_of(scene.calc, a).amount_used, 0.0f);
  EXPECT_EQ(stats_of(scene.calc, a).amount_collected, 0.0f);
  EXPECT_TRUE(scene.calc.pickup_events.empty());
}

// A report whose rise never shows (a pad touched twice, or its rise taken
// by another pickup) counts as a pickup but gives what the tank showed;
// where the stream replicates no amounts at all, the tank's room.
TEST(BoostCalculator, AReportWithoutARiseGivesWhatTheTankShowed) {
  for (const bool replicated : {true, false}) {
    SCOPED_TRACE(replicated ? "amounts replicated" : "no amounts replicated");
    BoostScene scene;
    const PlayerId a = steam(1);
    const Vector3f pad{3072, -4096, 17};
    for (int i = 0; i < 7; ++i) {
      PlayerFrame& record = scene.player(a, 100, pad);
      if (!replicated) record.last_boost_amount.reset();
      if (i == 1) scene.pickup_report(a, "Pad_C");
      scene.step();
    }
    ASSERT_EQ(scene.calc.pickup_events.size(), 1u);
    EXPECT_EQ(scene.calc.pickup_events[0].detection, PickupDetection::ReportedOnly);
    EXPECT_EQ(scene.calc.pickup_events[0].pad_type, BoostPadSize::Big);
    // A tank the stream never shows fills from what the books hold: the
    // first sighting's 85.
    EXPECT_EQ(scene.calc.pickup_events[0].collected_amount, replicated ? 0.0f : 170.0f);
    EXPECT_EQ(stats_of(scene.calc, a).big_pads_collected, 1u);
  }
}

TEST(BoostCalculator, InactivePickupsRecordWhatTheTankTook) {
  struct Case {
    float from, to, recorded;
  };
  for (const Case c : {Case{40, 60, 30.6f}, Case{250, 255, 5.0f}}) {
    BoostScene scene;
    scene.phase = LivePlayPhase::KickoffCountdown;
    scene.gameplay.game_state_time_remaining = 2;
    const PlayerId a = steam(1);
    const Vector3f pad{0, -1024, 17};
    scene.rise_with_report(a, c.from, c.to, pad, "Pad_B");
    ASSERT_EQ(scene.calc.pickup_events.size(), 1u);
    const BoostPickupEvent& e = scene.calc.pickup_events[0];
    EXPECT_EQ(e.activity, PickupActivity::Inactive);
    EXPECT_NEAR(e.collected_amount, c.recorded, 1e-5f);
    EXPECT_FALSE(e.is_steal);
    EXPECT_EQ(stats_of(scene.calc, a).small_pads_collected_inactive, 1u);
  }
}

// A frame of the player at 150, then one in which they are demolished;
// returns the demolition's time.
float demolish_at_150(BoostScene& scene, const PlayerId& a) {
  scene.player(a, 150);
  scene.step();
  DemolitionRecord demolition;
  demolition.victim = a;
  demolition.attacker = steam(2);
  demolition.time = scene.info.time;
  scene.events.demolishes.push_back(demolition);
  scene.player(a, 150);
  scene.step();
  return demolition.time;
}

TEST(BoostCalculator, ADemolishedPlayerRespawnsWithAFreshGrant) {
  BoostScene scene;
  const PlayerId a = steam(1);
  demolish_at_150(scene, a);
  // Away for 3.2 s: skipped by every step.
  for (int i = 0; i < 34; ++i) scene.step();
  scene.player(a, 85);
  scene.step();
  ASSERT_EQ(scene.calc.respawn_events.size(), 2u);
  EXPECT_EQ(scene.calc.respawn_events[1].kind, BoostRespawnKind::Demo);
  EXPECT_EQ(scene.calc.respawn_events[1].boost_granted, 85.0f);
  EXPECT_TRUE(scene.calc.pending_respawns.empty());
  EXPECT_EQ(stats_of(scene.calc, a).amount_respawned, 170.0f);
  // The 150 the wreck held went with it: that is no use of boost.
  EXPECT_EQ(stats_of(scene.calc, a).amount_used, 0.0f);
}

// A demolition may name a player the list has not shown yet (a car that
// spawned and blew up between two frames): the respawn still comes with the
// player's first car.
TEST(BoostCalculator, AVictimTheListShowsOnlyLaterRespawnsFromTheDemolition) {
  BoostScene scene;
  const PlayerId a = steam(1);
  const PlayerId b = steam(2);
  scene.player(b, 100);
  scene.step();
  DemolitionRecord demolition;
  demolition.victim = a;
  demolition.attacker = b;
  demolition.time = scene.info.time;
  scene.events.demolishes.push_back(demolition);
  for (int i = 0; i < 35; ++i) {
    scene.player(b, 100);
    scene.step();
  }
  scene.player(b, 100);
  scene.player(a, 85);
  scene.step();
  ASSERT_FALSE(scene.calc.respawn_events.empty());
  const BoostRespawnEvent& back = scene.calc.respawn_events.back();
  EXPECT_EQ(back.player_id, a);
  EXPECT_EQ(back.kind, BoostRespawnKind::Demo);
  EXPECT_TRUE(scene.calc.pending_respawns.empty());
}

// The wreck leaves the record without a body; the next body is the new car,
// as soon as the match brings it (1 s in some private matches, where the
// 3.2 s wait would book the new car's boosting nowhere), and the new car's
// tank, which replicates the respawn's 85, may show a frame before its body.
// A record that never shows the wreck gone waits out the 3.2 s.
TEST(BoostCalculator, ADemolishedPlayerIsBackWithTheNextCarTheRecordShows) {
  struct Case {
    bool wreck_shown_gone;
    bool tank_before_body;
    float back_from, back_before;  // seconds from the demolition to the grant
  };
  // The 3.2 s are up in the frame after the one at 3.2 s: steps of 0.1 s
  // add up to a little less in single precision.
  for (const Case c : {Case{true, false, 1.0f, 1.05f}, Case{true, true, 1.0f, 1.05f}, Case{false, false, 3.2f, 3.35f}}) {
    SCOPED_TRACE(std::to_string(c.wreck_shown_gone) + std::to_string(c.tank_before_body));
    BoostScene scene;
    const PlayerId a = steam(1);
    const float demolished_at = demolish_at_150(scene, a);
    int frames = 1;
    while (scene.calc.respawn_events.size() < 2 && frames < 40) {
      // The record that shows the wreck throughout shows its tank too.
      const bool new_car = frames >= 10 && c.wreck_shown_gone;
      PlayerFrame& record = scene.player(a, new_car ? 85.0f : 150.0f);
      if (c.wreck_shown_gone && (!new_car || (c.tank_before_body && frames == 10))) record.rigid_body.reset();
      scene.step();
      ++frames;
    }
    ASSERT_EQ(scene.calc.respawn_events.size(), 2u);
    const float back = scene.calc.respawn_events[1].time - demolished_at;
    EXPECT_GE(back, c.back_from - 1e-4f);
    EXPECT_LT(back, c.back_before);
    EXPECT_EQ(scene.calc.respawn_events[1].kind, BoostRespawnKind::Demo);
    EXPECT_TRUE(scene.calc.pending_respawns.empty());
  }
}

// One frame, 0.1 s long, of a scripted scene for one player; an amount below
// 0 is a record without one.
struct ScriptFrame {
  float boost;
  bool active = false;
  LivePlayPhase phase = LivePlayPhase::Live;
  bool kickoff = false;  // the countdown shows 2 and the ball is not hit
  bool demolished = false;
  bool unlimited = false;  // the car's tank is unlimited
  bool no_body = false;    // the record shows no car body
  bool by_no_one = false;  // the demolition names no attacker
};

void play_script(BoostScene& scene, const PlayerId& player, const std::vector<ScriptFrame>& frames) {
  for (const ScriptFrame& f : frames) {
    scene.phase = f.phase;
    scene.gameplay.game_state_time_remaining = f.kickoff ? std::optional<std::int32_t>(2) : std::nullopt;
    scene.gameplay.ball_has_been_hit = !f.kickoff;
    if (f.demolished) {
      DemolitionRecord demolition;
      demolition.victim = player;
      if (!f.by_no_one) demolition.attacker = steam(2);
      demolition.time = scene.info.time;
      scene.events.demolishes.push_back(demolition);
    }
    PlayerFrame& record = scene.player(player, f.boost);
    record.boost_active = f.active;
    record.boost_unlimited = f.unlimited;
    if (f.boost < 0.0f) record.boost_amount.reset();
    if (f.no_body) record.rigid_body.reset();
    scene.step();
  }
}

// Boost used is what boosting burns: the frame's time at the burn rate in
// each frame of play with the boost on, and nothing for any other fall or
// rise of the amount. Each case is a script of frames (0.1 s apart) for one
// player; the amount follows the script, not the burn, so that a fall with
// the boost off shows that only boosting counts. A boost held on over a tank
// the estimate shows empty burns one frame within the slack for a toggle a
// frame late, then nothing (older replays keep the flag set while the button
// is held over an empty tank) until the tank shows boost again.
TEST(BoostCalculator, BoostUsedComesOnlyFromBoosting) {
  const float burn = 0.1f * kBoostBurnPerSecond;  // one frame of boosting
  using Frame = ScriptFrame;
  using P = LivePlayPhase;
  struct Case {
    const char* what;
    std::vector<Frame> frames;
    float used;
    float respawned;
  };
  const Frame live85{85};
  const Frame countdown85{85, false, P::KickoffCountdown, true};
  const Frame awaiting85{85, false, P::AwaitingKickoffTouch, true};
  std::vector<Frame> demolition{{150}, {150, false, P::Live, false, true}};
  for (int i = 0; i < 34; ++i) demolition.push_back({-1});  // the car is away
  demolition.push_back(live85);
  // The goal explosion's victim: its wreck shows until the kickoff brings
  // every car back.
  std::vector<Frame> blown_up_after_goal{{150}, {150, false, P::PostGoal}, {150, false, P::PostGoal, false, true, false,
                                                                              false, true}};
  for (int i = 0; i < 40; ++i) blown_up_after_goal.push_back({150, false, P::PostGoal});
  for (const Frame& f : {countdown85, awaiting85, live85}) blown_up_after_goal.push_back(f);
  const Case cases[] = {
      // The grant at a kickoff comes while the tank shows 85 before and after.
      {"a kickoff grant with the kickoff amount held", {live85, live85, countdown85, awaiting85, live85}, 0.0f, 170.0f},
      {"a kickoff reset from 200", {{200}, {200}, countdown85, awaiting85, live85}, 0.0f, 170.0f},
      {"a demolition with 150 in the tank", demolition, 0.0f, 170.0f},
      {"a car blown up after a goal", blown_up_after_goal, 0.0f, 170.0f},
      {"a rise to the respawn level in play", {{10}, {85}, live85}, 0.0f, 85.0f},
      {"four frames of boosting", {{100}, {100, true}, {100, true}, {100, true}, {100, true}, {100}}, 4 * burn, 85.0f},
      // Replicated updates the estimate took: the burn counts, not the jumps.
      {"boosting while the amount jumps", {{100}, {60, true}, {90, true}, {40, true}}, 3 * burn, 85.0f},
      {"a boost held over a tank shown dry", {{12}, {3.4f, true}, {0, true}, {0, true}, {0, true}, {0}}, 2 * burn,
       85.0f},
      {"a dry tank that shows boost again", {{12}, {3.4f, true}, {0, true}, {0, true}, {30, true}, {0}}, 3 * burn,
       85.0f},
      {"a dry tank's boost toggled", {{12}, {3.4f, true}, {0, true}, {0, true}, {0}, {0, true}, {0, true}}, 3 * burn,
       85.0f},
      {"boosting out of play", {{100}, {80, true, P::PostGoal}, {60, true, P::KickoffCountdown, true}}, 0.0f, 85.0f},
      // An unlimited tank burns nothing, whatever its amount shows; once it
      // is limited again, boosting burns.
      {"boosting from an unlimited tank",
       {{255, false, P::Live, false, false, true},
        {255, true, P::Live, false, false, true},
        {255, true, P::Live, false, false, true},
        {246.4f, true}},
       burn, 85.0f},
      // A car that blew up on its own: its wreck shows no body while the
      // stream still toggles its boost.
      {"a wreck's boost toggled",
       {{100}, {100, true}, {100, true, P::Live, false, true, false, true, true},
        {100, true, P::Live, false, false, false, true}},
       burn, 85.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoostScene scene;
    const PlayerId a = steam(1);
    play_script(scene, a, c.frames);
    const BoostStats& s = stats_of(scene.calc, a);
    EXPECT_NEAR(s.amount_used, c.used, 1e-4f);
    EXPECT_NEAR(s.amount_used_while_grounded + s.amount_used_while_airborne, c.used, 1e-4f);
    EXPECT_EQ(s.amount_respawned, c.respawned);
    EXPECT_NEAR(scene.calc.stats.team_zero.amount_used, c.used, 1e-4f);
  }
}

// A paused match: the stream keeps showing the boost as it was, frames go
// on, and the clock, which ticked in live play, stands with time left. A
// clock at 0 (play runs on until the ball lands) and one that never ticks
// (a match without a time limit) stand in play that goes on.
TEST(BoostCalculator, APausedMatchBurnsNothing) {
  const float burn = 0.1f * kBoostBurnPerSecond;
  struct Case {
    const char* what;
    std::int32_t first, then;  // the clock in the first frame and in the rest
    float seconds_burnt;       // of the 5 s with the boost on
  };
  const Case cases[] = {
      // The tick's frame, and those up to kPausedClockSeconds after it.
      {"paused", 100, 99, 0.1f + kPausedClockSeconds},
      {"time up", 1, 0, 5.0f},
      {"no time limit", 0, 0, 5.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoostScene scene;
    const PlayerId a = steam(1);
    scene.info.seconds_remaining = c.first;
    scene.player(a, 255);
    scene.step();
    scene.info.seconds_remaining = c.then;
    for (int i = 0; i < 50; ++i) {
      scene.player(a, 255).boost_active = true;
      scene.step();
    }
    EXPECT_NEAR(stats_of(scene.calc, a).amount_used, c.seconds_burnt * kBoostBurnPerSecond, burn);
  }
}

// The tank takes up only what its frames show: a rise is read between two
// frames that both show the amount, a kickoff grants once however late the
// stream shows the tank, a kickoff takes the place of a respawn still
// awaited, a grant is the full tank a new car or a kickoff shows (and what
// the tank shows in the first frame of a kickoff the recording begins in),
// and a tank that fills with the boost off and no pad (a recharging mode)
// collects what it gains. Each case is a script of frames
// for one player.
TEST(BoostCalculator, TheTankTakesUpWhatItsFramesShow) {
  using Frame = ScriptFrame;
  using P = LivePlayPhase;
  struct Case {
    const char* what;
    std::vector<Frame> frames;
    float respawned;
    float collected;
    std::size_t pickups;
  };
  const Frame countdown{85, false, P::KickoffCountdown, true};
  const Frame awaiting{85, false, P::AwaitingKickoffTouch, true};
  std::vector<Frame> demolished_then_kickoff{{150}, {150, false, P::Live, false, true}, {-1}, {-1}};
  for (int i = 0; i < 10; ++i) demolished_then_kickoff.push_back(countdown);
  demolished_then_kickoff.push_back(awaiting);
  for (int i = 0; i < 30; ++i) demolished_then_kickoff.push_back({85});
  // Some modes give every new car, and every kickoff, a full tank.
  std::vector<Frame> respawned_full{{150}, {150, false, P::Live, false, true}};
  for (int i = 0; i < 34; ++i) respawned_full.push_back({-1});
  for (int i = 0; i < 5; ++i) respawned_full.push_back({255});
  const Frame full_countdown{255, false, P::KickoffCountdown, true};
  const Case cases[] = {
      {"a respawn with a full tank", respawned_full, 85 + 255, 0, 0},
      {"a full tank first seen, then a kickoff that leaves it full",
       {{255}, {255}, full_countdown, full_countdown, {255, false, P::AwaitingKickoffTouch, true}, {255}},
       255 + 255, 0, 0},
      // A recording that begins in a countdown finds the tank as it was.
      {"a recording begun in a countdown",
       {{120, false, P::KickoffCountdown, true}, {120, false, P::KickoffCountdown, true},
        {120, false, P::AwaitingKickoffTouch, true}, {120}},
       120, 0, 0},
      {"a rise across frames without an amount", {{40}, {-1}, {-1}, {200}, {200}, {200}, {200}, {200}}, 85, 0, 0},
      {"a kickoff that no frame of its own showed",
       {{100}, {-1, false, P::KickoffCountdown, true}, {-1, false, P::AwaitingKickoffTouch, true}, {-1}, {150}},
       170, 0, 0},
      {"a kickoff while a respawn is awaited", demolished_then_kickoff, 170, 0, 0},
      {"a recharge, its first step left out", {{100}, {101}, {102}, {103.5f}, {104}}, 85, 3.0f, 0},
      {"a recharge in the kickoff countdown",
       {{100}, countdown, {86, false, P::KickoffCountdown, true}, {87, false, P::KickoffCountdown, true},
        {88, false, P::KickoffCountdown, true}},
       85, 2, 0},
      {"a single step with the boost off", {{100}, {105}, {105}, {105}}, 85, 0, 0},
      {"a step after boosting", {{100}, {90, true}, {95}, {95}}, 85, 0, 0},
      {"an unreported small pad", {{55}, {85.5f}, {85.5f}, {85.5f}, {85.5f}, {85.5f}}, 85, 30.5f, 1},
      // The stream may send an unlimited tank's amount only a while after
      // its spawn: the tank did not fill then.
      {"an unlimited tank shown full late",
       {{0, false, P::Live, false, false, true},
        {0, false, P::Live, false, false, true},
        {255, false, P::Live, false, false, true},
        {255, false, P::Live, false, false, true},
        {255, false, P::Live, false, false, true},
        {255, false, P::Live, false, false, true}},
       85, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoostScene scene;
    const PlayerId a = steam(1);
    play_script(scene, a, c.frames);
    const BoostStats& s = stats_of(scene.calc, a);
    EXPECT_EQ(s.amount_respawned, c.respawned);
    EXPECT_NEAR(s.amount_collected, c.collected, 1e-4f);
    EXPECT_EQ(scene.calc.pickup_events.size(), c.pickups);
    EXPECT_NEAR(scene.calc.stats.team_zero.amount_collected, c.collected, 1e-4f);
  }
}

// Each frame's use is booked under that frame's vertical state and speed:
// grounded or airborne, and supersonic only when the car is at 2200 uu/s or
// more now and was in the previous frame, with the boost on.
TEST(BoostCalculator, EachFramesUseIsSplitByItsOwnState) {
  const float burn = 0.1f * kBoostBurnPerSecond;
  struct Frame {
    float speed;
    HeightBand band;
  };
  const Frame frames[] = {{1000, HeightBand::Ground}, {2300, HeightBand::Ground}, {2300, HeightBand::Ground},
                          {2300, HeightBand::LowAir}, {1500, HeightBand::HighAir}};
  BoostScene scene;
  const PlayerId a = steam(1);
  scene.player(a, 200);
  scene.step();
  for (const Frame& f : frames) {
    PlayerFrame& p = scene.player(a, 200);
    p.boost_active = true;
    p.rigid_body->linear_velocity = Vector3f{f.speed, 0, 0};
    scene.vertical.players[a].height_band = f.band;
    scene.step();
  }
  const BoostStats& s = stats_of(scene.calc, a);
  EXPECT_NEAR(s.amount_used, 5 * burn, 1e-4f);
  EXPECT_NEAR(s.amount_used_while_grounded, 3 * burn, 1e-4f);
  EXPECT_NEAR(s.amount_used_while_airborne, 2 * burn, 1e-4f);
  // The first fast frame follows a slow one.
  EXPECT_NEAR(s.amount_used_while_supersonic, 2 * burn, 1e-4f);
  const BoostTrack& used = scene.calc.tracks.at(a)[static_cast<std::size_t>(BoostTrackQuantity::BoostUsed)];
  ASSERT_EQ(used.points.size(), 6u);  // 0 at first sight, then one point per frame of boosting
  EXPECT_NEAR(used.points.back().value, 5 * burn, 1e-4f);
}

// A refilling tank the stream shows dry while the boost stays on refilled
// unseen: the burn past the booked tank is collected as its refill, so the
// life's balance holds, as far as the match's refill could have given it
// (17 units a second from 2 s after the boost was last on, here after the
// grant, and none while boosting). A tank that does not refill, or one the
// stream still shows holding boost, collects nothing for the same burn.
TEST(BoostCalculator, BoostingFromADryRefillingTankIsItsUnseenRefill) {
  const float burn = 0.1f * kBoostBurnPerSecond;
  struct Case {
    const char* what;
    bool recharges;
    int idle;     // frames between the grant and the boost
    float shown;  // the least amount the stream replicates
    float collected;
    float used;
  };
  // 85 granted and 10 frames of boosting: 85 burnt, then 5 more frames,
  // which burn nothing from a dry tank that does not refill.
  const float excess = 15 * burn - 85.0f;
  const float rate = 17.0f;
  const Case cases[] = {
      {"a refilling tank shown dry, long idle", true, 50, 0, excess, 15 * burn},
      {"a refilling tank shown dry, short idle", true, 30, 0, 1.0f * rate, 15 * burn},
      {"a refilling tank shown dry at once", true, 0, 0, 0, 15 * burn},
      {"a tank that does not refill", false, 50, 0, 0, 10 * burn},
      {"a refilling tank shown holding boost", true, 50, 20, 0, 15 * burn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoostScene scene;
    const PlayerId a = steam(1);
    const auto refills = [&](PlayerFrame& p) {
      p.boost_recharges = c.recharges;
      p.boost_recharge_per_second = c.recharges ? rate : 0.0f;
      p.boost_recharge_delay = 2.0f;
      return std::ref(p);
    };
    refills(scene.player(a, 85));
    scene.step();
    for (int i = 0; i < c.idle; ++i) {
      refills(scene.player(a, 85));
      scene.step();
    }
    for (int i = 0; i < 15; ++i) {
      PlayerFrame& p = refills(scene.player(a, std::max(85.0f - burn * static_cast<float>(i + 1), c.shown)));
      p.boost_active = true;
      scene.step();
    }
    const BoostStats& s = stats_of(scene.calc, a);
    EXPECT_NEAR(s.amount_used, c.used, 1e-3f);
    EXPECT_NEAR(s.amount_collected, c.collected, 1e-2f);
  }
}

// A tank the stream last showed at 20, boosting on for 8 frames while its
// estimate drains to 0 by the third: a pad reported in a frame the stream
// sends no amount in is in the tank, and the boost burns on; one reported
// with an amount (the same again: the report is a resend, or the amount
// holds the pad) is not, and the boost held over the dry tank stops burning
// after the slack's frame.
TEST(BoostCalculator, APickupTheStreamShowsNoAmountForKeepsTheBoostBurning) {
  const float burn = 0.1f * kBoostBurnPerSecond;
  struct Case {
    const char* what;
    bool reported;
    bool amount_sent;  // with the report
    float shown;       // the amount the stream last sent
    float used;
  };
  const Case cases[] = {
      {"no report", false, false, 20, 3 * burn},
      {"a report without an amount", true, false, 20, 8 * burn},
      {"a report with the amount sent again", true, true, 20, 3 * burn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoostScene scene;
    const PlayerId a = steam(1);
    const Vector3f at{0, -1000, 17};
    scene.player(a, c.shown, at);
    scene.step();
    for (int i = 0; i < 8; ++i) {
      PlayerFrame& p = scene.player(a, std::max(c.shown - burn * static_cast<float>(i + 1), 0.0f), at);
      p.last_boost_amount = c.shown;
      p.boost_active = true;
      if (i == 1 && c.reported) {
        scene.pickup_report(a, "Pad_S");
        p.boost_amount_sent = c.amount_sent;
      }
      scene.step();
    }
    EXPECT_NEAR(stats_of(scene.calc, a).amount_used, c.used, 1e-3f);
  }
}

// The tracks of the statistics' quantities take a point only when a use or
// a pickup moves them, and follow the player to the other team without one.
TEST(BoostCalculator, QuantityTracksFollowUsePickupsAndTeam) {
  BoostScene scene;
  const PlayerId a = steam(1);
  struct Frame {
    float boost;
    bool team_zero;
    bool boosting = false;
  };
  // 0: first sight; 1: one frame of boosting; 3: to team one; 4: another
  // frame of boosting; 5: a rise of 185 with no report, resolved as an
  // inferred big pickup at frame 9.
  const Frame frames[] = {{85, true},   {80, true, true}, {80, true},  {80, false},  {70, false, true}, {255, false},
                          {255, false}, {255, false},     {255, false}, {255, false}, {255, false}};
  for (const Frame& f : frames) {
    scene.player(a, f.boost, {0, -1000, 17}, f.team_zero).boost_active = f.boosting;
    scene.step();
  }
  const BoostPlayerTracks& tracks = scene.calc.tracks.at(a);
  const auto points_of = [&](BoostTrackQuantity q) { return tracks[static_cast<std::size_t>(q)].points; };
  using P = std::vector<BoostTrackPoint>;
  const float burn = 0.1f * kBoostBurnPerSecond;
  EXPECT_EQ(points_of(BoostTrackQuantity::BoostUsed), (P{{0, 0.0f}, {1, burn}, {4, burn + burn}}));
  EXPECT_EQ(points_of(BoostTrackQuantity::BoostUsedAirborne), (P{{0, 0.0f}, {1, burn}, {4, burn + burn}}));
  EXPECT_EQ(points_of(BoostTrackQuantity::BoostUsedGrounded), (P{{0, 0.0f}}));
  EXPECT_EQ(points_of(BoostTrackQuantity::BoostCollected), (P{{0, 0.0f}, {9, 185.0f}}));
  EXPECT_EQ(points_of(BoostTrackQuantity::BoostOverfill), (P{{0, 0.0f}, {9, 70.0f}}));
  // At y = -1000 a team-one player is in the other team's half.
  EXPECT_EQ(points_of(BoostTrackQuantity::BoostStolen), (P{{0, 0.0f}, {9, 185.0f}}));
  for (const BoostTrack& track : tracks) EXPECT_FALSE(track.is_team_0);
}

// A copy of the calculator carries on as the original does, and neither
// changes the other's records.
TEST(BoostCalculator, ACopyCarriesOnAsTheOriginal) {
  const PlayerId a = steam(1);
  const PlayerId b = steam(2);
  const auto run = [&](BoostScene& scene, std::size_t from, std::size_t to) {
    const float amounts_a[] = {85, 80, 120, 110, 255, 200, 200, 150, 85, 60};
    const float amounts_b[] = {85, 70, 70, 101, 90, 60, 60, 92, 10, 10};
    for (std::size_t i = from; i < to; ++i) {
      scene.player(a, amounts_a[i]).boost_active = i % 3 == 1;
      scene.player(b, amounts_b[i], Vector3f{0, 1000, 17}, false).boost_active = i % 2 == 1;
      if (i == 2) scene.pickup_report(a, "P7");
      scene.vertical.players[a].height_band = i % 2 == 0 ? HeightBand::Ground : HeightBand::LowAir;
      scene.step();
    }
  };
  BoostScene original;
  run(original, 0, 4);
  BoostScene copy;
  copy.calc = original.calc;
  copy.info = original.info;
  const BoostStatsTotals before = original.calc.stats;
  run(copy, 4, 10);
  EXPECT_EQ(original.calc.stats, before);
  run(original, 4, 10);
  EXPECT_EQ(copy.calc.stats, original.calc.stats);
  EXPECT_EQ(copy.calc.tracks, original.calc.tracks);
  EXPECT_EQ(copy.calc.pickup_events, original.calc.pickup_events);
  EXPECT_EQ(copy.calc.previous_boost, original.calc.previous_boost);
}

// Adds a new label set to the sums and counts of both records that sorts
// before every boost label ("a..."): every later entry moves one place.
void insert_leading_label_set(BoostStats& a, BoostStats& b, int& inserted) {
  const std::string_view key = inserted == 0 ? "a0" : inserted == 1 ? "a1" : "a2";
  ++inserted;
  for (BoostStats* record : {&a, &b}) {
    labeled_float_sums_add_1(record->labeled_amounts, {key, "x"}, 1.0f);
    labeled_counts_increment_1(record->labeled_counts, {key, "x"});
  }
}

// Books each step into a record by remembered places and into one the long
// way (with a leading label set joining both first where the step asks):
// they agree after every step. The first record.
template <class Places, class Step, class ByPlaces, class BySearch>
BoostStats book_by_places_and_search(std::span<const Step> steps, ByPlaces&& by_places, BySearch&& by_search) {
  BoostStats cached;
  BoostStats searched;
  Places places;
  int inserted = 0;
  for (const Step& step : steps) {
    if (step.insert_before) insert_leading_label_set(cached, searched, inserted);
    by_places(places, cached, step);
    by_search(searched, step);
    EXPECT_EQ(cached, searched);
  }
  return cached;
}

// The remembered places of the "used" sums must follow the list when other
// label sets are inserted before them.
TEST(BoostCalculator, RememberedUsagePlacesGiveTheSumsOfAFreshSearch) {
  struct Step {
    bool grounded, supersonic;
    float amount;
    bool insert_before;  // a label set sorting first joins the list first
  };
  const Step steps[] = {
      {true, false, 3.5f, false}, {true, false, 1.25f, false}, {false, true, 2.0f, true},
      {true, false, 0.75f, false}, {false, false, 4.0f, false}, {false, true, 0.5f, true},
      {true, true, 6.0f, false},  {true, false, 0.0f, false},  {false, false, 1.5f, true},
  };
  const BoostStats cached = book_by_places_and_search<BoostUsageEntries>(
      std::span<const Step>(steps),
      [](BoostUsageEntries& places, BoostStats& record, const Step& step) {
        places.record(record, step.grounded, step.supersonic, step.amount);
      },
      [](BoostStats& record, const Step& step) { record_usage(record, step.grounded, step.supersonic, step.amount); });
  EXPECT_EQ(cached.labeled_amounts.entries.size(), 3u + 4u);
}

// The same for the pickup transactions' sums and counts: each step's record
// equals one booked by apply_pickup_transaction, also when label sets join
// the lists before the remembered ones, and for values outside the tables.
TEST(BoostCalculator, RememberedPickupPlacesGiveTheRecordsOfAFreshSearch) {
  struct Step {
    BoostPadSize size;
    PickupActivity activity;
    PickupFieldHalf half;
    bool stolen;
    float amount, overfill;
    bool insert_before;
  };
  using S = BoostPadSize;
  using A = PickupActivity;
  using H = PickupFieldHalf;
  const Step steps[] = {
      {S::Big, A::Active, H::Own, false, 100.0f, 155.0f, false},
      {S::Big, A::Active, H::Own, false, 55.0f, 0.0f, false},
      {S::Small, A::Active, H::Opponent, true, 30.6f, 0.0f, true},
      {S::Big, A::Active, H::Own, false, 20.0f, 235.0f, false},
      {S::Small, A::Active, H::Opponent, true, 12.5f, 18.1f, false},
      {S::Small, A::Inactive, H::Unknown, false, 5.0f, 0.0f, true},
      {S::Big, A::Active, H::Own, false, 0.0f, 255.0f, false},
      {S::Small, A::Active, H::Opponent, true, 30.6f, 0.0f, true},
      {static_cast<S>(7), A::Active, H::Own, false, 1.0f, 0.0f, false},
      {S::Unknown, A::Unknown, H::Unknown, true, 3.0f, 1.0f, false},
      {S::Big, A::Active, H::Own, false, 1.5f, 0.0f, false},
  };
  const BoostStats cached = book_by_places_and_search<BoostPickupEntries>(
      std::span<const Step>(steps),
      [](BoostPickupEntries& places, BoostStats& record, const Step& step) {
        places.record(record, step.size, step.activity, step.half, step.stolen, step.amount, step.overfill);
      },
      [](BoostStats& record, const Step& step) {
        apply_pickup_transaction(record, step.size, step.activity, step.half, step.stolen, step.amount,
                                 step.overfill);
      });
  EXPECT_GT(cached.labeled_counts.entries.size(), 4u);
}

// The stored copies are refreshed without their labelled lists when only
// other members changed: after every frame they still equal the entries.
TEST(BoostCalculator, StoredCopiesEqualTheEntriesAfterEveryFrame) {
  BoostScene scene;
  const PlayerId a = steam(1);
  const PlayerId b = steam(2);
  const float amounts_a[] = {85, 80, 80, 120, 110, 110, 255, 200, 85, 60};
  const float amounts_b[] = {85, 85, 70, 70, 101, 90, 60, 60, 92, 10};
  for (std::size_t i = 0; i < std::size(amounts_a); ++i) {
    scene.player(a, amounts_a[i]).boost_active = i % 3 == 1;
    scene.player(b, amounts_b[i], Vector3f{0, 1000, 17}, false).boost_active = i % 2 == 1;
    if (i == 3) scene.pickup_report(a, "P7");
    scene.vertical.players[a].height_band = i % 2 == 0 ? HeightBand::Ground : HeightBand::LowAir;
    scene.step();
    for (const PlayerId& id : {a, b}) {
      const auto entry = scene.calc.stats.player_entries.find(id);
      ASSERT_NE(entry, scene.calc.stats.player_entries.end());
      EXPECT_EQ(stats_of(scene.calc, id), entry->second.stats) << "frame " << i;
    }
  }
  EXPECT_GT(stats_of(scene.calc, a).labeled_amounts.entries.size(), 2u);
  EXPECT_GT(scene.calc.labels_revision(), 0u);
  // Frames without players change nothing once the pickups waiting for
  // their match are settled.
  scene.phase = LivePlayPhase::Inactive;
  for (int i = 0; i < 4; ++i) scene.step();
  const std::uint64_t revision = scene.calc.stats_revision();
  scene.step();
  EXPECT_EQ(scene.calc.stats_revision(), revision);
}

TEST(BoostPads, NamesResolveToTablePadsAndSizesAreInferred) {
  BoostCalculator calc;
  EXPECT_EQ(calc.resolve_pad("P7", BoostPadSize::Big, Vector3f{3072, -4096, 73}), std::optional<std::size_t>(7));
  EXPECT_EQ(calc.resolve_pad("P7", BoostPadSize::Big, Vector3f{0, 0, 0}), std::optional<std::size_t>(7));
  // 800 from the nearest big pad: big resolves, small does not (no small pad within 450).
  EXPECT_EQ(calc.resolve_pad("Big", BoostPadSize::Big, Vector3f{-3584, 800, 73}), std::optional<std::size_t>(30));
  EXPECT_EQ(calc.resolve_pad("Small", BoostPadSize::Small, Vector3f{-3000, 500, 73}), std::nullopt);
  EXPECT_EQ(calc.infer_pad_size("Centre", Vector3f{0, 0, 0}), BoostPadSize::Small);
  const float nan = std::nanf("");
  EXPECT_EQ(calc.infer_pad_size("Nowhere", Vector3f{nan, 0, 0}), BoostPadSize::Unknown);
  EXPECT_EQ(calc.resolve_pad("Nowhere", BoostPadSize::Small, Vector3f{nan, 0, 0}), std::nullopt);
}

TEST(BoostModule, RecordsAndEventsWriteTheirMembers) {
  BoostStats empty;
  EXPECT_EQ(record_json(empty).size(), 28u);
  apply_pickup_transaction(empty, BoostPadSize::Unknown, PickupActivity::Active, PickupFieldHalf::Own, false, 10.0f,
                           0.0f);
  const Json with_labels = record_json(empty);
  EXPECT_EQ(with_labels.size(), 30u);
  EXPECT_EQ(with_labels["big_pads_collected"], 0);
  EXPECT_EQ(with_labels["amount_collected"], 10.0);

  BoostPickupEvent pickup;
  pickup.player_id = steam(3);
  pickup.pad_type = BoostPadSize::Unknown;
  const Json p = boost_pickup_events_json(std::span(&pickup, 1))[0];
  EXPECT_EQ(p["pad_type"], "ambiguous");
  EXPECT_FALSE(p.contains("pad_zone"));
  EXPECT_FALSE(p.contains("player_position"));
  EXPECT_TRUE(p["boost_before"].is_null());

  BoostCalculator calc;
  calc.tracks[steam(3)][static_cast<std::size_t>(BoostTrackQuantity::BoostUsed)].points.push_back({5, 1.0f});
  calc.tracks[steam(3)][static_cast<std::size_t>(BoostTrackQuantity::BoostCollected)].points.push_back({5, 2.0f});
  calc.tracks[steam(1)][0].points.push_back({1, 3.0f});
  const std::vector<BoostAccumulationTrack> tracks = collect_boost_accumulation_tracks(calc);
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(tracks[0].player_id, steam(1));
  EXPECT_EQ(tracks[1].quantity, BoostTrackQuantity::BoostCollected);
  EXPECT_EQ(tracks[2].quantity, BoostTrackQuantity::BoostUsed);
}

TEST(SettingsNode, HeaderNumbersAreReadByName) {
  PlayerStatsMap stats;
  stats["SteeringSensitivity"] = trovine::HeaderProperty(trovine::prop::Str{"fast"});
  stats["SteerSensitivity"] = trovine::HeaderProperty(trovine::prop::Float{1.5f});
  stats["CameraFOV"] = trovine::HeaderProperty(trovine::prop::Int{110});
  stats["CameraHeight"] = trovine::HeaderProperty(trovine::prop::QWord{90});
  const PlayerSettings s = player_settings_from_header(stats);
  EXPECT_EQ(s.steering_sensitivity, 1.5f);
  EXPECT_EQ(s.camera_fov, 110.0f);
  EXPECT_EQ(s.camera_height, 90.0f);
  EXPECT_EQ(s.camera_pitch, std::nullopt);

  ReplayMeta meta;
  PlayerInfo with;
  with.remote_id = steam(1);
  with.stats = stats;
  PlayerInfo without;
  without.remote_id = steam(2);
  meta.team_zero = {with};
  meta.team_one = {without};
  SettingsCalculator node;
  ASSERT_TRUE(node.on_replay_meta(meta));
  EXPECT_EQ(node.players.size(), 1u);
  EXPECT_TRUE(node.players.contains(steam(1)));
}

}  // namespace
}  // namespace lumen_tally::boost_calculator_test
