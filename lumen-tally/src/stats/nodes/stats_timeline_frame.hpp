#pragma once
// The "stats_timeline_frame" root node: after the calculators and the play
// log have taken a frame, it takes the frame's clock and game-state values,
// both team records and every player record (timeline_frame.hpp) and keeps
// that snapshot as its state, replacing the previous one. finish builds it
// once more from the final states. A failed build leaves the previous
// snapshot. The state is settled on read (analysis_node.hpp): the evaluate
// takes the frame's values and looks the records' sources up, and the
// records are made from them (module_stats.hpp) when the state is first read
// after it, so a frame nobody reads folds nothing.
//
// It needs the replay metadata (on_replay_meta) before its first build:
// without it, evaluate fails with "missing ReplayMeta state while building
// timeline frame".

#include <memory>

#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/nodes/timeline_frame.hpp"

namespace lumen_tally {

// A new node with no metadata and no snapshot, depending on the
// expected-goals calculator when asked to (its records are folded whenever
// the graph holds it). make_provider_node<StatsTimelineFrameState>() is
// make_stats_timeline_frame_node(false).
std::unique_ptr<AnalysisNode> make_stats_timeline_frame_node(bool include_expected_goals);

}  // namespace lumen_tally
