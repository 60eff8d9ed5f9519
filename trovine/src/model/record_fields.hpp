/*
 * Maps each record to its field names and values at compile time, through one visit_fields
 * overload per type and, for named records, a record_name overload. A text form supplies a
 * visitor, which receives the members with their static types and descends into nested records
 * itself. The name strings are part of the output: the JSON form uses them as keys, so changing
 * one changes the JSON. A member added to a record stays out of the forms until it is listed here.
 */
#pragma once
// The field lists of the replay model's records, written once for every text
// form (the debug text and the JSON form).
//
// visit_fields(record, visitor) presents each field to the visitor as
// visitor(name, value), in declaration order, and stops at the first call that
// returns false; it returns whether every call returned true.
// record_name(static_cast<const R*>(nullptr)), or name_of<R>(), is the name of
// a named record. Variant payloads (product::Certified, the tuple-like
// attribute payloads) have fields but no name of their own: they are shown
// under their variant's name.
//
// Two fields are not presented as stored:
//  - the private-match password comes as MaskedPassword, never as its text, so
//    that no form can show it;
//  - a product's object index comes as ProductObjectIndex: it is an object id
//    of the replay stored as an unsigned number, and each form chooses which
//    of the two it shows.

#include <concepts>
#include <cstdint>
#include <string_view>

#include "trovine/attribute_value.hpp"
#include "trovine/frames.hpp"
#include "trovine/header_property.hpp"
#include "trovine/player_id.hpp"
#include "trovine/replay.hpp"

