/*
 * Holds one decoded property value of the network stream as a typed record. The plain records come
 * first, then the wrappers for bare numbers, flags and texts, and AttributeVariant joins them into
 * one closed set that AttributeValue wraps with special members compiled elsewhere. A reader tests
 * the alternative with std::get_if on variant(), or calls attribute_as to get a record without
 * caring whether it is boxed. AttributeKind is a second numbering, that of the decoders, and
 * attribute_kind_variant leads from it to the variant index. The alternative list, its index
 * comments, the two count constants and the enum have to change together when a payload is added.
 */
#pragma once
// Attribute values: every replicated property update of the network stream
// arrives as one AttributeValue. 45 variants in a fixed declaration order; the
// large rare payloads are boxed so a value stays small.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "trovine/box.hpp"
#include "trovine/ids.hpp"
#include "trovine/player_id.hpp"

namespace trovine {

// The defaulted comparison goes member by member on floats: 0 equals -0, while a NaN component
// makes a vector unequal even to its own copy. The records below that hold a Vector3f and default
// their comparison inherit this.
struct Vector3f {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const Vector3f&, const Vector3f&) = default;
};

// The compressed integer vector of the network stream.
struct Vector3i {
  std::int32_t x = 0, y = 0, z = 0;
  friend bool operator==(const Vector3i&, const Vector3i&) = default;
};

// The default is all zeros, w included, which is not the identity rotation (that needs w = 1), so
// a default-made value must be filled before it is used as an orientation.
struct Quaternion {
  float x = 0, y = 0, z = 0, w = 0;
  friend bool operator==(const Quaternion&, const Quaternion&) = default;
};

// Each angle is a signed byte, -128 to 127, that may be missing. A missing angle is not the same
// as 0: a Rotation with yaw 0 and a default Rotation compare unequal.
struct Rotation {
  std::optional<std::int8_t> yaw, pitch, roll;
  friend bool operator==(const Rotation&, const Rotation&) = default;
};

// Both members take part in equality, so two inactive values with different actor ids are unequal.
// Code that cares only about active references has to test the flag first.
struct ActiveActor {
  bool active = false;
  ActorId actor;
  friend bool operator==(const ActiveActor&, const ActiveActor&) = default;
};

struct AppliedDamage {
  std::uint8_t id = 0;
  Vector3f position;
  std::int32_t damage_index = 0;
  std::int32_t total_damage = 0;
  friend bool operator==(const AppliedDamage&, const AppliedDamage&) = default;
};

struct DamageState {
  std::uint8_t tile_state = 0;
  bool damaged = false;
  ActorId offender;
  Vector3f ball_position;
  bool direct_hit = false;
  bool unknown1 = false;
  friend bool operator==(const DamageState&, const DamageState&) = default;
};

struct CamSettings {
  float fov = 0, height = 0, angle = 0, distance = 0, stiffness = 0, swivel = 0;
  std::optional<float> transition;
  std::optional<float> camera_accel_rate, camera_decel_rate, free_look_speed;
  // An optional bool has three states. Testing it as a condition asks only whether it is present,
  // so a present false passes the test; read the flag itself with value_or or a dereference. The
  // optional floats above behave likewise: a present 0 differs from an absent value.
  std::optional<bool> unconstrain_rotation, free_look_smoothing;
  friend bool operator==(const CamSettings&, const CamSettings&) = default;
};

struct ClubColors {
  bool blue_flag = false;
  std::uint8_t blue_color = 0;
  bool orange_flag = false;
  std::uint8_t orange_color = 0;
  friend bool operator==(const ClubColors&, const ClubColors&) = default;
};

struct Demolish {
  bool attacker_flag = false;
  ActorId attacker;
  bool victim_flag = false;
  ActorId victim;
  Vector3f attack_velocity;
  Vector3f victim_velocity;
  friend bool operator==(const Demolish&, const Demolish&) = default;
};

struct DemolishExtended {
  ActiveActor attacker_pri;
  ActiveActor self_demo;
  bool self_demolish = false;
  ActiveActor goal_explosion_owner;
  ActiveActor attacker;
  ActiveActor victim;
  Vector3f attacker_velocity;
  Vector3f victim_velocity;
  friend bool operator==(const DemolishExtended&, const DemolishExtended&) = default;
};

