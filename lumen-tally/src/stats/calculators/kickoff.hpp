#pragma once
// The kickoff calculator: the "kickoff" node opens a record at every kickoff,
// follows the players and the ball from the countdown until the kickoff is
// decided, and turns the record into one KickoffEvent: spawns, each team's
// taker and how it went for the ball, what the other players did, the first
// and the follow-up touch, who won the ball and how clearly, the possession
// that followed, the advantage a team drew from it and whether it led to a
// goal. `events` is the published list: the module records count it, the
// kickoff module writes it and the kickoff goal tag reads it.
//
// A record is open (tracked every frame) until it is decided, then decided
// (only touches are still recorded, a goal can still be credited) until it
// is emitted into `events`. Only one record is ever active: a record never
// decided blocks the next kickoff and is dropped at finish.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/state_ids/kickoff_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct BoostPickupEvent;
struct SpeedFlipEvent;
struct TouchRecord;
struct GoalEvent;
struct BallFrameState;
struct BoostCalculator;
struct FrameEventsState;
struct FrameInfo;
struct GameplayState;
struct PlayerFrameState;
struct SpeedFlipCalculator;
struct TouchState;

// ---- Thresholds (uu, uu/s and seconds)

inline constexpr float kKickoffOutcomeDelay = 1.25f;     // outcome ball after the first touch
inline constexpr float kKickoffDecideAfterTouch = 2.0f;  // a quiet ball decides the kickoff
inline constexpr float kKickoffGoalWindow = 12.0f;       // a goal this soon is a kickoff goal
inline constexpr float kKickoffBallPlayedDistance = 500.0f;  // the ball this far from the spot was played
inline constexpr float kKickoffTouchChain = 0.35f;       // touches closer than this are one exchange
inline constexpr float kKickoffNeutralBallY = 256.0f;    // |predicted y| below: neutral
inline constexpr float kKickoffDeepHalfY = 1280.0f;       // the depth rule of a kickoff goal
inline constexpr float kKickoffPressureSideY = 200.0f;    // ball beyond this favours a side
inline constexpr float kKickoffDeepPressureY = 2300.0f;   // deep in the favoured side
inline constexpr float kKickoffPressureSeconds = 2.0f;
inline constexpr float kKickoffDeepPressureSeconds = 0.75f;
inline constexpr float kKickoffPossessionRun = 1.25f;     // one team's touches this long apart
inline constexpr float kKickoffDodgeWindow = 0.2f;
inline constexpr float kKickoffBoostAcceleration = 991.6667f;
inline constexpr float kKickoffCornerBoostWindow = 3.0f;
inline constexpr float kKickoffCornerBoostRadius = 1000.0f;
inline constexpr float kKickoffTakerDistanceSlack = 150.0f;
inline constexpr float kKickoffEpsilon = 1.1920929e-7f;

// ---- Labels (variant order is the numeric order; texts below)

enum class KickoffType : std::uint8_t { Diagonal, CenterOffset, Center, Unknown };
enum class KickoffDirection : std::uint8_t { Left, Right, Center, Unknown };
enum class KickoffOutcome : std::uint8_t { TeamZeroWin, TeamOneWin, Neutral, Unknown };
enum class WinStrengthBand : std::uint8_t { Narrow, Clear, Strong, Unknown };
enum class KickoffPossessionOutcome : std::uint8_t {
  TeamZeroPossession,
  TeamOnePossession,
  TeamZeroAdvantage,
  TeamOneAdvantage,
  Contested
};
enum class KickoffAdvantage : std::uint8_t {
  TeamZeroPossession,
  TeamOnePossession,
  TeamZeroPressure,
  TeamOnePressure,
  TeamZeroGoal,
  TeamOneGoal,
  NoAdvantage
};
enum class KickoffSpawnPosition : std::uint8_t {
  Center,
  OffCenterLeft,
  OffCenterRight,
  DiagonalLeft,
  DiagonalRight,
  Unknown
};
enum class KickoffBallDirection : std::uint8_t { Left, Right, Center, Unknown };
enum class KickoffTakerOutcome : std::uint8_t { Touched, Fake, Missed, Unknown };
enum class KickoffApproach : std::uint8_t {
  SpeedFlip,
  BoostIntoBall,
  FakeGoForBoost,
  FrontFlip,
  DiagonalFlip,
  Other
};
enum class ApproachFlipDirection : std::uint8_t { Left, Right, NotApplicable };
enum class SupportBehavior : std::uint8_t { GoForBoost, Cheat, Other, Unknown };

