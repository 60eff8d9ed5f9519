// The "play_log" node: the frame logged after the touch calculator has taken
// it, the header scoreboards kept from the metadata.

#include "stats/nodes/play_log.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "lumen_tally/processor/replay_meta.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/touch.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "stats/node_inputs.hpp"

namespace lumen_tally {

namespace {

using PlayLogInputs = NodeInputs<FrameInfo, GameplayState, LivePlayState, TouchCalculator>;

// Empty both when the key is absent and when its value is not an Int, so a reader can tell a
// missing count from a real 0.
std::optional<std::int32_t> play_log_header_int(const PlayerStatsMap& entry, std::string_view key) {
  const auto found = entry.find(key);
  if (found == entry.end()) return std::nullopt;
  if (const auto* value = std::get_if<trovine::prop::Int>(&found->second.variant())) return value->value;
  return std::nullopt;
}

class PlayLogNode final : public MemberStateNode<PlayLogState> {
 public:
  // The same alias declares the dependencies and reads them in evaluate, so the two lists cannot
  // drift apart.
  std::vector<NodeDependency> dependencies() const override { return PlayLogInputs::dependencies(); }

  Status on_replay_meta(const ReplayMeta& meta) override {
    // Later metadata replaces the earlier scoreboards instead of adding second entries for the
    // same players.
    state_.header_scoreboards.clear();
    for (const auto* team : {&meta.team_zero, &meta.team_one}) {
      for (const PlayerInfo& info : *team) {
        if (!info.stats) continue;
        const PlayerStatsMap& entry = *info.stats;
        // The loop runs over the addresses of the two teams, so comparing pointers tells which
        // team the player is on.
        state_.header_scoreboards.push_back(
            {info.remote_id, team == &meta.team_zero,
             HeaderScoreboard{play_log_header_int(entry, "Score"), play_log_header_int(entry, "Goals"),
                              play_log_header_int(entry, "Assists"), play_log_header_int(entry, "Saves"),
                              play_log_header_int(entry, "Shots")}});
      }
    }
    return {};
  }

  Status evaluate(const AnalysisContext& context) override {
    return PlayLogInputs::read(context, input_hints_,
                               [this](const FrameInfo& info, const GameplayState& gameplay, const LivePlayState& live,
                                      const TouchCalculator& touch) { log_frame(info, gameplay, live, touch); });
  }

  // The finishing pass logs the last frame again, so what the calculators
  // closed in their own finish counts.
  Status finish(const AnalysisContext& context) override {
    // Set before the frame is logged again, and it stays set whatever status evaluate returns.
    state_.finished = true;
    return evaluate(context);
  }

 private:
  void log_frame(const FrameInfo& info, const GameplayState& gameplay, const LivePlayState& live,
                 const TouchCalculator& touch) {
    const bool is_live = live.is_live_play;
    // Live, or the ball not hit yet (false or unknown): the speed-flip gate.
    const bool kickoff_open = is_live || gameplay.ball_has_been_hit != true;
    // False when the frame is already the last entry. If frame 120 with dt 0.04 is evaluated, then
    // finished, its entry is replaced but live_time gains 0.04 once.
    const bool new_frame = state_.play.record(
        {info.frame_number, info.time, info.dt, is_live, kickoff_open, is_kickoff_touch_or_live(live.phase)});
    // The finishing pass logs the last frame again: its step counts once.
    if (is_live && new_frame) state_.live_time += info.dt;
    // Must follow record, which guarantees an entry, so size() - 1 cannot wrap. If the list goes
    // from 3 to 5 events on the eleventh logged frame, touch_grown_at becomes 10.
    if (touch.events.size() != touch_events_) {
      touch_events_ = touch.events.size();
      state_.touch_grown_at = state_.play.entries().size() - 1;
    }
  }

  std::size_t touch_events_ = 0;  // the touch list's length at the last evaluate
};

}  // namespace

// Only the last entry is checked for a repeat, so frames must arrive in ascending order, which
// place_of's binary search also relies on.
bool PlayLog::record(const PlayLogEntry& entry) {
  if (!entries_.empty() && entries_.back().frame == entry.frame) {
    entries_.back() = entry;
    return false;
  }
  entries_.push_back(entry);
  return true;
}

// Finds the first entry past the frame and steps back one. With frames 10, 12 and 15 logged, 13
// gives place 1, 15 gives 2, and 9 gives none, as does an empty log.
std::optional<std::size_t> PlayLog::place_of(std::uint64_t frame) const noexcept {
  const auto after = std::upper_bound(entries_.begin(), entries_.end(), frame,
                                      [](std::uint64_t f, const PlayLogEntry& entry) { return f < entry.frame; });
  if (after == entries_.begin()) return std::nullopt;
  return static_cast<std::size_t>(after - entries_.begin() - 1);
}

std::unique_ptr<AnalysisNode> make_play_log_node() { return std::make_unique<PlayLogNode>(); }

// The factory that the catalogue's entry for PlayLogState points to.
template <>
std::unique_ptr<AnalysisNode> make_provider_node<PlayLogState>() {
  return make_play_log_node();
}

}  // namespace lumen_tally
