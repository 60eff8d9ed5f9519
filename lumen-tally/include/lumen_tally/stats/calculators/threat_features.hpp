#pragma once
// The threat features: the "threat_features" node turns one frame's ball and
// cars into a fixed-length view for each team (the team attacks +y; team
// one's view turns the field half a turn about the vertical axis), with time
// differences against the team summaries of 0.5 s and 1.0 s ago. A view
// holds every car of both teams, from one against one to four against four:
// one block of features per player in a slot of its team (unused slots 0),
// the team sizes, and per team the mean and the spread (largest minus
// smallest) of each player feature, so that no number in it depends on the
// order of the players within a team. A frame gives views only while play
// is live, the ball is there and each team has one to four players on the
// field; every other frame, and every replay whose metadata lists no player
// on one of the teams, gives none.
//
// A listed player is on the field while their car has a body and for
// kThreatCarAbsenceSeconds after it last had one: a demolished car is
// rebuilt within that time, a player who left is gone after it.
//
// The node also tracks, per player, whether the car still has its dodge.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "lumen_tally/stats/state_ids/threat_features_state.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

inline constexpr std::size_t kThreatPlayerFeatureCount = 20;
// Player features 1 to 16 are summed up per team (the summary).
inline constexpr std::size_t kThreatSummarisedFeatures = 16;
// Players a view holds per team.
inline constexpr std::size_t kThreatTeamSlots = 4;
inline constexpr std::size_t kThreatSummaryCount = 72;
inline constexpr std::size_t kThreatDiffCount = 40;

// The layout of one team view. The first kThreatViewGlobals values describe
// the whole scene; the player slots follow, teammates first.
//   summary     the ball's eight goal-related values, then the mean and the
//               spread of player features 1-16 over the teammates, then the
//               same over the opponents (8 + 4 x 16)
//   ball        the ball's x, y, z, vx, vy, vz, scaled but not clamped
//   team sizes  teammates / 4, opponents / 4
//   half, one   the 40 differenced summary values against the summary of
//               0.5 s (1.0 s) ago, then 1 when that summary was found (the
//               differences are all 0 when it was not)
//   slots       kThreatTeamSlots teammates, then as many opponents, 20
//               features each in PlayerFrameState's order
inline constexpr std::size_t kThreatViewSummary = 0;
inline constexpr std::size_t kThreatViewBall = kThreatViewSummary + kThreatSummaryCount;
inline constexpr std::size_t kThreatViewBallCount = 6;
inline constexpr std::size_t kThreatViewTeamSizes = kThreatViewBall + kThreatViewBallCount;
inline constexpr std::size_t kThreatViewHalfDiffs = kThreatViewTeamSizes + 2;
inline constexpr std::size_t kThreatViewHalfFound = kThreatViewHalfDiffs + kThreatDiffCount;
inline constexpr std::size_t kThreatViewOneDiffs = kThreatViewHalfFound + 1;
inline constexpr std::size_t kThreatViewOneFound = kThreatViewOneDiffs + kThreatDiffCount;
inline constexpr std::size_t kThreatViewGlobals = kThreatViewOneFound + 1;
inline constexpr std::size_t kThreatViewTeammates = kThreatViewGlobals;
inline constexpr std::size_t kThreatViewOpponents = kThreatViewTeammates + kThreatTeamSlots * kThreatPlayerFeatureCount;
inline constexpr std::size_t kThreatViewSize = kThreatViewOpponents + kThreatTeamSlots * kThreatPlayerFeatureCount;
static_assert(kThreatViewGlobals == 162 && kThreatViewSize == 322);
inline constexpr std::size_t kThreatSnapshotSize = 2 * kThreatViewSize;

// How long a listed player without a car body still counts as on the field.
inline constexpr float kThreatCarAbsenceSeconds = 10.0f;

// Seconds of history kept for each queue.
inline constexpr float kThreatSnapshotHistorySeconds = 1.5f;
inline constexpr float kThreatRecordTolerance = 0.1875f;
// Upper bound of either queue, whatever the frame times do (many frames with
// one time would otherwise never be trimmed).
inline constexpr std::size_t kThreatQueueCapacity = 1024;

using ThreatView = std::array<float, kThreatViewSize>;
using ThreatSnapshotValues = std::array<float, kThreatSnapshotSize>;
// Team zero's summary, then team one's.
using ThreatSummaryRecord = std::array<float, 2 * kThreatSummaryCount>;

struct ThreatSnapshot {
  float time = 0;
  ThreatSnapshotValues values{};
};

struct ThreatSummaryEntry {
  float time = 0;
  ThreatSummaryRecord summaries{};
  // The two team sizes the summaries were taken over.
  std::array<std::uint8_t, 2> team_sizes{};
};

