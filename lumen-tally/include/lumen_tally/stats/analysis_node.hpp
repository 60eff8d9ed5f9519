#pragma once
// The analysis-node interface and the records through which a node describes
// itself: what it needs (NodeDependency) and what it publishes (NodeOutput).
//
// Every state node, calculator and output node implements AnalysisNode. A
// node provides exactly one state type. Nodes should derive from
// SelfStateNode<Self> (the node object is its own state) or
// MemberStateNode<State> (the node holds its state as a member): both derive
// name, state type id, state type name and the state reference from the one
// state type, so a node cannot hand out a state of another type than the one
// it declares.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "lumen_tally/error.hpp"
#include "lumen_tally/stats/stat_definition.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

class AnalysisContext;
struct ReplayMeta;

using NodeFactory = std::unique_ptr<AnalysisNode> (*)();

// One state type that a node needs.
struct NodeDependency {
  std::string_view state_type_name;
  StateTypeId state_type_id;
  // Creates a fresh provider of the state; null when the driver supplies it.
  NodeFactory default_factory = nullptr;
};

// The dependency record of State: its path, id and, unless State is an input
// state, its providing node's default factory.
template <class State>
NodeDependency dependency_on() noexcept {
  using Identity = StateIdentity<State>;
  NodeFactory factory = nullptr;
  if constexpr (Identity::has_provider) factory = &make_provider_node<State>;
  return NodeDependency{Identity::type_name, Identity::id, factory};
}

// Where a node last found each of its inputs in the context, one slot index
// an input in the order its NodeInputs lists them (node_inputs.hpp); and,
// once a read found every one of them there, the context generation and the
// input list they hold for (no generation is the all-ones value).
struct NodeInputHints {
  static constexpr std::size_t capacity = 8;
  static constexpr std::uint64_t kUnbound = ~std::uint64_t{0};
  std::array<std::size_t, capacity> slots{};
  std::uint64_t bound_generation = kUnbound;
  const void* bound_list = nullptr;
};

// An event stream that an output declares. Only the name is read: it is an
// event kind that the declaring node may project.
struct EventStreamDeclaration {
  std::uint32_t kind = 0;   // 0, 1 or 2
  float parameter = 0.0f;   // set by kind 0 streams only
  std::string_view name;
};

struct NodeOutput {
  std::optional<EventStreamDeclaration> stream;
  const StatDefinition* definition = nullptr;
  std::string_view node_name;   // the declaring node's name
  std::string_view node_type;   // e.g. "BallCarryNode"
  std::string_view calculator;  // e.g. "BallCarryCalculator"
  std::span<const std::string_view> extras;  // empty in every output
};

// The graph calls, in this order: while building, state_type_id, name,
// state_type_name and dependencies; once, on_replay_meta; once per frame,
// evaluate; after the last frame, finish.
// A node reads other nodes' states only through the context it is given.
class AnalysisNode {
 public:
  virtual ~AnalysisNode() = default;

  // The node's snake_case name, unique among node types.
  virtual std::string_view name() const = 0;
  // The published results, in declaration order; none by default.
  virtual std::span<const NodeOutput> outputs() const { return {}; }
  virtual StateTypeId state_type_id() const = 0;
  virtual std::string_view state_type_name() const = 0;
  virtual Status on_replay_meta(const ReplayMeta& meta);
  // A new list on every call; by default the one dependency on FrameInput.
  virtual std::vector<NodeDependency> dependencies() const;
  virtual Status evaluate(const AnalysisContext& context) = 0;
  virtual Status finish(const AnalysisContext& context);
  // The published state; valid while the node lives and is not evaluating.
  virtual StateRef state() const = 0;
  // True when state() hands out the same reference on every call for the
  // node's whole life: the graph then reads it once instead of after every
  // evaluate. False by default; the typed bases below answer true.
  virtual bool state_is_fixed() const noexcept { return false; }
};

// Implements the identity operations and the state reference from State.
template <class State>
class StateNode : public AnalysisNode {
 public:
  std::string_view name() const final { return StateIdentity<State>::node_name; }
  StateTypeId state_type_id() const final { return StateIdentity<State>::id; }
  std::string_view state_type_name() const final { return StateIdentity<State>::type_name; }
  StateRef state() const final {
    if (settled_on_read_) return StateRef::of<State>(published_state(), &settle_node, this);
    return StateRef::of<State>(published_state());
  }

 protected:
  virtual const State& published_state() const = 0;

  // A node whose state is settled on read calls this once, in its
  // constructor (its reference is then fixed for its whole life):
  // its state() then hands out references whose reads call settle_state()
  // first. Every read of the state comes after the node's evaluate in the
  // same frame or between frames, so the sources of the deferred work are
  // still the ones the evaluate saw.
  void settle_state_on_read() noexcept { settled_on_read_ = true; }
  // Does the work the last evaluate left for the first read; nothing when
  // there is none.
  virtual void settle_state() {}

  // Where evaluate last found each of its inputs (NodeInputs::read).
  NodeInputHints input_hints_;

 private:
  // A read holds the state by a const reference, but the node itself is
  // never a const object: its settle may write it.
  static void settle_node(const void* owner) {
    const_cast<StateNode*>(static_cast<const StateNode*>(owner))->settle_state();
  }
  bool settled_on_read_ = false;
};

// A node that is its own state: class TouchCalculator final : public SelfStateNode<TouchCalculator>.
template <class Self>
class SelfStateNode : public StateNode<Self> {
 public:
  // The node itself, with or without settling from the start.
  bool state_is_fixed() const noexcept final { return true; }

 protected:
  const Self& published_state() const final {
    static_assert(std::is_base_of_v<SelfStateNode<Self>, Self>, "Self must derive from SelfStateNode<Self>");
    return static_cast<const Self&>(*this);
  }
};

// A node that keeps working data beside the state it publishes, state_.
template <class State>
class MemberStateNode : public StateNode<State> {
 public:
  // The member, with or without settling from the start.
  bool state_is_fixed() const noexcept final { return true; }

 protected:
  const State& published_state() const final { return state_; }
  State state_{};
};

}  // namespace lumen_tally
