// decode_attribute: the per-kind read sequences.

#include <string>
#include <utility>

#include "network/attribute_decoder.hpp"
#include "network/inline_attributes.hpp"

namespace trovine {

namespace {

using DecodeResult = Result<AttributeValue, AttributeDecodeError>;

// Reads with a sticky failure flag: after the first read that runs out of data
// every further read returns zero without touching the stream, so a kind's
// sequence can be written straight through and checked once at the end.
class Fields {
 public:
  // Keeps a reference to the caller's reader, so direct reads and reads through Fields advance the
  // same position and may be mixed. The reader must outlive this object.
  Fields(BitReader& bits, std::int32_t net_version) : bits_(bits), net_(net_version) {}

  // Must be checked before the values are used, since a zero returned after a failure looks like a
  // zero from the stream.
  bool ok() const noexcept { return ok_; }
  BitReader& bits() noexcept { return bits_; }

  // n must be at most 32. A larger n makes read_bits return nothing, which would be taken for
  // missing data.
  std::uint32_t u(unsigned n) {
    if (!ok_) return 0;
    const auto v = bits_.read_bits(n);
    if (!v) return fail(0u);
    return *v;
  }
  bool bit() {
    if (!ok_) return false;
    const auto v = bits_.read_bit();
    if (!v) return fail(false);
    return *v;
  }
  std::uint8_t u8() { return static_cast<std::uint8_t>(u(8)); }
  std::uint32_t u32() { return u(32); }
  // Reinterprets the same 32 bits as signed, so all ones become -1.
  std::int32_t i32() { return static_cast<std::int32_t>(u(32)); }
  ActorId actor() { return ActorId{i32()}; }
  float f32() {
    if (!ok_) return 0.0f;
    const auto v = bits_.read_f32();
    if (!v) return fail(0.0f);
    return *v;
  }
  std::uint64_t u64() {
    if (!ok_) return 0;
    const auto v = bits_.read_u64();
    if (!v) return fail(std::uint64_t{0});
    return *v;
  }
  Vector3f vector() {
    if (!ok_) return {};
    // The only read in this class that uses the net version.
    const auto v = decode_vector3f(bits_, net_);
    if (!v) return fail(Vector3f{});
    return *v;
  }
  Rotation rotation() {
    if (!ok_) return {};
    const auto v = decode_rotation(bits_);
    if (!v) return fail(Rotation{});
    return *v;
  }
  // The actor id is read even when the flag is clear, so the pair takes 33 bits either way.
  ActiveActor active_actor() {
    ActiveActor a;
    a.active = bit();
    a.actor = actor();
    return a;
  }
  // An empty result has two meanings: the stream held no instigator, or a read failed. ok() tells
  // them apart.
  std::optional<ActorId> instigator() {
    if (!ok_) return std::nullopt;
    const auto v = decode_pickup_instigator(bits_);
    if (!v) return fail(std::optional<ActorId>{});
    // Unwraps the outer optional only; the inner one, possibly empty, is the field's value.
    return *v;
  }
  // Bounds for the whole loadout are checked in decode_loadout, so a short one yields a default
  // Loadout, not a half-filled one.
  Loadout loadout() {
    if (!ok_) return {};
    auto v = decode_loadout(bits_);
    if (!v) return fail(Loadout{});
    return *v;
  }

 private:
  template <class T>
  T fail(T value) {
    // Nothing sets the flag back to true, so one failure holds for the rest of this object's life.
    ok_ = false;
    return value;
  }