// Repeats the fields of Demolish after its own two instead of nesting that record, so a lookup for
// Demolish does not find a DemolishFx; code that handles both must ask for each type.
struct DemolishFx {
  bool custom_demo_flag = false;
  std::int32_t custom_demo_id = 0;
  bool attacker_flag = false;
  ActorId attacker;
  bool victim_flag = false;
  ActorId victim;
  Vector3f attack_velocity;
  Vector3f victim_velocity;
  friend bool operator==(const DemolishFx&, const DemolishFx&) = default;
};

struct Explosion {
  bool flag = false;
  ActorId actor;
  Vector3f location;
  friend bool operator==(const Explosion&, const Explosion&) = default;
};

// Contains an Explosion but is a separate alternative: for a value that holds this record,
// attribute_as<Explosion> returns nullptr, and the inner record is reached through the explosion
// member.
struct ExtendedExplosion {
  Explosion explosion;
  bool unknown1 = false;
  ActorId secondary_actor;
  friend bool operator==(const ExtendedExplosion&, const ExtendedExplosion&) = default;
};

struct Loadout {
  std::uint8_t version = 0;
  std::uint32_t body = 0, decal = 0, wheels = 0, rocket_trail = 0, antenna = 0, topper = 0, unknown1 = 0;
  // These six are kept apart from the plain fields because they can be missing. Absent and a
  // present 0 are different values and compare unequal, so do not collapse one into the other when
  // copying or printing.
  std::optional<std::uint32_t> unknown2, engine_audio, trail, goal_explosion, banner, product_id;
  friend bool operator==(const Loadout&, const Loadout&) = default;
};

// Both loadouts are stored by value here, and the variant boxes the pair as a whole, so one
// allocation covers the two records.
struct TeamLoadout {
  Loadout blue;
  Loadout orange;
  friend bool operator==(const TeamLoadout&, const TeamLoadout&) = default;
};

struct MusicStinger {
  bool flag = false;
  std::uint32_t cue = 0;
  std::uint8_t trigger = 0;
  friend bool operator==(const MusicStinger&, const MusicStinger&) = default;
};

struct Pickup {
  std::optional<ActorId> instigator;
  bool picked_up = false;
  friend bool operator==(const Pickup&, const Pickup&) = default;
};

// Differs from Pickup in the type of picked_up: a full byte here, a bool there. Converting this
// one to bool would merge the values 1 to 255.
struct PickupNew {
  std::optional<ActorId> instigator;
  std::uint8_t picked_up = 0;
  friend bool operator==(const PickupNew&, const PickupNew&) = default;
};

struct Welded {
  bool active = false;
  ActorId actor;
  Vector3f offset;
  float mass = 0;
  Rotation rotation;
  friend bool operator==(const Welded&, const Welded&) = default;
};

struct TeamPaint {
  std::uint8_t team = 0;
  std::uint8_t primary_color = 0;
  std::uint8_t accent_color = 0;
  std::uint32_t primary_finish = 0;
  std::uint32_t accent_finish = 0;
  friend bool operator==(const TeamPaint&, const TeamPaint&) = default;
};

struct RigidBody {
  bool sleeping = false;
  Vector3f location;
  Quaternion rotation;
  // A missing velocity is distinct from a zero vector, so check for presence before dereferencing
  // either of the two.
  std::optional<Vector3f> linear_velocity;
  std::optional<Vector3f> angular_velocity;
  friend bool operator==(const RigidBody&, const RigidBody&) = default;
};

struct Reservation {
  std::uint32_t number = 0;
  UniqueId unique_id;
  // A missing name and a present but empty one are different states and compare unequal.
  std::optional<std::string> name;
  bool unknown1 = false;
  bool unknown2 = false;
  std::optional<std::uint8_t> unknown3;
  friend bool operator==(const Reservation&, const Reservation&) = default;
};

