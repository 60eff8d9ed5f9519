#pragma once
// How a node declares its outputs, beside the node itself: a function-local
// array of node_output rows that its outputs() returns, e.g.
//
//   std::span<const NodeOutput> DemoCalculator::outputs() const {
//     static const std::array kOutputs{
//         node_output("demo", "DemoNode", "DemoCalculator", EventStreamDeclaration{0, 0.0f, "demolition"}, "demolition")};
//     return kOutputs;
//   }

#include <array>  // every declaring source keeps its rows in one
#include <optional>
#include <string_view>

#include "lumen_tally/stats/analysis_node.hpp"
#include "lumen_tally/stats/stat_definition.hpp"

namespace lumen_tally {

// One output of the node named node_name. The definition is looked up by name
// in the definitions catalogue when the row is made, on the first call of the
// node's outputs(): a name the catalogue lacks leaves it null, which the node
// output test reports.
inline NodeOutput node_output(std::string_view node_name, std::string_view node_type, std::string_view calculator,
                              std::optional<EventStreamDeclaration> stream, std::string_view definition) noexcept {
  return NodeOutput{stream, find_stat_definition(definition), node_name, node_type, calculator, {}};
}

}  // namespace lumen_tally
