#pragma once
// The analysis context: for one pass over the graph's nodes, a map from state
// type id to a read-only reference to that state. The graph fills it as the
// pass goes (inputs first, then each node's state right after the node ran),
// so a node sees the inputs and the states of the nodes before it.
//
// Nodes read it only through the typed lookups: get_state<State>(context), or
// the named form get_state_<state type in snake case>(context). A lookup
// confirms the referenced state's own type before handing it out; an absent
// or mistyped state fails with
//   "analysis node graph error: Missing state <full type path> in analysis context".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lumen_tally/error.hpp"
#include "lumen_tally/stats/state_types.hpp"

namespace lumen_tally {

// The graph's own failures: kind CallbackError with the text
// "analysis node graph error: " followed by the message.
LumenTallyError graph_error_to_error(std::string_view message);

// The failed lookup's error for the state type of that full path.
LumenTallyError missing_state_error(std::string_view state_type_name);

// Open-addressing table whose storage is kept across passes. A slot keeps
// its id once keyed, and an entry counts only when stamped with the current
// pass: clear() starts a new pass, and the same ids filled in again land in
// their old slots, so a pass allocates and re-keys nothing.
class AnalysisContext {
 public:
  AnalysisContext() = default;
  explicit AnalysisContext(std::size_t capacity) { reserve(capacity); }

  // Room for at least that many entries without growing.
  void reserve(std::size_t entries);
  // Removes every entry and keeps the storage.
  void clear() noexcept {
    if (++pass_ == 0) restamp();
    size_ = 0;
  }

  // Stores the reference under the id; an entry already under it is replaced.
  void state_map_insert(StateTypeId id, StateRef state) {
    if (!slots_.empty()) {
      // The common case: the id was keyed by an earlier pass at its first probe.
      Slot& slot = slots_[probe_start(id)];
      if (slot.keyed && slot.id == id) {
        if (slot.pass != pass_) ++size_;
        slot.state = state;
        slot.pass = pass_;
        return;
      }
    }
    insert_probing(id, state);
  }

  // The slot that holds the id's entries, keyed now when the id is new. It
  // stays the id's slot until the table grows, which changes generation().
  std::size_t slot_of(StateTypeId id);
  std::uint64_t generation() const noexcept { return generation_; }
  // Stores the reference in a slot that slot_of gave in this generation: the
  // same as state_map_insert under that slot's id, without the probe.
  void store_in_slot(std::size_t slot_index, StateRef state) noexcept {
    Slot& slot = slots_[slot_index];
    if (slot.pass != pass_) ++size_;
    slot.state = state;
    slot.pass = pass_;
  }

  // Puts the reference in a slot that slot_of gave in this generation
  // without making it an entry of the current pass.
  void fill_slot(std::size_t slot_index, StateRef state) noexcept { slots_[slot_index].state = state; }
  // Makes the reference the slot holds an entry of the current pass: the same
  // as store_in_slot with the reference that is already there.
  void enter_slot(std::size_t slot_index) noexcept {
    Slot& slot = slots_[slot_index];
    if (slot.pass != pass_) ++size_;
    slot.pass = pass_;
  }

  // The entry under the id, or null.
  const StateRef* find(StateTypeId id) const noexcept {
    if (size_ == 0) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = probe_start(id);; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (!slot.keyed) return nullptr;
      if (slot.id == id) return slot.pass == pass_ ? &slot.state : nullptr;
    }
  }

