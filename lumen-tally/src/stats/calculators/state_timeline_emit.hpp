#pragma once
// The match timeline's view of a state timeline: one range event per span,
// players in player order, each player's closed spans (finalized) in closing
// order before its open one (confirmed): the order of ordered_state_events.
// The span's record type names its payload variant through
// TimelinePayloadKindOf.
//
// The spans are put in that order by a stable counting sort over the
// players' places rather than by comparing the ids of every pair of spans:
// a stream holds thousands of spans of a handful of players.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "lumen_tally/stats/calculators/player_slots.hpp"
#include "lumen_tally/stats/calculators/player_state_timeline.hpp"
#include "lumen_tally/stats/timeline_event.hpp"

namespace lumen_tally {

namespace calculators_detail {

// The players met in the spans of one or more streams, each with its place
// in player order: players whose ids order neither way share a place.
class PlayerClasses {
 public:
  // The player's class, found from the one met last (a stream lists one
  // player's spans in runs).
  std::uint32_t class_of(const trovine::PlayerId& player) {
    const std::size_t n = ids_.size();
    for (std::size_t k = 0; k < n; ++k) {
      std::size_t i = last_ + k;
      if (i >= n) i -= n;
      if (calculators_detail::same_player_id(ids_[i], player)) {
        last_ = i;
        return static_cast<std::uint32_t>(i);
      }
    }
    ids_.push_back(player);
    ranked_ = false;
    last_ = n;
    return static_cast<std::uint32_t>(n);
  }
  // The class's place in player order (valid until a new player is met).
  std::uint32_t place(std::uint32_t id) {
    if (!ranked_) rank();
    return places_[id];
  }
  std::uint32_t place_count() {
    if (!ranked_) rank();
    return place_count_;
  }

 private:
  void rank() {
    const std::vector<std::uint32_t> order = player_order(ids_);
    places_.assign(ids_.size(), 0);
    place_count_ = 0;
    for (std::size_t r = 0; r < order.size(); ++r) {
      if (r > 0 && trovine::player_id_less(ids_[order[r - 1]], ids_[order[r]])) ++place_count_;
      places_[order[r]] = place_count_;
    }
    if (!order.empty()) ++place_count_;
    ranked_ = true;
  }

  std::vector<trovine::PlayerId> ids_;
  std::vector<std::uint32_t> places_;
  std::uint32_t place_count_ = 0;
  std::size_t last_ = 0;
  bool ranked_ = true;
};

}  // namespace calculators_detail

// The timeline's events under `kind`. `classes` may be shared by the streams
// of one node, so that each player's place is worked out once.
template <class State>
void emit_state_events(const PlayerStateTimeline<State>& timeline, TimelineEventBuffer& buffer, std::string_view kind,
                       calculators_detail::PlayerClasses& classes) {
  using Event = PlayerStateEvent<State>;
  std::vector<const Event*> still_open;
  still_open.reserve(timeline.open.size());
  for (const auto& [player, span] : timeline.open) still_open.push_back(&span);
  stable_sort_by_player(still_open, [](const Event* e) -> const trovine::PlayerId& { return e->player; });
  const std::size_t closed = timeline.finished.size();
  const auto span_at = [&](std::size_t i) -> const Event& {
    return i < closed ? timeline.finished[i] : *still_open[i - closed];
  };
  const std::size_t count = closed + still_open.size();
  std::vector<std::uint32_t> class_of_item(count);
  for (std::size_t i = 0; i < count; ++i) class_of_item[i] = classes.class_of(span_at(i).player);
  std::vector<std::size_t> start(static_cast<std::size_t>(classes.place_count()) + 1, 0);
  for (std::size_t i = 0; i < count; ++i) ++start[classes.place(class_of_item[i]) + 1];
  for (std::size_t p = 1; p < start.size(); ++p) start[p] += start[p - 1];
  std::vector<std::uint32_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[start[classes.place(class_of_item[i])]++] = static_cast<std::uint32_t>(i);
  for (const std::uint32_t i : order) {
    const Event& span = span_at(i);
    buffer.push_timeline_event(kind, span.frame, i < closed ? TimelineEventStatus::Finalized : TimelineEventStatus::Confirmed,
                               TimelineRange{span.time, span.end_time, span.frame, span.end_frame},
                               TimelineEventPayload::of(span), span.player, std::nullopt, span.is_team_0,
                               span.player_position, std::nullopt, std::nullopt);
  }
}

template <class State>
void emit_state_events(const PlayerStateTimeline<State>& timeline, TimelineEventBuffer& buffer, std::string_view kind) {
  calculators_detail::PlayerClasses classes;
  emit_state_events(timeline, buffer, kind, classes);
}

}  // namespace lumen_tally
