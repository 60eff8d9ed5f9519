// Step 4 of every frame: which actor is the ball.

#include <string_view>

#include "lumen_tally/processor/updaters.hpp"
#include "trovine/network/tables.hpp"

namespace lumen_tally {

namespace {

constexpr std::string_view kBallArchetypePrefix = "Archetypes.Ball.";
constexpr std::string_view kBallClass = "TAGame.Ball_TA";
// Class chains are short; the bound only guards against a cyclic table.
constexpr int kMaxClassDepth = 64;

enum class BallClass { IsBall, NotBall, Unknown };

// Whether the object's class chain reaches the ball class. Some archetypes
// under "Archetypes.Ball." are ball components or spawners of special modes
// (keep-up components, ring and blade spawners), not balls.
BallClass classify(std::string_view object_name) {
  std::optional<std::string_view> cls = trovine::find_object_class(trovine::normalize_object_name(object_name));
  if (!cls) return BallClass::Unknown;
  for (int depth = 0; cls && depth < kMaxClassDepth; ++depth) {
    if (*cls == kBallClass) return BallClass::IsBall;
    cls = trovine::find_object_class(*cls);
  }
  return BallClass::NotBall;
}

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
    const BallClass kind = classify(*name);
    if (kind == BallClass::NotBall) continue;
    const bool known = kind == BallClass::IsBall;
    if (!best || (known && !best_known) || (known == best_known && object < *best)) {
      best = object;
      best_known = known;
    }
  }
  if (best) processor.ball_actor_id = processor.actor_state.actor_ids_by_object[*best].front();
}

}  // namespace lumen_tally
