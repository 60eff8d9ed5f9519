/*
 * Checks the decoding of player ids and of the attributes that contain them: party leader, duel
 * challenge and reservation. An id is a system id byte, a remote part whose layout depends on that
 * byte and sometimes on the net version, and a local id byte. The tests cover each known layout,
 * the unknown system ids and the label given when data runs out at each step. The later tests then
 * check what the containing attributes add, above all the reservation, whose name is stored in a
 * different way for split-screen ids.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attributes_test_support.hpp"

namespace trovine {
namespace {

using test::BitWriter;
using test::decode_with;
using test::decoder_for;
using test::not_enough;

// Consecutive values make a lost or shifted byte visible in a comparison; they wrap at 256.
std::vector<std::uint8_t> counting(std::size_t n, std::uint8_t from) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(from + i);
  return v;
}

// remote_bits covers only the part between the system id byte and the local id byte.
struct IdCase {
  const char* what;
  std::uint8_t system_id;
  std::int32_t net;
  PlayerId id;
  std::uint64_t remote_bits;
};

// The PlayStation form is a 16-byte name, the unknown bytes and a 64-bit id. Net version 0 has 8
// unknown bytes and net version 1 has 16, so the totals are 256 and 320 bits. PsyNet drops its 24
// unknown bytes at net version 10. The Epic id is a text: a 32-bit length, six characters and a
// terminator.
std::vector<IdCase> id_cases() {
  return {
      {"split screen", 0, 7, PlayerId::split_screen(0xABCDEF), 24},
      {"Steam", 1, 7, PlayerId::steam(76561198012345678ull), 64},
      {"PlayStation, net 0: 8 unknown bytes", 2, 0, PlayerId(Ps4Id{77, "Ace", counting(8, 1)}), 128 + 64 + 64},
      {"PlayStation, net 1: 16 unknown bytes", 2, 1, PlayerId(Ps4Id{77, "Ace", counting(16, 1)}), 128 + 128 + 64},
      {"Xbox", 4, 7, PlayerId::xbox(0x0123456789ABCDEFull), 64},
      {"QQ", 5, 7, PlayerId::qq(42), 64},
      {"Switch", 6, 7, PlayerId(SwitchId{99, counting(24, 100)}), 64 + 192},
      {"PsyNet, net 9: 24 unknown bytes", 7, 9, PlayerId(PsyNetId{5, counting(24, 0)}), 64 + 192},
      {"PsyNet, net 10: none", 7, 10, PlayerId(PsyNetId{5, {}}), 64},
      {"Epic", 11, 7, PlayerId::epic("a1b2c3"), 32 + 7 * 8},
  };
}

TEST(AttributesUniqueId, EverySystemId) {
  for (const auto& c : id_cases()) {
    BitWriter w;
    // Writer and decoder must be given the same net version, since it sets the length of some ids.
    // The extra bit keeps the id from ending the data.
    w.unique_id(UniqueId{c.system_id, c.id, 3}, c.net).bit(true);
    const auto r = decode_with(AttributeKind::UniqueId, w, decoder_for({868, 30, c.net}));
    ASSERT_TRUE(r.result) << c.what << ": " << test::error_text(r);
    const auto* got = attribute_as<UniqueId>(*r.result);
    ASSERT_NE(got, nullptr) << c.what;
    EXPECT_EQ(*got, (UniqueId{c.system_id, c.id, 3})) << c.what << ": " << player_id_debug(got->remote_id);
    // One byte comes before the remote part and one after it, so a Steam id takes 8 + 64 + 8 = 80
    // bits.
    EXPECT_EQ(r.consumed, 8 + c.remote_bits + 8) << c.what;
  }
}

// The same PlayStation bytes read under net 0 and net 1 give different ids.
TEST(AttributesUniqueId, PlayStationUnknownLengthFollowsNetVersion) {
  BitWriter w;
  // The data is long enough for both readings. Net version 0 takes 8 of the counted bytes as
  // unknown and the other 8 as the online id; net version 1 takes all 16 and then reads 9.
  w.u8(2).fill('P', 3).fill(0, 13).bytes(counting(16, 1)).u64(9).u64(9).u8(0);
  std::array<std::uint8_t, kAttributeScratchSize> scratch{};
  BitReader r0(w.span());
  BitReader r1(w.span());
  const auto a = decode_full_unique_id(r0, 0, scratch);
  const auto b = decode_full_unique_id(r1, 1, scratch);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->remote_id, b->remote_id);
  EXPECT_EQ(std::get<Ps4Id>(a->remote_id.variant()).unknown1.size(), 8u);
  EXPECT_EQ(std::get<Ps4Id>(b->remote_id.variant()).unknown1.size(), 16u);
  EXPECT_EQ(std::get<Ps4Id>(b->remote_id.variant()).online_id, 9u);
}

TEST(AttributesUniqueId, PlayStationNameEndsAtTheFirstZero) {
  struct Case {
    std::vector<std::uint8_t> name;
    std::string expected;
  } cases[] = {
      {counting(16, 'A'), "ABCDEFGHIJKLMNOP"},
      {{0, 'x', 'y', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ""},
      {{'A', 'c', 'e', 0, 'z', 'z', 'z', 0, 0, 0, 0, 0, 0, 0, 0, 0}, "Ace"},
      {{0x80, 0xE9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "\xE2\x82\xAC\xC3\xA9"},
  };
  for (const auto& c : cases) {
    BitWriter w;
    // The name always fills 16 bytes, whatever follows its first zero. The 16 zero bytes are the
    // unknown part, whose length fits net version 7.
    w.u8(2).bytes(c.name).fill(0, 16).u64(1).u8(0);
    const auto r = decode_with(AttributeKind::UniqueId, w, decoder_for({868, 30, 7}));
    ASSERT_TRUE(r.result);
    const auto* id = attribute_as<UniqueId>(*r.result);
    EXPECT_EQ(std::get<Ps4Id>(id->remote_id.variant()).name, c.expected);
  }
}

TEST(AttributesUniqueId, UnknownSystemIdsAreErrors) {
  for (int system_id : {3, 8, 9, 10, 12, 100, 255}) {
    BitWriter w;
    // The 16 bytes after the system id rule out a shortage as the cause of the failure.
    w.u8(static_cast<std::uint8_t>(system_id)).u64(0).u64(0);
    const auto r = decode_with(AttributeKind::UniqueId, w, decoder_for({868, 30, 7}));
    ASSERT_FALSE(r.result) << system_id;
    EXPECT_EQ(r.result.error(), AttributeDecodeError::unrecognized_remote_id(static_cast<std::uint8_t>(system_id)));
    EXPECT_EQ(r.consumed, 8u);
  }
  BitWriter w;
  w.u8(3);
  EXPECT_EQ(test::error_text(decode_with(AttributeKind::UniqueId, w, decoder_for({868, 30, 7}))),
            "Unrecognized remote id of 3");
}

// Every shortage names the item being read, whichever kind holds the id.
TEST(AttributesUniqueId, ExhaustionLabels) {
  struct Case {
    const char* label;
    std::int32_t net;
    std::function<void(BitWriter&)> write;
  };
  // Each stream stops inside the item its label names, or just before it: split screen gets 16 of
  // its 24 bits, and the PlayStation name 15 of 16 bytes. All writes are whole bytes, so padding
  // adds nothing. The last case has no unknown bytes at net version 10, so after the 64-bit id the
  // local id is what is missing.
  const Case cases[] = {
      {"System id", 7, [](BitWriter&) {}},
      {"SplitScreen", 7, [](BitWriter& w) { w.u8(0).u16(1); }},
      {"Steam", 7, [](BitWriter& w) { w.u8(1).u32(1); }},
      {"PS4 Name", 7, [](BitWriter& w) { w.u8(2).fill('a', 15); }},
      {"PS4 Unknown", 0, [](BitWriter& w) { w.u8(2).fill('a', 16).fill(0, 7); }},
      {"PS4 Unknown", 1, [](BitWriter& w) { w.u8(2).fill('a', 16).fill(0, 15); }},
      {"PS4 ID", 1, [](BitWriter& w) { w.u8(2).fill('a', 16).fill(0, 16).u32(0); }},
      {"Xbox", 7, [](BitWriter& w) { w.u8(4).fill(0, 7); }},
      {"QQ ID", 7, [](BitWriter& w) { w.u8(5); }},
      {"Switch ID", 7, [](BitWriter& w) { w.u8(6).fill(0, 4); }},
      {"Switch ID Unknown", 7, [](BitWriter& w) { w.u8(6).u64(1).fill(0, 23); }},
      {"PsyNet ID", 10, [](BitWriter& w) { w.u8(7).fill(0, 7); }},
      {"PsyNet ID Unknown", 9, [](BitWriter& w) { w.u8(7).u64(1).fill(0, 23); }},
      {"text string", 7, [](BitWriter& w) { w.u8(11).u16(0); }},
      {"UniqueId local_id", 7, [](BitWriter& w) { w.u8(1).u64(1); }},
      {"UniqueId local_id", 10, [](BitWriter& w) { w.u8(7).u64(1); }},
  };
  for (const auto& c : cases) {
    BitWriter w;
    c.write(w);
    const auto r = decode_with(AttributeKind::UniqueId, w, decoder_for({868, 30, c.net}));
    ASSERT_FALSE(r.result) << c.label;
    EXPECT_EQ(r.result.error(), not_enough(c.label)) << c.label << " got " << test::error_text(r);
  }
}

TEST(AttributesUniqueId, PartyLeader) {
  const auto d = decoder_for({868, 30, 7});
  // System id 0: no id at all, only the 8 bits read.
  BitWriter none;
  // For this kind system id 0 means no leader, unlike the split-screen number that a plain unique
  // id reads after it. The set bits that follow must stay unread.
  none.u8(0).u32(0xFFFFFFFF);
  const auto a = decode_with(AttributeKind::PartyLeader, none, d);
  ASSERT_TRUE(a.result);
  EXPECT_TRUE(*a.result == AttributeValue(attr::PartyLeader{}));
  EXPECT_EQ(a.consumed, 8u);

  BitWriter steam;
  steam.unique_id(UniqueId{1, PlayerId::steam(5), 0}, 7);
  const auto b = decode_with(AttributeKind::PartyLeader, steam, d);
  ASSERT_TRUE(b.result);
  EXPECT_TRUE(*b.result == AttributeValue(attr::PartyLeader{Box<UniqueId>(UniqueId{1, PlayerId::steam(5), 0})}));

  BitWriter empty;
  const auto c = decode_with(AttributeKind::PartyLeader, empty, d);
  ASSERT_FALSE(c.result);
  // The missing first byte is reported under the kind's own label, where a plain unique id says
  // "System id".
  EXPECT_EQ(c.result.error(), not_enough("Party Leader"));

  BitWriter unknown;
  unknown.u8(3).u64(0);
  const auto e = decode_with(AttributeKind::PartyLeader, unknown, d);
  ASSERT_FALSE(e.result);
  EXPECT_EQ(e.result.error(), AttributeDecodeError::unrecognized_remote_id(3));
}

TEST(AttributesUniqueId, HonorDuelChallenge) {
  const auto d = decoder_for({868, 30, 10});
  const UniqueId challenger{1, PlayerId::steam(5), 0};
  const UniqueId defender{11, PlayerId::epic("x"), 1};
  BitWriter w;
  w.unique_id(challenger, 10).unique_id(defender, 10);
  const auto r = decode_with(AttributeKind::HonorDuelChallenge, w, d);
  ASSERT_TRUE(r.result);
  EXPECT_EQ(*attribute_as<HonorDuelChallenge>(*r.result), (HonorDuelChallenge{challenger, defender}));

  BitWriter cut;
  // The first id is complete and the second has 32 of its 64 bits, so the error names the item
  // inside the second id and not the challenge.
  cut.unique_id(challenger, 10).u8(4).u32(0);
  const auto c = decode_with(AttributeKind::HonorDuelChallenge, cut, d);
  ASSERT_FALSE(c.result);
  EXPECT_EQ(c.result.error(), not_enough("Xbox"));
}

// Uses EXPECT and an explicit return because the ASSERT macros need a function that returns void.
// After a failure the caller goes on with an empty reservation. expected_bits is the exact number
// of bits the decoder must consume.
Reservation decode_reservation_ok(const BitWriter& w, ReplayVersion version, std::uint64_t expected_bits) {
  const auto r = decode_with(AttributeKind::Reservation, w, decoder_for(version));
  EXPECT_TRUE(r.result) << test::error_text(r);
  if (!r.result) return {};
  EXPECT_EQ(r.consumed, expected_bits);
  return *attribute_as<Reservation>(*r.result);
}

TEST(AttributesReservation, NameAndUnknown3ByCase) {
  const ReplayVersion v12{868, 12, 0};
  const ReplayVersion v11{868, 11, 9};
  {
    // A platform id: the name is a text; unknown3 from (868, 12, 0).
    BitWriter w;
    // A 3-bit number, the id, the name, two flags and the 6-bit unknown3. The Steam id has the
    // same length under both versions' net numbers, so one stream serves both, and the older
    // version leaves the last 6 bits unread.
    w.bits(5, 3).unique_id(UniqueId{1, PlayerId::steam(9), 0}, 0).text("Ann").bit(true).bit(false).bits(33, 6);
    const auto r = decode_reservation_ok(w, v12, w.bit_count());
    EXPECT_EQ(r, (Reservation{5, UniqueId{1, PlayerId::steam(9), 0}, "Ann", true, false, 33}));
    const auto old = decode_reservation_ok(w, v11, w.bit_count() - 6);
    EXPECT_EQ(old.unknown3, std::nullopt);
  }
  {
    // Split-screen number 0: no name; the next bit is unknown1.
    BitWriter w;
    // 3 + 40 + 2 = 45 bits. A decoder that looked for a name here would take the flags as its
    // first character.
    w.bits(1, 3).unique_id(UniqueId{0, PlayerId::split_screen(0), 0}, 0).bit(true).bit(false);
    const auto r = decode_reservation_ok(w, v11, w.bit_count());
    EXPECT_EQ(r.name, std::nullopt);
    EXPECT_TRUE(r.unknown1);
    EXPECT_FALSE(r.unknown2);
  }
  {
    // Split-screen number not 0: 8-bit characters up to a 0 byte.
    BitWriter w;
    // The zero byte is consumed but not kept, and 0xE9 becomes two bytes of UTF-8.
    w.bits(1, 3).unique_id(UniqueId{0, PlayerId::split_screen(2), 1}, 0).bytes({'B', 'o', 0xE9, 0}).bit(true).bit(true);
    const auto r = decode_reservation_ok(w, v11, w.bit_count());
    EXPECT_EQ(r.name, "Bo\xC3\xA9");
    EXPECT_TRUE(r.unknown1 && r.unknown2);
  }
  {
    // No 0 byte: reading stops once the text holds 255 bytes.
    BitWriter w;
    // The flag follows the 255th character directly, so looking for a terminator would consume it.
    w.bits(1, 3).unique_id(UniqueId{0, PlayerId::split_screen(2), 1}, 0).fill('a', 255).bit(true).bit(false);
    const auto r = decode_reservation_ok(w, v11, w.bit_count());
    EXPECT_EQ(r.name, std::string(255, 'a'));
    EXPECT_TRUE(r.unknown1);
    // Two-byte characters: 127 of them hold 254 bytes, so a 128th is read.
    BitWriter wide;
    wide.bits(1, 3).unique_id(UniqueId{0, PlayerId::split_screen(2), 1}, 0).fill(0xE9, 128).bit(true).bit(false);
    const auto r2 = decode_reservation_ok(wide, v11, wide.bit_count());
    ASSERT_TRUE(r2.name);
    // The limit is tested against the decoded bytes before each character is read, so a two-byte
    // character can take the name one byte past 255.
    EXPECT_EQ(r2.name->size(), 256u);
    EXPECT_TRUE(r2.unknown1);
  }
}

TEST(AttributesReservation, Failures) {
  const auto d = decoder_for({868, 12, 0});
  // Writes what comes before the name: the 3-bit number and the id, laid out for net version 0 as
  // in the decoder's version.
  const auto head = [](BitWriter& w, const UniqueId& id) { w.bits(1, 3).unique_id(id, 0); };
  {
    BitWriter w;
    EXPECT_EQ(decode_with(AttributeKind::Reservation, w, d).result.error(), not_enough("Reservation"));
  }
  {
    BitWriter w;
    // A shortage inside the id keeps the id's own label; the reservation's label is for its own
    // fields.
    w.bits(1, 3).u8(1).u32(0);
    EXPECT_EQ(decode_with(AttributeKind::Reservation, w, d).result.error(), not_enough("Steam"));
  }
  {
    BitWriter w;
    head(w, UniqueId{0, PlayerId::split_screen(2), 0});
    // There is no zero byte, and after the two characters fewer than 8 padding bits remain, so the
    // name cannot be finished.
    w.bytes({'a', 'b'});
    EXPECT_EQ(decode_with(AttributeKind::Reservation, w, d).result.error(), not_enough("Reservation"));
  }
  {
    BitWriter w;
    head(w, UniqueId{1, PlayerId::steam(2), 0});
    w.text_length(5000);
    // A bad length in the name is passed on with its value, whereas a product list turns a failed
    // title into a shortage.
    EXPECT_EQ(decode_with(AttributeKind::Reservation, w, d).result.error(), AttributeDecodeError::too_big_string(5000));
  }
  {
    BitWriter w;
    head(w, UniqueId{1, PlayerId::steam(2), 0});
    // The number takes 3 bits, the id 80, the text 32 + 16 and the flags 2, which is 133.
    w.text("n").bit(true).bit(true).bits(0, 6);
    // unknown3 starts at bit 133; 17 bytes leave it 3 bits.
    ASSERT_EQ(w.bit_count(), 139u);
    // The byte limit is needed because 139 bits fill 18 bytes, and with all of them the
    // reservation would decode.
    const auto r = decode_with(AttributeKind::Reservation, w, d, 17);
    ASSERT_FALSE(r.result);
    EXPECT_EQ(r.result.error(), not_enough("Reservation"));
  }
}

}  // namespace
}  // namespace trovine
