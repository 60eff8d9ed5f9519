#pragma once
// Stand-in nodes for the stats-frame and timeline tests: a node that
// publishes a state it is handed, so that a graph holds exactly the states a
// test sets up, without frame inputs or the nodes that normally compute them.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lumen_tally/stats/analysis_graph.hpp"
#include "lumen_tally/stats/analysis_node.hpp"

namespace lumen_tally::frame_test {

template <class State>
class PublishNode final : public MemberStateNode<State> {
 public:
  explicit PublishNode(State state, State** handle = nullptr) {
    this->state_ = std::move(state);
    if (handle != nullptr) *handle = &this->state_;
  }
  std::vector<NodeDependency> dependencies() const override { return {}; }
  Status evaluate(const AnalysisContext&) override { return {}; }
};

// Adds a node publishing `state`; the returned pointer changes it later.
template <class State>
State* publish(AnalysisGraph& graph, State state) {
  State* handle = nullptr;
  graph.add_node(std::make_unique<PublishNode<State>>(std::move(state), &handle));
  return handle;
}

// The text of a one-text error kind, or the kind's name in angle brackets.
inline std::string error_text(const LumenTallyError& error) {
  if (const auto* k = error.get<error_kind::CallbackError>()) return k->text;
  if (const auto* k = error.get<error_kind::UnknownStatsModuleName>()) return k->text;
  if (const auto* k = error.get<error_kind::StatsSerializationError>()) return k->text;
  return std::string("<") + error.kind_name() + ">";
}

}  // namespace lumen_tally::frame_test
