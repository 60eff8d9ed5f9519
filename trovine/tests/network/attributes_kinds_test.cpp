/*
 * Checks decode_attribute kind by kind: the value it yields, the exact number of bits it consumes,
 * and the error when the data ends early. Kinds with a fixed layout share one table, whose rows
 * write a stream with BitWriter and name the expected value and error label; one test decodes each
 * row whole and then cut to every shorter byte length that loses data. Kinds whose layout depends
 * on the replay version, on the build flag or on embedded texts have tests of their own. There, a
 * shortage inside a text reports the text's label, and one outside it the kind's.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "attributes_test_support.hpp"

namespace trovine {
namespace {

using test::BitWriter;
using test::decode_with;
using test::decoder_for;
using test::not_enough;

// Used wherever the version is not itself under test. It is late enough for the 8-bit game mode
// (868.12) and lies before the extended camera fields (868.34, net 12).
constexpr ReplayVersion kModern{868, 32, 10};
constexpr std::int32_t kNet = kModern.net;
// Vectors travel as whole hundredths, so test components need at most two decimals to come back
// exactly: 12.34 is sent as 1234 and 0.01 as 1.
const Vector3f kVecA{1.5f, -2.5f, 0.0f};
const Vector3f kVecB{12.34f, 0.01f, -1000.0f};

// One row of the fixed-layout table. `write` emits the stream, `expected` is what it must decode
// to, and `label` is the name carried by the not-enough-data error, which can differ from the
// kind's name, as "QWord" does for QWordString.
struct KindCase {
  const char* what;
  AttributeKind kind;
  std::function<void(BitWriter&)> write;
  AttributeValue expected;
  const char* label;
};

// Each writer lists the fields in stream order, so the row also documents the layout. Neighbouring
// fields of the same type mostly hold different values, so that two fields read in the wrong order
// show up as a wrong value.
std::vector<KindCase> fixed_layout_cases() {
  std::vector<KindCase> cases;
  cases.push_back({"AppliedDamage", AttributeKind::AppliedDamage,
                   [](BitWriter& w) { w.u8(7).vector3f(kVecA, kNet).i32(-9).i32(300); },
                   AppliedDamage{7, kVecA, -9, 300}, "Applied Damage"});
  cases.push_back({"DamageState", AttributeKind::DamageState,
                   [](BitWriter& w) { w.u8(3).bit(true).i32(42).vector3f(kVecB, kNet).bit(false).bit(true); },
                   DamageState{3, true, ActorId{42}, kVecB, false, true}, "Damage State"});
  cases.push_back({"ClubColors", AttributeKind::ClubColors,
                   [](BitWriter& w) { w.bit(true).u8(5).bit(false).u8(200); }, ClubColors{true, 5, false, 200},
                   "Club Colors"});
  // The expected value is wrapped in a Box, as the decoded one is. The two are built separately,
  // so the comparison has to look at the contents.
  cases.push_back({"Demolish", AttributeKind::Demolish,
                   [](BitWriter& w) { w.bit(true).i32(10).bit(false).i32(11).vector3f(kVecA, kNet).vector3f(kVecB, kNet); },
                   Box<Demolish>(Demolish{true, ActorId{10}, false, ActorId{11}, kVecA, kVecB}), "Demolish"});
  cases.push_back({"DemolishFx", AttributeKind::DemolishFx,
                   [](BitWriter& w) {
                     // The stream opens with a flag and a plain integer, 77, ahead of the two
                     // flagged actors. Unlike theirs, that integer is not an ActorId.
                     w.bit(true).i32(77).bit(false).i32(10).bit(true).i32(11).vector3f(kVecB, kNet).vector3f(kVecA, kNet);
                   },
                   Box<DemolishFx>(DemolishFx{true, 77, false, ActorId{10}, true, ActorId{11}, kVecB, kVecA}),
                   "DemolishFx"});
  cases.push_back({"DemolishExtended", AttributeKind::DemolishExtended,
                   [](BitWriter& w) {
                     // A bare flag sits between the second and third actor references; leaving it
                     // out would shift the rest of the stream by one bit.
                     w.active_actor(true, 1).active_actor(false, 2).bit(true).active_actor(true, 3);
                     w.active_actor(false, 4).active_actor(true, 5).vector3f(kVecA, kNet).vector3f(kVecB, kNet);
                   },
                   Box<DemolishExtended>(DemolishExtended{{true, ActorId{1}}, {false, ActorId{2}}, true,
                                                          {true, ActorId{3}}, {false, ActorId{4}}, {true, ActorId{5}},
                                                          kVecA, kVecB}),
                   "DemolishExtended"});
  // 1500 lies between 1024 and 2047, so it needs all 11 bits, and reading fewer would change it.
  cases.push_back({"Enum (11 bits)", AttributeKind::Enum, [](BitWriter& w) { w.bits(1500, 11); },
                   attr::Enum{1500}, "Enum"});
  cases.push_back({"Explosion", AttributeKind::Explosion,
                   [](BitWriter& w) { w.bit(true).i32(5).vector3f(kVecB, kNet); },
                   Explosion{true, ActorId{5}, kVecB}, "Explosion"});
  // The stream is that of an Explosion followed by one more flag and actor, and the decoded value
  // nests it the same way.
  cases.push_back({"ExtendedExplosion", AttributeKind::ExtendedExplosion,
                   [](BitWriter& w) { w.bit(false).i32(5).vector3f(kVecA, kNet).bit(true).i32(-1); },
                   ExtendedExplosion{Explosion{false, ActorId{5}, kVecA}, true, ActorId{-1}}, "Extended Explosion"});
  cases.push_back({"FlaggedByte", AttributeKind::FlaggedByte, [](BitWriter& w) { w.bit(true).u8(0xAB); },
                   attr::FlaggedByte{true, 0xAB}, "FlaggedByte"});
  cases.push_back({"Float", AttributeKind::Float, [](BitWriter& w) { w.f32(-0.25f); }, attr::Float{-0.25f}, "Float"});
  cases.push_back({"Int", AttributeKind::Int, [](BitWriter& w) { w.i32(-3); }, attr::Int{-3}, "Int"});
  // The value does not fit in 32 bits, so losing the upper half would show.
  cases.push_back({"Int64", AttributeKind::Int64, [](BitWriter& w) { w.i64(-1234567890123); },
                   attr::Int64{-1234567890123}, "Int64"});
  cases.push_back({"Location", AttributeKind::Location, [](BitWriter& w) { w.vector3f(kVecB, kNet); },
                   attr::Location{kVecB}, "Location"});
  cases.push_back({"MusicStinger", AttributeKind::MusicStinger,
                   [](BitWriter& w) { w.bit(true).u32(0xDEADBEEF).u8(9); }, MusicStinger{true, 0xDEADBEEF, 9},
                   "Music Stinger"});
  // The first bit says whether an actor id follows. With it the stream is 34 bits long; in the
  // next row, without it, only 2.
  cases.push_back({"Pickup with instigator", AttributeKind::Pickup,
                   [](BitWriter& w) { w.bit(true).i32(8).bit(true); }, Pickup{ActorId{8}, true}, "Pickup"});
  cases.push_back({"Pickup without instigator", AttributeKind::Pickup, [](BitWriter& w) { w.bit(false).bit(true); },
                   Pickup{std::nullopt, true}, "Pickup"});
  cases.push_back({"PickupNew", AttributeKind::PickupNew, [](BitWriter& w) { w.bit(true).i32(8).u8(2); },
                   PickupNew{ActorId{8}, 2}, "PickupNew"});
  // Fourteen ones are the largest key this width can hold, 16383.
  cases.push_back({"PlayerHistoryKey (14 bits)", AttributeKind::PlayerHistoryKey,
                   [](BitWriter& w) { w.bits(0x3FFF, 14); }, attr::PlayerHistoryKey{0x3FFF}, "PlayerHistoryKey"});
  cases.push_back({"QWord", AttributeKind::QWordString, [](BitWriter& w) { w.u64(76561198000000001ull); },
                   attr::QWord{76561198000000001ull}, "QWord"});
  cases.push_back({"Welded", AttributeKind::Welded,
                   [](BitWriter& w) {
                     // The rotation leaves out its middle component, so the decoder must move on
                     // to the third without reading a value for the second.
                     w.bit(true).i32(6).vector3f(kVecA, kNet).f32(180.5f).rotation(Rotation{3, std::nullopt, -128});
                   },
                   Welded{true, ActorId{6}, kVecA, 180.5f, Rotation{3, std::nullopt, -128}}, "Welded"});
  cases.push_back({"Title", AttributeKind::Title,
                   [](BitWriter& w) { w.bit(true).bit(false).u32(1).u32(2).u32(3).u32(4).u32(0xFFFFFFFF).bit(true); },
                   attr::Title{true, false, 1, 2, 3, 4, 0xFFFFFFFF, true}, "Title"});
  cases.push_back({"TeamPaint", AttributeKind::TeamPaint,
                   [](BitWriter& w) { w.u8(1).u8(2).u8(3).u32(4).u32(5); }, TeamPaint{1, 2, 3, 4, 5}, "Team Paint"});
  cases.push_back({"StatEvent", AttributeKind::StatEvent, [](BitWriter& w) { w.bit(true).i32(-7); },
                   StatEvent{true, -7}, "Stat Event"});
  cases.push_back({"RotationTag", AttributeKind::RotationTag,
                   [](BitWriter& w) { w.rotation(Rotation{std::nullopt, 5, std::nullopt}); },
                   Rotation{std::nullopt, 5, std::nullopt}, "Rotation"});
  // Three actor references and a closing flag. The middle one is inactive but still carries its
  // id, -1: unlike a Pickup's optional actor, the id is present whatever the flag says.
  cases.push_back({"PickupInfo", AttributeKind::PickupInfo,
                   [](BitWriter& w) { w.active_actor(true, 1).active_actor(false, -1).active_actor(true, 3).bit(true); },
                   PickupInfo{{ActiveActor{true, ActorId{1}}, ActiveActor{false, ActorId{-1}}, ActiveActor{true, ActorId{3}}},
                              true},
                   "Pickup Info"});
  cases.push_back({"Impulse", AttributeKind::Impulse, [](BitWriter& w) { w.i32(-100).f32(2.5f); },
                   Impulse{-100, 2.5f}, "Impulse"});
  cases.push_back({"ReplicatedBoost", AttributeKind::ReplicatedBoost,
                   [](BitWriter& w) { w.u8(1).u8(255).u8(3).u8(4); }, ReplicatedBoost{1, 255, 3, 4}, "ReplicatedBoost"});
  cases.push_back({"LogoData", AttributeKind::LogoData, [](BitWriter& w) { w.u32(77).bit(true); }, LogoData{77, true},
                   "LogoData"});
  // The decoded value keeps the width it was read with, here 8, beside the number itself.
  cases.push_back({"GameMode (8 bits)", AttributeKind::GameMode, [](BitWriter& w) { w.u8(201); },
                   attr::GameMode{8, 201}, "Game Mode"});
  return cases;
}

// Every fixed-layout kind: the value decodes field by field, consumes exactly
// its bits, and every shorter stream (down to nothing) fails with its label,
// including shortages inside a vector, a rotation or an optional actor.
TEST(AttributesKinds, FixedLayoutsDecodeAndFailWithTheirLabel) {
  const AttributeDecoder d = decoder_for(kModern);
  for (const auto& c : fixed_layout_cases()) {
    BitWriter w;
    c.write(w);
    const auto full = decode_with(c.kind, w, d);
    // ASSERT stops here on failure, because the next line dereferences the result.
    ASSERT_TRUE(full.result) << c.what << ": " << test::error_text(full);
    EXPECT_TRUE(*full.result == c.expected) << c.what;
    // An equal value is not enough: a wrong bit count would leave whatever follows in a replay
    // misaligned.
    EXPECT_EQ(full.consumed, w.bit_count()) << c.what;
    // Tries each byte length that loses at least one written bit. A StatEvent has 33 bits, so
    // lengths 0 to 4 are tried; 5 bytes would hold all of it.
    for (std::size_t bytes = 0; bytes * 8 < w.bit_count(); ++bytes) {
      const auto cut = decode_with(c.kind, w, d, bytes);
      ASSERT_FALSE(cut.result) << c.what << " cut to " << bytes << " bytes";
      EXPECT_EQ(cut.result.error(), not_enough(c.label)) << c.what << ": " << test::error_text(cut);
    }
  }
}

TEST(AttributesKinds, ErrorTexts) {
  EXPECT_EQ(not_enough("Demolish").to_string(), "Not enough data to decode attribute Demolish");
  EXPECT_EQ(AttributeDecodeError::unrecognized_remote_id(3).to_string(), "Unrecognized remote id of 3");
  EXPECT_EQ(AttributeDecodeError::unimplemented().to_string(), "Does not have an attribute implementation");
  // The lowest 32-bit integer is written as a difference because 2147483648 does not fit an int,
  // so negating that literal would give a wider type.
  EXPECT_EQ(AttributeDecodeError::too_big_string(-2147483647 - 1).to_string(),
            "Unexpected size for string: -2147483648");
}

TEST(AttributesKinds, NotImplementedFailsWithoutReading) {
  BitWriter w;
  w.u32(0xFFFFFFFF);
  // Numbers outside the named kinds, such as 255, must end in the same error as NotImplemented.
  // With 32 bits on offer and none consumed, the error cannot come from a shortage.
  for (auto kind : {AttributeKind::NotImplemented, static_cast<AttributeKind>(46), static_cast<AttributeKind>(255)}) {
    const auto r = decode_with(kind, w, decoder_for(kModern));
    ASSERT_FALSE(r.result);
    EXPECT_TRUE(r.result.error().is_unimplemented());
    EXPECT_EQ(r.consumed, 0u);
  }
}

// The width changes from 2 to 8 bits at 868.12. The major number is compared first: 867.99 stays
// at 2 bits and 869.0 uses 8.
TEST(AttributesKinds, GameModeWidthByVersion) {
  struct Case {
    ReplayVersion version;
    std::uint8_t bits;
  } cases[] = {{{868, 11, 5}, 2}, {{867, 99, 99}, 2}, {{868, 12, 0}, 8}, {{869, 0, 0}, 8}};
  for (const auto& c : cases) {
    BitWriter w;
    w.u8(0xAB);
    const auto r = decode_with(AttributeKind::GameMode, w, decoder_for(c.version));
    ASSERT_TRUE(r.result);
    // 0xAB is 1010 1011 in binary, and its lowest two bits are 11, so the narrow read gives 3.
    const std::uint8_t value = c.bits == 2 ? 0x3 : 0xAB;
    EXPECT_TRUE(*r.result == AttributeValue(attr::GameMode{c.bits, value})) << c.version.minor;
    EXPECT_EQ(r.consumed, c.bits);
  }
}

// The transition value appears from 868.20, and the extended group from 868.34 with net 12; net 11
// on the same minor version still lacks it. The rows sit on both sides of each bound.
TEST(AttributesKinds, CamSettingsGroupsByVersion) {
  struct Case {
    ReplayVersion version;
    bool transition;
    bool extended;
  } cases[] = {
      {{868, 19, 99}, false, false}, {{868, 20, 0}, true, false}, {{868, 34, 11}, true, false},
      {{868, 34, 12}, true, true},   {{869, 0, 0}, true, true},
  };
  for (const auto& c : cases) {
    BitWriter w;
    for (float f : {110.0f, 100.0f, -4.0f, 270.0f, 0.5f, 4.5f}) w.f32(f);
    if (c.transition) w.f32(1.25f);
    if (c.extended) w.f32(2.0f).f32(3.0f).f32(4.0f).bit(true).bit(false);
    w.bits(0x7F, 7);  // trailing bits that must stay unread
    const auto d = decoder_for(c.version);
    const auto r = decode_with(AttributeKind::CamSettings, w, d);
    ASSERT_TRUE(r.result) << test::error_text(r);
    // Groups the version lacks are left at their defaults, so the comparison also fails if the
    // decoder fills in a field that was not in the stream.
    CamSettings expected;
    expected.fov = 110.0f;
    expected.height = 100.0f;
    expected.angle = -4.0f;
    expected.distance = 270.0f;
    expected.stiffness = 0.5f;
    expected.swivel = 4.5f;
    if (c.transition) expected.transition = 1.25f;
    if (c.extended) {
      expected.camera_accel_rate = 2.0f;
      expected.camera_decel_rate = 3.0f;
      expected.free_look_speed = 4.0f;
      expected.unconstrain_rotation = true;
      expected.free_look_smoothing = false;
    }
    const auto* got = attribute_as<CamSettings>(*r.result);
    ASSERT_NE(got, nullptr);
    EXPECT_TRUE(*got == expected) << c.version.minor << "." << c.version.net;
    // The seven trailing bits are subtracted: six floats make 192 bits, the transition 224, and
    // the extended group with its two flags 322.
    EXPECT_EQ(r.consumed, w.bit_count() - 7);
    // Cut inside the last group: still the kind's label.
    const auto cut = decode_with(AttributeKind::CamSettings, w, d, (w.bit_count() - 7) / 8 - 1);
    ASSERT_FALSE(cut.result);
    EXPECT_EQ(cut.result.error(), not_enough("Cam Settings"));
  }
}

// The second argument of decoder_for picks the form: true reads the same kind as a text, false as
// a 64-bit number.
TEST(AttributesKinds, QWordStringByBuild) {
  BitWriter text;
  text.text("abc");
  const auto as_string = decode_with(AttributeKind::QWordString, text, decoder_for(kModern, true));
  ASSERT_TRUE(as_string.result);
  EXPECT_TRUE(*as_string.result == AttributeValue(attr::String{"abc"}));

  BitWriter qword;
  // Eight different bytes, so a wrong byte order would change the value.
  qword.u64(0x0102030405060708ull);
  const auto as_qword = decode_with(AttributeKind::QWordString, qword, decoder_for(kModern, false));
  ASSERT_TRUE(as_qword.result);
  EXPECT_TRUE(*as_qword.result == AttributeValue(attr::QWord{0x0102030405060708ull}));

  // As a text its own errors pass through, not the QWord label.
  BitWriter short_length;
  // 20 bits are too few for the text's length field, so the failure comes before any character is
  // read.
  short_length.bits(0, 20);
  const auto cut = decode_with(AttributeKind::QWordString, short_length, decoder_for(kModern, true));
  ASSERT_FALSE(cut.result);
  EXPECT_EQ(cut.result.error(), not_enough("text string"));
}

TEST(AttributesKinds, StringKindPassesTextErrorsThrough) {
  BitWriter w;
  // Only a length is written, with no characters after it. The too-big error, not the not-enough
  // one, shows that the length is judged before the contents are looked for.
  w.text_length(2000);
  const auto r = decode_with(AttributeKind::String, w, decoder_for(kModern));
  ASSERT_FALSE(r.result);
  EXPECT_EQ(r.result.error(), AttributeDecodeError::too_big_string(2000));
}

TEST(AttributesKinds, PrivateMatchSettings) {
  // The leading text and two numbers are shared by the full stream and by the cuts that come after
  // them.
  const auto write = [](BitWriter& w) { w.text("BallType=Cube"); w.u32(2).u32(6); };
  BitWriter w;
  write(w);
  w.text("Friday").text("hunter2").bit(true);
  const auto r = decode_with(AttributeKind::PrivateMatchSettings, w, decoder_for(kModern));
  ASSERT_TRUE(r.result) << test::error_text(r);
  const auto* s = std::get_if<attr::PrivateMatch>(&r.result->variant());
  // The pointer is null when the variant holds another type, so the test must stop before using
  // it.
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(*s->settings, (PrivateMatchSettings{"BallType=Cube", 2, 6, "Friday", "hunter2", true}));
  EXPECT_EQ(r.consumed, w.bit_count());

  // The game name's length is cut: the text's label, not the kind's.
  BitWriter cut_name;
  write(cut_name);
  cut_name.bits(0, 16);
  const auto a = decode_with(AttributeKind::PrivateMatchSettings, cut_name, decoder_for(kModern));
  ASSERT_FALSE(a.result);
  EXPECT_EQ(a.result.error(), not_enough("text string"));

  // Cut in a number between the texts: the kind's label.
  BitWriter cut_number;
  // The second number has only 16 of its 32 bits. The text before it is complete, so the shortage
  // belongs to the kind.
  cut_number.text("x").u32(1).bits(0, 16);
  const auto b = decode_with(AttributeKind::PrivateMatchSettings, cut_number, decoder_for(kModern));
  ASSERT_FALSE(b.result);
  EXPECT_EQ(b.result.error(), not_enough("Private Match"));

  // Missing final flag.
  BitWriter no_flag;
  write(no_flag);
  // What is written so far fills whole bytes, so there is no padding bit that could be read as the
  // missing flag.
  no_flag.text("a").text("b");
  const auto c = decode_with(AttributeKind::PrivateMatchSettings, no_flag, decoder_for(kModern));
  ASSERT_FALSE(c.result);
  EXPECT_EQ(c.result.error(), not_enough("Private Match"));
}

TEST(AttributesKinds, RepStatTitle) {
  BitWriter w;
  w.bit(true).text("MVP").bit(false).u32(3).u32(99);
  const auto r = decode_with(AttributeKind::RepStatTitle, w, decoder_for(kModern));
  ASSERT_TRUE(r.result);
  EXPECT_TRUE(*r.result == AttributeValue(RepStatTitle{true, "MVP", false, 3, 99}));

  // (bit_count - 1) / 8 is the largest number of whole bytes that still loses something, so the
  // cut falls in the last number, after the text.
  const auto cut_tail = decode_with(AttributeKind::RepStatTitle, w, decoder_for(kModern), (w.bit_count() - 1) / 8);
  ASSERT_FALSE(cut_tail.result);
  EXPECT_EQ(cut_tail.result.error(), not_enough("RepStatTitle"));
  // Three bytes hold the flag and 23 bits of the text's length, so the error is the text's own.
  const auto cut_name = decode_with(AttributeKind::RepStatTitle, w, decoder_for(kModern), 3);
  ASSERT_FALSE(cut_name.result);
  EXPECT_EQ(cut_name.result.error(), not_enough("text string"));
  // With no data at all the leading flag is missing, and the shortage is the kind's again, not the
  // text's.
  BitWriter empty;
  const auto nothing = decode_with(AttributeKind::RepStatTitle, empty, decoder_for(kModern));
  ASSERT_FALSE(nothing.result);
  EXPECT_EQ(nothing.result.error(), not_enough("RepStatTitle"));
}

// The frame decoder reads these itself; decode_attribute gives the same values.
TEST(AttributesKinds, InlineKindsAreAcceptedToo) {
  BitWriter w;
  w.bit(true).i32(-1);
  const auto r = decode_with(AttributeKind::ActiveActor, w, decoder_for(kModern));
  ASSERT_TRUE(r.result);
  EXPECT_TRUE(*r.result == AttributeValue(ActiveActor{true, ActorId{-1}}));
  // The same stream is read again from its start: its first eight bits are the flag and seven bits
  // of -1, all ones, which make 0xFF.
  const auto b = decode_with(AttributeKind::Byte, w, decoder_for(kModern));
  ASSERT_TRUE(b.result);
  EXPECT_TRUE(*b.result == AttributeValue(attr::Byte{0xFF}));
}

}  // namespace
}  // namespace trovine
