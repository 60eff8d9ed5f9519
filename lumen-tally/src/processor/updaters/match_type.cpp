// Step 2 of every frame: the match type from the replicated playlist and
// match-type class.

#include "processor/updaters.hpp"

namespace lumen_tally {

const AttributeValue* find_attribute_in_any_actor(const FrameProcessor& processor, WatchedAttribute attribute) {
  const ActorStateModel& model = processor.actor_state;
  const std::optional<ObjectId> id = model.watched[static_cast<std::size_t>(attribute)];
  const std::vector<ActorId>& holders = attribute_holders(model, attribute);
  if (!id || holders.empty()) return nullptr;
  // Of several actors holding the attribute, the smallest actor id answers,
  // so the result never depends on map order.
  const ActorState* state = model.actor_states.find(holders.front());
  if (state == nullptr) return nullptr;
  auto found = state->attributes.find(*id);
  return found == state->attributes.end() ? nullptr : &found->second.value;
}

void update_match_type(FrameProcessor& processor) {
  const MatchTypeInfo& current = processor.match_type_info;

  std::optional<std::int32_t> playlist = current.playlist_id;
  if (const AttributeValue* value = find_attribute_in_any_actor(processor, WatchedAttribute::GamePlaylist)) {
    if (const auto* number = std::get_if<trovine::attr::Int>(&value->variant())) playlist = number->value;
  }

  const std::string* match_class = current.match_type_class ? &*current.match_type_class : nullptr;
  if (const AttributeValue* value = find_attribute_in_any_actor(processor, WatchedAttribute::MatchTypeClass)) {
    if (const auto* reference = std::get_if<trovine::ActiveActor>(&value->variant())) {
      const ActorId v = reference->actor;
      const auto& live = processor.actor_state.actor_states;
      const std::string* name = nullptr;
      if (const ActorState* actor = live.find(v)) name = processor.object_name(actor->object_id);
      // Not a live actor with a named object: the value may be an object index.
      if (name == nullptr) name = processor.object_name(ObjectId{v.value});
      if (name != nullptr) match_class = name;
    }
  }

  // The classification only changes with its inputs: most frames keep it
  // as it is, without building its texts again.
  const bool same_class = match_class == nullptr ? !current.match_type_class
                                                  : current.match_type_class && *match_class == *current.match_type_class;
  if (playlist == current.playlist_id && same_class) return;
  std::optional<std::string> match_class_text;
  if (match_class != nullptr) match_class_text = *match_class;
  processor.match_type_info = classify_game_type(current.header_match_type, playlist, std::move(match_class_text));
}

void update_match_type(FrameProcessor& processor, const trovine::ReplayFrame& frame, std::uint64_t frame_index,
                       std::uint8_t update_marks) {
  // The answer follows from the holders of the two attributes, their values
  // and the live actors a class reference may name.
  const std::optional<std::uint64_t> last = processor.match_type_frame;
  processor.match_type_frame = frame_index;
  if (last && *last + 1 == frame_index && frame.new_actors.empty() && frame.deleted_actors.empty() &&
      (update_marks & kMarkMatchType) == 0) {
    return;
  }
  update_match_type(processor);
}

}  // namespace lumen_tally
