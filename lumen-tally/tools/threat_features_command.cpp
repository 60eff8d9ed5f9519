// lumen-tally threat-features OUT FILE...: the training data of the threat
// and pre-contact networks. Runs the expected-goals analysis over each replay
// and writes
//   OUT.f32  team views, 232 little-endian f32 each, one after the other;
//   OUT.tsv  one line per fact, tab-separated:
//     R  replay  path                      a replay starts
//     F  replay  frame  time  row0  row1   a frame with views (team zero's
//                                           view at row0, team one's at row1)
//     N  replay  frame  time                a frame without views
//     T  replay  frame  time  team  row     a touch (team 0/1; the toucher's
//                                           pre-contact view, or -1)
//     G  replay  time   team                a goal
// Rows count views from 0 in OUT.f32. Replays that are not 2 v 2 give only
// their R line.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "lumen_tally/stats/calculators/expected_goals.hpp"
#include "lumen_tally/stats/calculators/threat_features.hpp"
#include "lumen_tally/stats/calculators/frame_components.hpp"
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
  ThreatDump(std::ofstream& views, std::ofstream& facts) : views_(views), facts_(facts) {}

  void start(std::size_t replay, const std::string& path) {
    replay_ = replay;
    touches_seen_ = 0;
    goals_seen_ = 0;
    facts_ << "R\t" << replay << '\t' << path << '\n';
  }

  void frame(const AnalysisGraph& graph) {
    const auto* info = threat_dump_state<FrameInfo>(graph);
    const auto* features = threat_dump_state<ThreatFeaturesState>(graph);
    const auto* xg = threat_dump_state<ExpectedGoalsCalculator>(graph);
    if (info == nullptr || features == nullptr || xg == nullptr || !features->enabled) return;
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
      facts_ << "T\t" << replay_ << '\t' << touch.frame << '\t' << text(touch.time) << '\t' << team << '\t' << row
             << '\n';
    }
    for (; goals_seen_ < xg->goal_marks.size(); ++goals_seen_) {
      const GoalMark& goal = xg->goal_marks[goals_seen_];
      facts_ << "G\t" << replay_ << '\t' << text(goal.time) << '\t' << (goal.team_is_team_0 ? 0 : 1) << '\n';
    }
  }

 private:
  std::uint64_t write_view(const float* view) {
    views_.write(reinterpret_cast<const char*>(view), static_cast<std::streamsize>(kThreatViewSize * sizeof(float)));
    return rows_++;
  }
  static std::string text(float value) {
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
    dump.start(i, paths[i]);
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
