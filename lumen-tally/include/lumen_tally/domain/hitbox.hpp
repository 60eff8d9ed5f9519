#pragma once
// Car bodies and their hitbox families. A replay names a player's car body by
// the body product id of its loadout and, in the header's player statistics, by
// its display name; either maps to one of six families through fixed tables.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumen_tally {

enum class HitboxFamily : std::uint8_t { Breakout = 0, Dominus = 1, Hybrid = 2, Merc = 3, Octane = 4, Plank = 5 };

// The variant name, which is also the text written for the family.
std::string_view hitbox_family_name(HitboxFamily family);

// Keeps only the ASCII letters and digits, in order, letters lower-cased.
std::string normalize_car_body_name(std::string_view name);

// A listed body id decides; otherwise the name, compared after normalisation
// against the name lists in family order. An empty normalised name has no family.
std::optional<HitboxFamily> classify_hitbox_family(std::optional<std::uint32_t> body_id,
                                                   std::optional<std::string_view> body_name);

struct HitboxBodyId {
  std::uint32_t body_id = 0;
  HitboxFamily family = HitboxFamily::Octane;
};

struct HitboxBodyName {
  HitboxFamily family = HitboxFamily::Octane;
  std::string_view name;
};

// The two fixed tables, in search order.
std::span<const HitboxBodyId> hitbox_body_ids();
std::span<const HitboxBodyName> hitbox_body_names();

}  // namespace lumen_tally
