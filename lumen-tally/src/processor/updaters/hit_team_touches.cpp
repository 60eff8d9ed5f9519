// Step 7 of every frame: a team-only touch record per update of the ball's
// hit-team byte, naming the player only where the game holds the ball fast to
// a car of that team; and a record for a car that takes a welded ball straight
// from another car, which no byte update shows when the two are teammates.

#include <optional>
#include <utility>
#include <vector>

#include "lumen_tally/processor/dodge_refresh.hpp"
#include "lumen_tally/processor/frame_processor.hpp"

namespace lumen_tally {

namespace {

struct WeldClaim {
  PlayerId player;
  bool is_team_0 = false;
};

// Every player whose car holds the ball by a weld pickup. While the ball is
// welded the game stops sending its body, so the ball's place in the replay
// goes stale and no car seems to be near it; the weld is the game's own word
// for who has it.
std::vector<WeldClaim> weld_claims(const FrameProcessor& p) {
  std::vector<WeldClaim> claims;
  if (!p.ids.welded_ball || !p.ids.component_vehicle || !p.ball_actor_id) return claims;
  for (const auto& [actor, state] : p.actor_state.actor_states) {
    auto weld = state.attributes.find(*p.ids.welded_ball);
    if (weld == state.attributes.end()) continue;
    const auto* held = std::get_if<trovine::ActiveActor>(&weld->second.value.variant());
    if (held == nullptr || !held->active || held->actor != *p.ball_actor_id) continue;
    auto vehicle = state.attributes.find(*p.ids.component_vehicle);
    if (vehicle == state.attributes.end()) continue;
    const auto* car = std::get_if<trovine::ActiveActor>(&vehicle->second.value.variant());
    if (car == nullptr || !car->active) continue;
    const PlayerId* player = p.find_player_of_car(car->actor);
    if (player == nullptr) continue;
    const Result<bool> team = p.get_player_is_team_0(*player);
    if (!team) continue;
    bool known = false;
    for (const WeldClaim& claim : claims) known = known || claim.player == *player;
    if (!known) claims.push_back({*player, *team});
  }
  return claims;
}

// The player whose car holds the ball, when exactly one player of the team does.
std::optional<PlayerId> team_weld_holder(const std::vector<WeldClaim>& claims, bool is_team_0) {
  std::optional<PlayerId> holder;
  for (const WeldClaim& claim : claims) {
    if (claim.is_team_0 != is_team_0) continue;
    if (holder) return std::nullopt;  // two claims: trust neither
    holder = claim.player;
  }
  return holder;
}

bool frame_updates_weld(const FrameProcessor& p, const trovine::ReplayFrame& frame) {
  if (!p.ids.welded_ball) return false;
  for (const trovine::UpdatedAttribute& update : frame.updated_actors) {
    if (update.object_id == *p.ids.welded_ball) return true;
  }
  return false;
}

// The weld passing from the car that held the ball to another, in one frame
// (the taker's grab and the holder's release arrive together) or over two
// (the taker's grab first, both cars claiming the ball for a frame). A grab
// of a free ball is no handoff: the ball's own flight shows that contact.
std::optional<WeldClaim> weld_taker(const std::optional<PlayerId>& holder, const std::vector<WeldClaim>& claims) {
  if (!holder) return std::nullopt;
  std::optional<WeldClaim> taker;
  for (const WeldClaim& claim : claims) {
    if (claim.player == *holder) continue;
    if (taker) return std::nullopt;  // two takers: trust neither
    taker = claim;
  }
  return taker;
}

void add_touch_record(FrameProcessor& p, std::uint64_t frame_index, float time, bool is_team_0,
                      std::optional<PlayerId> player) {
  TouchRecord record;
  record.frame = frame_index;
  record.time = time;
  record.is_team_0 = is_team_0;
  record.player = std::move(player);
  p.current_frame_touch_events.push_back(record);
  p.touch_events.push_back(std::move(record));
}

}  // namespace

Status update_hit_team_touches(FrameProcessor& p, const trovine::ReplayFrame& frame, std::uint64_t frame_index,
                               std::optional<std::uint8_t> update_marks) {
  p.current_frame_touch_events.clear();
  if (!p.attribute_marks.any_marked(update_marks, frame.updated_actors, kMarkHitTeam)) return {};
  std::optional<std::vector<WeldClaim>> claims;
  const auto current_claims = [&]() -> const std::vector<WeldClaim>& {
    if (!claims) claims = weld_claims(p);
    return *claims;
  };
  if (p.ids.hit_team_num) {
    for (const trovine::UpdatedAttribute& update : frame.updated_actors) {
      if (update.object_id != *p.ids.hit_team_num) continue;
      const auto* team = update.attribute.get_if<trovine::attr::Byte>();
      if (team == nullptr || team->value > 1) continue;
      const bool is_team_0 = team->value == 0;
      add_touch_record(p, frame_index, frame.time, is_team_0, team_weld_holder(current_claims(), is_team_0));
    }
  }
  if (!frame_updates_weld(p, frame)) return {};
  const std::vector<WeldClaim>& now = current_claims();
  const std::optional<WeldClaim> taker = weld_taker(p.weld_holder, now);
  if (taker) {
    bool named = false;
    for (const TouchRecord& record : p.current_frame_touch_events) named = named || record.player == taker->player;
    if (!named) add_touch_record(p, frame_index, frame.time, taker->is_team_0, taker->player);
    p.weld_holder = taker->player;
  } else if (now.size() == 1) {
    p.weld_holder = now.front().player;
  } else if (now.empty()) {
    p.weld_holder.reset();
  }
  return {};
}

}  // namespace lumen_tally
