#pragma once
// The expected goals calculator: the "expected_goals" node evaluates the
// threat value V of both teams on every frame with threat features, keeps
// each team's threat integral (sum of V * dt / 5), evaluates every touch
// (the pre-contact goal probability of the toucher's team from the view
// 0.1-0.2 s before the contact, and the team's V before and after the touch)
// and follows threat episodes: spans in which a team's V rose above 0.15
// until it drops to 0.05, the team scores, play stops or the replay ends.
// Episodes closed by a stoppage wait up to 10 s for the goal that caused it.
//
// The calculator is its own published state and keeps no counters: the
// module records are folded from its two lists.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "lumen_tally/stats/analysis_node.hpp"
#include "lumen_tally/stats/state_ids/expected_goals_calculator.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct ThreatModel;
struct TouchRecord;
struct GoalEvent;

inline constexpr float kThreatEpisodeOpenThreshold = 0.15f;
inline constexpr float kThreatEpisodeCloseThreshold = 0.05f;
// The time constant of the threat integrals, in seconds.
inline constexpr double kThreatIntegralTau = 5.0;

// One touch evaluation, fields in the order of its JSON form.
struct XgTouchEvent {
  std::optional<float> xg;
  float time = 0;
  std::uint64_t frame = 0;
  std::optional<std::uint64_t> touch_id;
  std::uint64_t detection_frame = 0;
  float detection_time = 0;
  bool team_is_team_0 = false;
  std::optional<trovine::PlayerId> player;
  float value_before = 0;
  float value_after = 0;
  friend bool operator==(const XgTouchEvent&, const XgTouchEvent&) = default;
};

enum class ThreatEpisodeEndReason : std::uint8_t { ValueDropped = 0, Goal = 1, Stoppage = 2, ReplayEnd = 3 };

// "value_dropped", "goal", "stoppage", "replay_end"; any other value gives
// "value_dropped".
std::string_view threat_episode_end_reason_text(ThreatEpisodeEndReason reason) noexcept;

// One closed threat episode, fields in the order of its JSON form.
struct ThreatEpisode {
  float start_time = 0;
  std::uint64_t start_frame = 0;
  float end_time = 0;
  std::uint64_t end_frame = 0;
  bool team_is_team_0 = false;
  float threat_integral = 0;
  float peak_value = 0;
  std::uint64_t peak_frame = 0;
  float peak_time = 0;
  std::optional<trovine::PlayerId> credited_player;
  bool ended_in_goal = false;
  ThreatEpisodeEndReason end_reason = ThreatEpisodeEndReason::ValueDropped;
  // The frame at whose evaluate (or the finish after the last one) the
  // episode was reported; a closed episode may wait some frames for a goal.
  std::uint64_t reported_frame = 0;
  friend bool operator==(const ThreatEpisode&, const ThreatEpisode&) = default;
};

struct ActiveThreatEpisode {
  std::optional<trovine::PlayerId> credited_player;
  std::uint64_t start_frame = 0;
  float start_time = 0;
  float peak_value = 0;
  std::uint64_t peak_frame = 0;
  float peak_time = 0;
  double threat_integral = 0;
};

struct GoalMark {
  float time = 0;
  bool team_is_team_0 = false;
};

struct LiveSegment {
  float start = 0;
  float end = 0;
  bool stoppage = false;
  std::optional<float> goal;
};

struct TeamThreatSlot {
  std::optional<trovine::PlayerId> last_toucher;
  std::optional<ActiveThreatEpisode> active_episode;
  std::optional<ThreatEpisode> pending_episode;
  float pending_closed_time = 0;
};

struct FrameInfo;
struct GameplayState;
struct FrameEventsState;
struct TouchState;
struct ThreatFeaturesState;

struct ExpectedGoalsCalculator final : SelfStateNode<ExpectedGoalsCalculator> {
 public:
  // ---- The published state

  std::optional<std::pair<std::uint64_t, float>> current_frame;  // (frame number, time)
  // Both lists only grow.
  std::vector<XgTouchEvent> touch_events;
  std::vector<ThreatEpisode> episodes;
  std::vector<GoalMark> goal_marks;
  std::vector<LiveSegment> live_segments;
  std::array<TeamThreatSlot, 2> teams;  // team zero first
  float episode_open_threshold = kThreatEpisodeOpenThreshold;
  float episode_close_threshold = kThreatEpisodeCloseThreshold;
  std::array<double, 2> team_threat_integral{0.0, 0.0};
  std::optional<std::array<float, 2>> last_threat;
  std::optional<std::array<std::int32_t, 2>> last_scores;
  bool was_live = false;

  // The models; the built-in ones unless a test replaces them.
  const ThreatModel* value_model = nullptr;
  const ThreatModel* xg_model = nullptr;

  ExpectedGoalsCalculator() noexcept;

  // ---- The node

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  Status evaluate(const AnalysisContext& context) override;
  Status finish(const AnalysisContext& context) override;

  void update_frame(const FrameInfo& info, const GameplayState& gameplay, const FrameEventsState& frame_events,
                    const TouchState& touches, const ThreatFeaturesState& features);
  // With the threat values of both teams given (the live step's V), for
  // frames whose views are not evaluated by the model.
  void update_frame_with_values(const FrameInfo& info, const GameplayState& gameplay,
                                const FrameEventsState& frame_events, const TouchState& touches,
                                const ThreatFeaturesState& features, const std::optional<std::array<float, 2>>& values);
  void finish_replay();
  void register_goal(std::uint64_t frame, float now, float goal_time, bool team_is_team_0);

 private:
  void evaluate_touches(std::span<const TouchRecord> touches, const ThreatFeaturesState& features,
                        std::array<float, 2> values, std::uint64_t frame, float now);
  void close_active(std::size_t team, std::uint64_t frame, float now, bool goal, ThreatEpisodeEndReason reason);
};

// The latest of the team's touches, or null.
const TouchRecord* latest_team_touch(std::span<const TouchRecord> touches, bool team_is_team_0) noexcept;

// The newest snapshot of the features with touch time - 0.1 >= its time and
// touch time - its time <= 0.2; null when none.
const float* pre_contact_snapshot(const ThreatFeaturesState& features, float touch_time) noexcept;

}  // namespace lumen_tally
