// The per-actor update index: the neighbouring update of an attribute, never
// across a spawn or deletion of the actor id, and the same answer as walking
// the frames.

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "processor/update_index.hpp"

namespace lumen_tally {
namespace {

using trovine::ActorId;
using trovine::ObjectId;
using trovine::ReplayFrame;

constexpr ObjectId kBody{7};
constexpr ObjectId kOther{8};
constexpr ActorId kActor{5};

void update(ReplayFrame& frame, ActorId actor, ObjectId attribute, std::int32_t marker) {
  frame.updated_actors.push_back(trovine::UpdatedAttribute{actor, trovine::StreamId{0}, attribute,
                                                           trovine::attr::Int{marker}});
}

// Actor 5: updated at frames 1 and 3 (twice there), deleted at 5, spawned
// again at 6, updated at 6 and 8. Another attribute at 2, another actor at 4.
std::vector<ReplayFrame> frames() {
  std::vector<ReplayFrame> f(10);
  update(f[1], kActor, kBody, 1);
  update(f[2], kActor, kOther, 2);
  update(f[3], kActor, kBody, 30);
  update(f[3], kActor, kBody, 31);
  update(f[4], ActorId{6}, kBody, 4);
  f[5].deleted_actors.push_back(kActor);
  f[6].new_actors.push_back(trovine::ActorSpawn{kActor, std::nullopt, ObjectId{1}, {}});
  update(f[6], kActor, kBody, 6);
  update(f[8], kActor, kBody, 8);
  return f;
}

// The marker of the update found, or -1 for none.
int marker(const std::optional<AttributeUpdate>& found) {
  if (!found) return -1;
  return found->update->attribute.get_if<trovine::attr::Int>()->value;
}

TEST(AttributeUpdateIndex, NeighbourStopsAtSpawnsAndDeletions) {
  const std::vector<ReplayFrame> f = frames();
  const AttributeUpdateIndex index(f, kBody);
  struct Case {
    std::uint64_t frame;
    bool forward;
    int expected;
  };
  const Case cases[] = {
      {0, true, 1},    {1, true, 31},  {3, true, -1},  // deletion at 5 ends the search
      {4, true, -1},   {5, true, -1},  // so does the spawn at 6
      {6, true, 8},   {8, true, -1},   {9, true, -1},
      {0, false, -1},  {1, false, -1}, {3, false, 1},  {4, false, 31},
      {5, false, -1},  // frame 5 itself deletes the actor
      {6, false, -1},  // the spawn at 6 separates it from the old actor
      {7, false, 6},   {8, false, 6},  {9, false, 8},  {100, true, -1}, {100, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frame) + (c.forward ? " forward" : " backward"));
    EXPECT_EQ(marker(index.neighbour(f, kActor, kBody, c.frame, c.forward)), c.expected);
    EXPECT_EQ(marker(scan_neighbour_update(f, kActor, kBody, c.frame, c.forward)), c.expected);
  }
  EXPECT_EQ(index.neighbour(f, kActor, kBody, 1, true)->frame_index, 3u);
  // The answer is the frame's own record, the last of the two.
  EXPECT_EQ(index.neighbour(f, kActor, kBody, 1, true)->update, &f[3].updated_actors[1]);
  EXPECT_EQ(index.neighbour(f, kActor, kBody, 9, false)->update, &f[8].updated_actors[0]);
  // Other frames than the indexed ones are walked, never looked up.
  const std::span<const ReplayFrame> head = std::span(f).first(3);
  EXPECT_EQ(marker(index.neighbour(head, kActor, kBody, 1, true)), -1);
  EXPECT_EQ(marker(index.neighbour(head, kActor, kBody, 2, false)), 1);
  // An actor without updates, and an attribute the index does not cover
  // (answered by walking the frames).
  EXPECT_EQ(marker(index.neighbour(f, ActorId{9}, kBody, 0, true)), -1);
  EXPECT_EQ(marker(index.neighbour(f, kActor, kOther, 0, true)), 2);
  EXPECT_EQ(marker(AttributeUpdateIndex(f, std::nullopt).neighbour(f, kActor, kBody, 0, true)), 1);
}

// One cursor kept through frames asked in order, then out of order, then
// for other actors: every answer is the forward neighbour's.
TEST(AttributeUpdateIndex, CursorAnswersAsTheForwardSearch) {
  const std::vector<ReplayFrame> f = frames();
  const AttributeUpdateIndex index(f, kBody);
  AttributeUpdateIndex::ForwardCursor cursor;
  const std::uint64_t asked[] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 100, 1, 0, 7, 2, 6};
  for (const ActorId actor : {kActor, ActorId{6}, ActorId{9}, kActor}) {
    for (const std::uint64_t frame : asked) {
      SCOPED_TRACE("actor " + std::to_string(actor.value) + ", frame " + std::to_string(frame));
      EXPECT_EQ(index.next_update(f, actor, kBody, frame, cursor), index.neighbour(f, actor, kBody, frame, true));
    }
  }
  EXPECT_EQ(marker(index.next_update(f, kActor, kOther, 0, cursor)), 2);
}

}  // namespace
}  // namespace lumen_tally
