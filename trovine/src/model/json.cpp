#include "trovine/json.hpp"

#include <cmath>
#include <string>

#include "trovine/debug_text.hpp"

namespace trovine {
namespace {

// ---- Value forms --------------------------------------------------------------

Json to_json_value(bool v) { return Json(v); }
Json to_json_value(std::uint8_t v) { return Json(static_cast<std::uint64_t>(v)); }
Json to_json_value(std::uint16_t v) { return Json(static_cast<std::uint64_t>(v)); }
Json to_json_value(std::uint32_t v) { return Json(static_cast<std::uint64_t>(v)); }
Json to_json_value(std::int8_t v) { return Json(static_cast<std::int64_t>(v)); }
Json to_json_value(std::int32_t v) { return Json(static_cast<std::int64_t>(v)); }
Json to_json_value(std::uint64_t v) { return u64_to_json(v); }
Json to_json_value(std::int64_t v) { return i64_to_json(v); }
Json to_json_value(float v) { return float_to_json(v); }
Json to_json_value(const std::string& v) { return Json(v); }
Json to_json_value(ActorId v) { return to_json_value(v.value); }
Json to_json_value(ObjectId v) { return to_json_value(v.value); }
Json to_json_value(StreamId v) { return to_json_value(v.value); }
Json to_json_value(const UniqueId& v) { return unique_id_to_json(v); }

// Declared ahead of the list and optional forms, which find their element
// forms by ordinary lookup (these overloads are not visible to ADL).
Json to_json_value(const Vector3f& v);
Json to_json_value(const Vector3i& v);
Json to_json_value(const Quaternion& v);
Json to_json_value(const Rotation& v);
Json to_json_value(const ActiveActor& v);
Json to_json_value(const Explosion& v);
Json to_json_value(const Loadout& v);
Json to_json_value(const Product& v);
Json to_json_value(const ProductValue& v);
Json to_json_value(const KeyframeEntry& v);
Json to_json_value(const DebugLogEntry& v);
Json to_json_value(const TimelineMark& v);
Json to_json_value(const ClassIndexEntry& v);
Json to_json_value(const NetCacheProperty& v);
Json to_json_value(const NetCacheEntry& v);
Json to_json_value(const ActorSpawn& v);
Json to_json_value(const UpdatedAttribute& v);

template <class T>
Json to_json_value(const std::optional<T>& v) {
  return v ? to_json_value(*v) : Json(nullptr);
}

template <class T>
Json to_json_value(const std::vector<T>& v) {
  Json out = Json::array();
  out.get_ref<Json::array_t&>().reserve(v.size());
  for (const T& e : v) out.push_back(to_json_value(e));
  return out;
}

template <class T, std::size_t N>
Json to_json_value(const std::array<T, N>& v) {
  Json out = Json::array();
  for (const T& e : v) out.push_back(to_json_value(e));
  return out;
}

// A byte vector is an array of numbers.
Json to_json_value(const std::vector<std::uint8_t>& v) {
  Json out = Json::array();
  out.get_ref<Json::array_t&>().reserve(v.size());
  for (std::uint8_t b : v) out.push_back(static_cast<std::uint64_t>(b));
  return out;
}

// Builds an object field by field; keys end up sorted by the object's map.
class ObjectBuilder {
 public:
  template <class T>
  ObjectBuilder& field(const char* name, const T& value) {
    obj_[name] = to_json_value(value);
    return *this;
  }
  ObjectBuilder& set(const char* name, Json value) {
    obj_[name] = std::move(value);
    return *this;
  }
  Json done() { return std::move(obj_); }

