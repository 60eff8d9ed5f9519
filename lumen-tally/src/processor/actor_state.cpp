/*
 * Holds the live actors with their attributes and applies one replay frame at a time to them. Each
 * actor sits in its own heap entry, owned by one dense vector, and raw pointers to the entries
 * serve lookup: a direct array for small ids, a map for the rest. update_actor_map handles a
 * frame's deletions, then its spawns, then its updates, and keeps the ids by object, the holder
 * lists and the recent lists in step with the table.
 */
#include "lumen_tally/processor/actor_state.hpp"

#include <algorithm>
#include <stdexcept>

namespace lumen_tally {

namespace {

// The list stays sorted by id and free of duplicates, so adding an id twice changes nothing.
void add_holder(std::vector<ActorId>& holders, ActorId id) {
  auto at = std::lower_bound(holders.begin(), holders.end(), id);
  if (at == holders.end() || *at != id) holders.insert(at, id);
}

// Relies on the order that add_holder keeps; an id that is not in the list is ignored.
void drop_holder(std::vector<ActorId>& holders, ActorId id) {
  auto at = std::lower_bound(holders.begin(), holders.end(), id);
  if (at != holders.end() && *at == id) holders.erase(at);
}

}  // namespace

StoredAttribute& AttributeTable::at(ObjectId id) {
  const std::size_t position = position_of(id);
  // A position equal to the record count means that the id was not found.
  if (position == records_.size()) throw std::out_of_range("AttributeTable::at: the actor holds no such attribute");
  return records_[position].second;
}

const StoredAttribute& AttributeTable::at(ObjectId id) const {
  const std::size_t position = position_of(id);
  if (position == records_.size()) throw std::out_of_range("AttributeTable::at: the actor holds no such attribute");
  return records_[position].second;
}

// Expects the new record at the back of records_ already. The index stays at most half full, so
// probing is sure to meet a free slot: with 16 slots the ninth record (18 > 16) doubles it to 32.
void AttributeTable::index_last_record() {
  constexpr std::size_t kFirstSlots = 16;
  if (records_.size() * 2 > index_.size()) {
    // Doubled (or made), and filled again from every record.
    index_.assign(std::max(kFirstSlots, index_.size() * 2), 0);
    // This pass enters the new record too, hence the return right after it.
    for (std::size_t position = 0; position < records_.size(); ++position) enter(position);
    return;
  }
  enter(records_.size() - 1);
}

// Linear probing from the hash. The slot count is 16 doubled some number of times, so the mask can
// stand in for a modulo: after slot 15 of 16 comes slot 0.
void AttributeTable::enter(std::size_t position) {
  const std::size_t mask = index_.size() - 1;
  std::size_t slot = hash_(records_[position].first) & mask;
  while (index_[slot] != 0) slot = (slot + 1) & mask;
  // Stored one higher than the position, because 0 marks a free slot; record 0 is stored as 1.
  index_[slot] = position + 1;
}

// Entries have a single owner, so each is inserted anew, which also points the lookups at the
// copies and not at the other table's entries.
ActorStateTable::ActorStateTable(const ActorStateTable& other) {
  entries_.reserve(other.entries_.size());
  for (const std::unique_ptr<Entry>& entry : other.entries_) insert(entry->item.first, entry->item.second);
}

ActorStateTable& ActorStateTable::operator=(const ActorStateTable& other) {
  // The copy is complete before this table changes, so a copy that throws leaves it as it was.
  if (this != &other) *this = ActorStateTable(other);
  return *this;
}

ActorState& ActorStateTable::at(ActorId id) {
  ActorState* state = find(id);
  if (state == nullptr) throw std::out_of_range("ActorStateTable::at: the actor is not live");
  return *state;
}

const ActorState& ActorStateTable::at(ActorId id) const {
  const ActorState* state = find(id);
  if (state == nullptr) throw std::out_of_range("ActorStateTable::at: the actor is not live");
  return *state;
}

// The id must not be live yet, since an older entry with it would stay in entries_ without a
// lookup. The returned reference survives growth of the vector, because only the pointers to the
// entries move.
ActorState& ActorStateTable::insert(ActorId id, ActorState state) {
  entries_.push_back(std::make_unique<Entry>(Entry{value_type(id, std::move(state)), entries_.size()}));
  Entry* entry = entries_.back().get();
  const auto at = static_cast<std::uint32_t>(id.value);
  if (at < kDirectIds) {
    if (at >= direct_.size()) direct_.resize(std::size_t{at} + 1, nullptr);
    direct_[at] = entry;
  } else {
    others_.insert_or_assign(id, entry);
  }
  return entry->item.second;
}

// Returns the number of actors removed, 0 or 1. The order of entries_ is not kept.
std::size_t ActorStateTable::erase(ActorId id) noexcept {
  Entry* entry = entry_of(id);
  if (entry == nullptr) return 0;
  const auto at = static_cast<std::uint32_t>(id.value);
  if (at < kDirectIds) {
    direct_[at] = nullptr;
  } else {
    others_.erase(id);
  }
  // The last entry takes the erased one's place.
  const std::size_t position = entry->position;
  // With five entries, erasing position 1 moves entry 4 there and sets its position to 1. The
  // assignment destroys the erased entry, so its position has to be read beforehand.
  if (position + 1 != entries_.size()) {
    entries_[position] = std::move(entries_.back());
    entries_[position]->position = position;
  }
  entries_.pop_back();
  return 1;
}

void ActorStateTable::clear() noexcept {
  direct_.clear();
  others_.clear();
  entries_.clear();
}

// Deletions come first, so an id that is deleted and spawned again in one frame starts with a
// fresh state. An error returns at once and keeps the changes made up to then.
Status update_actor_map(ActorStateModel& model, const ReplayFrame& frame, std::uint64_t frame_index) {
  if (!model.recently_deleted_actor_states.empty()) model.recently_deleted_actor_states.clear();
  model.recently_spawned_actors.clear();

  for (ActorId id : frame.deleted_actors) {
    ActorState* found = model.actor_states.find(id);
    if (found == nullptr) return fail(error_kind::NoStateForActorId{id});
    // Moved out before the erase destroys the entry; the object id and attributes are still needed
    // below.
    ActorState state = std::move(*found);
    model.actor_states.erase(id);
    std::vector<ActorId>& ids = model.actor_ids_by_object[state.object_id];
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
    for (std::size_t w = 0; w < kWatchedAttributeCount; ++w) {
      if (model.watched[w] && state.attributes.contains(*model.watched[w])) drop_holder(model.holders[w], id);
    }
    model.recently_deleted_actor_states.insert_or_assign(id, std::move(state));
  }

  for (const trovine::ActorSpawn& spawn : frame.new_actors) {
    // A repeated spawn with the same object keeps the actor's state and is not listed as recently
    // spawned; another object under a live id is an error.
    if (const ActorState* found = model.actor_states.find(spawn.actor_id)) {
      if (found->object_id == spawn.object_id) continue;
      return fail(error_kind::ActorIdAlreadyExists{spawn.actor_id, spawn.object_id});
    }
    ActorState state;
    state.name_id = spawn.name_id;
    state.object_id = spawn.object_id;
    model.actor_states.insert(spawn.actor_id, std::move(state));
    model.actor_ids_by_object[spawn.object_id].push_back(spawn.actor_id);
    model.recently_spawned_actors.push_back(spawn);
  }

  // The stream sends an actor's updates one after another, so the state of
  // the previous update is kept for the next one; no update adds or removes
  // an actor, so the pointer stays valid through the loop.
  ActorState* actor = nullptr;
  ActorId actor_id;
  for (const trovine::UpdatedAttribute& update : frame.updated_actors) {
    if (actor == nullptr || update.actor_id != actor_id) {
      actor = model.actor_states.find(update.actor_id);
      if (actor == nullptr) return fail(error_kind::UpdatedActorIdDoesNotExist{update});
      actor_id = update.actor_id;
    }
    AttributeTable& attributes = actor->attributes;
    if (auto stored = attributes.find(update.object_id); stored != attributes.end()) {
      // Assigned in place: a value of the same alternative keeps its storage
      // (a text its capacity, a boxed record its box), so the steady stream
      // of updates to known attributes allocates nothing.
      update.attribute.assign_to(stored->second.value);
      stored->second.frame_index = frame_index;
      continue;
    }
    // The actor gains this attribute here, so this is the one place where it can join a holder
    // list.
    attributes.emplace(update.object_id, StoredAttribute{update.attribute.value(), frame_index});
    for (std::size_t w = 0; w < kWatchedAttributeCount; ++w) {
      if (model.watched[w] == update.object_id) add_holder(model.holders[w], update.actor_id);
    }
  }
  return {};
}


}  // namespace lumen_tally
