#pragma once
// Goal detection. A goal is signalled by the ball's explosion, by a team's
// score rising and by the game event's scored-on byte; the game replicates
// these (and the scorer's goal counter) in frames of their own, a few frames
// apart, and some matches never replicate an explosion at all. The signals of
// one goal are taken together within a window of frames:
//   - an explosion whose actor is a player of the scoring team is a goal at
//     once;
//   - any other explosion is a goal only when a score rise or a change of the
//     scored-on byte lies within the window (training explosions and balls
//     exploding elsewhere have neither); its scorer is the player of the
//     scoring team whose goal counter rose within the window;
//   - a score rise that no explosion accounts for within the window is a goal
//     of its own, scored by the player of that team whose goal counter rose
//     within the window.
// Each signal serves one goal only, so a goal signalled twice is counted once.
// A recording often ends on a goal before the stream shows any of its
// signals; at the last frame, every goal of the header's "Goals" list that no
// recorded goal matches is added from the header (a header without the list
// tells of it by its team scores alone).

#include <cstdint>
#include <optional>

#include "lumen_tally/error.hpp"
#include "lumen_tally/processor/hash.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/frames.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

class FrameProcessor;

struct GoalEvent {
  // Absent when no candidate could be found.
  std::optional<trovine::PlayerId> scorer;
  // The scorer's car location at the goal frame.
  std::optional<trovine::Vector3f> scorer_position;
  // The scores after the goal; always present in records of update_goals.
  std::optional<std::int32_t> team_zero_score;
  std::optional<std::int32_t> team_one_score;
  std::uint64_t frame = 0;
  float time = 0.0f;
  bool scoring_team_is_team_0 = false;
  // Taken from the header's "Goals" list: the stream never showed the goal
  // (its frame may then be one past the recording's last frame).
  bool from_header = false;
  friend bool operator==(const GoalEvent&, const GoalEvent&) = default;
};

// Seconds within which a goal signal of the same team without known scores is
// the same goal again.
inline constexpr float kGoalRepeatWindowSeconds = 3.0f;

// Frames within which the signals of one goal are taken together (about 0.7 s
// at the usual 30 frames per second; two goals are always much further apart).
inline constexpr std::uint64_t kGoalSignalWindowFrames = 20;

// Frames within which a recorded goal of the same team is the header's goal:
// 4 s at 30 frames per second. The two lie within 2 frames of each other on
// nearly every replay (61 frames on one); two goals of one team are at least
// a goal replay and a kickoff countdown apart, over 200 frames.
inline constexpr std::uint64_t kHeaderGoalWindowFrames = 120;

// What update_goals remembers between frames.
struct GoalSignalState {
  // A score rise or a change of the scored-on byte; `team_0` is the team that
  // scored.
  struct Confirmation {
    bool score_rise = false;
    bool team_0 = false;
    std::uint64_t frame = 0;
    float time = 0.0f;
    // The scores after a rise (both known only when both teams' scores were seen).
    std::optional<std::int32_t> team_zero_score;
    std::optional<std::int32_t> team_one_score;
    bool used = false;
  };
  // A rise of a player's goal counter.
  struct CounterRise {
    trovine::PlayerId player;
    bool team_0 = false;
    std::uint64_t frame = 0;
    std::optional<trovine::Vector3f> position;  // the player's car at the rise
    bool used = false;
  };
  // An explosion waiting for its confirmation or its scorer.
  struct Pending {
    trovine::AttributeValue signal;
    std::optional<bool> team_0;  // from the explosion frame's own signals
    std::uint64_t frame = 0;
    float time = 0.0f;
    std::optional<std::size_t> confirmation;  // index into `confirmations`
  };
  // A recorded goal still inside the window, and which of its signals it used.
  struct Recent {
    bool team_0 = false;
    std::uint64_t frame = 0;
    std::optional<trovine::PlayerId> scorer;
    bool has_rise = false;
    bool has_scored_on = false;
    bool has_counter = false;
  };

  // The last score seen by team (0 for team 0) and attribute (0 for
  // "TAGame.Team_Soccar_TA:GameScore", 1 for "Engine.TeamInfo:Score"), on
  // whichever actor of the team it came. The two attributes are kept apart:
  // in some versions GameScore counts the games a team won, not its goals.
  std::optional<std::int32_t> score_seen[2][2];
  std::optional<std::int32_t> team_scores[2];  // by team: last seen score
  std::optional<std::uint8_t> scored_on;      // last seen scored-on byte
  PlayerMap<std::int32_t> goal_counters;      // player -> last seen goal counter
  std::vector<Confirmation> confirmations;
  std::vector<CounterRise> counter_rises;
  std::vector<Pending> pending;
  std::vector<Recent> recent;
};

// Empties current_frame_goal_events and appends one record per goal decided
// in this frame to both goal lists (a goal waiting for its signals carries the
// frame and time where it happened). Every lookup failure inside is absorbed,
// so it always succeeds.
//
// The scoring team of an explosion is the team whose score update in the
// frame is its last recorded score + 1, else the one the game event's
// scored-on byte names, else the team of the signal that confirms it. An
// explosion is the last recorded goal again when it carries that goal's
// explosion value, when the known scores equal that goal's, or (scores
// unknown) when the same team scored within 3 seconds.
// `update_marks`, the union process_frame makes of the frame's update marks,
// tells whether any update carries a signal before the updates are looked at.
Status update_goals(FrameProcessor& processor, const trovine::ReplayFrame& frame, std::uint64_t frame_index,
                    std::optional<std::uint8_t> update_marks = std::nullopt);

// At the last frame, after the match-counter step: for every goal taken from
// the header, one assist of a teammate of the scorer whose header "Assists"
// exceed the assists counter the stream replicated last (the stream ends
// before the assist's counter rises as it ends before the goal's signals).
// Each such assist goes to one header goal of its team, in goal order, at the
// goal's frame and time.
void take_header_assists(FrameProcessor& processor);

// The location of the player's car (normalised units); absent on any failure.
std::optional<trovine::Vector3f> player_car_position(const FrameProcessor& processor, const trovine::PlayerId& player);

}  // namespace lumen_tally
