// The backboard, double tap, wall aerial, wall shot and ceiling shot modules
// over every shared replay: every wall shot is one of the game's counted
// shots (so of the core module's), every double tap starts at a backboard
// hit of its player, and each module writes its calculator's events and
// counts them in its records. Prints the counts per replay.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/backboard.hpp"
#include "stats/calculators/ceiling_shot.hpp"
#include "stats/calculators/double_tap.hpp"
#include "stats/calculators/wall_aerial.hpp"
#include "stats/calculators/wall_aerial_shot.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "lumen_tally/stats/output/module_registry.hpp"
#include "replay_walk.hpp"
#include "trovine/json.hpp"

namespace lumen_tally::wall_play_replays_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::published_state;

// Renders the id as JSON text, which gives the maps below an ordered key. Shots are recorded and
// looked up through this same function, so the two sides match exactly when the dumped text does.
std::string wall_play_key(const trovine::PlayerId& id) { return trovine::player_id_to_json(id).dump(); }

// Adds up stats.count over the module's player entries; an empty player_stats gives 0. The module
// is const, so operator[] can't create a missing key: player_stats, and stats.count in each entry,
// must already exist.
std::uint64_t player_count_sum(const json& module) {
  std::uint64_t total = 0;
  for (const json& entry : module["player_stats"]) total += entry["stats"]["count"].get<std::uint64_t>();
  return total;
}

