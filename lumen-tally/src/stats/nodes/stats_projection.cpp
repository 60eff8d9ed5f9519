// The "stats_projection" node: its dependencies, its evaluate (the frame
// logged, the calculators looked up), its finish, and its construction.

#include "lumen_tally/stats/nodes/stats_projection.hpp"
#include "lumen_tally/processor/replay_meta.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <type_traits>
#include <utility>

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/calculators/backboard.hpp"
#include "lumen_tally/stats/calculators/ball_zone.hpp"
#include "lumen_tally/stats/calculators/beaten_to_ball.hpp"
#include "lumen_tally/stats/calculators/boost.hpp"
#include "lumen_tally/stats/calculators/ceiling_shot.hpp"
#include "lumen_tally/stats/calculators/controlled_play.hpp"
#include "lumen_tally/stats/calculators/double_tap.hpp"
#include "lumen_tally/stats/calculators/fifty_fifty.hpp"
#include "lumen_tally/stats/calculators/kickoff.hpp"
#include "lumen_tally/stats/calculators/live_play.hpp"
#include "lumen_tally/stats/calculators/match_stats.hpp"
#include "lumen_tally/stats/calculators/bump.hpp"
#include "lumen_tally/stats/calculators/demo.hpp"
#include "lumen_tally/stats/calculators/dodge_reset.hpp"
#include "lumen_tally/stats/calculators/expected_goals.hpp"
#include "lumen_tally/stats/calculators/flick.hpp"
#include "lumen_tally/stats/calculators/possession.hpp"
#include "lumen_tally/stats/calculators/powerslide.hpp"
#include "lumen_tally/stats/calculators/rush.hpp"
#include "lumen_tally/stats/calculators/speed_flip.hpp"
#include "lumen_tally/stats/calculators/territorial_pressure.hpp"
#include "lumen_tally/stats/calculators/touch.hpp"
#include "lumen_tally/stats/calculators/ball_carry.hpp"
#include "lumen_tally/stats/calculators/center.hpp"
#include "lumen_tally/stats/calculators/half_flip.hpp"
#include "lumen_tally/stats/calculators/half_volley.hpp"
#include "lumen_tally/stats/calculators/one_timer.hpp"
#include "lumen_tally/stats/calculators/pass.hpp"
#include "lumen_tally/stats/calculators/wall_aerial.hpp"
#include "lumen_tally/stats/calculators/wall_aerial_shot.hpp"
#include "lumen_tally/stats/calculators/whiff.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/gameplay_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "lumen_tally/stats/nodes/mechanic_groups.hpp"
#include "lumen_tally/stats/nodes/module_stats.hpp"
#include "lumen_tally/stats/output/beaten_to_ball_module.hpp"
#include "lumen_tally/stats/output/expected_goals_module.hpp"
#include "lumen_tally/stats/output/fifty_fifty_module.hpp"
#include "lumen_tally/stats/output/flick_module.hpp"
#include "lumen_tally/stats/output/kickoff_module.hpp"
#include "lumen_tally/stats/output/positioning_module.hpp"
#include "lumen_tally/stats/output/reset_modules.hpp"
#include "lumen_tally/stats/output/rotation_module.hpp"
#include "lumen_tally/stats/output/touch_module.hpp"
#include "lumen_tally/stats/output/whiff_module.hpp"
#include "lumen_tally/stats/state_ids/half_flip_calculator.hpp"
#include "lumen_tally/stats/state_ids/movement_calculator.hpp"
#include "lumen_tally/stats/state_ids/powerslide_calculator.hpp"
#include "lumen_tally/stats/state_ids/speed_flip_calculator.hpp"
#include "lumen_tally/stats/state_ids/wavedash_calculator.hpp"

