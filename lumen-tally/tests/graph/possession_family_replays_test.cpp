// The zone, possession, pressure, rush and controlled-play modules over every
// shared replay, through the collection run: the ball's time in the halves
// and in the thirds each add up to the live time with a ball, possession
// time adds up to the live time, the spans tile the frames without overlap,
// and loose possession finds spans. Prints each replay's figures.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/ball_zone.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/loose_possession.hpp"
#include "stats/calculators/possession.hpp"
#include "stats/calculators/territorial_pressure.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/output/module_registry.hpp"
#include "replay_walk.hpp"

namespace lumen_tally::possession_family_replays_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::published_state;

// The modules report their times as JSON numbers. Reading one as a double and narrowing it brings
// it back to float, the precision in which the sums below are formed.
float as_float(const json& value) { return static_cast<float>(value.get<double>()); }

// Consecutive spans follow each other: each starts after the previous ended.
template <class Span>
void expect_ordered_spans(const std::vector<Span>& spans, const char* what) {
  // Starting at 1 lets an empty list or a single span pass. Equality is allowed, so a span may
  // begin on the frame where the previous one ended: after an end at frame 10, a start at 10
  // passes and a start at 9 fails.
  for (std::size_t i = 1; i < spans.size(); ++i) {
    EXPECT_GE(spans[i].frame, spans[i - 1].end_frame) << what << " span " << i;
  }
}

