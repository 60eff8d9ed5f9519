#pragma once
// The live actors of the replay, frame by frame: every actor's replicated
// attributes and the values that the updaters derive from them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lumen_tally/error.hpp"
#include "lumen_tally/processor/hash.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/frames.hpp"
#include "trovine/ids.hpp"

namespace lumen_tally {

using trovine::AttributeValue;
using trovine::ReplayFrame;

// A value with the index of the frame that set it.
struct StoredAttribute {
  AttributeValue value;
  std::uint64_t frame_index = 0;
};

// The stored attributes of one actor by the attribute's object id: the
// records in the order they were added, and an open-addressed index of their
// places, a power of two in size and at most half full (its hash has a seed
// of its own, as the maps' do). Records are only ever added while the actor
// lives, and adding one may move them all: a holder of a record's address
// looks it up again when the count has changed.
class AttributeTable {
 public:
  using value_type = std::pair<ObjectId, StoredAttribute>;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;

  iterator find(ObjectId id) noexcept { return records_.begin() + static_cast<std::ptrdiff_t>(position_of(id)); }
  const_iterator find(ObjectId id) const noexcept {
    return records_.begin() + static_cast<std::ptrdiff_t>(position_of(id));
  }
  bool contains(ObjectId id) const noexcept { return position_of(id) != records_.size(); }
  // The id's record; std::out_of_range when there is none.
  StoredAttribute& at(ObjectId id);
  const StoredAttribute& at(ObjectId id) const;
  // The id's record, made by `make()` and added when there is none; true
  // when added.
  template <class Make>
  std::pair<iterator, bool> find_or_add(ObjectId id, Make&& make) {
    const std::size_t position = position_of(id);
    if (position != records_.size()) return {records_.begin() + static_cast<std::ptrdiff_t>(position), false};
    records_.emplace_back(id, make());
    size_ = records_.size();
    index_last_record();
    return {std::prev(records_.end()), true};
  }
  // Adds a record for an id that has none; keeps the one there otherwise.
  std::pair<iterator, bool> emplace(ObjectId id, StoredAttribute record) {
    return find_or_add(id, [&] { return std::move(record); });
  }
  void clear() noexcept {
    records_.clear();
    index_.clear();
    size_ = 0;
  }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return records_.empty(); }
  iterator begin() noexcept { return records_.begin(); }
  iterator end() noexcept { return records_.end(); }
  const_iterator begin() const noexcept { return records_.begin(); }
  const_iterator end() const noexcept { return records_.end(); }

 private:
  // The id's place in records_; size() when it has none. The index always
  // has a free slot, which ends every search.
  std::size_t position_of(ObjectId id) const noexcept {
    if (index_.empty()) return records_.size();
    const std::size_t mask = index_.size() - 1;
    for (std::size_t slot = hash_(id) & mask;; slot = (slot + 1) & mask) {
      const std::size_t entry = index_[slot];
      if (entry == 0) return records_.size();
      if (records_[entry - 1].first == id) return entry - 1;
    }
  }
  // Enters the last record into the index, which doubles first when it
  // would be more than half full.
  void index_last_record();
  // Enters one record into an index with room for it.
  void enter(std::size_t position);

  SeededIdHash<ObjectId> hash_;
  std::vector<value_type> records_;
  // records_.size(), kept at hand: the holders of records ask for it at
  // every frame, and a record is large enough for the list's own count to
  // take a division.
  std::size_t size_ = 0;
  // Per slot, a place in records_ plus one; 0 marks a free slot.
  std::vector<std::size_t> index_;
};

// What the boost step estimates on a boost component: the amount (0 to 255,
// drained while boosting between replicated updates), the replicated
// amount it last saw, and whether the tank is unlimited (the component's
// unlimited-boost count above zero, or its unlimited flag set): such a car
// boosts without its tank falling, so the amount stays where the stream put
// it.
struct BoostEstimate {
  // Boost units a car burns per second while boosting: the float32 value of
  // 80 / 0.93.
  static constexpr float kDrainPerSecond = 86.0215072631836f;
  float amount = 0.0f;
  std::uint8_t last_replicated = 0;
  std::uint64_t frame_index = 0;
  bool unlimited = false;
  // The match refills the tank by itself (the component replicates a
  // recharge rate above 0).
  bool recharges = false;
  // The amount the component replicated in the frame it was first seen, as
  // long as it has replicated no other: what the match gave the new tank.
  std::optional<std::uint8_t> spawn_amount{};
  // The stream sent the amount in this frame, a new one or the same again.
  bool sent = false;
  // A refilling tank's refill: units a second, and the seconds after a boost
  // before it starts.
  float recharge_per_second = 0.0f;
  float recharge_delay = 0.0f;
  friend bool operator==(const BoostEstimate&, const BoostEstimate&) = default;
};

// One live actor.
struct ActorState {
  // Index into the replay's `names` list, as spawned.
  std::optional<std::int32_t> name_id;
  // The last value of each replicated property, keyed by the property's object id.
  AttributeTable attributes;
  // Set by the boost step on boost components.
  std::optional<BoostEstimate> boost_estimate;
  // The object the actor was spawned from.
  ObjectId object_id;
};

// Attributes whose holders the model keeps as it applies frames, so that "the
// actor holding this attribute" is answered without visiting every actor.
enum class WatchedAttribute : std::uint8_t {
  GamePlaylist,
  MatchTypeClass,
  // The four attributes that mark the game-event actor.
  SecondsRemaining,
  GameStateName,
  GameStateTimeRemaining,
  BallHasBeenHit,
};
inline constexpr std::size_t kWatchedAttributeCount = 6;

// The actor ids that the tables kept per actor index directly: 0 up to this
// bound covers the channels of every real replay (the parser's own table of
// live actors indexes as many); any other id goes through a hash map.
inline constexpr std::uint32_t kDirectActorIds = 1u << 16;

