// Step 4 of every frame: which actor is the ball.

#include <string_view>

#include "processor/updaters.hpp"
#include "trovine/network/tables.hpp"

namespace lumen_tally {

namespace {

constexpr std::string_view kBallArchetypePrefix = "Archetypes.Ball.";
constexpr std::string_view kBallClass = "TAGame.Ball_TA";

}  // namespace

void update_ball(FrameProcessor& processor, std::span<const ActorId> deleted_actors) {
  if (processor.ball_actor_id) {
    bool deleted = false;
    for (ActorId id : deleted_actors) deleted = deleted || id == *processor.ball_actor_id;
    if (!deleted) return;
    processor.ball_actor_id.reset();
  }

  // Candidates: objects named "Archetypes.Ball..." with a live actor. An
  // object whose class chain is known to reach the ball class is preferred
  // over one not in the class table; one known not to be a ball is skipped.
  // Among equals the smallest object id wins, whatever the map order.
  std::optional<ObjectId> best;
  bool best_known = false;
  for (const auto& [object, actors] : processor.actor_state.actor_ids_by_object) {
    if (actors.empty()) continue;
    const std::string* name = processor.object_name(object);
    if (name == nullptr || !name->starts_with(kBallArchetypePrefix)) continue;
    // Some archetypes under "Archetypes.Ball." are ball components or
    // spawners of special modes (keep-up components, ring and blade
    // spawners), not balls.
    const trovine::ClassReach kind = trovine::class_chain_reaches(*name, kBallClass);
    if (kind == trovine::ClassReach::DoesNotReach) continue;
    const bool known = kind == trovine::ClassReach::Reaches;
    if (!best || (known && !best_known) || (known == best_known && object < *best)) {
      best = object;
      best_known = known;
    }
  }
  if (best) processor.ball_actor_id = processor.actor_state.actor_ids_by_object[*best].front();
}

}  // namespace lumen_tally
