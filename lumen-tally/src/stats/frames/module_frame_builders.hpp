#pragma once
// The per-module frame builders: for each module with frame statistics, the
// step that reads the module's records from the stats records state and
// writes its frame object. The dispatcher (stats_frame.hpp) looks a builder up
// here once the name is known and the records state found.

#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/error.hpp"

namespace lumen_tally {

struct ModuleRecords;

using ModuleFrameBuilder = Result<nlohmann::json> (*)(const ModuleRecords& records);

struct ModuleFrameBuilderEntry {
  std::string_view module_name;
  // Null while the module's records are not part of the records yet.
  ModuleFrameBuilder build = nullptr;
};

// One entry per module that has frame statistics (a frame form other than
// Empty), in registry order.
std::span<const ModuleFrameBuilderEntry> module_frame_builders() noexcept;

// The module's entry, or null for a name without frame statistics.
const ModuleFrameBuilderEntry* find_module_frame_builder(std::string_view module_name) noexcept;

}  // namespace lumen_tally
