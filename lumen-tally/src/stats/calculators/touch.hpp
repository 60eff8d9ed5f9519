#pragma once
// The touch calculator: the "touch" node turns every ball touch that the
// touch state confirms during live play into a TouchEvent (who, where, when,
// how hard) carrying independent (group, value) tags: strength kind, height
// band, surface, dodge context, reception, action and contested. Each touch
// is classified once, in the frame in which it is confirmed; the follow-ups
// of touch_outcomes.hpp then revise the same events as their outcome shows
// (a raised action, a dodge relabel, a possession tag, the ball movement).
//
// The calculator is its own published state and keeps no counters: its
// event list is its product. The module records derive each player's
// TouchStats from it, the touch module writes it as the module's events, and
// the flick and air dribble
// calculators and the goal tags read it directly (a goal tag looks for the
// tag ("dodge_state", "dodge"), so the tag texts are an interface).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/processor/touch_record.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/touch_outcomes.hpp"
#include "lumen_tally/stats/records/rotation_role.hpp"
#include "stats/state_ids/touch_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct BallFrameState;
struct FiftyFiftyState;
struct FrameEventsState;
struct FrameInfo;
struct LivePlayState;
struct PlayerFrameState;
struct PlayerVerticalState;
struct PossessionState;
struct RotationCalculator;
struct TouchState;

// The mutually exclusive action of a touch.
enum class TouchAction : std::uint8_t { Shot = 0, Save = 1, Clear = 2, Boom = 3, Pass = 4 };
// "shot", "save", "clear", "boom", "pass".
std::string_view touch_action_text(TouchAction action) noexcept;
// The precedence when an action is raised: save 5, shot 4, clear 3, pass 2,
// boom 1; a text that names no action (or none) ranks 0.
int touch_action_rank(std::string_view action_text) noexcept;

// Tag groups and values.
namespace touch_tag {
inline constexpr std::string_view kKind = "kind";
inline constexpr std::string_view kControl = "control";
inline constexpr std::string_view kMediumHit = "medium_hit";
inline constexpr std::string_view kHardHit = "hard_hit";
inline constexpr std::string_view kHeightBand = "height_band";
inline constexpr std::string_view kGround = "ground";
inline constexpr std::string_view kLowAir = "low_air";
inline constexpr std::string_view kHighAir = "high_air";
inline constexpr std::string_view kSurface = "surface";
inline constexpr std::string_view kAir = "air";
inline constexpr std::string_view kWall = "wall";
inline constexpr std::string_view kDodgeState = "dodge_state";
inline constexpr std::string_view kNoDodge = "no_dodge";
inline constexpr std::string_view kDodge = "dodge";
inline constexpr std::string_view kReception = "reception";
inline constexpr std::string_view kFirstTouch = "first_touch";
inline constexpr std::string_view kContinuation = "continuation";
inline constexpr std::string_view kAction = "action";
inline constexpr std::string_view kContested = "contested";
inline constexpr std::string_view kPossession = "possession";
inline constexpr std::string_view kAdvance = "advance";
}  // namespace touch_tag

struct TouchTag {
  std::string group;
  std::string value;
  friend bool operator==(const TouchTag&, const TouchTag&) = default;
};

// One counted touch, fields in the order the touch module writes them.
struct TouchEvent {
  // The touch record's id, copied unchanged.
  std::optional<std::uint64_t> touch_id;
  // The touch record's time and frame (not the processing frame's).
  float time = 0.0f;
  std::uint64_t frame = 0;
  // The frame in which the touch was processed.
  float sample_time = 0.0f;
  std::uint64_t sample_frame = 0;
  trovine::PlayerId player;
  // The touch record's, else the toucher's car location; the ball movement
  // follow-up later moves it along with the possessor's car.
  std::optional<trovine::Vector3f> player_position;
  // The ball in the processing frame.
  std::optional<trovine::Vector3f> ball_position;
  bool is_team_0 = false;
  // At most one tag per group; a fresh event starts with kind, height_band,
  // surface, dodge_state and reception, in this order.
  std::vector<TouchTag> tags;
  RotationRole role = RotationRole::Unknown;
  PlayDepth play_depth = PlayDepth::Unknown;
  // The ball speed change of the processing frame, uu/s.
  float ball_speed_change = 0.0f;
  std::optional<TouchBallMovement> ball_movement;
  friend bool operator==(const TouchEvent&, const TouchEvent&) = default;
};

// The value of the event's tag of that group, or nothing.
std::optional<std::string_view> touch_tag_value(const TouchEvent& event, std::string_view group) noexcept;
// Replaces the value of the group's tag in place, or appends the tag.
void set_touch_tag(TouchEvent& event, std::string_view group, std::string_view value);
// Sets the event's action when the new one ranks strictly higher than the
// present one; an index out of range changes nothing. True when it changed.
bool upgrade_touch_action(std::vector<TouchEvent>& events, std::size_t index, TouchAction action);

// A replay shot or save of the last 0.75 s.
struct RecentStatEvent {
  trovine::PlayerId player;
  float time = 0.0f;
  TouchAction kind = TouchAction::Shot;  // Shot or Save
  friend bool operator==(const RecentStatEvent&, const RecentStatEvent&) = default;
};

// A touch whose frame still showed the ball in its old flight. The replay's
// hit record, from which many touches are attributed, often arrives one
// frame before the ball's body shows the hit; such a touch's strength and
// action are then read again from the next frame's ball (see
// TouchCalculator::pending_responses).
struct PlayerFrame;

