#pragma once
// Player state timelines: a player's live-play time as spans of one state in
// one stream (positioning keeps seven streams, rotation one). A timeline
// holds the closed spans in closing order and each player's open span; a
// span is extended while the player's state stays the same and displaced by
// a span of the new state when it changes.
//
// Readers take a stream as the closed spans in closing order followed by the
// open spans in player order (merged_state_events); the match timeline
// orders every span by player (ordered_state_events).
//
// Also here: the sticky closest-to-ball holder both calculators keep, and
// the player order cache their per-frame passes use.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

// One span of one player in one state. `duration` is the sum of the pieces
// recorded into it, not end_time − time.
template <class State>
struct PlayerStateEvent {
  float time = 0.0f;
  std::uint64_t frame = 0;
  float end_time = 0.0f;
  std::uint64_t end_frame = 0;
  float duration = 0.0f;
  trovine::PlayerId player;
  std::optional<trovine::Vector3f> player_position;
  bool is_team_0 = false;
  State state{};
  friend bool operator==(const PlayerStateEvent&, const PlayerStateEvent&) = default;
};

// A span as the match timeline lists it: finalized when it is closed.
template <class State>
struct OrderedStateEvent {
  const PlayerStateEvent<State>* event = nullptr;
  bool finalized = false;
};

// Stable sort of the items by player (debug text of the id, bytewise, a
// prefix first): insertion up to 20 items, merge sort above.
template <class T, class IdOf>
void stable_sort_by_player(std::vector<T>& items, IdOf id_of) {
  if (items.size() < 2) return;
  const auto less = [&](const T& a, const T& b) { return trovine::player_id_less(id_of(a), id_of(b)); };
  if (items.size() <= 20) {
    for (std::size_t i = 1; i < items.size(); ++i) {
      for (std::size_t j = i; j > 0 && less(items[j], items[j - 1]); --j) std::swap(items[j], items[j - 1]);
    }
    return;
  }
  std::stable_sort(items.begin(), items.end(), less);
}

template <class State>
class PlayerStateTimeline {
 public:
  using Event = PlayerStateEvent<State>;

  // Closed spans in closing order; append only.
  std::vector<Event> finished;
  // Each player's open span; its iteration order carries no meaning.
  PlayerMap<Event> open;

  // The player was in `state` from start_time to end_time, a piece of
  // `length` seconds of the frame `frame_number`: extends the player's open
  // span when its state is the same, else opens a new span and closes the
  // old one as it stood.
  void record_state(const trovine::PlayerId& player, const State& state, float start_time, float end_time,
                    std::uint64_t frame_number, float length, const std::optional<trovine::Vector3f>& position,
                    bool is_team_0) {
    hints_.forget();
    auto found = open.find(player);
    if (found != open.end()) {
      continue_span(found->second, player, state, start_time, end_time, frame_number, length, position, is_team_0);
      return;
    }
    open.emplace(player,
                 Event{start_time, frame_number, end_time, frame_number, length, player, position, is_team_0, state});
  }

  // Closes the player's open span, when there is one.
  void close_state(const trovine::PlayerId& player) {
    hints_.forget();
    auto found = open.find(player);
    if (found == open.end()) return;
    finished.push_back(std::move(found->second));
    open.erase(found);
  }

  // The same for a caller that numbers its players by slot (one slot per
  // player for the whole match, the same numbering on every call): the
  // player's open span is remembered by slot, so that a steady stream costs
  // no map lookup, and extending it is done in line.
  void record_state(std::uint32_t slot, const trovine::PlayerId& player, const State& state, float start_time,
                    float end_time, std::uint64_t frame_number, float length,
                    const std::optional<trovine::Vector3f>& position, bool is_team_0) {
    if (Event* span = hints_.span_of(slot); span != nullptr && span->state == state) [[likely]] {
      extend_span(*span, end_time, frame_number, length, position);
      return;
    }
    record_state_by_hint(slot, player, state, start_time, end_time, frame_number, length, position, is_team_0);
  }

