#pragma once
// The static vocabulary of the network stream, compiled into the parser:
//   - the attribute kind table: which decoder reads the values of a replicated
//     property, by its Class:Property name;
//   - the object class table: the class (or parent class) of an object or
//     class name, so that following it climbs to a root class;
//   - the placement class list: which classes' actors spawn with a location,
//     or with a location and a rotation;
//   - normalize_object_name: maps the names of level-placed actors onto the
//     shared keys of the object class table.
// Everything here is constant data; lookups are exact, byte-wise and
// case-sensitive, and safe from any number of threads.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "trovine/attribute_value.hpp"

namespace trovine {

// What the spawn record of a new actor carries in the stream.
enum class PlacementKind : std::uint8_t { Unplaced = 0, Located = 1, LocatedAndRotated = 2 };

struct AttributeKindEntry {
  std::string_view name;
  AttributeKind kind;
};

struct ObjectClassEntry {
  std::string_view name;
  std::string_view parent;
};

struct PlacementClass {
  std::string_view class_name;
  PlacementKind kind;
};

// The tables themselves, sorted by name (for inspection and tests).
std::span<const AttributeKindEntry> attribute_kind_table() noexcept;
std::span<const ObjectClassEntry> object_class_table() noexcept;
// The 11 placement classes, in their fixed order.
std::span<const PlacementClass> placement_class_list() noexcept;

// The decoder kind of a property name, or nothing. No entry has NotImplemented.
std::optional<AttributeKind> find_attribute_kind(std::string_view property_name) noexcept;
// The class of a normalised object name, or nothing ("Core.Object" ends every chain).
std::optional<std::string_view> find_object_class(std::string_view key) noexcept;

// A walk up an object's class chain: the object's (normalised) name, its
// class, that class's parent, and so on, to the first name without a class
// entry. Each step gives the name walked from and its class. The table has no
// cycle; a bound on the steps keeps the walk finite all the same.
class ClassChainWalk {
 public:
  struct Step {
    std::string_view name;
    std::string_view cls;
  };
  explicit ClassChainWalk(std::string_view object_name) noexcept : current_(object_name) {}
  // The next step; none once a name has no class entry.
  std::optional<Step> next() noexcept;

 private:
  static constexpr int kMaxSteps = 64;
  std::string_view current_;
  int steps_ = 0;
};

// Whether an object's class chain (its class, that class's parent, and so on)
// reaches `class_name`; Unknown when the object's name is not in the table.
enum class ClassReach : std::uint8_t { Reaches, DoesNotReach, Unknown };
ClassReach class_chain_reaches(std::string_view object_name, std::string_view class_name) noexcept;

// The name text of a decoder kind ("Boolean" ... "HonorDuelChallenge").
std::string_view kind_name(AttributeKind kind) noexcept;

// The object class table key of an object name: the name itself, or one of six
// fixed keys for actors placed in a level ("TheWorld:PersistentLevel.CrowdActor_TA"
// for "Stadium_P.TheWorld:PersistentLevel.CrowdActor_TA_3"). The result views
// either the argument or static text.
std::string_view normalize_object_name(std::string_view name) noexcept;

}  // namespace trovine
