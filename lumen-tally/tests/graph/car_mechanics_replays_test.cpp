// The six car-mechanic modules over every shared replay, through the
// collection run: speed flips come on kickoffs far more often than in the
// rest of play (per second of the window in which a flip counts as a
// kickoff flip, against every other second of play), each player's movement
// time in its speed bands and in its height bands adds up to the player's
// time on the field, and the modules' events and counts agree with their
// calculators. Prints the figures per replay.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/flip_impulse.hpp"
#include "stats/calculators/half_flip.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/movement.hpp"
#include "stats/calculators/powerslide.hpp"
#include "stats/calculators/speed_flip.hpp"
#include "stats/calculators/wavedash.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "lumen_tally/stats/output/module_registry.hpp"
#include "replay_walk.hpp"
#include "trovine/json.hpp"

namespace lumen_tally::car_mechanics_replays_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::published_state;

std::string mech_key(const trovine::PlayerId& id) { return trovine::player_id_to_json(id).dump(); }

float member(const json& record, const char* key) { return record[key].is_number() ? record[key].get<float>() : 0.0f; }

TEST(CarMechanicsReplays, SixModulesOnEveryReplay) {
  const std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;
  std::size_t replays = 0, kickoffs = 0, kickoff_flips = 0, other_flips = 0, torque_forward = 0, torque_backward = 0;
  double kickoff_seconds = 0.0, other_seconds = 0.0;
  std::string table;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    const std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
    if (!replay) continue;

    // Each player's time on the field: the frames of play with a car.
    std::map<std::string, double> on_field;
    double max_dt = 0.0, replay_kickoff = 0.0, replay_other = 0.0;
    std::size_t replay_kickoffs = 0;
    std::optional<float> last_kickoff_start;
    std::map<std::string, json> modules;
    std::size_t speed_flips = 0, half_flips = 0, wavedashes = 0, dodges = 0, powerslides = 0, segments = 0;
    std::string module_error;

    CollectOptions options;
    options.after_frame = [&](std::uint64_t, const AnalysisGraph& graph) {
      const PlayerFrameState* players = published_state<PlayerFrameState>(graph);
      const FrameInfo* info = published_state<FrameInfo>(graph);
      const LivePlayState* live = published_state<LivePlayState>(graph);
      const SpeedFlipCalculator* speed_flip = published_state<SpeedFlipCalculator>(graph);
      if (players == nullptr || info == nullptr || live == nullptr || speed_flip == nullptr) return;
      if (info->dt > max_dt) max_dt = info->dt;
      // A flip is a kickoff flip when it starts within the kickoff window
      // after the kickoff starts moving; the countdown, when no car moves,
      // is neither.
      const std::optional<float>& start = speed_flip->kickoff_start_time;
      if (start && start != last_kickoff_start) ++replay_kickoffs;
      last_kickoff_start = start;
      if (speed_flip->kickoff_active && start && info->time - *start <= kSpeedFlipKickoffWindow) {
        replay_kickoff += info->dt;
      } else if (live->is_live_play || (speed_flip->kickoff_active && start)) {
        replay_other += info->dt;
      }
      if (!is_kickoff_touch_or_live(live->phase) || info->dt == 0.0f) return;
      for (const PlayerFrame& p : players->players) {
        if (p.rigid_body) on_field[mech_key(p.player_id)] += info->dt;
      }
    };
    options.on_finished = [&](const AnalysisGraph& graph) {
      for (const char* name : {"speed_flip", "half_flip", "wavedash", "dodge", "flip_impulse", "powerslide", "movement"}) {
        Result<Json> value = builtin_module_dispatch(name, graph);
        if (!value) {
          module_error = to_string(value.error());
          return;
        }
        modules[name] = std::move(*value);
      }
      if (const auto* c = published_state<SpeedFlipCalculator>(graph)) speed_flips = c->events.size();
      if (const auto* c = published_state<HalfFlipCalculator>(graph)) half_flips = c->events.size();
      if (const auto* c = published_state<WavedashCalculator>(graph)) wavedashes = c->events.size();
      if (const auto* c = published_state<FlipImpulseCalculator>(graph)) {
        dodges = c->events.size();
        for (const DodgeEvent& e : c->events) {
          if (e.dodge_torque && std::fabs(e.dodge_torque->x) > 0.3f) ++(e.dodge_torque->y > 0 ? torque_forward : torque_backward);
        }
      }
      if (const auto* c = published_state<PowerslideCalculator>(graph)) powerslides = c->events.size();
      if (const auto* c = published_state<MovementCalculator>(graph)) {
        segments = c->events.size();
        EXPECT_FALSE(c->any_open_segment()) << "the finish closes every segment";
      }
    };
    const auto metrics = collect_stats(*replay, options);
    if (!metrics) continue;
    ++replays;
    ASSERT_TRUE(module_error.empty()) << module_error;

    // Each module writes its calculator's whole list; "flip_impulse" is "dodge".
    EXPECT_EQ(modules["speed_flip"]["events"].size(), speed_flips);
    EXPECT_EQ(modules["half_flip"]["events"].size(), half_flips);
    EXPECT_EQ(modules["wavedash"]["events"].size(), wavedashes);
    EXPECT_EQ(modules["dodge"]["events"].size(), dodges);
    EXPECT_EQ(modules["flip_impulse"], modules["dodge"]);
    EXPECT_EQ(modules["powerslide"]["events"].size(), powerslides);
    EXPECT_EQ(modules["movement"]["events"].size(), segments);
    for (const char* name : {"speed_flip", "half_flip", "wavedash"}) {
      for (const json& entry : modules[name]["player_stats"]) {
        EXPECT_LE(entry["stats"]["high_confidence_count"].get<std::uint32_t>(),
                  entry["stats"]["count"].get<std::uint32_t>());
        EXPECT_TRUE(entry["stats"]["cumulative_quality"].is_number()) << name;
      }
    }

    std::size_t replay_kickoff_flips = 0;
    for (const json& e : modules["speed_flip"]["events"]) {
      if (e["time_since_kickoff_start"].get<float>() > 0.0f) ++replay_kickoff_flips;
      const float confidence = e["confidence"].get<float>();
      EXPECT_GE(confidence, 0.0f);
      EXPECT_LE(confidence, 1.0f);
    }
    kickoffs += replay_kickoffs;
    kickoff_flips += replay_kickoff_flips;
    other_flips += speed_flips - replay_kickoff_flips;
    kickoff_seconds += replay_kickoff;
    other_seconds += replay_other;

    // Band times add up to the time on the field, within a frame per band.
    const double tolerance = 3.0 * max_dt + 0.01;
    std::size_t players_checked = 0;
    for (const json& entry : modules["movement"]["player_stats"]) {
      const json& s = entry["stats"];
      const std::string key = entry["player_id"].dump();
      const double tracked = member(s, "tracked_time");
      const double speeds = member(s, "time_slow_speed") + member(s, "time_boost_speed") +
                            member(s, "time_supersonic_speed");
      const double heights = member(s, "time_on_ground") + member(s, "time_low_air") + member(s, "time_high_air");
      EXPECT_NEAR(speeds, on_field[key], tolerance) << key;
      EXPECT_NEAR(heights, on_field[key], tolerance) << key;
      EXPECT_NEAR(tracked, on_field[key], tolerance) << key;
      ++players_checked;
    }
    char row[200];
    std::snprintf(row, sizeof row, "%-12s %8zu %9.1f %13zu %15zu %10zu %10zu %7zu %8zu %9zu %8zu\n",
                  path.filename().string().c_str(), replay_kickoffs, replay_kickoff, replay_kickoff_flips,
                  speed_flips - replay_kickoff_flips, wavedashes, half_flips, dodges, powerslides, segments,
                  players_checked);
    table += row;
  }
  // One row per replay: the kickoffs (each start of a kickoff's movement),
  // the seconds of kickoff windows, speed flips in them and elsewhere, the
  // other mechanics' counts, and the players whose band times were checked.
  std::cout << "replay       kickoffs kickoff_s kickoff_flips elsewhere_flips wavedashes half_flips  dodges"
               " slides  segments  players\n"
            << table;
  const double kickoff_rate = kickoff_seconds > 0 ? kickoff_flips / kickoff_seconds : 0.0;
  const double other_rate = other_seconds > 0 ? other_flips / other_seconds : 0.0;
  std::cout << "car mechanics: " << replays << " replays, " << kickoffs << " kickoffs, " << kickoff_flips
            << " speed flips in " << kickoff_seconds << " s of kickoff windows (" << kickoff_rate << "/s), "
            << other_flips << " in " << other_seconds << " s of other play (" << other_rate
            << "/s); diagonal dodge torques: " << torque_forward << " with y > 0, " << torque_backward
            << " with y <= 0\n";
  if (replays == 0) return;
  EXPECT_GT(kickoff_flips, 0u);
  EXPECT_GT(kickoff_rate, 2.0 * other_rate) << "speed flips are not clearly more frequent on kickoffs";
}

}  // namespace
}  // namespace lumen_tally::car_mechanics_replays_test
