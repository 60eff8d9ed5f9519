#pragma once
// The outputs that the builtin node types declare (52 outputs of 41 nodes),
// so that each node's outputs() can return its slice of one static table.

#include <span>
#include <string_view>

#include "lumen_tally/stats/analysis_node.hpp"

namespace lumen_tally {

// The outputs of the named node type, in declaration order; empty for a node
// that declares none.
std::span<const NodeOutput> builtin_node_outputs(std::string_view node_name) noexcept;

// Every builtin output, grouped by node.
std::span<const NodeOutput> all_builtin_node_outputs() noexcept;

}  // namespace lumen_tally