std::string_view kickoff_type_text(KickoffType value) noexcept;
std::string_view kickoff_direction_text(KickoffDirection value) noexcept;
std::string_view kickoff_outcome_text(KickoffOutcome value) noexcept;
std::string_view win_strength_band_text(WinStrengthBand value) noexcept;
std::string_view kickoff_possession_outcome_text(KickoffPossessionOutcome value) noexcept;
std::string_view kickoff_advantage_text(KickoffAdvantage value) noexcept;
std::string_view kickoff_spawn_position_text(KickoffSpawnPosition value) noexcept;
std::string_view kickoff_ball_direction_text(KickoffBallDirection value) noexcept;
std::string_view kickoff_taker_outcome_text(KickoffTakerOutcome value) noexcept;
std::string_view kickoff_approach_text(KickoffApproach value) noexcept;
std::string_view approach_flip_direction_text(ApproachFlipDirection value) noexcept;
std::string_view support_behavior_text(SupportBehavior value) noexcept;

// ---- Records

// The car and the ball at a player's first touch. s is +1 for a team-zero
// toucher, -1 for team one: depth and alignments read from the toucher's side.
struct KickoffContact {
  trovine::Vector3f player_position;
  std::optional<trovine::Vector3f> player_velocity;
  std::optional<trovine::Vector3f> car_forward;
  std::optional<trovine::Vector3f> local_ball_position;
  std::optional<trovine::Vector3f> local_contact_point;
  std::optional<float> gap;
  float behind_ball_depth = 0.0f;
  float lateral_offset = 0.0f;
  float lateral_abs_offset = 0.0f;
  std::optional<float> velocity_attack_alignment;
  std::optional<float> velocity_ball_alignment;
  std::optional<float> nose_attack_alignment;
  std::optional<float> ball_exit_attack_alignment;
  friend bool operator==(const KickoffContact&, const KickoffContact&) = default;
};

// One player of an open kickoff, followed until its first touch.
struct KickoffPlayerSample {
  trovine::PlayerId player_id;
  bool is_team_0 = false;
  KickoffSpawnPosition spawn_position = KickoffSpawnPosition::Unknown;
  trovine::Vector3f start_position;
  std::optional<float> start_boost;
  std::optional<float> last_boost;
  std::optional<float> min_boost;
  float boost_decrease_total = 0.0f;
  std::uint32_t boost_active_frames = 0;
  float boost_collected = 0.0f;
  bool went_for_corner_boost = false;
  std::optional<trovine::Vector3f> latest_position;
  std::optional<trovine::Vector3f> previous_velocity;
  bool previous_dodge_active = false;
  std::optional<float> dodge_time;
  bool dodge_window_open = false;
  float dodge_window_end = 0.0f;
  std::optional<trovine::Vector3f> dodge_reference_velocity;
  std::optional<trovine::Vector3f> dodge_forward_axis;
  std::optional<trovine::Vector3f> dodge_side_axis;
  trovine::Vector3f dodge_boost_velocity;
  float dodge_max_impulse = 0.0f;
  std::optional<float> dodge_forward_component;
  std::optional<float> dodge_side_component;
  bool touched = false;
  float first_touch_time = 0.0f;  // read only when touched
  std::optional<std::uint64_t> first_touch_frame;
  std::optional<float> boost_at_first_touch;
  std::optional<KickoffContact> contact;
  friend bool operator==(const KickoffPlayerSample&, const KickoffPlayerSample&) = default;
};

// One touch of the ball as the touch state reported it.
struct KickoffTouch {
  std::optional<trovine::PlayerId> player;
  std::uint64_t frame = 0;
  float time = 0.0f;
  bool is_team_0 = false;
  friend bool operator==(const KickoffTouch&, const KickoffTouch&) = default;
};

enum class AdvantageKind : std::uint8_t { Possession = 0, Pressure = 1, Goal = 2 };

struct AdvantageMark {
  AdvantageKind kind = AdvantageKind::Possession;
  bool team_is_team_0 = false;
  std::optional<trovine::PlayerId> player;
  std::uint64_t frame = 0;
  float time = 0.0f;
  friend bool operator==(const AdvantageMark&, const AdvantageMark&) = default;
};

// 2 × kind + (0 for team zero, 1 for team one).
KickoffAdvantage kickoff_advantage_of(const AdvantageMark& mark) noexcept;

