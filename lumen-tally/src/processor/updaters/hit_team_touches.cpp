// Step 7 of every frame: a team-only touch record per update of the ball's
// hit-team byte, naming the player only where the game holds the ball fast to
// a car of that team.

#include <optional>

#include "lumen_tally/processor/dodge_refresh.hpp"
#include "lumen_tally/processor/frame_processor.hpp"

namespace lumen_tally {

namespace {

// The player whose car holds the ball by a weld pickup, when exactly one
// player of the team does. While the ball is welded the game stops sending
// its body, so the ball's place in the replay goes stale and no car seems to
// be near it; the weld is the game's own word for who has it.
std::optional<PlayerId> ball_holder(const FrameProcessor& p, bool is_team_0) {
  if (!p.ids.welded_ball || !p.ids.component_vehicle || !p.ball_actor_id) return std::nullopt;
  std::optional<PlayerId> holder;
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
    if (!team || *team != is_team_0) continue;
    if (holder && *holder != *player) return std::nullopt;  // two claims: trust neither
    holder = *player;
  }
  return holder;
}

}  // namespace

Status update_hit_team_touches(FrameProcessor& p, const trovine::ReplayFrame& frame, std::uint64_t frame_index,
                               std::optional<std::uint8_t> update_marks) {
  p.current_frame_touch_events.clear();
  if (!p.ids.hit_team_num) return {};
  if (!p.attribute_marks.any_marked(update_marks, frame.updated_actors, kMarkHitTeam)) return {};
  for (const trovine::UpdatedAttribute& update : frame.updated_actors) {
    if (update.object_id != *p.ids.hit_team_num) continue;
    const auto* team = update.attribute.get_if<trovine::attr::Byte>();
    if (team == nullptr || team->value > 1) continue;
    TouchRecord record;
    record.frame = frame_index;
    record.time = frame.time;
    record.is_team_0 = team->value == 0;
    record.player = ball_holder(p, record.is_team_0);
    p.current_frame_touch_events.push_back(record);
    p.touch_events.push_back(std::move(record));
  }
  return {};
}

}  // namespace lumen_tally
