// Over the shared replay corpus: the frame input is built at every frame the
// way the collection run builds it, and what it says is consistent with the
// processor; the rigid-body update index answers exactly as the frame walk it
// replaces.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "processor/bootstrap.hpp"
#include "lumen_tally/processor/frame_input_source.hpp"
#include "processor/update_index.hpp"
#include "lumen_tally/stats/frame_input.hpp"
#include "replay_walk.hpp"
#include "trovine/replay.hpp"

namespace lumen_tally {
namespace {

namespace fs = std::filesystem;


std::optional<trovine::ParsedReplay> decode(const fs::path& path, std::string& why) {
  return testing::decode_replay(path, why);
}

// The collection run's per-frame sequence; `visit(frame index, input,
// processor)` for every frame with a time, until a fatal failure.
template <class Visit>
void walk_inputs(const trovine::ParsedReplay& replay, FrameProcessor& p, Visit&& visit) {
  const Status walked = testing::walk_frame_inputs(
      replay, p, [&](std::size_t i, const FrameInput& input, const FrameProcessor& processor) {
        visit(i, input, processor);
        return !::testing::Test::HasFatalFailure();
      });
  ASSERT_TRUE(walked.has_value()) << to_string(walked.error());
}

bool is_listed(const FrameProcessor& p, const PlayerId& player) {
  return std::find(p.team_zero_players.begin(), p.team_zero_players.end(), player) != p.team_zero_players.end() ||
         std::find(p.team_one_players.begin(), p.team_one_players.end(), player) != p.team_one_players.end();
}

TEST(ReplaysFrameInput, EveryFrameGetsAConsistentInput) {
  const std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;

  std::size_t replays = 0;
  std::size_t inputs = 0;
  std::size_t pair_frames = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    std::optional<trovine::ParsedReplay> replay = decode(path, why);
    ASSERT_TRUE(replay.has_value()) << why;
    Result<FrameProcessor> boot = bootstrap_processor(*replay);
    ASSERT_TRUE(boot.has_value()) << to_string(boot.error());
    FrameProcessor& p = *boot;

    FrameEventsState totals;
    std::size_t frames_seen = 0;
    walk_inputs(*replay, p, [&](std::size_t i, const FrameInput& input, const FrameProcessor& proc) {
      ++frames_seen;
      ASSERT_EQ(input.frame_number, i);
      ASSERT_FALSE(input.live_play_override.has_value());
      ASSERT_GE(input.dt, 0.0f);
      ASSERT_EQ(input.team_zero_score.has_value(), input.team_one_score.has_value()) << "frame " << i;

      std::size_t with_body = 0;
      for (const PlayerFrameInput& player : input.players) {
        ASSERT_TRUE(is_listed(proc, player.player_id)) << "frame " << i;
        ASSERT_TRUE(input.player_controls.contains(player.player_id)) << "frame " << i;
        ASSERT_LE(player.car_hitbox.hitbox_family, 5);
        if (player.rigid_body) {
          ++with_body;
          ASSERT_FALSE(player.rigid_body->sleeping);
        }
      }
      ASSERT_LE(with_body, input.team_zero_player_count + input.team_one_player_count)
          << "frame " << i << ": more cars than players linked to teams";
      ASSERT_LE(input.players.size(), proc.team_zero_players.size() + proc.team_one_players.size());

      for (const DemolishPair& pair : input.events.demolish_pairs) {
        ASSERT_FALSE(pair.attacker == pair.victim) << "frame " << i;
      }
      if (!input.events.demolish_pairs.empty()) ++pair_frames;
      // A goal is handed over in the frame its signals decide it, at most the
      // signal window after the frame where it happened; one the stream never
      // showed comes from the header at the last frame, with the header's
      // frame (one past the last when the recording ended on it).
      for (const auto& goal : input.events.goals) {
        if (goal.from_header) {
          ASSERT_EQ(i + 1, replay->network_frames->frames.size());
          ASSERT_LE(goal.frame, i + 1);
          continue;
        }
        ASSERT_LE(goal.frame, i);
        ASSERT_LE(i, goal.frame + kGoalSignalWindowFrames);
      }
      for (const auto& touch : input.events.touches) ASSERT_EQ(touch.frame, i);
      totals.demolishes.insert(totals.demolishes.end(), input.events.demolishes.begin(),
                               input.events.demolishes.end());
      totals.boost_pad_events.insert(totals.boost_pad_events.end(), input.events.boost_pad_events.begin(),
                                     input.events.boost_pad_events.end());
      totals.touches.insert(totals.touches.end(), input.events.touches.begin(), input.events.touches.end());
      totals.dodge_refreshes.insert(totals.dodge_refreshes.end(), input.events.dodge_refreshes.begin(),
                                    input.events.dodge_refreshes.end());
      totals.player_stat_events.insert(totals.player_stat_events.end(), input.events.player_stat_events.begin(),
                                       input.events.player_stat_events.end());
      totals.goals.insert(totals.goals.end(), input.events.goals.begin(), input.events.goals.end());
      ASSERT_EQ(input.events.dodge_refresh_counter_available, proc.ids.dodges_refreshed_counter.has_value());
    });
    if (HasFatalFailure()) return;
    EXPECT_EQ(frames_seen, replay->network_frames->frames.size());

    // Handing over each frame's new records, frame after frame, hands over
    // every record of the walk exactly once and in order.
    EXPECT_EQ(totals.demolishes, p.demolition_events);
    EXPECT_EQ(totals.boost_pad_events, p.boost_pad_events);
    EXPECT_EQ(totals.touches, p.touch_events);
    EXPECT_EQ(totals.dodge_refreshes, p.dodge_refresh_events);
    EXPECT_EQ(totals.player_stat_events, p.player_stat_events);
    EXPECT_EQ(totals.goals, p.goal_events);
    inputs += frames_seen;
    ++replays;
  }
  std::cout << inputs << " frame inputs over " << replays << " replays; " << pair_frames
            << " frames list a demolition pair\n";
}

// Two runs over the same replay (with differently seeded hash maps) and two
// ways of finding a rigid body's neighbouring update give the same inputs.
TEST(ReplaysFrameInput, InputsRepeatAcrossRunsAndMatchTheFrameWalk) {
  const std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;

  // A small and a mid-sized match of different eras.
  for (const char* name : {"0ad2.replay", "22ba.replay", "000b.replay"}) {
    const fs::path path = fs::path(CORVANE_REPLAY_DIR) / name;
    if (!fs::exists(path)) continue;
    SCOPED_TRACE(name);
    std::string why;
    std::optional<trovine::ParsedReplay> replay = decode(path, why);
    ASSERT_TRUE(replay.has_value()) << why;

    std::vector<FrameInput> first;
    Result<FrameProcessor> a = bootstrap_processor(*replay);
    ASSERT_TRUE(a.has_value());
    walk_inputs(*replay, *a, [&](std::size_t, const FrameInput& input, const FrameProcessor&) {
      first.push_back(input);
    });
    ASSERT_FALSE(HasFatalFailure());

    Result<FrameProcessor> b = bootstrap_processor(*replay);
    ASSERT_TRUE(b.has_value());
    b->rigid_body_updates = nullptr;  // every neighbour search walks the frames
    std::size_t k = 0;
    walk_inputs(*replay, *b, [&](std::size_t i, const FrameInput& input, const FrameProcessor&) {
      ASSERT_LT(k, first.size());
      ASSERT_TRUE(input == first[k]) << "frame " << i;
      ++k;
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(k, first.size());
  }
}

// Over every replay, the input of a builder kept for the whole walk (as the
// collection run keeps it) equals the one a fresh builder gives at every
// frame; so do the demolition pairs of a cursor kept for the walk (the cars'
// payloads read again only after a frame that may change them) and those of
// the plain reading of every car. The kept input's roster generation moves
// exactly when the processor's listed players, the placed ids or the control
// keys change.
TEST(ReplaysFrameInput, KeptBuilderAnswersAsAFreshOne) {
  const std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;

  std::size_t frames_seen = 0;
  std::uint64_t resolutions = 0;
  std::size_t rosters = 0;
  std::size_t pair_frames = 0;
  std::size_t payload_reads = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    std::optional<trovine::ParsedReplay> replay = decode(path, why);
    ASSERT_TRUE(replay.has_value()) << why;
    Result<FrameProcessor> boot = bootstrap_processor(*replay);
    ASSERT_TRUE(boot.has_value()) << to_string(boot.error());
    FrameProcessor& p = *boot;
    const ProcessorInputSource source(p);
    FrameInputBuilder builder;
    FrameInput kept;
    FrameInput fresh;
    testing::RosterLists lists;
    std::uint64_t generation = 0;
    FrameEventsCursor cursor;
    const auto& frames = replay->network_frames->frames;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      ASSERT_TRUE(process_frame(p, frames[i], i).has_value()) << "frame " << i;
      builder.note_frame(p, frames[i]);
      if (std::isnan(frames[i].time)) continue;
      const std::optional<DemolishPayloadMark> before = cursor.demolishes_mark;
      collect_frame_events_into(kept.events, source, cursor);
      if (cursor.demolishes_mark != before) ++payload_reads;
      ASSERT_EQ(kept.events.demolish_pairs, build_demolition_pairs(source)) << "frame " << i;
      if (!kept.events.demolish_pairs.empty()) ++pair_frames;
      builder.build_into(kept, source, i, frames[i].time, 0.0f);
      fresh.events = kept.events;
      build_frame_input_into(fresh, source, i, frames[i].time, 0.0f);
      ASSERT_TRUE(kept == fresh) << "frame " << i;
      // The roster generation moves exactly when the lists it stands for do.
      testing::RosterLists now = testing::roster_lists(p, kept);
      const bool moved = kept.roster_generation() != generation;
      ASSERT_EQ(moved, generation == 0 || now != lists) << "frame " << i;
      if (moved) ++rosters;
      generation = kept.roster_generation();
      lists = std::move(now);
      ++frames_seen;
    }
    resolutions += builder.resolutions();
  }
  std::cout << frames_seen << " frame inputs, the players' chains resolved " << resolutions << " times, "
            << rosters << " rosters; " << pair_frames << " with a demolition pair, the cars' payloads read at "
            << payload_reads << "\n";
}

// Wherever the sampler asks (an actor at a frame that updates its body, or
// that spawns or deletes it), the index answers as the frame walk does.
TEST(ReplaysFrameInput, UpdateIndexAnswersAsTheFrameWalk) {
  const std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;

  std::size_t questions = 0;
  std::size_t found = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    std::optional<trovine::ParsedReplay> replay = decode(path, why);
    ASSERT_TRUE(replay.has_value()) << why;
    const FrameProcessor p(*replay);
    const std::optional<ObjectId> body = p.find_object_id(names::kRigidBodyState);
    if (!body) continue;
    const auto& frames = replay->network_frames->frames;
    const AttributeUpdateIndex index(frames, body);
    for (std::size_t e = 0; e < frames.size(); ++e) {
      std::vector<ActorId> actors;
      for (const auto& update : frames[e].updated_actors) {
        if (update.object_id == *body) actors.push_back(update.actor_id);
      }
      for (const auto& spawn : frames[e].new_actors) actors.push_back(spawn.actor_id);
      for (ActorId deleted : frames[e].deleted_actors) actors.push_back(deleted);
      std::sort(actors.begin(), actors.end());
      actors.erase(std::unique(actors.begin(), actors.end()), actors.end());
      for (ActorId actor : actors) {
        for (bool forward : {true, false}) {
          const auto walked = scan_neighbour_update(frames, actor, *body, e, forward);
          const auto indexed = index.neighbour(frames, actor, *body, e, forward);
          ASSERT_EQ(indexed, walked) << "actor " << actor.value << " frame " << e << (forward ? " forward" : " backward");
          ++questions;
          if (walked) ++found;
        }
      }
    }
  }
  std::cout << questions << " neighbour questions, " << found << " with an update\n";
}

}  // namespace
}  // namespace lumen_tally
