// The frame decoder on hand-built bit streams.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "bit_writer.hpp"
#include "network/frame_decoder.hpp"

namespace trovine {
namespace {

using test::BitWriter;

// Objects of the test world. Table A (streams 0, 1, 2, 3, 5: limit 6, 2 bits)
// serves objects 0..2; table B (stream 0 only: limit 1, 0 bits) object 8.
enum Obj : int {
  kUnplaced = 0,
  kLocated = 1,
  kRotated = 2,
  kNoTable = 3,
  kPropFlag = 4,
  kPropByte = 5,
  kPropInt = 6,
  kPropMissing = 7,
  kOther = 8,
  kPropActor = 9,
  kMixed = 10,
  kPropText = 11,
  kPropBody = 12,
};

struct World {
  std::vector<std::string> objects = {"Obj.Unplaced", "Obj.Located", "Obj.Rotated", "Obj.NoTable", "Prop:Flag",
                                      "Prop:Byte",    "Prop:Int",    "Prop:Missing", "Obj.Other",  "Prop:Actor",
                                      "Obj.Mixed",    "Prop:Text",   "Prop:Body"};
  std::vector<PlacementKind> placements = {PlacementKind::Unplaced, PlacementKind::Located,
                                           PlacementKind::LocatedAndRotated, PlacementKind::Located,
                                           PlacementKind::Unplaced, PlacementKind::Unplaced,
                                           PlacementKind::Unplaced, PlacementKind::Unplaced,
                                           PlacementKind::Unplaced, PlacementKind::Unplaced,
                                           PlacementKind::Unplaced, PlacementKind::Unplaced,
                                           PlacementKind::Unplaced};
  std::vector<std::optional<ObjectStreamTable>> tables;

  World() {
    ObjectStreamTable a;
    a.bind(StreamId{0}, {ObjectId{kPropFlag}, AttributeKind::Boolean});
    a.bind(StreamId{1}, {ObjectId{kPropByte}, AttributeKind::Byte});
    a.bind(StreamId{2}, {ObjectId{kPropInt}, AttributeKind::Int});
    a.bind(StreamId{3}, {ObjectId{kPropMissing}, AttributeKind::NotImplemented});
    a.bind(StreamId{5}, {ObjectId{kPropActor}, AttributeKind::ActiveActor});
    ObjectStreamTable b;
    b.bind(StreamId{0}, {ObjectId{kPropInt}, AttributeKind::Int});
    // Table C (streams 0..2: limit 3, 1 bit) mixes the decoder's own kinds with
    // one it hands to the attribute decoder.
    ObjectStreamTable c;
    c.bind(StreamId{0}, {ObjectId{kPropInt}, AttributeKind::Int});
    c.bind(StreamId{1}, {ObjectId{kPropText}, AttributeKind::String});
    c.bind(StreamId{2}, {ObjectId{kPropBody}, AttributeKind::RigidBody});
    tables.resize(objects.size());
    tables[kUnplaced] = tables[kLocated] = tables[kRotated] = a;
    tables[kOther] = b;
    tables[kMixed] = c;
  }
};

// Writes frames as the decoder reads them, with the world's table shapes.
struct Stream {
  BitWriter w;
  unsigned channel_bits = 9;
  std::int64_t max_channels = 1023;
  std::int32_t net_version = 7;
  bool name_ids = true;
  std::int64_t frames = 0;  // frame headers written

