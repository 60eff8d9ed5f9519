/*
 * Runs analysis nodes in dependency order and hands each node's state to the later ones through a
 * shared context. Nodes and declared inputs are gathered first; a build then adds default
 * providers, rejects duplicates, cycles and missing states, and sorts the list. Each frame checks
 * its inputs, enters them into the context, then evaluates and publishes node by node. Adding a
 * node or a new input voids the build, and the next frame repeats it. Cached slot indices hold
 * only while the node list and the context's generation stay the same.
 */
#include <chrono>
#include "lumen_tally/stats/analysis_graph.hpp"

#include <iterator>
#include <unordered_set>
#include <utility>

namespace lumen_tally {
namespace {

// "Duplicate providers ..." texts are built with the prefix in place.
LumenTallyError graph_error(std::string message) { return graph_error_to_error(message); }

std::string quoted_name(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out.push_back('\'');
  out.append(name);
  out.push_back('\'');
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Graph

AnalysisGraph::AnalysisGraph() = default;
AnalysisGraph::AnalysisGraph(AnalysisGraph&&) noexcept = default;

// The slot indices and their generation move together with the context they were bound to, so the
// new owner need not bind again.
AnalysisGraph& AnalysisGraph::operator=(AnalysisGraph&& other) noexcept {
  if (this != &other) {
    release();
    nodes_ = std::move(other.nodes_);
    input_states_ = std::move(other.input_states_);
    built_ = other.built_;
    required_inputs_ = std::move(other.required_inputs_);
    context_ = std::move(other.context_);
    node_slots_ = std::move(other.node_slots_);
    node_slots_generation_ = other.node_slots_generation_;
    fixed_states_filled_ = other.fixed_states_filled_;
    other.node_slots_.clear();
    other.built_ = false;
  }
  return *this;
}

AnalysisGraph::~AnalysisGraph() { release(); }

// Resets the nodes one by one because a vector does not promise the order in which it destroys its
// elements.
void AnalysisGraph::release() noexcept {
  // Nodes in list order, then the input declarations.
  for (auto& node : nodes_) node.reset();
  nodes_.clear();
  input_states_.clear();
  required_inputs_.clear();
  context_.clear();
  node_slots_.clear();
  built_ = false;
}

AnalysisGraph analysis_graph_new() { return AnalysisGraph(); }

// Null is dropped here, so the loops over nodes_ can dereference every entry without a check.
void AnalysisGraph::add_node(std::unique_ptr<AnalysisNode> node) {
  if (!node) return;
  nodes_.push_back(std::move(node));
  built_ = false;
}

// Declaring an id again only replaces its name; a new id voids the build, since it may clash with
// a node or satisfy a dependency.
void AnalysisGraph::declare_input_state(StateTypeId id, std::string_view state_type_name) {
  auto [it, inserted] = input_states_.insert_or_assign(id, std::string(state_type_name));
  (void)it;
  if (inserted) built_ = false;
}

const std::string* AnalysisGraph::input_state_name(StateTypeId id) const noexcept {
  auto it = input_states_.find(id);
  return it == input_states_.end() ? nullptr : &it->second;
}

// A failed build leaves built_ false, so the next frame tries again. Default nodes added by a
// finished completion pass stay in the list even if a later step fails.
Status AnalysisGraph::build_analysis_graph() {
  if (built_) return {};

  using ProviderIndex = std::unordered_map<StateTypeId, std::size_t>;
  ProviderIndex providers;

  // Maps each state id to the position of its provider in nodes_, so it must run again after nodes
  // are appended. A state may have one source only: one node or one declared input.
  auto index_providers = [&]() -> Status {
    providers.clear();
    providers.reserve(nodes_.size());
    for (std::size_t p = 0; p < nodes_.size(); ++p) {
      const AnalysisNode& node = *nodes_[p];
      const StateTypeId s = node.state_type_id();
      if (input_state_name(s) != nullptr) {
        return trovine::unexpected(graph_error("Duplicate providers for input state " +
                                               std::string(node.state_type_name()) + ": input and " +
                                               quoted_name(node.name())));
      }
      auto [it, inserted] = providers.try_emplace(s, p);
      if (!inserted) {
        return trovine::unexpected(graph_error("Duplicate providers for state " + std::string(node.state_type_name()) +
                                               ": " + quoted_name(nodes_[it->second]->name()) + " and " +
                                               quoted_name(node.name())));
      }
    }
    return {};
  };

  // Completion: add the providers of unmet dependencies until a pass adds none.
  while (true) {
    if (Status s = index_providers(); !s) return s;
    // New nodes wait here because appending to nodes_ inside the loop could reallocate the vector
    // being walked.
    std::vector<std::unique_ptr<AnalysisNode>> created;
    std::unordered_set<StateTypeId> requested;
    for (const auto& node : nodes_) {
      for (const NodeDependency& dep : node->dependencies()) {
        if (providers.count(dep.state_type_id) != 0 || input_state_name(dep.state_type_id) != nullptr) continue;
        // A dependency without a factory is passed over here and reported as a missing state by
        // the ordering step, if nothing else provides it by then.
        if (dep.default_factory == nullptr) continue;
        // Two nodes that lack the same state must lead to one new provider, not to a pair of
        // duplicates.
        if (!requested.insert(dep.state_type_id).second) continue;
        std::unique_ptr<AnalysisNode> fresh = dep.default_factory();
        if (!fresh) {
          return trovine::unexpected(
              graph_error("Default factory for " + std::string(dep.state_type_name) + " returned no node"));
        }
        // A node of another state type would leave the dependency unmet, so it is refused before
        // it joins the list.
        if (!(fresh->state_type_id() == dep.state_type_id)) {
          std::string message = "Default factory for " + std::string(dep.state_type_name) + " returned node " +
                                quoted_name(fresh->name()) + " providing " + std::string(fresh->state_type_name());
          fresh.reset();
          return trovine::unexpected(graph_error(std::move(message)));
        }
        created.push_back(std::move(fresh));
      }
    }
    if (created.empty()) break;
    for (auto& fresh : created) nodes_.push_back(std::move(fresh));
  }
  if (Status s = index_providers(); !s) return s;

  // Order: depth-first post-order over the dependency lists, from every node
  // in list order.
  enum class Mark : std::uint8_t { None, InProgress, Finished };
  // InProgress marks the nodes on the current path and Finished those already placed. If node 0
  // depends on node 1, visiting 0 first finishes 1, and the order becomes 1, 0.
  std::vector<Mark> marks(nodes_.size(), Mark::None);
  std::vector<std::size_t> order;
  order.reserve(nodes_.size());
  std::vector<std::string_view> path;

  // Recursion depth is bounded by the node count.
  auto visit = [&](auto& self, std::size_t i) -> Status {
    if (marks[i] == Mark::Finished) return {};
    // Reaching a node that is still on the path closes a cycle. The text starts at the root of the
    // visit, so a root x leading into a cycle of a and b reads x -> a -> b -> a.
    if (marks[i] == Mark::InProgress) {
      path.push_back(nodes_[i]->name());
      std::string joined;
      for (std::size_t k = 0; k < path.size(); ++k) {
        if (k != 0) joined.append(" -> ");
        joined.append(path[k]);
      }
      return trovine::unexpected(graph_error("Cycle detected in analysis node graph: " + joined));
    }
    marks[i] = Mark::InProgress;
    path.push_back(nodes_[i]->name());
    for (const NodeDependency& dep : nodes_[i]->dependencies()) {
      // A declared input is supplied by the caller of each frame, so there is no node to place
      // before this one.
      if (input_state_name(dep.state_type_id) != nullptr) continue;
      auto provider = providers.find(dep.state_type_id);
      if (provider != providers.end()) {
        if (Status s = self(self, provider->second); !s) return s;
        continue;
      }
      path.pop_back();
      return trovine::unexpected(graph_error("Node " + quoted_name(nodes_[i]->name()) + " depends on missing state " +
                                             std::string(dep.state_type_name)));
    }
    path.pop_back();
    marks[i] = Mark::Finished;
    order.push_back(i);
    return {};
  };
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    path.clear();
    if (Status s = visit(visit, i); !s) return s;
  }

  std::vector<std::unique_ptr<AnalysisNode>> ordered;
  ordered.reserve(nodes_.size());
  // The visits put each index into order exactly once, so no node is moved twice or left behind.
  for (std::size_t i : order) ordered.push_back(std::move(nodes_[i]));
  nodes_ = std::move(ordered);
  node_slots_.clear();  // the order changed: bound again on the next frame

  // The declared inputs that some node needs, each with the name of the last
  // dependency entry that named it.
  required_inputs_.clear();
  for (const auto& node : nodes_) {
    for (const NodeDependency& dep : node->dependencies()) {
      if (input_state_name(dep.state_type_id) == nullptr) continue;
      bool seen = false;
      for (RequiredInput& r : required_inputs_) {
        if (r.id == dep.state_type_id) {
          r.state_type_name = dep.state_type_name;
          seen = true;
          break;
        }
      }
      if (!seen) required_inputs_.push_back(RequiredInput{dep.state_type_id, dep.state_type_name});
    }
  }
  context_.reserve(nodes_.size() + input_states_.size());

  built_ = true;
  return {};
}

// Does not build the graph: only nodes already in the list receive the meta, not the defaults a
// later build adds. The first failure stops the loop, and earlier nodes have then already taken
// the meta.
Status AnalysisGraph::apply_replay_meta(const ReplayMeta& meta) {
  for (const auto& node : nodes_)
    if (Status s = node->on_replay_meta(meta); !s) return s;
  return {};
}

// Checks all inputs before the first node runs, so a refused frame does not reach any node's
// evaluate.
Status AnalysisGraph::evaluate_frame(std::span<const InputState> inputs) {
  if (!built_) {
    if (Status s = build_analysis_graph(); !s) return s;
  }

  // Compares every pair, whether the inputs are declared or not, because two states of one type
  // would compete for the same slot.
  for (std::size_t i = 1; i < inputs.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (inputs[j].state_type_id == inputs[i].state_type_id) {
        return trovine::unexpected(graph_error("Duplicate input states for " + std::string(inputs[i].state_type_name) +
                                               ": " + std::string(inputs[j].state_type_name) + " and " +
                                               std::string(inputs[i].state_type_name)));
      }
    }
  }
  // Only inputs that some node depends on must be given; a declared input that no node uses may be
  // absent.
  for (const RequiredInput& required : required_inputs_) {
    bool given = false;
    for (const InputState& input : inputs) {
      if (input.state_type_id == required.id) {
        given = true;
        break;
      }
    }
    if (!given) {
      return trovine::unexpected(
          graph_error("Missing input state " + std::string(required.state_type_name) + " for evaluation"));
    }
  }