 private:
  Json obj_ = Json::object();
};

Json tagged(const char* name, Json payload) {
  Json out = Json::object();
  out[name] = std::move(payload);
  return out;
}

// ---- Records ------------------------------------------------------------------

Json to_json_value(const Vector3f& v) { return ObjectBuilder().field("x", v.x).field("y", v.y).field("z", v.z).done(); }
Json to_json_value(const Vector3i& v) { return ObjectBuilder().field("x", v.x).field("y", v.y).field("z", v.z).done(); }
Json to_json_value(const Quaternion& v) {
  return ObjectBuilder().field("x", v.x).field("y", v.y).field("z", v.z).field("w", v.w).done();
}
Json to_json_value(const Rotation& v) {
  return ObjectBuilder().field("yaw", v.yaw).field("pitch", v.pitch).field("roll", v.roll).done();
}
Json to_json_value(const ActiveActor& v) { return ObjectBuilder().field("active", v.active).field("actor", v.actor).done(); }
Json to_json_value(const AppliedDamage& v) {
  return ObjectBuilder()
      .field("id", v.id)
      .field("position", v.position)
      .field("damage_index", v.damage_index)
      .field("total_damage", v.total_damage)
      .done();
}
Json to_json_value(const DamageState& v) {
  return ObjectBuilder()
      .field("tile_state", v.tile_state)
      .field("damaged", v.damaged)
      .field("offender", v.offender)
      .field("ball_position", v.ball_position)
      .field("direct_hit", v.direct_hit)
      .field("unknown1", v.unknown1)
      .done();
}
Json to_json_value(const CamSettings& v) {
  return ObjectBuilder()
      .field("fov", v.fov)
      .field("height", v.height)
      .field("angle", v.angle)
      .field("distance", v.distance)
      .field("stiffness", v.stiffness)
      .field("swivel", v.swivel)
      .field("transition", v.transition)
      .field("camera_accel_rate", v.camera_accel_rate)
      .field("camera_decel_rate", v.camera_decel_rate)
      .field("free_look_speed", v.free_look_speed)
      .field("unconstrain_rotation", v.unconstrain_rotation)
      .field("free_look_smoothing", v.free_look_smoothing)
      .done();
}
Json to_json_value(const ClubColors& v) {
  return ObjectBuilder()
      .field("blue_flag", v.blue_flag)
      .field("blue_color", v.blue_color)
      .field("orange_flag", v.orange_flag)
      .field("orange_color", v.orange_color)
      .done();
}
Json to_json_value(const Demolish& v) {
  return ObjectBuilder()
      .field("attacker_flag", v.attacker_flag)
      .field("attacker", v.attacker)
      .field("victim_flag", v.victim_flag)
      .field("victim", v.victim)
      .field("attack_velocity", v.attack_velocity)
      .field("victim_velocity", v.victim_velocity)
      .done();
}
Json to_json_value(const DemolishExtended& v) {
  return ObjectBuilder()
      .field("attacker_pri", v.attacker_pri)
      .field("self_demo", v.self_demo)
      .field("self_demolish", v.self_demolish)
      .field("goal_explosion_owner", v.goal_explosion_owner)
      .field("attacker", v.attacker)
      .field("victim", v.victim)
      .field("attacker_velocity", v.attacker_velocity)
      .field("victim_velocity", v.victim_velocity)
      .done();
}
Json to_json_value(const DemolishFx& v) {
  return ObjectBuilder()
      .field("custom_demo_flag", v.custom_demo_flag)
      .field("custom_demo_id", v.custom_demo_id)
      .field("attacker_flag", v.attacker_flag)
      .field("attacker", v.attacker)
      .field("victim_flag", v.victim_flag)
      .field("victim", v.victim)
      .field("attack_velocity", v.attack_velocity)
      .field("victim_velocity", v.victim_velocity)
      .done();
}
Json to_json_value(const Explosion& v) {
  return ObjectBuilder().field("flag", v.flag).field("actor", v.actor).field("location", v.location).done();
}
Json to_json_value(const ExtendedExplosion& v) {
  return ObjectBuilder()
      .field("explosion", v.explosion)
      .field("unknown1", v.unknown1)
      .field("secondary_actor", v.secondary_actor)
      .done();
}
Json to_json_value(const Loadout& v) {
  return ObjectBuilder()
      .field("version", v.version)
      .field("body", v.body)
      .field("decal", v.decal)
      .field("wheels", v.wheels)
      .field("rocket_trail", v.rocket_trail)
      .field("antenna", v.antenna)
      .field("topper", v.topper)
      .field("unknown1", v.unknown1)
      .field("unknown2", v.unknown2)
      .field("engine_audio", v.engine_audio)
      .field("trail", v.trail)
      .field("goal_explosion", v.goal_explosion)
      .field("banner", v.banner)
      .field("product_id", v.product_id)
      .done();
}
Json to_json_value(const TeamLoadout& v) { return ObjectBuilder().field("blue", v.blue).field("orange", v.orange).done(); }
Json to_json_value(const MusicStinger& v) {
  return ObjectBuilder().field("flag", v.flag).field("cue", v.cue).field("trigger", v.trigger).done();
}
Json to_json_value(const Pickup& v) {
  return ObjectBuilder().field("instigator", v.instigator).field("picked_up", v.picked_up).done();
}
Json to_json_value(const PickupNew& v) {
  return ObjectBuilder().field("instigator", v.instigator).field("picked_up", v.picked_up).done();
}
Json to_json_value(const Welded& v) {
  return ObjectBuilder()
      .field("active", v.active)
      .field("actor", v.actor)
      .field("offset", v.offset)
      .field("mass", v.mass)
      .field("rotation", v.rotation)
      .done();
}
Json to_json_value(const TeamPaint& v) {
  return ObjectBuilder()
      .field("team", v.team)
      .field("primary_color", v.primary_color)
      .field("accent_color", v.accent_color)
      .field("primary_finish", v.primary_finish)
      .field("accent_finish", v.accent_finish)
      .done();
}
Json to_json_value(const RigidBody& v) {
  return ObjectBuilder()
      .field("sleeping", v.sleeping)
      .field("location", v.location)
      .field("rotation", v.rotation)
      .field("linear_velocity", v.linear_velocity)
      .field("angular_velocity", v.angular_velocity)
      .done();
}
Json to_json_value(const Reservation& v) {
  return ObjectBuilder()
      .field("number", v.number)
      .field("unique_id", v.unique_id)
      .field("name", v.name)
      .field("unknown1", v.unknown1)
      .field("unknown2", v.unknown2)
      .field("unknown3", v.unknown3)
      .done();
}
Json to_json_value(const PrivateMatchSettings& v) {
  // The password never reaches the JSON form: the mask stands in its place.
  return ObjectBuilder()
      .field("mutators", v.mutators)
      .field("joinable_by", v.joinable_by)
      .field("max_players", v.max_players)
      .field("game_name", v.game_name)
      .set("password", Json(std::string(kPasswordMask)))
      .field("flag", v.flag)
      .done();
}
Json to_json_value(const ProductValue& v) {
  const char* name = product_value_variant_name(v);
  return std::visit(
      [&](const auto& p) -> Json {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, product::NoColor> || std::is_same_v<P, product::Absent>) {
          return Json(name);
        } else if constexpr (std::is_same_v<P, product::Certified>) {
          return tagged(name, ObjectBuilder().field("stat", p.stat).field("value", p.value).done());
        } else {
          return tagged(name, to_json_value(p.value));
        }
      },
      v);
}
Json to_json_value(const Product& v) {
  return ObjectBuilder().field("unknown", v.unknown).field("object_ind", v.object_ind).field("value", v.value).done();
}
Json to_json_value(const LoadoutsOnline& v) {
  return ObjectBuilder()
      .field("blue", v.blue)
      .field("orange", v.orange)
      .field("unknown1", v.unknown1)
      .field("unknown2", v.unknown2)
      .done();
}
Json to_json_value(const StatEvent& v) {
  return ObjectBuilder().field("unknown1", v.unknown1).field("object_id", v.object_id).done();
}
Json to_json_value(const RepStatTitle& v) {
  return ObjectBuilder()
      .field("unknown", v.unknown)
      .field("name", v.name)
      .field("unknown2", v.unknown2)
      .field("index", v.index)
      .field("value", v.value)
      .done();
}
Json to_json_value(const PickupInfo& v) {
  return ObjectBuilder()
      .field("available_pickups", v.available_pickups)
      .field("items_are_preview", v.items_are_preview)
      .done();
}
Json to_json_value(const Impulse& v) {
  return ObjectBuilder().field("compressed_rotation", v.compressed_rotation).field("speed", v.speed).done();
}
Json to_json_value(const ReplicatedBoost& v) {
  return ObjectBuilder()
      .field("grant_count", v.grant_count)
      .field("boost_amount", v.boost_amount)
      .field("unused1", v.unused1)
      .field("unused2", v.unused2)
      .done();
}
Json to_json_value(const LogoData& v) {
  return ObjectBuilder().field("logo_id", v.logo_id).field("swap_colors", v.swap_colors).done();
}
Json to_json_value(const HonorDuelChallenge& v) {
  return ObjectBuilder().field("challenger", v.challenger).field("defender", v.defender).done();
}

// ---- Attribute payloads -------------------------------------------------------

template <class T>
Json attribute_payload(const T& v) {
  return to_json_value(v);
}
template <class T>
Json attribute_payload(const Box<T>& v) {
  return v ? to_json_value(*v) : to_json_value(T{});
}
Json attribute_payload(const attr::Boolean& v) { return to_json_value(v.value); }
Json attribute_payload(const attr::Byte& v) { return to_json_value(v.value); }
Json attribute_payload(const attr::Enum& v) { return to_json_value(v.value); }
Json attribute_payload(const attr::FlaggedByte& v) {
  return Json::array({to_json_value(v.flag), to_json_value(v.value)});
}
Json attribute_payload(const attr::Float& v) { return to_json_value(v.value); }
Json attribute_payload(const attr::GameMode& v) { return Json::array({to_json_value(v.bits), to_json_value(v.value)}); }
Json attribute_payload(const attr::Int& v) { return to_json_value(v.value); }
Json attribute_payload(const attr::Int64& v) { return to_json_value(v.value); }
Json attribute_payload(const attr::Location& v) { return to_json_value(v.value); }
Json attribute_payload(const attr::PlayerHistoryKey& v) { return to_json_value(v.value); }
Json attribute_payload(const attr::QWord& v) { return to_json_value(v.value); }
Json attribute_payload(const attr::Title& v) {
  return Json::array({to_json_value(v.unknown1), to_json_value(v.unknown2), to_json_value(v.unknown3),
                      to_json_value(v.unknown4), to_json_value(v.unknown5), to_json_value(v.unknown6),
                      to_json_value(v.unknown7), to_json_value(v.unknown8)});
}
Json attribute_payload(const attr::String& v) { return to_json_value(v.value); }
Json attribute_payload(const attr::PartyLeader& v) { return v.id ? unique_id_to_json(*v.id) : Json(nullptr); }
Json attribute_payload(const attr::PrivateMatch& v) {
  return v.settings ? to_json_value(*v.settings) : to_json_value(PrivateMatchSettings{});
}
Json attribute_payload(const attr::LoadoutOnline& v) { return to_json_value(v.lists); }

// ---- Header properties and body records ---------------------------------------

struct PropertyForm {
  Json operator()(const prop::Array& v) const {
    Json out = Json::array();
    out.get_ref<Json::array_t&>().reserve(v.lists.size());
    for (const PropertyList& list : v.lists) out.push_back(property_list_to_json(list));
    return out;
  }
  Json operator()(const prop::Bool& v) const { return Json(v.value); }
  Json operator()(const prop::Byte& v) const {
    return ObjectBuilder().field("kind", v.kind).field("value", v.value).done();
  }
  Json operator()(const prop::Float& v) const { return float_to_json(v.value); }
  Json operator()(const prop::Int& v) const { return to_json_value(v.value); }
  Json operator()(const prop::Name& v) const { return Json(v.value); }
  Json operator()(const prop::QWord& v) const { return u64_to_json(v.value); }
  Json operator()(const prop::Str& v) const { return Json(v.value); }
  Json operator()(const prop::Struct& v) const {
    return ObjectBuilder().field("name", v.name).set("fields", property_list_to_json(v.fields)).done();
  }
};

Json to_json_value(const KeyframeEntry& v) {
  return ObjectBuilder().field("time", v.time).field("frame", v.frame).field("position", v.position).done();
}
Json to_json_value(const DebugLogEntry& v) {
  return ObjectBuilder().field("frame", v.frame).field("user", v.user).field("text", v.text).done();
}
Json to_json_value(const TimelineMark& v) {
  return ObjectBuilder().field("description", v.description).field("frame", v.frame).done();
}
Json to_json_value(const ClassIndexEntry& v) {
  return ObjectBuilder().field("class", v.class_name).field("index", v.index).done();
}
Json to_json_value(const NetCacheProperty& v) {
  return ObjectBuilder().field("object_ind", v.object_ind).field("stream_id", v.stream_id).done();
}
Json to_json_value(const NetCacheEntry& v) {
  return ObjectBuilder()
      .field("object_ind", v.object_ind)
      .field("parent_id", v.parent_id)
      .field("cache_id", v.cache_id)
      .field("properties", v.properties)
      .done();
}

// ---- Frames -------------------------------------------------------------------

Json to_json_value(const ActorSpawn& v) {
  Json trajectory = ObjectBuilder()
                        .field("location", v.initial_trajectory.location)
                        .field("rotation", v.initial_trajectory.rotation)
                        .done();
  return ObjectBuilder()
      .field("actor_id", v.actor_id)
      .field("name_id", v.name_id)
      .field("object_id", v.object_id)
      .set("initial_trajectory", std::move(trajectory))
      .done();
}
Json to_json_value(const UpdatedAttribute& v) {
  return ObjectBuilder()
      .field("actor_id", v.actor_id)
      .field("stream_id", v.stream_id)
      .field("object_id", v.object_id)
      .set("attribute", attribute_value_to_json(v.attribute))
      .done();
}

}  // namespace

