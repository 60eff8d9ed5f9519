#include "trovine/network/tables.hpp"

namespace trovine {
namespace {

using P = PlacementKind;

// The nearest listed class on an object's class chain decides its placement.
constexpr PlacementClass kPlacementClasses[] = {
    {"Engine.Actor", P::Located},
    {"Engine.ZoneInfo", P::Unplaced},
    {"TAGame.BreakOutActor_Platform_TA", P::Unplaced},
    {"TAGame.CrowdActor_TA", P::Unplaced},
    {"TAGame.CrowdManager_TA", P::Unplaced},
    {"TAGame.HauntedBallTrapTrigger_TA", P::Unplaced},
    {"TAGame.InMapScoreboard_TA", P::Unplaced},
    {"TAGame.PlayerStart_Platform_TA", P::Unplaced},
    {"TAGame.RBActor_TA", P::LocatedAndRotated},
    {"TAGame.VehiclePickup_Boost_TA", P::Unplaced},
    {"TAGame.KeepUpIndicator_TA", P::LocatedAndRotated},
};

constexpr std::string_view kLevelPrefix = "TheWorld:PersistentLevel.";

struct LevelStem {
  std::string_view stem;
  std::string_view key;
};

// Checked in this order; the first stem the rest of the name starts with wins.
constexpr LevelStem kLevelStems[] = {
    {"CrowdActor_TA", "TheWorld:PersistentLevel.CrowdActor_TA"},
    {"CrowdManager_TA", "TheWorld:PersistentLevel.CrowdManager_TA"},
    {"VehiclePickup_Boost_TA", "TheWorld:PersistentLevel.VehiclePickup_Boost_TA"},
    {"InMapScoreboard_TA", "TheWorld:PersistentLevel.InMapScoreboard_TA"},
    {"BreakOutActor_Platform_TA", "TheWorld:PersistentLevel.BreakOutActor_Platform_TA"},
    {"PlayerStart_Platform_TA", "TheWorld:PersistentLevel.PlayerStart_Platform_TA"},
};

}  // namespace

std::span<const PlacementClass> placement_class_list() noexcept { return kPlacementClasses; }

// The model's name of the kind: one table of names for every text that prints a kind.
std::string_view kind_name(AttributeKind kind) noexcept { return attribute_kind_name(kind); }

std::string_view normalize_object_name(std::string_view name) noexcept {
  if (name.size() <= 38) return name;
  std::string_view rest;
  if (name.starts_with(kLevelPrefix)) {
    rest = name.substr(kLevelPrefix.size());
  } else {
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) return name;
    const auto after = name.substr(dot + 1);
    if (!after.starts_with(kLevelPrefix)) return name;
    rest = after.substr(kLevelPrefix.size());
  }
  if (rest.size() < 13) return name;
  for (const auto& s : kLevelStems) {
    if (rest.starts_with(s.stem)) return s.key;
  }
  return name;
}

}  // namespace trovine
