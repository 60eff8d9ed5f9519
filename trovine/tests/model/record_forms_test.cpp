/*
 * Compares the debug text and the JSON of attribute values with literal expected strings, then
 * checks how text rendering behaves when its output refuses more data. Both tests read the same
 * constant table, so they can run in either order and a new row is picked up by both. The first
 * test also gathers the variant index of each row, which turns the table into a coverage check
 * over the whole variant. The second renders each row again and again into a sink with a growing
 * write allowance, until the rendering completes.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "trovine/attribute_value.hpp"
#include "trovine/debug_text.hpp"
#include "trovine/json.hpp"

// The debug text and JSON form of every attribute variant, each record with
// every field set to a value of its own, so that a field missing, renamed,
// moved or shown in the other form's way fails here.

namespace trovine {
namespace {

// One row of the table: a value and the exact text expected in each form. The strings point at
// literals, which live as long as the program, so a row owns only its value. The vector copies its
// rows out of an initializer list, so this struct, and with it AttributeValue, has to stay
// copyable.
struct RecordCase {
  // Set from a bare record, an attr wrapper or a Box around a record, whichever type the variant
  // holds for that case.
  AttributeValue value;
  // Fields stand in declaration order with their type names, and optionals show as Some(...) or
  // None. Long texts are split into adjacent raw literals that the compiler joins, so a space at a
  // split belongs to the text. Backslashes are literal characters here, and a text containing a
  // closing parenthesis directly followed by a quote would need a raw string delimiter of its own.
  const char* debug;
  // Object keys stand in alphabetical order, not declaration order: AppliedDamage declares id
  // first, yet damage_index leads here. An empty optional becomes null, an actor id becomes a bare
  // number, and 64-bit integers become strings while 32-bit ones stay numbers, as with QWord
  // against LogoData.
  const char* json;
};

// Builds the table on the first call and returns the same vector afterwards, so references to its
// rows stay valid for both tests. Row order carries no meaning, because coverage is judged by
// variant index and not by position.
const std::vector<RecordCase>& record_cases() {
  // Neighbouring fields of one type get different numbers so that a swap shows: Demolish uses 31
  // for the attacker and 32 for the victim. Some rows pin edge values. An object index of
  // 0xFFFFFFFF reads as -1 in the text but 4294967295 in JSON, the same 32 bits taken as signed
  // and unsigned. The Int64 row is -(2^53 + 1), which a double cannot hold exactly, so its JSON
  // string must keep the last digit. The PrivateMatch password must come out as eight asterisks in
  // both forms, although the input has seven characters.
  static const std::vector<RecordCase> cases = {
      {attr::Boolean{true},
       R"(Boolean(true))",
       R"({"Boolean":true})"},
      {attr::Byte{200},
       R"(Byte(200))",
       R"({"Byte":200})"},
      {AppliedDamage{7, {1.5f, -1.25f, 0.0f}, -3, 40},
       R"(AppliedDamage(AppliedDamage { id: 7, position: Vector3f { x: 1.5, y: -1.25, z: 0.0 }, damage_index: -3, )"
       R"(total_damage: 40 }))",
       R"({"AppliedDamage":{"damage_index":-3,"id":7,"position":{"x":1.5,"y":-1.25,"z":0.0},"total_damage":40}})"},
      {DamageState{5, true, ActorId{12}, {2.5f, 0.0f, -2.0f}, false, true},
       R"(DamageState(DamageState { tile_state: 5, damaged: true, offender: ActorId(12), )"
       R"(ball_position: Vector3f { x: 2.5, y: 0.0, z: -2.0 }, direct_hit: false, unknown1: true }))",
       R"({"DamageState":{"ball_position":{"x":2.5,"y":0.0,"z":-2.0},"damaged":true,"direct_hit":false,)"
       R"("offender":12,"tile_state":5,"unknown1":true}})"},
      {Box<CamSettings>(CamSettings{90, 100, -3.5f, 270, 0.5f, 4.25f, 1.5f, std::nullopt, 3.5f, 4.5f, true, false}),
       R"(CamSettings(CamSettings { fov: 90.0, height: 100.0, angle: -3.5, distance: 270.0, stiffness: 0.5, )"
       R"(swivel: 4.25, transition: Some(1.5), camera_accel_rate: None, camera_decel_rate: Some(3.5), )"
       R"(free_look_speed: Some(4.5), unconstrain_rotation: Some(true), free_look_smoothing: Some(false) }))",
       R"({"CamSettings":{"angle":-3.5,"camera_accel_rate":null,"camera_decel_rate":3.5,"distance":270.0,)"
       R"("fov":90.0,"free_look_smoothing":false,"free_look_speed":4.5,"height":100.0,"stiffness":0.5,)"
       R"("swivel":4.25,"transition":1.5,"unconstrain_rotation":true}})"},
      {ClubColors{true, 21, false, 22},
       R"(ClubColors(ClubColors { blue_flag: true, blue_color: 21, orange_flag: false, orange_color: 22 }))",
       R"({"ClubColors":{"blue_color":21,"blue_flag":true,"orange_color":22,"orange_flag":false}})"},
      {Box<Demolish>(Demolish{true, ActorId{31}, false, ActorId{32}, {1, 2, 3}, {4, 5, 6}}),
       R"(Demolish(Demolish { attacker_flag: true, attacker: ActorId(31), victim_flag: false, )"
       R"(victim: ActorId(32), attack_velocity: Vector3f { x: 1.0, y: 2.0, z: 3.0 }, )"
       R"(victim_velocity: Vector3f { x: 4.0, y: 5.0, z: 6.0 } }))",
       R"({"Demolish":{"attack_velocity":{"x":1.0,"y":2.0,"z":3.0},"attacker":31,"attacker_flag":true,"victim":32,)"
       R"("victim_flag":false,"victim_velocity":{"x":4.0,"y":5.0,"z":6.0}}})"},
      {Box<DemolishExtended>(DemolishExtended{{true, ActorId{41}}, {false, ActorId{42}}, true, {true, ActorId{43}},
                                              {false, ActorId{44}}, {true, ActorId{45}}, {1, 2, 3}, {4, 5, 6}}),
       R"(DemolishExtended(DemolishExtended { attacker_pri: ActiveActor { active: true, actor: ActorId(41) }, )"
       R"(self_demo: ActiveActor { active: false, actor: ActorId(42) }, self_demolish: true, )"
       R"(goal_explosion_owner: ActiveActor { active: true, actor: ActorId(43) }, )"
       R"(attacker: ActiveActor { active: false, actor: ActorId(44) }, victim: ActiveActor { active: true, )"
       R"(actor: ActorId(45) }, attacker_velocity: Vector3f { x: 1.0, y: 2.0, z: 3.0 }, )"
       R"(victim_velocity: Vector3f { x: 4.0, y: 5.0, z: 6.0 } }))",
       R"({"DemolishExtended":{"attacker":{"active":false,"actor":44},"attacker_pri":{"active":true,"actor":41},)"
       R"("attacker_velocity":{"x":1.0,"y":2.0,"z":3.0},"goal_explosion_owner":{"active":true,"actor":43},)"
       R"("self_demo":{"active":false,"actor":42},"self_demolish":true,"victim":{"active":true,"actor":45},)"
       R"("victim_velocity":{"x":4.0,"y":5.0,"z":6.0}}})"},
      {Box<DemolishFx>(DemolishFx{true, -51, false, ActorId{52}, true, ActorId{53}, {1, 2, 3}, {4, 5, 6}}),
       R"(DemolishFx(DemolishFx { custom_demo_flag: true, custom_demo_id: -51, attacker_flag: false, )"
       R"(attacker: ActorId(52), victim_flag: true, victim: ActorId(53), attack_velocity: Vector3f { x: 1.0, )"
       R"(y: 2.0, z: 3.0 }, victim_velocity: Vector3f { x: 4.0, y: 5.0, z: 6.0 } }))",
       R"({"DemolishFx":{"attack_velocity":{"x":1.0,"y":2.0,"z":3.0},"attacker":52,"attacker_flag":false,)"
       R"("custom_demo_flag":true,"custom_demo_id":-51,"victim":53,"victim_flag":true,"victim_velocity":{"x":4.0,)"
       R"("y":5.0,"z":6.0}}})"},
      {attr::Enum{1023},
       R"(Enum(1023))",
       R"({"Enum":1023})"},
      {Explosion{true, ActorId{61}, {1, 2, 3}},
       R"(Explosion(Explosion { flag: true, actor: ActorId(61), location: Vector3f { x: 1.0, y: 2.0, z: 3.0 } }))",
       R"({"Explosion":{"actor":61,"flag":true,"location":{"x":1.0,"y":2.0,"z":3.0}}})"},
      {ExtendedExplosion{Explosion{false, ActorId{62}, {1, 2, 3}}, true, ActorId{63}},
       R"(ExtendedExplosion(ExtendedExplosion { explosion: Explosion { flag: false, actor: ActorId(62), )"
       R"(location: Vector3f { x: 1.0, y: 2.0, z: 3.0 } }, unknown1: true, secondary_actor: ActorId(63) }))",
       R"({"ExtendedExplosion":{"explosion":{"actor":62,"flag":false,"location":{"x":1.0,"y":2.0,"z":3.0}},)"
       R"("secondary_actor":63,"unknown1":true}})"},
      {attr::FlaggedByte{true, 71},
       R"(FlaggedByte(true, 71))",
       R"({"FlaggedByte":[true,71]})"},
      {ActiveActor{true, ActorId{-1}},
       R"(ActiveActor(ActiveActor { active: true, actor: ActorId(-1) }))",
       R"({"ActiveActor":{"active":true,"actor":-1}})"},
      {attr::Float{-0.25f},
       R"(Float(-0.25))",
       R"({"Float":-0.25})"},
      {attr::GameMode{8, 81},
       R"(GameMode(8, 81))",
       R"({"GameMode":[8,81]})"},
      {attr::Int{-2147483647 - 1},
       R"(Int(-2147483648))",
       R"({"Int":-2147483648})"},
      {attr::Int64{-9007199254740993ll},
       R"(Int64(-9007199254740993))",
       R"({"Int64":"-9007199254740993"})"},
      {Box<Loadout>(Loadout{1, 2, 3, 4, 5, 6, 7, 8, 9, std::nullopt, 11, 12, 13, 14}),
       R"(Loadout(Loadout { version: 1, body: 2, decal: 3, wheels: 4, rocket_trail: 5, antenna: 6, topper: 7, )"
       R"(unknown1: 8, unknown2: Some(9), engine_audio: None, trail: Some(11), goal_explosion: Some(12), )"
       R"(banner: Some(13), product_id: Some(14) }))",
       R"({"Loadout":{"antenna":6,"banner":13,"body":2,"decal":3,"engine_audio":null,"goal_explosion":12,)"
       R"("product_id":14,"rocket_trail":5,"topper":7,"trail":11,"unknown1":8,"unknown2":9,"version":1,)"
       R"("wheels":4}})"},
      {Box<TeamLoadout>(TeamLoadout{Loadout{1, 2, 3, 4, 5, 6, 7, 8, {}, 10, {}, {}, {}, {}},
                                    Loadout{11, 12, 13, 14, 15, 16, 17, 18, {}, {}, {}, {}, {}, 24}}),
       R"(TeamLoadout(TeamLoadout { blue: Loadout { version: 1, body: 2, decal: 3, wheels: 4, rocket_trail: 5, )"
       R"(antenna: 6, topper: 7, unknown1: 8, unknown2: None, engine_audio: Some(10), trail: None, )"
       R"(goal_explosion: None, banner: None, product_id: None }, orange: Loadout { version: 11, body: 12, )"
       R"(decal: 13, wheels: 14, rocket_trail: 15, antenna: 16, topper: 17, unknown1: 18, unknown2: None, )"
       R"(engine_audio: None, trail: None, goal_explosion: None, banner: None, product_id: Some(24) } }))",
       R"({"TeamLoadout":{"blue":{"antenna":6,"banner":null,"body":2,"decal":3,"engine_audio":10,)"
       R"("goal_explosion":null,"product_id":null,"rocket_trail":5,"topper":7,"trail":null,"unknown1":8,)"
       R"("unknown2":null,"version":1,"wheels":4},"orange":{"antenna":16,"banner":null,"body":12,"decal":13,)"
       R"("engine_audio":null,"goal_explosion":null,"product_id":24,"rocket_trail":15,"topper":17,"trail":null,)"
       R"("unknown1":18,"unknown2":null,"version":11,"wheels":14}}})"},
      {attr::Location{{1, -2, 3}},
       R"(Location(Vector3f { x: 1.0, y: -2.0, z: 3.0 }))",
       R"({"Location":{"x":1.0,"y":-2.0,"z":3.0}})"},
      {MusicStinger{true, 131, 132},
       R"(MusicStinger(MusicStinger { flag: true, cue: 131, trigger: 132 }))",
       R"({"MusicStinger":{"cue":131,"flag":true,"trigger":132}})"},
      {attr::PlayerHistoryKey{65535},
       R"(PlayerHistoryKey(65535))",
       R"({"PlayerHistoryKey":65535})"},
      {Pickup{ActorId{141}, true},
       R"(Pickup(Pickup { instigator: Some(ActorId(141)), picked_up: true }))",
       R"({"Pickup":{"instigator":141,"picked_up":true}})"},
      {PickupNew{std::nullopt, 152},
       R"(PickupNew(PickupNew { instigator: None, picked_up: 152 }))",
       R"({"PickupNew":{"instigator":null,"picked_up":152}})"},
      {attr::QWord{18446744073709551615ull},
       R"(QWord(18446744073709551615))",
       R"({"QWord":"18446744073709551615"})"},
      {Welded{true, ActorId{161}, {1, 2, 3}, 163.5f, Rotation{1, std::nullopt, -3}},
       R"(Welded(Welded { active: true, actor: ActorId(161), offset: Vector3f { x: 1.0, y: 2.0, z: 3.0 }, )"
       R"(mass: 163.5, rotation: Rotation { yaw: Some(1), pitch: None, roll: Some(-3) } }))",
       R"({"Welded":{"active":true,"actor":161,"mass":163.5,"offset":{"x":1.0,"y":2.0,"z":3.0},)"
       R"("rotation":{"pitch":null,"roll":-3,"yaw":1}}})"},
      {attr::Title{true, false, 171, 172, 173, 174, 175, true},
       R"(Title(true, false, 171, 172, 173, 174, 175, true))",
       R"({"Title":[true,false,171,172,173,174,175,true]})"},
      {TeamPaint{1, 181, 182, 183, 184},
       R"(TeamPaint(TeamPaint { team: 1, primary_color: 181, accent_color: 182, primary_finish: 183, )"
       R"(accent_finish: 184 }))",
       R"({"TeamPaint":{"accent_color":182,"accent_finish":184,"primary_color":181,"primary_finish":183,"team":1}})"},
      {RigidBody{true, {1, 2, 3}, Quaternion{0.25f, -0.5f, 0.75f, -1.0f}, std::nullopt, Vector3f{4, 5, 6}},
       R"(RigidBody(RigidBody { sleeping: true, location: Vector3f { x: 1.0, y: 2.0, z: 3.0 }, )"
       R"(rotation: Quaternion { x: 0.25, y: -0.5, z: 0.75, w: -1.0 }, linear_velocity: None, )"
       R"(angular_velocity: Some(Vector3f { x: 4.0, y: 5.0, z: 6.0 }) }))",
       R"({"RigidBody":{"angular_velocity":{"x":4.0,"y":5.0,"z":6.0},"linear_velocity":null,"location":{"x":1.0,)"
       R"("y":2.0,"z":3.0},"rotation":{"w":-1.0,"x":0.25,"y":-0.5,"z":0.75},"sleeping":true}})"},
      {attr::String{"s \"q\""},
       R"(String("s \"q\""))",
       R"({"String":"s \"q\""})"},
      {Box<UniqueId>(UniqueId{2, PlayerId(Ps4Id{77, "P", {1, 2}}), 1}),
       R"(UniqueId(UniqueId { system_id: 2, remote_id: PlayStation(Ps4Id { online_id: 77, name: "P", )"
       R"(unknown1: [1, 2] }), local_id: 1 }))",
       R"({"UniqueId":{"local_id":1,"remote_id":{"PlayStation":{"name":"P","online_id":"77","unknown1":[1,2]}},)"
       R"("system_id":2}})"},
      {Box<Reservation>(Reservation{191, UniqueId{4, PlayerId(SwitchId{88, {9}}), 2}, "Ace", true, false, 192}),
       R"(Reservation(Reservation { number: 191, unique_id: UniqueId { system_id: 4, )"
       R"(remote_id: Switch(SwitchId { online_id: 88, unknown1: [9] }), local_id: 2 }, name: Some("Ace"), )"
       R"(unknown1: true, unknown2: false, unknown3: Some(192) }))",
       R"({"Reservation":{"name":"Ace","number":191,"unique_id":{"local_id":2,)"
       R"("remote_id":{"Switch":{"online_id":"88","unknown1":[9]}},"system_id":4},"unknown1":true,)"
       R"("unknown2":false,"unknown3":192}})"},
      {attr::PartyLeader{Box<UniqueId>(UniqueId{3, PlayerId(PsyNetId{5, {}}), 0})},
       R"(PartyLeader(Some(UniqueId { system_id: 3, remote_id: PsyNet(PsyNetId { online_id: 5, unknown1: [] }), )"
       R"(local_id: 0 })))",
       R"({"PartyLeader":{"local_id":0,"remote_id":{"PsyNet":{"online_id":"5","unknown1":[]}},"system_id":3}})"},
      {attr::PrivateMatch{Box<PrivateMatchSettings>(PrivateMatchSettings{"mut", 201, 202, "Lobby", "hunter2", true})},
       R"(PrivateMatch(PrivateMatchSettings { mutators: "mut", joinable_by: 201, max_players: 202, )"
       R"(game_name: "Lobby", password: "********", flag: true }))",
       R"({"PrivateMatch":{"flag":true,"game_name":"Lobby","joinable_by":201,"max_players":202,"mutators":"mut",)"
       R"("password":"********"}})"},
      {attr::LoadoutOnline{{{Product{true, 0xFFFFFFFFu, product::OldColor{3}}, Product{false, 4, product::Absent{}}},
                            {Product{true, 6, product::SpecialEdition{7}},
                             Product{false, 8, product::Certified{9, 10}}}}},
       R"(LoadoutOnline([[Product { unknown: true, object_ind: ObjectId(-1), value: OldColor(3) }, )"
       R"(Product { unknown: false, object_ind: ObjectId(4), value: Absent }], [Product { unknown: true, )"
       R"(object_ind: ObjectId(6), value: SpecialEdition(7) }, Product { unknown: false, object_ind: ObjectId(8), )"
       R"(value: Certified { stat: 9, value: 10 } }]]))",
       R"({"LoadoutOnline":[[{"object_ind":4294967295,"unknown":true,"value":{"OldColor":3}},{"object_ind":4,)"
       R"("unknown":false,"value":"Absent"}],[{"object_ind":6,"unknown":true,"value":{"SpecialEdition":7}},)"
       R"({"object_ind":8,"unknown":false,"value":{"Certified":{"stat":9,"value":10}}}]]})"},
      {LoadoutsOnline{{{Product{true, 1, product::NoColor{}}}}, {{}, {Product{false, 2, product::Title{"T"}}}}, true,
                      false},
       R"(LoadoutsOnline(LoadoutsOnline { blue: [[Product { unknown: true, object_ind: ObjectId(1), )"
       R"(value: NoColor }]], orange: [[], [Product { unknown: false, object_ind: ObjectId(2), )"
       R"(value: Title("T") }]], unknown1: true, unknown2: false }))",
       R"({"LoadoutsOnline":{"blue":[[{"object_ind":1,"unknown":true,"value":"NoColor"}]],"orange":[[],)"
       R"([{"object_ind":2,"unknown":false,"value":{"Title":"T"}}]],"unknown1":true,"unknown2":false}})"},
      {StatEvent{true, -211},
       R"(StatEvent(StatEvent { unknown1: true, object_id: -211 }))",
       R"({"StatEvent":{"object_id":-211,"unknown1":true}})"},
      {Rotation{-128, 0, 127},
       R"(Rotation(Rotation { yaw: Some(-128), pitch: Some(0), roll: Some(127) }))",
       R"({"Rotation":{"pitch":0,"roll":127,"yaw":-128}})"},
      {RepStatTitle{true, "Title", false, 221, 222},
       R"(RepStatTitle(RepStatTitle { unknown: true, name: "Title", unknown2: false, index: 221, value: 222 }))",
       R"({"RepStatTitle":{"index":221,"name":"Title","unknown":true,"unknown2":false,"value":222}})"},
      {PickupInfo{{ActiveActor{true, ActorId{231}}, ActiveActor{false, ActorId{232}}, ActiveActor{true, ActorId{233}}},
                  true},
       R"(PickupInfo(PickupInfo { available_pickups: [ActiveActor { active: true, actor: ActorId(231) }, )"
       R"(ActiveActor { active: false, actor: ActorId(232) }, ActiveActor { active: true, actor: ActorId(233) }], )"
       R"(items_are_preview: true }))",
       R"({"PickupInfo":{"available_pickups":[{"active":true,"actor":231},{"active":false,"actor":232},)"
       R"({"active":true,"actor":233}],"items_are_preview":true}})"},
      {Impulse{-241, 242.5f},
       R"(Impulse(Impulse { compressed_rotation: -241, speed: 242.5 }))",
       R"({"Impulse":{"compressed_rotation":-241,"speed":242.5}})"},
      {ReplicatedBoost{251, 252, 253, 254},
       R"(ReplicatedBoost(ReplicatedBoost { grant_count: 251, boost_amount: 252, unused1: 253, unused2: 254 }))",
       R"({"ReplicatedBoost":{"boost_amount":252,"grant_count":251,"unused1":253,"unused2":254}})"},
      {LogoData{4000000000u, true},
       R"(LogoData(LogoData { logo_id: 4000000000, swap_colors: true }))",
       R"({"LogoData":{"logo_id":4000000000,"swap_colors":true}})"},
      {Box<HonorDuelChallenge>(HonorDuelChallenge{UniqueId{1, PlayerId::steam(76561198000000001ull), 0},
                                                  UniqueId{6, PlayerId::epic("e"), 3}}),
       R"(HonorDuelChallenge(HonorDuelChallenge { challenger: UniqueId { system_id: 1, )"
       R"(remote_id: Steam(76561198000000001), local_id: 0 }, defender: UniqueId { system_id: 6, )"
       R"(remote_id: Epic("e"), local_id: 3 } }))",
       R"({"HonorDuelChallenge":{"challenger":{"local_id":0,"remote_id":{"Steam":"76561198000000001"},)"
       R"("system_id":1},"defender":{"local_id":3,"remote_id":{"Epic":"e"},"system_id":6}}})"},
  };
  return cases;
}

// Uses EXPECT checks throughout, so one wrong row does not hide the others and a single run lists
// each mismatch.
TEST(RecordForms, EveryVariantInBothForms) {
  // Variant indexes seen so far. A set lets a variant have several rows without upsetting the
  // coverage check, which has to wait until the loop over the rows has filled it.
  std::set<std::size_t> variants;
  for (const RecordCase& c : record_cases()) {
    variants.insert(c.value.index());
    EXPECT_EQ(debug_string(c.value), c.debug);
    // The debug text is added to the failure message to name the row, since a JSON mismatch alone
    // may not make clear which value was being rendered.
    EXPECT_EQ(attribute_value_to_json(c.value).dump(), c.json) << c.debug;
  }
  // A new variant needs its line in the table.
  for (std::size_t i = 0; i < kAttributeVariantCount; ++i) {
    // Walks the variant's indexes rather than comparing counts, so the message names the exact
    // variant without a row. If the Byte row were removed, for instance, its index would be absent
    // from the set and this line would fail for that index alone.
    EXPECT_TRUE(variants.contains(i)) << "no case for " << attribute_variant_name(i);
  }
}

// Takes a fixed number of writes, then fails every write and counts those
// attempted after the first failure.
class BudgetSink final : public TextSink {
 public:
  // A budget of 0 is valid and makes the very first write fail.
  explicit BudgetSink(std::size_t budget) : budget_(budget) {}
  // Accepts a piece whole or refuses it whole, so the collected text always ends at a boundary
  // between writes. Returning false is the signal the renderer has to pass up to its caller.
  bool write(std::string_view text) override {
    // Tested before the decrement because the budget is unsigned: taking one from 0 would wrap to
    // a huge value and the sink would never fail again.
    if (budget_ == 0) {
      // Reads the flag before the next line sets it, so the first refusal counts as 0 and each
      // later one as 1. With a budget of 1 and three writes, the first is stored, the second is
      // refused and leaves the count at 0, and the third raises it to 1.
      writes_after_failure += failed_ ? 1 : 0;
      failed_ = true;
      return false;
    }
    // The budget counts calls, not bytes: a long field name and a single bracket each cost one,
    // and so would an empty piece.
    --budget_;
    // Copies the characters, so the caller's buffer may change or go away once the write returns.
    text_.append(text);
    return true;
  }
  // Holds just the accepted pieces, in the order they were written.
  const std::string& text() const { return text_; }
  // Stays 0 as long as the renderer stops at its first refused write; anything higher means it
  // carried on after being told to stop.
  std::size_t writes_after_failure = 0;

 private:
  std::size_t budget_;
  // Separates the first refusal, which is expected, from later ones, which are counted.
  bool failed_ = false;
  std::string text_;
};

// Makes the rendering fail at each of its writes in turn. A value that takes three writes is
// rendered with budgets 0, 1 and 2, which stop it after none, one and two pieces, and then with 3,
// which lets it finish. Every nested record and list is thereby interrupted at each of its own
// writes too.
TEST(RecordForms, DebugTextStopsAtTheFirstFailedWrite) {
  for (const RecordCase& c : record_cases()) {
    const std::string full = c.debug;
    // Has no end condition: the loop is left by the break once a rendering succeeds, or by a
    // failed ASSERT, which returns from the whole test and skips the remaining rows.
    for (std::size_t budget = 0;; ++budget) {
      // A new sink for each round, because the text, the flag and the count must not carry over
      // from the previous budget.
      BudgetSink sink(budget);
      if (debug_text(c.value, sink)) {
        // Success must come with the complete text. A renderer that ignored a refused write and
        // still returned true would be caught here, since the refused piece would be missing.
        EXPECT_EQ(sink.text(), full);
        break;
      }
      // Checked only after a reported failure, where the sink has refused at least one write if
      // the renderer reports truthfully.
      ASSERT_EQ(sink.writes_after_failure, 0u) << full << " budget " << budget;
      // What got through before the failure must be the beginning of the full text, with nothing
      // skipped or reordered. At budget 0 the text is empty and this holds trivially.
      ASSERT_TRUE(full.starts_with(sink.text())) << full << " budget " << budget;
      // Bounds the loop, which would otherwise run forever if rendering never succeeded. When each
      // write carries at least one character, a text of n characters needs at most n writes, so
      // budget n has to succeed. Byte(200) has 9 characters: budgets up to 8 may fail, but a
      // failure at 9 ends the test.
      ASSERT_LT(budget, full.size()) << full;
    }
  }
}

}  // namespace
}  // namespace trovine
