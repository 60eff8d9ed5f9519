#pragma once
// The analysis graph of one collection run: it holds the nodes, completes
// them with the providers of states that nothing provides (through the
// default factories their dependency records carry), orders them so that
// every node comes after the providers of the states it needs, and runs them:
// once with the replay metadata, once per frame with the frame's input
// states and once to finish.
//
// Every failure is a LumenTallyError; the graph's own ones are of kind
// CallbackError with the prefix "analysis node graph error: ".

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "lumen_tally/error.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/analysis_node.hpp"

namespace lumen_tally {

// One input handed to a frame's evaluation (borrowed).
struct InputState {
  std::string_view state_type_name;
  StateRef state;
  StateTypeId state_type_id;

  // The input of a state of type State.
  template <class State>
  static InputState of(const State& state) noexcept {
    return InputState{state_type_name_v<State>, StateRef::of(state), state_type_id_v<State>};
  }
};

class AnalysisGraph {
 public:
  // An empty graph: no nodes, no declared inputs, not built.
  AnalysisGraph();
  ~AnalysisGraph();
  AnalysisGraph(const AnalysisGraph&) = delete;
  AnalysisGraph& operator=(const AnalysisGraph&) = delete;
  AnalysisGraph(AnalysisGraph&&) noexcept;
  AnalysisGraph& operator=(AnalysisGraph&&) noexcept;

  // Appends the node; the graph owns it from now on.
  void add_node(std::unique_ptr<AnalysisNode> node);

  // Declares a state that the driver supplies with every frame. The graph
  // needs building again only when the id is new.
  void declare_input_state(StateTypeId id, std::string_view state_type_name);
  template <class State>
  void declare_input_state() {
    declare_input_state(state_type_id_v<State>, state_type_name_v<State>);
  }

  // Completes and orders the nodes; nothing to do when already built.
  Status build_analysis_graph();
  bool built() const noexcept { return built_; }

  // on_replay_meta of every node, in order.
  Status apply_replay_meta(const ReplayMeta& meta);
  // One frame: builds if needed, checks the inputs, then evaluates every node
  // in order, publishing each node's state for the nodes after it.
  Status evaluate_frame(std::span<const InputState> inputs);
  // finish of every node in order, without inputs.
  Status finish_nodes();

  // The state of the first node whose state type id is id, when that state
  // is really of that type; otherwise nothing.
  std::optional<StateRef> find_state(StateTypeId id) const noexcept;

  // The nodes: insertion order (then factory-created ones) until built,
  // evaluation order afterwards.
  std::size_t node_count() const noexcept { return nodes_.size(); }
  const AnalysisNode& node(std::size_t index) const { return *nodes_[index]; }

  // Per-node evaluation time, for benchmarks: while switched on, every
  // evaluate of a frame is timed per node (in graph order once built).
  struct NodeTime {
    std::string_view name;
    std::uint64_t nanoseconds = 0;
    std::uint64_t calls = 0;
    std::uint64_t allocations = 0;  // when an allocation counter is given
  };
  // `allocation_count`, when given, reads a process-wide count of heap
  // allocations (a benchmark's replaced operator new).
  void set_node_profiling(bool on, std::uint64_t (*allocation_count)() = nullptr) noexcept {
    profiling_ = on;
    allocation_count_ = allocation_count;
  }
  const std::vector<NodeTime>& node_profile() const noexcept { return profile_; }

 private:
  struct RequiredInput {
    StateTypeId id;
    std::string_view state_type_name;
  };

  const std::string* input_state_name(StateTypeId id) const noexcept;
  Status evaluate_profiled();
  // Binds every node to the context slot of its state type (again after the
  // order or the table changed).
  void bind_node_slots();
  void release() noexcept;

  std::vector<std::unique_ptr<AnalysisNode>> nodes_;
  std::unordered_map<StateTypeId, std::string> input_states_;
  bool built_ = false;

  // Derived by the build: the declared inputs that some node needs (the
  // dependency lists never change during a node's life), and the context
  // storage reused by every pass.
  std::vector<RequiredInput> required_inputs_;
  AnalysisContext context_;
  // Per node in order, the context slot its state goes in, valid for the
  // context's generation it was bound in, and the node's state when it is
  // fixed (read once, when bound).
  struct NodeSlot {
    std::size_t index = 0;
    std::optional<StateRef> fixed_state;
  };
  std::vector<NodeSlot> node_slots_;
  std::uint64_t node_slots_generation_ = 0;
  // Whether the slots of the nodes with a fixed state hold that state: false
  // after a binding and after a frame with an undeclared input.
  bool fixed_states_filled_ = false;
  bool profiling_ = false;
  std::uint64_t (*allocation_count_)() = nullptr;
  std::vector<NodeTime> profile_;
};

// A new, empty graph.
AnalysisGraph analysis_graph_new();

}  // namespace lumen_tally
