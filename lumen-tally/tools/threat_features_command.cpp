// lumen-tally threat-features OUT FILE...: the training and evaluation data
// of the threat and pre-contact networks. Runs the expected-goals analysis
// over each replay and writes
//   OUT.f32  team views, little-endian f32, one after the other;
//   OUT.tsv  one line per fact, tab-separated:
//     V  size                               values per view (first line)
//     R  replay  path  balls                a replay starts; balls: the ball
//                                           archetypes its object table names
//                                           (the game mode shows in them),
//                                           comma-separated
//     P  replay  player  team  id           a player is met first (players
//                                           count from 0 in each replay)
//     F  replay  frame  time  row0  row1    a frame with views (team zero's
//                                           view at row0, team one's at row1)
//     N  replay  frame  time                a frame without views
//     T  replay  frame  time  team  row  player  xg  before  after
//                                           a touch evaluation: the touch's
//                                           frame, time and team (0/1), the
//                                           toucher's pre-contact view or -1,
//                                           the toucher or -1, and the
//                                           program's xG (nan when absent)
//                                           and threat values around it
//     S  replay  frame  time  team  player  a shot as the game counts it
//     G  replay  time   team                a goal
// Rows count views from 0 in OUT.f32. Replays without views give no F lines.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "lumen_tally/stats/calculators/expected_goals.hpp"
#include "lumen_tally/stats/calculators/threat_features.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "tool_commands.hpp"

namespace lumen_tally::tools {

namespace {

template <class State>
const State* threat_dump_state(const AnalysisGraph& graph) {
  const std::optional<StateRef> ref = graph.find_state(state_type_id_v<State>);
  return ref ? ref->as<State>() : nullptr;
}

class ThreatDump {
 public:
  ThreatDump(std::ofstream& views, std::ofstream& facts) : views_(views), facts_(facts) {
    facts_ << "V\t" << kThreatViewSize << '\n';
  }

  void start(std::size_t replay, const std::string& path, const trovine::ParsedReplay& parsed) {
    replay_ = replay;
    touches_seen_ = 0;
    goals_seen_ = 0;
    players_.clear();
    facts_ << "R\t" << replay << '\t' << path << '\t';
    const std::string_view prefix = "Archetypes.Ball.";
    bool first = true;
    for (const std::string& object : parsed.objects) {
      if (!object.starts_with(prefix)) continue;
      facts_ << (first ? "" : ",") << object.substr(prefix.size());
      first = false;
    }
    facts_ << '\n';
  }

  void frame(const AnalysisGraph& graph) {
    const auto* info = threat_dump_state<FrameInfo>(graph);
    const auto* features = threat_dump_state<ThreatFeaturesState>(graph);
    const auto* xg = threat_dump_state<ExpectedGoalsCalculator>(graph);
    const auto* events = threat_dump_state<FrameEventsState>(graph);
    const auto* players = threat_dump_state<PlayerFrameState>(graph);
    if (info == nullptr || features == nullptr || xg == nullptr || events == nullptr || players == nullptr) return;
    for (const PlayerFrame& player : players->players) player_index(player.player_id, player.is_team_0);
    if (features->current) {
      const std::uint64_t row0 = write_view(features->current->data());
      const std::uint64_t row1 = write_view(features->current->data() + kThreatViewSize);
      facts_ << "F\t" << replay_ << '\t' << info->frame_number << '\t' << text(info->time) << '\t' << row0 << '\t'
             << row1 << '\n';
    } else {
      facts_ << "N\t" << replay_ << '\t' << info->frame_number << '\t' << text(info->time) << '\n';
    }
    for (; touches_seen_ < xg->touch_events.size(); ++touches_seen_) {
      const XgTouchEvent& touch = xg->touch_events[touches_seen_];
      const std::size_t team = touch.team_is_team_0 ? 0 : 1;
      long long row = -1;
      if (const float* snapshot = pre_contact_snapshot(*features, touch.time)) {
        row = static_cast<long long>(write_view(snapshot + team * kThreatViewSize));
      }
      const long long player = touch.player ? player_index(*touch.player, touch.team_is_team_0) : -1;
      facts_ << "T\t" << replay_ << '\t' << touch.frame << '\t' << text(touch.time) << '\t' << team << '\t' << row
             << '\t' << player << '\t' << text(touch.xg.value_or(NAN)) << '\t' << text(touch.value_before) << '\t'
             << text(touch.value_after) << '\n';
    }
    for (const PlayerStatEvent& event : events->player_stat_events) {
      if (event.kind != PlayerStatKind::Shot) continue;
      facts_ << "S\t" << replay_ << '\t' << event.frame << '\t' << text(event.time) << '\t' << (event.is_team_0 ? 0 : 1)
             << '\t' << player_index(event.player, event.is_team_0) << '\n';
    }
    for (; goals_seen_ < xg->goal_marks.size(); ++goals_seen_) {
      const GoalMark& goal = xg->goal_marks[goals_seen_];
      facts_ << "G\t" << replay_ << '\t' << text(goal.time) << '\t' << (goal.team_is_team_0 ? 0 : 1) << '\n';
    }
  }

 private:
  long long player_index(const trovine::PlayerId& id, bool team_zero) {
    for (std::size_t i = 0; i < players_.size(); ++i) {
      if (players_[i] == id) return static_cast<long long>(i);
    }
    players_.push_back(id);
    facts_ << "P\t" << replay_ << '\t' << players_.size() - 1 << '\t' << (team_zero ? 0 : 1) << '\t'
           << trovine::player_id_debug(id) << '\n';
    return static_cast<long long>(players_.size() - 1);
  }
  std::uint64_t write_view(const float* view) {
    views_.write(reinterpret_cast<const char*>(view), static_cast<std::streamsize>(kThreatViewSize * sizeof(float)));
    return rows_++;
  }
  static std::string text(float value) {
    if (std::isnan(value)) return "nan";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
    return buffer;
  }

  std::ofstream& views_;
  std::ofstream& facts_;
  std::size_t replay_ = 0;
  std::uint64_t rows_ = 0;
  std::size_t touches_seen_ = 0;
  std::size_t goals_seen_ = 0;
  std::vector<trovine::PlayerId> players_;
};

}  // namespace

int run_threat_features(const std::string& out, const std::vector<std::string>& paths) {
  std::ofstream views(out + ".f32", std::ios::binary);
  std::ofstream facts(out + ".tsv");
  if (!views || !facts) {
    std::cerr << "couldn't open " << out << ".f32 or " << out << ".tsv for writing\n";
    return 1;
  }
  ThreatDump dump(views, facts);
  int status = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::optional<trovine::ParsedReplay> parsed = load_replay(paths[i]);
    if (!parsed) {
      status = 1;
      continue;
    }
    dump.start(i, paths[i], *parsed);
    CollectOptions options;
    options.modules = {"expected_goals"};
    options.after_frame = [&](std::uint64_t, const AnalysisGraph& graph) { dump.frame(graph); };
    if (auto metrics = collect_stats(*parsed, options); !metrics) {
      std::cerr << paths[i] << ": " << metrics.error() << "\n";
      status = 1;
    }
  }
  views.flush();
  facts.flush();
  if (!views || !facts) {
    std::cerr << "couldn't write " << out << "\n";
    return 1;
  }
  return status;
}

}  // namespace lumen_tally::tools