  Stream& frame(float time, float delta) {
    w.f32(time).f32(delta);
    ++frames;
    return *this;
  }
  Stream& end_frame() {
    w.bit(false);
    return *this;
  }
  Stream& actor(std::uint32_t id) {
    w.bit(true).bounded(id, channel_bits, max_channels);
    return *this;
  }
  Stream& remove(std::uint32_t id) {
    actor(id).w.bit(false);
    return *this;
  }
  Stream& spawn(std::uint32_t id, int object, std::optional<Vector3i> location = std::nullopt,
                std::optional<Rotation> rotation = std::nullopt, std::int32_t name_id = 0) {
    actor(id).w.bit(true).bit(true);
    if (name_ids) w.i32(name_id);
    w.bit(false).i32(object);
    if (location) w.vector3i(*location, net_version);
    if (rotation) w.rotation(*rotation);
    return *this;
  }
  // The update header of an existing actor; then props, then end_props.
  Stream& update(std::uint32_t id) {
    actor(id).w.bit(true).bit(false);
    return *this;
  }
  Stream& prop(std::uint32_t stream, unsigned bits = 2, std::int64_t limit = 6) {
    w.bit(true).bounded(stream, bits, limit);
    return *this;
  }
  Stream& end_props() {
    w.bit(false);
    return *this;
  }
  // Deletions of a never-spawned actor (id 511: 11 bits each, no error) in a frame of
  // their own, so that what follows ends on a byte boundary: `rest` is written
  // after them and the total comes out a multiple of 8 bits.
  static Stream aligned(const std::function<void(Stream&)>& rest) {
    for (int k = 0; k < 8; ++k) {
      Stream s;
      s.frame(0.5f, 0.5f);
      for (int i = 0; i < k; ++i) s.remove(511);
      s.end_frame();
      rest(s);
      if (s.w.bit_count() % 8 == 0) return s;
    }
    ADD_FAILURE() << "no alignment found";
    return Stream{};
  }
};

struct Decode {
  World world;
  FrameDecoderSetup setup;
  std::vector<std::uint8_t> data;

  // By default as many frames as the stream has headers, so that the padding
  // of the last byte is not read as a further frame.
  explicit Decode(const Stream& s, std::optional<std::int64_t> frame_limit = std::nullopt,
                  ReplayVersion version = {868, 22, 7}) {
    data = s.w.bytes();
    setup.network_data = data;
    setup.objects = world.objects;
    setup.placements = world.placements;
    setup.stream_tables = world.tables;
    setup.frame_limit = frame_limit.value_or(s.frames);
    setup.version = version;
    setup.max_channels = static_cast<std::uint32_t>(s.max_channels);
    setup.channel_bits = s.channel_bits;
    setup.attribute_decoder.version = version;
    setup.attribute_decoder.product_decoder.version = version;
  }

  Result<FrameList, network_error::FrameDecodeFailed> decode() { return decode_frames(setup); }

  FrameList ok() {
    auto r = decode();
    EXPECT_TRUE(r.has_value()) << (r ? "" : NetworkParseError(r.error()).to_string());
    return r ? std::move(r).value() : FrameList{};
  }