namespace lumen_tally {

namespace {

// The frame values every step reads.
struct FrameValues {
  std::uint64_t frame = 0;
  float time = 0.0f;
  float dt = 0.0f;
  bool live = false;
  LivePlayPhase phase = LivePlayPhase::Inactive;
  // Live, or the ball not hit yet (false or unknown): the speed-flip gate.
  bool kickoff_open = false;
};

// Step 1: the frame states.
bool read_frame_values(ProjectionLookups& in, FrameValues& values) {
  const FrameInfo* info = in.find<FrameInfo>();
  if (info == nullptr) return false;
  const PlayerFrameState* players = in.find<PlayerFrameState>();
  if (players == nullptr) return false;
  const LivePlayState* live_play = in.find<LivePlayState>();
  if (live_play == nullptr) return false;
  const GameplayState* gameplay = in.find<GameplayState>();
  if (gameplay == nullptr) return false;
  values.frame = info->frame_number;
  values.time = info->time;
  values.dt = info->dt;
  values.live = live_play->is_live_play;
  values.phase = live_play->phase;
  values.kickoff_open = values.live || gameplay->ball_has_been_hit != true;
  return true;
}

// The steps of the groups folded on the read (compute_folded_groups): each
// looks its calculator up and records it as the group's source; a run of
// them stops at the first missing one.
template <class Calculator>
bool find_folded_source(const Calculator*& source, ProjectionLookups& in) {
  source = in.find<Calculator>();
  return source != nullptr;
}
using S = ModuleStatsSources;
template <auto... kSources>
bool find_sources(ModuleStatsSources& sources, ProjectionLookups& in) {
  return (find_folded_source(sources.*kSources, in) && ...);
}

}  // namespace

// The evaluate's steps; the folded groups are left to the next read. A step
// returns false when a state it reads is missing: the evaluate stops there
// with the lookup's error.
Status evaluate_projection_steps(StatsProjectionNode& node, const AnalysisContext& context) {
  ProjectionLookups in(context, node.context_hints_);
  ModuleStatsSources& folded = node.rebuilds_.folded;
  FrameValues frame;
  const bool completed = [&] {
    if (!read_frame_values(in, frame)) return false;
    node.play_.record(
        {frame.frame, frame.time, frame.dt, frame.live, frame.kickoff_open, is_kickoff_touch_or_live(frame.phase)});
    folded.play = &node.play_;
    // The calculators whose records are folded on the read, in the order of
    // the dependency table.
    if (!find_sources<&S::match_stats, &S::backboard, &S::ceiling_shot, &S::wall_aerial, &S::wall_aerial_shot,
                      &S::double_tap, &S::one_timer, &S::pass, &S::fifty_fifty, &S::kickoff, &S::possession, &S::ball_half,
                      &S::ball_third, &S::pressure, &S::rotation, &S::rush, &S::touch, &S::whiff, &S::beaten_to_ball,
                      &S::wavedash, &S::speed_flip, &S::half_flip, &S::flick, &S::dodge_reset, &S::ball_carry,
                      &S::air_dribble, &S::boost, &S::bump, &S::half_volley, &S::movement, &S::positioning,
                      &S::powerslide, &S::demo, &S::center, &S::controlled_play>(folded, in)) {
      return false;
    }
    if (node.include_expected_goals_ && !find_folded_source(folded.expected_goals, in)) return false;
    const std::size_t place = node.play_.entries().size() - 1;
    if (frame.live) folded.live_time += frame.dt;
    if (folded.touch->events.size() != node.touch_events_) {
      node.touch_events_ = folded.touch->events.size();
      folded.touch_grown_at = place;
    }
    return true;
  }();
  node.rebuilds_.pending |= ProjectionRebuilds::kFoldedGroups;
  if (!completed) return fail(in.missing_error());
  return {};
}
// A failed evaluate leaves the members it rebuilt as an eager one would
// have: the steps reached are rebuilt now, from the sources they looked up.
Status evaluate_stats_projection(StatsProjectionNode& node, const AnalysisContext& context) {
  Status status = evaluate_projection_steps(node, context);
  if (!status || node.rebuild_on_evaluate_) node.settle_state();
  return status;
}

// The rebuilds in the order of their steps, each from the calculator its
// step looked up last; a member whose step was not reached keeps its value.
void StatsProjectionNode::settle_state() {
  const std::uint32_t pending = rebuilds_.pending;
  if (pending == 0) return;
  rebuilds_.pending = 0;
  if (pending & ProjectionRebuilds::kFoldedGroups) compute_folded_groups(state_, rebuilds_.folded);
}

std::vector<NodeDependency> StatsProjectionNode::dependencies() const {
  // The read folds the records from these states (module_stats.hpp).
  std::vector<NodeDependency> out = ProjectionReadStates::Inputs::dependencies();
  static_assert(ProjectionReadStates::index_of<ExpectedGoalsCalculator>() == ProjectionReadStates::size - 1,
                "expected goals is the optional input, listed last");
  if (!include_expected_goals_) out.pop_back();
  return out;
}

Status StatsProjectionNode::evaluate(const AnalysisContext& context) { return evaluate_stats_projection(*this, context); }

// The finishing pass evaluates the last frame again, so what the calculators
// closed in their own finish is folded in; the possession samples no span
// covered are then neutral time.
Status finish_stats_projection(StatsProjectionNode& node, const AnalysisContext& context) {
  // The final scoreboard is the game's own wherever the header has one; the
  // possession samples no span covered are neutral time.
  node.rebuilds_.folded.final_scoreboards = &node.header_scoreboards_;
  node.rebuilds_.folded.finished = true;
  return evaluate_stats_projection(node, context);
}

namespace {

std::optional<std::int32_t> header_int(const PlayerStatsMap& entry, std::string_view key) {
  const auto found = entry.find(key);
  if (found == entry.end()) return std::nullopt;
  if (const auto* value = std::get_if<trovine::prop::Int>(&found->second.variant())) return value->value;
  return std::nullopt;
}

}  // namespace

Status StatsProjectionNode::on_replay_meta(const ReplayMeta& meta) {
  header_scoreboards_.clear();
  for (const auto* team : {&meta.team_zero, &meta.team_one}) {
    for (const PlayerInfo& info : *team) {
      if (!info.stats) continue;
      const PlayerStatsMap& entry = *info.stats;
      header_scoreboards_.push_back({info.remote_id, team == &meta.team_zero,
                                     HeaderScoreboard{header_int(entry, "Score"), header_int(entry, "Goals"),
                                                      header_int(entry, "Assists"), header_int(entry, "Saves"),
                                                      header_int(entry, "Shots")}});
    }
  }
  return {};
}

Status StatsProjectionNode::finish(const AnalysisContext& context) { return finish_stats_projection(*this, context); }

StatsProjectionNode stats_projection_state_new() { return StatsProjectionNode{}; }

std::unique_ptr<AnalysisNode> stats_projection_node_new(bool include_expected_goals) {
  auto node = std::make_unique<StatsProjectionNode>();
  node->set_include_expected_goals(include_expected_goals);
  return node;
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<StatsProjectionState>() {
  return stats_projection_node_new(false);
}

}  // namespace lumen_tally
