// The goal-tag modules' JSON.

#include "stats/output/goal_tag_module.hpp"

#include <nlohmann/json.hpp>

#include "stats/calculators/goal_tag.hpp"
#include "stats/output/core_module.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"

namespace lumen_tally {

// Turns one module's goal tag events into a JSON object whose "events" array keeps their order; an
// empty span still gives an empty array. Space is reserved through the underlying array type
// because the JSON class has no reserve of its own.
Result<Json> goal_tag_module_json(std::span<const GoalTagEvent> events) {
  return to_stats_json([&](Json& module) {
    Json list = Json::array();
    list.get_ref<Json::array_t&>().reserve(events.size());
    for (const GoalTagEvent& event : events) {
      Json object = Json::object();
      write_frame_field(object, "goal_index", event.goal_index);
      write_value_field(object, "tag", goal_tag_to_json(event.tag));
      list.push_back(std::move(object));
    }
    write_value_field(module, "events", std::move(list));
  });
}

}  // namespace lumen_tally