// The password is replay data like any other text, but no text form of this
// record ever shows it (see debug_text and the JSON form).
struct PrivateMatchSettings {
  std::string mutators;
  std::uint32_t joinable_by = 0;
  std::uint32_t max_players = 0;
  std::string game_name;
  // Takes part in equality like the other fields, so two records whose text forms look the same
  // can still compare unequal.
  std::string password;
  bool flag = false;
  friend bool operator==(const PrivateMatchSettings&, const PrivateMatchSettings&) = default;
};

// The value of one online-loadout product.
namespace product {
// NoColor and Absent carry no data; which of them is held is the whole information, and two values
// of the same one are equal. The types after them often share one shape, a single 32-bit number,
// yet must stay separate: OldColor with 5 and NewColor with 5 sit at different variant indices and
// so compare unequal.
struct NoColor { friend bool operator==(const NoColor&, const NoColor&) = default; };
struct Absent { friend bool operator==(const Absent&, const Absent&) = default; };
struct OldColor { std::uint32_t value = 0; friend bool operator==(const OldColor&, const OldColor&) = default; };
struct NewColor { std::uint32_t value = 0; friend bool operator==(const NewColor&, const NewColor&) = default; };
struct OldPaint { std::uint32_t value = 0; friend bool operator==(const OldPaint&, const OldPaint&) = default; };
struct NewPaint { std::uint32_t value = 0; friend bool operator==(const NewPaint&, const NewPaint&) = default; };
struct Title { std::string value; friend bool operator==(const Title&, const Title&) = default; };
struct SpecialEdition { std::uint32_t value = 0; friend bool operator==(const SpecialEdition&, const SpecialEdition&) = default; };
struct OldTeamEdition { std::uint32_t value = 0; friend bool operator==(const OldTeamEdition&, const OldTeamEdition&) = default; };
struct NewTeamEdition { std::uint32_t value = 0; friend bool operator==(const NewTeamEdition&, const NewTeamEdition&) = default; };
struct Certified {
  std::uint32_t stat = 0;
  std::uint32_t value = 0;
  friend bool operator==(const Certified&, const Certified&) = default;
};
}  // namespace product

using ProductValue = std::variant<product::NoColor, product::Absent, product::OldColor, product::NewColor,
                                  product::OldPaint, product::NewPaint, product::Title, product::SpecialEdition,
                                  product::OldTeamEdition, product::NewTeamEdition, product::Certified>;
const char* product_value_variant_name(const ProductValue& value) noexcept;

struct Product {
  bool unknown = false;
  std::uint32_t object_ind = 0;
  // Default-constructs to the first alternative, NoColor, and not to Absent, so reordering
  // ProductValue would also change what a fresh Product holds.
  ProductValue value;
  friend bool operator==(const Product&, const Product&) = default;
};

// At most 255 lists of at most 255 products.
using ProductLists = std::vector<std::vector<Product>>;

struct LoadoutsOnline {
  ProductLists blue;
  ProductLists orange;
  bool unknown1 = false;
  bool unknown2 = false;
  friend bool operator==(const LoadoutsOnline&, const LoadoutsOnline&) = default;
};

struct StatEvent {
  bool unknown1 = false;
  std::int32_t object_id = 0;
  friend bool operator==(const StatEvent&, const StatEvent&) = default;
};

struct RepStatTitle {
  bool unknown = false;
  std::string name;
  bool unknown2 = false;
  std::uint32_t index = 0;
  std::uint32_t value = 0;
  friend bool operator==(const RepStatTitle&, const RepStatTitle&) = default;
};

struct PickupInfo {
  // There are three slots and no count, and they are compared position by position: the same
  // pickups in another order make an unequal record. The braces start each slot as an inactive
  // ActiveActor.
  std::array<ActiveActor, 3> available_pickups{};
  bool items_are_preview = false;
  friend bool operator==(const PickupInfo&, const PickupInfo&) = default;
};

struct Impulse {
  std::int32_t compressed_rotation = 0;
  float speed = 0;
  friend bool operator==(const Impulse&, const Impulse&) = default;
};

struct ReplicatedBoost {
  std::uint8_t grant_count = 0;
  std::uint8_t boost_amount = 0;
  // Despite their names, this byte and the next are stored and compared, so two values with equal
  // grant_count and boost_amount can still be unequal.
  std::uint8_t unused1 = 0;
  std::uint8_t unused2 = 0;
  friend bool operator==(const ReplicatedBoost&, const ReplicatedBoost&) = default;
};

