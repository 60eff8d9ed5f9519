#pragma once
// The match timeline's view of a state timeline: one range event per span,
// players in player order, each player's closed spans (finalized) before its
// open one (confirmed). The span's record type names its payload variant
// through TimelinePayloadKindOf.

#include <optional>
#include <string_view>

#include "lumen_tally/stats/calculators/player_state_timeline.hpp"
#include "lumen_tally/stats/timeline_event.hpp"

namespace lumen_tally {

template <class State>
void emit_state_events(const PlayerStateTimeline<State>& timeline, TimelineEventBuffer& buffer, std::string_view kind) {
  for (const OrderedStateEvent<State>& item : timeline.ordered_state_events()) {
    const PlayerStateEvent<State>& span = *item.event;
    buffer.push_timeline_event(kind, span.frame,
                               item.finalized ? TimelineEventStatus::Finalized : TimelineEventStatus::Confirmed,
                               TimelineRange{span.time, span.end_time, span.frame, span.end_frame},
                               TimelineEventPayload::of(span), span.player, std::nullopt, span.is_team_0,
                               span.player_position, std::nullopt, std::nullopt);
  }
}

}  // namespace lumen_tally