  network_error::FrameDecodeFailed error() {
    auto r = decode();
    EXPECT_FALSE(r.has_value());
    if (r) return network_error::FrameDecodeFailed{};
    return std::move(r).error();
  }
};

}  // namespace

void PrintTo(const FrameDecodeError& e, std::ostream* os) { *os << frame_error_text(e); }

namespace {

FrameDecodeError exhausted(std::string_view field) { return frame_error::DataExhausted{field}; }

TEST(FrameDecoder, EmptyDataGivesNoFrames) {
  Stream s;
  EXPECT_TRUE(Decode(s).ok().frames.empty());
}

TEST(FrameDecoder, FrameWithoutActorsTakes65Bits) {
  Stream s;
  s.frame(1.0f, 0.5f).end_frame();
  ASSERT_EQ(s.w.bit_count(), 65u);
  // One frame asked for: the 7 spare bits of the last byte are ignored.
  const auto one = Decode(s, 1).ok();
  ASSERT_EQ(one.frames.size(), 1u);
  EXPECT_EQ(one.frames[0].time, 1.0f);
  EXPECT_EQ(one.frames[0].delta, 0.5f);
  EXPECT_TRUE(one.frames[0].new_actors.empty());
  EXPECT_TRUE(one.frames[0].deleted_actors.empty());
  EXPECT_TRUE(one.frames[0].updated_actors.empty());

  // More frames asked for: the spare bits are read as the next frame's time.
  auto failure = Decode(s, 2).error();
  EXPECT_EQ(failure.error, exhausted("Time"));
  EXPECT_EQ(failure.snapshot->frames.size(), 1u);

  // Eight such frames end exactly on a byte boundary: no error.
  Stream eight;
  for (int i = 0; i < 8; ++i) eight.frame(static_cast<float>(i + 1), 0.5f).end_frame();
  ASSERT_EQ(eight.w.bit_count(), 520u);
  EXPECT_EQ(Decode(eight).ok().frames.size(), 8u);
}

TEST(FrameDecoder, ZeroTimeAndDeltaEndsDecoding) {
  for (float zero : {0.0f, -0.0f}) {
    Stream s;
    s.frame(1.0f, 0.5f).end_frame().frame(zero, -zero);
    s.w.u32(0xFFFFFFFF).u32(0x12345678);  // never read
    const auto frames = Decode(s).ok();
    EXPECT_EQ(frames.frames.size(), 1u);
  }
  Stream first;
  first.frame(0.0f, 0.0f).frame(1.0f, 0.5f).end_frame();
  EXPECT_TRUE(Decode(first).ok().frames.empty());
}

TEST(FrameDecoder, FrameLimitStopsDecoding) {
  Stream s;
  for (int i = 0; i < 3; ++i) s.frame(static_cast<float>(i + 1), 0.5f).end_frame();
  EXPECT_EQ(Decode(s, 2).ok().frames.size(), 2u);
  EXPECT_EQ(Decode(s, 0).ok().frames.size(), 0u);
  EXPECT_EQ(Decode(s, -4).ok().frames.size(), 0u);
}

TEST(FrameDecoder, FrameTimesAndDeltas) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float time, delta;
    std::optional<FrameDecodeError> error;
  };
  const Case cases[] = {
      {-0.5f, 0.0f, frame_error::BadFrameTime{-0.5f}},
      {5e-11f, 0.0f, frame_error::BadFrameTime{5e-11f}},
      {-inf, 0.0f, frame_error::BadFrameTime{-inf}},
      {1.0f, -1.0f, frame_error::BadFrameDelta{-1.0f}},
      {1.0f, 1e-20f, frame_error::BadFrameDelta{1e-20f}},
      {0.0f, 0.033f, std::nullopt},
      {1e-10f, 0.033f, std::nullopt},  // the bound itself is not strictly inside
      {-0.0f, 0.033f, std::nullopt},
      {nan, nan, std::nullopt},
      {inf, 0.033f, std::nullopt},
  };
  for (const auto& c : cases) {
    Stream s;
    s.frame(c.time, c.delta).end_frame();
    auto r = Decode(s, 1).decode();
    if (c.error) {
      ASSERT_FALSE(r.has_value()) << c.time << " " << c.delta;
      EXPECT_EQ(r.error().error, *c.error) << c.time << " " << c.delta;
    } else {
      ASSERT_TRUE(r.has_value()) << c.time << " " << c.delta;
      EXPECT_EQ(r->frames.size(), 1u);
    }
  }
}

TEST(FrameDecoder, NameIdByVersionAndLan) {
  struct Case {
    ReplayVersion version;
    bool lan;
    bool name_id;
  };
  const Case cases[] = {
      {{868, 13, 0}, false, false}, {{868, 14, 0}, true, false}, {{868, 14, 0}, false, true},
      {{868, 20, 0}, true, true},   {{869, 0, 0}, true, true},   {{867, 30, 9}, false, false},
  };
  for (const auto& c : cases) {
    Stream s;
    s.name_ids = c.name_id;
    s.frame(1.0f, 0.5f).spawn(3, kUnplaced, std::nullopt, std::nullopt, 77).end_frame();
    Decode run(s, 1, c.version);
    run.setup.is_lan = c.lan;
    const auto frames = run.ok();
    ASSERT_EQ(frames.frames.size(), 1u);
    ASSERT_EQ(frames.frames[0].new_actors.size(), 1u);
    EXPECT_EQ(frames.frames[0].new_actors[0].name_id, c.name_id ? std::optional<std::int32_t>(77) : std::nullopt)
        << c.version.major << "." << c.version.minor << "." << c.version.net << " lan " << c.lan;
  }
}

TEST(FrameDecoder, ActorIdsAreBoundedReads) {
  // Raw bits: 511 takes 9 bits and no extra bit; 600 is 88 with the extra bit set.
  Stream s;
  s.frame(1.0f, 0.5f);
  s.w.bit(true).bits(511, 9).bit(false);
  s.w.bit(true).bits(88, 9).bit(true).bit(false);
  s.w.bit(true).bits(88, 9).bit(false).bit(false);
  s.end_frame();
  const auto frames = Decode(s).ok();
  ASSERT_EQ(frames.frames.size(), 1u);
  EXPECT_EQ(frames.frames[0].deleted_actors, (FrameVector<ActorId>{ActorId{511}, ActorId{600}, ActorId{88}}));
}

