#include "stats/nodes/stats_timeline_frame.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/core_scoreboard.hpp"
#include "stats/calculators/live_play.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "stats/node_inputs.hpp"
#include "lumen_tally/stats/calculators/expected_goals.hpp"
#include "stats/nodes/module_stats.hpp"

namespace lumen_tally {

namespace {

class StatsTimelineFrameNode final : public MemberStateNode<StatsTimelineFrameState> {
  // The frame's own values; the records' sources are depended on after them.
  using Inputs = NodeInputs<FrameInfo, GameplayState, LivePlayState>;

 public:
  explicit StatsTimelineFrameNode(bool include_expected_goals) : include_expected_goals_(include_expected_goals) {
    settle_state_on_read();
  }

  Status on_replay_meta(const ReplayMeta& meta) override {
    replay_meta_ = meta;
    return {};
  }

  std::vector<NodeDependency> dependencies() const override {
    std::vector<NodeDependency> dependencies = Inputs::dependencies();
    for (const NodeDependency& source : module_stats_dependencies()) dependencies.push_back(source);
    if (include_expected_goals_) dependencies.push_back(dependency_on<ExpectedGoalsCalculator>());
    return dependencies;
  }

  Status evaluate(const AnalysisContext& context) override { return build(context); }
  Status finish(const AnalysisContext& context) override { return build(context); }

 private:
  // Every lookup comes first; the frame's own values are then taken and the
  // records, made from their sources as they stand, are left to the first
  // read of the state (settle_state). Nothing reads the snapshot during a run, so most
  // frames' records are never built. A failed build first settles the
  // pending one, so the state keeps the previous snapshot whole.
  Status build(const AnalysisContext& context) {
    if (!replay_meta_) {
      return fail_settled(error_kind::CallbackError{"missing ReplayMeta state while building timeline frame"});
    }
    Result<Inputs::Values> inputs = Inputs::read(context, input_hints_);
    if (!inputs) return fail_settled(std::move(inputs.error()));
    const auto& [info, gameplay, live] = *inputs;
    // The previous snapshot's records may still be pending: they would be
    // built from the sources as they are now, which is what this build
    // takes too, so they are simply replaced.
    StatsTimelineFrame& next = state_.frame ? *state_.frame : state_.frame.emplace();
    next.frame_info = info;
    next.game_state_phase = gameplay.game_state;
    next.game_state_time_remaining = gameplay.game_state_time_remaining;
    next.ball_has_been_hit = gameplay.ball_has_been_hit;
    next.live_play = live.is_live_play;
    next.live_play_phase = static_cast<std::uint8_t>(live.phase);
    find_sources(context);
    pending_ = true;
    return {};
  }

  // A node's state stays where it is for the node's life, so the sources are
  // looked up again only in another context, after the context's table moved
  // (its generation), or while one of them is missing: some forty lookups a
  // frame, most of them cache misses, for a state nothing may read.
  void find_sources(const AnalysisContext& context) {
    const std::size_t all = kModuleStatsSources + (include_expected_goals_ ? 1 : 0);
    if (&context == sources_context_ && context.generation() == sources_generation_ && sources_.found >= all) return;
    sources_ = module_stats_sources(context);
    sources_context_ = &context;
    sources_generation_ = context.generation();
  }

  template <class Error>
  Status fail_settled(Error&& error) {
    settle_state();
    return fail(std::forward<Error>(error));
  }

  // The records of the last build, from the sources it looked up.
  void settle_state() override {
    if (!pending_) return;
    pending_ = false;
    compute_folded_groups(records_, sources_);
    StatsTimelineFrame& next = *state_.frame;
    for (const bool team_zero : {true, false}) {
      fill_timeline_team_frame(team_zero ? next.team_zero : next.team_one, records_, team_zero,
                               core_team_stats_from_players(records_.core_players, records_.player_teams, team_zero));
    }
    fill_timeline_player_frames(next.players, records_, *replay_meta_);
  }

  bool include_expected_goals_;
  std::optional<ReplayMeta> replay_meta_;
  // The snapshot's records wait for a read; what the settle builds them from,
  // and the records it built last (their storage kept).
  bool pending_ = false;
  ModuleStatsSources sources_;
  const AnalysisContext* sources_context_ = nullptr;
  std::uint64_t sources_generation_ = 0;
  ModuleRecords records_;
};

}  // namespace

std::unique_ptr<AnalysisNode> make_stats_timeline_frame_node(bool include_expected_goals) {
  return std::make_unique<StatsTimelineFrameNode>(include_expected_goals);
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<StatsTimelineFrameState>() {
  return make_stats_timeline_frame_node(false);
}

}  // namespace lumen_tally
