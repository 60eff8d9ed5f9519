// The passing-play and ball-control modules over every shared replay,
// through the collection run: every pass links two players of one team,
// every one-timer follows one of the passes, the modules count their
// calculators' events, and most assists have a pass or a center of the
// assisting player behind them (the share is printed per replay).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "lumen_tally/stats/calculators/ball_carry.hpp"
#include "lumen_tally/stats/calculators/center.hpp"
#include "lumen_tally/stats/calculators/frame_components.hpp"
#include "lumen_tally/stats/calculators/half_volley.hpp"
#include "lumen_tally/stats/calculators/one_timer.hpp"
#include "lumen_tally/stats/calculators/pass.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "lumen_tally/stats/output/module_registry.hpp"
#include "replay_walk.hpp"
#include "trovine/json.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally::passing_play_replays_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::published_state;

std::string passing_key(const trovine::PlayerId& id) { return trovine::player_id_to_json(id).dump(); }

// How long before the assist record the assisting pass or center may lie.
constexpr float kAssistLookbackSeconds = 6.0f;

struct PassingAssist {
  trovine::PlayerId player;
  float time = 0.0f;
};

TEST(PassingPlayReplays, PassesLinkTeammatesAndOneTimersFollowPasses) {
  const std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;
  std::size_t replays = 0, all_assists = 0, all_backed = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    const std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
    if (!replay) continue;

    std::map<std::string, bool> team_of;
    std::vector<PassingAssist> assists;
    std::vector<PassEvent> passes;
    std::vector<OneTimerEvent> one_timers;
    std::vector<CenterEvent> centers;
    std::size_t half_volleys = 0, carries = 0, air_dribbles = 0;
    std::map<std::string, json> modules;
    std::string module_error;

    CollectOptions options;
    options.after_frame = [&](std::uint64_t, const AnalysisGraph& graph) {
      const FrameEventsState* frame_events = published_state<FrameEventsState>(graph);
      const PlayerFrameState* players = published_state<PlayerFrameState>(graph);
      if (frame_events == nullptr || players == nullptr) return;
      for (const PlayerFrame& p : players->players) team_of[passing_key(p.player_id)] = p.is_team_0;
      for (const PlayerStatEvent& e : frame_events->player_stat_events) {
        if (e.kind == PlayerStatKind::Assist) assists.push_back(PassingAssist{e.player, e.time});
      }
    };
    options.on_finished = [&](const AnalysisGraph& graph) {
      if (const PassCalculator* c = published_state<PassCalculator>(graph)) passes = c->events;
      if (const OneTimerCalculator* c = published_state<OneTimerCalculator>(graph)) one_timers = c->events;
      if (const CenterCalculator* c = published_state<CenterCalculator>(graph)) centers = c->events;
      if (const HalfVolleyCalculator* c = published_state<HalfVolleyCalculator>(graph)) half_volleys = c->events.size();
      if (const BallCarryCalculator* c = published_state<BallCarryCalculator>(graph)) carries = c->events.size();
      if (const AirDribbleCalculator* c = published_state<AirDribbleCalculator>(graph)) air_dribbles = c->events.size();
      for (const char* name : {"pass", "one_timer", "center", "half_volley", "ball_carry", "air_dribble"}) {
        Result<Json> module = builtin_module_dispatch(name, graph);
        if (!module) {
          module_error = to_string(module.error());
          return;
        }
        modules[name] = std::move(*module);
      }
    };
    const auto metrics = collect_stats(*replay, options);
    if (!metrics) continue;
    ++replays;
    ASSERT_TRUE(module_error.empty()) << module_error;

    for (const PassEvent& p : passes) {
      EXPECT_FALSE(p.passer == p.receiver);
      ASSERT_TRUE(team_of.count(passing_key(p.passer)) && team_of.count(passing_key(p.receiver)));
      EXPECT_EQ(team_of[passing_key(p.passer)], p.is_team_0);
      EXPECT_EQ(team_of[passing_key(p.receiver)], p.is_team_0);
      EXPECT_GE(p.ball_travel_distance, kPassMinTravel);
      EXPECT_GE(p.duration, 0.0f);
      EXPECT_LE(p.duration, kPassWindowSeconds);
    }
    for (const OneTimerEvent& o : one_timers) {
      bool follows = false;
      for (const PassEvent& p : passes) {
        follows |= p.receiver == o.player && p.passer == o.passer && p.frame == o.frame &&
                   p.start_frame == o.pass_start_frame;
      }
      EXPECT_TRUE(follows) << "one-timer at frame " << o.frame << " without its pass";
    }

    // Each module writes its calculator's events and counts each once.
    EXPECT_EQ(modules["pass"]["events"].size(), passes.size());
    EXPECT_EQ(modules["pass"]["team_zero"]["completed_pass_count"].get<std::size_t>() +
                  modules["pass"]["team_one"]["completed_pass_count"].get<std::size_t>(),
              passes.size());
    EXPECT_EQ(modules["one_timer"]["events"].size(), one_timers.size());
    EXPECT_EQ(modules["center"]["events"].size(), centers.size());
    EXPECT_EQ(modules["half_volley"]["events"].size(), half_volleys);
    EXPECT_EQ(modules["ball_carry"]["events"].size(), carries);
    EXPECT_EQ(modules["air_dribble"]["events"].size(), air_dribbles);
    EXPECT_EQ(modules["ball_carry"]["team_zero"]["carry_count"].get<std::size_t>() +
                  modules["ball_carry"]["team_one"]["carry_count"].get<std::size_t>(),
              carries);

    // The assists with a pass or a center of the assisting player shortly
    // before them.
    std::size_t backed = 0;
    for (const PassingAssist& a : assists) {
      bool found = false;
      for (const PassEvent& p : passes) {
        found |= p.passer == a.player && p.time <= a.time + 0.5f && a.time - p.time <= kAssistLookbackSeconds;
      }
      for (const CenterEvent& c : centers) {
        found |= c.player == a.player && c.start_time <= a.time + 0.5f &&
                 a.time - c.start_time <= kAssistLookbackSeconds;
      }
      if (found) ++backed;
    }
    all_assists += assists.size();
    all_backed += backed;
    std::cout << "passing play " << path.filename().string() << ": " << passes.size() << " passes, "
              << one_timers.size() << " one-timers, " << centers.size() << " centers, " << half_volleys
              << " half volleys, " << carries << " carries, " << air_dribbles << " air dribbles; assists with a pass "
              << "or center behind them: " << backed << " of " << assists.size() << "\n";
  }
  std::cout << "passing play replays: " << replays << " replays, assists with a pass or center behind them: "
            << all_backed << " of " << all_assists << "\n";
}

}  // namespace
}  // namespace lumen_tally::passing_play_replays_test