// The states of the live actors by actor id. The ids a replay's channels
// name (0 up to kDirectIds - 1) are found by their index in a table; any
// other id (negative, or beyond, which only a damaged file sends) through a
// hash map, so no id makes the table larger than kDirectIds entries. Each
// state is allocated once and stays where it is until its actor is erased.
// Iteration visits every live actor once, in no particular order.
class ActorStateTable {
 public:
  using value_type = std::pair<const ActorId, ActorState>;
  static constexpr std::uint32_t kDirectIds = kDirectActorIds;

 private:
  struct Entry {
    value_type item;
    // The entry's place in entries_.
    std::size_t position = 0;
  };
  using Entries = std::vector<std::unique_ptr<Entry>>;

 public:
  template <class Item, class Place>
  class basic_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ActorStateTable::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = Item*;
    using reference = Item&;

    basic_iterator() = default;
    explicit basic_iterator(Place place) : place_(place) {}
    reference operator*() const { return (*place_)->item; }
    pointer operator->() const { return &(*place_)->item; }
    basic_iterator& operator++() {
      ++place_;
      return *this;
    }
    basic_iterator operator++(int) {
      basic_iterator before = *this;
      ++place_;
      return before;
    }
    friend bool operator==(const basic_iterator&, const basic_iterator&) = default;

   private:
    Place place_{};
  };
  using iterator = basic_iterator<value_type, Entries::const_iterator>;
  using const_iterator = basic_iterator<const value_type, Entries::const_iterator>;

  ActorStateTable() = default;
  // Copies hold their own states.
  ActorStateTable(const ActorStateTable& other);
  ActorStateTable& operator=(const ActorStateTable& other);
  ActorStateTable(ActorStateTable&&) noexcept = default;
  ActorStateTable& operator=(ActorStateTable&&) noexcept = default;
  ~ActorStateTable() = default;

  // The live actor's state, or null.
  ActorState* find(ActorId id) noexcept {
    Entry* entry = entry_of(id);
    return entry == nullptr ? nullptr : &entry->item.second;
  }
  const ActorState* find(ActorId id) const noexcept {
    const Entry* entry = entry_of(id);
    return entry == nullptr ? nullptr : &entry->item.second;
  }
  bool contains(ActorId id) const noexcept { return entry_of(id) != nullptr; }
  // The live actor's state; std::out_of_range for an id not live.
  ActorState& at(ActorId id);
  const ActorState& at(ActorId id) const;

  // Adds the state of an id that is not live and returns where it is kept.
  ActorState& insert(ActorId id, ActorState state);
  // Drops the id's state; 0 when the id was not live.
  std::size_t erase(ActorId id) noexcept;
  void clear() noexcept;

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  iterator begin() noexcept { return iterator(entries_.cbegin()); }
  iterator end() noexcept { return iterator(entries_.cend()); }
  const_iterator begin() const noexcept { return const_iterator(entries_.cbegin()); }
  const_iterator end() const noexcept { return const_iterator(entries_.cend()); }

 private:
  Entry* entry_of(ActorId id) const noexcept {
    const auto at = static_cast<std::uint32_t>(id.value);
    if (at < direct_.size()) return direct_[at];
    if (at < kDirectIds || others_.empty()) return nullptr;
    auto found = others_.find(id);
    return found == others_.end() ? nullptr : found->second;
  }

  // Per direct id, its entry or null; as long as the largest direct id
  // inserted so far requires.
  std::vector<Entry*> direct_;
  ActorMap<Entry*> others_;
  // The entries, owned, in no particular order.
  Entries entries_;
};

// Invariant: an actor id is in `actor_states` exactly when it is in the list
// of its state's object id in `actor_ids_by_object`; it is in the holders of
// a watched attribute exactly when its state holds that attribute.
struct ActorStateModel {
  // The object id of each watched attribute (absent: not in the replay).
  std::array<std::optional<ObjectId>, kWatchedAttributeCount> watched{};
  // The live actors holding each watched attribute, ascending.
  std::array<std::vector<ActorId>, kWatchedAttributeCount> holders{};

  ActorStateTable actor_states;
  // The live actors of each object, in creation order (oldest first).
  ObjectMap<std::vector<ActorId>> actor_ids_by_object;
  // The states removed by the current frame's deletions.
  ActorMap<ActorState> recently_deleted_actor_states;
  // The current frame's spawns that created an actor, in stream order: not
  // those that send a live actor again (as a keyframe does).
  std::vector<trovine::ActorSpawn> recently_spawned_actors;
};

// A new empty model that watches the given attributes.
inline ActorStateModel new_actor_state(const std::array<std::optional<ObjectId>, kWatchedAttributeCount>& watched = {}) {
  ActorStateModel model;
  model.watched = watched;
  return model;
}

// The holders of a watched attribute, ascending.
inline const std::vector<ActorId>& attribute_holders(const ActorStateModel& model, WatchedAttribute attribute) {
  return model.holders[static_cast<std::size_t>(attribute)];
}

// Applies one frame: deletions, then spawns, then attribute updates, each in
// stream order. Stops at the first failing entry (what was applied stays):
//   - deleting an id that is not live: NoStateForActorId;
//   - spawning a live id from another object: ActorIdAlreadyExists (the
//     spawn's object id); the same object again is ignored;
//   - updating an id that is not live: UpdatedActorIdDoesNotExist.
Status update_actor_map(ActorStateModel& model, const ReplayFrame& frame, std::uint64_t frame_index);


// An independent deep copy (texts, lists and boxed records included).
inline AttributeValue clone_attribute_value(const AttributeValue& value) { return value; }

}  // namespace lumen_tally
