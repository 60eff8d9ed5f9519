/*
 * Converts header properties, player ids, attribute values, frames and a whole replay to Json and
 * compares the dumped text with literals. The dump puts object keys in alphabetical order, so the
 * expected strings do not follow the field order of the C++ types. Two rules recur throughout:
 * 64-bit integers become decimal strings, and floats that are not finite become null. The last
 * test calls the scalar helpers for these rules directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "trovine/debug_text.hpp"
#include "trovine/json.hpp"

namespace trovine {
namespace {

// A JSON object holds one value per key, so of the two Goals entries the 2 replaces the 1. The
// debug text of a property list, by contrast, is a list of pairs.
TEST(PropertyListJson, SortedKeysAndTheLaterOfRepeatedKeys) {
  PropertyList list = {
      {"TeamSize", prop::Int{3}},
      {"Id", prop::Str{"ABC"}},
      {"Goals", prop::Int{1}},
      {"Goals", prop::Int{2}},
  };
  const Json j = property_list_to_json(list);
  EXPECT_EQ(j.dump(), R"({"Goals":2,"Id":"ABC","TeamSize":3})");
}

// Untagged means that the value appears without its type, so a Name and a Str both become plain
// strings and cannot be told apart afterwards. Byte and Struct become objects because they carry
// two parts each.
TEST(HeaderPropertyJson, UntaggedForms) {
  const float nan = std::nanf("");
  PropertyList inner = {{"Name", prop::Str{"Ace"}}, {"Score", prop::Int{-5}}};
  struct Case {
    HeaderProperty property;
    const char* json;
  };
  // 0.1f is widened to double before printing, which exposes the digits of the nearest float,
  // 0.10000000149011612. JSON has no NaN, hence null.
  const Case cases[] = {
      {prop::Bool{true}, "true"},
      {prop::Int{-7}, "-7"},
      {prop::Float{0.1f}, "0.10000000149011612"},
      {prop::Float{nan}, "null"},
      {prop::Name{"Park_P"}, R"("Park_P")"},
      {prop::Str{"x"}, R"("x")"},
      {prop::QWord{9007199254740993ull}, R"("9007199254740993")"},  // above 2^53: every digit kept
      {prop::Byte{"OnlinePlatform", "OnlinePlatform_Steam"}, R"({"kind":"OnlinePlatform","value":"OnlinePlatform_Steam"})"},
      {prop::Byte{"OnlinePlatform_PS4", std::nullopt}, R"({"kind":"OnlinePlatform_PS4","value":null})"},
      {prop::Array{{inner, {}}}, R"([{"Name":"Ace","Score":-5},{}])"},
      {prop::Struct{"Vec", inner}, R"({"fields":{"Name":"Ace","Score":-5},"name":"Vec"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(header_property_to_json(c.property).dump(), c.json) << c.json;
}

TEST(PlayerIdJson, ExternallyTaggedWith64BitIdsAsText) {
  struct Case {
    PlayerId id;
    const char* json;
  };
  // Each id is an object whose single key names the platform. The split-screen id has 32 bits and
  // stays a number even at its maximum, 4294967295, while the 64-bit ids are quoted even when
  // small, as with 0 for QQ.
  const Case cases[] = {
      {PlayerId(Ps4Id{7, "Ace", {1, 0}}), R"({"PlayStation":{"name":"Ace","online_id":"7","unknown1":[1,0]}})"},
      {PlayerId(PsyNetId{18446744073709551615ull, {}}), R"({"PsyNet":{"online_id":"18446744073709551615","unknown1":[]}})"},
      {PlayerId::split_screen(4294967295u), R"({"SplitScreen":4294967295})"},
      {PlayerId::steam(76561198000000001ull), R"({"Steam":"76561198000000001"})"},
      {PlayerId(SwitchId{3, {255}}), R"({"Switch":{"online_id":"3","unknown1":[255]}})"},
      {PlayerId::xbox(9007199254740993ull), R"({"Xbox":"9007199254740993"})"},
      {PlayerId::qq(0), R"({"QQ":"0"})"},
      {PlayerId::epic("e\"1"), R"({"Epic":"e\"1"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(player_id_to_json(c.id).dump(), c.json) << c.json;
  EXPECT_EQ(unique_id_to_json(UniqueId{1, PlayerId::steam(5), 2}).dump(),
            R"({"local_id":2,"remote_id":{"Steam":"5"},"system_id":1})");
}

// The single key is the variant's name. Under it a lone value stands bare, a tuple-like payload
// becomes an array such as [true,7], and a record becomes an object.
TEST(AttributeValueJson, TaggedUnionForms) {
  RigidBody body;
  body.location = {1.0f, 2.0f, 3.0f};
  body.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
  // Only x is infinite, so only x may turn into null; the vector itself and its zero components
  // stay.
  body.linear_velocity = Vector3f{std::numeric_limits<float>::infinity(), 0.0f, 0.0f};
  attr::LoadoutOnline loadout;
  // The object index 4000000000 must stay positive here, although the debug text prints ids as
  // signed. NoColor has no payload and becomes a plain string, while the other product values
  // become objects with one key.
  loadout.lists.push_back({Product{true, 4000000000u, product::Certified{1, 2}}, Product{false, 5, product::NoColor{}},
                           Product{false, 6, product::OldColor{7}}, Product{false, 8, product::Title{"T"}}});
  // A NaN transition comes out as null, just like the optional fields left unset, so the JSON does
  // not tell the two apart.
  CamSettings cam;
  cam.transition = std::nanf("");
  cam.free_look_smoothing = true;

  struct Case {
    AttributeValue value;
    const char* json;
  };
  const Case cases[] = {
      {attr::Boolean{true}, R"({"Boolean":true})"},
      {attr::Byte{255}, R"({"Byte":255})"},
      {attr::Enum{513}, R"({"Enum":513})"},
      {attr::Int{-3}, R"({"Int":-3})"},
      {attr::Int64{-9007199254740993ll}, R"({"Int64":"-9007199254740993"})"},
      {attr::QWord{18446744073709551615ull}, R"({"QWord":"18446744073709551615"})"},
      {attr::Float{std::nanf("")}, R"({"Float":null})"},
      {attr::Float{0.5f}, R"({"Float":0.5})"},
      {attr::String{"s"}, R"({"String":"s"})"},
      {attr::FlaggedByte{true, 7}, R"({"FlaggedByte":[true,7]})"},
      {attr::GameMode{2, 1}, R"({"GameMode":[2,1]})"},
      {attr::Title{true, false, 1, 2, 3, 4, 5, false}, R"({"Title":[true,false,1,2,3,4,5,false]})"},
      {attr::Location{{1.0f, -2.0f, 0.0f}}, R"({"Location":{"x":1.0,"y":-2.0,"z":0.0}})"},
      {Rotation{-1, std::nullopt, 3}, R"({"Rotation":{"pitch":null,"roll":3,"yaw":-1}})"},
      {attr::PartyLeader{}, R"({"PartyLeader":null})"},
      {attr::PartyLeader{Box<UniqueId>(UniqueId{1, PlayerId::steam(5), 0})},
       R"({"PartyLeader":{"local_id":0,"remote_id":{"Steam":"5"},"system_id":1}})"},
      {Pickup{std::nullopt, true}, R"({"Pickup":{"instigator":null,"picked_up":true}})"},
      {body,
       R"({"RigidBody":{"angular_velocity":null,"linear_velocity":{"x":null,"y":0.0,"z":0.0},)"
       R"("location":{"x":1.0,"y":2.0,"z":3.0},"rotation":{"w":1.0,"x":0.0,"y":0.0,"z":0.0},"sleeping":false}})"},
      {loadout,
       R"({"LoadoutOnline":[[{"object_ind":4000000000,"unknown":true,"value":{"Certified":{"stat":1,"value":2}}},)"
       R"({"object_ind":5,"unknown":false,"value":"NoColor"},{"object_ind":6,"unknown":false,"value":{"OldColor":7}},)"
       R"({"object_ind":8,"unknown":false,"value":{"Title":"T"}}]]})"},
      {Box<CamSettings>(cam),
       R"({"CamSettings":{"angle":0.0,"camera_accel_rate":null,"camera_decel_rate":null,"distance":0.0,"fov":0.0,)"
       R"("free_look_smoothing":true,"free_look_speed":null,"height":0.0,"stiffness":0.0,"swivel":0.0,)"
       R"("transition":null,"unconstrain_rotation":null}})"},
      {PickupInfo{}, R"({"PickupInfo":{"available_pickups":[{"active":false,"actor":0},{"active":false,"actor":0},)"
                     R"({"active":false,"actor":0}],"items_are_preview":false}})"},
  };
  // The expected text is added to the failure message to show which case of the table broke.
  for (const Case& c : cases) EXPECT_EQ(attribute_value_to_json(c.value).dump(), c.json) << c.json;
}

TEST(AttributeValueJson, EveryVariantHasOneKeyOfItsName) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (([&] {
       // Runs once per variant index on a default value, so boxed payloads are converted with
       // their boxes empty.
       const Json j = attribute_value_to_json(AttributeValue(std::in_place_index<I>));
       ASSERT_TRUE(j.is_object());
       // The key is read through begin() below, which needs at least one entry, so this check has
       // to stop the lambda first.
       ASSERT_EQ(j.size(), 1u);
       EXPECT_EQ(j.begin().key(), attribute_variant_name(I));
     }()),
     ...);
  }(std::make_index_sequence<kAttributeVariantCount>{});
}

// Masking has to hold in the JSON as well as in the debug text, since each is expected to hide the
// password on its own output path.
TEST(AttributeValueJson, PasswordIsMasked) {
  PrivateMatchSettings s{"m", 1, 6, "Lobby", "hunter2", false};
  const Json j = attribute_value_to_json(attr::PrivateMatch{Box<PrivateMatchSettings>(s)});
  EXPECT_EQ(j.dump(),
            R"({"PrivateMatch":{"flag":false,"game_name":"Lobby","joinable_by":1,"max_players":6,"mutators":"m",)"
            R"("password":"********"}})");
  // Ties the literal asterisks above to the shared constant: changing kPasswordMask alone makes
  // this test fail.
  EXPECT_EQ(j["PrivateMatch"]["password"], std::string(kPasswordMask));
}

TEST(FramesJson, FrameSpawnAndUpdateForms) {
  ReplayFrame frame;
  frame.time = 1.5f;
  frame.delta = 0.033f;
  ActorSpawn located;
  located.actor_id = ActorId{3};
  located.object_id = ObjectId{12};
  located.initial_trajectory.location = Vector3i{1, -2, 3};
  // A copy of located, so both spawns share object 12 and the location. They differ in the actor
  // id, the name id and the rotation, which shows the last two once as null and once with a value.
  ActorSpawn rotated = located;
  rotated.actor_id = ActorId{4};
  rotated.name_id = 7;
  rotated.initial_trajectory.rotation = Rotation{1, std::nullopt, std::nullopt};
  frame.new_actors = {located, rotated};
  frame.deleted_actors = {ActorId{1}, ActorId{2}};
  frame.updated_actors = {UpdatedAttribute{ActorId{3}, StreamId{41}, ObjectId{302}, attr::Int{5}}};

  FrameList list;
  list.frames = {frame, ReplayFrame{}};
  const Json j = frames_to_json(list);
  // The list also has an arena member, but frames must be the only key: storage details stay out
  // of the JSON.
  ASSERT_EQ(j.size(), 1u);
  ASSERT_EQ(j["frames"].size(), 2u);
  EXPECT_EQ(j["frames"][0].dump(),
            R"({"deleted_actors":[1,2],"delta":0.032999999821186066,)"
            R"("new_actors":[{"actor_id":3,"initial_trajectory":{"location":{"x":1,"y":-2,"z":3},"rotation":null},)"
            R"("name_id":null,"object_id":12},)"
            R"({"actor_id":4,"initial_trajectory":{"location":{"x":1,"y":-2,"z":3},)"
            R"("rotation":{"pitch":null,"roll":null,"yaw":1}},"name_id":7,"object_id":12}],)"
            R"("time":1.5,"updated_actors":[{"actor_id":3,"attribute":{"Int":5},"object_id":302,"stream_id":41}]})");
  // A default frame keeps all of its keys, with empty lists written as [] and not as null.
  EXPECT_EQ(j["frames"][1].dump(), R"({"deleted_actors":[],"delta":0.0,"new_actors":[],"time":0.0,"updated_actors":[]})");
}

// Starts with net_version and network_frames unset, the header-only form, and fills them in later
// on the same replay to compare the two.
TEST(ReplayJson, KeysAndHeaderOnlyForm) {
  ParsedReplay r;
  r.header_size = 100;
  r.header_crc = 4294967295u;
  r.major_version = 868;
  r.minor_version = 32;
  r.game_type = "TAGame.Replay_Soccar_TA";
  r.properties = {{"TeamSize", prop::Int{3}}, {"Id", prop::Str{"AB"}}};
  r.content_size = 50;
  r.levels = {"Park_P"};
  // The time is NaN to check that null handling reaches keyframes too; the 1 and 2 are the frame
  // and the position.
  r.keyframes = {KeyframeEntry{std::nanf(""), 1, 2}};
  r.debug_info = {DebugLogEntry{1, "u", "t"}};
  r.tick_marks = {TimelineMark{"Goal", 10}};
  r.packages = {"p"};
  r.objects = {"o"};
  r.names = {"n"};
  r.class_indices = {ClassIndexEntry{"TAGame.Car_TA", 5}};
  r.net_cache = {NetCacheEntry{1, 2, 3, {NetCacheProperty{4, 5}}}};

  const Json j = replay_to_json(r);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  // This is the full set of keys in alphabetical order, so adding, removing or renaming a replay
  // key requires a change here. Fields left unset, such as content_crc, are listed as well.
  const std::vector<std::string> expected = {"class_indices", "content_crc", "content_size", "debug_info",
                                             "game_type",     "header_crc",  "header_size",  "keyframes",
                                             "levels",        "major_version", "minor_version", "names",
                                             "net_cache",     "net_version", "network_frames", "objects",
                                             "packages",      "properties",  "tick_marks"};
  EXPECT_EQ(keys, expected);
  // Absent values keep their keys and hold null, so a reader finds the same set of keys in either
  // form.
  EXPECT_TRUE(j["net_version"].is_null());
  EXPECT_TRUE(j["network_frames"].is_null());
  EXPECT_EQ(j["header_crc"], 4294967295u);
  EXPECT_EQ(j["properties"].dump(), R"({"Id":"AB","TeamSize":3})");
  EXPECT_EQ(j["keyframes"].dump(), R"([{"frame":1,"position":2,"time":null}])");
  EXPECT_EQ(j["debug_info"].dump(), R"([{"frame":1,"text":"t","user":"u"}])");
  EXPECT_EQ(j["tick_marks"].dump(), R"([{"description":"Goal","frame":10}])");
  EXPECT_EQ(j["class_indices"].dump(), R"([{"class":"TAGame.Car_TA","index":5}])");
  EXPECT_EQ(j["net_cache"].dump(),
            R"([{"cache_id":3,"object_ind":1,"parent_id":2,"properties":[{"object_ind":4,"stream_id":5}]}])");

  r.net_version = 10;
  // An empty frame list is still a value and gives an object with an empty array, which keeps it
  // distinct from the null of a replay without frames.
  r.network_frames = FrameList{};
  const Json full = replay_to_json(r);
  EXPECT_EQ(full["net_version"], 10);
  EXPECT_EQ(full["network_frames"].dump(), R"({"frames":[]})");
}

TEST(ScalarJson, WideningAndDecimalText) {
  EXPECT_EQ(float_to_json(0.1f).dump(), "0.10000000149011612");
  // Negative zero keeps its sign through the conversion to double.
  EXPECT_EQ(float_to_json(-0.0f).dump(), "-0.0");
  EXPECT_TRUE(float_to_json(std::numeric_limits<float>::infinity()).is_null());
  EXPECT_EQ(u64_to_json(18446744073709551615ull), "18446744073709551615");
  // The minimum is built by subtraction because 9223372036854775808 does not fit a signed 64-bit
  // literal. It must come out in full, as text.
  EXPECT_EQ(i64_to_json(-9223372036854775807ll - 1), "-9223372036854775808");
}

}  // namespace
}  // namespace trovine
