#include "trovine/debug_text.hpp"

#include <charconv>
#include <string>

#include "model/text_rules.hpp"

namespace trovine {
namespace {

template <class I>
bool write_integer(I v, TextSink& sink) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return sink.write(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
}

// Writes "Name { a: .., b: .. }"; after the first failed write nothing more is written.
class RecordWriter {
 public:
  RecordWriter(TextSink& sink, std::string_view name) : sink_(sink) { ok_ = sink_.write(name) && sink_.write(" { "); }

  template <class T>
  RecordWriter& field(std::string_view name, const T& value) {
    if (!ok_) return *this;
    ok_ = (first_ || sink_.write(", ")) && sink_.write(name) && sink_.write(": ") && debug_text(value, sink_);
    first_ = false;
    return *this;
  }
  // A field whose text is given verbatim.
  RecordWriter& raw_field(std::string_view name, std::string_view text) {
    if (!ok_) return *this;
    ok_ = (first_ || sink_.write(", ")) && sink_.write(name) && sink_.write(": ") && sink_.write(text);
    first_ = false;
    return *this;
  }
  bool end() { return ok_ && sink_.write(" }"); }

 private:
  TextSink& sink_;
  bool ok_ = false;
  bool first_ = true;
};

// Writes "Name(a, b, ..)".
class TupleWriter {
 public:
  TupleWriter(TextSink& sink, std::string_view name) : sink_(sink) { ok_ = sink_.write(name) && sink_.write("("); }

  template <class T>
  TupleWriter& value(const T& v) {
    if (!ok_) return *this;
    ok_ = (first_ || sink_.write(", ")) && debug_text(v, sink_);
    first_ = false;
    return *this;
  }
  bool end() { return ok_ && sink_.write(")"); }