  // The same, trying first the slot `hint` names (any value will do); when
  // the id is keyed elsewhere its slot is left in `hint`. A reader that keeps
  // one hint per id it reads finds each by one comparison from pass to pass.
  const StateRef* find(StateTypeId id, std::size_t& hint) const noexcept {
    if (hint < slots_.size()) {
      const Slot& slot = slots_[hint];
      if (slot.keyed && slot.id == id) return slot.pass == pass_ ? &slot.state : nullptr;
    }
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = probe_start(id);; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (!slot.keyed) return nullptr;
      if (slot.id == id) {
        hint = i;
        return slot.pass == pass_ ? &slot.state : nullptr;
      }
    }
  }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

 private:
  struct Slot {
    StateTypeId id;
    StateRef state;
    std::uint32_t pass = 0;  // the pass that stored the entry
    bool keyed = false;
  };
  std::size_t probe_start(StateTypeId id) const noexcept {
    return static_cast<std::size_t>(id.lo ^ (id.hi >> 7)) & (slots_.size() - 1);
  }
  void insert_probing(StateTypeId id, StateRef state);
  void grow(std::size_t min_slots);
  // After the pass counter wraps: every entry of earlier passes is dropped.
  void restamp() noexcept;

  std::vector<Slot> slots_;  // size is 0 or a power of two, keyed slots at most half
  std::size_t keyed_ = 0;
  std::size_t size_ = 0;     // entries of the current pass
  std::uint32_t pass_ = 1;
  std::uint64_t generation_ = 0;  // counts the growths
};

// The state of type State in the context, its type confirmed, or the
// missing-state error. Allocates nothing when it succeeds.
template <class State>
Result<const State*> get_state(const AnalysisContext& context) {
  if (const StateRef* ref = context.find(state_type_id_v<State>)) {
    if (const State* state = ref->template as<State>()) return state;
  }
  return trovine::unexpected(missing_state_error(state_type_name_v<State>));
}