TEST(FrameDecoder, SpawnPlacementFollowsTheObject) {
  const Vector3i where{100, -200, 3};
  const Rotation turn{std::int8_t{-128}, std::nullopt, std::int8_t{5}};
  Stream s;
  s.frame(1.0f, 0.5f)
      .spawn(1, kUnplaced)
      .spawn(2, kLocated, where)
      .spawn(3, kRotated, where, turn)
      .remove(9)  // reads correctly only if the placements took their exact bits
      .end_frame();
  const auto frames = Decode(s).ok();
  ASSERT_EQ(frames.frames.size(), 1u);
  const auto& spawns = frames.frames[0].new_actors;
  ASSERT_EQ(spawns.size(), 3u);
  EXPECT_EQ(spawns[0].initial_trajectory, (SpawnPlacement{std::nullopt, std::nullopt}));
  EXPECT_EQ(spawns[1].initial_trajectory, (SpawnPlacement{where, std::nullopt}));
  EXPECT_EQ(spawns[2].initial_trajectory, (SpawnPlacement{where, turn}));
  EXPECT_EQ(spawns[2].object_id, ObjectId{kRotated});
  EXPECT_EQ(spawns[2].actor_id, ActorId{3});
  EXPECT_EQ(frames.frames[0].deleted_actors, FrameVector<ActorId>{ActorId{9}});

  // Legacy net version: the size field allows 20 values.
  Stream legacy;
  legacy.net_version = 5;
  legacy.frame(1.0f, 0.5f).spawn(2, kLocated, Vector3i{70000, 1, -1}).end_frame();
  Decode run(legacy, 1, ReplayVersion{868, 22, 5});
  const auto old = run.ok();
  ASSERT_EQ(old.frames.size(), 1u);
  EXPECT_EQ(old.frames[0].new_actors[0].initial_trajectory.location, (Vector3i{70000, 1, -1}));
}

TEST(FrameDecoder, SpawnErrors) {
  // An object without a stream table fails only after its placement is read.
  Stream with_location;
  with_location.frame(1.0f, 0.5f).spawn(4, kNoTable, Vector3i{1, 2, 3});
  auto e = Decode(with_location).error();
  EXPECT_EQ(e.error, (FrameDecodeError{frame_error::ObjectWithoutAttributes{ActorId{4}, ObjectId{kNoTable}}}));
  ASSERT_EQ(e.snapshot->new_actors.size(), 0u);

  const Stream cut = Stream::aligned([](Stream& s) { s.frame(1.0f, 0.5f).spawn(4, kNoTable); });
  EXPECT_EQ(Decode(cut).error().error, exhausted("New Actor"));

  const int past_the_end = static_cast<int>(World().objects.size());
  for (int object : {past_the_end, -1, std::numeric_limits<int>::max()}) {
    Stream s;
    s.frame(1.0f, 0.5f).spawn(4, object);
    EXPECT_EQ(Decode(s).error().error, (FrameDecodeError{frame_error::SpawnObjectOutOfRange{ObjectId{object}}}));
  }
}

TEST(FrameDecoder, UpdatesDecodeAgainstTheSpawnedObject) {
  Stream s;
  s.frame(1.0f, 0.5f).spawn(5, kUnplaced).end_frame();
  s.frame(2.0f, 0.5f).update(5);
  s.prop(0).w.bit(true);
  s.prop(1).w.u8(200);
  s.prop(2).w.i32(-3);
  s.prop(5).w.active_actor(true, -1);
  s.end_props().end_frame();
  // Re-spawn of a live id as another object: its table has one stream (0 bits).
  s.frame(3.0f, 0.5f).spawn(5, kOther).update(5).prop(0, 0, 1);
  s.w.i32(42);
  s.end_props().end_frame();

  const auto frames = Decode(s).ok();
  ASSERT_EQ(frames.frames.size(), 3u);
  const FrameVector<UpdatedAttribute> second = {
      {ActorId{5}, StreamId{0}, ObjectId{kPropFlag}, attr::Boolean{true}},
      {ActorId{5}, StreamId{1}, ObjectId{kPropByte}, attr::Byte{200}},
      {ActorId{5}, StreamId{2}, ObjectId{kPropInt}, attr::Int{-3}},
      {ActorId{5}, StreamId{5}, ObjectId{kPropActor}, ActiveActor{true, ActorId{-1}}},
  };
  EXPECT_EQ(frames.frames[1].updated_actors, second);
  EXPECT_EQ(frames.frames[2].new_actors.size(), 1u);
  EXPECT_EQ(frames.frames[2].updated_actors,
            (FrameVector<UpdatedAttribute>{{ActorId{5}, StreamId{0}, ObjectId{kPropInt}, attr::Int{42}}}));
}