 private:
  TextSink& sink_;
  bool ok_ = false;
  bool first_ = true;
};

// ---- Player id payloads -------------------------------------------------------

struct PlayerIdPayload {
  TextSink& sink;
  bool operator()(const Ps4Id& v) const { return debug_text(v, sink); }
  bool operator()(const PsyNetId& v) const { return debug_text(v, sink); }
  bool operator()(const pid::SplitScreen& v) const { return debug_text(v.id, sink); }
  bool operator()(const pid::Steam& v) const { return debug_text(v.id, sink); }
  bool operator()(const SwitchId& v) const { return debug_text(v, sink); }
  bool operator()(const pid::Xbox& v) const { return debug_text(v.id, sink); }
  bool operator()(const pid::QQ& v) const { return debug_text(v.id, sink); }
  bool operator()(const pid::Epic& v) const { return debug_text(v.id, sink); }
};

// ---- Attribute payloads -------------------------------------------------------

// A record payload prints as its record; a boxed one the same (an empty box of
// a required payload prints the record's default value).
template <class T>
bool attribute_payload(const T& v, TextSink& sink) {
  return debug_text(v, sink);
}
template <class T>
bool attribute_payload(const Box<T>& v, TextSink& sink) {
  return v ? debug_text(*v, sink) : debug_text(T{}, sink);
}
bool attribute_payload(const attr::Boolean& v, TextSink& sink) { return debug_text(v.value, sink); }
bool attribute_payload(const attr::Byte& v, TextSink& sink) { return debug_text(v.value, sink); }
bool attribute_payload(const attr::Enum& v, TextSink& sink) { return debug_text(v.value, sink); }
bool attribute_payload(const attr::FlaggedByte& v, TextSink& sink) {
  return debug_text(v.flag, sink) && sink.write(", ") && debug_text(v.value, sink);
}
bool attribute_payload(const attr::Float& v, TextSink& sink) { return debug_text(v.value, sink); }
bool attribute_payload(const attr::GameMode& v, TextSink& sink) {
  return debug_text(v.bits, sink) && sink.write(", ") && debug_text(v.value, sink);
}
bool attribute_payload(const attr::Int& v, TextSink& sink) { return debug_text(v.value, sink); }
bool attribute_payload(const attr::Int64& v, TextSink& sink) { return debug_text(v.value, sink); }
bool attribute_payload(const attr::Location& v, TextSink& sink) { return debug_text(v.value, sink); }
bool attribute_payload(const attr::PlayerHistoryKey& v, TextSink& sink) { return debug_text(v.value, sink); }
bool attribute_payload(const attr::QWord& v, TextSink& sink) { return debug_text(v.value, sink); }
bool attribute_payload(const attr::Title& v, TextSink& sink) {
  return debug_text(v.unknown1, sink) && sink.write(", ") && debug_text(v.unknown2, sink) && sink.write(", ") &&
         debug_text(v.unknown3, sink) && sink.write(", ") && debug_text(v.unknown4, sink) && sink.write(", ") &&
         debug_text(v.unknown5, sink) && sink.write(", ") && debug_text(v.unknown6, sink) && sink.write(", ") &&
         debug_text(v.unknown7, sink) && sink.write(", ") && debug_text(v.unknown8, sink);
}
bool attribute_payload(const attr::String& v, TextSink& sink) { return debug_text(v.value, sink); }
bool attribute_payload(const attr::PartyLeader& v, TextSink& sink) {
  if (!v.id) return sink.write("None");
  return sink.write("Some(") && debug_text(*v.id, sink) && sink.write(")");
}
bool attribute_payload(const attr::PrivateMatch& v, TextSink& sink) {
  return v.settings ? debug_text(*v.settings, sink) : debug_text(PrivateMatchSettings{}, sink);
}
bool attribute_payload(const attr::LoadoutOnline& v, TextSink& sink) { return debug_text(v.lists, sink); }

// ---- Header property payloads -------------------------------------------------

struct PropertyPayload {
  TextSink& sink;
  bool operator()(const prop::Array& v) const { return TupleWriter(sink, "Array").value(v.lists).end(); }
  bool operator()(const prop::Bool& v) const { return TupleWriter(sink, "Bool").value(v.value).end(); }
  bool operator()(const prop::Byte& v) const {
    return RecordWriter(sink, "Byte").field("kind", v.kind).field("value", v.value).end();
  }
  bool operator()(const prop::Float& v) const { return TupleWriter(sink, "Float").value(v.value).end(); }
  bool operator()(const prop::Int& v) const { return TupleWriter(sink, "Int").value(v.value).end(); }
  bool operator()(const prop::Name& v) const { return TupleWriter(sink, "Name").value(v.value).end(); }
  bool operator()(const prop::QWord& v) const { return TupleWriter(sink, "QWord").value(v.value).end(); }
  bool operator()(const prop::Str& v) const { return TupleWriter(sink, "Str").value(v.value).end(); }
  bool operator()(const prop::Struct& v) const {
    return RecordWriter(sink, "Struct").field("name", v.name).field("fields", v.fields).end();
  }
};

std::string quoted_mask() {
  std::string out;
  text_rules::append_quoted_text(out, kPasswordMask);
  return out;
}

}  // namespace

// ---- Building blocks ----------------------------------------------------------

bool debug_text(bool v, TextSink& sink) { return sink.write(v ? "true" : "false"); }
bool debug_text(std::uint8_t v, TextSink& sink) { return write_integer(v, sink); }
bool debug_text(std::uint16_t v, TextSink& sink) { return write_integer(v, sink); }
bool debug_text(std::uint32_t v, TextSink& sink) { return write_integer(v, sink); }
bool debug_text(std::uint64_t v, TextSink& sink) { return write_integer(v, sink); }
bool debug_text(std::int8_t v, TextSink& sink) { return write_integer(v, sink); }
bool debug_text(std::int32_t v, TextSink& sink) { return write_integer(v, sink); }
bool debug_text(std::int64_t v, TextSink& sink) { return write_integer(v, sink); }

bool debug_text(float v, TextSink& sink) {
  std::string out;
  text_rules::append_debug_float(out, v);
  return sink.write(out);
}

bool debug_text(std::string_view text, TextSink& sink) {
  std::string out;
  text_rules::append_quoted_text(out, text);
  return sink.write(out);
}

// ---- Ids ----------------------------------------------------------------------

bool debug_text(ActorId v, TextSink& sink) { return TupleWriter(sink, "ActorId").value(v.value).end(); }
bool debug_text(ObjectId v, TextSink& sink) { return TupleWriter(sink, "ObjectId").value(v.value).end(); }
bool debug_text(StreamId v, TextSink& sink) { return TupleWriter(sink, "StreamId").value(v.value).end(); }

// ---- Player ids ---------------------------------------------------------------

bool debug_text(const PlayerId& v, TextSink& sink) {
  return sink.write(player_id_variant_name(v.kind())) && sink.write("(") &&
         std::visit(PlayerIdPayload{sink}, v.variant()) && sink.write(")");
}
bool debug_text(const Ps4Id& v, TextSink& sink) {
  return RecordWriter(sink, "Ps4Id").field("online_id", v.online_id).field("name", v.name).field("unknown1", v.unknown1).end();
}
bool debug_text(const PsyNetId& v, TextSink& sink) {
  return RecordWriter(sink, "PsyNetId").field("online_id", v.online_id).field("unknown1", v.unknown1).end();
}
bool debug_text(const SwitchId& v, TextSink& sink) {
  return RecordWriter(sink, "SwitchId").field("online_id", v.online_id).field("unknown1", v.unknown1).end();
}
bool debug_text(const UniqueId& v, TextSink& sink) {
  return RecordWriter(sink, "UniqueId")
      .field("system_id", v.system_id)
      .field("remote_id", v.remote_id)
      .field("local_id", v.local_id)
      .end();
}

// ---- Attribute records --------------------------------------------------------

bool debug_text(const Vector3f& v, TextSink& sink) {
  return RecordWriter(sink, "Vector3f").field("x", v.x).field("y", v.y).field("z", v.z).end();
}
bool debug_text(const Vector3i& v, TextSink& sink) {
  return RecordWriter(sink, "Vector3i").field("x", v.x).field("y", v.y).field("z", v.z).end();
}
bool debug_text(const Quaternion& v, TextSink& sink) {
  return RecordWriter(sink, "Quaternion").field("x", v.x).field("y", v.y).field("z", v.z).field("w", v.w).end();
}
bool debug_text(const Rotation& v, TextSink& sink) {
  return RecordWriter(sink, "Rotation").field("yaw", v.yaw).field("pitch", v.pitch).field("roll", v.roll).end();
}
bool debug_text(const ActiveActor& v, TextSink& sink) {
  return RecordWriter(sink, "ActiveActor").field("active", v.active).field("actor", v.actor).end();
}
bool debug_text(const AppliedDamage& v, TextSink& sink) {
  return RecordWriter(sink, "AppliedDamage")
      .field("id", v.id)
      .field("position", v.position)
      .field("damage_index", v.damage_index)
      .field("total_damage", v.total_damage)
      .end();
}
bool debug_text(const DamageState& v, TextSink& sink) {
  return RecordWriter(sink, "DamageState")
      .field("tile_state", v.tile_state)
      .field("damaged", v.damaged)
      .field("offender", v.offender)
      .field("ball_position", v.ball_position)
      .field("direct_hit", v.direct_hit)
      .field("unknown1", v.unknown1)
      .end();
}
bool debug_text(const CamSettings& v, TextSink& sink) {
  return RecordWriter(sink, "CamSettings")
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
      .end();
}
bool debug_text(const ClubColors& v, TextSink& sink) {
  return RecordWriter(sink, "ClubColors")
      .field("blue_flag", v.blue_flag)
      .field("blue_color", v.blue_color)
      .field("orange_flag", v.orange_flag)
      .field("orange_color", v.orange_color)
      .end();
}
bool debug_text(const Demolish& v, TextSink& sink) {
  return RecordWriter(sink, "Demolish")
      .field("attacker_flag", v.attacker_flag)
      .field("attacker", v.attacker)
      .field("victim_flag", v.victim_flag)
      .field("victim", v.victim)
      .field("attack_velocity", v.attack_velocity)
      .field("victim_velocity", v.victim_velocity)
      .end();
}
bool debug_text(const DemolishExtended& v, TextSink& sink) {
  return RecordWriter(sink, "DemolishExtended")
      .field("attacker_pri", v.attacker_pri)
      .field("self_demo", v.self_demo)
      .field("self_demolish", v.self_demolish)
      .field("goal_explosion_owner", v.goal_explosion_owner)
      .field("attacker", v.attacker)
      .field("victim", v.victim)
      .field("attacker_velocity", v.attacker_velocity)
      .field("victim_velocity", v.victim_velocity)
      .end();
}
bool debug_text(const DemolishFx& v, TextSink& sink) {
  return RecordWriter(sink, "DemolishFx")
      .field("custom_demo_flag", v.custom_demo_flag)
      .field("custom_demo_id", v.custom_demo_id)
      .field("attacker_flag", v.attacker_flag)
      .field("attacker", v.attacker)
      .field("victim_flag", v.victim_flag)
      .field("victim", v.victim)
      .field("attack_velocity", v.attack_velocity)
      .field("victim_velocity", v.victim_velocity)
      .end();
}
bool debug_text(const Explosion& v, TextSink& sink) {
  return RecordWriter(sink, "Explosion").field("flag", v.flag).field("actor", v.actor).field("location", v.location).end();
}
bool debug_text(const ExtendedExplosion& v, TextSink& sink) {
  return RecordWriter(sink, "ExtendedExplosion")
      .field("explosion", v.explosion)
      .field("unknown1", v.unknown1)
      .field("secondary_actor", v.secondary_actor)
      .end();
}
bool debug_text(const Loadout& v, TextSink& sink) {
  return RecordWriter(sink, "Loadout")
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
      .end();
}
bool debug_text(const TeamLoadout& v, TextSink& sink) {
  return RecordWriter(sink, "TeamLoadout").field("blue", v.blue).field("orange", v.orange).end();
}
bool debug_text(const MusicStinger& v, TextSink& sink) {
  return RecordWriter(sink, "MusicStinger").field("flag", v.flag).field("cue", v.cue).field("trigger", v.trigger).end();
}
bool debug_text(const Pickup& v, TextSink& sink) {
  return RecordWriter(sink, "Pickup").field("instigator", v.instigator).field("picked_up", v.picked_up).end();
}
bool debug_text(const PickupNew& v, TextSink& sink) {
  return RecordWriter(sink, "PickupNew").field("instigator", v.instigator).field("picked_up", v.picked_up).end();
}
bool debug_text(const Welded& v, TextSink& sink) {
  return RecordWriter(sink, "Welded")
      .field("active", v.active)
      .field("actor", v.actor)
      .field("offset", v.offset)
      .field("mass", v.mass)
      .field("rotation", v.rotation)
      .end();
}
bool debug_text(const TeamPaint& v, TextSink& sink) {
  return RecordWriter(sink, "TeamPaint")
      .field("team", v.team)
      .field("primary_color", v.primary_color)
      .field("accent_color", v.accent_color)
      .field("primary_finish", v.primary_finish)
      .field("accent_finish", v.accent_finish)
      .end();
}
bool debug_text(const RigidBody& v, TextSink& sink) {
  return RecordWriter(sink, "RigidBody")
      .field("sleeping", v.sleeping)
      .field("location", v.location)
      .field("rotation", v.rotation)
      .field("linear_velocity", v.linear_velocity)
      .field("angular_velocity", v.angular_velocity)
      .end();
}
bool debug_text(const Reservation& v, TextSink& sink) {
  return RecordWriter(sink, "Reservation")
      .field("number", v.number)
      .field("unique_id", v.unique_id)
      .field("name", v.name)
      .field("unknown1", v.unknown1)
      .field("unknown2", v.unknown2)
      .field("unknown3", v.unknown3)
      .end();
}
bool debug_text(const PrivateMatchSettings& v, TextSink& sink) {
  // The password never reaches a text: the mask stands in its place.
  static const std::string mask = quoted_mask();
  return RecordWriter(sink, "PrivateMatchSettings")
      .field("mutators", v.mutators)
      .field("joinable_by", v.joinable_by)
      .field("max_players", v.max_players)
      .field("game_name", v.game_name)
      .raw_field("password", mask)
      .field("flag", v.flag)
      .end();
}
bool debug_text(const ProductValue& v, TextSink& sink) {
  const char* name = product_value_variant_name(v);
  if (auto* c = std::get_if<product::Certified>(&v)) {
    return RecordWriter(sink, name).field("stat", c->stat).field("value", c->value).end();
  }
  if (auto* t = std::get_if<product::Title>(&v)) return TupleWriter(sink, name).value(t->value).end();
  return std::visit(
      [&](const auto& p) -> bool {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, product::NoColor> || std::is_same_v<P, product::Absent>) {
          return sink.write(name);
        } else if constexpr (requires { std::uint32_t{p.value}; }) {
          return TupleWriter(sink, name).value(p.value).end();
        } else {
          return false;  // handled above
        }
      },
      v);
}
bool debug_text(const Product& v, TextSink& sink) {
  // The object index is an object id of the replay: shown as one, reinterpreted as int32.
  return RecordWriter(sink, "Product")
      .field("unknown", v.unknown)
      .field("object_ind", ObjectId{static_cast<std::int32_t>(v.object_ind)})
      .field("value", v.value)
      .end();
}
bool debug_text(const LoadoutsOnline& v, TextSink& sink) {
  return RecordWriter(sink, "LoadoutsOnline")
      .field("blue", v.blue)
      .field("orange", v.orange)
      .field("unknown1", v.unknown1)
      .field("unknown2", v.unknown2)
      .end();
}
bool debug_text(const StatEvent& v, TextSink& sink) {
  return RecordWriter(sink, "StatEvent").field("unknown1", v.unknown1).field("object_id", v.object_id).end();
}
bool debug_text(const RepStatTitle& v, TextSink& sink) {
  return RecordWriter(sink, "RepStatTitle")
      .field("unknown", v.unknown)
      .field("name", v.name)
      .field("unknown2", v.unknown2)
      .field("index", v.index)
      .field("value", v.value)
      .end();
}
bool debug_text(const PickupInfo& v, TextSink& sink) {
  return RecordWriter(sink, "PickupInfo")
      .field("available_pickups", v.available_pickups)
      .field("items_are_preview", v.items_are_preview)
      .end();
}
bool debug_text(const Impulse& v, TextSink& sink) {
  return RecordWriter(sink, "Impulse").field("compressed_rotation", v.compressed_rotation).field("speed", v.speed).end();
}
bool debug_text(const ReplicatedBoost& v, TextSink& sink) {
  return RecordWriter(sink, "ReplicatedBoost")
      .field("grant_count", v.grant_count)
      .field("boost_amount", v.boost_amount)
      .field("unused1", v.unused1)
      .field("unused2", v.unused2)
      .end();
}
bool debug_text(const LogoData& v, TextSink& sink) {
  return RecordWriter(sink, "LogoData").field("logo_id", v.logo_id).field("swap_colors", v.swap_colors).end();
}
bool debug_text(const HonorDuelChallenge& v, TextSink& sink) {
  return RecordWriter(sink, "HonorDuelChallenge").field("challenger", v.challenger).field("defender", v.defender).end();
}

