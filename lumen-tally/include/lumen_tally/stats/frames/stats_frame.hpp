#pragma once
// Stats frames: where a match stands at one frame. A frame holds the frame's
// clock and play-state values and, for every requested builtin stats module,
// that module's statistics at that frame, as the module records made from the
// graph's states then give them (module_stats.hpp; team, player and
// match-level records, never event lists or the timeline). A snapshot makes
// the records once, for all its modules.
//
// module_frame_stats_json turns one module name into its frame object; the
// name is matched against the builtin module names (module_list.hpp) and
// their aliases. Both operations only read the graph.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lumen_tally/error.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "lumen_tally/stats/module_list.hpp"

namespace lumen_tally {

using Json = nlohmann::json;

struct StatsFrame {
  std::uint64_t frame_number = 0;
  float time = 0.0f;
  float dt = 0.0f;
  std::optional<std::int32_t> seconds_remaining;
  // 53 in the countdown, 67 after a goal or in a replay; absent otherwise.
  std::optional<std::int32_t> game_state;
  std::optional<std::int32_t> game_state_time_remaining;
  std::optional<bool> ball_has_been_hit;
  // False and 0 when the graph has no live-play state.
  bool is_live_play = false;
  std::uint8_t live_play_phase = 0;
  // Module name -> frame object, in byte order of the names.
  std::map<std::string, Json, std::less<>> modules;
};


// The form of a vocabulary name (exact bytes, case-sensitive), or nothing.
std::optional<ModuleFrameForm> module_frame_form(std::string_view module_name) noexcept;

// Every accepted name, grouped by length as they are compared.
std::span<const std::string_view> module_frame_names() noexcept;

// One stats frame of the requested modules, in request order; "ball_carry"
// brings "air_dribble" with it. The first failing module ends the snapshot.
// Fails when the graph has no FrameInfo or GameplayState.
Result<StatsFrame> snapshot_stats_frame(std::span<const std::string_view> module_names, const AnalysisGraph& graph);

// The snapshot's checks without its values: the same first failure as
// snapshot_stats_frame (the frame states, then per module its name and, for
// a module with records, the play log and the builder it needs), and success
// where it succeeds,
// since a module's builder, once found, only writes members of the objects it
// makes. For a caller that needs to know the frame can be taken, not the frame.
Status check_stats_frame(std::span<const std::string_view> module_names, const AnalysisGraph& graph);

// The frame as one JSON object: its fields under their own names (absent
// optional values as null, f32 widened exactly) and "modules".
Json stats_frame_to_json(const StatsFrame& frame);

// The module's frame object, a new value. Names outside the vocabulary fail
// with UnknownStatsModuleName; the Empty form needs no state; every other
// module fails with the missing-state error of a module when the graph has
// no play log (it has taken no frame to make records from) or the module no
// frame builder.
Result<Json> module_frame_stats_json(std::string_view module_name, const AnalysisGraph& graph);

}  // namespace lumen_tally