// The decoded lists share the parse's arena, and stay valid however frames
// and lists are moved, copied or outlive the frame list they came from.
TEST(FrameDecoder, DecodedListsAreValuesOverTheParseArena) {
  Stream s;
  for (int i = 0; i < 40; ++i) {
    s.frame(static_cast<float>(i + 1), 0.5f);
    if (i == 0) s.spawn(5, kUnplaced);
    s.update(5).prop(2).w.i32(i);
    s.end_props().remove(511).end_frame();
  }
  FrameList frames = Decode(s).ok();
  ASSERT_EQ(frames.frames.size(), 40u);
  FrameArena* arena = frames.arena.get();
  ASSERT_NE(arena, nullptr);
  EXPECT_TRUE(arena->sealed());
  EXPECT_TRUE(arena->owns(frames.frames.data()));
  for (const ReplayFrame& f : frames.frames) {
    EXPECT_TRUE(arena->owns(f.updated_actors.data()));
    EXPECT_TRUE(f.new_actors.empty() || arena->owns(f.new_actors.data()));
  }

  const FrameList copy = frames;
  EXPECT_EQ(copy, frames);
  ReplayFrame last = std::move(frames.frames.back());
  frames = FrameList{};
  EXPECT_EQ(last, copy.frames.back());
  EXPECT_EQ(last.updated_actors,
            (FrameVector<UpdatedAttribute>{{ActorId{5}, StreamId{2}, ObjectId{kPropInt}, attr::Int{39}}}));
  EXPECT_EQ(last.deleted_actors, FrameVector<ActorId>{ActorId{511}});
}

TEST(FrameDecoder, UpdateErrors) {
  // An actor deleted earlier in the stream.
  Stream deleted;
  deleted.frame(1.0f, 0.5f).spawn(5, kUnplaced).end_frame();
  deleted.frame(2.0f, 0.5f).remove(5).end_frame();
  deleted.frame(3.0f, 0.5f).update(5);
  auto e = Decode(deleted).error();
  EXPECT_EQ(e.error, (FrameDecodeError{frame_error::UpdateForUnknownActor{ActorId{5}}}));
  EXPECT_EQ(e.snapshot->frames.size(), 2u);
  EXPECT_TRUE(e.snapshot->actors.empty());

  // A NotImplemented binding and an unbound stream id.
  for (std::uint32_t stream : {3u, 4u}) {
    Stream s;
    s.frame(1.0f, 0.5f).spawn(6, kLocated, Vector3i{0, 0, 0}).end_frame();
    s.frame(2.0f, 0.5f).update(6).prop(stream);
    s.w.u32(0);
    EXPECT_EQ(Decode(s).error().error,
              (FrameDecodeError{frame_error::UnknownStream{ActorId{6}, ObjectId{kLocated}, StreamId{static_cast<int>(stream)}}}))
        << stream;
  }

  // Data ending inside an inline value: the inline decoder's own label.
  const Stream cut_byte = Stream::aligned([](Stream& s) {
    s.frame(1.0f, 0.5f).spawn(6, kUnplaced).end_frame();
    s.frame(2.0f, 0.5f).update(6).prop(1);
    s.w.bits(0, 5);
  });
  // Five of the byte's eight bits remain.
  auto failure = Decode(cut_byte, 100).error();
  EXPECT_EQ(failure.error, (FrameDecodeError{frame_error::AttributeFailure{
                               ActorId{6}, ObjectId{kUnplaced}, StreamId{1},
                               AttributeDecodeError::not_enough_data_for("Byte")}}));
}