struct LogoData {
  std::uint32_t logo_id = 0;
  bool swap_colors = false;
  friend bool operator==(const LogoData&, const LogoData&) = default;
};

struct HonorDuelChallenge {
  UniqueId challenger;
  UniqueId defender;
  friend bool operator==(const HonorDuelChallenge&, const HonorDuelChallenge&) = default;
};

// Payloads of the variants whose payload is not a record of the same name.
namespace attr {
// Wrapping even a bare number in its own struct gives each alternative a distinct type, which
// access by type requires. Enum and PlayerHistoryKey both hold a 16-bit number, for example, and
// as plain integers std::get_if could not tell them apart.
struct Boolean { bool value = false; friend bool operator==(const Boolean&, const Boolean&) = default; };
struct Byte { std::uint8_t value = 0; friend bool operator==(const Byte&, const Byte&) = default; };
struct Enum { std::uint16_t value = 0; friend bool operator==(const Enum&, const Enum&) = default; };
struct FlaggedByte {
  bool flag = false;
  std::uint8_t value = 0;
  friend bool operator==(const FlaggedByte&, const FlaggedByte&) = default;
};
struct Float { float value = 0; friend bool operator==(const Float&, const Float&) = default; };
// Equality covers bits as well as value, so the same value stored with a different bits count is a
// different GameMode.
struct GameMode {
  std::uint8_t bits = 0;
  std::uint8_t value = 0;
  friend bool operator==(const GameMode&, const GameMode&) = default;
};
struct Int { std::int32_t value = 0; friend bool operator==(const Int&, const Int&) = default; };
struct Int64 { std::int64_t value = 0; friend bool operator==(const Int64&, const Int64&) = default; };
// Wraps the vector, so ask for attr::Location: attribute_as<Vector3f> compiles but returns
// nullptr, because Vector3f itself is no alternative.
struct Location { Vector3f value; friend bool operator==(const Location&, const Location&) = default; };
struct PlayerHistoryKey {
  std::uint16_t value = 0;
  friend bool operator==(const PlayerHistoryKey&, const PlayerHistoryKey&) = default;
};
struct QWord { std::uint64_t value = 0; friend bool operator==(const QWord&, const QWord&) = default; };
struct Title {
  bool unknown1 = false;
  bool unknown2 = false;
  std::uint32_t unknown3 = 0, unknown4 = 0, unknown5 = 0, unknown6 = 0, unknown7 = 0;
  bool unknown8 = false;
  friend bool operator==(const Title&, const Title&) = default;
};
struct String { std::string value; friend bool operator==(const String&, const String&) = default; };
// Absent (empty box) when the leader's system id is 0.
struct PartyLeader { Box<UniqueId> id; friend bool operator==(const PartyLeader&, const PartyLeader&) = default; };
// The box sits inside a struct instead of being the alternative itself, so
// attribute_as<PrivateMatchSettings> returns nullptr here. Ask for attr::PrivateMatch, then check
// settings before dereferencing, as a default-made one is empty.
struct PrivateMatch {
  Box<PrivateMatchSettings> settings;
  friend bool operator==(const PrivateMatch&, const PrivateMatch&) = default;
};
// One set of lists, without the team split and the two flags of LoadoutsOnline. The names differ
// by a single letter, but they are separate alternatives, 35 and 36.
struct LoadoutOnline { ProductLists lists; friend bool operator==(const LoadoutOnline&, const LoadoutOnline&) = default; };
}  // namespace attr

