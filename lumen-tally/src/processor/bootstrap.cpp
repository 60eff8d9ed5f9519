#include "processor/bootstrap.hpp"

namespace lumen_tally {

void reset_processor(FrameProcessor& p) {
  p.actor_state = new_actor_state(p.actor_state.watched);
  p.ball_actor_id.reset();
  p.deleted_actor_ids.clear();
  p.kickoff_phase = false;
  // The event lists and per-frame memory of the later steps.
  p.boost_pad_events.clear();
  p.current_frame_boost_pad_events.clear();
  p.boost_pickup_last_times.clear();
  p.boost_pad_positions = {};
  p.boost_pad_indices = {};
  p.touch_events.clear();
  p.current_frame_touch_events.clear();
  p.weld_holder.reset();
  p.dodge_refresh_events.clear();
  p.current_frame_dodge_refresh_events.clear();
  p.dodge_refresh_counters = {};
  p.camera_states = {};
  p.camera_state_events.clear();
  p.goal_events.clear();
  p.current_frame_goal_events.clear();
  p.last_goal_signal.reset();
  p.goal_signals = GoalSignalState{};
  p.player_stat_events.clear();
  p.current_frame_player_stat_events.clear();
  p.player_stat_counters = {};
  p.demolition_events.clear();
  p.known_demolitions.clear();
  p.recorded_demolishes.clear();
  p.demolition_state_frames = {};
  p.demolition_step = DemolitionStepMemory{};
  ++p.demolish_payload_changes;
  // The run walks the stints again from the first frame.
  p.earlier_stint_counters = {};
  for (auto& [actor, identity] : p.player_info_identities) identity.counters_banked = false;
}

Result<FrameProcessor> bootstrap_processor(const ParsedReplay& replay) {
  FrameProcessor processor(replay);
  if (!replay.network_frames) return fail(error_kind::NoNetworkFrames{});

  // Walk frames 0 to kBootstrapLastFrame; a shorter stream to its end.
  const trovine::FrameVector<trovine::ReplayFrame>& frames = replay.network_frames->frames;
  for (std::uint64_t i = 0; i < frames.size() && i <= kBootstrapLastFrame; ++i) {
    if (Status s = process_frame(processor, frames[static_cast<std::size_t>(i)], i); !s) {
      return fail(std::move(s).error());
    }
  }

  // Rebuild both team lists from every bound player whose team resolves now;
  // a player whose team does not resolve is left out (the per-frame step
  // places it later), then order each list by debug text.
  std::vector<PlayerId> team_zero;
  std::vector<PlayerId> team_one;
  for (const auto& [player, actor] : processor.player_to_actor_id) {
    Result<bool> is_team_zero = processor.get_player_is_team_0(player);
    if (!is_team_zero) continue;
    (*is_team_zero ? team_zero : team_one).push_back(player);
  }
  sort_player_ids_by_debug_text(team_zero);
  sort_player_ids_by_debug_text(team_one);
  processor.team_zero_players = std::move(team_zero);
  processor.team_one_players = std::move(team_one);

  reset_processor(processor);
  return processor;
}

}  // namespace lumen_tally
