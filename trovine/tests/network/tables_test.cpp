/*
 * Pins the static lookup tables and the functions that read them to exact sizes, spot-checked
 * entries and structural rules. The attribute table is checked by totals per kind and by looking
 * every entry up again. The class table maps a name to its parent class, so the tests follow it
 * link by link, first by hand with find_object_class and then through ClassChainWalk and
 * class_chain_reaches. The placement list, the kind names and the name normalisation that precedes
 * a class lookup for level-placed actors have their own tests. The tests share no state and can
 * run in any order.
 */
#include "trovine/network/tables.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace trovine {
namespace {

TEST(StaticTables, AttributeKindTableHasEveryEntryWithItsKind) {
  const auto table = attribute_kind_table();
  // The 45 per-kind counts listed below add up to this 334, so adding or removing a table entry
  // means changing both this size and the count of its kind.
  ASSERT_EQ(table.size(), 334u);

  std::map<AttributeKind, int> per_kind;
  // operator[] creates a missing counter at 0 before the increment, so per_kind holds just the
  // kinds that occur. The map comparison below therefore fails for a kind that is missing,
  // unexpected or counted differently.
  for (const auto& e : table) ++per_kind[e.kind];
  const std::map<AttributeKind, int> expected = {
      {AttributeKind::Boolean, 83}, {AttributeKind::Byte, 32},        {AttributeKind::AppliedDamage, 1},
      {AttributeKind::DamageState, 1}, {AttributeKind::CamSettings, 2}, {AttributeKind::ClubColors, 2},
      {AttributeKind::Demolish, 1},   {AttributeKind::DemolishFx, 2},  {AttributeKind::DemolishExtended, 1},
      {AttributeKind::Enum, 2},       {AttributeKind::Explosion, 1},   {AttributeKind::ExtendedExplosion, 1},
      {AttributeKind::FlaggedByte, 2}, {AttributeKind::ActiveActor, 34}, {AttributeKind::Float, 36},
      {AttributeKind::GameMode, 1},   {AttributeKind::Int, 84},        {AttributeKind::Int64, 5},
      {AttributeKind::Loadout, 1},    {AttributeKind::TeamLoadout, 1}, {AttributeKind::Location, 4},
      {AttributeKind::MusicStinger, 1}, {AttributeKind::Pickup, 1},    {AttributeKind::PickupNew, 1},
      {AttributeKind::PlayerHistoryKey, 1}, {AttributeKind::QWordString, 1}, {AttributeKind::Welded, 1},
      {AttributeKind::RigidBody, 1},  {AttributeKind::Title, 2},       {AttributeKind::TeamPaint, 1},
      {AttributeKind::String, 13},    {AttributeKind::UniqueId, 1},    {AttributeKind::Reservation, 1},
      {AttributeKind::PartyLeader, 1}, {AttributeKind::PrivateMatchSettings, 1},
      {AttributeKind::LoadoutOnline, 1}, {AttributeKind::LoadoutsOnline, 1}, {AttributeKind::StatEvent, 1},
      {AttributeKind::RotationTag, 1}, {AttributeKind::RepStatTitle, 1}, {AttributeKind::PickupInfo, 1},
      {AttributeKind::Impulse, 1},    {AttributeKind::ReplicatedBoost, 1}, {AttributeKind::LogoData, 1},
      {AttributeKind::HonorDuelChallenge, 1},
  };
  EXPECT_EQ(per_kind, expected);  // NotImplemented has no entry

  // Every entry is found again by its own name.
  for (const auto& e : table) {
    // Finding each entry by its own name also exposes clashes: if two entries shared a name but
    // had different kinds, one lookup could satisfy only one of them. The ASSERT keeps the
    // dereference below from reading an empty optional.
    auto found = find_attribute_kind(e.name);
    ASSERT_TRUE(found.has_value()) << e.name;
    EXPECT_EQ(*found, e.kind) << e.name;
  }
}

TEST(StaticTables, AttributeKindLookups) {
  struct Case {
    const char* name;
    // nullopt means that no entry may match. A lookup of an unknown name is an ordinary result
    // here, not an error.
    std::optional<AttributeKind> kind;
  };
  // The misses are one edit away from a real key: a changed letter case, a dropped last letter, an
  // added trailing space. They would catch a prefix match or a search that trims or folds its
  // input. MatchGuid and MatchGUID are both hits, so the two spellings need separate entries.
  const Case cases[] = {
      {"TAGame.Vehicle_TA:ReplicatedThrottle", AttributeKind::Byte},
      {"TAGame.vehicle_TA:ReplicatedThrottle", std::nullopt},  // letter case matters
      {"TAGame.Vehicle_TA:ReplicatedThrottl", std::nullopt},
      {"TAGame.Vehicle_TA:ReplicatedThrottle ", std::nullopt},
      {"TAGame.RBActor_TA:ReplicatedRBState", AttributeKind::RigidBody},
      {"Engine.Actor:bBlockActors", AttributeKind::Boolean},   // first by byte order
      {"TAGame.Vehicle_TA:bReplicatedHandbrake", AttributeKind::Boolean},
      {"TAGame.CarComponent_Boost_TA:ReplicatedBoost", AttributeKind::ReplicatedBoost},
      {"ProjectX.GRI_X:GameServerID", AttributeKind::QWordString},
      {"ProjectX.GRI_X:MatchGuid", AttributeKind::String},
      {"ProjectX.GRI_X:MatchGUID", AttributeKind::String},
      {"Engine.Actor:Rotation", AttributeKind::RotationTag},
      {"TAGame.Car_TA:ReplicatedDemolishExtended", AttributeKind::DemolishExtended},
      {"TAGame.Car_TA:ReplicatedDemolish_CustomFX", AttributeKind::DemolishFx},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_attribute_kind(c.name), c.kind) << c.name;
}

TEST(StaticTables, ObjectClassTableClimbsToARoot) {
  const auto table = object_class_table();
  ASSERT_EQ(table.size(), 298u);
  // The set compares the characters of the views, so a parent named by many entries counts once:
  // 298 entries lead to 111 distinct parents.
  std::set<std::string_view> values;
  for (const auto& e : table) values.insert(e.parent);
  EXPECT_EQ(values.size(), 111u);

  // Following the table from any key ends within the table's size (no cycles),
  // at "Core.Object" or another name without an entry.
  for (const auto& e : table) {
    std::string_view name = e.name;
    std::size_t steps = 0;
    // The loop ends when a name has no entry of its own, which is how a root is recognised.
    while (auto parent = find_object_class(name)) {
      name = *parent;
      // This must be an ASSERT: it leaves the test and so breaks the endless loop a cycle would
      // cause, where an EXPECT would keep failing forever. The counter is raised before the
      // comparison, so with 298 entries the 298th hop fails.
      ASSERT_LT(++steps, table.size()) << e.name;
    }
  }

  EXPECT_EQ(find_object_class("Archetypes.Car.Car_Default"), std::optional<std::string_view>("TAGame.Car_TA"));
  EXPECT_EQ(find_object_class("TAGame.Car_TA"), std::optional<std::string_view>("TAGame.Vehicle_TA"));
  EXPECT_EQ(find_object_class("TAGame.RBActor_TA"), std::optional<std::string_view>("ProjectX.Pawn_X"));
  EXPECT_EQ(find_object_class("Engine.Actor"), std::optional<std::string_view>("Core.Object"));
  EXPECT_EQ(find_object_class("TheWorld:PersistentLevel.VehiclePickup_Boost_TA"),
            std::optional<std::string_view>("TAGame.VehiclePickup_Boost_TA"));
  EXPECT_EQ(find_object_class("gameinfo_godball.GameInfo.gameinfo_godball:Archetype"),
            std::optional<std::string_view>("TAGame.GameEvent_GodBall_TA"));
  // The misses cover the root, which has no parent entry, a class name absent from the table, and
  // a key that differs from a real one only in its first letter's case.
  EXPECT_EQ(find_object_class("Core.Object"), std::nullopt);
  EXPECT_EQ(find_object_class("TAGame.VoteActor_TA"), std::nullopt);
  EXPECT_EQ(find_object_class("archetypes.Car.Car_Default"), std::nullopt);
}

TEST(StaticTables, ClassChainWalkAndReach) {
  // A level-placed actor's name is normalised before its class is looked up;
  // every step gives the name walked from and its class, to "Core.Object".
  ClassChainWalk walk("Stadium_P.TheWorld:PersistentLevel.VehiclePickup_Boost_TA_3");
  std::vector<std::pair<std::string_view, std::string_view>> steps;
  while (auto step = walk.next()) steps.emplace_back(step->name, step->cls);
  // Guards front() and back() against an empty vector and makes sure that the linking loop below
  // compares at least one pair.
  ASSERT_GE(steps.size(), 2u);
  // The first step reports the name exactly as it was passed in, with its map prefix and number.
  // Normalisation only affects the key used to find the class.
  EXPECT_EQ(steps.front().first, "Stadium_P.TheWorld:PersistentLevel.VehiclePickup_Boost_TA_3");
  EXPECT_EQ(steps.front().second, "TAGame.VehiclePickup_Boost_TA");
  // Each step must start from the class the previous one ended on, so no link of the chain is
  // skipped or repeated.
  for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_EQ(steps[i].first, steps[i - 1].second);
  EXPECT_EQ(steps.back().second, "Core.Object");
  EXPECT_EQ(walk.next(), std::nullopt);  // stays ended

  ClassChainWalk unknown("Some.Unknown_Class");
  // A name without a class yields no step at all, not a step with an empty class.
  EXPECT_EQ(unknown.next(), std::nullopt);

  const struct {
    std::string_view object;
    std::string_view cls;
    // Unknown is kept apart from DoesNotReach: it is expected when the object has no class entry,
    // so there is no chain to search. That is why Core.Object gives Unknown even when asked about
    // itself, while Car_Default has a chain that simply never meets TAGame.Ball_TA.
    ClassReach want;
  } cases[] = {
      {"Archetypes.Car.Car_Default", "TAGame.Car_TA", ClassReach::Reaches},
      {"Archetypes.Car.Car_Default", "Engine.Actor", ClassReach::Reaches},
      {"Archetypes.Car.Car_Default", "Core.Object", ClassReach::Reaches},
      // The object's own name is not on its chain.
      {"TAGame.Car_TA", "TAGame.Car_TA", ClassReach::DoesNotReach},
      {"Archetypes.Car.Car_Default", "TAGame.Ball_TA", ClassReach::DoesNotReach},
      {"Some.Unknown_Class", "Core.Object", ClassReach::Unknown},
      {"Core.Object", "Core.Object", ClassReach::Unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(class_chain_reaches(c.object, c.cls), c.want) << c.object << " -> " << c.cls;
  }
}

TEST(StaticTables, PlacementClassListInOrder) {
  const auto list = placement_class_list();
  ASSERT_EQ(list.size(), 11u);
  EXPECT_EQ(list.front().class_name, "Engine.Actor");
  EXPECT_EQ(list.front().kind, PlacementKind::Located);
  EXPECT_EQ(list[8].class_name, "TAGame.RBActor_TA");
  EXPECT_EQ(list[8].kind, PlacementKind::LocatedAndRotated);
  EXPECT_EQ(list.back().class_name, "TAGame.KeepUpIndicator_TA");
  EXPECT_EQ(list.back().kind, PlacementKind::LocatedAndRotated);
  int unplaced = 0;
  for (const auto& p : list) {
    // The comparison binds tighter than the addition, so each entry adds 1 or 0.
    unplaced += p.kind == PlacementKind::Unplaced;
    // Every placement class is reachable through the class table.
    EXPECT_TRUE(find_object_class(p.class_name).has_value()) << p.class_name;
  }
  // The entries at 0, 8 and 10 were checked above to be placed. With 8 of the 11 unplaced, the
  // entries at 1 to 7 and at 9 must all be Unplaced.
  EXPECT_EQ(unplaced, 8);
}

TEST(StaticTables, KindNames) {
  EXPECT_EQ(kind_name(AttributeKind::Boolean), "Boolean");
  EXPECT_EQ(kind_name(AttributeKind::DemolishFx), "DemolishFx");
  EXPECT_EQ(kind_name(AttributeKind::QWordString), "QWordString");
  // This kind has a name although no attribute table entry uses it.
  EXPECT_EQ(kind_name(AttributeKind::NotImplemented), "NotImplemented");
  EXPECT_EQ(kind_name(AttributeKind::RotationTag), "RotationTag");
  EXPECT_EQ(kind_name(AttributeKind::HonorDuelChallenge), "HonorDuelChallenge");
  // Names are distinct.
  std::set<std::string_view> names;
  // Relies on the kinds being numbered from 0 without gaps up to kAttributeKindCount. Two kinds
  // sharing one name, such as a common fallback text, would collapse in the set and leave it too
  // small.
  for (int k = 0; k < kAttributeKindCount; ++k) names.insert(kind_name(static_cast<AttributeKind>(k)));
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kAttributeKindCount));
}

