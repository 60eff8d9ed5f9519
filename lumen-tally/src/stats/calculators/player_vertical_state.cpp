// The "player_vertical_state" node: every car's height band at the frame.

#include "stats/calculators/player_vertical_state.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"
#include "player_map_refill.hpp"

namespace lumen_tally {

std::string_view height_band_label(HeightBand band) noexcept {
  switch (band) {
    case HeightBand::Ground: return "ground";
    case HeightBand::LowAir: return "low_air";
    case HeightBand::HighAir: return "high_air";
  }
  // Reached only by a value outside the three enumerators, which reads as low air.
  return "low_air";
}

// Unlike the label lookup, an unknown code gets no default band: 3 gives nullopt, so the caller
// has to handle it.
std::optional<HeightBand> height_band_from_code(std::uint8_t code) noexcept {
  switch (code) {
    case 0: return HeightBand::Ground;
    case 1: return HeightBand::LowAir;
    case 2: return HeightBand::HighAir;
    default: return std::nullopt;
  }
}

namespace {

class PlayerVerticalNode final : public MemberStateNode<PlayerVerticalState> {
 public:
  using Inputs = NodeInputs<PlayerFrameState>;

  std::vector<NodeDependency> dependencies() const override { return Inputs::dependencies(); }

  Status evaluate(const AnalysisContext& context) override {
    Result<Inputs::Values> inputs = Inputs::read(context, input_hints_);
    // Returns before state_ is touched, so after a failed read it still holds the previous
    // evaluation's bands.
    if (!inputs) return fail(std::move(inputs.error()));
    const auto& [frames] = *inputs;
    const std::vector<PlayerFrame>& players = frames.players;
    bodied_.clear();
    for (const PlayerFrame& player : players) {
      if (player.rigid_body) bodied_.push_back(player.slot);
    }
    // The same players with a car body as last frame, each once: the entries
    // found then are written in place.
    if (bodied_ == entry_slots_ && state_.players.size() == entries_.size()) {
      // k counts only players with a car body, the order in which entries_ was filled. The slot
      // lists must match in order too: slots 0, 2 against 2, 0 take the rebuild, since writing in
      // place would swap two players' heights.
      std::size_t k = 0;
      for (const PlayerFrame& player : players) {
        if (!player.rigid_body) continue;
        const float height = player.rigid_body->location.z;
        *entries_[k++] = PlayerVertical{height, height_band_of(height)};
      }
    } else {
      refill_.begin(state_.players);
      for (const PlayerFrame& player : players) {
        if (!player.rigid_body) continue;
        const float height = player.rigid_body->location.z;
        refill_.put(state_.players, player.player_id, PlayerVertical{height, height_band_of(height)});
      }
      entry_slots_ = bodied_;
      // The pointers are gathered in a second pass, once every put is done, so that no later
      // change to the map can affect them. The find result is dereferenced unchecked and relies on
      // the put above for the same player.
      entries_.clear();
      for (const PlayerFrame& player : players) {
        if (player.rigid_body) entries_.push_back(&state_.players.find(player.player_id)->second);
      }
    }
    std::vector<std::optional<HeightBand>>& bands = state_.bands_by_slot;
    // Clearing every slot first keeps a player who lost the car body from showing an old band.
    // With four slots and bodies in 0 and 2, slots 1 and 3 stay nullopt. Each player.slot must be
    // below slot_count(), as the indexing is unchecked.
    bands.assign(frames.slot_count(), std::nullopt);
    for (const PlayerFrame& player : players) {
      if (player.rigid_body) bands[player.slot] = height_band_of(player.rigid_body->location.z);
    }
    return {};
  }

 private:
  calculators_detail::PlayerMapRefill<PlayerVertical> refill_;
  // The slots of the frame's players with a car body, in list order; the
  // map's entries of those of the last rebuild, in the same order.
  std::vector<std::uint32_t> bodied_;
  std::vector<std::uint32_t> entry_slots_;
  // Non-owning pointers into state_.players: code that erases or replaces entries there must also
  // force a rebuild before these are written through again.
  std::vector<PlayerVertical*> entries_;
};

}  // namespace

template <>
std::unique_ptr<AnalysisNode> make_provider_node<PlayerVerticalState>() {
  return std::make_unique<PlayerVerticalNode>();
}

}  // namespace lumen_tally
