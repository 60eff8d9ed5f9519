#pragma once
// FrameEventsState: the discrete happenings of one frame, as the analysis
// reads them. The collection run hands them over in the frame's FrameInput;
// the "frame_events_state" node publishes a copy so that calculators depend on
// them like on any other state.
//
// The records are the processor's own records (each list keeps the
// processor's order); the names below are how the analysis calls them:
//   DemolishRecord     = DemolitionRecord   (demolitions.hpp)
//   BoostPadRecord     = BoostPadEvent      (boost_pads.hpp)
//   TouchRecord                             (touch_record.hpp)
//   DodgeRefreshRecord = DodgeRefreshEvent  (dodge_refresh.hpp)
//   PlayerStatEvent                         (match_counters.hpp)
//   GoalRecord         = GoalEvent          (goals.hpp)

#include <cstddef>
#include <span>
#include <vector>

#include "lumen_tally/processor/boost_pads.hpp"
#include "lumen_tally/processor/demolitions.hpp"
#include "lumen_tally/processor/dodge_refresh.hpp"
#include "lumen_tally/processor/goals.hpp"
#include "lumen_tally/processor/match_counters.hpp"
#include "lumen_tally/processor/touch_record.hpp"
#include "lumen_tally/stats/state_ids/frame_events_state.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

class FrameInputSource;

using DemolishRecord = DemolitionRecord;
using BoostPadRecord = BoostPadEvent;
using DodgeRefreshRecord = DodgeRefreshEvent;
using GoalRecord = GoalEvent;

// A car whose replicated demolition payload is set at this frame, resolved to
// the players of the two cars. Listed at every frame while the payload stays
// on the car.
struct DemolishPair {
  trovine::PlayerId attacker;
  trovine::PlayerId victim;
  friend bool operator==(const DemolishPair&, const DemolishPair&) = default;
};
using DemolitionPair = DemolishPair;

struct FrameEventsState {
  // Recomputed every frame from the cars' current demolition payloads.
  std::vector<DemolishPair> demolish_pairs;
  // The rest hold the records that the processor added since the previous
  // evaluated frame; apart from demolish_pairs a record is listed in exactly
  // one frame.
  std::vector<DemolishRecord> demolishes;
  std::vector<BoostPadRecord> boost_pad_events;
  // Ball hits as the game replicates them: frame, time and team only.
  std::vector<TouchRecord> touches;
  std::vector<DodgeRefreshRecord> dodge_refreshes;
  std::vector<PlayerStatEvent> player_stat_events;
  std::vector<GoalRecord> goals;
  // The replay's object table has "TAGame.Car_TA:DodgesRefreshedCounter"
  // (the same on every frame of a replay).
  bool dodge_refresh_counter_available = false;
  friend bool operator==(const FrameEventsState&, const FrameEventsState&) = default;
};

// How many records of each kind the collection run has already handed over.
// The processor's lists only grow during a walk, so the records after these
// counts are exactly those added since the previous frame.
struct FrameEventsCursor {
  std::size_t demolishes = 0;
  std::size_t boost_pad_events = 0;
  std::size_t touches = 0;
  std::size_t dodge_refreshes = 0;
  std::size_t player_stat_events = 0;
  std::size_t goals = 0;
  // The cars' payloads as last read, under the source's mark then: read
  // again only once the mark moves.
  std::optional<DemolishPayloadMark> demolishes_mark;
  std::vector<DemolishInfo> active_demolishes;
};

// The frame's events: the given demolition pairs, the records of every kind
// added since the cursor's counts (which it then advances to the lists' ends)
// and the counter flag.
FrameEventsState collect_frame_events(const FrameInputSource& source, FrameEventsCursor& cursor,
                                      std::vector<DemolishPair> demolish_pairs);
// The same into the previous frame's lists (their storage reused), the
// demolition pairs included.
void collect_frame_events_into(FrameEventsState& events, const FrameInputSource& source, FrameEventsCursor& cursor);

}  // namespace lumen_tally