namespace trovine::fields {

// Stands for the private-match password: every form shows the mask instead.
struct MaskedPassword {};

// A product's object index as stored.
struct ProductObjectIndex {
  // Wrapped in its own type so that a visitor can tell it from any other uint32_t by overload; the
  // JSON form has such an overload.
  std::uint32_t value = 0;
};

// ---- Player ids ---------------------------------------------------------------

constexpr std::string_view record_name(const Ps4Id*) { return "Ps4Id"; }
// The visitor is called as an lvalue even when a temporary is passed in, so state it keeps carries
// over from one field to the next.
template <class V>
bool visit_fields(const Ps4Id& r, V&& v) {
  // The && chain provides both the order and the early stop: if the call for online_id returns
  // false, name and unknown1 are not presented.
  return v("online_id", r.online_id) && v("name", r.name) && v("unknown1", r.unknown1);
}

// The pointer parameter only selects the overload. Callers pass null, so it must not be
// dereferenced.
constexpr std::string_view record_name(const PsyNetId*) { return "PsyNetId"; }
template <class V>
bool visit_fields(const PsyNetId& r, V&& v) {
  return v("online_id", r.online_id) && v("unknown1", r.unknown1);
}

constexpr std::string_view record_name(const SwitchId*) { return "SwitchId"; }
template <class V>
bool visit_fields(const SwitchId& r, V&& v) {
  return v("online_id", r.online_id) && v("unknown1", r.unknown1);
}

constexpr std::string_view record_name(const UniqueId*) { return "UniqueId"; }
// Each value is handed over whole; how remote_id is broken down is up to the visitor.
template <class V>
bool visit_fields(const UniqueId& r, V&& v) {
  return v("system_id", r.system_id) && v("remote_id", r.remote_id) && v("local_id", r.local_id);
}

// ---- Attribute records --------------------------------------------------------

constexpr std::string_view record_name(const Vector3f*) { return "Vector3f"; }
template <class V>
bool visit_fields(const Vector3f& r, V&& v) {
  return v("x", r.x) && v("y", r.y) && v("z", r.z);
}

constexpr std::string_view record_name(const Vector3i*) { return "Vector3i"; }
// The same three names as Vector3f, so a form that leaves out the record name, as JSON does,
// separates the two only by how the values are written.
template <class V>
bool visit_fields(const Vector3i& r, V&& v) {
  return v("x", r.x) && v("y", r.y) && v("z", r.z);
}

constexpr std::string_view record_name(const Quaternion*) { return "Quaternion"; }
// w comes last here and in any form that keeps this order, but a JSON object sorts its keys and so
// lists w first.
template <class V>
bool visit_fields(const Quaternion& r, V&& v) {
  return v("x", r.x) && v("y", r.y) && v("z", r.z) && v("w", r.w);
}

constexpr std::string_view record_name(const Rotation*) { return "Rotation"; }
// The order is yaw, pitch, roll, which a visitor working by position must expect; the sorted JSON
// object shows pitch, roll, yaw.
template <class V>
bool visit_fields(const Rotation& r, V&& v) {
  return v("yaw", r.yaw) && v("pitch", r.pitch) && v("roll", r.roll);
}

constexpr std::string_view record_name(const ActiveActor*) { return "ActiveActor"; }
// No condition ties the two fields: actor is presented even when active is false.
template <class V>
bool visit_fields(const ActiveActor& r, V&& v) {
  return v("active", r.active) && v("actor", r.actor);
}

constexpr std::string_view record_name(const AppliedDamage*) { return "AppliedDamage"; }
// A nested value such as position counts as one field, so the visitor gets four calls here however
// many numbers that value holds.
template <class V>
bool visit_fields(const AppliedDamage& r, V&& v) {
  return v("id", r.id) && v("position", r.position) && v("damage_index", r.damage_index) &&
         v("total_damage", r.total_damage);
}

constexpr std::string_view record_name(const DamageState*) { return "DamageState"; }
// Every field is presented whatever damaged says; the list leaves nothing out for an undamaged
// tile.
template <class V>
bool visit_fields(const DamageState& r, V&& v) {
  return v("tile_state", r.tile_state) && v("damaged", r.damaged) && v("offender", r.offender) &&
         v("ball_position", r.ball_position) && v("direct_hit", r.direct_hit) && v("unknown1", r.unknown1);
}

constexpr std::string_view record_name(const CamSettings*) { return "CamSettings"; }
// All twelve fields are presented on every visit. None is skipped for being empty: the visitor
// decides how to show that, and the JSON form writes an empty optional as null.
template <class V>
bool visit_fields(const CamSettings& r, V&& v) {
  return v("fov", r.fov) && v("height", r.height) && v("angle", r.angle) && v("distance", r.distance) &&
         v("stiffness", r.stiffness) && v("swivel", r.swivel) && v("transition", r.transition) &&
         v("camera_accel_rate", r.camera_accel_rate) && v("camera_decel_rate", r.camera_decel_rate) &&
         v("free_look_speed", r.free_look_speed) && v("unconstrain_rotation", r.unconstrain_rotation) &&
         v("free_look_smoothing", r.free_look_smoothing);
}

constexpr std::string_view record_name(const ClubColors*) { return "ClubColors"; }
// Each flag comes just before its color, and the color is presented whether or not the flag is
// set.
template <class V>
bool visit_fields(const ClubColors& r, V&& v) {
  return v("blue_flag", r.blue_flag) && v("blue_color", r.blue_color) && v("orange_flag", r.orange_flag) &&
         v("orange_color", r.orange_color);
}

constexpr std::string_view record_name(const Demolish*) { return "Demolish"; }
// The first velocity is called attack_velocity here and in DemolishFx, but attacker_velocity in
// DemolishExtended, so a reader of all three forms has to look for both names.
template <class V>
bool visit_fields(const Demolish& r, V&& v) {
  return v("attacker_flag", r.attacker_flag) && v("attacker", r.attacker) && v("victim_flag", r.victim_flag) &&
         v("victim", r.victim) && v("attack_velocity", r.attack_velocity) && v("victim_velocity", r.victim_velocity);
}

constexpr std::string_view record_name(const DemolishExtended*) { return "DemolishExtended"; }
// Has no attacker_flag or victim_flag, unlike Demolish and DemolishFx; code that reads those keys
// cannot treat the three records alike.
template <class V>
bool visit_fields(const DemolishExtended& r, V&& v) {
  return v("attacker_pri", r.attacker_pri) && v("self_demo", r.self_demo) && v("self_demolish", r.self_demolish) &&
         v("goal_explosion_owner", r.goal_explosion_owner) && v("attacker", r.attacker) && v("victim", r.victim) &&
         v("attacker_velocity", r.attacker_velocity) && v("victim_velocity", r.victim_velocity);
}

constexpr std::string_view record_name(const DemolishFx*) { return "DemolishFx"; }
// Two custom_demo fields, then the six fields of Demolish under the same names and in the same
// order. A rename in one list has to be repeated in the other to keep them parallel.
template <class V>
bool visit_fields(const DemolishFx& r, V&& v) {
  return v("custom_demo_flag", r.custom_demo_flag) && v("custom_demo_id", r.custom_demo_id) &&
         v("attacker_flag", r.attacker_flag) && v("attacker", r.attacker) && v("victim_flag", r.victim_flag) &&
         v("victim", r.victim) && v("attack_velocity", r.attack_velocity) && v("victim_velocity", r.victim_velocity);
}

constexpr std::string_view record_name(const Explosion*) { return "Explosion"; }
// location is presented even when flag is false.
template <class V>
bool visit_fields(const Explosion& r, V&& v) {
  return v("flag", r.flag) && v("actor", r.actor) && v("location", r.location);
}

constexpr std::string_view record_name(const ExtendedExplosion*) { return "ExtendedExplosion"; }
// explosion is passed as one value and not flattened, so its content shows one level down, under
// the key explosion, beside unknown1 and secondary_actor.
template <class V>
bool visit_fields(const ExtendedExplosion& r, V&& v) {
  return v("explosion", r.explosion) && v("unknown1", r.unknown1) && v("secondary_actor", r.secondary_actor);
}

constexpr std::string_view record_name(const Loadout*) { return "Loadout"; }
// The unknown1 and unknown2 keys are as much a part of the output as the named ones: giving either
// a better name changes the JSON for its readers.
template <class V>
bool visit_fields(const Loadout& r, V&& v) {
  return v("version", r.version) && v("body", r.body) && v("decal", r.decal) && v("wheels", r.wheels) &&
         v("rocket_trail", r.rocket_trail) && v("antenna", r.antenna) && v("topper", r.topper) &&
         v("unknown1", r.unknown1) && v("unknown2", r.unknown2) && v("engine_audio", r.engine_audio) &&
         v("trail", r.trail) && v("goal_explosion", r.goal_explosion) && v("banner", r.banner) &&
         v("product_id", r.product_id);
}

constexpr std::string_view record_name(const TeamLoadout*) { return "TeamLoadout"; }
// Both sides are presented under their own key and never merged, even when they are equal.
template <class V>
bool visit_fields(const TeamLoadout& r, V&& v) {
  return v("blue", r.blue) && v("orange", r.orange);
}

constexpr std::string_view record_name(const MusicStinger*) { return "MusicStinger"; }
// trigger is presented last, after cue, and neither depends on flag.
template <class V>
bool visit_fields(const MusicStinger& r, V&& v) {
  return v("flag", r.flag) && v("cue", r.cue) && v("trigger", r.trigger);
}

constexpr std::string_view record_name(const Pickup*) { return "Pickup"; }
template <class V>
bool visit_fields(const Pickup& r, V&& v) {
  return v("instigator", r.instigator) && v("picked_up", r.picked_up);
}

constexpr std::string_view record_name(const PickupNew*) { return "PickupNew"; }
// The field names equal those of Pickup. In JSON only the attribute's variant name around the
// object tells the two apart.
template <class V>
bool visit_fields(const PickupNew& r, V&& v) {
  return v("instigator", r.instigator) && v("picked_up", r.picked_up);
}

constexpr std::string_view record_name(const Welded*) { return "Welded"; }
// offset, mass and rotation are presented for an inactive weld as well.
template <class V>
bool visit_fields(const Welded& r, V&& v) {
  return v("active", r.active) && v("actor", r.actor) && v("offset", r.offset) && v("mass", r.mass) &&
         v("rotation", r.rotation);
}

constexpr std::string_view record_name(const TeamPaint*) { return "TeamPaint"; }
// team is a plain field among the others; the visitor is not told that the remaining four belong
// to it.
template <class V>
bool visit_fields(const TeamPaint& r, V&& v) {
  return v("team", r.team) && v("primary_color", r.primary_color) && v("accent_color", r.accent_color) &&
         v("primary_finish", r.primary_finish) && v("accent_finish", r.accent_finish);
}

constexpr std::string_view record_name(const RigidBody*) { return "RigidBody"; }
// The two velocities are presented whatever sleeping says, so a body at rest has the same keys as
// a moving one.
template <class V>
bool visit_fields(const RigidBody& r, V&& v) {
  return v("sleeping", r.sleeping) && v("location", r.location) && v("rotation", r.rotation) &&
         v("linear_velocity", r.linear_velocity) && v("angular_velocity", r.angular_velocity);
}

constexpr std::string_view record_name(const Reservation*) { return "Reservation"; }
// unique_id is handed over as a whole and name separately, so each keeps its own key in the JSON
// form.
template <class V>
bool visit_fields(const Reservation& r, V&& v) {
  return v("number", r.number) && v("unique_id", r.unique_id) && v("name", r.name) && v("unknown1", r.unknown1) &&
         v("unknown2", r.unknown2) && v("unknown3", r.unknown3);
}

constexpr std::string_view record_name(const PrivateMatchSettings*) { return "PrivateMatchSettings"; }
// The record's own password is not read here, so the mask appears for an empty password too and
// the output does not tell whether one was set. A visitor must accept MaskedPassword as a value
// type.
template <class V>
bool visit_fields(const PrivateMatchSettings& r, V&& v) {
  return v("mutators", r.mutators) && v("joinable_by", r.joinable_by) && v("max_players", r.max_players) &&
         v("game_name", r.game_name) && v("password", MaskedPassword{}) && v("flag", r.flag);
}

constexpr std::string_view record_name(const Product*) { return "Product"; }
// The ProductObjectIndex is a temporary that ends with the return expression, so a visitor must
// not keep a reference to it.
template <class V>
bool visit_fields(const Product& r, V&& v) {
  return v("unknown", r.unknown) && v("object_ind", ProductObjectIndex{r.object_ind}) && v("value", r.value);
}

constexpr std::string_view record_name(const LoadoutsOnline*) { return "LoadoutsOnline"; }
// blue and orange are passed whole; the two unknown fields belong to the record and not to either
// side.
template <class V>
bool visit_fields(const LoadoutsOnline& r, V&& v) {
  return v("blue", r.blue) && v("orange", r.orange) && v("unknown1", r.unknown1) && v("unknown2", r.unknown2);
}

constexpr std::string_view record_name(const StatEvent*) { return "StatEvent"; }
template <class V>
bool visit_fields(const StatEvent& r, V&& v) {
  return v("unknown1", r.unknown1) && v("object_id", r.object_id);
}

constexpr std::string_view record_name(const RepStatTitle*) { return "RepStatTitle"; }
// The first key is unknown, without a number, and the later one unknown2; there is no unknown1 to
// look for.
template <class V>
bool visit_fields(const RepStatTitle& r, V&& v) {
  return v("unknown", r.unknown) && v("name", r.name) && v("unknown2", r.unknown2) && v("index", r.index) &&
         v("value", r.value);
}

constexpr std::string_view record_name(const PickupInfo*) { return "PickupInfo"; }
// available_pickups goes to the visitor as one value, so stopping partway through its content is
// the visitor's own task.
template <class V>
bool visit_fields(const PickupInfo& r, V&& v) {
  return v("available_pickups", r.available_pickups) && v("items_are_preview", r.items_are_preview);
}

constexpr std::string_view record_name(const Impulse*) { return "Impulse"; }
// compressed_rotation is presented as stored, with no unpacking into angles.
template <class V>
bool visit_fields(const Impulse& r, V&& v) {
  return v("compressed_rotation", r.compressed_rotation) && v("speed", r.speed);
}

constexpr std::string_view record_name(const ReplicatedBoost*) { return "ReplicatedBoost"; }
// The two unused fields are presented as well; dropping them would remove keys from the JSON form.
template <class V>
bool visit_fields(const ReplicatedBoost& r, V&& v) {
  return v("grant_count", r.grant_count) && v("boost_amount", r.boost_amount) && v("unused1", r.unused1) &&
         v("unused2", r.unused2);
}

constexpr std::string_view record_name(const LogoData*) { return "LogoData"; }
template <class V>
bool visit_fields(const LogoData& r, V&& v) {
  return v("logo_id", r.logo_id) && v("swap_colors", r.swap_colors);
}

constexpr std::string_view record_name(const HonorDuelChallenge*) { return "HonorDuelChallenge"; }
// Both parties are passed in the same way, so only the keys tell challenger from defender.
template <class V>
bool visit_fields(const HonorDuelChallenge& r, V&& v) {
  return v("challenger", r.challenger) && v("defender", r.defender);
}

// ---- Variant payloads without a name of their own -----------------------------

template <class V>
bool visit_fields(const product::Certified& r, V&& v) {
  // Without a record_name this type fails NamedRecord, so the JSON form of ProductValue calls
  // fields_to_json for it explicitly, under the variant's name.
  return v("stat", r.stat) && v("value", r.value);
}

// Tuple-like: the forms show these by position only.
template <class V>
bool visit_fields(const attr::FlaggedByte& r, V&& v) {
  // Swapping these two calls would swap the elements of the JSON array, with no key there to
  // reveal it.
  return v("flag", r.flag) && v("value", r.value);
}
template <class V>
bool visit_fields(const attr::GameMode& r, V&& v) {
  // The names passed here do not reach the JSON, which holds just the two values in this order.
  return v("bits", r.bits) && v("value", r.value);
}
// The JSON form is an array of eight elements in which index 0 is unknown1 and index 7 is
// unknown8. A field inserted in the middle would shift all later ones.
template <class V>
bool visit_fields(const attr::Title& r, V&& v) {
  return v("unknown1", r.unknown1) && v("unknown2", r.unknown2) && v("unknown3", r.unknown3) &&
         v("unknown4", r.unknown4) && v("unknown5", r.unknown5) && v("unknown6", r.unknown6) &&
         v("unknown7", r.unknown7) && v("unknown8", r.unknown8);
}

// ---- Header property payloads -------------------------------------------------

constexpr std::string_view record_name(const prop::Byte*) { return "Byte"; }
// This is the header property's Byte. attr::Byte has no entry here, and the JSON form unwraps it
// to its bare value.
template <class V>
bool visit_fields(const prop::Byte& r, V&& v) {
  return v("kind", r.kind) && v("value", r.value);
}

constexpr std::string_view record_name(const prop::Struct*) { return "Struct"; }
// fields is handed over as a single value. Going down into the nested properties is left to the
// visitor, whose recursion is then as deep as the structs are nested.
template <class V>
bool visit_fields(const prop::Struct& r, V&& v) {
  return v("name", r.name) && v("fields", r.fields);
}

// ---- Frames -------------------------------------------------------------------

constexpr std::string_view record_name(const SpawnPlacement*) { return "SpawnPlacement"; }
// Both parts are presented even if empty, so a reader can rely on finding the two keys.
template <class V>
bool visit_fields(const SpawnPlacement& r, V&& v) {
  return v("location", r.location) && v("rotation", r.rotation);
}

constexpr std::string_view record_name(const ActorSpawn*) { return "ActorSpawn"; }
// The ids are passed in their stored types and not resolved to names; a reader has to look them up
// in the replay's own tables.
template <class V>
bool visit_fields(const ActorSpawn& r, V&& v) {
  return v("actor_id", r.actor_id) && v("name_id", r.name_id) && v("object_id", r.object_id) &&
         v("initial_trajectory", r.initial_trajectory);
}

constexpr std::string_view record_name(const UpdatedAttribute*) { return "UpdatedAttribute"; }
// attribute is a variant value and not a named record, so a visitor needs a form of its own for
// it; in JSON it is a one-member object under the variant's name.
template <class V>
bool visit_fields(const UpdatedAttribute& r, V&& v) {
  return v("actor_id", r.actor_id) && v("stream_id", r.stream_id) && v("object_id", r.object_id) &&
         v("attribute", r.attribute);
}

constexpr std::string_view record_name(const ReplayFrame*) { return "ReplayFrame"; }
// The three actor lists are each one call, so a false return ends the visit between lists. A
// visitor that wants to stop inside one has to do so in its own loop.
template <class V>
bool visit_fields(const ReplayFrame& r, V&& v) {
  return v("time", r.time) && v("delta", r.delta) && v("new_actors", r.new_actors) &&
         v("deleted_actors", r.deleted_actors) && v("updated_actors", r.updated_actors);
}

constexpr std::string_view record_name(const FrameList*) { return "FrameList"; }
// A single field, so the result of the visit is just what the visitor returned for frames.
template <class V>
bool visit_fields(const FrameList& r, V&& v) {
  return v("frames", r.frames);
}

// ---- The parsed replay and its body records -----------------------------------

constexpr std::string_view record_name(const KeyframeEntry*) { return "KeyframeEntry"; }
// time, frame and position are presented as stored; nothing here checks that frame lies within the
// frame list.
template <class V>
bool visit_fields(const KeyframeEntry& r, V&& v) {
  return v("time", r.time) && v("frame", r.frame) && v("position", r.position);
}

constexpr std::string_view record_name(const DebugLogEntry*) { return "DebugLogEntry"; }
template <class V>
bool visit_fields(const DebugLogEntry& r, V&& v) {
  return v("frame", r.frame) && v("user", r.user) && v("text", r.text);
}

constexpr std::string_view record_name(const TimelineMark*) { return "TimelineMark"; }
// description comes before frame, the reverse of DebugLogEntry, where frame leads. This matters to
// a form that keeps the order of the calls.
template <class V>
bool visit_fields(const TimelineMark& r, V&& v) {
  return v("description", r.description) && v("frame", r.frame);
}

constexpr std::string_view record_name(const ClassIndexEntry*) { return "ClassIndexEntry"; }
template <class V>
bool visit_fields(const ClassIndexEntry& r, V&& v) {
  // Presented as class although the member is class_name: the word is reserved in C++, so no
  // member can bear it. This is the one key that differs from its member's name.
  return v("class", r.class_name) && v("index", r.index);
}

constexpr std::string_view record_name(const NetCacheProperty*) { return "NetCacheProperty"; }
// object_ind is passed unwrapped here and in NetCacheEntry, so a visitor's special handling of
// ProductObjectIndex does not apply to it.
template <class V>
bool visit_fields(const NetCacheProperty& r, V&& v) {
  return v("object_ind", r.object_ind) && v("stream_id", r.stream_id);
}

constexpr std::string_view record_name(const NetCacheEntry*) { return "NetCacheEntry"; }
// properties is passed as a whole, and its elements are NetCacheProperty records that the visitor
// reaches on its own.
template <class V>
bool visit_fields(const NetCacheEntry& r, V&& v) {
  return v("object_ind", r.object_ind) && v("parent_id", r.parent_id) && v("cache_id", r.cache_id) &&
         v("properties", r.properties);
}

constexpr std::string_view record_name(const ParsedReplay*) { return "ParsedReplay"; }
template <class V>
bool visit_fields(const ParsedReplay& r, V&& v) {
  // Properties come before the frames, so a visitor that needs only the former can return false at
  // content_size and is never handed network_frames or the tables after it.
  return v("header_size", r.header_size) && v("header_crc", r.header_crc) && v("major_version", r.major_version) &&
         v("minor_version", r.minor_version) && v("net_version", r.net_version) && v("game_type", r.game_type) &&
         v("properties", r.properties) && v("content_size", r.content_size) && v("content_crc", r.content_crc) &&
         v("network_frames", r.network_frames) && v("levels", r.levels) && v("keyframes", r.keyframes) &&
         v("debug_info", r.debug_info) && v("tick_marks", r.tick_marks) && v("packages", r.packages) &&
         v("objects", r.objects) && v("names", r.names) && v("class_indices", r.class_indices) &&
         v("net_cache", r.net_cache);
}

// A record with a name and a field list.
template <class R>
concept NamedRecord = requires(const R& r) {
  { record_name(static_cast<const R*>(nullptr)) } -> std::convertible_to<std::string_view>;
};

// A new record_name overload has to stand above NamedRecord: argument-dependent lookup searches
// the record's own namespace, not trovine::fields, so a later overload would not be found and the
// type would not count as named. The concept tests the name alone; a type that has one but no
// visit_fields passes it and fails to compile only when visited.
template <class R>
constexpr std::string_view name_of() {
  // The null pointer carries just the type, so no record has to exist and the name is available at
  // compile time.
  return record_name(static_cast<const R*>(nullptr));
}

}  // namespace trovine::fields
