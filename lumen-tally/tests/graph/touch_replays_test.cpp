// The touch module over every shared replay, through the collection run: the
// "touch" member of the document holds a record for exactly the players who
// touched, each record agrees with the calculator's events, and the touches
// per team stay within reason of the replay's own hit records.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/touch.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/nodes/module_stats.hpp"
#include "lumen_tally/stats/output/module_registry.hpp"
#include "lumen_tally/stats/output/touch_module.hpp"
#include "replay_walk.hpp"
#include "trovine/json.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally::touch_replays_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// What the run leaves for the checks.
struct Observed {
  std::uint64_t hit_records[2] = {0, 0};  // by team: [0] team zero
  std::uint64_t touches[2] = {0, 0};
  std::map<std::string, std::uint32_t> touches_by_player;  // by player_id JSON text
  std::size_t event_count = 0;
  std::size_t module_events = 0;
  bool every_movement_final = true;
  std::string module_error;
  std::size_t recounts_compared = 0;
  std::size_t recounts_differing = 0;
};

// Whether the module records' touch records are those of a recount from
// nothing, touch by touch, of the calculator's list as of this frame
// (is_last_touch aside, which the records' fold sets last).
bool matches_recount(const AnalysisGraph& graph, std::uint64_t frame, float time) {
  const TouchCalculator* touch = testing::published_state<TouchCalculator>(graph);
  if (touch == nullptr) return false;
  const ModuleRecords records = module_records(graph);
  TouchGroup fresh = touch_group_new();
  for (const TouchEvent& e : touch->events) touch_group_add_touch(fresh, e, frame, time);
  if (fresh.players.size() != records.touch.players.size()) return false;
  for (auto& [player, record] : fresh.players) {
    const auto it = records.touch.players.find(player);
    if (it == records.touch.players.end()) return false;
    record.is_last_touch = it->second.is_last_touch;
    if (!(record == it->second)) return false;
  }
  return true;
}

TEST(TouchReplays, EveryToucherHasARecordThatAgreesWithTheEvents) {
  const std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;
  std::size_t with_touches = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    const std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
    if (!replay) continue;  // files the parser rejects are the parser tests' business

    Observed seen;
    CollectOptions options;
    std::uint64_t live_frames = 0;
    options.after_frame = [&](std::uint64_t, const AnalysisGraph& graph) {
      const LivePlayState* live = testing::published_state<LivePlayState>(graph);
      if (live == nullptr || !live->is_live_play) return;  // touches count only in live play
      // Now and then the records are held against a recount.
      if (++live_frames % 64 == 0) {
        if (const FrameInfo* info = testing::published_state<FrameInfo>(graph)) {
          seen.recounts_compared += 1;
          if (!matches_recount(graph, info->frame_number, info->time)) seen.recounts_differing += 1;
        }
      }
      if (const FrameEventsState* events = testing::published_state<FrameEventsState>(graph)) {
        for (const TouchRecord& hit : events->touches) seen.hit_records[hit.is_team_0 ? 0 : 1] += 1;
      }
    };
    options.on_finished = [&](const AnalysisGraph& graph) {
      const TouchCalculator* touch = testing::published_state<TouchCalculator>(graph);
      if (touch == nullptr) return;
      seen.event_count = touch->events.size();
      for (const TouchEvent& e : touch->events) {
        seen.touches[e.is_team_0 ? 0 : 1] += 1;
        seen.touches_by_player[trovine::player_id_to_json(e.player).dump()] += 1;
        if (e.ball_movement && !e.ball_movement->finalized) seen.every_movement_final = false;
      }
      Result<Json> module = builtin_module_dispatch("touch", graph);
      if (!module) {
        seen.module_error = to_string(module.error());
        return;
      }
      seen.module_events = (*module)["events"].size();
    };
    const auto metrics = collect_stats(*replay, options);
    if (!metrics) continue;  // replays without network frames and the like
    ASSERT_TRUE(seen.module_error.empty()) << seen.module_error;
    EXPECT_EQ(seen.module_events, seen.event_count);
    EXPECT_TRUE(seen.every_movement_final) << "finish leaves no movement open";
    EXPECT_EQ(seen.recounts_differing, 0u) << "of " << seen.recounts_compared << " live frames compared";

    const json& module = metrics->stats["modules"]["touch"];
    ASSERT_TRUE(module.is_object());
    std::map<std::string, std::uint32_t> recorded;
    for (const json& entry : module["player_stats"]) {
      const json& stats = entry["stats"];
      const std::uint32_t count = stats["touch_count"].get<std::uint32_t>();
      recorded[entry["player_id"].dump()] = count;
      std::uint32_t labelled = 0;
      for (const json& e : stats["labeled_touch_counts"]["entries"]) labelled += e["count"].get<std::uint32_t>();
      EXPECT_EQ(labelled, count) << entry["player_id"].dump();
      EXPECT_LE(stats["first_touch_count"].get<std::uint32_t>(), count);
      EXPECT_EQ(stats["control_touch_count"].get<std::uint32_t>() + stats["medium_hit_count"].get<std::uint32_t>() +
                    stats["hard_hit_count"].get<std::uint32_t>(),
                count);
    }
    EXPECT_EQ(recorded, seen.touches_by_player);

    // The replay replicates a team-only hit record for most touches; the
    // detector finds about as many, up to a few times more where one team
    // touches the ball again and again (dribbles, training play).
    for (int team = 0; team < 2; ++team) {
      SCOPED_TRACE(std::string(team == 0 ? "team zero: " : "team one: ") + std::to_string(seen.touches[team]) +
                   " touches, " + std::to_string(seen.hit_records[team]) + " hit records in live play");
      if (seen.hit_records[team] < 20) continue;  // too few to compare
      EXPECT_GE(seen.touches[team] * 2, seen.hit_records[team]);
      EXPECT_LE(seen.touches[team], seen.hit_records[team] * 4);
    }
    if (seen.event_count > 0) ++with_touches;
  }
  EXPECT_GT(with_touches, 0u) << "no replay had a touch";
}

}  // namespace
}  // namespace lumen_tally::touch_replays_test
