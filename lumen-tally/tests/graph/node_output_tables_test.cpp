// The outputs that the catalogued nodes declare, read through each node's own
// outputs(), against the definitions catalogue they refer to.

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/nodes/node_catalogue.hpp"
#include "lumen_tally/stats/stat_definition.hpp"

namespace lumen_tally::node_output_tables_test {
namespace {

// A node's name in CamelCase: "backboard_bounce_state" -> "BackboardBounceState".
std::string camel_case(std::string_view snake) {
  std::string out;
  bool upper = true;
  for (char c : snake) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return out;
}

struct DeclaredOutputs {
  std::vector<std::unique_ptr<AnalysisNode>> nodes;  // keep the nodes that the outputs were read from
  std::vector<NodeOutput> outputs;                   // in catalogue order, each node's in declaration order
};

DeclaredOutputs declared_outputs() {
  DeclaredOutputs declared;
  for (const NodeCatalogueEntry& entry : node_catalogue()) {
    declared.nodes.push_back(entry.factory());
    for (const NodeOutput& output : declared.nodes.back()->outputs()) declared.outputs.push_back(output);
  }
  return declared;
}

TEST(NodeOutputTables, EveryOutputNamesItsNodeAndADefinition) {
  std::set<std::string_view> streams;
  for (const NodeCatalogueEntry& entry : node_catalogue()) {
    const std::unique_ptr<AnalysisNode> node = entry.factory();
    const std::span<const NodeOutput> outputs = node->outputs();
    // A static list: the same one on every call and for every node of the type.
    EXPECT_EQ(node->outputs().data(), outputs.data()) << entry.name;
    EXPECT_EQ(entry.factory()->outputs().data(), outputs.data()) << entry.name;
    for (const NodeOutput& output : outputs) {
      ASSERT_NE(output.definition, nullptr) << entry.name;
      EXPECT_EQ(output.node_name, node->name());
      EXPECT_TRUE(output.extras.empty()) << entry.name;
      if (!output.stream) continue;
      // A stream name is an event kind: it must say which node projects it.
      EXPECT_TRUE(streams.insert(output.stream->name).second) << output.stream->name;
      EXPECT_LE(output.stream->kind, 2u) << output.stream->name;
      if (output.stream->kind != 0) {
        EXPECT_EQ(output.stream->parameter, 0.0f) << output.stream->name;
      }
    }
  }
}

// The type labels follow the node's name and the definition the stream's,
// except where the computing type or the documented stat is another node's.
TEST(NodeOutputTables, LabelsAndDefinitionsFollowTheNamesButForTheExceptions) {
  const std::map<std::string_view, std::string_view> node_type_exceptions{{"dodge", "FlipImpulseNode"}};
  const std::map<std::string_view, std::string_view> calculator_exceptions{
      {"dodge", "FlipImpulseCalculator"},
      {"goal_context", "MatchStatsCalculator"},
      {"backboard_bounce_state", "BackboardBounceCalculator"}};
  const std::map<std::string_view, std::string_view> definition_exceptions{
      {"air_dribble", "ball_carry"}, {"core_player", "core_player_scoreboard"}, {"backboard", "backboard_bounce"}};
  const DeclaredOutputs declared = declared_outputs();
  for (const NodeOutput& output : declared.outputs) {
    const auto type = node_type_exceptions.find(output.node_name);
    EXPECT_EQ(output.node_type, type != node_type_exceptions.end() ? std::string(type->second)
                                                                    : camel_case(output.node_name) + "Node");
    const auto calculator = calculator_exceptions.find(output.node_name);
    EXPECT_EQ(output.calculator, calculator != calculator_exceptions.end()
                                     ? std::string(calculator->second)
                                     : camel_case(output.node_name) + "Calculator");
    if (!output.stream) continue;
    const auto definition = definition_exceptions.find(output.stream->name);
    EXPECT_EQ(output.definition->name,
              definition != definition_exceptions.end() ? definition->second : output.stream->name);
  }
}

// Every definition documents an output but the ones that only document the
// replay's own stats, the event envelope and the air dribble (whose output
// the ball carry definition documents).
TEST(NodeOutputTables, EveryDefinitionButTheDocumentaryOnesIsUsed) {
  const std::set<std::string_view> documentary{"goal", "save", "shot", "assist", "event", "air_dribble"};
  std::set<std::string_view> used;
  const DeclaredOutputs declared = declared_outputs();
  for (const NodeOutput& output : declared.outputs) used.insert(output.definition->name);
  for (const StatDefinition& definition : stat_definitions()) {
    EXPECT_EQ(used.contains(definition.name), !documentary.contains(definition.name)) << definition.name;
  }
  EXPECT_EQ(find_stat_definition("boost_pickups")->value_labels.size(), 1u);
  EXPECT_EQ(find_stat_definition("pass")->rules.size(), 3u);
}

// The nodes with more than one output, without a stream, or sharing their
// definition with another node: their outputs in declaration order, as stream
// names ("-" for none) with the definition each refers to.
TEST(NodeOutputTables, NodesWithSeveralOrSharedOutputsDeclareThemInOrder) {
  const std::map<std::string_view, std::vector<std::string>> expected{
      {"dodge_reset", {"dodge_reset:dodge_reset", "flip_reset:flip_reset"}},
      {"match_stats", {"timeline:timeline", "core_player:core_player_scoreboard"}},
      {"positioning",
       {"player_activity:player_activity", "field_third:field_third", "field_half:field_half", "ball_depth:ball_depth",
        "depth_role:depth_role", "ball_proximity:ball_proximity", "shadow_defense:shadow_defense"}},
      {"boost", {"boost_pickups:boost_pickups", "boost_respawn:boost_respawn"}},
      {"rotation", {"rotation_role:rotation_role", "first_man_change:first_man_change"}},
      {"expected_goals", {"-:threat_touch", "-:threat_episode"}},
      {"backboard_bounce_state", {"-:backboard_bounce"}},
      {"backboard", {"backboard:backboard_bounce"}},
      {"ball_carry", {"ball_carry:ball_carry"}},
      {"air_dribble", {"air_dribble:ball_carry"}},
  };
  for (const auto& [name, outputs] : expected) {
    const NodeCatalogueEntry* entry = find_catalogue_entry(name);
    ASSERT_NE(entry, nullptr) << name;
    std::vector<std::string> declared;
    for (const NodeOutput& output : entry->factory()->outputs()) {
      declared.push_back(std::string(output.stream ? output.stream->name : "-") + ":" +
                         std::string(output.definition->name));
    }
    EXPECT_EQ(declared, outputs) << name;
  }
}

}  // namespace
}  // namespace lumen_tally::node_output_tables_test
