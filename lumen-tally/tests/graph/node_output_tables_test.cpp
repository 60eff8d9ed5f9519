// The static stat-definition and node-output tables that refer to each other.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string_view>

#include "lumen_tally/stats/analysis_node.hpp"
#include "lumen_tally/stats/node_outputs.hpp"
#include "lumen_tally/stats/stat_definition.hpp"

namespace {

using namespace lumen_tally;

TEST(NodeOutputTables, DefinitionsAndOutputsAgree) {
  std::map<std::string_view, int> uses;
  for (const NodeOutput& output : all_builtin_node_outputs()) {
    ASSERT_NE(output.definition, nullptr) << output.node_name;
    ++uses[output.definition->name];
    if (output.stream && output.stream->kind != 0) {
      EXPECT_EQ(output.stream->parameter, 0.0f) << output.stream->name;
    }
    EXPECT_TRUE(output.extras.empty());
  }
  for (const StatDefinition& d : stat_definitions()) {
    const bool unused = d.name == "goal" || d.name == "save" || d.name == "shot" || d.name == "assist" ||
                        d.name == "event" || d.name == "air_dribble";
    const int expected = unused ? 0 : (d.name == "ball_carry" || d.name == "backboard_bounce") ? 2 : 1;
    EXPECT_EQ(uses[d.name], expected) << d.name;
  }
  EXPECT_EQ(find_stat_definition("boost_pickups")->value_labels.size(), 1u);
  EXPECT_EQ(find_stat_definition("pass")->rules.size(), 3u);
}

}  // namespace