  BitReader& bits_;
  std::int32_t net_;
  bool ok_ = true;
};

// The value when every read succeeded, else NotEnoughDataFor with the label.
template <class T>
DecodeResult finish(const Fields& f, std::string_view label, T&& value) {
  // Callers may read inside the value argument, as in finish(f, "Float", Float{f.f32()}). That
  // works because arguments are evaluated before this body runs and f is a reference, so the flag
  // already reflects those reads.
  if (!f.ok()) return unexpected(AttributeDecodeError::not_enough_data_for(label));
  return AttributeValue(std::forward<T>(value));
}

DecodeResult not_enough_result(std::string_view label) {
  return unexpected(AttributeDecodeError::not_enough_data_for(label));
}

// Versions at which layouts grow. A field read below its version would consume bits belonging to
// whatever comes next in the stream.
constexpr ReplayVersion kCamTransition{868, 20, 0};
constexpr ReplayVersion kCamExtended{868, 34, 12};
constexpr ReplayVersion kWideGameMode{868, 12, 0};

// The size depends on the version: six floats make 192 bits, the transition float brings it to
// 224, and the extended block of three floats and two flags to 322. Fields the version lacks keep
// their defaults.
DecodeResult decode_cam_settings(Fields& f, const AttributeDecoder& d) {
  CamSettings c;
  c.fov = f.f32();
  c.height = f.f32();
  c.angle = f.f32();
  c.distance = f.f32();
  c.stiffness = f.f32();
  c.swivel = f.f32();
  if (d.version >= kCamTransition) c.transition = f.f32();
  if (d.version >= kCamExtended) {
    c.camera_accel_rate = f.f32();
    c.camera_decel_rate = f.f32();
    c.free_look_speed = f.f32();
    c.unconstrain_rotation = f.bit();
    c.free_look_smoothing = f.bit();
  }
  return finish(f, "Cam Settings", Box<CamSettings>(std::move(c)));
}

// Shared by the plain and the extended explosion. It does no checking, as a failure stays recorded
// in f until the caller's finish().
Explosion read_explosion(Fields& f) {
  Explosion e;
  e.flag = f.bit();
  e.actor = f.actor();
  e.location = f.vector();
  return e;
}

// The name of a reservation whose unique id is a split-screen id: 8-bit
// characters up to a 0 byte, or until the text holds 255 bytes of UTF-8.
std::optional<std::string> read_split_screen_name(BitReader& bits) {
  std::string name;
  // The limit counts the UTF-8 bytes produced, not the bytes read, and a two-byte character may
  // take the name to 256. For example, 128 bytes of 0xE9 end the loop after 128 reads, and no 0
  // byte is then consumed.
  while (name.size() < 255) {
    const auto byte = bits.read_u8();
    if (!byte) return std::nullopt;
    if (*byte == 0) break;
    if (*byte < 0x80) {
      name.push_back(static_cast<char>(*byte));
    } else {
      // Bytes from 0x80 up are taken as the code point of the same number and written as two UTF-8
      // bytes: 0xE9 becomes 0xC3 0xA9. This differs from decode_text, which treats 8-bit text as
      // Windows-1252.
      name.push_back(static_cast<char>(0xC0 | (*byte >> 6)));
      name.push_back(static_cast<char>(0x80 | (*byte & 0x3F)));
    }
  }
  return name;
}

// Whether and how a name is stored depends on the unique id, so the id must be decoded first.
// Errors from the id and the text keep their own labels; the other reads report "Reservation".
DecodeResult decode_reservation(BitReader& bits, const AttributeDecoder& d, AttributeScratch scratch) {
  constexpr std::string_view kLabel = "Reservation";
  Reservation r;
  const auto number = bits.read_bits(3);
  if (!number) return not_enough_result(kLabel);
  r.number = *number;
  auto id = decode_full_unique_id(bits, d.version.net, scratch);
  if (!id) return unexpected(std::move(id).error());
  r.unique_id = std::move(id).value();
  // With a non-zero system id a length-prefixed text follows, possibly of length 0.
  if (r.unique_id.system_id != 0) {
    auto name = decode_text(bits, scratch);
    if (!name) return unexpected(std::move(name).error());
    r.name = std::move(name).value();
  } else {
    const auto* split = std::get_if<pid::SplitScreen>(&r.unique_id.remote_id.variant());
    // A split-screen id of 0 has no name in the stream, so nothing is read and the name stays
    // empty. Trying to read one would consume the flags below.
    if (split != nullptr && split->id != 0) {
      auto name = read_split_screen_name(bits);
      if (!name) return not_enough_result(kLabel);
      r.name = std::move(*name);
    }
  }
  // Created after the direct reads and continues where they stopped, because it shares their
  // reader.
  Fields f(bits, d.version.net);
  r.unknown1 = f.bit();
  r.unknown2 = f.bit();
  // Newer versions add 6 bits, so the tail after the name takes 8 bits instead of 2.
  if (d.version >= kWideGameMode) r.unknown3 = static_cast<std::uint8_t>(f.u(6));
  return finish(f, kLabel, Box<Reservation>(std::move(r)));
}

// The three texts sit between fixed-width fields, so each position depends on the lengths before
// it and the order cannot change.
DecodeResult decode_private_match(BitReader& bits, AttributeScratch scratch) {
  constexpr std::string_view kLabel = "Private Match";
  PrivateMatchSettings s;
  auto mutators = decode_text(bits, scratch);
  if (!mutators) return unexpected(std::move(mutators).error());
  s.mutators = std::move(mutators).value();
  const auto joinable_by = bits.read_u32();
  if (!joinable_by) return not_enough_result(kLabel);
  s.joinable_by = *joinable_by;
  const auto max_players = bits.read_u32();
  if (!max_players) return not_enough_result(kLabel);
  s.max_players = *max_players;
  // The scratch can serve each text in turn because decode_text returns a string that owns its
  // characters.
  auto game_name = decode_text(bits, scratch);
  if (!game_name) return unexpected(std::move(game_name).error());
  s.game_name = std::move(game_name).value();
  auto password = decode_text(bits, scratch);
  if (!password) return unexpected(std::move(password).error());
  s.password = std::move(password).value();
  const auto flag = bits.read_bit();
  if (!flag) return not_enough_result(kLabel);
  s.flag = *flag;
  return AttributeValue(attr::PrivateMatch{Box<PrivateMatchSettings>(std::move(s))});
}

DecodeResult decode_rep_stat_title(BitReader& bits, AttributeScratch scratch) {
  constexpr std::string_view kLabel = "RepStatTitle";
  RepStatTitle t;
  const auto unknown = bits.read_bit();
  if (!unknown) return not_enough_result(kLabel);
  t.unknown = *unknown;
  auto name = decode_text(bits, scratch);
  if (!name) return unexpected(std::move(name).error());
  t.name = std::move(name).value();
  // The net version does not matter here: only a bit and two 32-bit numbers are read, and those
  // ignore it.
  Fields f(bits, 0);
  t.unknown2 = f.bit();
  t.index = f.u32();
  t.value = f.u32();
  return finish(f, kLabel, std::move(t));
}

DecodeResult decode_party_leader(BitReader& bits, const AttributeDecoder& d, AttributeScratch scratch) {
  // The system id is read here and not by decode_full_unique_id because 0 has a special meaning
  // for this attribute: there is no leader and nothing follows. Elsewhere a 0 announces a
  // split-screen id with 24 more bits and a local id.
  const auto system_id = bits.read_u8();
  if (!system_id) return not_enough_result("Party Leader");
  if (*system_id == 0) return AttributeValue(attr::PartyLeader{});
  // The byte is already consumed, so it is passed on to the variant that does not read it again.
  auto id = decode_unique_id(bits, d.version.net, *system_id, scratch);
  if (!id) return unexpected(std::move(id).error());
  return AttributeValue(attr::PartyLeader{Box<UniqueId>(std::move(id).value())});
}

// Two complete ids follow each other, each with its own system id, so the players may be on
// different platforms and the ids of different lengths.
DecodeResult decode_honor_duel(BitReader& bits, const AttributeDecoder& d, AttributeScratch scratch) {
  HonorDuelChallenge h;
  auto challenger = decode_full_unique_id(bits, d.version.net, scratch);
  if (!challenger) return unexpected(std::move(challenger).error());
  h.challenger = std::move(challenger).value();
  auto defender = decode_full_unique_id(bits, d.version.net, scratch);
  if (!defender) return unexpected(std::move(defender).error());
  h.defender = std::move(defender).value();
  return AttributeValue(Box<HonorDuelChallenge>(std::move(h)));
}

}  // namespace

// Reads one value of the given kind. On an error the fields already read stay consumed and nothing
// here rewinds, so a caller cannot simply carry on with the next attribute from that position.
DecodeResult decode_attribute(AttributeKind kind, BitReader& bits, const AttributeDecoder& decoder,
                              AttributeScratch scratch) {
  const std::int32_t net = decoder.version.net;
  // Creating this reads nothing. Cases that use bits directly either leave it alone or continue
  // with it afterwards from the same position.
  Fields f(bits, net);
  // There is no default label, so compilers that warn about unhandled enumerators can point out a
  // kind added without a case.
  switch (kind) {
    case AttributeKind::Boolean:
      return decode_boolean_attribute(bits);
    case AttributeKind::Byte:
      return decode_byte_attribute(bits);
    case AttributeKind::ActiveActor:
      return decode_active_actor_attribute(bits);
    case AttributeKind::RigidBody:
      return decode_rigid_body_attribute(bits, net);

    case AttributeKind::AppliedDamage: {
      AppliedDamage a;
      // One statement per field fixes the read order. As arguments of a single call the reads
      // could be evaluated in any order, which would mix up the fields.
      a.id = f.u8();
      a.position = f.vector();
      a.damage_index = f.i32();
      a.total_damage = f.i32();
      return finish(f, "Applied Damage", a);
    }
    case AttributeKind::DamageState: {
      DamageState s;
      s.tile_state = f.u8();
      s.damaged = f.bit();
      s.offender = f.actor();
      s.ball_position = f.vector();
      s.direct_hit = f.bit();
      s.unknown1 = f.bit();
      return finish(f, "Damage State", s);
    }
    case AttributeKind::CamSettings:
      return decode_cam_settings(f, decoder);
    case AttributeKind::ClubColors: {
      ClubColors c;
      // The color bytes are read whatever the flags say, so the value takes 18 bits.
      c.blue_flag = f.bit();
      c.blue_color = f.u8();
      c.orange_flag = f.bit();
      c.orange_color = f.u8();
      return finish(f, "Club Colors", c);
    }
    case AttributeKind::Demolish: {
      Demolish d;
      // The flags do not gate the actor ids: 66 bits always precede the two velocities.
      d.attacker_flag = f.bit();
      d.attacker = f.actor();
      d.victim_flag = f.bit();
      d.victim = f.actor();
      d.attack_velocity = f.vector();
      d.victim_velocity = f.vector();
      return finish(f, "Demolish", Box<Demolish>(d));
    }
    case AttributeKind::DemolishFx: {
      DemolishFx d;
      // The same sequence as Demolish with 33 bits in front, a flag and a 32-bit id.
      d.custom_demo_flag = f.bit();
      d.custom_demo_id = f.i32();
      d.attacker_flag = f.bit();
      d.attacker = f.actor();
      d.victim_flag = f.bit();
      d.victim = f.actor();
      d.attack_velocity = f.vector();
      d.victim_velocity = f.vector();
      return finish(f, "DemolishFx", Box<DemolishFx>(d));
    }
    case AttributeKind::DemolishExtended: {
      DemolishExtended d;
      // Five flag and actor pairs of 33 bits and one single bit make 166 bits before the
      // velocities. The single bit sits after the second pair, so the pairs cannot be read in one
      // loop.
      d.attacker_pri = f.active_actor();
      d.self_demo = f.active_actor();
      d.self_demolish = f.bit();
      d.goal_explosion_owner = f.active_actor();
      d.attacker = f.active_actor();
      d.victim = f.active_actor();
      d.attacker_velocity = f.vector();
      d.victim_velocity = f.vector();
      return finish(f, "DemolishExtended", Box<DemolishExtended>(d));
    }
    case AttributeKind::Enum:
      // Eleven bits give 0 to 2047, so the cast to 16 bits loses nothing.
      return finish(f, "Enum", attr::Enum{static_cast<std::uint16_t>(f.u(11))});
    case AttributeKind::Explosion: {
      Explosion e = read_explosion(f);
      return finish(f, "Explosion", e);
    }
    case AttributeKind::ExtendedExplosion: {
      ExtendedExplosion e;
      e.explosion = read_explosion(f);
      e.unknown1 = f.bit();
      e.secondary_actor = f.actor();
      return finish(f, "Extended Explosion", e);
    }
    case AttributeKind::FlaggedByte: {
      attr::FlaggedByte b;
      b.flag = f.bit();
      b.value = f.u8();
      return finish(f, "FlaggedByte", b);
    }
    case AttributeKind::Float:
      return finish(f, kFloatLabel, attr::Float{f.f32()});
    case AttributeKind::GameMode: {
      // The value is 2 bits wide before kWideGameMode and 8 from it on. The width is stored with
      // the value, so a 2 read from two bits can be told from a 2 read from eight.
      const unsigned width = decoder.version < kWideGameMode ? 2 : 8;
      attr::GameMode g;
      g.bits = static_cast<std::uint8_t>(width);
      g.value = static_cast<std::uint8_t>(f.u(width));
      return finish(f, "Game Mode", g);
    }
    case AttributeKind::Int:
      return finish(f, kIntLabel, attr::Int{f.i32()});
    case AttributeKind::Int64:
      return finish(f, "Int64", attr::Int64{static_cast<std::int64_t>(f.u64())});
    case AttributeKind::Loadout: {
      Loadout l = f.loadout();
      return finish(f, "Loadout", Box<Loadout>(l));
    }
    case AttributeKind::TeamLoadout: {
      TeamLoadout t;
      // Each loadout carries its own version byte, so the two may differ in length. If blue fails,
      // the sticky flag keeps orange from being read.
      t.blue = f.loadout();
      t.orange = f.loadout();
      return finish(f, "Team Loadout", Box<TeamLoadout>(t));
    }
    case AttributeKind::Location:
      return finish(f, "Location", attr::Location{f.vector()});
    case AttributeKind::MusicStinger: {
      MusicStinger m;
      m.flag = f.bit();
      m.cue = f.u32();
      m.trigger = f.u8();
      return finish(f, "Music Stinger", m);
    }
    case AttributeKind::Pickup: {
      Pickup p;
      p.instigator = f.instigator();
      // One bit here, while PickupNew below stores the same field as a full byte; otherwise the
      // two kinds share their layout.
      p.picked_up = f.bit();
      return finish(f, "Pickup", p);
    }
    case AttributeKind::PickupNew: {
      PickupNew p;
      p.instigator = f.instigator();
      p.picked_up = f.u8();
      return finish(f, "PickupNew", p);
    }
    case AttributeKind::PlayerHistoryKey:
      // Fourteen bits give 0 to 16383, which fits in 16 bits.
      return finish(f, "PlayerHistoryKey", attr::PlayerHistoryKey{static_cast<std::uint16_t>(f.u(14))});
    case AttributeKind::QWordString: {
      // The kind alone does not settle the layout: the decoder's flag selects either a
      // length-prefixed text or a plain 64-bit number.
      if (decoder.qword_as_string) {
        auto text = decode_text(bits, scratch);
        if (!text) return unexpected(std::move(text).error());
        return AttributeValue(attr::String{std::move(text).value()});
      }
      return finish(f, "QWord", attr::QWord{f.u64()});
    }
    case AttributeKind::Welded: {
      Welded w;
      w.active = f.bit();
      w.actor = f.actor();
      w.offset = f.vector();
      w.mass = f.f32();
      w.rotation = f.rotation();
      return finish(f, "Welded", w);
    }
    case AttributeKind::Title: {
      attr::Title t;
      // Three single bits and five 32-bit numbers, 163 bits in all, with the last bit after the
      // numbers.
      t.unknown1 = f.bit();
      t.unknown2 = f.bit();
      t.unknown3 = f.u32();
      t.unknown4 = f.u32();
      t.unknown5 = f.u32();
      t.unknown6 = f.u32();
      t.unknown7 = f.u32();
      t.unknown8 = f.bit();
      return finish(f, "Title", t);
    }
    case AttributeKind::TeamPaint: {
      TeamPaint p;
      p.team = f.u8();
      p.primary_color = f.u8();
      p.accent_color = f.u8();
      p.primary_finish = f.u32();
      p.accent_finish = f.u32();
      return finish(f, "Team Paint", p);
    }
    case AttributeKind::NotImplemented:
      // No bits are consumed, as the length of such a value is not known.
      return unexpected(AttributeDecodeError::unimplemented());
    case AttributeKind::String: {
      auto text = decode_text(bits, scratch);
      if (!text) return unexpected(std::move(text).error());
      return AttributeValue(attr::String{std::move(text).value()});
    }
    case AttributeKind::UniqueId: {
      auto id = decode_full_unique_id(bits, net, scratch);
      if (!id) return unexpected(std::move(id).error());
      return AttributeValue(Box<UniqueId>(std::move(id).value()));
    }
    case AttributeKind::Reservation:
      return decode_reservation(bits, decoder, scratch);
    case AttributeKind::PartyLeader:
      return decode_party_leader(bits, decoder, scratch);
    case AttributeKind::PrivateMatchSettings:
      return decode_private_match(bits, scratch);
    case AttributeKind::LoadoutOnline: {
      auto lists = decode_online_loadout(bits, decoder.product_decoder, scratch);
      // decode_online_loadout gives no reason for a failure, so an oversized title text is
      // reported as missing data too.
      if (!lists) return not_enough_result("Loadout Online");
      return AttributeValue(attr::LoadoutOnline{std::move(*lists)});
    }
    case AttributeKind::LoadoutsOnline: {
      constexpr std::string_view kLabel = "Loadouts online";
      LoadoutsOnline l;
      auto blue = decode_online_loadout(bits, decoder.product_decoder, scratch);
      if (!blue) return not_enough_result(kLabel);
      l.blue = std::move(*blue);
      auto orange = decode_online_loadout(bits, decoder.product_decoder, scratch);
      if (!orange) return not_enough_result(kLabel);
      l.orange = std::move(*orange);
      // The lists were read directly from bits, and f picks up right after the orange one. Its
      // flag is still true here, because nothing has been read through it before.
      l.unknown1 = f.bit();
      l.unknown2 = f.bit();
      return finish(f, kLabel, std::move(l));
    }
    case AttributeKind::StatEvent: {
      StatEvent s;
      s.unknown1 = f.bit();
      s.object_id = f.i32();
      return finish(f, "Stat Event", s);
    }
    case AttributeKind::RotationTag:
      return finish(f, "Rotation", f.rotation());
    case AttributeKind::RepStatTitle:
      return decode_rep_stat_title(bits, scratch);
    case AttributeKind::PickupInfo: {
      PickupInfo p;
      // The array's size sets the number of pairs, 33 bits each. After a failure the loop still
      // finishes, but the remaining passes read nothing.
      for (auto& a : p.available_pickups) a = f.active_actor();
      p.items_are_preview = f.bit();
      return finish(f, "Pickup Info", p);
    }
    case AttributeKind::Impulse: {
      Impulse i;
      i.compressed_rotation = f.i32();
      i.speed = f.f32();
      return finish(f, "Impulse", i);
    }
    case AttributeKind::ReplicatedBoost: {
      ReplicatedBoost r;
      r.grant_count = f.u8();
      r.boost_amount = f.u8();
      // These two bytes are read to keep the stream in step, so the value takes its full 32 bits.
      r.unused1 = f.u8();
      r.unused2 = f.u8();
      return finish(f, "ReplicatedBoost", r);
    }
    case AttributeKind::LogoData: {
      LogoData l;
      l.logo_id = f.u32();
      l.swap_colors = f.bit();
      return finish(f, "LogoData", l);
    }
    case AttributeKind::HonorDuelChallenge:
      return decode_honor_duel(bits, decoder, scratch);
  }
  // A kind number outside 0..45 has no decoder.
  return unexpected(AttributeDecodeError::unimplemented());
}

}  // namespace trovine
