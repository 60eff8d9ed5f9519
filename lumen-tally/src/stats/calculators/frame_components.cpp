// The frame component nodes: each root node replaces its state with a copy of
// its part of the frame's FrameInput. Only the frame header is more than a
// copy: it keeps time and dt finite and non-negative whatever the replay says.

#include <cmath>
#include <memory>

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/same_player_id.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "lumen_tally/stats/frame_input.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "lumen_tally/stats/frame_input/player_control_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"

namespace lumen_tally {

namespace {

// A node whose state is Copy's rendering of the current FrameInput. On a
// missing input the error is passed on and the state keeps the previous frame.
template <class State, class Copy>
class FrameCopyNode final : public MemberStateNode<State> {
 public:
  using Inputs = NodeInputs<FrameInput>;

  std::vector<NodeDependency> dependencies() const override { return Inputs::dependencies(); }
  Status evaluate(const AnalysisContext& context) override {
    return Inputs::read(context, this->input_hints_, [this](const FrameInput& input) { copy_(input, this->state_); });
  }

 private:
  Copy copy_;
};

class FrameHeaderCopy {
 public:
  void operator()(const FrameInput& in, FrameInfo& out) {
    out.seconds_remaining = in.seconds_remaining;
    out.frame_number = in.frame_number;
    // out.time still holds the previous frame's time here.
    const float time = in.time;
    if (!std::isfinite(time) || time < 0.0f) {
      out.dt = 0.0f;
      return;
    }
    const float step = seen_time_ ? time - out.time : 0.0f;
    out.dt = step > 0.0f ? step : 0.0f;
    out.time = time + 0.0f;  // -0 becomes +0
    seen_time_ = true;
  }

 private:
  bool seen_time_ = false;  // a valid time has been seen
};

struct GameplayCopy {
  void operator()(const FrameInput& in, GameplayState& out) const {
    out.game_state = in.game_state_phase.present != 0 ? std::optional<std::uint32_t>(in.game_state_phase.code)
                                                      : std::nullopt;
    out.game_state_time_remaining = in.game_state_time_remaining;
    out.team_zero_score = in.team_zero_score;
    out.team_one_score = in.team_one_score;
    out.team_zero_player_count = in.team_zero_player_count;
    out.team_one_player_count = in.team_one_player_count;
    out.ball_has_been_hit = in.ball_has_been_hit;
    out.ball_hit_team_is_team_0 = in.hit_team_is_zero;
    out.scored_on_team_is_team_0 = in.scored_on_team_is_zero;
  }
};

struct BallCopy {
  void operator()(const FrameInput& in, BallFrameState& out) const { out.ball = in.ball; }
};

// Copy assignment reuses the storage of the previous frame's records (the
// vector's elements, the map's nodes), so a steady player list costs no
// allocation from frame to frame. An id equal to the one kept is not copied
// again, and keeps its slot; the slots are assigned here, once per frame
// whose ids may have changed, so that the calculators index their per-player
// state by slot and tell a repeated list by its roster alone.
class PlayersCopy {
 public:
  void operator()(const FrameInput& in, PlayerFrameState& out) {
    std::vector<PlayerFrame>& kept = out.players;
    // The generation the input's ids were copied under stands: the same ids.
    const std::uint64_t generation = in.roster_generation();
    if (generation != 0 && generation == copied_ && out.roster != 0 && kept.size() == in.players.size()) {
      for (std::size_t i = 0; i < kept.size(); ++i) copy_all_but_id(kept[i], in.players[i]);
      return;
    }
    copied_ = generation;
    if (kept.size() != in.players.size()) {
      kept = in.players;
    } else {
      for (std::size_t i = 0; i < kept.size(); ++i) {
        if (calculators_detail::same_player_id(kept[i].player_id, in.players[i].player_id)) {
          copy_all_but_id(kept[i], in.players[i]);
        } else {
          kept[i] = in.players[i];
        }
      }
    }
    assign_player_slots(out, generation);
  }

  // Every member but the id and slot; the bindings name each member, so a member
  // added to PlayerFrame stops the build here until it is copied too.
  static void copy_all_but_id(PlayerFrame& to, const PlayerFrame& from) {
    auto& [id, slot, boost, last_boost, torque, goals, assists, saves, shots, score, body, body_sent, hitbox, team_0,
           boosting, unlimited, recharges, amount_sent, recharge_per_second, recharge_delay, dodging, handbrake] = to;
    const auto& [from_id, from_slot, from_boost, from_last_boost, from_torque, from_goals, from_assists, from_saves,
                 from_shots, from_score, from_body, from_body_sent, from_hitbox, from_team_0, from_boosting,
                 from_unlimited, from_recharges, from_amount_sent, from_recharge_per_second, from_recharge_delay,
                 from_dodging, from_handbrake] = from;
    (void)id;
    (void)from_id;
    (void)slot;
    (void)from_slot;
    boost = from_boost;
    last_boost = from_last_boost;
    torque = from_torque;
    goals = from_goals;
    assists = from_assists;
    saves = from_saves;
    shots = from_shots;
    score = from_score;
    body = from_body;
    body_sent = from_body_sent;
    hitbox = from_hitbox;
    team_0 = from_team_0;
    boosting = from_boosting;
    unlimited = from_unlimited;
    recharges = from_recharges;
    amount_sent = from_amount_sent;
    recharge_per_second = from_recharge_per_second;
    recharge_delay = from_recharge_delay;
    dodging = from_dodging;
    handbrake = from_handbrake;
  }

