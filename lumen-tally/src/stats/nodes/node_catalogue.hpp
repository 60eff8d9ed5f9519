#pragma once
// The node types this build provides, in catalogue order: each with its name,
// its state type and the factory that makes a fresh node of it. A node type
// enters the catalogue with its calculator; the graph finds providers through
// the factories that dependency records carry, so the catalogue is for
// listing and checking what exists, not for building graphs.

#include <span>
#include <string_view>

#include "lumen_tally/stats/analysis_node.hpp"

namespace lumen_tally {

struct NodeCatalogueEntry {
  std::string_view name;
  std::string_view state_type_name;
  StateTypeId state_type_id;
  NodeFactory factory;
};

std::span<const NodeCatalogueEntry> node_catalogue() noexcept;

// The entry of the node type with this name, or null.
const NodeCatalogueEntry* find_catalogue_entry(std::string_view name) noexcept;

}  // namespace lumen_tally
