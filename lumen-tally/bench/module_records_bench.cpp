// What the module records cost a run: time and heap allocations per frame of
// the play log's evaluate (the only per-frame work the records need) over a
// long synthetic match in which the match statistics publish a scoreboard
// change now and then and a goal more rarely (every other calculator is
// there, empty), and the time of one making of the records from the
// calculators at the end. Only the evaluate calls and the making are
// measured; the calculator lists grow between them.
//
// Usage: lumen_tally_module_records_bench [frames]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "allocation_counter.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "stats/nodes/module_stats_states.hpp"

namespace {

// Every source of the records but the match statistics and the play log (the
// bench's own) and expected goals (a run that asks for it), each empty, in
// the context; the states live as long as this.
class EmptyModuleStatsSources {
 public:
  explicit EmptyModuleStatsSources(lumen_tally::AnalysisContext& context) {
    using namespace lumen_tally;
    for_each_module_stats_state([&]<class State>(const State*) {
      if constexpr (!std::is_same_v<State, PlayLogState> && !std::is_same_v<State, MatchStatsCalculator> &&
                    !std::is_same_v<State, ExpectedGoalsCalculator>) {
        auto state = std::make_shared<State>();
        context.state_map_insert(state_type_id_v<State>, StateRef::of(*state));
        states_.push_back(std::move(state));
      }
    });
  }

 private:
  std::vector<std::shared_ptr<const void>> states_;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace lumen_tally;
  const long frames = argc > 1 ? std::max(1000L, std::atol(argv[1])) : 2'000'000L;
  constexpr int kPlayers = 6;
  constexpr long kChangeEvery = 90;  // a scoreboard change every 3 s at 30 frames per second
  constexpr long kGoalEvery = 3000;  // and a goal every 100 s

  FrameInfo info;
  GameplayState gameplay;
  LivePlayState live_play;
  MatchStatsCalculator match_stats;
  match_stats.player_events.reserve(static_cast<std::size_t>(frames / kChangeEvery + 1));
  match_stats.player_goal_events.reserve(static_cast<std::size_t>(frames / kGoalEvery + 1));
  AnalysisContext context(48);
  context.state_map_insert(state_type_id_v<FrameInfo>, StateRef::of(info));
  context.state_map_insert(state_type_id_v<GameplayState>, StateRef::of(gameplay));
  context.state_map_insert(state_type_id_v<LivePlayState>, StateRef::of(live_play));
  context.state_map_insert(state_type_id_v<MatchStatsCalculator>, StateRef::of(match_stats));
  const EmptyModuleStatsSources calculators(context);
  const std::unique_ptr<AnalysisNode> play_log = make_play_log_node();
  context.state_map_insert(state_type_id_v<PlayLogState>, play_log->state());

  std::vector<trovine::PlayerId> ids;
  for (int p = 0; p < kPlayers; ++p) ids.push_back(trovine::PlayerId(trovine::pid::Steam{76561198000000000ULL + p}));

  std::uint64_t allocations = 0;
  std::uint64_t first_half_allocations = 0;
  double seconds = 0.0;
  for (long f = 0; f < frames; ++f) {
    info.frame_number = static_cast<std::uint64_t>(f);
    info.time = static_cast<float>(f) / 30.0f;
    info.dt = 1.0f / 30.0f;
    live_play.is_live_play = (f / 600) % 5 != 0;  // a pause every 20 s
    live_play.phase = live_play.is_live_play ? LivePlayPhase::Live : LivePlayPhase::KickoffCountdown;
    if (f % kChangeEvery == 0) {
      CorePlayerEvent e;
      e.player = ids[static_cast<std::size_t>(f / kChangeEvery) % kPlayers];
      e.is_team_0 = (f / kChangeEvery) % kPlayers < kPlayers / 2;
      e.score_delta = 10;
      e.shots_delta = 1;
      match_stats.player_events.push_back(e);
    }
    if (f % kGoalEvery == kGoalEvery - 1) {
      CorePlayerGoalEvent g;
      g.player = ids[static_cast<std::size_t>(f / kGoalEvery) % kPlayers];
      g.time_after_kickoff = static_cast<float>((f * 7) % 61);
      g.ball_air_time_before_goal = 0.5f;
      g.goal_buildup = GoalBuildup::Other;
      match_stats.player_goal_events.push_back(g);
    }
    const std::uint64_t before = bench::allocations();
    const auto start = std::chrono::steady_clock::now();
    if (Status s = play_log->evaluate(context); !s) {
      std::fprintf(stderr, "frame %ld failed: %s\n", f, to_string(s.error()).c_str());
      return 1;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    allocations += bench::allocations() - before;
    if (f == frames / 2) first_half_allocations = allocations;
  }

  const auto read_start = std::chrono::steady_clock::now();
  const std::size_t players_read = module_records(module_stats_sources(context)).core_players.size();
  const double read_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - read_start).count();

  const std::size_t goals = match_stats.player_goal_events.size();
  std::printf("module_records_bench: %ld frames, %zu scoreboard changes, %zu goal records, %d players\n", frames,
              match_stats.player_events.size(), goals, kPlayers);
  std::printf("play log evaluate: %.1f ns per frame\n", seconds / static_cast<double>(frames) * 1e9);
  std::printf("heap allocations: %llu in all, %llu in the second half (%.5f per frame there)\n",
              static_cast<unsigned long long>(allocations),
              static_cast<unsigned long long>(allocations - first_half_allocations),
              static_cast<double>(allocations - first_half_allocations) / static_cast<double>(frames / 2));
  std::printf("records made once at the end: %.3f ms (%zu players' core records)\n", read_seconds * 1e3,
              players_read);
  return 0;
}
