#include "lumen_tally/processor/actor_state.hpp"

#include <algorithm>

namespace lumen_tally {

namespace {

void add_holder(std::vector<ActorId>& holders, ActorId id) {
  auto at = std::lower_bound(holders.begin(), holders.end(), id);
  if (at == holders.end() || *at != id) holders.insert(at, id);
}

void drop_holder(std::vector<ActorId>& holders, ActorId id) {
  auto at = std::lower_bound(holders.begin(), holders.end(), id);
  if (at != holders.end() && *at == id) holders.erase(at);
}

}  // namespace

Status update_actor_map(ActorStateModel& model, const ReplayFrame& frame, std::uint64_t frame_index) {
  if (!model.recently_deleted_actor_states.empty()) model.recently_deleted_actor_states.clear();

  for (ActorId id : frame.deleted_actors) {
    auto found = model.actor_states.find(id);
    if (found == model.actor_states.end()) return fail(error_kind::NoStateForActorId{id});
    ActorState state = std::move(found->second);
    model.actor_states.erase(found);
    std::vector<ActorId>& ids = model.actor_ids_by_object[state.object_id];
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
    for (std::size_t w = 0; w < kWatchedAttributeCount; ++w) {
      if (model.watched[w] && state.attributes.contains(*model.watched[w])) drop_holder(model.holders[w], id);
    }
    model.recently_deleted_actor_states.insert_or_assign(id, std::move(state));
  }

  for (const trovine::ActorSpawn& spawn : frame.new_actors) {
    auto found = model.actor_states.find(spawn.actor_id);
    if (found != model.actor_states.end()) {
      if (found->second.object_id == spawn.object_id) continue;
      return fail(error_kind::ActorIdAlreadyExists{spawn.actor_id, spawn.object_id});
    }
    ActorState state;
    state.name_id = spawn.name_id;
    state.object_id = spawn.object_id;
    model.actor_states.emplace(spawn.actor_id, std::move(state));
    model.actor_ids_by_object[spawn.object_id].push_back(spawn.actor_id);
  }

  // The stream sends an actor's updates one after another, so the state of
  // the previous update is kept for the next one; no update adds or removes
  // an actor, so the pointer stays valid through the loop.
  ActorState* actor = nullptr;
  ActorId actor_id;
  for (const trovine::UpdatedAttribute& update : frame.updated_actors) {
    if (actor == nullptr || update.actor_id != actor_id) {
      auto found = model.actor_states.find(update.actor_id);
      if (found == model.actor_states.end()) return fail(error_kind::UpdatedActorIdDoesNotExist{update});
      actor = &found->second;
      actor_id = update.actor_id;
    }
    ObjectMap<StoredAttribute>& attributes = actor->attributes;
    if (auto stored = attributes.find(update.object_id); stored != attributes.end()) {
      // Assigned in place: a value of the same alternative keeps its storage
      // (a text its capacity, a boxed record its box), so the steady stream
      // of updates to known attributes allocates nothing.
      stored->second.value = update.attribute;
      stored->second.frame_index = frame_index;
      continue;
    }
    attributes.emplace(update.object_id, StoredAttribute{clone_attribute_value(update.attribute), frame_index});
    for (std::size_t w = 0; w < kWatchedAttributeCount; ++w) {
      if (model.watched[w] == update.object_id) add_holder(model.holders[w], update.actor_id);
    }
  }
  return {};
}


}  // namespace lumen_tally