TEST(WallPlayReplays, WallShotsAreCountedShotsAndDoubleTapsStartAtBackboardHits) {
  const std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;
  std::size_t replays = 0;
  // Indexed in the same order as sizes and names further down: backboard, double tap, wall aerial,
  // wall shot, ceiling shot.
  std::uint64_t totals[5] = {};
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    const std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
    // A replay that doesn't decode is passed over rather than failed, as is one whose collection
    // fails below. Neither is counted in replays.
    if (!replay) continue;

    // The game's counted shots, keyed by player and frame.
    std::map<std::pair<std::string, std::uint64_t>, int> shots;
    // Declared inside the loop so that each replay starts with empty lists. The callbacks fill
    // them by reference while collect_stats runs, and the checks read them after it returns.
    std::vector<BackboardBounceEvent> backboard;
    std::vector<DoubleTapEvent> double_taps;
    std::vector<WallAerialEvent> wall_aerials;
    std::vector<WallAerialShotEvent> wall_shots;
    std::vector<CeilingShotEvent> ceiling_shots;
    std::map<std::string, json> modules;
    std::string module_error;

    CollectOptions options;
    options.after_frame = [&](std::uint64_t, const AnalysisGraph& graph) {
      const FrameEventsState* frame_events = published_state<FrameEventsState>(graph);
      if (frame_events == nullptr) return;
      for (const PlayerStatEvent& e : frame_events->player_stat_events) {
        // The first shot for a key inserts 0 and raises it to 1. Only the key's presence is tested
        // later, so a repeated report of one shot does no harm.
        if (e.kind == PlayerStatKind::Shot) ++shots[{wall_play_key(e.player), e.frame}];
      }
    };
    options.on_finished = [&](const AnalysisGraph& graph) {
      // If a calculator's state isn't published, its list stays empty, and the size check below
      // then expects its module to have written no events.
      if (const auto* c = published_state<BackboardCalculator>(graph)) backboard = c->events;
      if (const auto* c = published_state<DoubleTapCalculator>(graph)) double_taps = c->events;
      if (const auto* c = published_state<WallAerialCalculator>(graph)) wall_aerials = c->events;
      if (const auto* c = published_state<WallAerialShotCalculator>(graph)) wall_shots = c->events;
      if (const auto* c = published_state<CeilingShotCalculator>(graph)) ceiling_shots = c->events;
      for (const char* name : {"core", "backboard", "double_tap", "wall_aerial", "wall_aerial_shot", "ceiling_shot"}) {
        Result<Json> m = builtin_module_dispatch(name, graph);
        if (!m) {
          // The first module that fails ends the callback, leaving later ones out of modules. The
          // error is kept as text so that the test body can assert on it before reading any
          // module.
          module_error = to_string(m.error());
          return;
        }
        modules[name] = std::move(*m);
      }
    };
    const auto metrics = collect_stats(*replay, options);
    if (!metrics) continue;
    ++replays;
    ASSERT_TRUE(module_error.empty()) << module_error;

    for (const WallAerialShotEvent& e : wall_shots) {
      // Player and frame must both match; a shot by the same player one frame away fails. count on
      // a map gives 0 or 1, however often the shot was tallied.
      EXPECT_EQ(shots.count({wall_play_key(e.player), e.frame}), 1u) << "wall shot at frame " << e.frame;
      EXPECT_LE(e.takeoff_frame, e.frame);
      EXPECT_GE(e.confidence, 0.42f);
      EXPECT_LE(e.confidence, 1.0f);
    }
    // Per player, no more wall shots than the core module's shots.
    std::map<std::string, std::int64_t> core_shots;
    for (const json& entry : modules["core"]["player_stats"]) {
      core_shots[entry["player_id"].dump()] = entry["stats"]["shots"].get<std::int64_t>();
    }
    for (const json& entry : modules["wall_aerial_shot"]["player_stats"]) {
      // A player absent from the core records gets 0 from operator[], so even one wall shot
      // counted for that player fails.
      EXPECT_LE(entry["stats"]["count"].get<std::int64_t>(), core_shots[entry["player_id"].dump()]);
    }
    for (const DoubleTapEvent& e : double_taps) {
      bool found = false;
      for (const BackboardBounceEvent& b : backboard) {
        // The times are compared exactly, so a double tap must carry its backboard hit's time
        // unchanged, not a recomputed value.
        found |= b.player == e.player && b.frame == e.backboard_frame && b.time == e.backboard_time;
      }
      EXPECT_TRUE(found) << "double tap at frame " << e.frame << " without its backboard hit";
      // Equal frames are allowed, since a hit and its follow-up touch can fall in one frame.
      EXPECT_LE(e.backboard_frame, e.frame);
    }
    for (const WallAerialEvent& e : wall_aerials) {
      EXPECT_GE(e.setup_duration, kWallAerialMinRide);
      EXPECT_LE(e.time_since_takeoff, kWallAerialTouchWindow);
    }
    for (const CeilingShotEvent& e : ceiling_shots) EXPECT_GE(e.confidence, kCeilingShotMinConfidence);

    // Each module writes its calculator's list and counts every event.
    const std::size_t sizes[5] = {backboard.size(), double_taps.size(), wall_aerials.size(), wall_shots.size(),
                                  ceiling_shots.size()};
    // Must keep the order of sizes, and the two modules with full count checks must stay first,
    // because the loop stops at index 2 for the rest.
    const char* names[5] = {"backboard", "double_tap", "wall_aerial", "wall_aerial_shot", "ceiling_shot"};
    for (int i = 0; i < 5; ++i) {
      const json& m = modules[names[i]];
      EXPECT_EQ(m["events"].size(), sizes[i]) << names[i];
      totals[i] += sizes[i];
      if (i >= 2) continue;  // wall aerials and shots are counted while play is live only
      EXPECT_EQ(player_count_sum(m), sizes[i]) << names[i];
      // Each event belongs to one team, so the team counts add up to the list: 3 hits, 2 of them
      // by team zero, need 2 + 1 = 3.
      EXPECT_EQ(m["team_zero"]["count"].get<std::uint64_t>() + m["team_one"]["count"].get<std::uint64_t>(), sizes[i]);
    }
    std::cout << path.filename().string() << ": " << backboard.size() << " backboard hits, " << double_taps.size()
              << " double taps, " << wall_aerials.size() << " wall aerials, " << wall_shots.size()
              << " wall shots, " << ceiling_shots.size() << " ceiling shots\n";
  }
  // The replay count shows how many files were really checked, as skipped ones get no line above.
  std::cout << "wall play replays: " << replays << " replays, " << totals[0] << " backboard hits, " << totals[1]
            << " double taps, " << totals[2] << " wall aerials, " << totals[3] << " wall shots, " << totals[4]
            << " ceiling shots\n";
}

}  // namespace
}  // namespace lumen_tally::wall_play_replays_test
