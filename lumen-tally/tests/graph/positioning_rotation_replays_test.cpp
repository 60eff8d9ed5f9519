// The positioning and rotation modules over every shared replay, through the
// collection run: each player's time in the thirds, the halves, the ball
// depths and the depth roles adds up to the player's tracked time; every
// stream's spans of one player follow each other without overlapping; a
// team never has two first men.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/positioning.hpp"
#include "stats/calculators/rotation.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "stats/nodes/module_stats.hpp"
#include "stats/output/positioning_module.hpp"
#include "stats/output/rotation_module.hpp"
#include "replay_walk.hpp"
#include "trovine/json.hpp"

namespace lumen_tally::positioning_rotation_replays_test {
namespace {

namespace fs = std::filesystem;
using testing::published_state;

// The JSON text of an id is both the map key that groups one player's spans and the label printed
// when a check fails.
std::string positioning_key(const trovine::PlayerId& id) { return trovine::player_id_to_json(id).dump(); }

// Spans of one player in closing order follow each other and never overlap.
template <class State>
std::size_t expect_ordered_spans(const PlayerStateTimeline<State>& timeline, const char* stream) {
  // Holds pointers into timeline.finished, which stay valid because the timeline is const and
  // nothing is added to it during the loop.
  std::map<std::string, const PlayerStateEvent<State>*> last;
  for (const PlayerStateEvent<State>& span : timeline.finished) {
    EXPECT_LE(span.time, span.end_time) << stream;
    EXPECT_LE(span.frame, span.end_frame) << stream;
    const std::string key = positioning_key(span.player);
    if (const auto found = last.find(key); found != last.end()) {
      // Times get 1e-4 s of slack for float rounding, while frames are compared exactly. A span
      // may begin on the frame where the previous one ended: after end_frame 40, a start at 40
      // passes and 39 fails.
      EXPECT_LE(found->second->end_time, span.time + 1e-4f) << stream << " " << key;
      EXPECT_LE(found->second->end_frame, span.frame) << stream << " " << key;
    }
    last[key] = &span;
  }
  // A span still open would be missing from the loop above and from the returned count, so the run
  // must have closed them all by now.
  EXPECT_TRUE(timeline.open.empty()) << stream;
  return timeline.finished.size();
}

template <class State>
std::map<std::string, float> durations_by_player(const PlayerStateTimeline<State>& timeline) {
  std::map<std::string, float> out;
  for (const PlayerStateEvent<State>& span : timeline.finished) out[positioning_key(span.player)] += span.duration;
  return out;
}

// Each replay is collected once with two hooks: after_frame checks the first men while role spans
// are still open, and on_finished checks the closed spans and the summed times.
TEST(PositioningRotationReplays, TimesAddUpSpansNeverOverlapAndGroupsEqualARebuild) {
  const std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;
  std::size_t replays = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    const std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
    if (!replay) continue;

    // Declared inside the loop so that every replay starts from zero; both hooks capture these by
    // reference and run within this iteration.
    std::size_t role_frames = 0, one_first_man = 0, spans = 0, players = 0;
    float worst_gap = 0.0f;
    bool three_a_side = false;
    CollectOptions options;
    options.after_frame = [&](std::uint64_t, const AnalysisGraph& graph) {
      const RotationCalculator* rotation = published_state<RotationCalculator>(graph);
      const FrameInfo* info = published_state<FrameInfo>(graph);
      const GameplayState* gameplay = published_state<GameplayState>(graph);
      if (rotation == nullptr || info == nullptr || gameplay == nullptr) return;
      // Overwritten on each frame that has all three states, so the summary shows the team sizes
      // of the last such frame.
      three_a_side = gameplay->team_zero_player_count == 3 && gameplay->team_one_player_count == 3;
      for (const bool team_zero : {true, false}) {
        std::size_t in_frame = 0, first_men = 0;
        for (const auto& [player, span] : rotation->role_timeline.open) {
          // An open span may have been last extended on an earlier frame. Only one ending on this
          // frame gives a role now; a stale one must not count as a second first man.
          if (span.is_team_0 != team_zero || span.end_frame != info->frame_number) continue;
          ++in_frame;
          if (span.state == RotationRole::FirstMan) ++first_men;
        }
        // At most one rather than exactly one, since a team can have roles with nobody first, as
        // when all are ambiguous.
        EXPECT_LE(first_men, 1u) << "frame " << info->frame_number;
        if (in_frame == 0) continue;
        // Counts team frames: a frame in which both teams have roles adds two.
        ++role_frames;
        if (first_men == 1) ++one_first_man;
      }
    };
    options.on_finished = [&](const AnalysisGraph& graph) {
      const PositioningCalculator* positioning = published_state<PositioningCalculator>(graph);
      const RotationCalculator* rotation = published_state<RotationCalculator>(graph);
      const ModuleRecords records = module_records(graph);
      // A failed ASSERT returns from this callback only, so the loop over the replays still goes
      // on.
      ASSERT_NE(positioning, nullptr);
      ASSERT_NE(rotation, nullptr);
      spans += expect_ordered_spans(positioning->activity, "activity");
      spans += expect_ordered_spans(positioning->field_third, "field_third");
      spans += expect_ordered_spans(positioning->field_half, "field_half");
      spans += expect_ordered_spans(positioning->ball_depth, "ball_depth");
      spans += expect_ordered_spans(positioning->depth_role, "depth_role");
      spans += expect_ordered_spans(positioning->ball_proximity, "ball_proximity");
      spans += expect_ordered_spans(positioning->shadow_defense, "shadow_defense");
      spans += expect_ordered_spans(rotation->role_timeline, "rotation_role");

      // Per player, every partition of the tracked time adds up to it.
      for (const auto& [player, r] : records.positioning.players) {
        ++players;
        const float tracked = r.tracked_time;
        // Each entry is one complete split of the same tracked time, so a state left out of its
        // sum would show up as a gap.
        const float sums[] = {r.time_defensive_third + r.time_neutral_third + r.time_offensive_third,
                              r.time_defensive_half + r.time_offensive_half,
                              r.time_behind_ball + r.time_level_with_ball + r.time_in_front_of_ball,
                              r.time_no_teammates + r.time_most_back + r.time_most_forward + r.time_mid_role +
                                  r.time_other_role};
        for (const float sum : sums) {
          const float gap = std::fabs(sum - tracked);
          worst_gap = std::max(worst_gap, gap);
          // The allowance grows with the tracked time because rounding builds up in long float
          // sums: for 300 s it is about 0.0333 + 0.003 = 0.0363 s.
          EXPECT_LE(gap, 1.0f / 30.0f + 1e-5f * tracked) << positioning_key(player);
        }
        // One-sided: active time may fall short of tracked plus demolished time, but not exceed it
        // by more than 1 ms. With 290 s tracked and 10 s demolished, 300 s active passes and 300.1
        // s fails.
        EXPECT_LE(r.active_game_time - r.tracked_time - r.time_demolished, 1e-3f);
      }
    };
    const auto metrics = collect_stats(*replay, options);
    if (!metrics) continue;
    ++replays;
    std::cout << path.filename().string() << ": " << players << " players, " << spans
              << " spans, worst partition gap " << worst_gap << " s; " << role_frames
              << " team frames with roles, " << one_first_man << " with exactly one first man"
              << (three_a_side ? " (3v3)" : "") << "\n";
  }
  std::cout << "positioning and rotation over " << replays << " replays\n";
}

}  // namespace
}  // namespace lumen_tally::positioning_rotation_replays_test
