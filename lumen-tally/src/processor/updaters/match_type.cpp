// Step 2 of every frame: the match type from the replicated playlist and
// match-type class.

#include "lumen_tally/processor/updaters.hpp"

namespace lumen_tally {

const AttributeValue* find_attribute_in_any_actor(const FrameProcessor& processor, std::optional<ObjectId> attribute) {
  if (!attribute) return nullptr;
  // Of several actors holding the attribute, the smallest actor id answers,
  // so the result never depends on map order.
  const AttributeValue* value = nullptr;
  std::optional<ActorId> holder;
  for (const auto& [id, state] : processor.actor_state.actor_states) {
    auto found = state.attributes.find(*attribute);
    if (found == state.attributes.end()) continue;
    if (!holder || id < *holder) {
      holder = id;
      value = &found->second.value;
    }
  }
  return value;
}

void update_match_type(FrameProcessor& processor) {
  const MatchTypeInfo& current = processor.match_type_info;

  std::optional<std::int32_t> playlist = current.playlist_id;
  if (const AttributeValue* value = find_attribute_in_any_actor(processor, processor.game_playlist_object_id)) {
    if (const auto* number = std::get_if<trovine::attr::Int>(&value->variant())) playlist = number->value;
  }

  std::optional<std::string> match_class = current.match_type_class;
  if (const AttributeValue* value = find_attribute_in_any_actor(processor, processor.match_type_class_object_id)) {
    if (const auto* reference = std::get_if<trovine::ActiveActor>(&value->variant())) {
      const ActorId v = reference->actor;
      const auto& live = processor.actor_state.actor_states;
      const std::string* name = nullptr;
      if (auto actor = live.find(v); actor != live.end()) name = processor.object_name(actor->second.object_id);
      // Not a live actor with a named object: the value may be an object index.
      if (name == nullptr) name = processor.object_name(ObjectId{v.value});
      if (name != nullptr) match_class = *name;
    }
  }

  processor.match_type_info = classify_game_type(current.header_match_type, playlist, std::move(match_class));
}

}  // namespace lumen_tally
