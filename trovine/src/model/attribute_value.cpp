/*
 * Holds the name tables for attribute and product values and the lookups between attribute kinds,
 * their numbers, their names and the variant alternatives they produce. Two numberings are in
 * play: the variant index, which selects the alternative held, and the kind number, which is a
 * position in kKinds. They differ in places, so attribute_kind_variant has to translate from one
 * to the other. Unknown input yields an empty string or nullopt, not an error.
 */
#include "trovine/attribute_value.hpp"

#include <iterator>
#include <type_traits>

namespace trovine {
namespace {

// Indexed by the variant's index, so the order must follow the alternatives of ProductValue. The
// assertion below compares the counts only; two swapped names would still compile.
constexpr const char* kProductValueNames[] = {"NoColor",        "Absent",         "OldColor", "NewColor",
                                              "OldPaint",       "NewPaint",       "Title",    "SpecialEdition",
                                              "OldTeamEdition", "NewTeamEdition", "Certified"};
static_assert(std::size(kProductValueNames) == std::variant_size_v<ProductValue>);

// Also in variant order, again with only the count asserted. These are names of alternatives,
// which can differ from kind names: index 25 is QWord here, while its kind is QWordString.
constexpr const char* kAttributeVariantNames[] = {
    "Boolean",         "Byte",           "AppliedDamage",    "DamageState",   "CamSettings",
    "ClubColors",      "Demolish",       "DemolishExtended", "DemolishFx",    "Enum",
    "Explosion",       "ExtendedExplosion", "FlaggedByte",   "ActiveActor",   "Float",
    "GameMode",        "Int",            "Int64",            "Loadout",       "TeamLoadout",
    "Location",        "MusicStinger",   "PlayerHistoryKey", "Pickup",        "PickupNew",
    "QWord",           "Welded",         "Title",            "TeamPaint",     "RigidBody",
    "String",          "UniqueId",       "Reservation",      "PartyLeader",   "PrivateMatch",
    "LoadoutOnline",   "LoadoutsOnline", "StatEvent",        "Rotation",      "RepStatTitle",
    "PickupInfo",      "Impulse",        "ReplicatedBoost",  "LogoData",      "HonorDuelChallenge"};
static_assert(std::size(kAttributeVariantNames) == kAttributeVariantCount);
static_assert(std::variant_size_v<AttributeVariant> == kAttributeVariantCount);

struct KindEntry {
  const char* name;
  int variant;  // -1: the kind produces no value
};

// The position in this table is the kind number, so entries must not be reordered. DemolishFx is
// kind 7 but variant 8, and DemolishExtended is kind 8 but variant 7. NotImplemented takes kind 30
// without a variant, so String is kind 31 and variant 30.
constexpr KindEntry kKinds[] = {
    {"Boolean", 0},
    {"Byte", 1},
    {"AppliedDamage", 2},
    {"DamageState", 3},
    {"CamSettings", 4},
    {"ClubColors", 5},
    {"Demolish", 6},
    {"DemolishFx", 8},
    {"DemolishExtended", 7},
    {"Enum", 9},
    {"Explosion", 10},
    {"ExtendedExplosion", 11},
    {"FlaggedByte", 12},
    {"ActiveActor", 13},
    {"Float", 14},
    {"GameMode", 15},
    {"Int", 16},
    {"Int64", 17},
    {"Loadout", 18},
    {"TeamLoadout", 19},
    {"Location", 20},
    {"MusicStinger", 21},
    {"Pickup", 23},
    {"PickupNew", 24},
    {"PlayerHistoryKey", 22},
    {"QWordString", 25},
    {"Welded", 26},
    {"RigidBody", 29},
    {"Title", 27},
    {"TeamPaint", 28},
    {"NotImplemented", -1},
    {"String", 30},
    {"UniqueId", 31},
    {"Reservation", 32},
    {"PartyLeader", 33},
    {"PrivateMatchSettings", 34},
    {"LoadoutOnline", 35},
    {"LoadoutsOnline", 36},
    {"StatEvent", 37},
    {"RotationTag", 38},
    {"RepStatTitle", 39},
    {"PickupInfo", 40},
    {"Impulse", 41},
    {"ReplicatedBoost", 42},
    {"LogoData", 43},
    {"HonorDuelChallenge", 44},
};
static_assert(std::size(kKinds) == kAttributeKindCount);

}  // namespace

const char* product_value_variant_name(const ProductValue& value) noexcept {
  // The bounds test also covers a variant left valueless by an exception, whose index is
  // variant_npos.
  return value.index() < std::size(kProductValueNames) ? kProductValueNames[value.index()] : "";
}

// The moves below are declared noexcept; a throwing move of an alternative would end the program
// there, so it is ruled out at compile time.
static_assert(std::is_nothrow_move_constructible_v<AttributeVariant> &&
              std::is_nothrow_move_assignable_v<AttributeVariant>);

AttributeValue::AttributeValue(const AttributeValue& other) = default;
AttributeValue::AttributeValue(AttributeValue&& other) noexcept = default;
AttributeValue& AttributeValue::operator=(const AttributeValue& other) = default;
AttributeValue& AttributeValue::operator=(AttributeValue&& other) noexcept = default;
AttributeValue::~AttributeValue() = default;

bool operator==(const AttributeValue& a, const AttributeValue& b) { return a.variant() == b.variant(); }

const char* attribute_variant_name(std::size_t variant_index) noexcept {
  return variant_index < std::size(kAttributeVariantNames) ? kAttributeVariantNames[variant_index] : "";
}

const char* attribute_kind_name(AttributeKind kind) noexcept {
  const auto i = static_cast<std::size_t>(kind);
  return i < std::size(kKinds) ? kKinds[i].name : "";
}

std::optional<AttributeKind> attribute_kind_from_number(int number) noexcept {
  // The range is tested before the cast, so a kind made here is a valid index into kKinds.
  if (number < 0 || number >= kAttributeKindCount) return std::nullopt;
  return static_cast<AttributeKind>(number);
}

// Exact, case-sensitive scan over the table; the matching position becomes the kind.
std::optional<AttributeKind> attribute_kind_from_name(std::string_view name) noexcept {
  for (std::size_t i = 0; i < std::size(kKinds); ++i) {
    if (name == kKinds[i].name) return static_cast<AttributeKind>(i);
  }
  return std::nullopt;
}

std::optional<std::size_t> attribute_kind_variant(AttributeKind kind) noexcept {
  const auto i = static_cast<std::size_t>(kind);
  // A kind outside the table and one that produces no value both give nullopt, so callers can't
  // tell them apart here.
  if (i >= std::size(kKinds) || kKinds[i].variant < 0) return std::nullopt;
  return static_cast<std::size_t>(kKinds[i].variant);
}

}  // namespace trovine
