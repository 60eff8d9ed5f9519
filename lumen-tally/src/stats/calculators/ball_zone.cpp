// The "ball_half" and "ball_third" nodes: frame classification and the span
// update they share.

#include "stats/calculators/ball_zone.hpp"

#include <cmath>
#include <memory>
#include <utility>

#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {

// Classifies the ball's position in each frame and folds runs of frames with the same activity
// flag and zone code into spans, once for halves and once for thirds. Evaluation reads the frame,
// ball and live-play inputs, picks a zone from the ball's y and hands it to the shared span
// update, which extends the open span or moves it to the event list and starts another. The two
// calculators differ in their classifier, label function and inactive code. Frames must come in
// order, and finish must follow the last one, because the open span joins the events only when
// closed.
constexpr std::uint8_t kHalfInactiveZone = 2;
// The neutral code doubles as the inactive one, yet the two never share a span, since the activity
// flag is compared along with the code.
constexpr std::uint8_t kThirdInactiveZone = 1;

// Both zone calculators read the same inputs.
using BallZoneInputs = NodeInputs<FrameInfo, BallFrameState, LivePlayState>;

template <class Calculator>
Status evaluate_ball_zone(Calculator& calculator, const AnalysisContext& context, NodeInputHints& hints) {
  return BallZoneInputs::read(context, hints,
                      [&](const FrameInfo& info, const BallFrameState& ball, const LivePlayState& live) {
                        calculator.update_frame(info, ball, live);
                      });
}

// Active frames credit their dt; the zone comes from the ball's y.
template <class Calculator, class ZoneOf, class LabelOf>
void update_ball_zone(Calculator& calculator, const FrameInfo& info, const BallFrameState& ball,
                      const LivePlayState& live, std::uint8_t inactive_zone, ZoneOf zone_of, LabelOf label_of) {
  // The ball must be tested here, because the next line dereferences it, and only when the frame
  // is active.
  const bool active = live.is_live_play && ball.ball.has_value();
  const std::uint8_t zone = active ? zone_of(ball.ball->location.y) : inactive_zone;
  // Inactive frames credit nothing, so repeats of them leave the open span untouched: inactive
  // frames 10 to 50 give one span whose frame and end_frame are both 10.
  calculator.update(info.frame_number, info.time, active, active ? info.dt : 0.0f, zone, label_of(zone));
}

}  // namespace

std::uint8_t ball_half_zone(float y) noexcept {
  // The band includes its edges: 200 and -200 are neutral, 201 is side one and -201 side zero.
  if (std::fabs(y) <= kBallHalfNeutralBand) return 2;
  return y < 0.0f ? 0 : 1;  // NaN: team one's side
}

std::uint8_t ball_third_zone(float y) noexcept {
  // Both tests are strict, so exactly 2300 or -2300 still counts as the middle third.
  if (y < -kBallThirdBoundary) return 0;
  if (y > kBallThirdBoundary) return 2;
  return 1;  // NaN too
}

std::string_view ball_half_label(std::uint8_t zone) noexcept {
  switch (zone) {
    case 0: return "team_zero_side";
    case 1: return "team_one_side";
    default: return "neutral";
  }
}

std::string_view ball_third_label(std::uint8_t zone) noexcept {
  switch (zone) {
    case 0: return "team_zero_third";
    case 2: return "team_one_third";
    default: return "neutral_third";
  }
}

template <class Event>
void BallZoneSpans<Event>::update(std::uint64_t frame, float time, bool active, float interval, std::uint8_t zone,
                                  std::string_view label) {
  // Before the first frame last_active is empty, so that frame opens a span even when its interval
  // is zero.
  if (last_active && *last_active == active && interval == 0.0f && zone == last_zone) return;
  if (open_span && open_span->active == active && open_span->zone_code == zone) {
    open_span->end_time = time;
    open_span->end_frame = frame;
    // Duration sums the credited intervals and is not end_time minus time: active frames at 1.0,
    // 1.1 and 1.2 s with a dt of 0.1 span 0.2 s but credit 0.3 s.
    open_span->duration += interval;
  } else {
    if (open_span) events.push_back(std::move(*open_span));
    Event span;
    span.time = time;
    span.frame = frame;
    span.end_time = time;
    span.end_frame = frame;
    span.active = active;
    span.duration = interval;
    // The span keeps only a view, so the label's text must outlive it; the label functions return
    // string literals.
    span.zone = label;
    span.zone_code = zone;
    open_span = span;
  }
  last_active = active;
  last_zone = zone;
}

template <class Event>
void BallZoneSpans<Event>::close() {
  if (!open_span) return;
  events.push_back(std::move(*open_span));
  // Moving the value out leaves the optional engaged; without the reset a second close would
  // append the span again.
  open_span.reset();
}

template <class Event>
const Event* BallZoneSpans<Event>::latest() const noexcept {
  // The pointer aims into this object's own storage, so a later update or close can change or
  // invalidate what it points at.
  if (open_span) return &*open_span;
  if (!events.empty()) return &events.back();
  return nullptr;
}

// The template's members are defined in this source file, so each event type used elsewhere needs
// an explicit instantiation here.
template struct BallZoneSpans<BallHalfEvent>;
template struct BallZoneSpans<BallThirdEvent>;

std::span<const NodeOutput> BallHalfCalculator::outputs() const {
  static const std::array kOutputs{
      node_output("ball_half", "BallHalfNode", "BallHalfCalculator", EventStreamDeclaration{1, 0.0f, "ball_half"}, "ball_half")};
  return kOutputs;
}
std::vector<NodeDependency> BallHalfCalculator::dependencies() const { return BallZoneInputs::dependencies(); }
Status BallHalfCalculator::evaluate(const AnalysisContext& context) {
  return evaluate_ball_zone(*this, context, input_hints_);
}
Status BallHalfCalculator::finish(const AnalysisContext&) {
  close();
  return {};
}
void BallHalfCalculator::update_frame(const FrameInfo& info, const BallFrameState& ball, const LivePlayState& live) {
  update_ball_zone(*this, info, ball, live, kHalfInactiveZone, &ball_half_zone, &ball_half_label);
}

std::span<const NodeOutput> BallThirdCalculator::outputs() const {
  static const std::array kOutputs{
      node_output("ball_third", "BallThirdNode", "BallThirdCalculator", EventStreamDeclaration{1, 0.0f, "ball_third"}, "ball_third")};
  return kOutputs;
}
std::vector<NodeDependency> BallThirdCalculator::dependencies() const { return BallZoneInputs::dependencies(); }
Status BallThirdCalculator::evaluate(const AnalysisContext& context) {
  return evaluate_ball_zone(*this, context, input_hints_);
}
Status BallThirdCalculator::finish(const AnalysisContext&) {
  close();
  return {};
}
void BallThirdCalculator::update_frame(const FrameInfo& info, const BallFrameState& ball, const LivePlayState& live) {
  update_ball_zone(*this, info, ball, live, kThirdInactiveZone, &ball_third_zone, &ball_third_label);
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<BallHalfCalculator>() {
  return std::make_unique<BallHalfCalculator>();
}
template <>
std::unique_ptr<AnalysisNode> make_provider_node<BallThirdCalculator>() {
  return std::make_unique<BallThirdCalculator>();
}

}  // namespace lumen_tally