TEST(FrameDecoder, DataExhaustedFields) {
  struct Case {
    const char* field;
    std::function<void(Stream&)> write;
  };
  const Case cases[] = {
      {"Delta", [](Stream& s) { s.w.f32(1.0f); }},
      {"Actor data", [](Stream& s) { s.frame(1.0f, 0.5f); }},
      {"Actor Id", [](Stream& s) { s.frame(1.0f, 0.5f).w.bit(true); }},
      // Ten bits remain: enough for the id, not for the id and the alive bit.
      {"Actor Id", [](Stream& s) { s.frame(1.0f, 0.5f).w.bit(true).bits(0, 10); }},
      {"Is new actor", [](Stream& s) { s.frame(1.0f, 0.5f).actor(3).w.bit(true); }},
      // A deletion in the data's last bits, and nothing after it.
      {"Actor data", [](Stream& s) { s.frame(1.0f, 0.5f).remove(3); }},
      {"Is prop present", [](Stream& s) { s.frame(1.0f, 0.5f).spawn(5, kUnplaced).update(5); }},
      {"Prop id", [](Stream& s) { s.frame(1.0f, 0.5f).spawn(5, kUnplaced).update(5).w.bit(true).bit(false); }},
      // A table with a limit of 1 reads no bits for the id, but one bit must remain.
      {"Prop id", [](Stream& s) { s.frame(1.0f, 0.5f).spawn(5, kOther).update(5).w.bit(true); }},
      {"New Actor", [](Stream& s) { s.frame(1.0f, 0.5f).actor(3).w.bit(true).bit(true).i32(0).bit(false); }},
  };
  for (const auto& c : cases) {
    const Stream s = Stream::aligned(c.write);
    auto failure = Decode(s, 100).error();
    EXPECT_EQ(failure.error, exhausted(c.field)) << c.field;
    EXPECT_EQ(failure.snapshot->frames.size(), 1u) << c.field;  // the alignment frame
  }
}

TEST(FrameDecoder, NegativeAndLargeActorIds) {
  // MaxChannels read as 4294967295: 31 base bits and an extra bit, so ids above
  // 2^31 come out negative and must not touch the 200-slot direct table.
  Stream s;
  s.channel_bits = 31;
  s.max_channels = 4294967295ll;
  s.frame(1.0f, 0.5f).spawn(0xFFFFFFFEu, kUnplaced).spawn(198, kUnplaced).spawn(200, kOther).end_frame();
  s.frame(2.0f, 0.5f).remove(198).update(0xFFFFFFFEu).prop(2);
  s.w.i32(9);
  s.end_props().update(200).prop(0, 0, 1);
  s.w.i32(10);
  s.end_props().end_frame();
  s.frame(3.0f, 0.5f).update(198);
  auto failure = Decode(s).error();
  EXPECT_EQ(failure.error, (FrameDecodeError{frame_error::UpdateForUnknownActor{ActorId{198}}}));
  const auto& snap = *failure.snapshot;
  ASSERT_EQ(snap.frames.size(), 2u);
  EXPECT_EQ(snap.frames[0].new_actors[0].actor_id, ActorId{-2});
  EXPECT_EQ(snap.frames[1].updated_actors,
            (FrameVector<UpdatedAttribute>{{ActorId{-2}, StreamId{2}, ObjectId{kPropInt}, attr::Int{9}},
                                           {ActorId{200}, StreamId{0}, ObjectId{kPropInt}, attr::Int{10}}}));
  EXPECT_EQ(snap.actors, (std::unordered_map<ActorId, ObjectId>{{ActorId{-2}, ObjectId{kUnplaced}},
                                                                {ActorId{200}, ObjectId{kOther}}}));
}

