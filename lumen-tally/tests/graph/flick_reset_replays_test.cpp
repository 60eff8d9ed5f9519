// The flick, dodge-reset and flip-reset modules over every shared replay,
// through the collection run: every flick is a touch of its player inside
// its carry's window, bound to a dodge start of that player (or to a touch
// the touch calculator saw dodging); every flip reset is a touch of its
// player within the use window of an on-ball reset; every on-ball reset is
// resolved by the end; the modules write the calculators' lists and count
// every event. Prints the counts of each replay.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/dodge_reset.hpp"
#include "stats/calculators/flick.hpp"
#include "stats/calculators/touch_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "lumen_tally/stats/output/module_registry.hpp"
#include "replay_walk.hpp"
#include "trovine/json.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally::flick_reset_replays_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using testing::published_state;

// Checks flicks and resets against evidence gathered separately during the same run. While a
// replay is collected, after_frame notes the frames of each player's touches and dodge starts, and
// on_finished copies the event lists and builds the three JSON modules. Once collect_stats has
// returned, each event is matched with the noted frames and the time limits, and the module totals
// are compared with the lists. Players are keyed by the JSON text of their id, so the notes and
// the lookups must both go through this function.
std::string flick_key_of(const trovine::PlayerId& id) { return trovine::player_id_to_json(id).dump(); }

// Adds one counter over all players; no players gives 0. The json is const, and nlohmann's const
// operator[] must not be given an absent key, so each entry has to contain the member.
std::uint32_t summed(const json& module, const char* member) {
  std::uint32_t total = 0;
  for (const json& entry : module["player_stats"]) total += entry["stats"][member].get<std::uint32_t>();
  return total;
}