Json float_to_json(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(nullptr); }
Json u64_to_json(std::uint64_t v) { return Json(std::to_string(v)); }
Json i64_to_json(std::int64_t v) { return Json(std::to_string(v)); }

Json player_id_to_json(const PlayerId& id) {
  const char* name = player_id_variant_name(id.kind());
  return std::visit(
      [&](const auto& p) -> Json {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, Ps4Id>) {
          return tagged(
              name,
              ObjectBuilder().field("online_id", p.online_id).field("name", p.name).field("unknown1", p.unknown1).done());
        } else if constexpr (std::is_same_v<P, PsyNetId> || std::is_same_v<P, SwitchId>) {
          return tagged(name, ObjectBuilder().field("online_id", p.online_id).field("unknown1", p.unknown1).done());
        } else {
          return tagged(name, to_json_value(p.id));
        }
      },
      id.variant());
}

Json unique_id_to_json(const UniqueId& id) {
  return ObjectBuilder()
      .field("system_id", id.system_id)
      .set("remote_id", player_id_to_json(id.remote_id))
      .field("local_id", id.local_id)
      .done();
}

Json attribute_value_to_json(const AttributeValue& value) {
  return tagged(attribute_variant_name(value.index()),
                std::visit([](const auto& payload) { return attribute_payload(payload); }, value.variant()));
}

