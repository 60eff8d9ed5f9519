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

// Far from the end of the data a vector and a whole rigid body are cut from
// whole loads without further checks; near the end every read is checked.
// Both ways must read the same bits into the same values, at every width and
// at every bit offset within a byte.
TEST(AttributesInline, UncheckedVectorsReadWhatTheCheckedOnesRead) {
  for (std::int32_t net : {6, 7}) {
    const unsigned max_size = net >= 7 ? 21 : 19;
    for (unsigned size = 0; size <= max_size; ++size) {
      const std::int32_t bias = static_cast<std::int32_t>(2u << size);
      const Vector3i v{bias - 1, -bias, static_cast<std::int32_t>(size) - 1};
      for (unsigned lead = 0; lead < 8; ++lead) {
        BitWriter w;
        w.bits(0, lead).vector3i(v, net, size);
        const std::uint64_t end = w.bit_count();
        BitReader checked(w.span());
        ASSERT_TRUE(checked.skip_bits(lead));
        EXPECT_EQ(decode_vector3i(checked, net), v) << "net " << net << " size " << size;
        EXPECT_EQ(checked.bit_position(), end);

        w.fill(0xA5, kMaxVector3iBits / 8 + 1);  // what follows must stay unread
        BitReader fast(w.span());
        ASSERT_TRUE(fast.skip_bits(lead));
        ASSERT_TRUE(fast.has_bits(kMaxVector3iBits));
        EXPECT_EQ(decode_vector3i_unchecked(fast, net), v) << "net " << net << " size " << size;
        EXPECT_EQ(fast.bit_position(), end);
      }
    }
  }
}

TEST(AttributesInline, RigidBodiesReadAlikeFarFromAndNearTheEnd) {
  struct Case {
    const char* what;
    std::int32_t net;
    bool sleeping;
    unsigned location_size, velocity_size;  // vector size fields
  } cases[] = {
      {"awake, net 7, narrow", 7, false, 3, 5},
      {"awake, net 7, the widest vectors", 7, false, 21, 21},
      {"awake, net 7, a wide location, narrow velocities", 7, false, 18, 1},
      {"sleeping, net 7", 7, true, 15, 15},
      {"awake, net 6, the widest vectors", 6, false, 19, 19},
      {"awake, net 6", 6, false, 12, 7},
  };
  for (const auto& c : cases) {
    const auto vector = [](unsigned size, std::int32_t k) {
      const std::int32_t bias = static_cast<std::int32_t>(2u << size);
      return Vector3i{bias - 1 - k, k - bias, k};
    };
    // The body after `lead` bits, then `tail` bytes that must stay unread.
    const auto read = [&](unsigned lead, std::size_t tail) {
      BitWriter w;
      w.bits(0, lead).bit(c.sleeping).vector3i(vector(c.location_size, 1), c.net, c.location_size);
      if (c.net >= 7) {
        w.compressed_quaternion(1, 100000, 150000, 200000);
      } else {
        w.legacy_quaternion(1, 40000, 65535);
      }
      if (!c.sleeping) {
        w.vector3i(vector(c.velocity_size, 2), c.net, c.velocity_size)
            .vector3i(vector(c.velocity_size, 3), c.net, c.velocity_size);
      }
      const std::uint64_t end = w.bit_count();
      w.fill(0xA5, tail);
      BitReader r(w.span());
      EXPECT_TRUE(r.skip_bits(lead));
      auto body = decode_rigid_body(r, c.net);
      EXPECT_EQ(r.bit_position(), end) << c.what << ", lead " << lead;
      return body;
    };
    const auto near_end = read(0, 0);
    ASSERT_TRUE(near_end) << c.what;
    EXPECT_EQ(near_end->linear_velocity.has_value(), !c.sleeping) << c.what;
    EXPECT_EQ(near_end->angular_velocity.has_value(), !c.sleeping) << c.what;
    for (unsigned lead = 0; lead < 8; ++lead) {
      const auto far = read(lead, kMaxRigidBodyBits / 8 + 1);
      ASSERT_TRUE(far) << c.what;
      EXPECT_EQ(*far, *near_end) << c.what << ", lead " << lead;
    }
  }
}

// The check that picks the way: 36 bytes hold exactly kMaxRigidBodyBits after
// a lead of 9 bits (the unchecked way reads) and one bit fewer after 10 (the
// checked way reads). A sleeping body that small reads the same either way.
TEST(AttributesInline, RigidBodyAtTheBoundOfTheUncheckedWay) {
  static_assert(36 * 8 - 9 == kMaxRigidBodyBits);
  for (const unsigned lead : {9u, 10u}) {
    BitWriter w;
    w.bits(0, lead).bit(true).vector3i({150, -250, 0}, 7).compressed_quaternion(3, 131071, 131071, 131071);
    const std::uint64_t end = w.bit_count();
    while (w.bit_count() < 36 * 8) w.bit(false);
    ASSERT_EQ(w.bytes().size(), 36u);
    BitReader r(w.span());
    ASSERT_TRUE(r.skip_bits(lead));
    const auto body = decode_rigid_body(r, 7);
    ASSERT_TRUE(body) << lead;
    EXPECT_TRUE(body->sleeping);
    EXPECT_EQ(body->location, (Vector3f{1.5f, -2.5f, 0.0f})) << lead;
    EXPECT_EQ(body->rotation.w, 1.0f) << lead;
    EXPECT_EQ(r.bit_position(), end) << lead;
  }
}

}  // namespace
}  // namespace trovine