// Fields in output order.
struct KickoffTakerRecord {
  trovine::PlayerId player;
  bool is_team_0 = false;
  trovine::Vector3f start_position;
  KickoffSpawnPosition spawn_position = KickoffSpawnPosition::Unknown;
  std::optional<float> start_boost;
  std::optional<float> boost_after;
  std::optional<float> time_to_ball;
  float boost_collected = 0.0f;
  float boost_used = 0.0f;
  KickoffBallDirection ball_direction = KickoffBallDirection::Unknown;
  std::optional<float> first_touch_time;
  std::optional<std::uint64_t> first_touch_frame;
  std::optional<trovine::Vector3f> contact_player_position;
  std::optional<trovine::Vector3f> contact_player_velocity;
  std::optional<trovine::Vector3f> contact_car_forward;
  std::optional<trovine::Vector3f> contact_local_ball_position;
  std::optional<trovine::Vector3f> contact_local_contact_point;
  std::optional<float> contact_gap;
  std::optional<float> contact_behind_ball_depth;
  std::optional<float> contact_lateral_offset;
  std::optional<float> contact_lateral_abs_offset;
  std::optional<float> contact_velocity_attack_alignment;
  std::optional<float> contact_velocity_ball_alignment;
  std::optional<float> contact_nose_attack_alignment;
  std::optional<float> contact_ball_exit_attack_alignment;
  KickoffTakerOutcome outcome = KickoffTakerOutcome::Unknown;
  KickoffApproach approach = KickoffApproach::Other;
  ApproachFlipDirection approach_flip_direction = ApproachFlipDirection::NotApplicable;
  friend bool operator==(const KickoffTakerRecord&, const KickoffTakerRecord&) = default;
};

// Fields in output order.
struct KickoffNonTakerRecord {
  trovine::PlayerId player;
  bool is_team_0 = false;
  trovine::Vector3f start_position;
  float start_distance_from_center = 0.0f;
  KickoffSpawnPosition spawn_position = KickoffSpawnPosition::Unknown;
  std::optional<float> start_boost;
  std::optional<float> boost_after;
  std::optional<float> first_touch_time;
  std::optional<std::uint64_t> first_touch_frame;
  SupportBehavior support_behavior = SupportBehavior::Unknown;
  friend bool operator==(const KickoffNonTakerRecord&, const KickoffNonTakerRecord&) = default;
};

// One decided kickoff, fields in output order.
struct KickoffEvent {
  float start_time = 0.0f;
  std::uint64_t start_frame = 0;
  float end_time = 0.0f;
  std::uint64_t end_frame = 0;
  std::optional<float> live_action_start_time;
  std::optional<std::uint64_t> live_action_start_frame;
  float movement_start_time = 0.0f;
  std::uint64_t movement_start_frame = 0;
  KickoffType kickoff_type = KickoffType::Unknown;
  KickoffDirection kickoff_direction = KickoffDirection::Unknown;
  std::optional<float> first_touch_time;
  std::optional<std::uint64_t> first_touch_frame;
  std::optional<bool> first_touch_team_is_team_0;
  std::optional<trovine::PlayerId> first_touch_player;
  std::optional<std::uint64_t> first_touch_id;
  std::optional<trovine::Vector3f> first_touch_ball_position;
  std::optional<float> first_touch_ball_abs_x;
  std::optional<float> first_touch_ball_height;
  std::optional<trovine::Vector3f> first_touch_ball_velocity;
  std::optional<float> team_zero_taker_touch_time;
  std::optional<std::uint64_t> team_zero_taker_touch_frame;
  std::optional<float> team_one_taker_touch_time;
  std::optional<std::uint64_t> team_one_taker_touch_frame;
  std::optional<float> taker_touch_delay_seconds;
  std::optional<trovine::Vector3f> exit_velocity;
  std::optional<float> exit_speed;
  std::optional<float> exit_y_velocity;
  std::optional<float> first_follow_up_touch_time;
  std::optional<std::uint64_t> first_follow_up_touch_frame;
  std::optional<bool> first_follow_up_touch_team_is_team_0;
  std::optional<trovine::PlayerId> first_follow_up_touch_player;
  KickoffOutcome outcome = KickoffOutcome::Unknown;
  std::optional<bool> winning_team_is_team_0;
  std::optional<float> win_strength;
  WinStrengthBand win_strength_band = WinStrengthBand::Unknown;
  KickoffPossessionOutcome kickoff_possession_outcome = KickoffPossessionOutcome::Contested;
  std::optional<bool> kickoff_possession_team_is_team_0;
  bool kickoff_goal = false;
  std::optional<bool> scoring_team_is_team_0;
  std::optional<float> time_to_goal;
  KickoffAdvantage advantage = KickoffAdvantage::NoAdvantage;
  std::optional<bool> advantage_team_is_team_0;
  std::optional<float> advantage_time;
  std::optional<std::uint64_t> advantage_frame;
  std::optional<float> advantage_seconds_after_first_touch;
  std::optional<trovine::PlayerId> advantage_player;
  std::optional<KickoffTakerRecord> team_zero_taker;
  std::optional<KickoffTakerRecord> team_one_taker;
  std::vector<KickoffNonTakerRecord> team_zero_non_takers;
  std::vector<KickoffNonTakerRecord> team_one_non_takers;
  friend bool operator==(const KickoffEvent&, const KickoffEvent&) = default;
};

