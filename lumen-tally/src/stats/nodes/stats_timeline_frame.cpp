#include "lumen_tally/stats/nodes/stats_timeline_frame.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/calculators/live_play.hpp"
#include "lumen_tally/stats/nodes/stats_projection.hpp"

namespace lumen_tally {

namespace {

class StatsTimelineFrameNode final : public MemberStateNode<StatsTimelineFrameState> {
 public:
  Status on_replay_meta(const ReplayMeta& meta) override {
    replay_meta_ = meta;
    return {};
  }

  std::vector<NodeDependency> dependencies() const override {
    return {dependency_on<FrameInfo>(), dependency_on<GameplayState>(), dependency_on<LivePlayState>(),
            dependency_on<StatsProjectionState>()};
  }

  Status evaluate(const AnalysisContext& context) override { return build(context); }
  Status finish(const AnalysisContext& context) override { return build(context); }

 private:
  // Every lookup comes first; the snapshot is then refilled in place (its
  // records assigned, their storage kept), so a failed build leaves the
  // previous snapshot whole.
  Status build(const AnalysisContext& context) {
    if (!replay_meta_) {
      return fail(error_kind::CallbackError{"missing ReplayMeta state while building timeline frame"});
    }
    Result<const FrameInfo*> info = get_state_frame_info(context);
    if (!info) return fail(std::move(info.error()));
    Result<const GameplayState*> gameplay = get_state_gameplay_state(context);
    if (!gameplay) return fail(std::move(gameplay.error()));
    Result<const LivePlayState*> live = get_state_live_play_state(context);
    if (!live) return fail(std::move(live.error()));
    Result<const StatsProjectionState*> projection = get_state_stats_projection_state(context);
    if (!projection) return fail(std::move(projection.error()));

    StatsTimelineFrame& next = state_.frame ? *state_.frame : state_.frame.emplace();
    next.frame_info = **info;
    next.game_state_phase = (*gameplay)->game_state;
    next.game_state_time_remaining = (*gameplay)->game_state_time_remaining;
    next.ball_has_been_hit = (*gameplay)->ball_has_been_hit;
    next.live_play = (*live)->is_live_play;
    next.live_play_phase = static_cast<std::uint8_t>((*live)->phase);
    const CoreTeams& core = core_teams(**projection);
    fill_timeline_team_frame(next.team_zero, **projection, true, core.team_zero, team_zero_memos_);
    fill_timeline_team_frame(next.team_one, **projection, false, core.team_one, team_one_memos_);
    records_.fill(next.players, **projection, *replay_meta_);
    return {};
  }

  // Both teams' core records. The sums are a function of the projection's
  // two core maps alone, so they are summed again only when the projection
  // counts a change of those maps (or is another state).
  struct CoreTeams {
    const StatsProjectionState* projection = nullptr;
    std::uint64_t changes = 0;
    CoreTeamStats team_zero;
    CoreTeamStats team_one;
  };
  const CoreTeams& core_teams(const StatsProjectionState& projection) {
    if (core_.projection != &projection || core_.changes != projection.core_changes) {
      core_.team_zero = core_team_stats_from_players(projection.core_players, projection.player_teams, true);
      core_.team_one = core_team_stats_from_players(projection.core_players, projection.player_teams, false);
      core_.projection = &projection;
      core_.changes = projection.core_changes;
    }
    return core_;
  }

  std::optional<ReplayMeta> replay_meta_;
  TimelineRecordCache records_;
  CoreTeams core_;
  // The layouts of the snapshot's team records' relabelled lists.
  TimelineTeamMemos team_zero_memos_;
  TimelineTeamMemos team_one_memos_;
};

}  // namespace

std::unique_ptr<AnalysisNode> make_stats_timeline_frame_node() { return std::make_unique<StatsTimelineFrameNode>(); }

template <>
std::unique_ptr<AnalysisNode> make_provider_node<StatsTimelineFrameState>() {
  return make_stats_timeline_frame_node();
}

}  // namespace lumen_tally
