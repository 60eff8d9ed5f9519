// Stream setup: placement kinds, cumulative stream tables, decoder flags and
// the checks made before any frame is decoded.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/stream.hpp"
#include "network/stream_setup.hpp"

namespace trovine {
namespace {

using Bindings = std::vector<std::pair<StreamId, StreamBinding>>;

std::pair<StreamId, StreamBinding> bound(int stream, int object, AttributeKind kind) {
  return {StreamId{stream}, StreamBinding{ObjectId{object}, kind}};
}

// Pairs are written stream first, property object second, the way a binding reads.
// NetCacheProperty takes them the other way round, so they are swapped here.
NetCacheEntry cache_entry(int object, std::vector<std::pair<int, int>> stream_and_property) {
  NetCacheEntry e;
  e.object_ind = object;
  for (auto [stream, property] : stream_and_property) e.properties.push_back(NetCacheProperty{property, stream});
  return e;
}

// A failure is recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value. The caller then goes on with empty tables, so it has to check the size or the pointer
// before indexing.
StreamTables build_ok(const std::vector<std::string>& objects, const std::vector<NetCacheEntry>& cache = {}) {
  auto tables = build_stream_tables(objects, cache);
  EXPECT_TRUE(tables.has_value()) << (tables ? "" : tables.error().to_string());
  return tables ? std::move(tables).value() : StreamTables{};
}

TEST(ClassChainWalk, YieldsOnlyObjectsOfTheReplay) {
  const std::vector<std::string> objects = {"TAGame.RBActor_TA", "Archetypes.Car.Car_Default", "Engine.Actor",
                                            "TAGame.Car_TA"};
  const ObjectNameIndex index(objects);
  // Car_Default -> Car_TA -> Vehicle_TA (not an object) -> RBActor_TA -> Pawn_X -> Pawn -> Actor -> Core.Object.
  ClassChain chain("Archetypes.Car.Car_Default", index);
  std::vector<std::int32_t> yielded;
  while (auto i = chain.next()) yielded.push_back(*i);
  // The chain starts with the queried name itself (1), then gives Car_TA (3), RBActor_TA (0) and
  // Engine.Actor (2). The order follows the ancestry, not the object list, and ancestors that are
  // not objects are stepped over without ending the walk.
  EXPECT_EQ(yielded, (std::vector<std::int32_t>{1, 3, 0, 2}));

  // A name without a class entry yields nothing, even when it is an object.
  const std::vector<std::string> other = {"Some.Unknown_Class"};
  const ObjectNameIndex other_index(other);
  ClassChain none("Some.Unknown_Class", other_index);
  EXPECT_EQ(none.next(), std::nullopt);
  // The second call checks that a finished chain stays finished.
  EXPECT_EQ(none.next(), std::nullopt);
}

TEST(StreamSetupPlacement, NearestListedClassWins) {
  const std::vector<std::string> objects = {
      "Archetypes.Car.Car_Default",                          // 0
      "TAGame.Car_TA",                                       // 1
      "TAGame.Vehicle_TA",                                   // 2
      "TAGame.RBActor_TA",                                   // 3
      "Engine.Actor",                                        // 4
      "TAGame.GameEvent_Soccar_TA",                          // 5: reaches Engine.Actor first
      "TheWorld:PersistentLevel.VehiclePickup_Boost_TA_12",  // 6: its class is not an object
      "Some.Unknown_Class",                                  // 7: no class entry
      "TAGame.Car_TA",                                       // 8: a second occurrence
      "Stadium_P.TheWorld:PersistentLevel.CrowdActor_TA_3",  // 9
      "TAGame.CrowdActor_TA",                                // 10
  };
  const auto t = build_ok(objects);
  using P = PlacementKind;
  // The kind comes from the closest ancestor that has one and is also an object. Entry 6 skips its
  // own class, which is missing from the list, and ends at Engine.Actor as Located. Entry 9 does
  // find its class at 10 and takes Unplaced from it. Entry 8 is Unplaced although the same name at
  // index 1 is LocatedAndRotated, because only the first occurrence is resolved.
  EXPECT_EQ(t.placements, (std::vector<P>{P::LocatedAndRotated, P::LocatedAndRotated, P::LocatedAndRotated,
                                          P::LocatedAndRotated, P::Located, P::Located, P::Located, P::Unplaced,
                                          P::Unplaced, P::Unplaced, P::Unplaced}));

  // With its class among the objects, a level boost pad spawns with nothing.
  const auto pads = build_ok({"Engine.Actor", "TheWorld:PersistentLevel.VehiclePickup_Boost_TA_12",
                              "TAGame.VehiclePickup_Boost_TA"});
  // The pad is Located in the list above and Unplaced here. The only difference that matters is
  // that its class is now an object and is met before Engine.Actor.
  EXPECT_EQ(pads.placements, (std::vector<P>{P::Located, P::Unplaced, P::Unplaced}));

  // Without any listed class on the chain: Unplaced.
  EXPECT_EQ(build_ok({"TAGame.Car_TA"}).placements, std::vector<P>{P::Unplaced});
}

// Each table starts from what the nearest ancestors declare and adds the object's own cache entry
// on top, so the checks go from RBActor_TA down to the archetype.
TEST(StreamSetupTables, InheritedBindingsWithOverride) {
  const std::vector<std::string> objects = {
      "Archetypes.Car.Car_Default",          // 0: archetype without a net cache entry
      "TAGame.Car_TA",                       // 1
      "TAGame.Vehicle_TA",                   // 2
      "TAGame.RBActor_TA",                   // 3
      "TAGame.RBActor_TA:ReplicatedRBState", // 4
      "TAGame.Vehicle_TA:ReplicatedThrottle",// 5
      "TAGame.Car_TA:TeamPaint",             // 6
      "TAGame.Car_TA:NoSuchProperty",        // 7
      "Some.Unknown_Class",                  // 8: has a net cache entry but no class entry
      "TAGame.Car_TA",                       // 9: duplicate
  };
  // The entries are indexed by object, and every property index here lies inside the object list,
  // including the one under owner -7, so the build succeeds.
  const std::vector<NetCacheEntry> cache = {
      cache_entry(3, {{0, 4}}),          // RBActor: 0 -> ReplicatedRBState
      cache_entry(2, {{3, 5}}),          // Vehicle: 3 -> ReplicatedThrottle
      cache_entry(1, {{3, 6}, {40, 7}}), // Car: 3 overrides, 40 -> unknown property
      cache_entry(8, {{1, 5}}),
      cache_entry(-7, {{2, 5}}),         // an owner outside the list: never used, still checked
  };
  const auto t = build_ok(objects, cache);
  // There is one slot per object, empty where the object gets no table. The fixed indices below
  // rely on this size.
  ASSERT_EQ(t.tables.size(), objects.size());

  ASSERT_TRUE(t.tables[3]);
  EXPECT_EQ(t.tables[3]->bindings(), (Bindings{bound(0, 4, AttributeKind::RigidBody)}));
  // The limit is the largest stream id plus one, and the bit count is the limit's base-2 logarithm
  // rounded down: limit 1 gives 0 bits, 4 gives 2, and 41 gives 5 because 32 <= 41 < 64.
  EXPECT_EQ(t.tables[3]->stream_limit(), 1);
  EXPECT_EQ(t.tables[3]->stream_bits(), 0u);

  ASSERT_TRUE(t.tables[2]);
  EXPECT_EQ(t.tables[2]->bindings(),
            (Bindings{bound(0, 4, AttributeKind::RigidBody), bound(3, 5, AttributeKind::Byte)}));
  EXPECT_EQ(t.tables[2]->stream_limit(), 4);
  EXPECT_EQ(t.tables[2]->stream_bits(), 2u);

  // Stream 0 comes unchanged from RBActor_TA, and stream 3 now points at object 6 instead of the
  // inherited 5. Stream 40 names a property with no known decoder but still gets a binding, marked
  // NotImplemented, so the table is built and the id still raises the limit to 41.
  const Bindings car = {bound(0, 4, AttributeKind::RigidBody), bound(3, 6, AttributeKind::TeamPaint),
                        bound(40, 7, AttributeKind::NotImplemented)};
  ASSERT_TRUE(t.tables[1]);
  EXPECT_EQ(t.tables[1]->bindings(), car);
  EXPECT_EQ(t.tables[1]->stream_limit(), 41);
  EXPECT_EQ(t.tables[1]->stream_bits(), 5u);
  // The archetype holds exactly the inherited bindings.
  ASSERT_TRUE(t.tables[0]);
  EXPECT_EQ(t.tables[0]->bindings(), car);

  EXPECT_FALSE(t.tables[8]);  // its declarations are never used
  EXPECT_FALSE(t.tables[9]);  // the second occurrence of a name gets nothing
  EXPECT_EQ(t.placements[9], PlacementKind::Unplaced);
  // Property names are objects too, but they own no streams and so have no table.
  for (int i : {4, 5, 6, 7}) EXPECT_FALSE(t.tables[static_cast<std::size_t>(i)]) << i;
}

// Checks the limit and the bit count at the edges: no ids, one id, powers of two, the largest int
// and a negative id. An empty table has limit 3 and 1 bit. The id 2147483647 cannot be raised by
// one, so the limit stays there, and -5 gives limit -4 with 0 bits.
TEST(StreamSetupTables, StreamLimitAndBitsFromTheLargestId) {
  struct Case {
    std::vector<int> stream_ids;
    std::int32_t limit;
    std::uint32_t bits;
  };
  const Case cases[] = {
      {{}, 3, 1},                        // an empty table
      {{0}, 1, 0},
      {{0, 5}, 6, 2},
      {{63}, 64, 6},
      {{64}, 65, 6},                     // beyond the direct slots
      {{1000, 2}, 1001, 9},
      {{2147483647}, 2147483647, 30},    // saturates
      {{-5}, -4, 0},
  };
  for (const auto& c : cases) {
    NetCacheEntry e;
    e.object_ind = 0;
    // Every id points at object 1, a valid property, so only the stream ids differ between cases.
    for (int s : c.stream_ids) e.properties.push_back(NetCacheProperty{1, s});
    const auto t = build_ok({"TAGame.RBActor_TA", "TAGame.RBActor_TA:ReplicatedRBState"}, {e});
    ASSERT_TRUE(t.tables[0]);
    EXPECT_EQ(t.tables[0]->stream_limit(), c.limit) << c.stream_ids.size();
    EXPECT_EQ(t.tables[0]->stream_bits(), c.bits) << c.limit;
    // Lookup has to work for ids beyond the direct slots and for negative ones as well, not just
    // for the small ids.
    for (int s : c.stream_ids) EXPECT_NE(t.tables[0]->find(StreamId{s}), nullptr) << s;
  }
}

TEST(StreamSetupTables, PropertyObjectOutOfRange) {
  const std::vector<std::string> objects = {"TAGame.RBActor_TA", "TAGame.RBActor_TA:ReplicatedRBState"};
  // The list has two objects, so 2 is the first index past the end and -1 lies just below the
  // start. Stream 0 is valid in both runs, which shows that the message names the offending
  // stream, 7.
  for (int bad : {2, -1}) {
    auto t = build_stream_tables(objects, std::vector<NetCacheEntry>{cache_entry(0, {{0, 1}, {7, bad}})});
    ASSERT_FALSE(t.has_value());
    EXPECT_EQ(t.error().to_string(),
              "Stream id of 7 references out of range object index: " + std::to_string(bad));
  }
}

PropertyList props(std::vector<Property> list) { return list; }

// Each case gives a small header and the complete set of flags it should produce, so a property
// that wrongly affects another flag is caught too. Wrong types fall back to the default instead of
// failing.
TEST(StreamSetupFlags, FromHeaderProperties) {
  struct Case {
    const char* what;
    PropertyList properties;
    DecoderFlags flags;
  };
  // The arguments follow the field order of DecoderFlags, which is initialised by position.
  auto flags = [](std::uint32_t channels, std::uint32_t bits, std::optional<std::int64_t> frames, bool lan,
                  bool qword) { return DecoderFlags{channels, bits, frames, lan, qword}; };
  // Channel bits are the base-2 logarithm rounded down: 1023 gives 9, 2047 gives 10, and 0 gives
  // 0. A count of -1 is taken as unsigned 4294967295, hence 31. Builds are compared as text, not
  // as numbers: "3" ranks above "221120.42953.406184" because its first character is larger, while
  // the same build without its last digit is a prefix and ranks below. A Str placed first hides a
  // later Int of the same name.
  const Case cases[] = {
      {"defaults", {}, flags(1023, 9, std::nullopt, false, false)},
      {"channels", props({{"MaxChannels", prop::Int{2047}}}), flags(2047, 10, std::nullopt, false, false)},
      {"zero channels", props({{"MaxChannels", prop::Int{0}}}), flags(0, 0, std::nullopt, false, false)},
      {"negative channels", props({{"MaxChannels", prop::Int{-1}}}),
       flags(4294967295u, 31, std::nullopt, false, false)},
      {"non-Int channels", props({{"MaxChannels", prop::Float{2047}}}), flags(1023, 9, std::nullopt, false, false)},
      {"first property counts", props({{"MaxChannels", prop::Str{"2047"}}, {"MaxChannels", prop::Int{2047}}}),
       flags(1023, 9, std::nullopt, false, false)},
      {"frames", props({{"NumFrames", prop::Int{5}}}), flags(1023, 9, 5, false, false)},
      {"negative frames", props({{"NumFrames", prop::Int{-3}}}), flags(1023, 9, -3, false, false)},
      {"non-Int frames", props({{"NumFrames", prop::QWord{5}}}), flags(1023, 9, std::nullopt, false, false)},
      {"Lan name", props({{"MatchType", prop::Name{"Lan"}}}), flags(1023, 9, std::nullopt, true, false)},
      {"Lan str", props({{"MatchType", prop::Str{"Lan"}}}), flags(1023, 9, std::nullopt, true, false)},
      {"lan lower case", props({{"MatchType", prop::Name{"lan"}}}), flags(1023, 9, std::nullopt, false, false)},
      {"Lan with a space", props({{"MatchType", prop::Name{"Lan "}}}), flags(1023, 9, std::nullopt, false, false)},
      {"build equal", props({{"BuildVersion", prop::Str{"221120.42953.406184"}}}),
       flags(1023, 9, std::nullopt, false, true)},
      {"build 23", props({{"BuildVersion", prop::Name{"230101.1.1"}}}), flags(1023, 9, std::nullopt, false, true)},
      {"build 3", props({{"BuildVersion", prop::Str{"3"}}}), flags(1023, 9, std::nullopt, false, true)},
      {"build without its last digit", props({{"BuildVersion", prop::Str{"221120.42953.40618"}}}),
       flags(1023, 9, std::nullopt, false, false)},
      {"build 1", props({{"BuildVersion", prop::Str{"191031.46548.254305"}}}),
       flags(1023, 9, std::nullopt, false, false)},
      {"build as Int", props({{"BuildVersion", prop::Int{300000}}}), flags(1023, 9, std::nullopt, false, false)},
  };
  for (const auto& c : cases) {
    const auto got = read_decoder_flags(c.properties);
    // The fields are compared one by one so that a failure names the flag as well as the case.
    EXPECT_EQ(got.max_channels, c.flags.max_channels) << c.what;
    EXPECT_EQ(got.channel_bits, c.flags.channel_bits) << c.what;
    EXPECT_EQ(got.frame_limit, c.flags.frame_limit) << c.what;
    EXPECT_EQ(got.is_lan, c.flags.is_lan) << c.what;
    EXPECT_EQ(got.qword_as_string, c.flags.qword_as_string) << c.what;
  }
}

TEST(StreamSetupProducts, FirstIndicesOrZero) {
  // The filler "x" takes index 0, so a 0 in the results can only mean that the name was not found.
  const std::vector<std::string> objects = {"x", "TAGame.ProductAttribute_Painted_TA",
                                            "TAGame.ProductAttribute_TitleID_TA",
                                            "TAGame.ProductAttribute_Painted_TA",
                                            "TAGame.ProductAttribute_Certified_TA"};
  const ObjectNameIndex index(objects);
  const ReplayVersion v{868, 23, 8};
  const auto d = make_product_value_decoder(index, v);
  EXPECT_EQ(d.version, v);
  EXPECT_EQ(d.user_color, 0u);
  // Painted appears at 1 and 3, and the first one wins.
  EXPECT_EQ(d.painted, 1u);
  EXPECT_EQ(d.special_edition, 0u);
  EXPECT_EQ(d.team_edition, 0u);
  EXPECT_EQ(d.title, 2u);
  EXPECT_EQ(d.certified, 4u);
}

// The stage as the parser calls it.
struct StageInput {
  PropertyList properties;
  BodySections body;
  std::vector<std::uint8_t> data;
  Result<FrameList, NetworkParseError> run() {
    // The bytes are handed over only when the stage runs, so a test can fill data at any point
    // before calling run.
    body.network_data = data;
    return decode_network_stream(NetworkStreamInput{868, 22, 7, &properties, &body});
  }
};

TEST(NetworkStream, FrameCountChecks) {
  // Two frames without actors (65 bits each) and a terminating 0/0 frame.
  std::vector<std::uint8_t> two_frames(25, 0);
  // Writes the 32 bits of a float lowest first, filling each byte from its lowest bit. Frames are
  // not byte aligned: bit 65 is bit 1 of byte 8. Bits are only ever set, so the target range must
  // still be zero.
  const auto put_float = [&](std::size_t bit, float f) {
    const auto u = std::bit_cast<std::uint32_t>(f);
    for (int i = 0; i < 32; ++i) {
      if ((u >> i) & 1u) two_frames[(bit + i) / 8] |= static_cast<std::uint8_t>(1u << ((bit + i) % 8));
    }
  };
  put_float(0, 1.0f);
  // Two frames take 130 bits and the terminating time and delta another 64, so 194 of the 200 bits
  // are used. The times must not be zero, since the deltas are, and a 0/0 pair would end the
  // stream early.
  put_float(65, 2.0f);

  struct Case {
    std::optional<HeaderProperty> num_frames;
    std::size_t data_bytes;
    std::optional<std::size_t> frames;  // nullopt: an error with `error`
    std::string error;
  };
  // NumFrames may not exceed the number of data bytes: 25 is accepted and 26 is refused. An
  // accepted count is an upper bound, so 25 yields the two real frames before the terminator, and
  // 1 stops after the first. A negative count is an error, whereas a missing, non-Int or zero
  // count gives an empty list.
  const Case cases[] = {
      {std::nullopt, 25, 0, ""},                                   // no NumFrames: nothing decoded
      {HeaderProperty(prop::Float{2}), 25, 0, ""},                 // not an Int: likewise
      {HeaderProperty(prop::Int{0}), 25, 0, ""},
      {HeaderProperty(prop::Int{25}), 25, 2, ""},                  // equal to the data length
      {HeaderProperty(prop::Int{1}), 25, 1, ""},
      {HeaderProperty(prop::Int{26}), 25, std::nullopt, "Too many frames to decode: 26"},
      {HeaderProperty(prop::Int{-1}), 25, std::nullopt, "Too many frames to decode: -1"},
      {HeaderProperty(prop::Int{1}), 0, std::nullopt, "Too many frames to decode: 1"},
  };
  for (const auto& c : cases) {
    StageInput in;
    if (c.num_frames) in.properties.push_back(Property{"NumFrames", *c.num_frames});
    // Takes only the first data_bytes bytes, so the last case asks for one frame from an empty
    // stream.
    in.data.assign(two_frames.begin(), two_frames.begin() + static_cast<std::ptrdiff_t>(c.data_bytes));
    auto r = in.run();
    if (c.frames) {
      ASSERT_TRUE(r.has_value()) << r.error().to_string();
      EXPECT_EQ(r->frames.size(), *c.frames);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().to_string(), c.error);
    }
  }
}

TEST(NetworkStream, TablesAreCheckedBeforeTheFrameCount) {
  StageInput in;
  in.body.objects = {"TAGame.RBActor_TA"};
  // The list holds one object, so property index 1 is out of range.
  in.body.net_cache = {cache_entry(0, {{0, 1}})};
  auto r = in.run();  // no NumFrames at all
  // Without NumFrames a valid body would give an empty frame list and succeed, so an error here
  // shows that the tables are built even when nothing is to be decoded.
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(std::holds_alternative<network_error::StreamObjectOutOfRange>(r.error().variant()));
}

TEST(NetworkStream, DecodeFailureCarriesTheReport) {
  StageInput in;
  // The count must stay within the four data bytes, or the stage would stop with "Too many frames
  // to decode" and never reach the decoder.
  in.properties.push_back(Property{"NumFrames", prop::Int{3}});
  in.data.assign(4, 0);  // a time of 0, then no delta
  in.data[3] = 0x3f;     // 0x3f000000 = 0.5
  auto r = in.run();
  ASSERT_FALSE(r.has_value());
  // A failure inside a frame carries a snapshot of the decoder's state, from which the longer
  // message below is written.
  ASSERT_NE(r.error().snapshot(), nullptr);
  // The four bytes are used up by the time, leaving none for the delta. The report still shows
  // time 0 although 0.5 was in the data, because the current frame is not updated until both
  // values have been read.
  EXPECT_EQ(r.error().to_string(),
            "Error decoding frame: not enough data to decode Delta. \n"
            "Current frame: 0 (time: 0 delta: 0)\n"
            "- No actor information decoded\n");
}

}  // namespace
}  // namespace trovine