  void close_state(std::uint32_t slot, const trovine::PlayerId& player) {
    if (hints_.known_closed(slot)) return;
    SlotHint& hint = hints_.at(slot);
    hint = SlotHint{true, nullptr};
    auto found = open.find(player);
    if (found == open.end()) return;
    finished.push_back(std::move(found->second));
    open.erase(found);
  }

  // Closes every open span, appended in player order, unchanged. Every
  // slot is then known to hold none.
  void close_all_states() {
    if (open.empty()) {
      hints_.all_closed();
      return;
    }
    const std::size_t first = finished.size();
    for (auto& [player, span] : open) finished.push_back(std::move(span));
    open.clear();
    hints_.all_closed();
    std::vector<Event> closed(std::make_move_iterator(finished.begin() + static_cast<std::ptrdiff_t>(first)),
                              std::make_move_iterator(finished.end()));
    finished.resize(first);
    stable_sort_by_player(closed, [](const Event& e) -> const trovine::PlayerId& { return e.player; });
    for (Event& span : closed) finished.push_back(std::move(span));
  }

  // Copies of the open spans in player order.
  std::vector<Event> open_in_player_order() const {
    std::vector<Event> spans;
    spans.reserve(open.size());
    for (const auto& [player, span] : open) spans.push_back(span);
    stable_sort_by_player(spans, [](const Event& e) -> const trovine::PlayerId& { return e.player; });
    return spans;
  }

  // The stream as its readers take it: every closed span in closing order,
  // then the open spans in player order.
  std::vector<Event> merged_state_events() const {
    std::vector<Event> spans;
    spans.reserve(finished.size() + open.size());
    spans.insert(spans.end(), finished.begin(), finished.end());
    std::vector<Event> still_open = open_in_player_order();
    spans.insert(spans.end(), std::make_move_iterator(still_open.begin()), std::make_move_iterator(still_open.end()));
    return spans;
  }

  // Every span by player; for one player its closed spans in closing order,
  // then its open one.
  std::vector<OrderedStateEvent<State>> ordered_state_events() const {
    std::vector<OrderedStateEvent<State>> items;
    items.reserve(finished.size() + open.size());
    for (const Event& span : finished) items.push_back({&span, true});
    std::vector<OrderedStateEvent<State>> still_open;
    still_open.reserve(open.size());
    for (const auto& [player, span] : open) still_open.push_back({&span, false});
    const auto id_of = [](const OrderedStateEvent<State>& item) -> const trovine::PlayerId& {
      return item.event->player;
    };
    stable_sort_by_player(still_open, id_of);
    items.insert(items.end(), still_open.begin(), still_open.end());
    stable_sort_by_player(items, id_of);
    return items;
  }

 private:
  void extend_span(Event& span, float end_time, std::uint64_t frame_number, float length,
                   const std::optional<trovine::Vector3f>& position) {
    span.end_time = end_time;
    span.end_frame = frame_number;
    span.duration += length;
    span.player_position = position;
  }

  // Extends the open span when its state is the same, else closes it as it
  // stood and opens the new state's span in its place.
  void continue_span(Event& span, const trovine::PlayerId& player, const State& state, float start_time,
                     float end_time, std::uint64_t frame_number, float length,
                     const std::optional<trovine::Vector3f>& position, bool is_team_0) {
    if (span.state == state) {
      extend_span(span, end_time, frame_number, length, position);
      return;
    }
    finished.push_back(std::move(span));
    span = Event{start_time, frame_number, end_time, frame_number, length, player, position, is_team_0, state};
  }

