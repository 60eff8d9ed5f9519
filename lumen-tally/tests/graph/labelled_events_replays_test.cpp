// The staged recordings of the labelled corpus (labelled/ beside the shared
// replays; expected.tsv says what each one shows): the whole collection run
// finds the clears, bumps, carries, flicks, kickoffs and touches their makers
// staged. Pads, steals and boost are held by the boost replays test.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/bump.hpp"
#include "stats/calculators/continuous_ball_control.hpp"
#include "stats/calculators/flick.hpp"
#include "stats/calculators/touch.hpp"
#include "replay_walk.hpp"

namespace lumen_tally::labelled_events_replays_test {
namespace {

namespace fs = std::filesystem;
using testing::published_state;

// What one run found, read from the calculators after the last frame.
struct Found {
  std::size_t touches = 0, clears = 0, bumps = 0, carries = 0, flicks = 0, kickoffs = 0;
};

std::optional<Found> run(const fs::path& path) {
  std::string why;
  const std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
  if (!replay) {
    ADD_FAILURE() << path << ": " << why;
    return std::nullopt;
  }
  Found found;
  CollectOptions options;
  // The calculators' lists as the last frame leaves them (their lists only
  // grow). The carry and the kickoff that the end of the recording closes
  // show only in the module output, so those two are read from there.
  options.after_frame = [&](std::uint64_t, const AnalysisGraph& graph) {
    if (const TouchCalculator* touch = published_state<TouchCalculator>(graph)) {
      found.touches = touch->events.size();
      found.clears = 0;
      for (const TouchEvent& e : touch->events) found.clears += touch_tag_value(e, touch_tag::kAction) == "clear";
    }
    if (const BumpCalculator* bump = published_state<BumpCalculator>(graph)) found.bumps = bump->events.size();
    if (const FlickCalculator* flick = published_state<FlickCalculator>(graph)) found.flicks = flick->events.size();
  };
  auto collected = collect_stats(*replay, options);
  if (!collected) {
    ADD_FAILURE() << path << ": " << collected.error();
    return std::nullopt;
  }
  const nlohmann::json& modules = collected->stats.at("modules");
  found.kickoffs = modules.at("kickoff").at("stats").value("count", 0u);
  const nlohmann::json& carry = modules.at("ball_carry");
  found.carries = carry.at("team_zero").value("carry_count", 0u) + carry.at("team_one").value("carry_count", 0u);
  return found;
}

fs::path labelled(const char* name) { return fs::path(CORVANE_REPLAY_DIR) / "labelled" / name; }

TEST(LabelledEventsReplays, StagedCountsAreFound) {
  if (!fs::is_directory(labelled(""))) GTEST_SKIP() << "no labelled recordings at " << labelled("");
  struct Staged {
    const char* file;
    // Each count the recording was staged for, or -1 where it stages none.
    int clears, bumps, carries, flicks, kickoffs, touches;
  };
  const Staged staged[] = {
      {"2_CLEARS.replay", 2, -1, -1, -1, -1, -1},
      {"3_BUMPS.replay", -1, 3, -1, -1, -1, -1},
      // Three dribbles, two of which end in a flick; the first flick pushes
      // the ball on along the ground rather than up, which a stricter
      // definition would not count, but it is a dodge out of a carry that
      // sends the ball away 900 uu/s faster, and so a flick here.
      {"3_DRIBBLE_2_FLICKS.replay", -1, -1, 3, 2, -1, -1},
      {"1_DRIBBLE.replay", -1, -1, 1, -1, -1, -1},
      // One kickoff that nobody goes for: no touch and no goal; the game
      // reports the ball as hit by itself, 5 s after the countdown.
      {"NO_ONE_FOR_KICKOFF.replay", -1, -1, -1, -1, 1, 0},
      {"KICKOFF_3_HITS.replay", -1, -1, -1, -1, 1, 3},
  };
  for (const Staged& s : staged) {
    SCOPED_TRACE(s.file);
    const std::optional<Found> found = run(labelled(s.file));
    if (!found) continue;
    std::cout << s.file << ": touches " << found->touches << ", clears " << found->clears << ", bumps "
              << found->bumps << ", carries " << found->carries << ", flicks " << found->flicks << ", kickoffs "
              << found->kickoffs << "\n";
    const auto expect = [](int want, std::size_t got, const char* what) {
      if (want >= 0) {
        EXPECT_EQ(got, static_cast<std::size_t>(want)) << what;
      }
    };
    expect(s.clears, found->clears, "clears");
    expect(s.bumps, found->bumps, "bumps");
    expect(s.carries, found->carries, "carries");
    expect(s.flicks, found->flicks, "flicks");
    expect(s.kickoffs, found->kickoffs, "kickoffs");
    expect(s.touches, found->touches, "touches");
  }
}

// The maker counted "about 58" touches in this 3 v 3 recording; a careful
// count of the frames found 50 (contacts close together in a scramble are
// one touch or two depending on who counts). Any count between the careful
// count and the maker's passes.
TEST(LabelledEventsReplays, ThreeOnThreeTouchesLieBetweenTheTwoCounts) {
  const fs::path path = labelled("DEFAULT_3_ON_3_AROUND_58_HITS.replay");
  if (!fs::exists(path)) GTEST_SKIP() << "no labelled recording at " << path;
  const std::optional<Found> found = run(path);
  ASSERT_TRUE(found);
  std::cout << "DEFAULT_3_ON_3_AROUND_58_HITS: touches " << found->touches << "\n";
  EXPECT_GE(found->touches, 50u);
  EXPECT_LE(found->touches, 58u);
}

}  // namespace
}  // namespace lumen_tally::labelled_events_replays_test