struct PendingTouchResponse {
  std::size_t event_index = 0;
  TouchRecord touch;
  friend bool operator==(const PendingTouchResponse&, const PendingTouchResponse&) = default;
};

// The states one frame update reads.
struct TouchFrameInputs {
  const FrameInfo& info;
  const BallFrameState& ball;
  const PlayerFrameState& players;
  const PlayerVerticalState& vertical;
  const TouchState& touches;
  const PossessionState& possession;
  const FiftyFiftyState& fifty_fifty;
  const FrameEventsState& events;
  const LivePlayState& live_play;
  // The toucher's role and play depth; both unknown without it.
  const RotationCalculator* rotation = nullptr;
};

struct TouchCalculator final : SelfStateNode<TouchCalculator> {
 public:
  // ---- The published state

  // In creation order; events are never removed, only revised.
  std::vector<TouchEvent> events;
  // Each player's most recent touch: an index into `events`.
  PlayerMap<std::size_t> last_touch_event_by_player;
  // The reception reference: who touched last, and when.
  std::optional<trovine::PlayerId> last_toucher;
  float last_touch_time = 0.0f;
  std::vector<RecentStatEvent> recent_stat_events;
  // The previous frame's ball: its velocity (zero when it had none) and its
  // location.
  std::optional<trovine::Vector3f> previous_ball_velocity;
  std::optional<trovine::Vector3f> previous_ball_position;
  // The touches of the previous live frame whose frame showed no hit yet
  // (a ball speed change within the control limit). When the next live frame
  // has no touch of its own and shows the hit (a speed change above that
  // limit) with the toucher's car still at the ball, that frame's ball
  // decides their kind, action and ball speed change instead; otherwise
  // they stay as classified. Emptied by every frame.
  std::vector<PendingTouchResponse> pending_responses;
  // The follow-ups.
  std::vector<DodgeFollowup> dodge_followups;
  std::optional<PendingShotCheck> pending_shot;
  std::optional<PendingPossessionCheck> pending_possession;
  InFlightTracker movement_tracker;
  ContestTravel contest_travel;
  // The index of every event changed after it was appended (a tag, its
  // player position or its ball movement), in the order of the changes; an
  // index is listed once per frame in which its event changed. It only
  // grows, so a reader that copied figures from the list keeps a count of
  // the entries it has seen and revisits the events listed after it.
  std::vector<std::size_t> revised_events;
  // revised_events' length just after the latest revision of an event's
  // ball speed change (0: none yet). A reader that sums the speed changes
  // recounts from the whole list when this lies past the entries it has seen.
  std::size_t speed_change_revised_through = 0;

  // ---- The node

  std::span<const NodeOutput> outputs() const override;
  // FrameInfo, BallFrameState, PlayerFrameState, PlayerVerticalState,
  // TouchState, PossessionState, FiftyFiftyState, FrameEventsState,
  // LivePlayState.
  std::vector<NodeDependency> dependencies() const override;
  // Looks the inputs up (TouchState first, then in dependency order) and runs
  // update_frame; a missing input fails the frame and changes nothing.
  Status evaluate(const AnalysisContext& context) override;
  // Closes every open follow-up.
  Status finish(const AnalysisContext& context) override;

  // One frame: goal upgrades, then either the stoppage reset or the touches
  // of the frame with the follow-ups after them.
  void update_frame(const TouchFrameInputs& frame);
  // The finish step: every open movement final, the possession and shot
  // follow-ups closed as if no touch came.
  void close_followups();

 private:
  struct FrameContext;

  // touch.cpp: classification.
  void classify_touch(const FrameContext& frame, const TouchRecord& touch);
  std::string_view classify_kind(const FrameContext& frame, const PlayerFrame* record) const;
  void reclassify_late_responses(const FrameContext& frame);
  std::optional<TouchAction> classify_action(const FrameContext& frame, const TouchRecord& touch) const;

  // touch_outcomes.cpp: the follow-ups.
  void upgrade_goal_scorers(const FrameContext& frame);
  void reset_at_stoppage(const FrameContext& frame);
  void resolve_followups_at_touch(const trovine::PlayerId& player, float time);
  void open_followups(const trovine::PlayerId& player, std::size_t index, float time);
  void run_followups_after_touches(const FrameContext& frame);
  void upgrade_recent_touch_action(const trovine::PlayerId& player, float time, float window, TouchAction action);
  void upgrade_action(std::size_t index, TouchAction action);
  void set_event_tag(std::size_t index, std::string_view group, std::string_view value);
  void note_revised(std::size_t index);
  void close_possession_without_touch();
  void close_shot_without_touch();
  void finalize_movement_tracker();
  void attribute_ball_movement(const trovine::PlayerId& player, const TouchBallMovement& delta,
                               const std::optional<trovine::Vector3f>& position);
  void add_contest_travel(std::uint64_t key, float distance, float dy);
  void follow_ball_movement(const FrameContext& frame);

  // Spare sample storage, so that opening a shot follow-up reuses it.
  std::vector<ShotBallSample> spare_shot_samples_;
  // revised_events' length when the current frame began.
  std::size_t revised_at_frame_start_ = 0;
  // Where evaluate last found each of its inputs: it reads more of them than
  // the base keeps hints for.
  std::array<std::size_t, 10> read_hints_{};
};

}  // namespace lumen_tally