 private:
  // The roster generation of the ids copied last.
  std::uint64_t copied_ = 0;
};

class ControlsCopy {
 public:
  // Entry by entry, so the kept keys (an Epic id is a heap text) are not
  // copied afresh at every frame. The same players as last frame are the
  // usual case: each one's entry is then the one found at its place in the
  // input's order last time, confirmed by one comparison, or without it
  // under the roster generation of the last copy (the input's entries are
  // those it visited, in the same order); no key is hashed. The state's
  // roster moves only when an entry may have come or gone.
  void operator()(const FrameInput& in, PlayerControlState& out) {
    const std::uint64_t generation = in.roster_generation();
    const bool trusted = generation != 0 && generation == copied_;
    copied_ = generation;
    if (copy_into_kept(in, out, trusted)) return;
    assign_map_entries(out.players, in.player_controls);
    // Only a generation newer than the roster it replaces: an input may come
    // back under an older one, and a map refilled from the same entries may
    // walk them in another order. Generations only grow, so no roster repeats.
    out.roster = generation > out.roster ? generation : next_roster_generation();
    places_.clear();
    for (const auto& entry : in.player_controls) places_.push_back(&*out.players.find(entry.first));
  }

 private:
  using Entry = PlayerMap<PlayerControl>::value_type;

  // Writes each input entry over the kept entry of its key, when the map
  // holds exactly the input's keys: false (some written, maybe) otherwise.
  bool copy_into_kept(const FrameInput& in, PlayerControlState& out, bool trusted) {
    if (in.player_controls.size() != out.players.size()) return false;
    places_.resize(in.player_controls.size(), nullptr);
    Entry** place = places_.data();
    for (const auto& [player, controls] : in.player_controls) {
      Entry*& entry = *place++;
      if (!trusted && (entry == nullptr || !calculators_detail::same_player_id(entry->first, player))) {
        const auto found = out.players.find(player);
        if (found == out.players.end()) return false;
        entry = &*found;
      }
      entry->second = controls;
    }
    // As many keys, all found: no other key is left to erase.
    return true;
  }

  // The roster generation of the entries copied last, and the state's entry
  // of each of them, in the input's order. The map's nodes stay where they
  // are until an entry is erased, and then all are found again.
  std::uint64_t copied_ = 0;
  std::vector<Entry*> places_;
};

// Most frames bring no event of any kind: an empty list is not assigned
// over an empty one. The bindings name each member, so a member added to
// FrameEventsState stops the build here until it is copied too.
struct EventsCopy {
  void operator()(const FrameInput& in, FrameEventsState& out) const {
    auto& [pairs, demolishes, pads, touches, refreshes, stat_events, goals, counter] = out;
    const auto& [from_pairs, from_demolishes, from_pads, from_touches, from_refreshes, from_stat_events, from_goals,
                 from_counter] = in.events;
    list(pairs, from_pairs);
    list(demolishes, from_demolishes);
    list(pads, from_pads);
    list(touches, from_touches);
    list(refreshes, from_refreshes);
    list(stat_events, from_stat_events);
    list(goals, from_goals);
    counter = from_counter;
  }

  template <class T>
  static void list(std::vector<T>& to, const std::vector<T>& from) {
    if (!from.empty() || !to.empty()) to = from;
  }
};

}  // namespace

template <>
std::unique_ptr<AnalysisNode> make_provider_node<FrameInfo>() {
  return std::make_unique<FrameCopyNode<FrameInfo, FrameHeaderCopy>>();
}
template <>
std::unique_ptr<AnalysisNode> make_provider_node<GameplayState>() {
  return std::make_unique<FrameCopyNode<GameplayState, GameplayCopy>>();
}
template <>
std::unique_ptr<AnalysisNode> make_provider_node<BallFrameState>() {
  return std::make_unique<FrameCopyNode<BallFrameState, BallCopy>>();
}
template <>
std::unique_ptr<AnalysisNode> make_provider_node<PlayerFrameState>() {
  return std::make_unique<FrameCopyNode<PlayerFrameState, PlayersCopy>>();
}
template <>
std::unique_ptr<AnalysisNode> make_provider_node<PlayerControlState>() {
  return std::make_unique<FrameCopyNode<PlayerControlState, ControlsCopy>>();
}
template <>
std::unique_ptr<AnalysisNode> make_provider_node<FrameEventsState>() {
  return std::make_unique<FrameCopyNode<FrameEventsState, EventsCopy>>();
}

}  // namespace lumen_tally