// The named lookups, one per state type that nodes read.
inline Result<const FrameInput*> get_state_frame_input(const AnalysisContext& c) { return get_state<FrameInput>(c); }
inline Result<const FrameInfo*> get_state_frame_info(const AnalysisContext& c) { return get_state<FrameInfo>(c); }
inline Result<const PlayerFrameState*> get_state_player_frame_state(const AnalysisContext& c) { return get_state<PlayerFrameState>(c); }
inline Result<const LivePlayState*> get_state_live_play_state(const AnalysisContext& c) { return get_state<LivePlayState>(c); }
inline Result<const GameplayState*> get_state_gameplay_state(const AnalysisContext& c) { return get_state<GameplayState>(c); }
inline Result<const FrameEventsState*> get_state_frame_events_state(const AnalysisContext& c) { return get_state<FrameEventsState>(c); }
inline Result<const BallFrameState*> get_state_ball_frame_state(const AnalysisContext& c) { return get_state<BallFrameState>(c); }
inline Result<const PlayerControlState*> get_state_player_control_state(const AnalysisContext& c) { return get_state<PlayerControlState>(c); }
inline Result<const TouchState*> get_state_touch_state(const AnalysisContext& c) { return get_state<TouchState>(c); }
inline Result<const PossessionState*> get_state_possession_state(const AnalysisContext& c) { return get_state<PossessionState>(c); }
inline Result<const PlayerVerticalState*> get_state_player_vertical_state(const AnalysisContext& c) { return get_state<PlayerVerticalState>(c); }
inline Result<const FiftyFiftyState*> get_state_fifty_fifty_state(const AnalysisContext& c) { return get_state<FiftyFiftyState>(c); }
inline Result<const BackboardBounceState*> get_state_backboard_bounce_state(const AnalysisContext& c) { return get_state<BackboardBounceState>(c); }
inline Result<const ContinuousBallControlState*> get_state_continuous_ball_control_state(const AnalysisContext& c) { return get_state<ContinuousBallControlState>(c); }
inline Result<const ThreatFeaturesState*> get_state_threat_features_state(const AnalysisContext& c) { return get_state<ThreatFeaturesState>(c); }
inline Result<const ExpectedGoalsCalculator*> get_state_expected_goals_calculator(const AnalysisContext& c) { return get_state<ExpectedGoalsCalculator>(c); }
inline Result<const TouchCalculator*> get_state_touch_calculator(const AnalysisContext& c) { return get_state<TouchCalculator>(c); }
inline Result<const WhiffCalculator*> get_state_whiff_calculator(const AnalysisContext& c) { return get_state<WhiffCalculator>(c); }
inline Result<const BeatenToBallCalculator*> get_state_beaten_to_ball_calculator(const AnalysisContext& c) { return get_state<BeatenToBallCalculator>(c); }
inline Result<const FiftyFiftyCalculator*> get_state_fifty_fifty_calculator(const AnalysisContext& c) { return get_state<FiftyFiftyCalculator>(c); }
inline Result<const BumpCalculator*> get_state_bump_calculator(const AnalysisContext& c) { return get_state<BumpCalculator>(c); }
inline Result<const DemoCalculator*> get_state_demo_calculator(const AnalysisContext& c) { return get_state<DemoCalculator>(c); }
inline Result<const BackboardCalculator*> get_state_backboard_calculator(const AnalysisContext& c) { return get_state<BackboardCalculator>(c); }
inline Result<const CeilingShotCalculator*> get_state_ceiling_shot_calculator(const AnalysisContext& c) { return get_state<CeilingShotCalculator>(c); }
inline Result<const WallAerialCalculator*> get_state_wall_aerial_calculator(const AnalysisContext& c) { return get_state<WallAerialCalculator>(c); }
inline Result<const WallAerialShotCalculator*> get_state_wall_aerial_shot_calculator(const AnalysisContext& c) { return get_state<WallAerialShotCalculator>(c); }
inline Result<const DoubleTapCalculator*> get_state_double_tap_calculator(const AnalysisContext& c) { return get_state<DoubleTapCalculator>(c); }
inline Result<const OneTimerCalculator*> get_state_one_timer_calculator(const AnalysisContext& c) { return get_state<OneTimerCalculator>(c); }
inline Result<const PassCalculator*> get_state_pass_calculator(const AnalysisContext& c) { return get_state<PassCalculator>(c); }
inline Result<const HalfVolleyCalculator*> get_state_half_volley_calculator(const AnalysisContext& c) { return get_state<HalfVolleyCalculator>(c); }
inline Result<const CenterCalculator*> get_state_center_calculator(const AnalysisContext& c) { return get_state<CenterCalculator>(c); }
inline Result<const FlickCalculator*> get_state_flick_calculator(const AnalysisContext& c) { return get_state<FlickCalculator>(c); }
inline Result<const DodgeResetCalculator*> get_state_dodge_reset_calculator(const AnalysisContext& c) { return get_state<DodgeResetCalculator>(c); }
inline Result<const AirDribbleCalculator*> get_state_air_dribble_calculator(const AnalysisContext& c) { return get_state<AirDribbleCalculator>(c); }
inline Result<const BallCarryCalculator*> get_state_ball_carry_calculator(const AnalysisContext& c) { return get_state<BallCarryCalculator>(c); }
inline Result<const SpeedFlipCalculator*> get_state_speed_flip_calculator(const AnalysisContext& c) { return get_state<SpeedFlipCalculator>(c); }
inline Result<const HalfFlipCalculator*> get_state_half_flip_calculator(const AnalysisContext& c) { return get_state<HalfFlipCalculator>(c); }
inline Result<const WavedashCalculator*> get_state_wavedash_calculator(const AnalysisContext& c) { return get_state<WavedashCalculator>(c); }
inline Result<const PowerslideCalculator*> get_state_powerslide_calculator(const AnalysisContext& c) { return get_state<PowerslideCalculator>(c); }
inline Result<const MovementCalculator*> get_state_movement_calculator(const AnalysisContext& c) { return get_state<MovementCalculator>(c); }
inline Result<const KickoffCalculator*> get_state_kickoff_calculator(const AnalysisContext& c) { return get_state<KickoffCalculator>(c); }
inline Result<const PositioningCalculator*> get_state_positioning_calculator(const AnalysisContext& c) { return get_state<PositioningCalculator>(c); }
inline Result<const RotationCalculator*> get_state_rotation_calculator(const AnalysisContext& c) { return get_state<RotationCalculator>(c); }
inline Result<const TerritorialPressureCalculator*> get_state_territorial_pressure_calculator(const AnalysisContext& c) { return get_state<TerritorialPressureCalculator>(c); }
inline Result<const PossessionCalculator*> get_state_possession_calculator(const AnalysisContext& c) { return get_state<PossessionCalculator>(c); }
inline Result<const BallHalfCalculator*> get_state_ball_half_calculator(const AnalysisContext& c) { return get_state<BallHalfCalculator>(c); }
inline Result<const BallThirdCalculator*> get_state_ball_third_calculator(const AnalysisContext& c) { return get_state<BallThirdCalculator>(c); }
inline Result<const RushCalculator*> get_state_rush_calculator(const AnalysisContext& c) { return get_state<RushCalculator>(c); }
inline Result<const ControlledPlayCalculator*> get_state_controlled_play_calculator(const AnalysisContext& c) { return get_state<ControlledPlayCalculator>(c); }
inline Result<const MatchStatsCalculator*> get_state_match_stats_calculator(const AnalysisContext& c) { return get_state<MatchStatsCalculator>(c); }
inline Result<const BoostCalculator*> get_state_boost_calculator(const AnalysisContext& c) { return get_state<BoostCalculator>(c); }
inline Result<const StatsProjectionState*> get_state_stats_projection_state(const AnalysisContext& c) { return get_state<StatsProjectionState>(c); }
inline Result<const AerialGoalCalculator*> get_state_aerial_goal_calculator(const AnalysisContext& c) { return get_state<AerialGoalCalculator>(c); }
inline Result<const HighAerialGoalCalculator*> get_state_high_aerial_goal_calculator(const AnalysisContext& c) { return get_state<HighAerialGoalCalculator>(c); }
inline Result<const LongDistanceGoalCalculator*> get_state_long_distance_goal_calculator(const AnalysisContext& c) { return get_state<LongDistanceGoalCalculator>(c); }
inline Result<const OwnHalfGoalCalculator*> get_state_own_half_goal_calculator(const AnalysisContext& c) { return get_state<OwnHalfGoalCalculator>(c); }
inline Result<const EmptyNetGoalCalculator*> get_state_empty_net_goal_calculator(const AnalysisContext& c) { return get_state<EmptyNetGoalCalculator>(c); }
inline Result<const CounterAttackGoalCalculator*> get_state_counter_attack_goal_calculator(const AnalysisContext& c) { return get_state<CounterAttackGoalCalculator>(c); }
inline Result<const SustainedPressureGoalCalculator*> get_state_sustained_pressure_goal_calculator(const AnalysisContext& c) { return get_state<SustainedPressureGoalCalculator>(c); }
inline Result<const KickoffGoalCalculator*> get_state_kickoff_goal_calculator(const AnalysisContext& c) { return get_state<KickoffGoalCalculator>(c); }
inline Result<const FlickGoalCalculator*> get_state_flick_goal_calculator(const AnalysisContext& c) { return get_state<FlickGoalCalculator>(c); }
inline Result<const CeilingShotGoalCalculator*> get_state_ceiling_shot_goal_calculator(const AnalysisContext& c) { return get_state<CeilingShotGoalCalculator>(c); }
inline Result<const DoubleTapGoalCalculator*> get_state_double_tap_goal_calculator(const AnalysisContext& c) { return get_state<DoubleTapGoalCalculator>(c); }
inline Result<const OneTimerGoalCalculator*> get_state_one_timer_goal_calculator(const AnalysisContext& c) { return get_state<OneTimerGoalCalculator>(c); }
inline Result<const PassingGoalCalculator*> get_state_passing_goal_calculator(const AnalysisContext& c) { return get_state<PassingGoalCalculator>(c); }
inline Result<const AirDribbleGoalCalculator*> get_state_air_dribble_goal_calculator(const AnalysisContext& c) { return get_state<AirDribbleGoalCalculator>(c); }
inline Result<const FlipResetGoalCalculator*> get_state_flip_reset_goal_calculator(const AnalysisContext& c) { return get_state<FlipResetGoalCalculator>(c); }
inline Result<const FlipIntoBallGoalCalculator*> get_state_flip_into_ball_goal_calculator(const AnalysisContext& c) { return get_state<FlipIntoBallGoalCalculator>(c); }
inline Result<const BumpGoalCalculator*> get_state_bump_goal_calculator(const AnalysisContext& c) { return get_state<BumpGoalCalculator>(c); }
inline Result<const DemoGoalCalculator*> get_state_demo_goal_calculator(const AnalysisContext& c) { return get_state<DemoGoalCalculator>(c); }
inline Result<const HalfVolleyGoalCalculator*> get_state_half_volley_goal_calculator(const AnalysisContext& c) { return get_state<HalfVolleyGoalCalculator>(c); }

}  // namespace lumen_tally
