// The "loose_possession" node: its ownership tracker and the spans it closes.

#include "stats/calculators/loose_possession.hpp"

#include <compare>
#include <memory>
#include <utility>

#include "lumen_tally/processor/touch_record.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/touch_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {

using LoosePossessionInputs = NodeInputs<FrameInfo, TouchState, LivePlayState>;

// The touches of one frame: none, one team's, or both teams'.
struct LooseObservation {
  // Both pointers refer into the span given to observe, so they hold good only as long as that
  // frame's touch records do. Null means the team has no touch in the frame.
  const TouchRecord* team_zero = nullptr;  // latest record of each team
  const TouchRecord* team_one = nullptr;
};

// Later frame, then later time (total order); a full tie goes to the later record.
bool later_or_same(const TouchRecord& candidate, const TouchRecord& held) noexcept {
  if (candidate.frame != held.frame) return candidate.frame > held.frame;
  return std::strong_order(candidate.time, held.time) >= 0;
}

LooseObservation observe(std::span<const TouchRecord> touches) noexcept {
  LooseObservation out;
  for (const TouchRecord& touch : touches) {
    // A reference to one of the two pointers, so the assignment below lands in the member of the
    // touching team.
    const TouchRecord*& slot = touch.is_team_0 ? out.team_zero : out.team_one;
    if (slot == nullptr || later_or_same(touch, *slot)) slot = &touch;
  }
  return out;
}

LoosePossessionEvent span_of(const PossessionSegment& segment) {
  return LoosePossessionEvent{possession_event_of(segment)};
}

}  // namespace

std::span<const NodeOutput> LoosePossessionCalculator::outputs() const {
  static const std::array kOutputs{
      node_output("loose_possession", "LoosePossessionNode", "LoosePossessionCalculator", EventStreamDeclaration{0, 1.5f, "loose_possession"}, "loose_possession")};
  return kOutputs;
}

std::vector<NodeDependency> LoosePossessionCalculator::dependencies() const { return LoosePossessionInputs::dependencies(); }

Status LoosePossessionCalculator::evaluate(const AnalysisContext& context) {
  Result<LoosePossessionInputs::Values> inputs = LoosePossessionInputs::read(context, input_hints_);
  if (!inputs) return fail(std::move(inputs.error()));
  const auto& [info, touch, live] = *inputs;
  update_frame(info.frame_number, info.time, touch.touches, live.is_live_play);
  return {};
}

void LoosePossessionCalculator::close_segment(std::uint64_t frame, float time, PossessionTeam team,
                                              std::optional<trovine::PlayerId> player) {
  // A span without length is dropped, yet the start still moves. A touch on the first live frame
  // at 12.0 s closes a neutral segment from 12.0 to 12.0, and nothing is recorded.
  if (time > segment_start_time) {
    closed_segments.push_back(
        PossessionSegment{std::move(player), segment_start_frame, frame, segment_start_time, time, team});
  }
  segment_start_frame = frame;
  segment_start_time = time;
}

void LoosePossessionCalculator::flush_closed_segments() {
  if (closed_segments.empty()) return;
  // The inactive span ended before these segments began, so it goes first to keep the events in
  // time order.
  if (open_inactive_span) {
    events.push_back(std::move(*open_inactive_span));
    open_inactive_span.reset();
  }
  for (const PossessionSegment& segment : closed_segments) events.push_back(span_of(segment));
  closed_segments.clear();
}