  // The build made room for the declared inputs; more inputs than that need more.
  if (inputs.size() > input_states_.size()) context_.reserve(nodes_.size() + inputs.size());
  context_.clear();
  // A declared input never shares a node's state id (the build refuses
  // that); an undeclared one may, and then covers the node's slot until the
  // node publishes.
  bool inputs_declared = true;
  for (const InputState& input : inputs) {
    context_.state_map_insert(input.state_type_id, input.state);
    if (input_state_name(input.state_type_id) == nullptr) inputs_declared = false;
  }
  // An undeclared input may have overwritten a fixed state in its slot, so the slots must be
  // filled again before enter_slot can be relied on.
  if (!inputs_declared) fixed_states_filled_ = false;
  // Binding comes after the inputs are entered, because a new input id can grow the table and move
  // the slots.
  bind_node_slots();
  if (profiling_) return evaluate_profiled();
  // With only declared inputs the slots of the nodes whose state is fixed
  // hold that state from one frame to the next: publishing it is entering it.
  if (inputs_declared && !fixed_states_filled_) {
    for (const NodeSlot& slot : node_slots_)
      if (slot.fixed_state) context_.fill_slot(slot.index, *slot.fixed_state);
    fixed_states_filled_ = true;
  }
  const bool filled = fixed_states_filled_;
  // The lists stay put while the nodes run (a node sees only the context),
  // so they are read once, not again after every virtual call.
  const std::unique_ptr<AnalysisNode>* const nodes = nodes_.data();
  const NodeSlot* const slots = node_slots_.data();
  const std::size_t count = nodes_.size();
  for (std::size_t i = 0; i < count; ++i) {
    AnalysisNode& node = *nodes[i];
    // A failure ends the frame at once: later nodes do not run, and the states published so far
    // are cleared from the context.
    if (Status s = node.evaluate(context_); !s) {
      context_.clear();
      return s;
    }
    const NodeSlot& slot = slots[i];
    // Publishing follows evaluate, so dependents later in the list see this frame's state. A
    // changing state is fetched again each time, a filled fixed one is only entered, and a fixed
    // one in a frame with undeclared inputs is stored anew.
    if (!slot.fixed_state) {
      context_.store_in_slot(slot.index, node.state());
    } else if (filled) {
      context_.enter_slot(slot.index);
    } else {
      context_.store_in_slot(slot.index, *slot.fixed_state);
    }
  }
  context_.clear();
  return {};
}

// Returns early if both the node count and the generation still match. Otherwise, with 3 of 8
// slots keyed and two new ids, the first fits but the second grows the table to 16, so the first
// index may be wrong and a second pass reads it again.
void AnalysisGraph::bind_node_slots() {
  if (node_slots_.size() == nodes_.size() && node_slots_generation_ == context_.generation()) return;
  // Keying a new id may grow the table and move the slots bound before it:
  // bind again until a whole pass keeps the table.
  node_slots_.resize(nodes_.size());
  std::uint64_t generation = 0;
  do {
    generation = context_.generation();
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      const AnalysisNode& node = *nodes_[i];
      NodeSlot& slot = node_slots_[i];
      slot.index = context_.slot_of(node.state_type_id());
      slot.fixed_state = node.state_is_fixed() ? std::optional<StateRef>(node.state()) : std::nullopt;
    }
  } while (generation != context_.generation());
  node_slots_generation_ = generation;
  fixed_states_filled_ = false;
}

