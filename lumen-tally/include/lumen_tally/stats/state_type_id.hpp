#pragma once
// Identity of analysis state types.
//
// Every state that a node publishes or reads is known by a 128-bit id derived
// at compile time from its full type path ("lumen_tally::stats::calculators::
// touch::TouchCalculator"). The path is used in messages only; graph, context
// and lookups compare ids and nothing else.
//
// A state type gets its identity by a specialisation of StateIdentity, written
// with one of the two macros below inside namespace lumen_tally. Each builtin
// state type has a header of its own for that, lumen_tally/stats/state_ids/
// <name in snake case>.hpp, so that the users of one state do not recompile
// when another state type comes, goes or is renamed. A state is handed around
// as a StateRef: an address plus the id of the static type it was created
// from, so a reference can only be narrowed back to that type.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace lumen_tally {

class AnalysisNode;

struct StateTypeId {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;
  friend constexpr bool operator==(const StateTypeId&, const StateTypeId&) = default;
};

namespace detail {
constexpr std::uint64_t mix64(std::uint64_t z) noexcept {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}
constexpr std::uint64_t fnv1a64(std::string_view text, std::uint64_t basis) noexcept {
  std::uint64_t h = basis;
  for (char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}
}  // namespace detail

// Two independent 64-bit hashes of the path, each passed through a finaliser.
constexpr StateTypeId make_state_type_id(std::string_view type_path) noexcept {
  const std::uint64_t length = type_path.size();
  return StateTypeId{detail::mix64(detail::fnv1a64(type_path, 0xcbf29ce484222325ULL) ^ length),
                     detail::mix64(detail::fnv1a64(type_path, 0x84222325cbf29ce4ULL) + 0x9e3779b97f4a7c15ULL)};
}

// Specialised per state type: type_name (full path), node_name (the providing
// node's name, empty for input states), has_provider, id.
template <class State>
struct StateIdentity;

template <class State>
inline constexpr StateTypeId state_type_id_v = StateIdentity<State>::id;
template <class State>
inline constexpr std::string_view state_type_name_v = StateIdentity<State>::type_name;

// The default factory of the node type that provides State: declared for every
// node state type by LUMEN_TALLY_NODE_STATE_TYPE and defined once, beside that
// node, as an explicit specialisation.
template <class State>
std::unique_ptr<AnalysisNode> make_provider_node();

// A non-owning reference to a state, tagged with the id of the type it was
// made from. Empty by default.
//
// A state may be settled on read: its node leaves part of the state to be
// built when it is first read after an evaluate. Such a reference carries
// the node's settle function, which as<State>() calls before handing the
// state out; a reader of the raw address() settles first (settle()).
class StateRef {
 public:
  // Brings the owner's state up to date; cheap when it is already.
  using Settle = void (*)(const void* owner);

  constexpr StateRef() noexcept = default;

  template <class State>
  static constexpr StateRef of(const State& state) noexcept {
    return StateRef(std::addressof(state), state_type_id_v<State>);
  }
  // A reference whose reads call settle(owner) first.
  template <class State>
  static constexpr StateRef of(const State& state, Settle settle, const void* owner) noexcept {
    StateRef ref(std::addressof(state), state_type_id_v<State>);
    ref.settle_ = settle;
    ref.owner_ = owner;
    return ref;
  }

  // The id of the referenced state's own type.
  constexpr StateTypeId type_id() const noexcept { return id_; }
  constexpr const void* address() const noexcept { return address_; }
  constexpr bool empty() const noexcept { return address_ == nullptr; }
  constexpr bool settled_on_read() const noexcept { return settle_ != nullptr; }

  // Settles the state when it is settled on read.
  void settle() const {
    if (settle_ != nullptr) settle_(owner_);
  }

  // The state as State when it is one (settled), else null.
  template <class State>
  const State* as() const {
    if (address_ == nullptr || !(id_ == state_type_id_v<State>)) return nullptr;
    if (settle_ != nullptr) settle_(owner_);
    return static_cast<const State*>(address_);
  }

  // The same without settling, for a node that records where a dependency's
  // state is and reads it later through as<State>() or settle().
  template <class State>
  constexpr const State* unsettled_as() const noexcept {
    if (address_ == nullptr || !(id_ == state_type_id_v<State>)) return nullptr;
    return static_cast<const State*>(address_);
  }

 private:
  constexpr StateRef(const void* address, StateTypeId id) noexcept : address_(address), id_(id) {}
  const void* address_ = nullptr;
  StateTypeId id_{};
  Settle settle_ = nullptr;
  const void* owner_ = nullptr;
};

}  // namespace lumen_tally

template <>
struct std::hash<lumen_tally::StateTypeId> {
  std::size_t operator()(const lumen_tally::StateTypeId& id) const noexcept {
    return static_cast<std::size_t>(id.lo ^ (id.hi * 0x9e3779b97f4a7c15ULL));
  }
};

// Declares the identity of a state that the driver supplies as a graph input
// (no node provides it, so dependencies on it carry no factory). Use inside
// namespace lumen_tally with a fully qualified type.
#define LUMEN_TALLY_INPUT_STATE_TYPE(Type, TypePath)                               \
  template <>                                                                      \
  struct StateIdentity<Type> {                                                     \
    static constexpr std::string_view type_name = TypePath;                        \
    static constexpr std::string_view node_name = {};                              \
    static constexpr bool has_provider = false;                                    \
    static constexpr ::lumen_tally::StateTypeId id = ::lumen_tally::make_state_type_id(type_name); \
  }

// Declares the identity of a state published by the node NodeName, and that
// node's default factory make_provider_node<Type>(). Use inside namespace
// lumen_tally with a fully qualified type.
#define LUMEN_TALLY_NODE_STATE_TYPE(Type, NodeName, TypePath)                      \
  template <>                                                                      \
  struct StateIdentity<Type> {                                                     \
    static constexpr std::string_view type_name = TypePath;                        \
    static constexpr std::string_view node_name = NodeName;                        \
    static constexpr bool has_provider = true;                                     \
    static constexpr ::lumen_tally::StateTypeId id = ::lumen_tally::make_state_type_id(type_name); \
  };                                                                               \
  template <>                                                                      \
  std::unique_ptr<::lumen_tally::AnalysisNode> make_provider_node<Type>()
