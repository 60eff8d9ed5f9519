/*
 * Checks how loadouts and product lists are decoded from streams built bit by bit. Each test
 * writes values with a BitWriter, decodes them, and compares both the value and the number of bits
 * consumed, since a wrong field width would shift whatever comes next. The loadout tests go
 * through decode_with. The product tests call the list decoder directly through read_products, and
 * the last test repeats the work through the attribute kinds to see which label an error carries.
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

constexpr ReplayVersion kVersion{868, 32, 10};

// Gives each field its own number, so two fields read in the wrong order cannot compare equal.
// Fields the version does not have stay unset: version 11 adds unknown2, 16 the three audio and
// effect fields, 17 banner and 19 product_id.
Loadout loadout_of_version(std::uint8_t version) {
  Loadout l;
  l.version = version;
  l.body = 23;
  l.decal = 2;
  l.wheels = 3;
  l.rocket_trail = 4;
  l.antenna = 5;
  l.topper = 6;
  l.unknown1 = 7;
  if (version > 10) l.unknown2 = 8;
  if (version >= 16) {
    l.engine_audio = 9;
    l.trail = 10;
    l.goal_explosion = 11;
  }
  if (version >= 17) l.banner = 12;
  if (version >= 19) l.product_id = 13;
  return l;
}

TEST(AttributesLoadout, FieldsByLoadoutVersion) {
  // Sizes are one version byte plus 32 bits per field, so version 10 takes 8 + 7 * 32 = 232 bits.
  // Version 22 counts 16 fields although loadout_of_version sets only 13, so the last three words
  // are checked here by their size.
  struct Case {
    std::uint8_t version;
    std::uint64_t bits;  // the whole loadout
  } cases[] = {
      {10, 8 + 7 * 32}, {11, 8 + 8 * 32}, {16, 8 + 11 * 32}, {17, 8 + 12 * 32}, {19, 8 + 13 * 32}, {22, 8 + 16 * 32},
  };
  for (const auto& c : cases) {
    const Loadout expected = loadout_of_version(c.version);
    BitWriter w;
    // The two extra bits keep the data from ending with the loadout, so the consumed count shows
    // where reading stopped.
    w.loadout(expected).bits(0b11, 2);
    const auto r = decode_with(AttributeKind::Loadout, w, decoder_for(kVersion));
    ASSERT_TRUE(r.result) << int(c.version);
    EXPECT_EQ(*attribute_as<Loadout>(*r.result), expected) << int(c.version);
    EXPECT_EQ(r.consumed, c.bits) << int(c.version);
  }
  // The presence of each optional field, stated once in full.
  const Loadout v16 = loadout_of_version(16);
  EXPECT_TRUE(v16.engine_audio && !v16.banner && !v16.product_id);
}

TEST(AttributesLoadout, TeamLoadoutAndItsLabel) {
  BitWriter w;
  // The two loadouts differ in version, 65 bytes and then 29, so each must be read by its own
  // version byte.
  w.loadout(loadout_of_version(22)).loadout(loadout_of_version(10));
  const auto r = decode_with(AttributeKind::TeamLoadout, w, decoder_for(kVersion));
  ASSERT_TRUE(r.result);
  EXPECT_EQ(*attribute_as<TeamLoadout>(*r.result), (TeamLoadout{loadout_of_version(22), loadout_of_version(10)}));
  // The cuts fall before any data, inside the first loadout, just after the second one's version
  // byte (65 + 1), and inside the second one's fields. All of them must give the label of the
  // pair, not of the single loadout.
  for (std::size_t cut : {std::size_t{0}, std::size_t{30}, std::size_t{66}, std::size_t{90}}) {
    const auto c = decode_with(AttributeKind::TeamLoadout, w, decoder_for(kVersion), cut);
    ASSERT_FALSE(c.result) << cut;
    EXPECT_EQ(c.result.error(), not_enough("Team Loadout")) << cut;
  }
  // The same bytes read as a single loadout need 65 bytes, so 40 fall short and the label is that
  // of the single kind.
  const auto single = decode_with(AttributeKind::Loadout, w, decoder_for(kVersion), 40);
  EXPECT_EQ(single.result.error(), not_enough("Loadout"));
}

// Object indices of the six product classes in a made-up object list.
ProductValueDecoder products(ReplayVersion version) {
  ProductValueDecoder p;
  p.version = version;
  p.user_color = 10;
  p.painted = 11;
  p.special_edition = 12;
  p.team_edition = 13;
  p.title = 14;
  p.certified = 15;
  return p;
}

struct ProductResult {
  std::optional<ProductLists> lists;
  std::uint64_t consumed;
};

// Decodes only the lists, with no attribute kind around them, so a failure is just an empty
// optional without a label.
ProductResult read_products(const BitWriter& w, const ProductValueDecoder& p) {
  BitReader r(w.span());
  std::array<std::uint8_t, kAttributeScratchSize> scratch{};
  auto lists = decode_online_loadout(r, p, scratch);
  return {std::move(lists), r.bit_position()};
}

TEST(AttributesProducts, ValueByObjectAndVersion) {
  struct Case {
    const char* what;
    ReplayVersion version;
    std::uint32_t object;
    std::function<void(BitWriter&)> value_bits;
    ProductValue expected;
    std::uint64_t value_bit_count;
  };
  // Each pair lies on either side of a version limit. The 99 in old_paint shows that the middle
  // number decides before the last one is looked at.
  const ReplayVersion new_color{868, 23, 8};
  const ReplayVersion old_color{868, 23, 7};
  const ReplayVersion new_paint{868, 18, 0};
  const ReplayVersion old_paint{868, 17, 99};
  // In the bounded form three bits are read first, and a fourth only if adding 8 could still stay
  // below 14: 5 gives 5 + 8 = 13, while 6 would reach 14 and stands after three bits. Old and new
  // colours both take 32 bits when set, so only the expected type tells them apart.
  const Case cases[] = {
      {"colour from (868, 23, 8): 32 bits", new_color, 10, [](BitWriter& w) { w.u32(0xFFFFFFFF); },
       product::NewColor{0xFFFFFFFF}, 32},
      {"colour before: clear bit is no colour", old_color, 10, [](BitWriter& w) { w.bit(false); }, product::NoColor{}, 1},
      {"colour before: set bit and 31 bits", old_color, 10, [](BitWriter& w) { w.bit(true).bits(0x7FFFFFFF, 31); },
       product::OldColor{0x7FFFFFFF}, 32},
      {"paint from (868, 18, 0): 31 bits", new_paint, 11, [](BitWriter& w) { w.bits(12345, 31); },
       product::NewPaint{12345}, 31},
      {"paint before: bounded, 5 + 8", old_paint, 11, [](BitWriter& w) { w.bits(5, 3).bit(true); },
       product::OldPaint{13}, 4},
      {"paint before: bounded, 6 stands", old_paint, 11, [](BitWriter& w) { w.bits(6, 3); }, product::OldPaint{6}, 3},
      {"special edition: 31 bits", old_paint, 12, [](BitWriter& w) { w.bits(77, 31); }, product::SpecialEdition{77}, 31},
      {"team edition from (868, 18, 0)", new_paint, 13, [](BitWriter& w) { w.bits(5, 31); },
       product::NewTeamEdition{5}, 31},
      {"team edition before: bounded", old_paint, 13, [](BitWriter& w) { w.bits(2, 3).bit(false); },
       product::OldTeamEdition{2}, 4},
      {"title: a text", new_color, 14, [](BitWriter& w) { w.text("Wizard"); }, product::Title{"Wizard"}, 32 + 7 * 8},
      {"certified: 31 and 32 bits", new_color, 15, [](BitWriter& w) { w.bits(4, 31).u32(250); },
       product::Certified{4, 250}, 63},
      {"another object: absent, nothing read", new_color, 99, [](BitWriter&) {}, product::Absent{}, 0},
  };
  for (const auto& c : cases) {
    BitWriter w;
    // The header is two 8-bit counts, one flag bit and a 32-bit object index: 16 + 33 bits before
    // the value starts.
    w.u8(1).u8(1).bit(true).u32(c.object);
    c.value_bits(w);
    w.bits(0, 5);
    const auto r = read_products(w, products(c.version));
    ASSERT_TRUE(r.lists) << c.what;
    // The sizes are asserted because the lines below index the first product of the first list.
    ASSERT_EQ(r.lists->size(), 1u);
    ASSERT_EQ((*r.lists)[0].size(), 1u);
    EXPECT_EQ((*r.lists)[0][0], (Product{true, c.object, c.expected})) << c.what;
    EXPECT_EQ(r.consumed, 16 + 33 + c.value_bit_count) << c.what;
  }
}

// Equal indices (0 for classes a replay lacks): the first match in the order
// colour, paint, title, special edition, team edition, certified decides.
TEST(AttributesProducts, EqualIndicesTakeTheEarliestMatch) {
  // No index is set, so object 0 matches every class at once. Colour wins and takes the 32-bit
  // value 9.
  ProductValueDecoder lacking;
  lacking.version = {868, 30, 10};
  BitWriter w;
  w.u8(1).u8(1).bit(false).u32(0).u32(9);
  auto r = read_products(w, lacking);
  ASSERT_TRUE(r.lists);
  EXPECT_EQ((*r.lists)[0][0].value, ProductValue(product::NewColor{9}));

  ProductValueDecoder p = products({868, 30, 10});
  // Index 14 now means both classes. If special edition were compared first, 31 bits of the text's
  // length would be taken as its value.
  p.special_edition = p.title;  // title is compared before special edition
  BitWriter t;
  t.u8(1).u8(1).bit(false).u32(p.title).text("T");
  r = read_products(t, p);
  ASSERT_TRUE(r.lists);
  EXPECT_EQ((*r.lists)[0][0].value, ProductValue(product::Title{"T"}));
}

TEST(AttributesProducts, ListsOfLists) {
  const auto p = products({868, 30, 10});
  BitWriter w;
  w.u8(3);
  // Object 99 has no value bits, so the next product's flag follows its index directly.
  w.u8(2).bit(false).u32(99).bit(true).u32(12).bits(3, 31);
  w.u8(0);
  w.u8(1).bit(false).u32(15).bits(1, 31).u32(2);
  w.bit(true).bit(false);  // LoadoutsOnline's two flags when used for that kind
  const auto r = read_products(w, p);
  ASSERT_TRUE(r.lists);
  const ProductLists expected = {
      {Product{false, 99, product::Absent{}}, Product{true, 12, product::SpecialEdition{3}}},
      {},
      {Product{false, 15, product::Certified{1, 2}}},
  };
  EXPECT_EQ(*r.lists, expected);
  EXPECT_EQ(r.consumed, w.bit_count() - 2);
}

TEST(AttributesProducts, KindsAndTheirLabels) {
  AttributeDecoder d = decoder_for({868, 30, 10});
  // decoder_for fills in only the version of the product decoder; without these indices object 14
  // would not be read as a title.
  d.product_decoder = products(d.version);

  BitWriter one;
  one.u8(1).u8(1).bit(false).u32(14).text("Ace");
  const auto a = decode_with(AttributeKind::LoadoutOnline, one, d);
  ASSERT_TRUE(a.result);
  EXPECT_TRUE(*a.result == AttributeValue(attr::LoadoutOnline{{{Product{false, 14, product::Title{"Ace"}}}}}));

  // A failed title text fails the list with the kind's own label.
  BitWriter bad_title;
  bad_title.u8(1).u8(1).bit(false).u32(14).text_length(4000).fill(0, 8);
  EXPECT_EQ(decode_with(AttributeKind::LoadoutOnline, bad_title, d).result.error(), not_enough("Loadout Online"));
  BitWriter cut_inner;
  // The inner count promises two products but only one is written, and the padding of the last
  // byte is too short for another.
  cut_inner.u8(1).u8(2).bit(false).u32(99);
  EXPECT_EQ(decode_with(AttributeKind::LoadoutOnline, cut_inner, d).result.error(), not_enough("Loadout Online"));

  BitWriter both;
  both.u8(1).u8(1).bit(false).u32(99).u8(0).bit(true).bit(true);
  const auto b = decode_with(AttributeKind::LoadoutsOnline, both, d);
  ASSERT_TRUE(b.result);
  EXPECT_TRUE(*b.result == AttributeValue(LoadoutsOnline{{{Product{false, 99, product::Absent{}}}}, {}, true, true}));
  EXPECT_EQ(b.consumed, both.bit_count());
  // All three cuts fall in the first list: before its count, inside the product's index, and at
  // bit 48, one bit before that index ends.
  for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{6}}) {
    const auto c = decode_with(AttributeKind::LoadoutsOnline, both, d, cut);
    ASSERT_FALSE(c.result) << cut;
    EXPECT_EQ(c.result.error(), not_enough("Loadouts online")) << cut;
  }
  // Only the final flags missing.
  BitWriter no_flags;
  // Two empty lists fill exactly two bytes, so there are no padding bits that could be read as the
  // flags.
  no_flags.u8(0).u8(0);
  EXPECT_EQ(decode_with(AttributeKind::LoadoutsOnline, no_flags, d).result.error(), not_enough("Loadouts online"));
}

}  // namespace
}  // namespace trovine