// One open or decided kickoff.
struct PendingKickoff {
  std::uint64_t start_frame = 0;
  float start_time = 0.0f;
  std::optional<std::uint64_t> live_action_start_frame;
  std::optional<float> live_action_start_time;
  std::optional<std::uint64_t> movement_start_frame;
  std::optional<float> movement_start_time;
  // Players with a car body at the opening, in PlayerFrameState order.
  std::vector<KickoffPlayerSample> players;
  std::vector<KickoffTouch> touches;
  std::optional<float> first_touch_time;
  std::optional<std::uint64_t> first_touch_frame;
  std::optional<std::uint64_t> first_touch_id;
  std::optional<bool> first_touch_is_team_0;
  std::optional<trovine::Vector3f> first_touch_ball_position;
  std::optional<trovine::Vector3f> first_touch_ball_velocity;
  // The outer optional is "taken"; the inner one the ball of that frame.
  std::optional<std::optional<trovine::RigidBody>> outcome_ball;
  std::optional<float> min_ball_y;
  std::optional<float> max_ball_y;
  std::optional<AdvantageMark> advantage_mark;
  std::uint64_t touch_scan_index = 0;
  std::optional<bool> run_team_is_team_0;
  float run_start_time = 0.0f;
  std::optional<bool> pressure_side;
  bool pressure_touched = false;
  float pressure_time = 0.0f;
  float deep_pressure_time = 0.0f;
  PlayerMap<ApproachFlipDirection> speed_flip_directions;
  // The ball left the kickoff spot (horizontally) while the record was open:
  // its kickoff was played, touched or not.
  bool ball_played = false;
  // When the game reported the ball as hit after the countdown while no
  // touch had been seen: nobody went for the ball, and the game started play
  // by itself.
  std::optional<float> play_started_untouched_time;
  // The kickoff as it stood, untouched, once the ball had stayed untouched
  // for as long as a quiet ball takes after that report: what the replay's
  // end emits of a kickoff that nothing else decided.
  std::optional<KickoffEvent> untouched_event;
  std::optional<KickoffEvent> event;
};

// What one frame's update reads.
struct KickoffFrame {
  const FrameInfo& info;
  const GameplayState& gameplay;
  const BallFrameState& ball;
  const PlayerFrameState& players;
  const TouchState& touches;
  const FrameEventsState& frame_events;
  // Every accepted speed flip so far.
  std::span<const SpeedFlipEvent> speed_flips;
  // The boost pickups added in this frame.
  std::span<const BoostPickupEvent> pickups;
};

struct KickoffCalculator final : SelfStateNode<KickoffCalculator> {
 public:
  // ---- The published state

  // Opened and not yet emitted; at most one.
  std::vector<PendingKickoff> active_kickoffs;
  // Every emitted kickoff, in emission order; only grows.
  std::vector<KickoffEvent> events;

  // ---- The node

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  // A missing input fails the frame and changes nothing.
  Status evaluate(const AnalysisContext& context) override;
  // Emits the decided records and the untouched kickoffs the game started
  // by itself, drops the other undecided ones.
  Status finish(const AnalysisContext& context) override;

  void update_frame(const KickoffFrame& frame);
  void finish_kickoffs();

 private:
  // Removes the record at the index and appends its event, with the
  // advantage mark's fields, to `events`.
  void emit_at(std::size_t index);
  // The previous frame was in the kickoff phase.
  bool previous_phase_ = false;
};

// ---- Frame predicates on GameplayState

bool kickoff_post_goal(const GameplayState& gameplay) noexcept;
bool kickoff_in_countdown(const GameplayState& gameplay) noexcept;
bool kickoff_phase(const GameplayState& gameplay) noexcept;

// Spawn slot of a start position; mirrored x reads team one's side the same way.
KickoffSpawnPosition classify_kickoff_spawn(const trovine::Vector3f& position, bool is_team_0) noexcept;

}  // namespace lumen_tally
