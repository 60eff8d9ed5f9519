// The "expected_goals" node: threat values on frames with threat features,
// touch evaluations, threat episodes with their goal and stoppage rules, and
// the team threat integrals.

#include "lumen_tally/stats/calculators/expected_goals.hpp"

#include <cmath>
#include <memory>
#include <utility>

#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/expected_goals_model.hpp"
#include "lumen_tally/stats/calculators/threat_features.hpp"
#include "stats/calculators/touch_geometry.hpp"
#include "stats/calculators/touch_state.hpp"
#include "lumen_tally/stats/float_order.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {

using ExpectedGoalsInputs = NodeInputs<FrameInfo, GameplayState, FrameEventsState, TouchState, ThreatFeaturesState>;

// A goal of the same team reported again within this many seconds is the
// same goal.
constexpr float kGoalRepeatSeconds = 2.0f;
// How long a stoppage-closed episode waits for its goal.
constexpr float kPendingEpisodeSeconds = 10.0f;
// A touch this close before a stoppage frame is still evaluated there.
constexpr float kStoppageTouchSeconds = 0.5f;
// Bounds, in seconds before the touch, between which a snapshot counts as the state before
// contact.
constexpr float kPreContactNearest = 0.1f;
constexpr float kPreContactFarthest = 0.2f;

// The remaining time outranks the countdown state, which is consulted only when no time is given.
// A time outside 1 to 3 does not settle the answer: the ball-hit flag then decides, and without
// that flag the result is false.
bool is_kickoff_phase(const GameplayState& gameplay) noexcept {
  if (gameplay.game_state == kGameStateCodePostGoal) return false;
  if (gameplay.game_state_time_remaining) {
    const std::int32_t left = *gameplay.game_state_time_remaining;
    if (left >= 1 && left <= 3) return true;
  } else if (gameplay.game_state == kGameStateCodeCountdown) {
    return true;
  }
  return gameplay.ball_has_been_hit.has_value() && !*gameplay.ball_has_been_hit;
}

// The reporting frame is stored apart from end_frame because an episode held after a stoppage is
// reported later than it ended.
void report_episode(std::vector<ThreatEpisode>& episodes, ThreatEpisode episode, std::uint64_t frame) {
  episode.reported_frame = frame;
  episodes.push_back(std::move(episode));
}

ThreatEpisode closed_episode(const ActiveThreatEpisode& active, bool team_is_team_0, std::uint64_t frame, float now,
                             bool goal, ThreatEpisodeEndReason reason) {
  ThreatEpisode out;
  out.start_time = active.start_time;
  out.start_frame = active.start_frame;
  out.end_time = now;
  out.end_frame = frame;
  out.team_is_team_0 = team_is_team_0;
  // The sum is kept in double while the episode runs and narrowed to float only here, so small
  // frame steps are not lost along the way.
  out.threat_integral = static_cast<float>(active.threat_integral);
  out.peak_value = active.peak_value;
  out.peak_frame = active.peak_frame;
  out.peak_time = active.peak_time;
  out.credited_player = active.credited_player;
  out.ended_in_goal = goal;
  out.end_reason = reason;
  return out;
}

}  // namespace

std::string_view threat_episode_end_reason_text(ThreatEpisodeEndReason reason) noexcept {
  switch (reason) {
    case ThreatEpisodeEndReason::Goal:
      return "goal";
    case ThreatEpisodeEndReason::Stoppage:
      return "stoppage";
    case ThreatEpisodeEndReason::ReplayEnd:
      return "replay_end";
    default:
      return "value_dropped";
  }
}

// Picks by frame, then time, then touch_record_order, and returns null when the team has no touch.
// The pointer refers into the given span.
const TouchRecord* latest_team_touch(std::span<const TouchRecord> touches, bool team_is_team_0) noexcept {
  const TouchRecord* best = nullptr;
  for (const TouchRecord& r : touches) {
    if (r.is_team_0 != team_is_team_0) continue;
    if (best == nullptr) {
      best = &r;
      continue;
    }
    if (r.frame != best->frame) {
      if (r.frame > best->frame) best = &r;
      continue;
    }
    // Times are compared as integer keys, so equality is exact. On equal keys the record that
    // touch_record_order puts first wins, instead of the one that happens to come first in the
    // span.
    const std::int32_t a = f32_total_order_key(r.time);
    const std::int32_t b = f32_total_order_key(best->time);
    if (a > b || (a == b && touch_record_order(r, *best) < 0)) best = &r;
  }
  return best;
}