TEST(FlickResetReplays, FlicksAndResetsFollowTouchesAndDodges) {
  const std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;
  std::size_t replays = 0, flicks = 0, refreshes = 0, on_ball = 0, uses = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    const std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
    if (!replay) continue;

    // Per player: the frames of their touches and of their dodge starts.
    std::map<std::string, std::set<std::uint64_t>> touch_frames, dodge_start_frames;
    // The dodge flag last seen for each player; no entry means the player has not been seen yet.
    // Like the lists below, it is new for each replay, because frame numbers of different replays
    // must not mix.
    std::map<std::string, bool> dodging;
    std::vector<FlickEvent> flick_events;
    std::vector<DodgeResetEvent> reset_events;
    std::vector<FlipResetEvent> use_events;
    std::vector<ResolvedFlipReset> resolved;
    json flick_module, dodge_reset_module, flip_reset_module;
    std::string module_error;

    CollectOptions options;
    options.after_frame = [&](std::uint64_t, const AnalysisGraph& graph) {
      const TouchState* touches = published_state<TouchState>(graph);
      const PlayerFrameState* players = published_state<PlayerFrameState>(graph);
      const FrameInfo* info = published_state<FrameInfo>(graph);
      // A frame that lacks one of these states is passed over whole, and the dodge flags stay as
      // the last complete frame left them.
      if (touches == nullptr || players == nullptr || info == nullptr) return;
      for (const TouchRecord& t : touches->touches) {
        if (t.player) touch_frames[flick_key_of(*t.player)].insert(t.frame);
      }
      for (const PlayerFrame& p : players->players) {
        const std::string key = flick_key_of(p.player_id);
        const auto previous = dodging.find(key);
        // A start is a change from not dodging to dodging, and a player first seen while dodging
        // also counts. Flags off, on, on, off, on over frames 5 to 9 give starts at 6 and 9.
        if (p.dodge_active && (previous == dodging.end() || !previous->second)) {
          dodge_start_frames[key].insert(info->frame_number);
        }
        // Stored after the comparison; stored before it, the flag would be compared with itself
        // and no later start would be found.
        dodging[key] = p.dodge_active;
      }
    };
    options.on_finished = [&](const AnalysisGraph& graph) {
      // The lists are copied because the checks need them after the run, outside this callback.
      if (const FlickCalculator* flick = published_state<FlickCalculator>(graph)) flick_events = flick->events;
      if (const DodgeResetCalculator* resets = published_state<DodgeResetCalculator>(graph)) {
        reset_events = resets->dodge_reset_events;
        use_events = resets->flip_reset_events;
        resolved = resets->resolved_resets;
      }
      for (auto [name, out] : {std::pair<const char*, json*>{"flick", &flick_module},
                               std::pair<const char*, json*>{"dodge_reset", &dodge_reset_module},
                               std::pair<const char*, json*>{"flip_reset", &flip_reset_module}}) {
        Result<Json> module = builtin_module_dispatch(name, graph);
        if (!module) {
          // The return leaves only the callback, so the first error is kept as text and fails the
          // test after the run.
          module_error = to_string(module.error());
          return;
        }
        *out = std::move(*module);
      }
    };
    const auto metrics = collect_stats(*replay, options);
    if (!metrics) continue;
    ++replays;
    ASSERT_TRUE(module_error.empty()) << module_error;

    for (const FlickEvent& e : flick_events) {
      const std::string key = flick_key_of(e.player);
      // Indexing the map gives an unknown player an empty set, so a missing touch is reported as a
      // failed check.
      EXPECT_TRUE(touch_frames[key].count(e.frame)) << "flick at frame " << e.frame << " without a touch of "
                                                    << key;
      // The touch lies inside the carry's window: after its start, at most
      // 0.35 s after its last frame.
      EXPECT_GE(e.time, e.setup_start_time);
      // Time with the ball off the roof is not part of setup_duration: 10 frames on, 3 off and 1
      // on count as 11 frames. Start plus duration can therefore lie before the carry's last
      // frame, which makes this difference larger.
      EXPECT_LE(e.time - (e.setup_start_time + e.setup_duration), kFlickCompletedSetupKeep + 0.05f);
      EXPECT_GE(e.setup_duration, kFlickTouchSetup);
      const bool dodge_start = dodge_start_frames[key].count(e.dodge_frame) != 0;
      // With no dodge start to bind to, a touch labelled as a dodge serves as the dodge itself,
      // and both frames are then equal.
      const bool borrowed = e.dodge_frame == e.frame;
      EXPECT_TRUE(dodge_start || borrowed) << "flick at frame " << e.frame << " bound to no dodge";
      // Negative when the dodge began after the touch: a touch at frame 13 and a dodge at frame
      // 21, at 32 frames per second, give -0.25 s.
      EXPECT_GE(e.time_since_dodge, -kFlickDodgeAfterTouch);
      EXPECT_LE(e.time_since_dodge, kFlickDodgeBeforeTouch);
      EXPECT_GE(e.ball_speed_change, kFlickMinImpulse);
      EXPECT_TRUE(std::isfinite(e.confidence));
      EXPECT_GE(e.confidence, kFlickMinConfidence);
      EXPECT_LE(e.confidence, 1.0f + 1e-6f);
      // The sample is the frame where the impulse was measured, which may come after the touch but
      // not before it.
      EXPECT_GE(e.sample_frame, e.frame);
    }

    std::size_t used = 0, replay_on_ball = 0;
    for (const DodgeResetEvent& e : reset_events) {
      // A refresh away from the ball is never judged as used or unused, so it must have no outcome
      // and is left out of the on-ball counts.
      if (!e.on_ball) {
        EXPECT_FALSE(e.outcome.has_value());
        continue;
      }
      ++replay_on_ball;
      // By the end every on-ball reset has its outcome.
      EXPECT_TRUE(e.outcome.has_value()) << "reset at frame " << e.frame << " unresolved";
      // An empty outcome compares unequal to Used, so an unresolved reset must also have its used
      // flag off.
      EXPECT_EQ(e.used, e.outcome == FlipResetOutcome::Used);
      EXPECT_EQ(e.time_to_use.has_value(), e.used);
      if (e.used) ++used;
    }
    EXPECT_EQ(resolved.size(), replay_on_ball);
    EXPECT_EQ(use_events.size(), used);
    for (const FlipResetEvent& e : use_events) {
      EXPECT_TRUE(touch_frames[flick_key_of(e.player)].count(e.frame))
          << "flip reset at frame " << e.frame << " without a touch of its player";
      EXPECT_GE(e.time_since_reset, 0.0f);
      // The limit is the sum of two windows, so a use may come later than kResetUseWindow alone
      // would allow.
      EXPECT_LE(e.time_since_reset, kResetUseWindow + kResetDodgeToTouch);
      EXPECT_GE(e.frame, e.reset_frame);
    }

    // The modules write the lists and count each event once.
    ASSERT_EQ(flick_module["events"].size(), flick_events.size());
    // The list length and the per-player counters are separate parts of the module, so an event
    // that is written but credited to no player is caught here.
    EXPECT_EQ(summed(flick_module, "count"), flick_events.size());
    ASSERT_EQ(dodge_reset_module["events"].size(), reset_events.size());
    EXPECT_EQ(summed(dodge_reset_module, "count"), reset_events.size());
    EXPECT_EQ(summed(dodge_reset_module, "on_ball_count"), replay_on_ball);
    EXPECT_EQ(summed(dodge_reset_module, "flip_reset_used_count"), used);
    // Each on-ball reset ends up either used or unused: 5 on the ball with 2 used must leave 3
    // unused.
    EXPECT_EQ(summed(dodge_reset_module, "flip_reset_unused_count"), replay_on_ball - used);
    ASSERT_EQ(flip_reset_module["events"].size(), use_events.size());
    EXPECT_EQ(summed(flip_reset_module, "count"), use_events.size());

    std::cout << "flick/reset replays: " << path.filename().string() << ": " << flick_events.size() << " flicks, "
              << reset_events.size() << " dodge refreshes (" << replay_on_ball << " on the ball), " << used
              << " flip resets used\n";
    flicks += flick_events.size();
    refreshes += reset_events.size();
    on_ball += replay_on_ball;
    uses += used;
  }
  // The totals are printed for reading and not checked, since they depend on which replays the
  // corpus holds.
  std::cout << "flick/reset replays: " << replays << " replays, " << flicks << " flicks, " << refreshes
            << " dodge refreshes (" << on_ball << " on the ball), " << uses << " flip resets used\n";
}

}  // namespace
}  // namespace lumen_tally::flick_reset_replays_test
