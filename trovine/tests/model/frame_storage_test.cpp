// Frame lists in a per-parse arena: who owns the storage, what a copy or a
// grown list allocates from, and the arena's own allocation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "trovine/frames.hpp"

namespace trovine {
namespace {

// Long enough to live on the heap, so a lost or doubled destructor shows.
std::string long_text(int i) { return "a text too long for the small-string buffer #" + std::to_string(i); }

UpdatedAttribute text_update(int i) {
  return UpdatedAttribute{ActorId{i}, StreamId{1}, ObjectId{2}, attr::String{long_text(i)}};
}

UpdatedAttribute plain_update(int i) {
  return UpdatedAttribute{ActorId{i}, StreamId{0}, ObjectId{3}, attr::Float{static_cast<float>(i) / 4}};
}

// Frames as the decoder leaves them: each list settled at its exact length in
// the arena, the arena sealed and referenced only by the frame list.
FrameList arena_frames(FrameArena*& arena, int count) {
  arena = FrameArena::create(0);
  FrameList list;
  list.arena = FrameArenaRef::adopt(arena);
  list.frames.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    ReplayFrame& frame = list.frames.emplace_back();
    frame.time = static_cast<float>(i);
    // Plain values among owning ones: freeing skips only the former.
    const std::vector<UpdatedAttribute> work = {text_update(i), plain_update(i), text_update(i + 100)};
    frame.updated_actors.reserve_in(*arena, work.size());
    for (const UpdatedAttribute& u : work) frame.updated_actors.push_back(u);
    frame.deleted_actors.reserve_in(*arena, 1);
    frame.deleted_actors.push_back(ActorId{i});
  }
  arena->seal();
  return list;
}

void expect_frame(const ReplayFrame& frame, int i) {
  EXPECT_EQ(frame.time, static_cast<float>(i));
  ASSERT_EQ(frame.updated_actors.size(), 3u);
  EXPECT_EQ(frame.updated_actors[0], text_update(i));
  EXPECT_EQ(frame.updated_actors[1], plain_update(i));
  EXPECT_EQ(frame.updated_actors[2], text_update(i + 100));
  EXPECT_EQ(frame.deleted_actors, FrameVector<ActorId>{ActorId{i}});
}

TEST(FrameStorage, ListsTakenOutOfTheirFramesOutliveTheArena) {
  FrameArena* arena = nullptr;
  FrameList list = arena_frames(arena, 4);
  for (const ReplayFrame& f : list.frames) {
    EXPECT_TRUE(f.updated_actors.borrowed());
    EXPECT_TRUE(arena->owns(f.updated_actors.data()));
  }

  // A frame moved out, a list swapped with a heap list, and a frame list
  // moved elsewhere: the first two leave the arena, the last keeps it alive.
  ReplayFrame moved = std::move(list.frames[1]);
  EXPECT_FALSE(moved.updated_actors.borrowed());
  FrameVector<UpdatedAttribute> swapped = {plain_update(9)};
  swapped.swap(list.frames[3].updated_actors);
  EXPECT_FALSE(swapped.borrowed());
  EXPECT_EQ(list.frames[3].updated_actors, FrameVector<UpdatedAttribute>{plain_update(9)});
  FrameList other = std::move(list);
  list = FrameList{};
  expect_frame(other.frames[2], 2);
  other = FrameList{};
  expect_frame(moved, 1);
  EXPECT_TRUE(moved.new_actors.empty());
  ASSERT_EQ(swapped.size(), 3u);
  EXPECT_EQ(swapped[2], text_update(103));
}

TEST(FrameStorage, CopiesAreHeapListsOfTheirOwn) {
  FrameArena* arena = nullptr;
  const FrameList list = arena_frames(arena, 2);
  FrameList copy = list;
  EXPECT_EQ(copy, list);
  EXPECT_FALSE(copy.frames[0].updated_actors.borrowed());
  EXPECT_FALSE(arena->owns(copy.frames[0].updated_actors.data()));

  EXPECT_FALSE(copy.arena);

  // Assigning over an arena list reuses the room it has there.
  FrameList target = arena_frames(arena, 2);
  target.frames[0].updated_actors = copy.frames[1].updated_actors;
  EXPECT_EQ(target.frames[0].updated_actors, copy.frames[1].updated_actors);
  // Over a whole frame list: its frames go before the arena they borrow from.
  target = copy;
  EXPECT_EQ(target, copy);
  target = arena_frames(arena, 3);
  expect_frame(target.frames[2], 2);

  copy.frames[0].updated_actors.clear();
  EXPECT_NE(copy, list);
  expect_frame(list.frames[0], 0);
}

TEST(FrameStorage, GrowthAfterTheParseGoesToTheHeap) {
  FrameArena* arena = nullptr;
  FrameList list = arena_frames(arena, 2);
  const std::size_t used = arena->used_bytes();
  FrameVector<UpdatedAttribute>& updates = list.frames[0].updated_actors;
  updates.push_back(text_update(7));
  EXPECT_FALSE(arena->owns(updates.data()));
  EXPECT_EQ(updates[0], text_update(0));
  EXPECT_EQ(updates[3], text_update(7));
  list.frames.emplace_back().updated_actors.push_back(text_update(8));
  expect_frame(list.frames[1], 1);
  EXPECT_EQ(list.frames[2].updated_actors[0], text_update(8));
  // A sealed arena lends nothing: the room comes from the heap.
  FrameVector<UpdatedAttribute> late;
  late.reserve_in(*arena, 2);
  EXPECT_FALSE(late.borrowed());
  EXPECT_GE(late.capacity(), 2u);
  EXPECT_EQ(arena->used_bytes(), used);
  EXPECT_TRUE(arena->sealed());
}

// The list's own storage handling held against std::vector: the same edits on
// both, from a heap list and from one in an arena, leave the same elements.
TEST(FrameStorage, EditsMatchAStandardVector) {
  for (const bool in_arena : {false, true}) {
    SCOPED_TRACE(in_arena ? "arena" : "heap");
    FrameArenaRef arena = FrameArenaRef::adopt(FrameArena::create(0));
    FrameVector<std::string> list;
    std::vector<std::string> plain;
    if (in_arena) list.reserve_in(*arena, 3);
    auto same = [&] { EXPECT_TRUE(std::equal(list.begin(), list.end(), plain.begin(), plain.end())); };
    for (int i = 0; i < 3; ++i) {
      list.push_back(long_text(i));
      plain.push_back(long_text(i));
    }
    EXPECT_EQ(list.borrowed(), in_arena);
    same();
    const std::vector<std::string> more = {long_text(10), long_text(11)};
    list.insert(list.begin() + 1, more.begin(), more.end());
    plain.insert(plain.begin() + 1, more.begin(), more.end());
    same();
    list.erase(list.begin() + 2);
    plain.erase(plain.begin() + 2);
    same();
    list.emplace_back(list.front());  // an argument from the list itself, while it grows
    plain.emplace_back(plain.front());
    same();
    list.resize(2);
    plain.resize(2);
    same();
    list.pop_back();
    plain.pop_back();
    same();
    list.assign(more.begin(), more.end());
    plain.assign(more.begin(), more.end());
    same();
    FrameVector<std::string> moved = std::move(list);
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(moved.borrowed());
    EXPECT_TRUE(std::equal(moved.begin(), moved.end(), plain.begin(), plain.end()));
    EXPECT_THROW(moved.at(2), std::out_of_range);
  }
}

TEST(FrameStorage, ArenaHandsOutAlignedDisjointRangesAcrossBlocks) {
  // Small blocks fill up and are followed by larger ones; a request larger
  // than a block gets a block of its own.
  FrameArena* arena = FrameArena::create(0);
  std::vector<std::pair<std::uintptr_t, std::size_t>> ranges;
  const std::size_t sizes[] = {1, 7, 88, 4096, 40000, 300000, 24};
  for (int round = 0; round < 40; ++round) {
    for (std::size_t size : sizes) {
      const std::size_t align = size % 2 ? 1 : 8;
      void* p = arena->allocate(size, align);
      ASSERT_NE(p, nullptr);
      const auto at = reinterpret_cast<std::uintptr_t>(p);
      EXPECT_EQ(at % align, 0u);
      EXPECT_TRUE(arena->owns(p));
      EXPECT_TRUE(arena->owns(static_cast<std::byte*>(p) + size - 1));
      std::memset(p, 0xA5, size);
      ranges.emplace_back(at, size);
    }
  }
  std::sort(ranges.begin(), ranges.end());
  for (std::size_t i = 1; i < ranges.size(); ++i) {
    EXPECT_LE(ranges[i - 1].first + ranges[i - 1].second, ranges[i].first);
  }
  EXPECT_GE(arena->block_bytes(), arena->used_bytes());
  int on_stack = 0;
  EXPECT_FALSE(arena->owns(&on_stack));
  arena->seal();
  EXPECT_EQ(arena->allocate(16, 8), nullptr);
  arena->release();
}

TEST(FrameStorage, LargeArenasCountTheirMappedBytesWhileAlive) {
  const auto before = FrameArena::mapped_usage().live;
  FrameArena* arena = FrameArena::create(std::size_t{16} << 20);
  ASSERT_NE(arena->allocate(std::size_t{3} << 20, 64), nullptr);
  arena->seal();
  const auto during = FrameArena::mapped_usage();
  // Blocks of this size are mapped directly except in sanitizer builds, which
  // keep them on the heap.
  if (during.live != before) {
    EXPECT_EQ(during.live, before + (std::size_t{3} << 20));
    EXPECT_GE(during.peak, during.live);
  }
  arena->release();
  EXPECT_EQ(FrameArena::mapped_usage().live, before);
}

}  // namespace
}  // namespace trovine
