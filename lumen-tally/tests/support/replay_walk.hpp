#pragma once
// Real replays in tests: the corpus files, a full decode, and the collection
// run's per-frame sequence that turns a bootstrapped processor's frames into
// FrameInputs.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lumen_tally/processor/frame_processor.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "lumen_tally/stats/frame_input.hpp"
#include "trovine/replay.hpp"

namespace lumen_tally::testing {

// The .replay files of the folder, sorted; none when it does not exist.
std::vector<std::filesystem::path> replay_files(const std::filesystem::path& dir);

// The replay with its network frames decoded, or nothing with the reason.
std::optional<trovine::ParsedReplay> decode_replay(const std::filesystem::path& path, std::string& why);

// Called for every frame that has a time; returning false stops the walk.
using FrameInputVisit = std::function<bool(std::size_t frame, const FrameInput& input, const FrameProcessor& processor)>;

// For every frame: the processor's steps, then (for a frame with a time) the
// demolition pairs, the events added since the previous frame and the frame's
// input, handed to `visit`. Stops at the first failing step.
Status walk_frame_inputs(const trovine::ParsedReplay& replay, FrameProcessor& processor, const FrameInputVisit& visit);

// What a frame input's roster generation stands for, read without the
// builder: the processor's listed players (team zero's, then team one's), the
// ids of the input's players and the control map's keys in the map's walk
// order. The generation must move exactly when one of them does.
struct RosterLists {
  std::vector<trovine::PlayerId> listed;
  std::vector<trovine::PlayerId> placed;
  std::vector<trovine::PlayerId> control_keys;
  friend bool operator==(const RosterLists&, const RosterLists&) = default;
};
RosterLists roster_lists(const FrameProcessor& processor, const FrameInput& input);

// The graph's state of that type, or null.
template <class State>
const State* published_state(const AnalysisGraph& graph) {
  const std::optional<StateRef> ref = graph.find_state(state_type_id_v<State>);
  return ref ? ref->as<State>() : nullptr;
}

}  // namespace lumen_tally::testing
