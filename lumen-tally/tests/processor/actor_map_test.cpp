// The actor map: deletions, spawns and updates of one frame, and the
// invariant between actor states and the per-object actor lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "lumen_tally/processor/actor_state.hpp"
#include "processor_harness.hpp"

namespace lumen_tally {
namespace {

using trovine::ActorSpawn;
using trovine::AttributeValue;
using trovine::ReplayFrame;
using trovine::UpdatedAttribute;
namespace attr = trovine::attr;

ActorSpawn spawn(int actor, int object) { return ActorSpawn{ActorId{actor}, std::nullopt, ObjectId{object}, {}}; }
UpdatedAttribute update(int actor, int attribute, AttributeValue value) {
  return UpdatedAttribute{ActorId{actor}, trovine::StreamId{attribute}, ObjectId{attribute}, std::move(value)};
}

TEST(ActorMap, DeleteAndRespawnInOneFrameStartsAFreshState) {
  ActorStateModel model;
  ReplayFrame first;
  first.new_actors = {spawn(5, 1)};
  first.updated_actors = {update(5, 40, attr::Int{7})};
  ASSERT_TRUE(update_actor_map(model, first, 0).has_value());

  ReplayFrame second;
  second.deleted_actors = {ActorId{5}};
  second.new_actors = {spawn(5, 2)};
  ASSERT_TRUE(update_actor_map(model, second, 1).has_value());
  const ActorState& now = model.actor_states.at(ActorId{5});
  EXPECT_EQ(now.object_id, ObjectId{2});
  EXPECT_TRUE(now.attributes.empty());
  ASSERT_TRUE(model.recently_deleted_actor_states.contains(ActorId{5}));
  EXPECT_EQ(model.recently_deleted_actor_states.at(ActorId{5}).object_id, ObjectId{1});
  EXPECT_TRUE(model.actor_ids_by_object.at(ObjectId{1}).empty());
  EXPECT_EQ(model.actor_ids_by_object.at(ObjectId{2}), std::vector<ActorId>{ActorId{5}});

  // The deleted state is gone with the next frame.
  ASSERT_TRUE(update_actor_map(model, ReplayFrame{}, 2).has_value());
  EXPECT_TRUE(model.recently_deleted_actor_states.empty());
}

TEST(ActorMap, RespawnOfALiveId) {
  ActorStateModel model;
  ReplayFrame first;
  first.new_actors = {spawn(5, 1), spawn(6, 1)};
  first.updated_actors = {update(5, 40, attr::Int{7})};
  ASSERT_TRUE(update_actor_map(model, first, 0).has_value());

  // Same object again: ignored, attributes and list position kept.
  ReplayFrame same;
  same.new_actors = {spawn(5, 1)};
  ASSERT_TRUE(update_actor_map(model, same, 1).has_value());
  EXPECT_EQ(model.actor_states.at(ActorId{5}).attributes.at(ObjectId{40}).value, AttributeValue(attr::Int{7}));
  EXPECT_EQ(model.actor_ids_by_object.at(ObjectId{1}), (std::vector<ActorId>{ActorId{5}, ActorId{6}}));

  // Another object: fails naming the new spawn's object.
  ReplayFrame other;
  other.new_actors = {spawn(5, 3)};
  EXPECT_EQ(testing::kind_text(update_actor_map(model, other, 2)),
            "ActorIdAlreadyExists { actor_id: ActorId(5), object_id: ObjectId(3) }");
}

TEST(ActorMap, FailuresNameTheOffendingEntry) {
  ActorStateModel model;
  ReplayFrame first;
  first.new_actors = {spawn(1, 1), spawn(2, 1)};
  ASSERT_TRUE(update_actor_map(model, first, 0).has_value());
  ReplayFrame remove_one;
  remove_one.deleted_actors = {ActorId{1}};
  ASSERT_TRUE(update_actor_map(model, remove_one, 1).has_value());

  // Deleting an id deleted in an earlier frame.
  EXPECT_EQ(testing::kind_text(update_actor_map(model, remove_one, 2)), "NoStateForActorId { actor_id: ActorId(1) }");

  // Updating an id that never lived.
  ReplayFrame unknown;
  unknown.updated_actors = {update(9, 40, attr::Boolean{true})};
  EXPECT_EQ(testing::kind_text(update_actor_map(model, unknown, 3)),
            "UpdatedActorIdDoesNotExist { update: UpdatedAttribute { actor_id: ActorId(9), stream_id: StreamId(40), "
            "object_id: ObjectId(40), attribute: Boolean(true) } }");

  // Updating an id deleted earlier in the same frame; the deletion stays applied.
  ReplayFrame delete_then_update;
  delete_then_update.deleted_actors = {ActorId{2}};
  delete_then_update.updated_actors = {update(2, 40, attr::Int{1})};
  Status status = update_actor_map(model, delete_then_update, 4);
  ASSERT_FALSE(status.has_value());
  EXPECT_TRUE(status.error().is<error_kind::UpdatedActorIdDoesNotExist>());
  EXPECT_FALSE(model.actor_states.contains(ActorId{2}));
}

TEST(ActorMap, LaterUpdateInAFrameWinsWithTheFrameIndex) {
  ActorStateModel model;
  ReplayFrame frame;
  frame.new_actors = {spawn(1, 1)};
  frame.updated_actors = {update(1, 40, attr::Int{1}), update(1, 40, attr::Float{2.5f})};
  ASSERT_TRUE(update_actor_map(model, frame, 17).has_value());
  const StoredAttribute& stored = model.actor_states.at(ActorId{1}).attributes.at(ObjectId{40});
  EXPECT_EQ(stored.value, AttributeValue(attr::Float{2.5f}));
  EXPECT_EQ(stored.frame_index, 17u);
}

// A known attribute is assigned in place; whatever alternative the updates
// switch between, the stored value is the last update's, owned by the state
// (the frame it came from may go away).
TEST(ActorMap, StoredValueFollowsUpdatesAcrossAlternatives) {
  trovine::CamSettings wide;
  wide.fov = 110.0f;
  wide.transition = 1.5f;
  trovine::CamSettings narrow;
  narrow.fov = 60.0f;
  const std::vector<AttributeValue> values = {
      attr::String{std::string(64, 'a')},
      attr::String{"short"},
      attr::String{std::string(100, 'b')},
      attr::Int{3},
      trovine::Box<trovine::CamSettings>(wide),
      trovine::Box<trovine::CamSettings>(narrow),
      attr::String{std::string(40, 'c')},
      trovine::Box<trovine::CamSettings>(wide),
  };
  ActorStateModel model;
  ReplayFrame spawn_frame;
  spawn_frame.new_actors = {spawn(1, 1)};
  ASSERT_TRUE(update_actor_map(model, spawn_frame, 0).has_value());
  for (std::size_t i = 0; i < values.size(); ++i) {
    {
      ReplayFrame frame;
      frame.updated_actors = {update(1, 40, values[i])};
      ASSERT_TRUE(update_actor_map(model, frame, i + 1).has_value());
    }
    const StoredAttribute& stored = model.actor_states.at(ActorId{1}).attributes.at(ObjectId{40});
    EXPECT_EQ(stored.value, values[i]) << "update " << i;
    EXPECT_EQ(stored.frame_index, i + 1);
  }
}

// Actor ids on both sides of the table's directly indexed range, the ones
// only a damaged file sends (negative, past the range) included.
constexpr int kDirect = static_cast<int>(ActorStateTable::kDirectIds);
constexpr int kActorIds[] = {0,           1,       2,           3,
                             4,           5,       6,           7,
                             8,           9,       10,          11,
                             12,          13,      700,         1023,
                             kDirect - 1, kDirect, kDirect + 1, 1 << 20,
                             std::numeric_limits<std::int32_t>::max(),
                             -1,
                             -2,
                             std::numeric_limits<std::int32_t>::min()};

ActorState state_of_object(int object) {
  ActorState state;
  state.object_id = ObjectId{object};
  return state;
}

// Every id is found, dropped and added again on its own, whatever range it
// falls in; states stay where they are while other actors come and go, and
// a copy keeps states of its own.
TEST(ActorStateTable, KeepsEachIdApartAndStatesInPlace) {
  ActorStateTable table;
  std::vector<const ActorState*> places;
  for (std::size_t i = 0; i < std::size(kActorIds); ++i) {
    places.push_back(&table.insert(ActorId{kActorIds[i]}, state_of_object(static_cast<int>(i))));
  }
  ASSERT_EQ(table.size(), std::size(kActorIds));
  for (int absent : {14, 1 << 19, kDirect + 2, -3}) {
    EXPECT_EQ(table.find(ActorId{absent}), nullptr) << absent;
    EXPECT_EQ(table.erase(ActorId{absent}), 0u) << absent;
  }

  const ActorStateTable copy = table;
  // Every other actor goes; the others keep their places.
  for (std::size_t i = 0; i < std::size(kActorIds); i += 2) EXPECT_EQ(table.erase(ActorId{kActorIds[i]}), 1u);
  std::set<int> visited;
  for (const auto& [actor, state] : table) {
    EXPECT_TRUE(visited.insert(actor.value).second) << actor.value;
    EXPECT_EQ(table.find(actor), &state);
  }
  EXPECT_EQ(visited.size(), table.size());
  for (std::size_t i = 0; i < std::size(kActorIds); ++i) {
    const ActorId id{kActorIds[i]};
    if (i % 2 == 0) {
      EXPECT_FALSE(table.contains(id)) << id.value;
    } else {
      EXPECT_EQ(table.find(id), places[i]) << id.value;
      EXPECT_EQ(table.at(id).object_id, ObjectId{static_cast<int>(i)});
    }
    ASSERT_NE(copy.find(id), nullptr) << id.value;
    EXPECT_NE(copy.find(id), places[i]);
    EXPECT_EQ(copy.at(id).object_id, ObjectId{static_cast<int>(i)});
  }
  EXPECT_THROW((void)table.at(ActorId{kActorIds[0]}), std::out_of_range);

  // An erased id takes a new state.
  table.insert(ActorId{kActorIds[2]}, state_of_object(99));
  EXPECT_EQ(table.at(ActorId{kActorIds[2]}).object_id, ObjectId{99});
  table.clear();
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.find(ActorId{kActorIds[1]}), nullptr);
}

// Records stay findable by id while the index doubles under them (ids
// spread widely and packed closely, negative ones included); an id added
// twice keeps its first record, and a copy or a cleared table stands apart.
TEST(AttributeTable, FindsEveryRecordAsItGrows) {
  std::vector<int> ids;
  for (int i = 0; i < 40; ++i) ids.push_back(i);
  for (int i = 0; i < 40; ++i) ids.push_back(1000 + 64 * i);
  ids.push_back(-1);
  ids.push_back(std::numeric_limits<std::int32_t>::min());
  ids.push_back(std::numeric_limits<std::int32_t>::max());
  AttributeTable table;
  EXPECT_EQ(table.find(ObjectId{0}), table.end());
  for (std::size_t n = 0; n < ids.size(); ++n) {
    const auto [added, fresh] = table.emplace(ObjectId{ids[n]}, StoredAttribute{attr::Int{ids[n]}, n});
    ASSERT_TRUE(fresh);
    EXPECT_EQ(added->first, ObjectId{ids[n]});
    ASSERT_EQ(table.size(), n + 1);
    for (std::size_t k = 0; k <= n; ++k) {
      const auto found = table.find(ObjectId{ids[k]});
      ASSERT_NE(found, table.end()) << "id " << ids[k] << " after " << n + 1 << " records";
      EXPECT_EQ(found->second.frame_index, k);
    }
    for (int absent : {41, 1000 + 64 * 40, 1001, -2}) EXPECT_FALSE(table.contains(ObjectId{absent})) << absent;
  }
  const auto [kept, fresh] = table.emplace(ObjectId{ids[3]}, StoredAttribute{attr::Int{-7}, 99});
  EXPECT_FALSE(fresh);
  EXPECT_EQ(kept->second.frame_index, 3u);
  EXPECT_EQ(table.size(), ids.size());
  EXPECT_THROW((void)table.at(ObjectId{41}), std::out_of_range);

  const AttributeTable copy = table;
  table.clear();
  EXPECT_TRUE(table.empty());
  EXPECT_FALSE(table.contains(ObjectId{ids[0]}));
  table.emplace(ObjectId{ids[5]}, StoredAttribute{attr::Int{1}, 7});
  EXPECT_EQ(table.at(ObjectId{ids[5]}).frame_index, 7u);
  EXPECT_EQ(copy.size(), ids.size());
  for (std::size_t k = 0; k < ids.size(); ++k) EXPECT_EQ(copy.at(ObjectId{ids[k]}).frame_index, k);
}

// Random valid frames (re-spawns with both the same and other objects,
// deletions and updates); after each, the actor lists are exactly the live
// actors under their objects, in spawn order.
TEST(ActorMap, ListsMatchStatesAfterRandomFrames) {
  std::mt19937 rng(12345);
  ActorStateModel model;
  std::map<int, int> live;            // actor -> object (the reference model)
  std::map<int, std::vector<int>> order;  // object -> actors in spawn order
  for (std::uint64_t f = 0; f < 400; ++f) {
    ReplayFrame frame;
    std::set<int> deleted;
    for (const auto& [actor, object] : live) {
      if (rng() % 6 == 0) deleted.insert(actor);
    }
    for (int actor : deleted) {
      frame.deleted_actors.push_back(ActorId{actor});
      std::erase(order[live[actor]], actor);
      live.erase(actor);
    }
    for (int n = static_cast<int>(rng() % 4); n > 0; --n) {
      const int actor = kActorIds[rng() % std::size(kActorIds)];
      const int object = static_cast<int>(rng() % 5);
      if (auto found = live.find(actor); found != live.end()) {
        if (found->second != object) continue;  // would fail; valid streams only
      } else {
        live[actor] = object;
        order[object].push_back(actor);
      }
      frame.new_actors.push_back(spawn(actor, object));
    }
    for (const auto& [actor, object] : live) {
      if (rng() % 3 == 0) frame.updated_actors.push_back(update(actor, 100 + object, attr::Int{actor}));
    }
    ASSERT_TRUE(update_actor_map(model, frame, f).has_value()) << "frame " << f;

    ASSERT_EQ(model.actor_states.size(), live.size());
    for (const auto& [actor, object] : live) {
      ASSERT_EQ(model.actor_states.at(ActorId{actor}).object_id, ObjectId{object});
    }
    for (const auto& [object, ids] : model.actor_ids_by_object) {
      std::vector<int> got;
      for (ActorId id : ids) got.push_back(id.value);
      ASSERT_EQ(got, order[object.value]) << "object " << object.value << " frame " << f;
    }
  }
}

}  // namespace
}  // namespace lumen_tally
