#pragma once
// The whiff calculator: the "whiff" node finds committed attempts at the
// ball that missed. It keeps 2.9 s of every player's telemetry, takes each
// local minimum of a player's ball contact gap during live play as a
// candidate closest approach, waits 0.6 s, turns the history around the
// candidate into 66 features (whiff_features.hpp), classifies them
// (whiff_classifier.hpp) and records a clean whiff or a disrupted attempt.
// Successful contacts and non-attempts leave nothing. Its event list is its
// product and only grows.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lumen_tally/stats/analysis_node.hpp"
#include "lumen_tally/stats/calculators/whiff_classifier.hpp"
#include "lumen_tally/stats/calculators/whiff_features.hpp"
#include "lumen_tally/stats/state_ids/whiff_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct PlayerControlState;
struct PlayerFrameState;
struct TouchRecord;

namespace whiff_rule {
inline constexpr double kHistorySeconds = 2.9;
// A history frame count no replay reaches in 2.9 s; it bounds the history
// when the replay's clock stalls.
inline constexpr std::size_t kMaxHistoryFrames = 2048;
inline constexpr double kMaxCandidateGap = 600.0;
inline constexpr double kMinimumWindowSeconds = 0.25;  // local-minimum half window and candidate spacing
inline constexpr double kResolutionDelaySeconds = 0.6;
inline constexpr double kApproachWindowSeconds = 2.0;
inline constexpr double kApproachGapLimit = 1000.0;
inline constexpr double kDisruptionBeforeSeconds = 1.0;
inline constexpr double kDisruptionAfterSeconds = 0.6;
inline constexpr float kAerialHeight = 40.0f;
}  // namespace whiff_rule

enum class WhiffEventKind : std::uint8_t { Whiff = 0, BeatenToBall = 1, DisruptedAttempt = 2 };
enum class WhiffResolutionReason : std::uint8_t { SeparatedFromBall = 0, LegacyUnknown = 1, AttemptClassified = 2 };

// Fields in the order of its JSON form.
struct WhiffEvent {
  WhiffEventKind kind = WhiffEventKind::Whiff;
  float start_time = 0.0f;
  std::uint64_t start_frame = 0;
  float time = 0.0f;
  std::uint64_t frame = 0;
  float resolved_time = 0.0f;
  std::uint64_t resolved_frame = 0;
  // The frame at whose evaluate (or the finish after the last one) the
  // calculator reported the event: its gate and recency are those of then.
  std::uint64_t reported_frame = 0;
  WhiffResolutionReason resolution_reason = WhiffResolutionReason::AttemptClassified;
  trovine::PlayerId player;
  std::optional<trovine::Vector3f> player_position;
  bool is_team_0 = false;
  float closest_approach_distance = 0.0f;
  float forward_alignment = 0.0f;
  float approach_speed = 0.0f;
  std::optional<float> closing_speed_at_closest;
  std::optional<float> velocity_alignment_at_closest;
  std::optional<trovine::Vector3f> local_ball_position_at_closest;
  std::optional<float> resolved_distance;
  bool dodge_active = false;
  bool aerial = false;
  std::optional<float> confidence;
  std::optional<trovine::PlayerId> disrupted_by;
  friend bool operator==(const WhiffEvent&, const WhiffEvent&) = default;
};

struct WhiffPlayerCursor {
  std::optional<double> last_anchor_time;  // the latest accepted candidate
  friend bool operator==(const WhiffPlayerCursor&, const WhiffPlayerCursor&) = default;
};

struct WhiffCandidate {
  std::size_t player = 0;  // the slot
  std::uint64_t anchor_frame = 0;  // absolute history index
  double anchor_time = 0.0;
  friend bool operator==(const WhiffCandidate&, const WhiffCandidate&) = default;
};

// One candidate as it is resolved: what the classifier saw and decided.
struct WhiffResolvedCandidate {
  const WhiffCandidate& candidate;
  std::size_t anchor_position = 0;  // in the history
  const WhiffFeatures& features;
  const WhiffPrediction& prediction;
};

struct WhiffFrameInputs {
  std::uint64_t frame = 0;
  float time = 0.0f;
  const std::optional<trovine::RigidBody>& ball;
  // Its list, with every player's slot placed (assign_player_slots).
  const PlayerFrameState& players;
  const PlayerControlState& controls;
  std::span<const TouchRecord> touches;
  bool is_live_play = false;
};

struct WhiffCalculator final : SelfStateNode<WhiffCalculator> {
 public:
  explicit WhiffCalculator(WhiffClassify classify = &classify_whiff_builtin) noexcept : classifier(classify) {}

  WhiffHistory history;
  std::uint64_t history_base_index = 0;
  // Absolute index of the first frame not yet decided for candidates (a
  // player met later has no sample before its first frame).
  std::uint64_t next_frame_index = 0;
  // Every player listed so far, by slot (PlayerFrame::slot): the player
  // index of the history, the candidates and the features.
  std::vector<WhiffPlayerInfo> players;
  std::vector<WhiffPlayerCursor> cursors;
  std::vector<WhiffCandidate> pending_candidates;
  std::vector<WhiffEvent> events;
  WhiffClassify classifier;
  // Called for every candidate resolved against the history, event or not
  // (the feature dump of the tools); null in the program's own graph.
  void (*observer)(void* context, const WhiffCalculator& calculator, const WhiffResolvedCandidate& resolved) = nullptr;
  void* observer_context = nullptr;

  std::span<const NodeOutput> outputs() const override;
  // FrameInfo, BallFrameState, PlayerFrameState, PlayerControlState,
  // TouchState, LivePlayState.
  std::vector<NodeDependency> dependencies() const override;
  Status evaluate(const AnalysisContext& context) override;
  // Resolves every pending candidate against the history held.
  Status finish(const AnalysisContext& context) override;

  void update_frame(const WhiffFrameInputs& frame);
  // `reported_frame`: the frame whose evaluate (or the finish after it) decides.
  void resolve(bool forced, std::uint64_t reported_frame);

 private:
  void scan_candidates();
  void scan_frame(std::size_t player, std::size_t position, const WhiffHistory::Ring<WhiffFrameRecord>& frames);
  std::size_t approach_window_start(std::size_t anchor) const;
  WhiffEvent build_event(const WhiffCandidate& candidate, std::size_t anchor, const WhiffFeatures& features,
                         const WhiffPrediction& prediction) const;
  void read_double_jumps(const PlayerControlState& controls, const PlayerFrameState& slots);

  std::vector<WhiffCandidate> batch_;  // reused by resolve
  // The slot of each entry of the previous frame's controls, in the map's
  // order (kNoPlayerSlot for a player not listed), the map (only compared,
  // never read), its roster and the count of slots they were found among; and
  // the frame's double-jump flags by slot.
  std::vector<std::uint32_t> control_indices_;
  const void* control_map_ = nullptr;
  std::uint64_t control_roster_ = 0;
  std::size_t control_players_ = 0;
  std::vector<std::uint8_t> double_jumps_;
  // By slot: the shape of the hitbox last met.
  struct HitboxShape {
    bool known = false;
    CarHitbox hitbox;
    WhiffHitboxShape shape;
  };
  std::vector<HitboxShape> shapes_;
};

}  // namespace lumen_tally
