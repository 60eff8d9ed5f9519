#pragma once
// Territorial pressure: the "territorial_pressure" node divides live play
// into pressure sessions, stretches in which one team keeps the ball in the
// opponent's half. A team earns a session by keeping the ball beyond the
// margin on the opponent's side for 2 s without a break, or sooner once
// 0.75 s of that stretch was in the offensive third; the session ends when
// the defending team is relieved (3 s out of the zone, or 1.25 s of that
// with its own possession), when play stops, the ball goes missing or the
// replay ends. "Forward" is y for team zero and -y for team one.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/state_ids/territorial_pressure_calculator.hpp"

namespace lumen_tally {

enum class PressureEndReason : std::uint8_t { Relieved = 0, Stoppage = 1, BallMissing = 2, ReplayEnd = 3 };
// "relieved", "stoppage", "ball_missing", "replay_end".
std::string_view pressure_end_reason_text(PressureEndReason reason) noexcept;

struct TerritorialPressureSession {
  float start_time = 0.0f;
  std::uint64_t start_frame = 0;
  float end_time = 0.0f;
  std::uint64_t end_frame = 0;
  bool team_is_team_0 = false;
  // Sum of dt over the session's frames, candidate stretch included.
  float duration = 0.0f;
  float offensive_half_time = 0.0f;
  float offensive_third_time = 0.0f;
  PressureEndReason end_reason = PressureEndReason::Relieved;
  friend bool operator==(const TerritorialPressureSession&, const TerritorialPressureSession&) = default;
};

struct PressureCandidate {
  std::uint64_t start_frame = 0;
  float start_time = 0.0f;
  float duration = 0.0f;
  float offensive_half_time = 0.0f;
  float offensive_third_time = 0.0f;
  bool team_is_team_0 = false;
  friend bool operator==(const PressureCandidate&, const PressureCandidate&) = default;
};

struct ActivePressureSession {
  std::uint64_t start_frame = 0;
  float start_time = 0.0f;
  float duration = 0.0f;
  float offensive_half_time = 0.0f;
  float offensive_third_time = 0.0f;
  float out_of_zone_time = 0.0f;
  float defending_possession_time = 0.0f;
  bool team_is_team_0 = false;
  friend bool operator==(const ActivePressureSession&, const ActivePressureSession&) = default;
};

struct PressureFrameSeen {
  std::uint64_t frame_number = 0;
  float time = 0.0f;
  friend bool operator==(const PressureFrameSeen&, const PressureFrameSeen&) = default;
};

inline constexpr float kPressureOffensiveThird = 2300.0f;

struct TerritorialPressureCalculator final : SelfStateNode<TerritorialPressureCalculator> {
  std::optional<PressureFrameSeen> last_frame;
  std::vector<TerritorialPressureSession> sessions;
  std::optional<PressureCandidate> candidate;
  std::optional<ActivePressureSession> active_session;
  float pressure_zone_margin = 200.0f;
  float min_candidate_time = 2.0f;
  float min_candidate_third_time = 0.75f;
  float relief_out_of_zone_time = 3.0f;
  float relief_possession_time = 1.25f;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  Status evaluate(const AnalysisContext& context) override;
  // Ends the running session as "replay_end" at the last frame seen.
  Status finish(const AnalysisContext& context) override;

  // `ball_y` absent: no ball. `possession_before`: the team in possession
  // when the frame began (PossessionState's previous team).
  void update_frame(std::uint64_t frame, float time, float dt, bool live, std::optional<float> ball_y,
                    std::optional<bool> possession_before);
  void end_session(PressureEndReason reason, std::uint64_t frame, float time);
  // The finished sessions, then the running one as if it ended now
  // ("replay_end" at the last frame seen).
  std::vector<TerritorialPressureSession> sessions_with_open() const;
};

}  // namespace lumen_tally
