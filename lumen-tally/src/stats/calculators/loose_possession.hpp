#pragma once
// Loose possession: the "loose_possession" node gives the ball to the last
// team to touch it until the opponent takes it away: a touch of the other
// team challenges the owner, and the challenger wins when it touches again
// or its touch stands unanswered for more than 1.5 s. The boundary is then
// set back to the challenge, so no neutral time lies between two teams'
// spans; neutral is credited only before the first touch of a stretch of
// live play and while both teams touch a neutral ball. Its own tracker is
// fed by the frame's touches. No stats module writes its spans.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/possession.hpp"
#include "stats/calculators/possession_state.hpp"
#include "stats/state_ids/loose_possession_calculator.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct TouchRecord;

// A span record of the same form as the possession node's.
struct LoosePossessionEvent : PossessionEvent {};

inline constexpr float kLooseChallengeWindow = 1.5f;

enum class LooseOwnershipState : std::uint8_t { Unowned = 0, Holding = 1, Contested = 2 };

struct LooseOwnership {
  LooseOwnershipState state = LooseOwnershipState::Unowned;
  std::optional<trovine::PlayerId> holder;
  bool holder_team_is_team_0 = false;
  // Contested only.
  std::optional<trovine::PlayerId> challenger;
  std::uint64_t challenge_frame = 0;
  float challenge_time = 0.0f;
  friend bool operator==(const LooseOwnership&, const LooseOwnership&) = default;
};

struct LoosePossessionCalculator final : SelfStateNode<LoosePossessionCalculator> {
  std::vector<PossessionSegment> closed_segments;
  LooseOwnership ownership;
  std::uint64_t segment_start_frame = 0;
  float segment_start_time = 0.0f;
  std::vector<LoosePossessionEvent> events;
  std::optional<LoosePossessionEvent> open_possession;
  std::optional<LoosePossessionEvent> open_inactive_span;
  bool stretch_started = false;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  Status evaluate(const AnalysisContext& context) override;
  // Appends the open inactive span, then the open possession.
  Status finish(const AnalysisContext& context) override;

  void update_frame(std::uint64_t frame, float time, std::span<const TouchRecord> touches, bool live);

 private:
  void close_segment(std::uint64_t frame, float time, PossessionTeam team, std::optional<trovine::PlayerId> player);
  void flush_closed_segments();
  void transition(std::uint64_t frame, float time, std::span<const TouchRecord> touches);
};

}  // namespace lumen_tally
