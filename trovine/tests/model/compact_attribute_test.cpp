// A frame's value: which alternatives sit inline, and that every way of
// reading, copying, moving and assigning one gives the value it was made from.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "trovine/compact_attribute.hpp"
#include "trovine/debug_text.hpp"
#include "trovine/frame_storage.hpp"

namespace trovine {
namespace {

struct Case {
  const char* what;
  AttributeValue value;
  bool boxed;
};

std::vector<Case> cases() {
  RigidBody body;
  body.location = {1.5f, -2.0f, 3.25f};
  body.rotation = {0.5f, 0.5f, 0.5f, 0.5f};
  body.linear_velocity = Vector3f{4, 5, 6};
  CamSettings cam;
  cam.fov = 110;
  cam.transition = 1.5f;
  return {
      {"boolean", attr::Boolean{true}, false},
      {"byte", attr::Byte{200}, false},
      {"actor link", ActiveActor{true, ActorId{-7}}, false},
      {"rotation of optional bytes", Rotation{std::int8_t{3}, std::nullopt, std::int8_t{-4}}, false},
      {"8-byte aligned int64", attr::Int64{-5'000'000'000}, true},
      {"rigid body", body, true},
      {"heap text", attr::String{"a text too long for the small-string buffer"}, true},
      {"boxed record", Box<CamSettings>(cam), true},
      {"lists", attr::LoadoutOnline{{{Product{true, 9, product::Title{"title"}}}}}, true},
  };
}

TEST(CompactAttribute, HoldsEveryKindOfValueAsTheVariantDoes) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const CompactAttribute a(c.value);
    EXPECT_EQ(a.boxed(), c.boxed);
    EXPECT_EQ(a.index(), c.value.index());
    EXPECT_EQ(a, c.value);
    EXPECT_EQ(a.value(), c.value);
    std::string from_compact, from_value;
    StringSink compact_sink(from_compact), value_sink(from_value);
    ASSERT_TRUE(debug_text(a, compact_sink) && debug_text(c.value, value_sink));
    EXPECT_EQ(from_compact, from_value);

    CompactAttribute copy = a;
    EXPECT_EQ(copy, a);
    const CompactAttribute moved = std::move(copy);
    EXPECT_EQ(moved, c.value);

    // Assigned over a value of the same alternative and over another one.
    AttributeValue same = c.value;
    a.assign_to(same);
    EXPECT_EQ(same, c.value);
    AttributeValue other = attr::Float{1};
    if (c.value.index() == other.index()) other = attr::Byte{1};
    a.assign_to(other);
    EXPECT_EQ(other, c.value);
  }
}

TEST(CompactAttribute, ReadsByTypeLikeTheVariant) {
  const CompactAttribute flag = attr::Boolean{true};
  ASSERT_NE(flag.get_if<attr::Boolean>(), nullptr);
  EXPECT_TRUE(flag.get_if<attr::Boolean>()->value);
  EXPECT_EQ(flag.get_if<attr::Byte>(), nullptr);
  EXPECT_EQ(flag.get_if<RigidBody>(), nullptr);

  CamSettings cam;
  cam.fov = 100;
  const CompactAttribute boxed = Box<CamSettings>(cam);
  ASSERT_NE(attribute_as<CamSettings>(boxed), nullptr);
  EXPECT_EQ(attribute_as<CamSettings>(boxed)->fov, 100);
  EXPECT_EQ(attribute_as<attr::Int>(boxed), nullptr);
}

// A value placed in an arena is the arena's until the record goes; a copy or
// a move of the record never refers to the arena, so it outlives it.
TEST(CompactAttribute, ValuesPlacedInAnArenaLeaveItOnCopyAndMove) {
  FrameArena* arena = FrameArena::create(0);
  auto* text = ::new (arena->allocate(sizeof(attr::String), alignof(attr::String)))
      attr::String{"a text too long for the small-string buffer, in the arena"};
  const attr::String expected = *text;
  CompactAttribute placed = CompactAttribute::placed_in_arena(text);
  EXPECT_TRUE(arena->owns(placed.get_if<attr::String>()));

  const CompactAttribute copy = placed;
  CompactAttribute moved = std::move(placed);
  CompactAttribute assigned;
  assigned = moved;
  const std::vector<const CompactAttribute*> taken = {&copy, &moved, &assigned};
  for (const CompactAttribute* a : taken) EXPECT_FALSE(arena->owns(a->get_if<attr::String>()));
  placed = attr::Int{1};  // destroys the placed text, in place
  arena->release();
  for (const CompactAttribute* a : taken) EXPECT_EQ(*a, AttributeValue(expected));
}

}  // namespace
}  // namespace trovine
