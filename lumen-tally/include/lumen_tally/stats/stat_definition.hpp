#pragma once
// Documentation records of the stats and events (StatDefinition) and their
// static catalogue. Node outputs refer to these records; nothing computes
// with them.

#include <cstdint>
#include <span>
#include <string_view>

namespace lumen_tally {

// A labelled value of a definition: {key, label, code}.
struct StatDefinitionValueLabel {
  std::string_view key;
  std::string_view label;
  std::uint8_t code = 0;
};

struct StatDefinition {
  std::string_view name;         // snake_case, unique in the catalogue
  std::string_view label;        // display text
  std::string_view description;  // a short text, or "Definition pending."
  std::span<const std::string_view> rules;  // 0 to 7 sentences
  std::span<const std::string_view> leading_notes;              // empty in every definition
  std::span<const StatDefinitionValueLabel> value_labels;       // only boost_pickups has one
  std::span<const std::string_view> trailing_notes;             // empty in every definition
  std::uint64_t flags = 0;                                      // 0 in every definition
  std::uint8_t code_a = 0;  // 0 to 6
  std::uint8_t code_b = 0;  // 0 to 2
  std::uint8_t code_c = 0;  // 0 or 1
};

// The 56 definitions, in their stored order.
std::span<const StatDefinition> stat_definitions() noexcept;
// The definition of that name, or null.
const StatDefinition* find_stat_definition(std::string_view name) noexcept;

}  // namespace lumen_tally