const float* pre_contact_snapshot(const ThreatFeaturesState& features, float touch_time) noexcept {
  // Searches from the back of the list, so the last stored match wins. For a touch at 10.0 the
  // accepted times run from about 9.8 to 9.9. The returned pointer refers into the features state
  // and must not outlive it.
  for (std::size_t i = features.snapshots.size(); i-- > 0;) {
    const ThreatSnapshot& s = features.snapshots[i];
    if (touch_time - kPreContactNearest >= s.time && touch_time - s.time <= kPreContactFarthest) {
      return s.values.data();
    }
  }
  return nullptr;
}

// Both models are dereferenced without a null check during updates, so a replacement has to be
// non-null and outlive its use here.
ExpectedGoalsCalculator::ExpectedGoalsCalculator() noexcept
    : value_model(&THREAT_VALUE_MODEL), xg_model(&PRE_CONTACT_XG_MODEL) {}

std::span<const NodeOutput> ExpectedGoalsCalculator::outputs() const {
  static const std::array kOutputs{
      node_output("expected_goals", "ExpectedGoalsNode", "ExpectedGoalsCalculator", std::nullopt, "threat_touch"),
      node_output("expected_goals", "ExpectedGoalsNode", "ExpectedGoalsCalculator", std::nullopt, "threat_episode")};
  return kOutputs;
}

std::vector<NodeDependency> ExpectedGoalsCalculator::dependencies() const { return ExpectedGoalsInputs::dependencies(); }

Status ExpectedGoalsCalculator::evaluate(const AnalysisContext& context) {
  Result<ExpectedGoalsInputs::Values> inputs = ExpectedGoalsInputs::read(context, input_hints_);
  if (!inputs) return fail(std::move(inputs.error()));
  const auto& [info, gameplay, frame_events, touches, features] = *inputs;
  update_frame(info, gameplay, frame_events, touches, features);
  return {};
}

Status ExpectedGoalsCalculator::finish(const AnalysisContext&) {
  finish_replay();
  return {};
}

void ExpectedGoalsCalculator::update_frame(const FrameInfo& info, const GameplayState& gameplay,
                                           const FrameEventsState& frame_events, const TouchState& touches,
                                           const ThreatFeaturesState& features) {
  std::optional<std::array<float, 2>> values;
  // The current features hold two views back to back, team zero's first and team one's
  // kThreatViewSize floats later. Without features the values stay empty, which the update treats
  // as a stoppage frame.
  if (features.current) {
    const float* view = features.current->data();
    values = std::array<float, 2>{calibrated_team_probability(*value_model, view),
                                  calibrated_team_probability(*value_model, view + kThreatViewSize)};
  }
  update_frame_with_values(info, gameplay, frame_events, touches, features, values);
}