// Declaration order = variant index; every exhaustive match follows it.
using AttributeVariant = std::variant<
    attr::Boolean,             // 0
    attr::Byte,                // 1
    AppliedDamage,             // 2
    DamageState,               // 3
    Box<CamSettings>,          // 4
    ClubColors,                // 5
    Box<Demolish>,             // 6
    Box<DemolishExtended>,     // 7
    Box<DemolishFx>,           // 8
    attr::Enum,                // 9
    Explosion,                 // 10
    ExtendedExplosion,         // 11
    attr::FlaggedByte,         // 12
    ActiveActor,               // 13
    attr::Float,               // 14
    attr::GameMode,            // 15
    attr::Int,                 // 16
    attr::Int64,               // 17
    Box<Loadout>,              // 18
    Box<TeamLoadout>,          // 19
    attr::Location,            // 20
    MusicStinger,              // 21
    attr::PlayerHistoryKey,    // 22
    Pickup,                    // 23
    PickupNew,                 // 24
    attr::QWord,               // 25
    Welded,                    // 26
    attr::Title,               // 27
    TeamPaint,                 // 28
    RigidBody,                 // 29
    attr::String,              // 30
    Box<UniqueId>,             // 31
    Box<Reservation>,          // 32
    attr::PartyLeader,         // 33
    attr::PrivateMatch,        // 34
    attr::LoadoutOnline,       // 35
    LoadoutsOnline,            // 36
    StatEvent,                 // 37
    Rotation,                  // 38
    RepStatTitle,              // 39
    PickupInfo,                // 40
    Impulse,                   // 41
    ReplicatedBoost,           // 42
    LogoData,                  // 43
    Box<HonorDuelChallenge>    // 44
    >;

// Written by hand, so it must be kept equal to the number of alternatives above. Valid indices run
// from 0 to 44.
inline constexpr std::size_t kAttributeVariantCount = 45;

// The copy, move, destruction and comparison of the 45 alternatives are
// compiled once (attribute_value.cpp) instead of in every includer that
// copies, moves or destroys a value.
class AttributeValue : public AttributeVariant {
 public:
  // Has to be spelled out: inherited constructors do not include the default one, and the copy
  // constructor declared below suppresses the implicit one. A fresh value is therefore a Boolean
  // holding false, index 0, which cannot be told from a decoded false.
  AttributeValue() : AttributeVariant(attr::Boolean{}) {}
  using AttributeVariant::AttributeVariant;
  using AttributeVariant::operator=;

  // Copying a Box copies the record behind it, so the copy shares no storage with the source, and
  // the allocation this takes may throw; hence no noexcept, unlike the move.
  AttributeValue(const AttributeValue& other);
  // The noexcept matters to containers: std::vector moves its elements when it grows only if the
  // move cannot throw, and otherwise copies those that can be copied. Moving a Box leaves the
  // source box empty, so assign a moved-from value again before reading its payload.
  AttributeValue(AttributeValue&& other) noexcept;
  // Of the same alternative, the value is assigned in place: a text keeps its
  // capacity, a boxed record its box.
  AttributeValue& operator=(const AttributeValue& other);
  AttributeValue& operator=(AttributeValue&& other) noexcept;
  ~AttributeValue();

  // Returns a reference to the base part of this same object, ready for std::get_if and
  // std::visit. Nothing is copied, so the reference is good only while the value lives.
  const AttributeVariant& variant() const noexcept { return *this; }
  AttributeVariant& variant() noexcept { return *this; }

  // Being declared for AttributeValue itself, this is a closer match than the std::variant
  // comparison template, so comparing two values uses the single compiled definition.
  friend bool operator==(const AttributeValue& a, const AttributeValue& b);
};

// The variant's name as declared ("Boolean", "CamSettings", ...).
const char* attribute_variant_name(std::size_t variant_index) noexcept;
inline const char* attribute_variant_name(const AttributeValue& value) noexcept {
  return attribute_variant_name(value.index());
}

// Reads a payload by its record type, looking through boxes:
// attribute_as<CamSettings>(v) works whether the variant holds it boxed or not.
namespace detail {
// Whether T is one of the variant's alternatives (std::get_if on any other type
// is a hard error, not a substitution failure, so it cannot be probed directly).
template <class T, class Variant>
struct variant_holds_type : std::false_type {};
// Matches exact types only: with AttributeVariant, Box<CamSettings> gives true and CamSettings
// false. The second argument must be the std::variant itself; passing AttributeValue selects the
// primary template and yields false, since specialization does not look at base classes.
template <class T, class... Ts>
struct variant_holds_type<T, std::variant<Ts...>> : std::bool_constant<(std::is_same_v<T, Ts> || ...)> {};
}  // namespace detail

