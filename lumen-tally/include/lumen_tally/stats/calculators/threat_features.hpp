#pragma once
// The threat features: the "threat_features" node turns one frame's ball and
// four cars into a 232-value view for each team (the team attacks +y; team
// one's view turns the field half a turn about the vertical axis), with time
// differences against the views of 0.5 s and 1.0 s ago. Only replays whose
// metadata lists two players per team produce views; every other replay, and
// every frame that is not live, has a ball missing or not two cars per team,
// produces none.
//
// The node also tracks, per player, whether the car still has its dodge.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "lumen_tally/stats/state_types.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

inline constexpr std::size_t kThreatPlayerFeatureCount = 17;
inline constexpr std::size_t kThreatBaseFeatureCount = 150;
inline constexpr std::size_t kThreatSummaryCount = 72;
inline constexpr std::size_t kThreatDiffCount = 40;
inline constexpr std::size_t kThreatViewSize = 232;
inline constexpr std::size_t kThreatSnapshotSize = 2 * kThreatViewSize;

// Seconds of history kept for each queue.
inline constexpr float kThreatSnapshotHistorySeconds = 1.5f;
inline constexpr float kThreatRecordTolerance = 0.1875f;
// Upper bound of either queue, whatever the frame times do (many frames with
// one time would otherwise never be trimmed).
inline constexpr std::size_t kThreatQueueCapacity = 1024;

using ThreatView = std::array<float, kThreatViewSize>;
using ThreatSnapshotValues = std::array<float, kThreatSnapshotSize>;
// Team zero's 150 base features, then team one's.
using ThreatBaseRecord = std::array<float, 2 * kThreatBaseFeatureCount>;

struct ThreatSnapshot {
  float time = 0;
  ThreatSnapshotValues values{};
};

struct ThreatBaseEntry {
  float time = 0;
  ThreatBaseRecord base{};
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
struct PlayerFrameState;
struct PlayerControlState;
struct FrameInfo;
struct FrameEventsState;
struct LivePlayState;

struct ThreatFeaturesState final : SelfStateNode<ThreatFeaturesState> {
 public:
  // ---- The published state

  ThreatRing<ThreatBaseEntry> base_history;
  ThreatRing<ThreatSnapshot> snapshots;
  bool previous_frame_available = false;
  // This frame's two views; absent when the frame produced none.
  std::optional<ThreatSnapshotValues> current;
  bool not_live_play = false;
  PlayerMap<DodgeTracker> dodge_trackers;
  bool enabled = false;

  // ---- The node

  // BallFrameState, PlayerFrameState, PlayerControlState, FrameInfo,
  // FrameEventsState, LivePlayState.
  std::vector<NodeDependency> dependencies() const override;
  Status on_replay_meta(const ReplayMeta& meta) override;
  Status evaluate(const AnalysisContext& context) override;

  // Sets `enabled` from the two team sizes and drops the trackers of
  // players in neither list.
  void start_replay(std::size_t team_zero_players, std::size_t team_one_players,
                    const std::vector<trovine::PlayerId>& listed_players);
  void update_flip_trackers(const FrameInfo& info, const PlayerFrameState& players,
                            const PlayerControlState& controls, const FrameEventsState& frame_events);
  void build_snapshot(const FrameInfo& info, const BallFrameState& ball, const PlayerFrameState& players,
                      const FrameEventsState& frame_events, const LivePlayState& live);

 private:
  void drop_everything() noexcept;
  // Index of the base-history entry nearest to `target` within the
  // tolerance (the oldest of equally near ones), or none.
  std::optional<std::size_t> nearest_base_entry(float target) const noexcept;

  // Working storage reused from frame to frame.
  std::vector<trovine::PlayerId> demolished_scratch_;
  ThreatBaseRecord base_scratch_{};
};

// The 150 base features of one team's view; false when either team does not
// have exactly two cars (`out` is then unspecified). `demolished` and
// `has_flip` answer per player.
struct ThreatPlayerFacts {
  const PlayerMap<DodgeTracker>* trackers = nullptr;
  const std::vector<trovine::PlayerId>* demolished = nullptr;
};
bool threat_base_features(const BallFrameState& ball, const PlayerFrameState& players, bool team_zero_view,
                          const ThreatPlayerFacts& facts, float* out) noexcept;

// The team view from this frame's base features and the base features of
// 0.5 s and 1.0 s ago (null when not found).
void threat_team_view(const float* base_now, const float* base_half, const float* base_one, float* view) noexcept;

}  // namespace lumen_tally