void ExpectedGoalsCalculator::update_frame_with_values(const FrameInfo& info, const GameplayState& gameplay,
                                                       const FrameEventsState& frame_events,
                                                       const TouchState& touch_state,
                                                       const ThreatFeaturesState& features,
                                                       const std::optional<std::array<float, 2>>& values) {
  const std::uint64_t frame = info.frame_number;
  const float now = info.time;
  const float dt = info.dt;
  current_frame = std::make_pair(frame, now);
  const std::span<const TouchRecord> touches = touch_state.touches;

  // Runs before the episode code, which credits last_toucher when an episode opens or peaks in
  // this frame. A latest touch without a player leaves the earlier name in place.
  for (std::size_t k = 0; k < 2; ++k) {
    const TouchRecord* latest = latest_team_touch(touches, k == 0);
    if (latest != nullptr && latest->player) teams[k].last_toucher = latest->player;
  }
  // Goal records go first because they carry their own time. A score increase seen at 100.3 after
  // a record at 100.0 then falls within the repeat window and adds nothing.
  for (const GoalRecord& goal : frame_events.goals) register_goal(frame, now, goal.time, goal.scoring_team_is_team_0);
  if (gameplay.team_zero_score && gameplay.team_one_score) {
    const std::array<std::int32_t, 2> scores{*gameplay.team_zero_score, *gameplay.team_one_score};
    // The first frame with both scores only sets the baseline, so a recording that starts at 2-1
    // reports no goals for it. A falling score registers nothing either.
    if (last_scores) {
      if (scores[0] > (*last_scores)[0]) register_goal(frame, now, now, true);
      if (scores[1] > (*last_scores)[1]) register_goal(frame, now, now, false);
    }
    last_scores = scores;
  }
  const bool kickoff = is_kickoff_phase(gameplay);
  for (TeamThreatSlot& slot : teams) {
    // Checked after goal registration, so a goal in this very frame can still claim the waiting
    // episode before the kickoff or the time limit releases it.
    if (slot.pending_episode && (kickoff || now - slot.pending_closed_time > kPendingEpisodeSeconds)) {
      report_episode(episodes, std::move(*slot.pending_episode), frame);
      slot.pending_episode.reset();
    }
  }

  if (values) {
    // Consecutive frames with values extend one segment; the first one after a stoppage starts a
    // new segment.
    if (was_live && !live_segments.empty()) {
      live_segments.back().end = now;
    } else {
      live_segments.push_back(LiveSegment{now, now, false, std::nullopt});
    }
    // Dividing by the time constant means that a steady value v held for kThreatIntegralTau
    // seconds adds v.
    for (std::size_t k = 0; k < 2; ++k) team_threat_integral[k] += static_cast<double>(dt) * (*values)[k] / kThreatIntegralTau;
    // Has to run before last_threat is overwritten below, because it reads last_threat as the
    // value before the touch.
    evaluate_touches(touches, features, *values, frame, now);
    for (std::size_t k = 0; k < 2; ++k) {
      TeamThreatSlot& slot = teams[k];
      const float v = (*values)[k];
      const double step = static_cast<double>(v) * dt / kThreatIntegralTau;
      if (!slot.active_episode) {
        // Opening needs a value strictly above the threshold. The opening frame's step is already
        // in the new episode, and the continue below keeps it from being added twice or the
        // episode from closing in the same frame.
        if (v > episode_open_threshold) {
          slot.active_episode = ActiveThreatEpisode{slot.last_toucher, frame, now, v, frame, now, step};
        }
        continue;
      }
      ActiveThreatEpisode& active = *slot.active_episode;
      // Only a strictly higher value moves the peak, so ties keep the earliest frame. The credit
      // moves with the peak to whoever touched last for the team by then.
      if (v > active.peak_value) {
        active.peak_value = v;
        active.peak_frame = frame;
        active.peak_time = now;
        active.credited_player = slot.last_toucher;
      }
      // Added before the close check, so the frame in which the value drops still counts toward
      // the integral.
      active.threat_integral += step;
      if (v <= episode_close_threshold) close_active(k, frame, now, false, ThreatEpisodeEndReason::ValueDropped);
    }
    last_threat = *values;
    was_live = true;
    return;
  }

  // A stoppage frame.
  bool evaluate = was_live;
  // The first stoppage frame after live play always evaluates its touches. Later ones do so only
  // for a recent touch with a snapshot, judged on team zero's latest touch, or on team one's if
  // team zero has none.
  if (!evaluate) {
    for (bool team_zero : {true, false}) {
      const TouchRecord* latest = latest_team_touch(touches, team_zero);
      if (latest == nullptr) continue;
      evaluate = now - latest->time <= kStoppageTouchSeconds && pre_contact_snapshot(features, latest->time) != nullptr;
      break;
    }
  }
  // On the first stoppage frame the last live values stand in; later ones use zeros. In both cases
  // value_before equals value_after, so no change in threat is credited to the touch.
  if (evaluate) evaluate_touches(touches, features, last_threat.value_or(std::array<float, 2>{0.0f, 0.0f}), frame, now);
  for (std::size_t k = 0; k < 2; ++k) {
    TeamThreatSlot& slot = teams[k];
    if (!slot.active_episode) continue;
    ThreatEpisode closed = closed_episode(*slot.active_episode, k == 0, frame, now, false,
                                          ThreatEpisodeEndReason::Stoppage);
    slot.active_episode.reset();
    // Only one closed episode can wait per team, so an older one is reported before its place is
    // taken.
    if (slot.pending_episode) report_episode(episodes, std::move(*slot.pending_episode), frame);
    // Held back instead of reported, because the goal that caused the stoppage may be registered
    // only in a later frame.
    slot.pending_episode = std::move(closed);
    slot.pending_closed_time = now;
  }
  if (was_live) {
    if (!live_segments.empty()) {
      live_segments.back().end = now;
      // Lets register_goal attach a goal to this segment after live play has ended.
      if (features.not_live_play) live_segments.back().stoppage = true;
    }
    // An episode after the restart must not be credited to a player who touched the ball before
    // the stoppage.
    for (TeamThreatSlot& slot : teams) slot.last_toucher.reset();
  }
  last_threat.reset();
  was_live = false;
}

