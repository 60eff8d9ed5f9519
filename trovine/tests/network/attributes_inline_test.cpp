#include <gtest/gtest.h>

#include <vector>

#include "attributes_test_support.hpp"
#include "network/inline_attributes.hpp"

namespace trovine {
namespace {

using test::BitWriter;
using test::not_enough;

TEST(AttributesInline, BooleanByteActiveActor) {
  BitWriter w;
  w.bit(true).u8(0xC3).bit(true).u32(0xFFFFFFFF);
  BitReader r(w.span());
  EXPECT_TRUE(*decode_boolean_attribute(r) == AttributeValue(attr::Boolean{true}));
  EXPECT_TRUE(*decode_byte_attribute(r) == AttributeValue(attr::Byte{0xC3}));
  EXPECT_TRUE(*decode_active_actor_attribute(r) == AttributeValue(ActiveActor{true, ActorId{-1}}));
  EXPECT_EQ(r.bit_position(), 42u);

  // Data ending inside: each kind's own label.
  BitReader empty{std::span<const std::uint8_t>{}};
  EXPECT_EQ(decode_boolean_attribute(empty).error(), not_enough("Boolean"));
  const std::vector<std::uint8_t> four = {1, 2, 3, 4};
  BitReader r4(four);
  ASSERT_TRUE(r4.read_bits(1));
  BitReader copy = r4;
  EXPECT_TRUE(decode_byte_attribute(copy).has_value());
  EXPECT_EQ(decode_active_actor_attribute(r4).error(), not_enough("Active Actor"));
  EXPECT_EQ(r4.bit_position(), 1u) << "nothing of a cut actor reference is read";
  ASSERT_TRUE(r4.read_bits(25));
  EXPECT_EQ(decode_byte_attribute(r4).error(), not_enough("Byte"));
}

struct Rot18 {
  unsigned missing;
  std::uint32_t a, b, c;
  Quaternion expected;
};

// Expected values computed independently in float32 steps with exact fused
// multiply-adds. The third case differs in its last place when the three
// multiply-adds are replaced by separate multiplies and subtractions.
TEST(AttributesInline, CompressedQuaternion) {
  const float tiny = -2.6973982585332124e-06f;
  const Rot18 cases[] = {
      {3, 131071, 131071, 131071, {tiny, tiny, tiny, 1.0f}},
      {1, 100000, 150000, 200000,
       {-0.1676250547170639f, 0.9073019623756409f, 0.10211582481861115f, 0.3718566596508026f}},
      {0, 164153, 98394, 69260,
       {0.9087763428688049f, 0.17846862971782684f, -0.1762891411781311f, -0.333461731672287f}},
      {2, 0, 262143, 131071, {-0.7071067690849304f, 0.7071067690849304f, 0.0f, tiny}},
  };
  for (const auto& c : cases) {
    BitWriter w;
    w.compressed_quaternion(c.missing, c.a, c.b, c.c);
    BitReader r(w.span());
    const auto q = decode_rigid_body_rotation(r, 7);
    ASSERT_TRUE(q);
    if (c.missing != 2) {
      EXPECT_EQ(*q, c.expected) << c.missing;
    } else {
      // 1 - a^2 - b^2 - c^2 rounds to a tiny value here; compare the stored three only.
      EXPECT_EQ(q->x, c.expected.x);
      EXPECT_EQ(q->y, c.expected.y);
      EXPECT_EQ(q->w, c.expected.w);
    }
    EXPECT_EQ(r.bit_position(), 56u);
  }
}

TEST(AttributesInline, LegacyRotation) {
  BitWriter w;
  w.legacy_quaternion(32768, 65535, 0);
  BitReader r(w.span());
  const auto q = decode_rigid_body_rotation(r, 6);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->x, 0.0f);
  EXPECT_EQ(q->y, 1.0f);
  EXPECT_EQ(q->z, -1.000030517578125f);  // -32768 / 32767 in float32
  EXPECT_EQ(q->w, 0.0f);
  EXPECT_EQ(r.bit_position(), 48u);
}

// A rigid body: sleeping bit, location, rotation, then velocities when awake.
BitWriter rigid_body(bool sleeping, std::int32_t net, bool velocities) {
  BitWriter w;
  w.bit(sleeping).vector3i({150, -250, 0}, net);
  if (net >= 7) {
    w.compressed_quaternion(3, 131071, 131071, 131071);
  } else {
    w.legacy_quaternion(32768, 32768, 32768);
  }
  if (velocities) w.vector3i({100, 0, -100}, net).vector3i({1, 2, 3}, net);
  return w;
}

TEST(AttributesInline, RigidBodyLayouts) {
  struct Case {
    const char* what;
    bool sleeping;
    std::int32_t net;
    bool velocities;
  } cases[] = {
      {"awake, net 7", false, 7, true},
      {"awake, net 6", false, 6, true},
      {"sleeping: no velocities are read", true, 7, true},
  };
  for (const auto& c : cases) {
    BitWriter w = rigid_body(c.sleeping, c.net, c.velocities);
    const std::uint64_t head = rigid_body(c.sleeping, c.net, false).bit_count();
    w.u8(0xFF);  // what follows must stay unread
    BitReader r(w.span());
    const auto body = decode_rigid_body(r, c.net);
    ASSERT_TRUE(body) << c.what;
    EXPECT_EQ(body->sleeping, c.sleeping);
    EXPECT_EQ(body->location, (Vector3f{1.5f, -2.5f, 0.0f})) << c.what;
    if (c.sleeping) {
      EXPECT_FALSE(body->linear_velocity);
      EXPECT_FALSE(body->angular_velocity);
      EXPECT_EQ(r.bit_position(), head) << c.what;
    } else {
      EXPECT_EQ(body->linear_velocity, (Vector3f{1.0f, 0.0f, -1.0f})) << c.what;
      EXPECT_EQ(body->angular_velocity, (Vector3f{0.01f, 0.02f, 0.03f})) << c.what;
      EXPECT_EQ(r.bit_position(), w.bit_count() - 8) << c.what;
    }
    if (c.net < 7) {
      EXPECT_EQ(body->rotation, (Quaternion{0.0f, 0.0f, 0.0f, 0.0f}));
    }
  }
}

TEST(AttributesInline, RigidBodyEndingAfterTheRotationHasNoVelocities) {
  // 1 + 4 + 3 * 9 + 56 = 88 bits: the data ends exactly after the rotation.
  BitWriter w = rigid_body(false, 7, false);
  ASSERT_EQ(w.bit_count(), 88u);
  BitReader r(w.span());
  const auto body = decode_rigid_body(r, 7);
  ASSERT_TRUE(body);
  EXPECT_FALSE(body->linear_velocity);
  EXPECT_FALSE(body->angular_velocity);

  // With a few bits more, still too few for a whole velocity.
  w.bits(0, 7);
  BitReader more(w.span());
  const auto partial = decode_rigid_body(more, 7);
  ASSERT_TRUE(partial);
  EXPECT_FALSE(partial->linear_velocity);
  EXPECT_FALSE(partial->angular_velocity);
}

TEST(AttributesInline, RigidBodyCutBeforeTheRotationEnds) {
  const BitWriter w = rigid_body(true, 7, false);
  for (std::size_t bytes = 0; bytes * 8 < w.bit_count(); ++bytes) {
    std::vector<std::uint8_t> data = w.bytes();
    data.resize(bytes);
    BitReader r(data);
    const auto v = decode_rigid_body_attribute(r, 7);
    ASSERT_FALSE(v) << bytes;
    EXPECT_EQ(v.error(), not_enough("Rigid Body")) << bytes;
  }
  const BitWriter legacy = rigid_body(true, 6, false);
  std::vector<std::uint8_t> data = legacy.bytes();
  data.resize(data.size() - 1);
  BitReader r(data);
  EXPECT_EQ(decode_rigid_body_attribute(r, 6).error(), not_enough("Rigid Body"));
}

}  // namespace
}  // namespace trovine
