/*
 * Compares the debug text of attribute values, ids, product values and header properties with
 * literal strings, so a changed field name, separator or number format fails a comparison. Values
 * are printed either by debug_string, which returns the text, or by debug_text into a TextSink,
 * whose write tells by its bool whether printing may go on. FailingSink uses that bool to cut the
 * output short at a chosen write. The last two tests check lookups instead: object names by index,
 * and the links between attribute kinds, their names and the variant indices.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "trovine/attribute_value.hpp"
#include "trovine/debug_text.hpp"
#include "trovine/header_property.hpp"

namespace trovine {
namespace {

// Several expected texts spell out the system_id 1 and local_id 0 set here, so changing either
// breaks them.
UniqueId steam_unique(std::uint64_t id) { return UniqueId{1, PlayerId::steam(id), 0}; }

// The expected text is the variant's name with its payload in parentheses. Tuple-like payloads
// list bare values, as in FlaggedByte(true, 7), while records repeat their own type name and label
// each field. An optional field prints as None or Some(...).
TEST(AttributeDebugText, PrintsVariantAndPayload) {
  RigidBody resting;
  resting.sleeping = true;
  resting.location = {0.0f, 0.0f, 92.75f};
  resting.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
  // Copied from resting, so the two bodies differ just in sleeping and linear_velocity, and the
  // pair shows None against Some(...) for the same field.
  RigidBody moving = resting;
  moving.sleeping = false;
  moving.linear_velocity = Vector3f{1.5f, -2.0f, 0.0f};

  PickupInfo pickups;
  // Setting the middle of the three slots shows that order is kept: a default entry, inactive with
  // actor 0, must print on either side of it.
  pickups.available_pickups[1] = {true, ActorId{-1}};

  // One list with nothing in it must print as [[]], which keeps it apart from a value with no
  // lists at all, printed as [].
  attr::LoadoutOnline one_empty_list;
  one_empty_list.lists.emplace_back();
  attr::LoadoutOnline products;
  // The object index has all 32 bits set and is expected as ObjectId(-1), so ids print as signed
  // numbers even when given as unsigned ones.
  products.lists.push_back({Product{true, 0xFFFFFFFFu, product::Certified{1, 2}},
                            Product{false, 5, product::Title{"x"}}, Product{false, 6, product::NoColor{}}});

  // The name and unknown3 are optional and print inside Some(...) once set; unknown1 and unknown2
  // keep their default of false.
  Reservation reservation;
  reservation.number = 3;
  reservation.unique_id = steam_unique(76561198000000000ull);
  reservation.name = "Ace";
  reservation.unknown3 = 9;

  struct Case {
    AttributeValue value;
    const char* text;
  };
  // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int before the
  // minus applies. Whole floats keep one decimal, so 1.0f gives 1.0, and quotes and newlines
  // inside strings come out escaped.
  const Case cases[] = {
      {attr::Boolean{false}, "Boolean(false)"},
      {attr::Byte{255}, "Byte(255)"},
      {attr::Int{-3}, "Int(-3)"},
      {attr::Int{-2147483647 - 1}, "Int(-2147483648)"},
      {attr::Int64{-1}, "Int64(-1)"},
      {attr::QWord{18446744073709551615ull}, "QWord(18446744073709551615)"},
      {attr::Float{0.5f}, "Float(0.5)"},
      {attr::FlaggedByte{true, 7}, "FlaggedByte(true, 7)"},
      {attr::GameMode{2, 3}, "GameMode(2, 3)"},
      {attr::Title{}, "Title(false, false, 0, 0, 0, 0, 0, false)"},
      {attr::String{""}, "String(\"\")"},
      {attr::String{"a \"q\"\n"}, R"(String("a \"q\"\n"))"},
      {attr::Location{{1.0f, 2.0f, 3.0f}}, "Location(Vector3f { x: 1.0, y: 2.0, z: 3.0 })"},
      {resting,
       "RigidBody(RigidBody { sleeping: true, location: Vector3f { x: 0.0, y: 0.0, z: 92.75 }, rotation: Quaternion { "
       "x: 0.0, y: 0.0, z: 0.0, w: 1.0 }, linear_velocity: None, angular_velocity: None })"},
      {moving,
       "RigidBody(RigidBody { sleeping: false, location: Vector3f { x: 0.0, y: 0.0, z: 92.75 }, rotation: Quaternion "
       "{ x: 0.0, y: 0.0, z: 0.0, w: 1.0 }, linear_velocity: Some(Vector3f { x: 1.5, y: -2.0, z: 0.0 }), "
       "angular_velocity: None })"},
      {Pickup{std::nullopt, true}, "Pickup(Pickup { instigator: None, picked_up: true })"},
      {PickupNew{ActorId{4}, 2}, "PickupNew(PickupNew { instigator: Some(ActorId(4)), picked_up: 2 })"},
      {Rotation{3, std::nullopt, std::nullopt}, "Rotation(Rotation { yaw: Some(3), pitch: None, roll: None })"},
      {Rotation{-128, 0, 127}, "Rotation(Rotation { yaw: Some(-128), pitch: Some(0), roll: Some(127) })"},
      {attr::PartyLeader{}, "PartyLeader(None)"},
      {attr::PartyLeader{Box<UniqueId>(steam_unique(9))},
       "PartyLeader(Some(UniqueId { system_id: 1, remote_id: Steam(9), local_id: 0 }))"},
      {Box<UniqueId>(UniqueId{6, PlayerId::epic("e"), 2}),
       "UniqueId(UniqueId { system_id: 6, remote_id: Epic(\"e\"), local_id: 2 })"},
      {Box<Reservation>(reservation),
       "Reservation(Reservation { number: 3, unique_id: UniqueId { system_id: 1, remote_id: Steam(76561198000000000), "
       "local_id: 0 }, name: Some(\"Ace\"), unknown1: false, unknown2: false, unknown3: Some(9) })"},
      {attr::LoadoutOnline{}, "LoadoutOnline([])"},
      {one_empty_list, "LoadoutOnline([[]])"},
      {products,
       "LoadoutOnline([[Product { unknown: true, object_ind: ObjectId(-1), value: Certified { stat: 1, value: 2 } }, "
       "Product { unknown: false, object_ind: ObjectId(5), value: Title(\"x\") }, Product { unknown: false, "
       "object_ind: ObjectId(6), value: NoColor }]])"},
      {pickups,
       "PickupInfo(PickupInfo { available_pickups: [ActiveActor { active: false, actor: ActorId(0) }, ActiveActor { "
       "active: true, actor: ActorId(-1) }, ActiveActor { active: false, actor: ActorId(0) }], items_are_preview: "
       "false })"},
      {Welded{true, ActorId{2}, {}, 1.0f, Rotation{}},
       "Welded(Welded { active: true, actor: ActorId(2), offset: Vector3f { x: 0.0, y: 0.0, z: 0.0 }, mass: 1.0, "
       "rotation: Rotation { yaw: None, pitch: None, roll: None } })"},
  };
  for (const Case& c : cases) EXPECT_EQ(debug_string(c.value), c.text);
}

// The form follows the payload: none gives the bare name, one value goes in parentheses, and
// Certified's two fields go in braces. The 4000000000 is above the signed 32-bit range and must
// stay positive, unlike an object id.
TEST(AttributeDebugText, ProductValueForms) {
  EXPECT_EQ(debug_string(ProductValue{product::NoColor{}}), "NoColor");
  EXPECT_EQ(debug_string(ProductValue{product::Absent{}}), "Absent");
  EXPECT_EQ(debug_string(ProductValue{product::NewPaint{12}}), "NewPaint(12)");
  EXPECT_EQ(debug_string(ProductValue{product::NewTeamEdition{4000000000u}}), "NewTeamEdition(4000000000)");
  EXPECT_EQ(debug_string(ProductValue{product::Title{"T"}}), "Title(\"T\")");
  EXPECT_EQ(debug_string(ProductValue{product::Certified{3, 100}}), "Certified { stat: 3, value: 100 }");
}

TEST(AttributeDebugText, UpdatedAttributeAndIds) {
  UpdatedAttribute u{ActorId{7}, StreamId{41}, ObjectId{302}, attr::Float{0.5f}};
  const char* text =
      "UpdatedAttribute { actor_id: ActorId(7), stream_id: StreamId(41), object_id: ObjectId(302), attribute: "
      "Float(0.5) }";
  EXPECT_EQ(debug_string(u), text);
  // The string starts non-empty to prove that the function appends to it and does not overwrite
  // it.
  std::string out = "prefix ";
  updated_attribute_debug_text(out, u);
  EXPECT_EQ(out, std::string("prefix ") + text);

  EXPECT_EQ(debug_string(ObjectId{42}), "ObjectId(42)");
  // plain_text gives the number alone, without the type name that debug_string wraps around it.
  EXPECT_EQ(plain_text(ObjectId{42}), "42");
  EXPECT_EQ(debug_string(ActorId{-1}), "ActorId(-1)");
  EXPECT_EQ(plain_text(StreamId{-5}), "-5");
  EXPECT_EQ(debug_string(std::optional<Vector3i>{}), "None");
  EXPECT_EQ(debug_string(std::optional<Vector3i>(Vector3i{1, -2, 3})), "Some(Vector3i { x: 1, y: -2, z: 3 })");

  const std::vector<std::uint8_t> no_bytes;
  EXPECT_EQ(debug_string(no_bytes), "[]");
  // The comparator type is a function pointer, so the function has to be passed in. A
  // default-constructed set would hold a null pointer and call it as soon as it compared two
  // elements.
  const std::set<PlayerId, bool (*)(const PlayerId&, const PlayerId&)> none(player_id_less);
  std::string set_text;
  StringSink sink(set_text);
  EXPECT_TRUE(debug_text_set(none.begin(), none.end(), sink));
  EXPECT_EQ(set_text, "{}");
  std::set<PlayerId, bool (*)(const PlayerId&, const PlayerId&)> two(player_id_less);
  // Steam goes in first but Epic is expected first: the order comes from player_id_less, not from
  // insertion.
  two.insert(PlayerId::steam(9));
  two.insert(PlayerId::epic("x"));
  EXPECT_EQ(debug_string(std::vector<PlayerId>(two.begin(), two.end())), "[Epic(\"x\"), Steam(9)]");
}

// The mask is eight asterisks for an empty, a short and a long password alike, so the text does
// not give away even the length.
TEST(AttributeDebugText, PasswordIsAlwaysMasked) {
  const std::string expected_tail = "game_name: \"Lobby\", password: \"********\", flag: true })";
  for (const char* password : {"", "hunter2", "a much longer secret password"}) {
    PrivateMatchSettings s{"mut", 1, 6, "Lobby", password, true};
    const std::string text = debug_string(AttributeValue(attr::PrivateMatch{Box<PrivateMatchSettings>(s)}));
    EXPECT_EQ(text,
              "PrivateMatch(PrivateMatchSettings { mutators: \"mut\", joinable_by: 1, max_players: 6, " + expected_tail);
    // An empty string is found at position 0 of any text, so the search below would fail for the
    // empty password.
    if (*password) {
      EXPECT_EQ(text.find(password), std::string::npos);
    }
  }
}

TEST(AttributeDebugText, EveryVariantPrintsItsNameAndPayload) {
  // Default-constructed values, boxed payloads with empty boxes included.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (([&] {
       // The fold runs this lambda once per index, each time with a value-initialized alternative
       // I. A failed ASSERT returns from this inner lambda alone, so the remaining variants are
       // still checked.
       AttributeValue v(std::in_place_index<I>);
       const std::string text = debug_string(v);
       const std::string name = attribute_variant_name(I);
       ASSERT_FALSE(name.empty()) << I;
       // Searching backwards from position 0 can match only there, which makes this a test for a
       // prefix.
       EXPECT_EQ(text.rfind(name + "(", 0), 0u) << text;
       EXPECT_EQ(text.back(), ')') << text;
     }()),
     ...);
  }(std::make_index_sequence<kAttributeVariantCount>{});
}

// Accepts a fixed number of writes, then fails every write and counts the ones
// attempted after the failure.
class FailingSink final : public TextSink {
 public:
  // The budget is the number of writes that succeed; with 0 the very first one fails.
  explicit FailingSink(std::size_t budget) : budget_(budget) {}
  bool write(std::string_view text) override {
    if (failed_) {
      ++after_failure;
      return false;
    }
    // The write that finds the budget used up is the failure itself and is not counted. Only calls
    // after it raise after_failure, so a printer that stops at once leaves the count at 0.
    if (budget_ == 0) {
      failed_ = true;
      return false;
    }
    --budget_;
    out.append(text);
    return true;
  }
  std::string out;
  std::size_t after_failure = 0;

 private:
  std::size_t budget_;
  bool failed_ = false;
};

TEST(DebugTextSink, StopsAtTheFirstFailedWrite) {
  Reservation r;
  // Nesting a record with a name and a byte list inside a boxed record puts write failures at
  // several depths of the printer.
  r.unique_id = UniqueId{2, PlayerId(Ps4Id{7, "Ace", {1, 2}}), 1};
  r.name = "n";
  const AttributeValue value(Box<Reservation>(std::move(r)));
  const std::string full = debug_string(value);

  bool completed = false;
  // Each round allows one more write than the last, so each write of this value gets its turn to
  // be the one that fails. If the text took 12 writes, budgets 0 to 11 would fail and 12 would
  // complete.
  for (std::size_t budget = 0; !completed; ++budget) {
    FailingSink sink(budget);
    completed = debug_text(value, sink);
    if (completed) {
      EXPECT_EQ(sink.out, full);
    } else {
      EXPECT_EQ(sink.after_failure, 0u) << "budget " << budget;
      // What was accepted before the failure must be the beginning of the full text, with nothing
      // skipped or reordered.
      EXPECT_EQ(full.rfind(sink.out, 0), 0u) << "budget " << budget;
    }
    // Ends the loop if debug_text never reports success, which would otherwise keep it running.
    ASSERT_LT(budget, 1000u);
  }
}

TEST(HeaderPropertyDebugText, ListsPairsAndVariantForms) {
  PropertyList inner = {{"a", prop::Bool{true}}};
  // Pairs print in list order as (name, value). The two Byte entries cover a present and an absent
  // value, and the second list inside Goals is empty to show that it still prints, as [].
  PropertyList list = {
      {"TeamSize", prop::Int{3}},
      {"Id", prop::Str{"AB\"C"}},
      {"MapName", prop::Name{"Park_P"}},
      {"RecordFPS", prop::Float{30.0f}},
      {"OnlineID", prop::QWord{18446744073709551615ull}},
      {"Platform", prop::Byte{"OnlinePlatform", "OnlinePlatform_Steam"}},
      {"Old", prop::Byte{"OnlinePlatform_Steam", std::nullopt}},
      {"Goals", prop::Array{{inner, {}}}},
      {"S", prop::Struct{"Vec", {}}},
  };
  EXPECT_EQ(debug_string(list),
            "[(\"TeamSize\", Int(3)), (\"Id\", Str(\"AB\\\"C\")), (\"MapName\", Name(\"Park_P\")), "
            "(\"RecordFPS\", Float(30.0)), (\"OnlineID\", QWord(18446744073709551615)), "
            "(\"Platform\", Byte { kind: \"OnlinePlatform\", value: Some(\"OnlinePlatform_Steam\") }), "
            "(\"Old\", Byte { kind: \"OnlinePlatform_Steam\", value: None }), "
            "(\"Goals\", Array([[(\"a\", Bool(true))], []])), (\"S\", Struct { name: \"Vec\", fields: [] })]");
  EXPECT_EQ(debug_string(std::vector<PropertyList>{inner, {}}), "[[(\"a\", Bool(true))], []]");
  EXPECT_EQ(debug_string(PropertyList{}), "[]");
}

// Valid indices run from 0 to size - 1. With two names, both 2 and -1 give the fixed text, and
// with no names even 0 does.
TEST(ObjectNameText, IndexInRangeOrOutOfBounds) {
  const std::vector<std::string> names = {"Core.Object", "TAGame.Ball_TA"};
  EXPECT_EQ(object_name_text(names, 0), "Core.Object");
  EXPECT_EQ(object_name_text(names, 1), "TAGame.Ball_TA");
  EXPECT_EQ(object_name_text(names, 2), "Out of bounds");
  EXPECT_EQ(object_name_text(names, -1), "Out of bounds");
  EXPECT_EQ(object_name_text({}, 0), "Out of bounds");
}

TEST(AttributeKinds, MapToVariantsAndRoundTrip) {
  // Kinds 22-31, where the kind and variant numbers part ways.
  const std::pair<AttributeKind, std::optional<std::size_t>> shifted[] = {
      {AttributeKind::Pickup, 23},      {AttributeKind::PickupNew, 24},
      {AttributeKind::PlayerHistoryKey, 22}, {AttributeKind::QWordString, 25},
      {AttributeKind::Welded, 26},      {AttributeKind::RigidBody, 29},
      {AttributeKind::Title, 27},       {AttributeKind::TeamPaint, 28},
      {AttributeKind::NotImplemented, std::nullopt}, {AttributeKind::String, 30},
      {AttributeKind::DemolishFx, 8},   {AttributeKind::DemolishExtended, 7},
      {AttributeKind::HonorDuelChallenge, 44},
  };
  for (const auto& [kind, variant] : shifted) EXPECT_EQ(attribute_kind_variant(kind), variant) << attribute_kind_name(kind);

  // Every kind but NotImplemented produces a distinct variant, and the variant's
  // name matches the kind's except for the renamed kinds.
  std::set<std::size_t> produced;
  // Kind numbers have no gaps: each n below the count must give a kind whose enum value is n
  // again, and its name must lead back to the same kind.
  for (int n = 0; n < kAttributeKindCount; ++n) {
    const auto kind = attribute_kind_from_number(n);
    ASSERT_TRUE(kind.has_value());
    EXPECT_EQ(static_cast<int>(*kind), n);
    const std::string name = attribute_kind_name(*kind);
    EXPECT_EQ(attribute_kind_from_name(name), kind) << name;
    const auto variant = attribute_kind_variant(*kind);
    if (!variant) {
      EXPECT_EQ(name, "NotImplemented");
      continue;
    }
    // insert reports false when the index is already in the set, which would mean that two kinds
    // share a variant.
    EXPECT_TRUE(produced.insert(*variant).second) << name;
    const std::string variant_name = attribute_variant_name(*variant);
    if (name != "QWordString" && name != "PrivateMatchSettings" && name != "RotationTag") {
      EXPECT_EQ(variant_name, name);
    }
  }
  // No index was inserted twice, so equal counts mean that no variant is left without a kind.
  EXPECT_EQ(produced.size(), kAttributeVariantCount);

  EXPECT_EQ(attribute_kind_name(AttributeKind::QWordString), std::string("QWordString"));
  EXPECT_EQ(attribute_kind_name(AttributeKind::RotationTag), std::string("RotationTag"));
  EXPECT_EQ(attribute_kind_from_number(-1), std::nullopt);
  EXPECT_EQ(attribute_kind_from_number(46), std::nullopt);
  // Rotation is a variant's name, while its kind is called RotationTag, so the kind lookup must
  // not accept it. The lookup is also case-sensitive, as the lowercase name below shows.
  EXPECT_EQ(attribute_kind_from_name("Rotation"), std::nullopt);
  EXPECT_EQ(attribute_kind_from_name("boolean"), std::nullopt);
  EXPECT_EQ(attribute_kind_from_name(""), std::nullopt);
}

}  // namespace
}  // namespace trovine
