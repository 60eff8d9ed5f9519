#pragma once
// The pass calculator: the "pass" node recognises completed passes, a touch
// by one player answered, within kPassWindowSeconds and after at least
// kPassMinTravel of ball travel, by a touch of a different teammate. Each
// pass is a PassEvent, classified by the backboard rebound and the 50/50
// that may lie behind it. The one-timer calculator reads the events in the
// frame they are recorded; the module records count them.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "lumen_tally/processor/touch_record.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/state_ids/pass_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct BackboardBounceState;
struct BallFrameState;
struct FiftyFiftyEvent;
struct FiftyFiftyState;
struct FrameInfo;
struct LivePlayState;
struct TouchState;

inline constexpr float kPassWindowSeconds = 3.5f;
inline constexpr float kPassMinTravel = 500.0f;

enum class PassKind : std::uint8_t { Direct = 0, Backboard = 1, FiftyFifty = 2, FiftyFiftyBackboard = 3 };

// "direct", "backboard", "fifty_fifty", "fifty_fifty_backboard".
std::string_view pass_kind_text(PassKind kind) noexcept;
PassKind pass_kind_of(bool backboard, bool fifty_fifty) noexcept;

// One completed pass, fields in the order of its JSON form.
struct PassEvent {
  float time = 0;               // the receiver's touch
  std::uint64_t frame = 0;
  float sample_time = 0;        // the frame that detected it
  std::uint64_t sample_frame = 0;
  trovine::PlayerId passer;
  std::optional<trovine::Vector3f> passer_position;
  trovine::PlayerId receiver;
  std::optional<trovine::Vector3f> receiver_position;
  bool is_team_0 = false;
  float start_time = 0;         // the passer's touch
  std::uint64_t start_frame = 0;
  float duration = 0;
  float ball_travel_distance = 0;
  // Along y, positive towards the opponent's goal.
  float ball_advance_distance = 0;
  PassKind pass_kind = PassKind::Direct;
  friend bool operator==(const PassEvent&, const PassEvent&) = default;
};

// The touch a later touch is compared with.
struct PassLastTouch {
  trovine::PlayerId player;
  std::optional<trovine::Vector3f> player_position;
  std::uint64_t frame = 0;
  float time = 0;
  // The ball in the frame that evaluated the touch.
  trovine::Vector3f ball_location;
  bool is_team_0 = false;
  bool fifty_fifty_touch = false;
  friend bool operator==(const PassLastTouch&, const PassLastTouch&) = default;
};

// The frame's touches ordered by frame, then time (IEEE total order), then
// touch_record_order reversed; stable. The order the pass and center
// calculators walk a frame's touches in.
std::vector<const TouchRecord*> touches_in_pass_order(std::span<const TouchRecord> touches);

// Whether the touch falls inside the contest's window with its toucher as
// the contest's player of the toucher's team.
bool touch_in_fifty_fifty(const TouchRecord& touch, const FiftyFiftyEvent& contest) noexcept;

struct PassCalculator final : SelfStateNode<PassCalculator> {
 public:
  // In detection order; only grows.
  std::vector<PassEvent> events;
  std::optional<PassLastTouch> last_touch;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  Status evaluate(const AnalysisContext& context) override;

  void update_frame(const FrameInfo& info, const BallFrameState& ball, const TouchState& touches,
                    const BackboardBounceState& backboard, const FiftyFiftyState& fifty_fifty,
                    const LivePlayState& live_play);
};

}  // namespace lumen_tally