TEST(StaticTables, NormalizeObjectName) {
  struct Case {
    std::string name;
    std::string key;
  };
  // In the cases that change, a map name before the first '.' and the number after a known stem
  // are dropped: Stadium_P.TheWorld:PersistentLevel.CrowdActor_TA_3 loses "Stadium_P." and "_3".
  // In the other cases the name comes back as it was, so the result can be used as a lookup key
  // either way.
  const Case cases[] = {
      {"TheWorld:PersistentLevel.VehiclePickup_Boost_TA_12", "TheWorld:PersistentLevel.VehiclePickup_Boost_TA"},
      {"Stadium_P.TheWorld:PersistentLevel.CrowdActor_TA_3", "TheWorld:PersistentLevel.CrowdActor_TA"},
      {"Stadium_P.TheWorld:PersistentLevel.CrowdManager_TA_0", "TheWorld:PersistentLevel.CrowdManager_TA"},
      {"Park_P.TheWorld:PersistentLevel.InMapScoreboard_TA_1", "TheWorld:PersistentLevel.InMapScoreboard_TA"},
      {"TheWorld:PersistentLevel.BreakOutActor_Platform_TA_77",
       "TheWorld:PersistentLevel.BreakOutActor_Platform_TA"},
      {"TheWorld:PersistentLevel.PlayerStart_Platform_TA_1", "TheWorld:PersistentLevel.PlayerStart_Platform_TA"},
      // Only the first '.' is considered.
      {"Pkg.Stadium_P.TheWorld:PersistentLevel.CrowdActor_TA_3", "Pkg.Stadium_P.TheWorld:PersistentLevel.CrowdActor_TA_3"},
      // A stem that is not among the six.
      {"Stadium_P.TheWorld:PersistentLevel.GoalVolume_TA_0", "Stadium_P.TheWorld:PersistentLevel.GoalVolume_TA_0"},
      // 38 bytes: its own key (and the table key anyway).
      {"TheWorld:PersistentLevel.CrowdActor_TA", "TheWorld:PersistentLevel.CrowdActor_TA"},
      // A rest shorter than 13 bytes.
      {"Stadium_P.TheWorld:PersistentLevel.Crowd_TA", "Stadium_P.TheWorld:PersistentLevel.Crowd_TA"},
      // Long names without a '.' or without the prefix.
      {"Archetypes_Ball_Ball_Default_Something_Long", "Archetypes_Ball_Ball_Default_Something_Long"},
      {"GameInfo_Soccar.GameInfo.GameInfo_Soccar:GameReplicationInfoArchetype",
       "GameInfo_Soccar.GameInfo.GameInfo_Soccar:GameReplicationInfoArchetype"},
      // Case-sensitive comparison of the prefix and the stems.
      {"Stadium_P.theworld:persistentlevel.CrowdActor_TA_3", "Stadium_P.theworld:persistentlevel.CrowdActor_TA_3"},
      {"Stadium_P.TheWorld:PersistentLevel.crowdActor_TA_3", "Stadium_P.TheWorld:PersistentLevel.crowdActor_TA_3"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_object_name(c.name), c.key) << c.name;

  // The normalised key of a level boost pad names its class.
  EXPECT_EQ(find_object_class(normalize_object_name("TheWorld:PersistentLevel.VehiclePickup_Boost_TA_12")),
            std::optional<std::string_view>("TAGame.VehiclePickup_Boost_TA"));
}

}  // namespace
}  // namespace trovine
