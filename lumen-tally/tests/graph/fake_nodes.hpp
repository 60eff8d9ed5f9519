#pragma once
// Fake analysis nodes for the graph tests. Node<'a'> publishes the state
// Letter<'a'> (node name "a", type path "tests::Sa"); what it depends on,
// reads and projects is set per letter in a process-wide script that each
// test resets, so that default factories (which take no arguments) create
// nodes that behave as the test wants.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "lumen_tally/stats/state_ids/frame_input.hpp"

namespace graph_test {

template <char C>
struct Letter {
  int evaluations = 0;
  int finishes = 0;
};

}  // namespace graph_test

namespace lumen_tally {
template <char C>
struct StateIdentity<graph_test::Letter<C>> {
  static constexpr char name_chars[] = {C, '\0'};
  static constexpr char path_chars[] = {'t', 'e', 's', 't', 's', ':', ':', 'S', C, '\0'};
  static constexpr std::string_view node_name{name_chars, 1};
  static constexpr std::string_view type_name{path_chars, sizeof(path_chars) - 1};
  // Tests build their dependency records by hand (see dep below).
  static constexpr bool has_provider = false;
  static constexpr StateTypeId id = make_state_type_id(type_name);
};
}  // namespace lumen_tally

namespace graph_test {

using lumen_tally::AnalysisContext;
using lumen_tally::NodeDependency;
using lumen_tally::NodeOutput;
using lumen_tally::Status;

using Read = std::function<Status(const AnalysisContext&)>;

// A graph error text: "analysis node graph error: " and the parts. Built by
// appending: GCC 12 at -O2 reports a false -Warray-bounds on some chains of
// std::string operator+ once several test files share a unity source.
template <class... Parts>
std::string graph_error(const Parts&... parts) {
  std::string out = "analysis node graph error: ";
  (out.append(std::string_view(parts)), ...);
  return out;
}

// What the nodes of one letter do.
struct Script {
  std::vector<NodeDependency> deps{lumen_tally::dependency_on<lumen_tally::FrameInput>()};
  std::vector<Read> evaluate_reads;
  std::vector<Read> finish_reads;
  bool fail_evaluate = false;
  bool fail_meta = false;
  std::vector<NodeOutput> outputs;
};

inline std::map<char, Script>& scripts() {
  static std::map<char, Script> s;
  return s;
}
// "evaluate:a", "finish:a", "meta:a" in call order.
inline std::vector<std::string>& call_log() {
  static std::vector<std::string> log;
  return log;
}
inline void reset_fakes() {
  scripts().clear();
  call_log().clear();
}

template <char C>
class Node final : public lumen_tally::MemberStateNode<Letter<C>> {
 public:
  std::span<const NodeOutput> outputs() const override { return script().outputs; }
  std::vector<NodeDependency> dependencies() const override { return script().deps; }
  Status on_replay_meta(const lumen_tally::ReplayMeta&) override {
    call_log().push_back(std::string("meta:") + C);
    if (script().fail_meta) return lumen_tally::fail(lumen_tally::error_kind::NoGameActor{});
    return {};
  }
  Status evaluate(const AnalysisContext& context) override {
    call_log().push_back(std::string("evaluate:") + C);
    ++this->state_.evaluations;
    if (script().fail_evaluate) return lumen_tally::fail(lumen_tally::error_kind::NoGameActor{});
    for (const Read& read : script().evaluate_reads)
      if (Status s = read(context); !s) return s;
    return {};
  }
  Status finish(const AnalysisContext& context) override {
    call_log().push_back(std::string("finish:") + C);
    ++this->state_.finishes;
    for (const Read& read : script().finish_reads)
      if (Status s = read(context); !s) return s;
    return {};
  }
  const Letter<C>& letter() const { return this->state_; }

 private:
  static Script& script() { return scripts()[C]; }
};

template <char C>
std::unique_ptr<lumen_tally::AnalysisNode> make_fake() {
  return std::make_unique<Node<C>>();
}

// A dependency on Letter<C>, with Node<C>'s factory unless told otherwise.
template <char C>
NodeDependency dep(lumen_tally::NodeFactory factory = &make_fake<C>) {
  return NodeDependency{lumen_tally::state_type_name_v<Letter<C>>, lumen_tally::state_type_id_v<Letter<C>>, factory};
}
template <char C>
NodeDependency dep_without_factory() {
  return dep<C>(nullptr);
}

// Reads Letter<C> from the context; its failure is the node's failure.
template <char C>
Read read() {
  return [](const AnalysisContext& context) -> Status {
    auto state = lumen_tally::get_state<Letter<C>>(context);
    if (!state) return lumen_tally::fail(std::move(state).error());
    return {};
  };
}
inline Read read_frame_input() {
  return [](const AnalysisContext& context) -> Status {
    auto state = lumen_tally::get_state<lumen_tally::FrameInput>(context);
    if (!state) return lumen_tally::fail(std::move(state).error());
    return {};
  };
}

// A node built on the raw interface, whose claimed state type and actual
// state are set freely: the shapes that the typed bases rule out.
class RawNode final : public lumen_tally::AnalysisNode {
 public:
  RawNode(std::string_view name, lumen_tally::StateTypeId id, std::string_view type_name, lumen_tally::StateRef state,
          std::vector<NodeDependency> deps = {})
      : name_(name), id_(id), type_name_(type_name), state_(state), deps_(std::move(deps)) {}
  std::string_view name() const override { return name_; }
  lumen_tally::StateTypeId state_type_id() const override { return id_; }
  std::string_view state_type_name() const override { return type_name_; }
  std::vector<NodeDependency> dependencies() const override { return deps_; }
  Status evaluate(const AnalysisContext&) override { return {}; }
  lumen_tally::StateRef state() const override { return state_; }

 private:
  std::string_view name_;
  lumen_tally::StateTypeId id_;
  std::string_view type_name_;
  lumen_tally::StateRef state_;
  std::vector<NodeDependency> deps_;
};

// The message text of a CallbackError (or of any one-text kind used here).
inline std::string error_text(const lumen_tally::LumenTallyError& error) {
  if (auto* k = error.get<lumen_tally::error_kind::CallbackError>()) return k->text;
  return std::string("<kind ") + error.kind_name() + ">";
}

// The node names of the graph in its current order.
inline std::vector<std::string> node_names(const lumen_tally::AnalysisGraph& graph) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < graph.node_count(); ++i) names.emplace_back(graph.node(i).name());
  return names;
}

// A FrameInput stand-in: the fake nodes only test its presence, never read it.
inline const lumen_tally::FrameInput& fake_frame_input() {
  static const int storage = 0;
  return *reinterpret_cast<const lumen_tally::FrameInput*>(&storage);
}
inline lumen_tally::InputState frame_input_state() { return lumen_tally::InputState::of(fake_frame_input()); }

inline constexpr std::string_view kFrameInputPath = "lumen_tally::stats::calculators::frame_input::FrameInput";

}  // namespace graph_test