bool debug_text(const AttributeValue& v, TextSink& sink) {
  return sink.write(attribute_variant_name(v.index())) && sink.write("(") &&
         std::visit([&](const auto& payload) { return attribute_payload(payload, sink); }, v.variant()) &&
         sink.write(")");
}

bool debug_text(const UpdatedAttribute& v, TextSink& sink) {
  return RecordWriter(sink, "UpdatedAttribute")
      .field("actor_id", v.actor_id)
      .field("stream_id", v.stream_id)
      .field("object_id", v.object_id)
      .field("attribute", v.attribute)
      .end();
}

// ---- Header properties --------------------------------------------------------

bool debug_text(const HeaderProperty& v, TextSink& sink) { return std::visit(PropertyPayload{sink}, v.variant()); }

bool debug_text(const PropertyList& v, TextSink& sink) {
  if (!sink.write("[")) return false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i && !sink.write(", ")) return false;
    if (!(sink.write("(") && debug_text(v[i].key, sink) && sink.write(", ") && debug_text(v[i].value, sink) &&
          sink.write(")"))) {
      return false;
    }
  }
  return sink.write("]");
}

bool debug_text(const std::vector<PropertyList>& v, TextSink& sink) {
  if (!sink.write("[")) return false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i && !sink.write(", ")) return false;
    if (!debug_text(v[i], sink)) return false;
  }
  return sink.write("]");
}