  // record_state by slot past its in-line case: the slot's span looked up
  // when not known yet, then extended, displaced or opened.
  void record_state_by_hint(std::uint32_t slot, const trovine::PlayerId& player, const State& state,
                            float start_time, float end_time, std::uint64_t frame_number, float length,
                            const std::optional<trovine::Vector3f>& position, bool is_team_0) {
    SlotHint& hint = hints_.at(slot);
    if (!hint.known) {
      auto found = open.find(player);
      hint.span = found != open.end() ? &found->second : nullptr;
      hint.known = true;
    }
    if (hint.span != nullptr) {
      continue_span(*hint.span, player, state, start_time, end_time, frame_number, length, position, is_team_0);
      return;
    }
    auto at = open.emplace(
        player, Event{start_time, frame_number, end_time, frame_number, length, player, position, is_team_0, state});
    hint.span = &at.first->second;
  }

  // What the slot calls know of a slot's open span: nothing yet, none, or
  // the span in `open` (map nodes stay put until erased).
  struct SlotHint {
    bool known = false;
    Event* span = nullptr;
  };
  // Copies start without hints (they would point into the source).
  class SlotHints {
   public:
    SlotHints() = default;
    SlotHints(const SlotHints&) {}
    SlotHints& operator=(const SlotHints&) {
      forget();
      return *this;
    }
    SlotHint& at(std::uint32_t slot) {
      all_closed_ = false;
      if (slot >= count_) {
        hints_.resize(static_cast<std::size_t>(slot) + 1);
        count_ = slot + 1;
      }
      return hints_[slot];
    }
    // The slot's open span when known, else null.
    Event* span_of(std::uint32_t slot) const noexcept { return slot < count_ ? hints_[slot].span : nullptr; }
    // Known to hold no open span.
    bool known_closed(std::uint32_t slot) const noexcept {
      return slot < count_ && hints_[slot].known && hints_[slot].span == nullptr;
    }
    void forget() noexcept {
      std::fill(hints_.begin(), hints_.end(), SlotHint{});
      all_closed_ = false;
    }
    // Every slot known to hold no open span, as when none is open; kept
    // until a slot's hint is set again.
    void all_closed() noexcept {
      if (all_closed_) return;
      std::fill(hints_.begin(), hints_.end(), SlotHint{true, nullptr});
      all_closed_ = true;
    }

   private:
    std::vector<SlotHint> hints_;
    std::uint32_t count_ = 0;  // hints_.size(), kept at hand for the lookups in line
    bool all_closed_ = false;
  };
  SlotHints hints_;
};

// The sticky "closest" mark of one scope: the holder keeps it until a
// challenger has been clearly closer for long enough.
struct ClosestToBallTracker {
  std::optional<trovine::PlayerId> holder;
  std::optional<trovine::PlayerId> challenger;
  float challenger_time = 0.0f;

  void reset() noexcept {
    holder.reset();
    challenger.reset();
    challenger_time = 0.0f;
  }
  void clear_challenger() noexcept {
    challenger.reset();
    challenger_time = 0.0f;
  }
  friend bool operator==(const ClosestToBallTracker&, const ClosestToBallTracker&) = default;
};

// Ranks of the players met so far in player order, so that a frame's players
// are ordered by comparing integers; the debug texts are compared only when a
// new player is met. Meet every player of a pass before taking ranks: meeting
// a new player renumbers the others (keeping their relative order).
class PlayerOrderCache {
 public:
  void meet(const trovine::PlayerId& player);
  // The rank of a player met before; players never met rank last.
  std::uint64_t rank(const trovine::PlayerId& player) const;

 private:
  static constexpr std::size_t kNotMet = static_cast<std::size_t>(-1);
  // The player's place in met_, or kNotMet. The search starts after the
  // place found last: passes mostly ask in the same order every frame, so a
  // player is usually found by one id comparison.
  std::size_t find(const trovine::PlayerId& player) const noexcept;

  std::vector<trovine::PlayerId> sorted_;
  // The players in the order met, and each one's place in sorted_.
  std::vector<trovine::PlayerId> met_;
  std::vector<std::uint64_t> ranks_;
  mutable std::size_t next_ = 0;
};

}  // namespace lumen_tally
