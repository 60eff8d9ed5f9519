// The boost module over every shared replay: each player's ledger balances
// (what the player was granted and collected, less what was lost to
// demolitions and used, is what the tank holds at the end), amounts stay on
// the 0 to 255 scale, big and small pads are told apart, and the module
// writes the calculator's lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "lumen_tally/stats/calculators/boost.hpp"
#include "lumen_tally/stats/calculators/frame_components.hpp"
#include "lumen_tally/stats/calculators/live_play.hpp"
#include "lumen_tally/stats/output/module_registry.hpp"
#include "replay_walk.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally::boost_replays_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::published_state;

// The figures of one replay's final boost state and its module output.
// The ledger at an in-play frame: gained - lost - used is what the tank
// holds, less what rose without a pickup or grant to explain it (the used
// total never gives that back). Returns the worst excess and adds the
// unexplained rises of the frame's players.
struct LedgerCheck {
  float worst_excess = 0.0f;
  float unexplained = 0.0f;
  float gained = 0.0f;
};
void check_ledgers(const BoostCalculator& calc, const PlayerFrameState& players, LedgerCheck& check) {
  check.unexplained = 0.0f;
  check.gained = 0.0f;
  for (const PlayerFrame& record : players.players) {
    const trovine::PlayerId& player = record.player_id;
    if (!record.boost_amount || calc.pending_respawns.contains(player)) continue;
    const auto found = calc.ledgers.find(player);
    if (found == calc.ledgers.end()) continue;
    const BoostLedger& ledger = found->second;
    const float residual = ledger.gained - ledger.lost - ledger.used - *record.boost_amount;
    check.worst_excess = std::max(check.worst_excess, residual);
    check.unexplained += std::max(-residual, 0.0f);
    check.gained += ledger.gained;
  }
}

void check_replay(const std::string& name, const BoostCalculator& calc, const json& module,
                  const LedgerCheck& ledger) {
  // Amounts stay on the scale.
  for (const auto& [player, last] : calc.previous_boost) {
    EXPECT_GE(last, 0.0f);
    EXPECT_LE(last, 255.0f);
  }
  // Track values of the amount stay on the scale.
  for (const auto& [player, tracks] : calc.tracks) {
    for (const BoostTrackPoint& point : tracks[0].points) {
      EXPECT_GE(point.value, 0.0f);
      EXPECT_LE(point.value, 255.0f);
    }
  }
  std::size_t big = 0, small = 0, unknown = 0, both = 0, inferred = 0, reported = 0;
  for (const BoostPickupEvent& e : calc.pickup_events) {
    (e.pad_type == BoostPadSize::Big ? big : e.pad_type == BoostPadSize::Small ? small : unknown) += 1;
    (e.detection == PickupDetection::Both ? both : e.detection == PickupDetection::InferredOnly ? inferred : reported) +=
        1;
    EXPECT_LE(e.collected_amount, e.pad_type == BoostPadSize::Big ? 255.0f : 30.61f);
  }
  std::cout << name << ": " << calc.pickup_events.size() << " pickups (" << big << " big, "
            << small << " small, " << unknown << " unknown; " << both << " seen both ways, " << inferred
            << " inferred only, " << reported << " reported only), " << calc.respawn_events.size()
            << " grants; ledger at the last live frame: " << ledger.gained << " gained, " << ledger.unexplained
            << " unexplained, worst excess " << ledger.worst_excess << "\n";
  EXPECT_LE(ledger.worst_excess, 0.5f);

  ASSERT_EQ(module["pickup_events"].size(), calc.pickup_events.size());
  ASSERT_EQ(module["respawn_events"].size(), calc.respawn_events.size());
  std::uint32_t collected = 0;
  for (const json& entry : module["player_stats"]) {
    collected += entry["stats"]["big_pads_collected"].get<std::uint32_t>() +
                 entry["stats"]["small_pads_collected"].get<std::uint32_t>();
  }
  std::size_t active_sized = 0;
  for (const BoostPickupEvent& e : calc.pickup_events) {
    if (e.activity != PickupActivity::Inactive && e.pad_type != BoostPadSize::Unknown) ++active_sized;
  }
  EXPECT_EQ(collected, active_sized);
  }

TEST(BoostReplays, LedgersBalanceAndPickupsAreToldApart) {
  const std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;
  std::size_t replays = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    const std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
    if (!replay) continue;
    bool checked = false;
    LedgerCheck ledger;
    CollectOptions options;
    options.after_frame = [&](std::uint64_t, const AnalysisGraph& graph) {
      const BoostCalculator* boost = published_state<BoostCalculator>(graph);
      const LivePlayState* live = published_state<LivePlayState>(graph);
      const PlayerFrameState* players = published_state<PlayerFrameState>(graph);
      if (boost == nullptr || live == nullptr || players == nullptr) return;
      if (live->phase == LivePlayPhase::Live || live->phase == LivePlayPhase::AwaitingKickoffTouch) {
        check_ledgers(*boost, *players, ledger);
      }
    };
    options.on_finished = [&](const AnalysisGraph& graph) {
      const BoostCalculator* boost = published_state<BoostCalculator>(graph);
      ASSERT_NE(boost, nullptr);
      Result<Json> written = builtin_module_dispatch("boost", graph);
      ASSERT_TRUE(written) << to_string(written.error());
      check_replay(path.filename().string(), *boost, *written, ledger);
      checked = true;
    };
    if (!collect_stats(*replay, options)) continue;
    EXPECT_TRUE(checked);
    ++replays;
  }
  std::cout << "boost replays: " << replays << " of " << files.size() << " collected\n";
}

}  // namespace
}  // namespace lumen_tally::boost_replays_test
