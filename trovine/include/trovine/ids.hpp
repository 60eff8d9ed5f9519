/*
 * Wraps each kind of id in its own struct, so that passing one kind where another is expected does
 * not compile, while ordering, equality and hashing still work on the bare number.
 */
#pragma once
// The network stream's three int32 id types.

#include <compare>
#include <cstdint>
#include <functional>

namespace trovine {

struct ActorId {
  std::int32_t value = 0;
  // The defaulted <=> also supplies ==; values compare as signed, so -1 sorts before 0.
  friend auto operator<=>(const ActorId&, const ActorId&) = default;
};

// Indexes the replay's `objects` list.
struct ObjectId {
  std::int32_t value = 0;
  friend auto operator<=>(const ObjectId&, const ObjectId&) = default;
};

struct StreamId {
  std::int32_t value = 0;
  friend auto operator<=>(const StreamId&, const StreamId&) = default;
};

}  // namespace trovine

// Equal ids must hash equally in unordered containers; this holds because == and the hash both use
// value alone.
template <>
struct std::hash<trovine::ActorId> {
  std::size_t operator()(trovine::ActorId id) const noexcept { return std::hash<std::int32_t>{}(id.value); }
};
template <>
struct std::hash<trovine::ObjectId> {
  std::size_t operator()(trovine::ObjectId id) const noexcept { return std::hash<std::int32_t>{}(id.value); }
};
template <>
struct std::hash<trovine::StreamId> {
  std::size_t operator()(trovine::StreamId id) const noexcept { return std::hash<std::int32_t>{}(id.value); }
};
