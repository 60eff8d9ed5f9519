// The kickoff module over every shared replay, through the collection run.
// A match has one kickoff at the start and one after each goal it plays on
// from: goals + 1, less one when the recording ends at a goal. Every
// difference from that figure is explained from the frames and printed: a
// recording that starts after its first kickoff, a kickoff phase that no
// goal preceded, a goal that no kickoff phase followed, a kickoff phase met
// while an earlier kickoff was still undecided, and a kickoff never decided
// before the recording ended (no touch seen). On whole matches no difference
// is explained away: they have goals + 1 kickoffs, overtime included. Each
// kickoff has a taker for every team that had a car at its start, and the
// module writes what the calculator decided.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/kickoff.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "lumen_tally/stats/output/module_registry.hpp"
#include "stats/state_ids/gameplay_state.hpp"
#include "replay_walk.hpp"

namespace lumen_tally::kickoff_replays_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::published_state;

// What the frames show of one kickoff phase.
struct KickoffPhaseSeen {
  std::uint64_t frame = 0;
  bool after_goal = false;  // a goal came since the previous phase began
  // Without one: a post-goal state came all the same (a round ended without
  // a goal record), and the match clock in the frame before the phase.
  bool after_post_goal = false;
  std::optional<std::int32_t> clock;
  bool team_zero_cars = false;
  bool team_one_cars = false;
};

