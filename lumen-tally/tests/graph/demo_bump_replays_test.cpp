// The demo and bump modules over every shared replay, through the collection
// run: the demolitions are the processor's demolition records after the
// 9-frame pair rule (plus those only the per-frame pairs show), each victim's
// car stays away for a while after its demolition, and both modules' events
// and records agree with their calculators.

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
#include "stats/calculators/bump.hpp"
#include "stats/calculators/demo.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "lumen_tally/stats/output/module_registry.hpp"
#include "replay_walk.hpp"
#include "trovine/json.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally::demo_bump_replays_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using testing::published_state;

std::string key_of(const trovine::PlayerId& id) { return trovine::player_id_to_json(id).dump(); }

// A car that was destroyed is gone for at least this long: the game
// respawns it after three seconds, or after one where a private match sets
// the shortest respawn time (1ef9 has one back 0.94 s after, by the frames'
// times).
constexpr float kMinAbsence = 0.75f;

struct Sighting {
  float time = 0.0f;
  bool has_car = false;
};

TEST(DemoBumpReplays, DemolitionsAreTheProcessorsRecordsAndVictimsStayAway) {
  const std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;
  std::size_t replays = 0, demolitions = 0, from_pairs_only = 0, absences_checked = 0, bumps = 0;
  std::size_t unattributed_total = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    const std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
    if (!replay) continue;

    // The processor's records as they arrive, deduplicated by the pair rule.
    std::vector<DemolishRecord> expected;
    std::vector<DemolishRecord> unattributed;
    std::map<std::pair<std::string, std::string>, std::uint64_t> last_report;
    std::map<std::string, std::vector<Sighting>> sightings;  // per player, every frame
    std::vector<DemolitionEvent> events;
    std::vector<BumpEvent> bump_events;
    json demo_module, bump_module;
    std::string module_error;

    CollectOptions options;
    options.after_frame = [&](std::uint64_t, const AnalysisGraph& graph) {
      const FrameEventsState* frame_events = published_state<FrameEventsState>(graph);
      const PlayerFrameState* players = published_state<PlayerFrameState>(graph);
      const FrameInfo* info = published_state<FrameInfo>(graph);
      if (frame_events == nullptr || players == nullptr || info == nullptr) return;
      for (const DemolishRecord& r : frame_events->demolishes) {
        // A car that blew up with no player to blame is no demolition, but
        // its player is without a car all the same.
        if (!r.attacker) {
          unattributed.push_back(r);
          continue;
        }
        const auto key = std::make_pair(key_of(*r.attacker), key_of(r.victim));
        const auto found = last_report.find(key);
        const bool repeat = found != last_report.end() && r.frame >= found->second && r.frame - found->second < 9;
        last_report[key] = r.frame;
        if (!repeat) expected.push_back(r);
      }
      for (const PlayerFrame& p : players->players) {
        sightings[key_of(p.player_id)].push_back(Sighting{info->time, p.rigid_body.has_value()});
      }
    };
    options.on_finished = [&](const AnalysisGraph& graph) {
      if (const DemoCalculator* demo = published_state<DemoCalculator>(graph)) events = demo->events;
      if (const BumpCalculator* bump = published_state<BumpCalculator>(graph)) bump_events = bump->events;
      Result<Json> d = builtin_module_dispatch("demo", graph);
      Result<Json> b = builtin_module_dispatch("bump", graph);
      if (!d || !b) {
        module_error = to_string((!d ? d : b).error());
        return;
      }
      demo_module = std::move(*d);
      bump_module = std::move(*b);
    };
    const auto metrics = collect_stats(*replay, options);
    if (!metrics) continue;
    ++replays;
    ASSERT_TRUE(module_error.empty()) << module_error;

    // Every record-backed event is one of the processor's records, in order;
    // events without a victim position came from the per-frame pairs alone.
    std::size_t next = 0;
    for (const DemolitionEvent& e : events) {
      if (!e.victim_position) {
        ++from_pairs_only;
        continue;
      }
      ASSERT_LT(next, expected.size()) << "more demolitions than records";
      const DemolishRecord& r = expected[next++];
      EXPECT_EQ(e.attacker, r.attacker);
      EXPECT_EQ(e.victim, r.victim);
      EXPECT_EQ(e.frame, r.frame);
      EXPECT_EQ(e.time, r.time);
      EXPECT_EQ(e.victim_position, std::optional<trovine::Vector3f>(r.victim_position));
    }
    EXPECT_EQ(next, expected.size()) << "records without a demolition";
    demolitions += events.size();
    unattributed_total += unattributed.size();

    // The victim has no car for a while after each demolition, and after
    // each car that blew up on its own.
    const auto stays_away = [&](const trovine::PlayerId& victim, float time) {
      for (const Sighting& s : sightings[key_of(victim)]) {
        if (s.time > time + 0.25f && s.time < time + kMinAbsence) {
          EXPECT_FALSE(s.has_car) << "victim " << key_of(victim) << " has a car " << (s.time - time)
                                  << " s after its car was destroyed at " << time;
          ++absences_checked;
        }
      }
    };
    for (const DemolitionEvent& e : events) stays_away(e.victim, e.time);
    for (const DemolishRecord& r : unattributed) stays_away(r.victim, r.time);

    // The modules write the calculators' lists and count every event.
    ASSERT_EQ(demo_module["demolitions"].size(), events.size());
    std::uint32_t inflicted = 0, taken = 0;
    for (const json& entry : demo_module["player_stats"]) {
      inflicted += entry["stats"]["demos_inflicted"].get<std::uint32_t>();
      taken += entry["stats"]["demos_taken"].get<std::uint32_t>();
    }
    EXPECT_EQ(inflicted, events.size());
    EXPECT_EQ(taken, events.size());
    ASSERT_EQ(bump_module["events"].size(), bump_events.size());
    std::uint32_t team_bumps = bump_module["team_zero"]["bumps_inflicted"].get<std::uint32_t>() +
                               bump_module["team_one"]["bumps_inflicted"].get<std::uint32_t>();
    EXPECT_EQ(team_bumps, bump_events.size());
    for (const BumpEvent& e : bump_events) {
      EXPECT_GE(e.strength, bump_rule::kMinStrength);
      EXPECT_LE(e.contact_distance, bump_rule::kMaxContactDistance);
      EXPECT_GE(e.confidence, 0.35f);
      EXPECT_LE(e.confidence, 1.0f);
      EXPECT_NE(e.initiator, e.victim);
    }
    bumps += bump_events.size();
  }
  std::cout << "demo/bump replays: " << replays << " replays, " << demolitions << " demolitions (" << from_pairs_only
            << " from pairs alone), " << unattributed_total << " cars blown up by no player, " << absences_checked << " victim frames without a car, " << bumps
            << " bumps\n";
}

}  // namespace
}  // namespace lumen_tally::demo_bump_replays_test
