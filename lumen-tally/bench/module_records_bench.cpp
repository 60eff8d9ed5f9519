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
#include <tuple>
#include <type_traits>
#include <vector>

#include "allocation_counter.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/match_stats.hpp"
#include "stats/calculators/backboard.hpp"
#include "stats/calculators/ball_carry.hpp"
#include "stats/calculators/ball_zone.hpp"
#include "stats/calculators/beaten_to_ball.hpp"
#include "stats/calculators/boost.hpp"
#include "stats/calculators/bump.hpp"
#include "stats/calculators/ceiling_shot.hpp"
#include "stats/calculators/center.hpp"
#include "stats/calculators/controlled_play.hpp"
#include "stats/calculators/demo.hpp"
#include "stats/calculators/dodge_reset.hpp"
#include "stats/calculators/double_tap.hpp"
#include "stats/calculators/fifty_fifty.hpp"
#include "stats/calculators/flick.hpp"
#include "stats/calculators/half_flip.hpp"
#include "stats/calculators/half_volley.hpp"
#include "stats/calculators/kickoff.hpp"
#include "stats/calculators/movement.hpp"
#include "stats/calculators/one_timer.hpp"
#include "stats/calculators/pass.hpp"
#include "stats/calculators/positioning.hpp"
#include "stats/calculators/possession.hpp"
#include "stats/calculators/powerslide.hpp"
#include "stats/calculators/rotation.hpp"
#include "stats/calculators/rush.hpp"
#include "stats/calculators/speed_flip.hpp"
#include "stats/calculators/territorial_pressure.hpp"
#include "stats/calculators/touch.hpp"
#include "stats/calculators/wall_aerial.hpp"
#include "stats/calculators/wall_aerial_shot.hpp"
#include "stats/calculators/wavedash.hpp"
#include "lumen_tally/stats/calculators/whiff.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "stats/nodes/module_stats.hpp"
#include "stats/nodes/play_log.hpp"

namespace {

// The calculators the records read besides the match statistics, each
// empty, in the context.
template <class... Calculators>
struct EmptyCalculators {
  std::tuple<Calculators...> states;
  void insert_into(lumen_tally::AnalysisContext& context) const {
    std::apply([&](const auto&... state) {
      (context.state_map_insert(lumen_tally::state_type_id_v<std::decay_t<decltype(state)>>,
                                lumen_tally::StateRef::of(state)),
       ...);
    }, states);
  }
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
  EmptyCalculators<BackboardCalculator, CeilingShotCalculator, WallAerialCalculator, WallAerialShotCalculator,
                   DoubleTapCalculator, OneTimerCalculator, PassCalculator, FiftyFiftyCalculator, KickoffCalculator,
                   PossessionCalculator, BallHalfCalculator, BallThirdCalculator, TerritorialPressureCalculator,
                   RotationCalculator, RushCalculator, TouchCalculator, WhiffCalculator, BeatenToBallCalculator,
                   WavedashCalculator, SpeedFlipCalculator, HalfFlipCalculator, FlickCalculator, DodgeResetCalculator,
                   BallCarryCalculator, AirDribbleCalculator, BoostCalculator, BumpCalculator, HalfVolleyCalculator,
                   MovementCalculator, PositioningCalculator, PowerslideCalculator, DemoCalculator, CenterCalculator,
                   ControlledPlayCalculator>
      calculators;
  AnalysisContext context(48);
  context.state_map_insert(state_type_id_v<FrameInfo>, StateRef::of(info));
  context.state_map_insert(state_type_id_v<GameplayState>, StateRef::of(gameplay));
  context.state_map_insert(state_type_id_v<LivePlayState>, StateRef::of(live_play));
  context.state_map_insert(state_type_id_v<MatchStatsCalculator>, StateRef::of(match_stats));
  calculators.insert_into(context);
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