TEST(KickoffReplays, KickoffsFollowTheGoalsAndEachHasATakerPerTeam) {
  const std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;
  std::size_t replays = 0, kickoffs = 0, goals_total = 0, matching = 0, takers_checked = 0, whole_matches = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    const std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
    if (!replay) continue;

    std::vector<KickoffPhaseSeen> phases;
    std::vector<std::uint64_t> goal_frames;
    std::set<std::uint64_t> opened;  // start frames of the records the calculator opened
    bool previous_phase = false;
    bool goal_since_phase = false;
    bool post_goal_since_phase = false;
    std::optional<std::int32_t> previous_clock;
    bool phase_seen = false;
    // The match clock: the first frame it showed 0 at, and whether it was
    // set back up after (a session of several rounds, as in training; the
    // overtime clock counts up from 0 a second at a time).
    std::optional<std::uint64_t> clock_zero_frame;
    bool clock_restarted = false;
    std::vector<KickoffEvent> events;
    json module;
    std::string module_error;

    CollectOptions options;
    options.after_frame = [&](std::uint64_t, const AnalysisGraph& graph) {
      const GameplayState* gameplay = published_state<GameplayState>(graph);
      const FrameInfo* info = published_state<FrameInfo>(graph);
      const FrameEventsState* frame_events = published_state<FrameEventsState>(graph);
      const PlayerFrameState* players = published_state<PlayerFrameState>(graph);
      const KickoffCalculator* kickoff = published_state<KickoffCalculator>(graph);
      if (!gameplay || !info || !frame_events || !players || !kickoff) return;
      const bool phase = kickoff_phase(*gameplay);
      if (phase && !previous_phase) {
        KickoffPhaseSeen seen{info->frame_number, goal_since_phase || !phase_seen, post_goal_since_phase,
                              previous_clock, false, false};
        for (const PlayerFrame& p : players->players) {
          if (p.rigid_body) (p.is_team_0 ? seen.team_zero_cars : seen.team_one_cars) = true;
        }
        phases.push_back(seen);
        goal_since_phase = false;
        post_goal_since_phase = false;
        phase_seen = true;
      }
      previous_phase = phase;
      if (info->seconds_remaining) {
        if (*info->seconds_remaining == 0 && !clock_zero_frame) clock_zero_frame = info->frame_number;
        if (clock_zero_frame && previous_clock && *info->seconds_remaining > *previous_clock + 1) clock_restarted = true;
      }
      previous_clock = info->seconds_remaining;
      if (kickoff_post_goal(*gameplay)) post_goal_since_phase = true;
      for (const GoalRecord& g : frame_events->goals) {
        goal_frames.push_back(g.frame);
        goal_since_phase = true;
      }
      for (const PendingKickoff& r : kickoff->active_kickoffs) opened.insert(r.start_frame);
    };
    options.on_finished = [&](const AnalysisGraph& graph) {
      if (const KickoffCalculator* kickoff = published_state<KickoffCalculator>(graph)) events = kickoff->events;
      Result<Json> written = builtin_module_dispatch("kickoff", graph);
      if (!written) {
        module_error = to_string(written.error());
        return;
      }
      module = std::move(*written);
    };
    const auto metrics = collect_stats(*replay, options);
    if (!metrics) continue;
    ++replays;
    ASSERT_TRUE(module_error.empty()) << module_error;
    for (const KickoffEvent& e : events) opened.insert(e.start_frame);

    // The expected figure and every reason the frames give for a difference.
    const std::size_t goals = goal_frames.size();
    const bool ends_at_goal = goals > 0 && (phases.empty() || goal_frames.back() > phases.back().frame);
    const std::size_t expected = goals + 1 - (ends_at_goal ? 1 : 0);
    std::ostringstream reasons;
    long explained = 0;
    if (!phases.empty()) {
      // Goals before the first phase: the recording started after a kickoff.
      std::size_t g = 0;
      std::size_t before_first = 0;
      while (g < goals && goal_frames[g] < phases.front().frame) ++before_first, ++g;
      if (before_first > 0) {
        explained -= 1;
        reasons << " [starts after its first kickoff: goal at frame " << goal_frames.front() << " comes first]";
        if (before_first > 1) {
          explained -= static_cast<long>(before_first - 1);
          reasons << " [" << before_first - 1 << " more goals before the first kickoff phase]";
        }
      }
      for (std::size_t i = 0; i < phases.size(); ++i) {
        if (i > 0 && !phases[i].after_goal) {
          explained += 1;
          reasons << " [kickoff phase at frame " << phases[i].frame << " without a goal before it ("
                  << (phases[i].after_post_goal ? "a post-goal state without a goal record" : "no post-goal state")
                  << ", clock before it " << (phases[i].clock ? std::to_string(*phases[i].clock) : "unknown") << ")]";
        }
        // Goals of this phase's interval beyond the one the next phase follows.
        const std::uint64_t end = i + 1 < phases.size() ? phases[i + 1].frame : UINT64_MAX;
        std::size_t in_interval = 0;
        std::uint64_t first_goal = 0;
        while (g < goals && goal_frames[g] < end) {
          if (in_interval == 0) first_goal = goal_frames[g];
          ++in_interval, ++g;
        }
        if (in_interval > 1) {
          explained -= static_cast<long>(in_interval - 1);
          reasons << " [" << in_interval << " goals from frame " << first_goal
                  << " and at most one kickoff phase after them: play went on after " << in_interval - 1
                  << " of them]";
        }
      }
      for (const KickoffPhaseSeen& p : phases) {
        if (!opened.contains(p.frame)) {
          explained -= 1;
          reasons << " [kickoff phase at frame " << p.frame << " while an earlier kickoff was undecided]";
        }
      }
    } else {
      explained -= static_cast<long>(expected);
      reasons << " [no kickoff phase at all]";
    }
    for (const std::uint64_t start : opened) {
      bool at_phase = false;
      for (const KickoffPhaseSeen& p : phases) at_phase = at_phase || p.frame == start;
      if (!at_phase) {
        explained += 1;
        reasons << " [kickoff opened at frame " << start << ", inside a kickoff phase, after the previous one ended]";
      }
    }
    std::set<std::uint64_t> emitted;
    for (const KickoffEvent& e : events) emitted.insert(e.start_frame);
    for (const std::uint64_t start : opened) {
      if (!emitted.contains(start)) {
        explained -= 1;
        reasons << " [kickoff of frame " << start << " never decided: no touch seen before the end]";
      }
    }
    std::cout << path.filename().string() << ": " << goals << " goals, expected " << expected << " kickoffs, found "
              << events.size() << (reasons.str().empty() ? "" : ";") << reasons.str() << "\n";
    EXPECT_EQ(static_cast<long>(events.size()), static_cast<long>(expected) + explained)
        << "a difference the frames do not explain";

    // A whole match: recorded from its first kickoff (the first kickoff
    // phase within the first 150 frames, no goal before it), played until
    // the clock ran out once, not forfeited, and every goal but the last
    // followed by a kickoff phase (the game resets after a goal; a recording
    // that skips the reset, or a mode that plays on, is no whole match).
    // It has one kickoff at the start, one after each goal play resumed
    // from, and one more for overtime: goals + 1, less one when the last
    // goal ended the match as the clock ran out.
    if (!phases.empty() && phases.front().frame < 150 && clock_zero_frame && !clock_restarted &&
        !trovine::property_bool(replay->properties, "bForfeit").value_or(false) &&
        (goals == 0 || goal_frames.front() > phases.front().frame)) {
      bool resets = true;
      for (std::size_t i = 0; i + 1 < goals; ++i) {
        bool phase_after = false;
        for (const KickoffPhaseSeen& p : phases) phase_after = phase_after || (p.frame > goal_frames[i] && p.frame < goal_frames[i + 1]);
        resets = resets && phase_after;
      }
      if (resets) {
        const bool overtime = phases.back().frame > *clock_zero_frame;
        const bool last_goal_ends_it = goals > 0 && goal_frames.back() > phases.back().frame;
        const std::size_t whole = goals + 1 - (last_goal_ends_it && !overtime ? 1 : 0);
        std::cout << "  whole match" << (overtime ? " with overtime" : "") << ": " << whole << " kickoffs expected\n";
        EXPECT_EQ(events.size(), whole) << "kickoffs of a whole match";
        ++whole_matches;
      }
    }
    if (events.size() == expected) ++matching;
    kickoffs += events.size();
    goals_total += goals;

    // Each kickoff: in order, decided after it began, a taker for every team
    // that had a car at its start.
    for (std::size_t i = 0; i < events.size(); ++i) {
      const KickoffEvent& e = events[i];
      EXPECT_LE(e.start_frame, e.end_frame);
      EXPECT_LE(e.start_frame, e.movement_start_frame);
      if (i > 0) {
        EXPECT_LT(events[i - 1].start_frame, e.start_frame);
      }
      for (const KickoffPhaseSeen& p : phases) {
        if (p.frame != e.start_frame) continue;
        EXPECT_EQ(e.team_zero_taker.has_value(), p.team_zero_cars) << "kickoff at frame " << e.start_frame;
        EXPECT_EQ(e.team_one_taker.has_value(), p.team_one_cars) << "kickoff at frame " << e.start_frame;
        ++takers_checked;
      }
      if (e.first_touch_player && e.team_zero_taker && e.team_one_taker) {
        EXPECT_TRUE(e.team_zero_taker->outcome == KickoffTakerOutcome::Touched ||
                    e.team_one_taker->outcome == KickoffTakerOutcome::Touched ||
                    !e.team_zero_non_takers.empty() || !e.team_one_non_takers.empty());
      }
    }

    // The module writes every kickoff and counts each participant once.
    ASSERT_TRUE(module.is_object());
    ASSERT_EQ(module["events"].size(), events.size());
    EXPECT_EQ(module["stats"]["count"].get<std::uint32_t>(), events.size());
    std::uint32_t participants = 0, counted = 0;
    for (const KickoffEvent& e : events) {
      participants += (e.team_zero_taker ? 1 : 0) + (e.team_one_taker ? 1 : 0);
      participants += static_cast<std::uint32_t>(e.team_zero_non_takers.size() + e.team_one_non_takers.size());
    }
    for (const json& entry : module["player_stats"]) counted += entry["stats"]["count"].get<std::uint32_t>();
    EXPECT_EQ(counted, participants);
  }
  std::cout << "kickoff replays: " << replays << " replays, " << goals_total << " goals, " << kickoffs
            << " kickoffs, " << matching << " replays at goals + 1 (less one when ending at a goal), " << takers_checked
            << " kickoffs' takers checked, " << whole_matches << " whole matches\n";
}

}  // namespace
}  // namespace lumen_tally::kickoff_replays_test
