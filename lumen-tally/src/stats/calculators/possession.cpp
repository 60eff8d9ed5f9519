// The "possession" node: the tracker's segments as spans, the possession in
// progress, and the inactive spans of non-live play.

#include "stats/calculators/possession.hpp"

#include <memory>
#include <utility>

#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/live_play.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {
using PossessionInputs = NodeInputs<FrameInfo, PossessionState, LivePlayState>;
}  // namespace

// A NaN difference also fails the comparison and gives 0, so a duration is never negative or NaN.
float span_duration(float start, float end) noexcept {
  const float d = end - start;
  return d > 0.0f ? d : 0.0f;
}

void refill_open_span(PossessionEvent& span, float time, std::uint64_t frame, float end_time, std::uint64_t end_frame,
                      PossessionTeam team, const std::optional<trovine::PlayerId>& player) {
  span.time = time;
  span.frame = frame;
  span.end_time = end_time;
  span.end_frame = end_frame;
  // Active means live play, not ownership: a neutral stretch between two possessions is active
  // too.
  span.active = true;
  span.duration = span_duration(time, end_time);
  span.possession_state = team;
  span.player_id = player;
}

// The initialiser is positional and puts each time before its frame, while PossessionSegment
// stores its frames first, so the order here must follow PossessionEvent.
PossessionEvent possession_event_of(const PossessionSegment& segment) {
  return PossessionEvent{segment.start_time, segment.start_frame, segment.end_time, segment.end_frame, true,
                         span_duration(segment.start_time, segment.end_time), segment.team, segment.player};
}

// The first stopped frame opens a span of zero length; each later one moves only the end and
// recomputes the duration from the fixed start.
void extend_inactive_span(std::optional<PossessionEvent>& span, std::uint64_t frame, float time) {
  if (span) {
    span->end_frame = frame;
    span->end_time = time;
    span->duration = span_duration(span->time, time);
    return;
  }
  span = PossessionEvent{time, frame, time, frame, false, 0.0f, PossessionTeam::Neutral, std::nullopt};
}

std::span<const NodeOutput> PossessionCalculator::outputs() const {
  // Static because the returned span only refers to the array, which has to outlive the call.
  static const std::array kOutputs{
      node_output("possession", "PossessionNode", "PossessionCalculator", EventStreamDeclaration{0, 6.0f, "possession"}, "possession")};
  return kOutputs;
}

std::vector<NodeDependency> PossessionCalculator::dependencies() const { return PossessionInputs::dependencies(); }

Status PossessionCalculator::evaluate(const AnalysisContext& context) {
  Result<PossessionInputs::Values> inputs = PossessionInputs::read(context, input_hints_);
  if (!inputs) return fail(std::move(inputs.error()));
  const auto& [info, possession, live] = *inputs;
  update_frame(info, possession, live.is_live_play);
  return {};
}

void PossessionCalculator::update_frame(const FrameInfo& info, const PossessionState& possession, bool live) {
  frame_segments.clear();
  if (!possession.completed_segments.empty()) {
    // The inactive span began before these segments, so it is appended first to keep events in
    // time order.
    if (open_inactive_span) {
      events.push_back(std::move(*open_inactive_span));
      open_inactive_span.reset();
    }
    for (const PossessionSegment& segment : possession.completed_segments) {
      events.push_back(possession_event_of(segment));
      frame_segments.push_back(segment);
    }
  }
  if (live) {
    // The span keeps the end set by the last stopped frame: stops at 50.0, 50.1 and 50.2 with play
    // live at 50.3 give 50.0 to 50.2.
    if (open_inactive_span) {
      events.push_back(std::move(*open_inactive_span));
      open_inactive_span.reset();
    }
    if (!possession.active_segment) {
      open_possession.reset();
      return;
    }
    const ActivePossessionSegment& current = *possession.active_segment;
    refill_open_span(open_possession ? *open_possession : open_possession.emplace(), current.start_time,
                     current.start_frame, info.time, info.frame_number, current.team, current.player);
    return;
  }
  // Dropped without an event, because the tracker closes its own segments when play stops and the
  // loop above has already appended them. Appending this one as well would count the same time
  // twice.
  open_possession.reset();
  extend_inactive_span(open_inactive_span, info.frame_number, info.time);
}

Status PossessionCalculator::finish(const AnalysisContext&) {
  if (open_inactive_span) events.push_back(std::move(*open_inactive_span));
  if (open_possession) events.push_back(std::move(*open_possession));
  // A moved-from optional still holds a value, so without the resets a second call would append
  // both spans again.
  open_inactive_span.reset();
  open_possession.reset();
  return {};
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<PossessionCalculator>() {
  return std::make_unique<PossessionCalculator>();
}

}  // namespace lumen_tally
