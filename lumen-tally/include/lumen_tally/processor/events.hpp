#pragma once
// JSON forms of the processor's event records and the events document of a
// whole replay: the processor is bootstrapped, every frame is processed, and
// the replay metadata, the goal, player-stat and demolition records and the
// numbers of boost pad events and touch records are written as one object.
// Records are objects keyed by their field names, player ids in the replay
// JSON form, enumerations by variant name; the ball-flight details of shots
// are left out.

#include "lumen_tally/error.hpp"
#include "lumen_tally/processor/boost_pads.hpp"
#include "lumen_tally/processor/frame_processor.hpp"
#include "lumen_tally/processor/demolitions.hpp"
#include "lumen_tally/processor/goals.hpp"
#include "lumen_tally/processor/match_counters.hpp"
#include "lumen_tally/processor/replay_meta.hpp"
#include "trovine/json.hpp"
#include "trovine/replay.hpp"

namespace lumen_tally {

trovine::Json vector_to_json(const trovine::Vector3f& v);
trovine::Json goal_event_to_json(const GoalEvent& event);
trovine::Json player_stat_event_to_json(const PlayerStatEvent& event);
trovine::Json demolition_record_to_json(const DemolitionRecord& record);
trovine::Json boost_pad_event_to_json(const BoostPadEvent& event);

// {"replay_meta", "goals", "player_stat_events", "demolitions",
//  "boost_pad_events" (count), "touch_records" (count)} of a processor that
// has processed every frame, with the metadata built after its start-up.
trovine::Json events_document(const ReplayMeta& meta, const FrameProcessor& processor);

// Bootstraps a processor over the replay, processes every frame from 0 in
// order and returns it; the first error of any step ends the walk. When
// `meta` is given it receives the replay metadata as the collection run keeps
// it: built after the first frame and rebuilt whenever the team lists change.
Result<FrameProcessor> process_replay(const trovine::ParsedReplay& replay, ReplayMeta* meta = nullptr);

// process_replay, then events_document.
Result<trovine::Json> replay_events_json(const trovine::ParsedReplay& replay);

}  // namespace lumen_tally
