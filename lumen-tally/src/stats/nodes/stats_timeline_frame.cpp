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
  // Builds into the spare snapshot, whose storage is the one of the snapshot
  // before the current one, and swaps it in only when every step succeeded.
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

    StatsTimelineFrame& next = spare_;
    next.frame_info = **info;
    next.game_state_phase = (*gameplay)->game_state;
    next.game_state_time_remaining = (*gameplay)->game_state_time_remaining;
    next.ball_has_been_hit = (*gameplay)->ball_has_been_hit;
    next.live_play = (*live)->is_live_play;
    next.live_play_phase = static_cast<std::uint8_t>((*live)->phase);
    const CoreTeams& core = core_teams(**projection);
    fill_timeline_team_frame(next.team_zero, **projection, true, core.team_zero);
    fill_timeline_team_frame(next.team_one, **projection, false, core.team_one);
    fill_timeline_player_frames(next.players, **projection, *replay_meta_);

    if (state_.frame) {
      std::swap(*state_.frame, spare_);
    } else {
      state_.frame = std::move(spare_);
      spare_ = StatsTimelineFrame{};
    }
    return {};
  }

  // Both teams' core records and the core maps they were summed from. The
  // sums are a function of the two maps alone and the maps change only with
  // the scoreboard, so they are summed again only when the maps differ from
  // the ones of the previous build.
  struct CoreTeams {
    PlayerMap<CorePlayerStats> players;
    PlayerMap<bool> player_teams;
    CoreTeamStats team_zero;
    CoreTeamStats team_one;
    bool valid = false;
  };
  const CoreTeams& core_teams(const StatsProjectionState& projection) {
    if (!core_.valid || core_.players != projection.core_players || core_.player_teams != projection.player_teams) {
      core_.team_zero = core_team_stats_from_players(projection.core_players, projection.player_teams, true);
      core_.team_one = core_team_stats_from_players(projection.core_players, projection.player_teams, false);
      core_.players = projection.core_players;
      core_.player_teams = projection.player_teams;
      core_.valid = true;
    }
    return core_;
  }

  std::optional<ReplayMeta> replay_meta_;
  StatsTimelineFrame spare_;
  CoreTeams core_;
};

}  // namespace

std::unique_ptr<AnalysisNode> make_stats_timeline_frame_node() { return std::make_unique<StatsTimelineFrameNode>(); }

template <>
std::unique_ptr<AnalysisNode> make_provider_node<StatsTimelineFrameState>() {
  return make_stats_timeline_frame_node();
}

}  // namespace lumen_tally