// Two compile-time probes choose the lookup. For CamSettings only the boxed probe holds, so the
// first block runs and the second is dropped; for attr::Int it is the reverse. The result is
// nullptr when another alternative is held, when the box is empty, and also when T is no
// alternative at all, so a wrong type argument compiles and simply never matches. The pointer
// refers into the value and must not be used after the value is reassigned or destroyed.
template <class T>
const T* attribute_as(const AttributeValue& value) noexcept {
  if constexpr (detail::variant_holds_type<Box<T>, AttributeVariant>::value) {
    // The inner test tells only whether this alternative is held; get() on a held but empty box
    // still gives nullptr, so callers need just one null check.
    if (auto* boxed = std::get_if<Box<T>>(&value.variant())) return boxed->get();
  }
  if constexpr (detail::variant_holds_type<T, AttributeVariant>::value) {
    return std::get_if<T>(&value.variant());
  }
  return nullptr;
}

// The decoder kind of a replicated property, numbered 0..45 (differently from
// the variants: see attribute_kind_variant).
enum class AttributeKind : std::uint8_t {
  Boolean = 0,
  Byte = 1,
  AppliedDamage = 2,
  DamageState = 3,
  CamSettings = 4,
  ClubColors = 5,
  Demolish = 6,
  // First place where the two numberings part: DemolishFx is kind 7 but variant 8, and
  // DemolishExtended kind 8 but variant 7. Casting a kind to a variant index would swap these two.
  DemolishFx = 7,
  DemolishExtended = 8,
  Enum = 9,
  Explosion = 10,
  ExtendedExplosion = 11,
  FlaggedByte = 12,
  ActiveActor = 13,
  Float = 14,
  GameMode = 15,
  Int = 16,
  Int64 = 17,
  Loadout = 18,
  TeamLoadout = 19,
  Location = 20,
  MusicStinger = 21,
  // Kinds 9 to 21 agree with the variant indices by name, but here the order shifts: Pickup is
  // kind 22 and variant 23, PickupNew 23 and 24, PlayerHistoryKey 24 and 22.
  Pickup = 22,
  PickupNew = 23,
  PlayerHistoryKey = 24,
  QWordString = 25,
  Welded = 26,
  // Another rotated group: RigidBody is kind 27 and variant 29, Title 28 and 27, TeamPaint 29 and
  // 28.
  RigidBody = 27,
  Title = 28,
  TeamPaint = 29,
  // Has no matching alternative, which pushes the later kinds one above their variants: String is
  // kind 31 and variant 30, and so on to HonorDuelChallenge, kind 45 and variant 44.
  NotImplemented = 30,
  String = 31,
  UniqueId = 32,
  Reservation = 33,
  PartyLeader = 34,
  // The alternative with this payload is attr::PrivateMatch, which holds the PrivateMatchSettings
  // record in a box.
  PrivateMatchSettings = 35,
  LoadoutOnline = 36,
  LoadoutsOnline = 37,
  StatEvent = 38,
  RotationTag = 39,
  RepStatTitle = 40,
  PickupInfo = 41,
  Impulse = 42,
  ReplicatedBoost = 43,
  LogoData = 44,
  HonorDuelChallenge = 45,
};

// One more than kAttributeVariantCount, because NotImplemented has a number but no variant. It
// must stay one above the last enumerator, 45, so that a loop from 0 up to it covers the whole
// enum.
inline constexpr int kAttributeKindCount = 46;

// Name text of a kind ("Boolean", "QWordString", "RotationTag", ...).
const char* attribute_kind_name(AttributeKind kind) noexcept;
// Kind of a number 0..45; nullopt outside.
std::optional<AttributeKind> attribute_kind_from_number(int number) noexcept;
// Kind of a name text; nullopt for an unknown name.
std::optional<AttributeKind> attribute_kind_from_name(std::string_view name) noexcept;
// The variant index a kind produces; nullopt for NotImplemented. QWordString
// gives QWord here (it produces String in replays of newer builds).
std::optional<std::size_t> attribute_kind_variant(AttributeKind kind) noexcept;

}  // namespace trovine