Json header_property_to_json(const HeaderProperty& property) { return std::visit(PropertyForm{}, property.variant()); }

Json property_list_to_json(const PropertyList& list) {
  Json out = Json::object();
  // Inserted in file order: a repeated key keeps the later property.
  for (const Property& p : list) out[p.key] = header_property_to_json(p.value);
  return out;
}

Json frame_to_json(const ReplayFrame& frame) {
  return ObjectBuilder()
      .field("time", frame.time)
      .field("delta", frame.delta)
      .field("new_actors", frame.new_actors)
      .field("deleted_actors", frame.deleted_actors)
      .field("updated_actors", frame.updated_actors)
      .done();
}

Json frames_to_json(const FrameList& frames) {
  Json list = Json::array();
  list.get_ref<Json::array_t&>().reserve(frames.frames.size());
  for (const ReplayFrame& f : frames.frames) list.push_back(frame_to_json(f));
  Json out = Json::object();
  out["frames"] = std::move(list);
  return out;
}

Json replay_to_json(const ParsedReplay& replay) {
  return ObjectBuilder()
      .field("header_size", replay.header_size)
      .field("header_crc", replay.header_crc)
      .field("major_version", replay.major_version)
      .field("minor_version", replay.minor_version)
      .field("net_version", replay.net_version)
      .field("game_type", replay.game_type)
      .set("properties", property_list_to_json(replay.properties))
      .field("content_size", replay.content_size)
      .field("content_crc", replay.content_crc)
      .set("network_frames", replay.network_frames ? frames_to_json(*replay.network_frames) : Json(nullptr))
      .field("levels", replay.levels)
      .field("keyframes", replay.keyframes)
      .field("debug_info", replay.debug_info)
      .field("tick_marks", replay.tick_marks)
      .field("packages", replay.packages)
      .field("objects", replay.objects)
      .field("names", replay.names)
      .field("class_indices", replay.class_indices)
      .field("net_cache", replay.net_cache)
      .done();
}

}  // namespace trovine