void LoosePossessionCalculator::transition(std::uint64_t f, float t, std::span<const TouchRecord> touches) {
  const LooseObservation seen = observe(touches);
  const bool one_team = (seen.team_zero == nullptr) != (seen.team_one == nullptr);
  const bool both = seen.team_zero != nullptr && seen.team_one != nullptr;
  LooseOwnership& o = ownership;
  // May be called only when one_team holds; with no touch at all it would dereference a null
  // pointer.
  const auto one = [&]() -> const TouchRecord& { return seen.team_zero != nullptr ? *seen.team_zero : *seen.team_one; };
  switch (o.state) {
    case LooseOwnershipState::Unowned:
      // Touches of both teams in one frame settle nothing here, so the ball stays neutral until a
      // frame brings one team's touch alone.
      if (one_team) {
        close_segment(f, t, PossessionTeam::Neutral, std::nullopt);
        o = LooseOwnership{LooseOwnershipState::Holding, one().player, one().is_team_0, std::nullopt, 0, 0.0f};
      }
      return;
    case LooseOwnershipState::Holding:
      if (one_team) {
        const TouchRecord& touch = one();
        if (touch.is_team_0 == o.holder_team_is_team_0) {
          if (touch.player) o.holder = touch.player;
        } else {
          // No segment is closed yet: the holder's span runs on, and the challenge's frame and
          // time are kept as the boundary in case the challenger wins.
          o.state = LooseOwnershipState::Contested;
          o.challenger = touch.player;
          o.challenge_frame = f;
          o.challenge_time = t;
        }
      } else if (both) {
        const TouchRecord& own = o.holder_team_is_team_0 ? *seen.team_zero : *seen.team_one;
        const TouchRecord& other = o.holder_team_is_team_0 ? *seen.team_one : *seen.team_zero;
        // A touch without a player leaves the known holder in place. The other team's touch in the
        // same frame still opens a challenge.
        if (own.player) o.holder = own.player;
        o.state = LooseOwnershipState::Contested;
        o.challenger = other.player;
        o.challenge_frame = f;
        o.challenge_time = t;
      }
      return;
    case LooseOwnershipState::Contested: {
      const bool holder_zero = o.holder_team_is_team_0;
      const auto transfer = [&](std::optional<trovine::PlayerId> new_holder) {
        // The boundary lies at the challenge, not at the deciding frame. If team 0 holds from
        // 10.0, is challenged at 14.0 and no touch follows by 15.6, it gets 10.0 to 14.0 and team
        // 1's span starts at 14.0. The challenge fields must be read before the ownership is
        // replaced below.
        close_segment(o.challenge_frame, o.challenge_time, possession_team_of(holder_zero), o.holder);
        o = LooseOwnership{LooseOwnershipState::Holding, std::move(new_holder), !holder_zero, std::nullopt, 0, 0.0f};
      };
      if (!one_team && !both) {
        // Tested only on frames without a touch, and strictly: at exactly 1.5 s the ball is still
        // contested.
        if (t - o.challenge_time > kLooseChallengeWindow) transfer(o.challenger);
        return;
      }
      // Touches of both teams leave the challenge as it is, with its first frame and time, so the
      // window is not restarted.
      if (one_team) {
        const TouchRecord& touch = one();
        if (touch.is_team_0 == holder_zero) {
          // The holder answered. No segment is closed, so the failed challenge leaves no gap in
          // its span. The player is copied out before the ownership that holds it is overwritten.
          std::optional<trovine::PlayerId> holder = touch.player ? touch.player : o.holder;
          o = LooseOwnership{LooseOwnershipState::Holding, std::move(holder), holder_zero, std::nullopt, 0, 0.0f};
        } else {
          transfer(touch.player ? touch.player : o.challenger);
        }
      }
      return;
    }
  }
}

void LoosePossessionCalculator::update_frame(std::uint64_t f, float t, std::span<const TouchRecord> touches,
                                             bool live) {
  if (live) {
    if (!stretch_started) {
      ownership = LooseOwnership{};
      closed_segments.clear();
      segment_start_frame = f;
      segment_start_time = t;
      stretch_started = true;
    }
    closed_segments.clear();
    transition(f, t, touches);
    flush_closed_segments();
    // The flush above emits the inactive span only when a segment was closed, which the first live
    // frame of a stretch cannot do, so it is emitted here.
    if (open_inactive_span) {
      events.push_back(std::move(*open_inactive_span));
      open_inactive_span.reset();
    }
    // Rewritten on each live frame from the segment start to now. While contested it still names
    // the holder; after a transfer its start moves to the challenge.
    LoosePossessionEvent& open = open_possession ? *open_possession : open_possession.emplace();
    if (ownership.state == LooseOwnershipState::Unowned) {
      refill_open_span(open, segment_start_time, segment_start_frame, t, f, PossessionTeam::Neutral, std::nullopt);
    } else {
      refill_open_span(open, segment_start_time, segment_start_frame, t, f,
                       possession_team_of(ownership.holder_team_is_team_0), ownership.holder);
    }
    return;
  }
  if (stretch_started) {
    // Play stopped. An undecided challenge is dropped, and the holder is credited up to this
    // frame.
    if (ownership.state == LooseOwnershipState::Unowned) {
      close_segment(f, t, PossessionTeam::Neutral, std::nullopt);
    } else {
      close_segment(f, t, possession_team_of(ownership.holder_team_is_team_0), ownership.holder);
    }
    ownership = LooseOwnership{};
    flush_closed_segments();
    stretch_started = false;
  }
  // The stretch's last segment has been closed already; a leftover open copy would be appended a
  // second time by finish.
  open_possession.reset();
  std::optional<PossessionEvent> inactive;
  if (open_inactive_span) inactive = std::move(*open_inactive_span);
  extend_inactive_span(inactive, f, t);
  open_inactive_span = LoosePossessionEvent{std::move(*inactive)};
}

Status LoosePossessionCalculator::finish(const AnalysisContext&) {
  // At most one of the two is set: a live frame empties the inactive span, any other frame empties
  // the possession.
  if (open_inactive_span) events.push_back(std::move(*open_inactive_span));
  if (open_possession) events.push_back(std::move(*open_possession));
  open_inactive_span.reset();
  open_possession.reset();
  return {};
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<LoosePossessionCalculator>() {
  return std::make_unique<LoosePossessionCalculator>();
}

}  // namespace lumen_tally