// ---- Strings, plain text, object names ----------------------------------------

void append_debug_float(std::string& out, float v) { text_rules::append_debug_float(out, v); }
void append_quoted_text(std::string& out, std::string_view text) { text_rules::append_quoted_text(out, text); }

void attribute_debug_text(std::string& out, const AttributeValue& v) {
  StringSink sink(out);
  (void)debug_text(v, sink);
}
void updated_attribute_debug_text(std::string& out, const UpdatedAttribute& v) {
  StringSink sink(out);
  (void)debug_text(v, sink);
}
void i32_debug_text(std::string& out, std::int32_t v) {
  StringSink sink(out);
  (void)debug_text(v, sink);
}
void f32_debug_text(std::string& out, float v) { text_rules::append_debug_float(out, v); }

std::string plain_text(ActorId v) { return std::to_string(v.value); }
std::string plain_text(ObjectId v) { return std::to_string(v.value); }
std::string plain_text(StreamId v) { return std::to_string(v.value); }
std::string plain_text(float v) {
  std::string out;
  text_rules::append_plain_float(out, v);
  return out;
}

std::string object_name_text(const std::vector<std::string>& objects, std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= objects.size()) return "Out of bounds";
  return objects[static_cast<std::size_t>(index)];
}

}  // namespace trovine