// Counters add up over frames and restart only when the node count differs from the profile's.
// Publishing lies outside the measured span, and a failing call is still counted, as the figures
// are recorded before its status is checked.
Status AnalysisGraph::evaluate_profiled() {
  if (profile_.size() != nodes_.size()) {
    profile_.clear();
    for (const auto& node : nodes_) profile_.push_back(NodeTime{node->name(), 0, 0});
  }
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    const std::uint64_t allocations_before = allocation_count_ ? allocation_count_() : 0;
    const auto start = std::chrono::steady_clock::now();
    Status s = nodes_[i]->evaluate(context_);
    const auto stop = std::chrono::steady_clock::now();
    if (allocation_count_) profile_[i].allocations += allocation_count_() - allocations_before;
    profile_[i].nanoseconds += static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(stop - start).count());
    profile_[i].calls += 1;
    if (!s) {
      context_.clear();
      return s;
    }
    const NodeSlot& slot = node_slots_[i];
    context_.store_in_slot(slot.index, slot.fixed_state ? *slot.fixed_state : nodes_[i]->state());
  }
  context_.clear();
  return {};
}

// Each finish sees the states of the nodes before it in the list, but no frame inputs, since the
// context is cleared first. The list is used as it stands, without a build.
Status AnalysisGraph::finish_nodes() {
  context_.reserve(nodes_.size());
  context_.clear();
  for (const auto& node : nodes_) {
    if (Status s = node->finish(context_); !s) {
      context_.clear();
      return s;
    }
    context_.state_map_insert(node->state_type_id(), node->state());
  }
  context_.clear();
  return {};
}

// The first node with this id decides the result: if its state is empty or of another type, the
// search ends without a value.
std::optional<StateRef> AnalysisGraph::find_state(StateTypeId id) const noexcept {
  for (const auto& node : nodes_) {
    if (!(node->state_type_id() == id)) continue;
    const StateRef state = node->state();
    if (!state.empty() && state.type_id() == id) return state;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace lumen_tally