TEST(PossessionFamilyReplays, ZoneAndPossessionTimesAddUpToLivePlay) {
  const std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  // An absent corpus marks the test as skipped instead of failed, and nothing below runs.
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;
  std::size_t replays = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    const std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
    // A replay that does not decode is passed over and stays out of the final count, whereas a
    // decoded replay that fails in the collection run ends the whole test.
    if (!replay) continue;

    // The reference totals are kept in double, so that their own rounding stays small beside the
    // float sums they are compared with.
    double live_time = 0.0, live_with_ball = 0.0;
    float max_dt = 0.0f;
    std::uint64_t last_frame = 0;
    // Needed because last_frame starts at 0: without this flag a first frame numbered 0 would look
    // like a repeat and its dt would be lost.
    bool seen_frame = false;
    std::vector<BallHalfEvent> halves;
    std::vector<BallThirdEvent> thirds;
    std::vector<PossessionEvent> possession_spans;
    std::size_t loose_events = 0;
    json modules;
    std::string module_error;

    CollectOptions options;
    // The callbacks capture by reference and fill the locals declared above, which are fresh for
    // each replay and outlive the collect_stats call.
    options.after_frame = [&](std::uint64_t, const AnalysisGraph& graph) {
      const FrameInfo* info = published_state<FrameInfo>(graph);
      const LivePlayState* live = published_state<LivePlayState>(graph);
      const BallFrameState* ball = published_state<BallFrameState>(graph);
      // Returning before last_frame is set means that a frame with a state still unpublished is
      // not marked as seen, so a later evaluation of the same number can count.
      if (info == nullptr || live == nullptr || ball == nullptr) return;
      // A frame evaluated twice (same number) adds nothing.
      if (seen_frame && info->frame_number == last_frame) return;
      // The number is noted before the live check, so the first complete evaluation of a frame
      // decides whether its dt counts.
      seen_frame = true;
      last_frame = info->frame_number;
      if (!live->is_live_play) return;
      live_time += info->dt;
      if (ball->ball) live_with_ball += info->dt;
      if (info->dt > max_dt) max_dt = info->dt;
    };
    // The graph reaches the test only as a callback argument, so the event lists are copied out
    // here. A calculator that publishes nothing leaves its list empty.
    options.on_finished = [&](const AnalysisGraph& graph) {
      if (const auto* half = published_state<BallHalfCalculator>(graph)) halves = half->events;
      if (const auto* third = published_state<BallThirdCalculator>(graph)) thirds = third->events;
      if (const auto* possession = published_state<PossessionCalculator>(graph)) possession_spans = possession->events;
      if (const auto* loose = published_state<LoosePossessionCalculator>(graph)) loose_events = loose->events.size();
      for (const char* name : {"ball_half", "ball_third", "possession", "rush", "territorial_pressure",
                               "player_possession", "controlled_play"}) {
        Result<Json> value = builtin_module_dispatch(name, graph);
        if (!value) {
          // A fatal assertion inside a lambda would leave only the lambda. The message is carried
          // out instead and asserted after the run, where a failure stops the test.
          module_error = to_string(value.error());
          return;
        }
        modules[name] = std::move(*value);
      }
    };
    const auto metrics = collect_stats(*replay, options);
    ASSERT_TRUE(metrics.has_value()) << metrics.error();
    ASSERT_TRUE(module_error.empty()) << module_error;
    ++replays;

    // Every module is in the stats document too, with its records (the
    // document leaves the event lists to the timeline).
    for (const char* name : {"ball_half", "ball_third", "possession", "rush", "territorial_pressure",
                             "player_possession", "controlled_play"}) {
      // Works on a copy, because the event lists in modules are still needed below for the
      // ball_half count and the printed line.
      json records = modules[name];
      records.erase("events");
      EXPECT_EQ(metrics->stats["modules"][name], records) << name;
    }

    // Sums of f32 frame times in different orders: allow a frame and the
    // rounding of a few thousand additions.
    const double tolerance = max_dt + 1e-4 * live_time + 1e-3;
    const json& half = modules["ball_half"]["stats"];
    const json& third = modules["ball_third"]["stats"];
    const json& possession = modules["possession"]["stats"];
    const float half_sum = as_float(half["team_zero_side_time"]) + as_float(half["team_one_side_time"]) +
                           as_float(half["neutral_time"]);
    const float third_sum = as_float(third["team_zero_third_time"]) + as_float(third["neutral_third_time"]) +
                            as_float(third["team_one_third_time"]);
    const float possession_sum = as_float(possession["team_zero_time"]) + as_float(possession["team_one_time"]) +
                                 as_float(possession["neutral_time"]);
    // Halves and thirds are compared with the time that had a ball, since without one there is no
    // position to place. Possession has a neutral state of its own and is held to the full live
    // time.
    EXPECT_NEAR(half_sum, live_with_ball, tolerance);
    EXPECT_NEAR(third_sum, live_with_ball, tolerance);
    // Much tighter than the other checks: both modules should track the same frames, so not even
    // one frame of difference is allowed for.
    EXPECT_NEAR(as_float(half["tracked_time"]), as_float(third["tracked_time"]), 1e-3);
    EXPECT_NEAR(possession_sum, live_time, tolerance);
    EXPECT_NEAR(as_float(possession["tracked_time"]), live_time, tolerance);

    expect_ordered_spans(halves, "ball_half");
    expect_ordered_spans(thirds, "ball_third");
    expect_ordered_spans(possession_spans, "possession");
    EXPECT_EQ(modules["ball_half"]["events"].size(), halves.size());

    // A replay without live play has no span to demand, so the check applies only once some live
    // time was seen.
    if (live_time > 0.0) {
      EXPECT_GT(loose_events, 0u);
    }
    const json& pressure = modules["territorial_pressure"]["stats"];
    const json& rush = modules["rush"]["stats"];
    const json& controlled = modules["controlled_play"];

    // snprintf cuts the text at the buffer size and still terminates it, so a very long file name
    // shortens the printed line and cannot overrun the array.
    char line[512];
    std::snprintf(line, sizeof line,
                  "%s: live %.2f s (ball %.2f); halves %.2f/%.2f/%.2f = %.2f; thirds %.2f/%.2f/%.2f = %.2f; "
                  "possession %.2f/%.2f/%.2f = %.2f; rushes %u/%u; pressure sessions %u/%u (%.1f/%.1f s); "
                  "controlled play %u/%u; player possession spans %zu; loose possession spans %zu\n",
                  path.filename().string().c_str(), live_time, live_with_ball,
                  as_float(half["team_zero_side_time"]), as_float(half["neutral_time"]),
                  as_float(half["team_one_side_time"]), half_sum, as_float(third["team_zero_third_time"]),
                  as_float(third["neutral_third_time"]), as_float(third["team_one_third_time"]), third_sum,
                  as_float(possession["team_zero_time"]), as_float(possession["neutral_time"]),
                  as_float(possession["team_one_time"]), possession_sum, rush["team_zero_count"].get<unsigned>(),
                  rush["team_one_count"].get<unsigned>(), pressure["team_zero_session_count"].get<unsigned>(),
                  pressure["team_one_session_count"].get<unsigned>(),
                  as_float(pressure["team_zero_session_time"]), as_float(pressure["team_one_session_time"]),
                  controlled["team_zero"]["count"].get<unsigned>(), controlled["team_one"]["count"].get<unsigned>(),
                  modules["player_possession"]["events"].size(), loose_events);
    std::cout << line;
  }
  std::cout << "possession family replays: " << replays << " replays\n";
}

}  // namespace
}  // namespace lumen_tally::possession_family_replays_test