void ExpectedGoalsCalculator::evaluate_touches(std::span<const TouchRecord> touches,
                                               const ThreatFeaturesState& features, std::array<float, 2> values,
                                               std::uint64_t frame, float now) {
  for (std::size_t k = 0; k < 2; ++k) {
    const TouchRecord* touch = latest_team_touch(touches, k == 0);
    if (touch == nullptr) continue;
    // A touch later than the segment's goal is left out; one at exactly the goal time is still
    // evaluated.
    if (!live_segments.empty() && live_segments.back().goal && touch->time > *live_segments.back().goal) continue;
    XgTouchEvent event;
    event.value_after = values[k];
    // Without a previous live value the current one is used, so the touch shows no change.
    event.value_before = last_threat ? (*last_threat)[k] : values[k];
    // Without a snapshot in the time window xg keeps its default. With one, the view of the
    // touching team is scored.
    if (const float* snapshot = pre_contact_snapshot(features, touch->time)) {
      event.xg = calibrated_team_probability(*xg_model, snapshot + k * kThreatViewSize);
    }
    event.time = touch->time;
    event.frame = touch->frame;
    event.touch_id = touch->touch_id;
    event.detection_frame = frame;
    event.detection_time = now;
    event.team_is_team_0 = touch->is_team_0;
    event.player = touch->player;
    touch_events.push_back(std::move(event));
  }
}

// The team must have an active episode, since it is dereferenced unchecked; the callers test for
// it first.
void ExpectedGoalsCalculator::close_active(std::size_t team, std::uint64_t frame, float now, bool goal,
                                           ThreatEpisodeEndReason reason) {
  TeamThreatSlot& slot = teams[team];
  report_episode(episodes, closed_episode(*slot.active_episode, team == 0, frame, now, goal, reason), frame);
  slot.active_episode.reset();
}

void ExpectedGoalsCalculator::register_goal(std::uint64_t frame, float now, float goal_time, bool team_is_team_0) {
  // Ignored repeats leave no mark, so the window stays tied to the first report. After a goal at
  // 10.0, one at 11.5 is dropped, but one at 12.5 counts as new. The other team's goals are not
  // compared.
  for (const GoalMark& mark : goal_marks) {
    if (mark.team_is_team_0 == team_is_team_0 && std::fabs(mark.time - goal_time) <= kGoalRepeatSeconds) return;
  }
  goal_marks.push_back(GoalMark{goal_time, team_is_team_0});
  if (!live_segments.empty()) {
    LiveSegment& segment = live_segments.back();
    // A segment that ended at 100 accepts goal times up to 110, provided play is live or the
    // segment ended in a stoppage.
    if ((was_live || segment.stoppage) && segment.start <= goal_time && goal_time <= segment.end + 10.0f) {
      segment.goal = goal_time;
      segment.stoppage = true;
    }
  }
  const std::size_t k = team_is_team_0 ? 0 : 1;
  TeamThreatSlot& slot = teams[k];
  // A running episode takes the goal ahead of a waiting one, which then stays pending with its
  // stoppage reason.
  if (slot.active_episode) {
    close_active(k, frame, now, true, ThreatEpisodeEndReason::Goal);
  } else if (slot.pending_episode) {
    ThreatEpisode pending = std::move(*slot.pending_episode);
    slot.pending_episode.reset();
    // The waiting episode is reported either way, but only a goal within the limit changes its end
    // reason from stoppage to goal.
    if (goal_time - slot.pending_closed_time <= kPendingEpisodeSeconds) {
      pending.ended_in_goal = true;
      pending.end_reason = ThreatEpisodeEndReason::Goal;
    }
    report_episode(episodes, std::move(pending), frame);
  }
}

// Flushes what is still open at the last seen frame. A waiting episode keeps its own end time and
// reason, and a second call reports nothing because the slots are emptied.
void ExpectedGoalsCalculator::finish_replay() {
  const std::uint64_t frame = current_frame ? current_frame->first : 0;
  const float now = current_frame ? current_frame->second : 0.0f;
  for (std::size_t k = 0; k < 2; ++k) {
    if (teams[k].active_episode) close_active(k, frame, now, false, ThreatEpisodeEndReason::ReplayEnd);
    if (teams[k].pending_episode) {
      report_episode(episodes, std::move(*teams[k].pending_episode), frame);
      teams[k].pending_episode.reset();
    }
  }
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<ExpectedGoalsCalculator>() {
  return std::make_unique<ExpectedGoalsCalculator>();
}

}  // namespace lumen_tally
