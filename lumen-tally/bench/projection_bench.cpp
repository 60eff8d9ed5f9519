// The stats projection's evaluate on its own: time and heap allocations per
// frame over a long synthetic match in which the match statistics publish a
// scoreboard change now and then and a goal more rarely. Only the evaluate
// calls are measured; the calculator lists grow between them.
//
// Usage: lumen_tally_projection_bench [frames]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "allocation_counter.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/calculators/live_play.hpp"
#include "lumen_tally/stats/calculators/match_stats.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/gameplay_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "lumen_tally/stats/nodes/stats_projection.hpp"

// Drives one projection node by hand, without a graph. The five input states are locals inserted
// into the context once; each loop pass changes them in place, appends any event that is due, then
// evaluates the node against that same context. Time and allocations add up over the evaluate
// calls and are printed after the loop. A failed evaluate ends the run with exit code 1 and no
// figures.
int main(int argc, char** argv) {
  using namespace lumen_tally;
  // The floor also covers an argument that isn't a number: atol gives 0 for "abc", so 1000 frames
  // run and frames / 2 below is never zero.
  const long frames = argc > 1 ? std::max(1000L, std::atol(argv[1])) : 2'000'000L;
  constexpr int kPlayers = 6;
  constexpr long kChangeEvery = 90;  // a scoreboard change every 3 s at 30 frames per second
  constexpr long kGoalEvery = 3000;  // and a goal every 100 s

  FrameInfo info;
  GameplayState gameplay;
  LivePlayState live_play;
  PlayerFrameState players;
  MatchStatsCalculator match_stats;
  // Changes fall on frames 0, 90, 180 and so on, hence the + 1: 2,000,000 frames give 22,222 + 1 =
  // 22,223 pushes, which just fit.
  match_stats.player_events.reserve(static_cast<std::size_t>(frames / kChangeEvery + 1));
  match_stats.player_goal_events.reserve(static_cast<std::size_t>(frames / kGoalEvery + 1));
  AnalysisContext context(8);
  context.state_map_insert(state_type_id_v<FrameInfo>, StateRef::of(info));
  context.state_map_insert(state_type_id_v<GameplayState>, StateRef::of(gameplay));
  context.state_map_insert(state_type_id_v<LivePlayState>, StateRef::of(live_play));
  context.state_map_insert(state_type_id_v<PlayerFrameState>, StateRef::of(players));
  context.state_map_insert(state_type_id_v<MatchStatsCalculator>, StateRef::of(match_stats));

  std::vector<trovine::PlayerId> ids;
  for (int p = 0; p < kPlayers; ++p) ids.push_back(trovine::PlayerId(trovine::pid::Steam{76561198000000000ULL + p}));

  StatsProjectionNode node = stats_projection_state_new();
  std::uint64_t allocations = 0;
  std::uint64_t first_half_allocations = 0;
  double seconds = 0.0;
  for (long f = 0; f < frames; ++f) {
    info.frame_number = static_cast<std::uint64_t>(f);
    info.time = static_cast<float>(f) / 30.0f;
    info.dt = 1.0f / 30.0f;
    // The first 600 frames of each 3000 are paused and the other 2400 live: frame 599 gives 0,
    // frame 600 gives 1, and frame 3000 gives 5 % 5 = 0 again.
    live_play.is_live_play = (f / 600) % 5 != 0;  // a pause every 20 s
    live_play.phase = live_play.is_live_play ? LivePlayPhase::Live : LivePlayPhase::KickoffCountdown;
    if (f % kChangeEvery == 0) {
      CorePlayerEvent e;
      e.player = ids[static_cast<std::size_t>(f / kChangeEvery) % kPlayers];
      // Same index as the player above, so a player never changes side: 0 to 2 are team 0, 3 to 5
      // are not.
      e.is_team_0 = (f / kChangeEvery) % kPlayers < kPlayers / 2;
      e.score_delta = 10;
      e.shots_delta = 1;
      match_stats.player_events.push_back(e);
    }
    if (f % kGoalEvery == kGoalEvery - 1) {
      CorePlayerGoalEvent g;
      g.player = ids[static_cast<std::size_t>(f / kGoalEvery) % kPlayers];
      // The values don't rise with match time: the first five goals get 9, 25, 41, 57 and 12.
      g.time_after_kickoff = static_cast<float>((f * 7) % 61);
      g.ball_air_time_before_goal = 0.5f;
      g.goal_buildup = GoalBuildup::Other;
      match_stats.player_goal_events.push_back(g);
    }
    const std::uint64_t before = bench::allocations();
    const auto start = std::chrono::steady_clock::now();
    if (Status s = node.evaluate(context); !s) {
      std::fprintf(stderr, "frame %ld failed: %s\n", f, to_string(s.error()).c_str());
      return 1;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    allocations += bench::allocations() - before;
    // Taken after the middle frame's own allocations are added, so start-up growth stays in the
    // first half and the second shows only what a long match still costs.
    if (f == frames / 2) first_half_allocations = allocations;
  }

  const std::size_t goals = match_stats.player_goal_events.size();
  std::printf("projection_bench: %ld frames, %zu scoreboard changes, %zu goal records, %d players\n", frames,
              match_stats.player_events.size(), goals, kPlayers);
  std::printf("evaluate: %.1f ns per frame\n", seconds / static_cast<double>(frames) * 1e9);
  std::printf("heap allocations: %llu in all, %llu in the second half (%.5f per frame there)\n",
              static_cast<unsigned long long>(allocations),
              static_cast<unsigned long long>(allocations - first_half_allocations),
              static_cast<double>(allocations - first_half_allocations) / static_cast<double>(frames / 2));
  std::printf("(each goal record appends to the scorer's two sorted goal lists)\n");
  return 0;
}
