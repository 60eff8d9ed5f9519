// The whiff module over every shared replay, through the collection run:
// the calculator's events against its candidates, and each player's whiff
// record in the document no larger than that player's events (events that
// resolve outside live play are not counted).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "lumen_tally/stats/calculators/whiff.hpp"
#include "replay_walk.hpp"
#include "trovine/json.hpp"

namespace lumen_tally::whiff_replays_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The context must point to a std::size_t, since the cast back from void* is unchecked. Here it is
// the current replay's candidates counter, raised by one for each call.
void whiff_replays_count(void* context, const WhiffCalculator&, const WhiffResolvedCandidate&) {
  *static_cast<std::size_t*>(context) += 1;
}

TEST(WhiffReplays, EventsArePlausibleAndReachTheModule) {
  const std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;
  std::size_t replays = 0, with_events = 0, total_whiffs = 0, total_disrupted = 0, total_candidates = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    const std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
    // A replay that cannot be decoded is passed over without failing the test, and it does not
    // enter the replays count either.
    if (!replay) continue;
    std::size_t candidates = 0;
    std::size_t whiffs = 0, disrupted = 0;
    std::map<std::string, std::uint64_t> per_player_events;
    bool hooked = false;
    CollectOptions options;
    options.modules = {"whiff"};
    options.after_frame = [&](std::uint64_t, const AnalysisGraph& graph) {
      // The calculator is only reachable through the graph handed to the callbacks, so the
      // observer is attached on the first call and later calls return at once. The flag is set
      // before the assertion, so a missing calculator is reported once and not on every frame.
      if (hooked) return;
      hooked = true;
      auto* calculator = const_cast<WhiffCalculator*>(testing::published_state<WhiffCalculator>(graph));
      ASSERT_NE(calculator, nullptr);
      calculator->observer = &whiff_replays_count;
      calculator->observer_context = &candidates;
    };
    options.on_finished = [&](const AnalysisGraph& graph) {
      const WhiffCalculator* calculator = testing::published_state<WhiffCalculator>(graph);
      ASSERT_NE(calculator, nullptr);
      for (const WhiffEvent& e : calculator->events) {
        (e.kind == WhiffEventKind::Whiff ? whiffs : disrupted) += 1;
        // Keyed by the JSON text of the id, because the document's player_id is looked up below by
        // its own dump and the two texts must match.
        per_player_events[trovine::player_id_to_json(e.player).dump()] += 1;
        EXPECT_LE(e.start_frame, e.frame);
        EXPECT_LE(e.frame, e.resolved_frame);
        EXPECT_LE(e.closest_approach_distance, 600.0f + 92.75f);
        ASSERT_TRUE(e.confidence);
        EXPECT_GE(*e.confidence, e.kind == WhiffEventKind::Whiff ? 0.5f : 0.4f);
        // A disrupted attempt always has the other player whose touch took the ball.
        if (e.kind == WhiffEventKind::DisruptedAttempt) {
          ASSERT_TRUE(e.disrupted_by);
          EXPECT_FALSE(*e.disrupted_by == e.player);
        }
      }
    };
    // The callbacks hold references to this iteration's locals. Once the run returns, the event
    // counts are filled and can be set against the document.
    auto metrics = collect_stats(*replay, options);
    ASSERT_TRUE(metrics) << metrics.error();
    const json& module = metrics->stats["modules"]["whiff"];
    ASSERT_TRUE(module.contains("player_stats"));
    for (const json& entry : module["player_stats"]) {
      const json& stats = entry["stats"];
      const std::uint64_t counted = stats["whiff_count"].get<std::uint64_t>() +
                                    stats["disrupted_attempt_count"].get<std::uint64_t>();
      // The map's operator[] gives 0 for a player without events, so such a player must have both
      // counts at 0 in the document.
      EXPECT_LE(counted, per_player_events[entry["player_id"].dump()]);
    }
    // Far fewer events than candidates: most closest approaches are contacts
    // or no attempt at all.
    EXPECT_LE(whiffs + disrupted, candidates / 2 + 1);
    std::cout << path.filename().string() << ": " << candidates << " candidates, " << whiffs << " whiffs, "
              << disrupted << " disrupted attempts\n";
    ++replays;
    if (whiffs + disrupted > 0) ++with_events;
    total_whiffs += whiffs;
    total_disrupted += disrupted;
    total_candidates += candidates;
  }
  std::cout << replays << " replays: " << total_candidates << " candidates, " << total_whiffs << " whiffs, "
            << total_disrupted << " disrupted attempts; " << with_events << " replays with events\n";
  // The division is on integers: with 5 replays at least 3 need events, with 4 also 3. With no
  // decoded replay this is 0 > 0, so a corpus of files that all fail to decode fails here.
  EXPECT_GT(with_events, replays / 2);
}

}  // namespace
}  // namespace lumen_tally::whiff_replays_test