// A first-in first-out queue on storage that is reused: once it has grown to
// the longest length it needs, pushing and popping allocate nothing. Holds
// at most `kThreatQueueCapacity` entries; a push beyond drops the oldest.
template <class T>
class ThreatRing {
 public:
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const T& operator[](std::size_t i) const noexcept { return slots_[(head_ + i) % slots_.size()]; }
  const T& front() const noexcept { return (*this)[0]; }
  const T& back() const noexcept { return (*this)[size_ - 1]; }
  void clear() noexcept { head_ = size_ = 0; }
  void pop_front() noexcept {
    head_ = (head_ + 1) % slots_.size();
    --size_;
  }
  // A slot at the back to fill in place.
  T& push_back_slot() {
    if (size_ == kThreatQueueCapacity) pop_front();
    if (size_ == slots_.size()) grow();
    T& slot = slots_[(head_ + size_) % slots_.size()];
    ++size_;
    return slot;
  }

 private:
  void grow() {
    std::vector<T> bigger(slots_.empty() ? 16 : slots_.size() * 2);
    for (std::size_t i = 0; i < size_; ++i) bigger[i] = (*this)[i];
    slots_.swap(bigger);
    head_ = 0;
  }
  std::vector<T> slots_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

struct DodgeTracker {
  bool has_flip = false;
  bool jump_timer_running = false;
  float left_ground_time = 0;
  bool was_grounded = false;
  bool flip_refreshed = false;
  bool prev_double_jump_active = false;
  bool prev_dodge_active = false;
  friend bool operator==(const DodgeTracker&, const DodgeTracker&) = default;
};

struct BallFrameState;
struct PlayerFrame;
struct PlayerFrameState;
struct PlayerControlState;
struct FrameInfo;
struct FrameEventsState;
struct LivePlayState;

struct ThreatFeaturesState final : SelfStateNode<ThreatFeaturesState> {
 public:
  // ---- The published state

  ThreatRing<ThreatSummaryEntry> summary_history;
  ThreatRing<ThreatSnapshot> snapshots;
  bool previous_frame_available = false;
  // This frame's two views; absent when the frame produced none.
  std::optional<ThreatSnapshotValues> current;
  bool not_live_play = false;
  PlayerMap<DodgeTracker> dodge_trackers;
  // Time of the latest frame on which each player's car had a body.
  PlayerMap<float> car_seen_times;
  bool enabled = false;

  // ---- The node

  std::vector<NodeDependency> dependencies() const override;
  Status on_replay_meta(const ReplayMeta& meta) override;
  Status evaluate(const AnalysisContext& context) override;

  // Sets `enabled` (both teams list a player) and drops what is kept of
  // players in neither list.
  void start_replay(std::size_t team_zero_players, std::size_t team_one_players,
                    const std::vector<trovine::PlayerId>& listed_players);
  void update_flip_trackers(const FrameInfo& info, const PlayerFrameState& players,
                            const PlayerControlState& controls, const FrameEventsState& frame_events);
  // Notes the cars with a body, then builds the frame's views.
  void build_snapshot(const FrameInfo& info, const BallFrameState& ball, const PlayerFrameState& players,
                      const FrameEventsState& frame_events, const LivePlayState& live);

 private:
  void drop_everything() noexcept;
  // Index of the summary-history entry nearest to `target` within the
  // tolerance (the oldest of equally near ones), or none.
  std::optional<std::size_t> nearest_summary_entry(float target) const noexcept;

  // Working storage reused from frame to frame.
  std::vector<trovine::PlayerId> demolished_scratch_;
};

// What a view needs to know of the players besides their frames: who is on
// the field, whether each car has its dodge, who is demolished this frame.
struct ThreatPlayerFacts {
  const PlayerMap<DodgeTracker>* trackers = nullptr;
  const std::vector<trovine::PlayerId>* demolished = nullptr;
  // Absent: every listed player is on the field.
  const PlayerMap<float>* car_seen_times = nullptr;
  float now = 0;
};

// Whether the listed player counts as on the field (see above).
bool threat_player_on_field(const PlayerFrame& player, const ThreatPlayerFacts& facts) noexcept;

// One team's view of this frame without its time differences: the summary,
// the ball, the team sizes and the player slots are written, the difference
// blocks and their flags are left as they are. False when either team has
// no player on the field or more than kThreatTeamSlots (`view` is then
// unspecified).
bool threat_view_now(const BallFrameState& ball, const PlayerFrameState& players, bool team_zero_view,
                     const ThreatPlayerFacts& facts, float* view) noexcept;

// Fills the difference blocks and flags of a view whose summary is set, from
// the summaries of 0.5 s and 1.0 s ago (null when not found).
void threat_view_differences(const float* summary_half, const float* summary_one, float* view) noexcept;

// The team sizes that a view holds (its team-size values times 4).
std::size_t threat_view_team_size(const float* view, bool teammates) noexcept;

}  // namespace lumen_tally