TEST(FrameDecoder, SnapshotHoldsTheCurrentFrame) {
  Stream s;
  s.frame(1.0f, 0.5f).spawn(1, kUnplaced).end_frame();
  s.frame(2.0f, 0.25f).spawn(2, kUnplaced).remove(1).update(2).prop(2);
  s.w.i32(7);
  s.prop(3);
  const auto failure = Decode(s).error();
  const auto& snap = *failure.snapshot;
  EXPECT_EQ(snap.objects, World().objects);
  EXPECT_EQ(snap.stream_tables, World().tables);
  ASSERT_EQ(snap.frames.size(), 1u);
  ASSERT_EQ(snap.new_actors.size(), 1u);
  EXPECT_EQ(snap.new_actors[0].actor_id, ActorId{2});
  ASSERT_EQ(snap.updated_actors.size(), 1u);
  EXPECT_EQ(snap.updated_actors[0].attribute, AttributeValue(attr::Int{7}));
  EXPECT_EQ(snap.actors, (std::unordered_map<ActorId, ObjectId>{{ActorId{2}, ObjectId{kUnplaced}}}));

  const std::string text = NetworkParseError(failure).to_string();
  EXPECT_TRUE(text.starts_with("Error decoding frame: attribute unknown or not implemented:\n")) << text;
  EXPECT_NE(text.find("attribute: Prop:Missing\n\nCurrent frame: 1 (time: 1 delta: 0.5)\n\nLast actor update:\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("attribute: Int(7)\n"), std::string::npos) << text;
}

// A frame's updates are its own: neither a later frame with fewer or other
// kinds of updates nor the failure snapshot shows any of an earlier frame.
TEST(FrameDecoder, UpdatesOfAnEarlierFrameNeverCarryOver) {
  Stream s;
  s.frame(1.0f, 0.5f).spawn(5, kUnplaced).end_frame();
  s.frame(2.0f, 0.5f).update(5);
  s.prop(0).w.bit(true);
  s.prop(1).w.u8(200);
  s.prop(2).w.i32(-3);
  s.prop(5).w.active_actor(true, -1);
  s.end_props().end_frame();
  s.frame(3.0f, 0.5f).update(5);
  s.prop(2).w.i32(9);
  s.prop(0).w.bit(false);
  s.end_props().end_frame();
  s.frame(4.0f, 0.5f).end_frame();
  s.frame(5.0f, 0.5f).update(5).prop(1);
  s.w.u8(17);
  s.prop(3);

  const auto failure = Decode(s).error();
  const auto& snap = *failure.snapshot;
  ASSERT_EQ(snap.frames.size(), 4u);
  EXPECT_EQ(snap.frames[1].updated_actors.size(), 4u);
  EXPECT_EQ(snap.frames[2].updated_actors,
            (FrameVector<UpdatedAttribute>{{ActorId{5}, StreamId{2}, ObjectId{kPropInt}, attr::Int{9}},
                                           {ActorId{5}, StreamId{0}, ObjectId{kPropFlag}, attr::Boolean{false}}}));
  EXPECT_TRUE(snap.frames[3].updated_actors.empty());
  EXPECT_EQ(snap.updated_actors,
            (std::vector<UpdatedAttribute>{{ActorId{5}, StreamId{1}, ObjectId{kPropByte}, attr::Byte{17}}}));
}

// Updates of every path in stream order: the decoder's own kinds, texts (read
// by the attribute decoder and kept beside the others until the frame ends)
// and rigid bodies, far from the end of the data and within its last bits.
TEST(FrameDecoder, MixedKindsKeepTheirOrderInEveryFrame) {
  const auto text = [](std::string_view t) { return AttributeValue(attr::String{std::string(t)}); };
  const auto body = [](std::int32_t x, bool sleeping) {
    RigidBody b;
    b.sleeping = sleeping;
    b.location = Vector3f{static_cast<float>(x) / 100.0f, 0.0f, -1.0f};
    b.rotation = Quaternion{0.0f, 0.0f, 0.0f, 0.0f};  // the legacy form of net version 6
    if (!sleeping) {
      b.linear_velocity = Vector3f{0.01f, 0.0f, 0.0f};
      b.angular_velocity = Vector3f{0.0f, 0.0f, 0.0f};
    }
    return AttributeValue(b);
  };
  const auto write_body = [](Stream& s, std::int32_t x, bool sleeping) {
    s.w.bit(sleeping).vector3i({x, 0, -100}, 6).legacy_quaternion(32768, 32768, 32768);
    if (!sleeping) s.w.vector3i({1, 0, 0}, 6).vector3i({0, 0, 0}, 6);
  };
  Stream s;
  s.net_version = 6;
  s.name_ids = false;
  s.frame(1.0f, 0.5f).spawn(7, kMixed).end_frame();
  s.frame(2.0f, 0.5f).update(7);
  s.prop(0, 1, 3).w.i32(1);
  s.prop(1, 1, 3).w.text("first text, long enough to live on the heap");
  s.prop(2, 1, 3);
  write_body(s, 150, false);
  s.prop(1, 1, 3).w.text("ab");
  s.prop(0, 1, 3).w.i32(2);
  s.end_props().end_frame();
  s.frame(3.0f, 0.5f).update(7);
  s.prop(1, 1, 3).w.text("c");
  s.prop(0, 1, 3).w.i32(3);
  s.prop(2, 1, 3);
  write_body(s, -250, true);  // within the data's last bits
  s.end_props().end_frame();

  const ReplayVersion legacy{868, 12, 6};
  const auto frames = Decode(s, std::nullopt, legacy).ok();
  ASSERT_EQ(frames.frames.size(), 3u);
  const auto update = [](int stream, Obj property, AttributeValue v) {
    return UpdatedAttribute{ActorId{7}, StreamId{stream}, ObjectId{property}, std::move(v)};
  };
  EXPECT_EQ(frames.frames[1].updated_actors,
            (FrameVector<UpdatedAttribute>{update(0, kPropInt, attr::Int{1}),
                                           update(1, kPropText, text("first text, long enough to live on the heap")),
                                           update(2, kPropBody, body(150, false)),
                                           update(1, kPropText, text("ab")), update(0, kPropInt, attr::Int{2})}));
  EXPECT_EQ(frames.frames[2].updated_actors,
            (FrameVector<UpdatedAttribute>{update(1, kPropText, text("c")), update(0, kPropInt, attr::Int{3}),
                                           update(2, kPropBody, body(-250, true))}));
  // The rigid bodies and texts sit out of line in the parse's arena, read on
  // the fast and slow path alike; the ints inline in their records.
  const FrameArena* arena = frames.arena.get();
  for (const ReplayFrame& f : frames.frames) {
    for (const UpdatedAttribute& u : f.updated_actors) {
      EXPECT_EQ(u.attribute.boxed(), u.object_id.value != kPropInt);
      if (const auto* b = u.attribute.get_if<RigidBody>()) {
        EXPECT_TRUE(arena->owns(b));
      }
      if (const auto* t = u.attribute.get_if<attr::String>()) {
        EXPECT_TRUE(arena->owns(t));
      }
    }
  }

  // Cut inside the last frame's rigid body: the snapshot holds the text and
  // the int before it.
  Stream cut = s;
  cut.w = BitWriter();
  cut.frames = 0;
  cut.frame(1.0f, 0.5f).spawn(7, kMixed).end_frame();
  cut.frame(2.0f, 0.5f).update(7);
  cut.prop(1, 1, 3).w.text("c");
  cut.prop(0, 1, 3).w.i32(3);
  cut.prop(2, 1, 3).w.bit(false).vector3i({1, 2, 3}, 6);
  const auto failure = Decode(cut, std::nullopt, legacy).error();
  EXPECT_EQ(failure.error, (FrameDecodeError{frame_error::AttributeFailure{
                               ActorId{7}, ObjectId{kMixed}, StreamId{2},
                               AttributeDecodeError::not_enough_data_for("Rigid Body")}}));
  EXPECT_EQ(failure.snapshot->updated_actors,
            (std::vector<UpdatedAttribute>{update(1, kPropText, text("c")), update(0, kPropInt, attr::Int{3})}));
}

TEST(FrameDecoder, CraftedFrameCountDoesNotPreallocate) {
  Stream s;
  s.frame(1.0f, 0.5f).end_frame().frame(2.0f, 0.5f).end_frame().frame(0.0f, 0.0f);
  const auto frames = Decode(s, std::numeric_limits<std::int64_t>::max()).ok();
  EXPECT_EQ(frames.frames.size(), 2u);
  EXPECT_LE(frames.frames.capacity(), s.w.bit_count() / 65 + 1 + 1);
}

}  // namespace
}  // namespace trovine
