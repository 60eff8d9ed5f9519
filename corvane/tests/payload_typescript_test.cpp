// The interface's record types are the ones the payload's records describe:
// the checked-in file is the generator's output, and the declarations follow
// the writer's rules (optional values and floats may be null, empty lists are
// left out, unwritten members are not declared).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "corvane/payload/metrics_payload.hpp"

namespace corvane {
namespace {

std::string declaration_of(const std::string& text, const std::string& name) {
  const auto start = text.find("export interface " + name + " {");
  if (start == std::string::npos) return {};
  return text.substr(start, text.find("\n}\n", start) + 3 - start);
}

TEST(PayloadTypeScript, CheckedInTypesAreCurrent) {
  const std::filesystem::path file =
      std::filesystem::path(__FILE__).parent_path().parent_path() / "ui/src/lib/records.generated.ts";
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << file;
  std::ostringstream checked_in;
  checked_in << in.rdbuf();
  EXPECT_TRUE(checked_in.str() == metrics_payload_type_script())
      << file << " is stale: run build/corvane/corvane-record-types > corvane/ui/src/lib/records.generated.ts";
}

TEST(PayloadTypeScript, DeclarationsFollowTheWriter) {
  const std::string text = metrics_payload_type_script();
  EXPECT_EQ(declaration_of(text, "DodgeResetStats"),
            "export interface DodgeResetStats {\n"
            "  count: number;\n"
            "  on_ball_count: number;\n"
            "  flip_reset_used_count: number;\n"
            "  flip_reset_unused_count: number;\n"
            "  flip_reset_total_time_to_use: number | null;\n"
            "  flip_reset_min_time_to_use: number | null;\n"
            "}\n");
  const std::string touch = declaration_of(text, "TouchStats");
  EXPECT_NE(touch.find("  is_last_touch: boolean;\n"), std::string::npos);
  EXPECT_NE(touch.find("  last_touch_frame: number | null;\n"), std::string::npos);
  EXPECT_NE(touch.find("  labeled_touch_counts?: LabeledCounts;\n"), std::string::npos);
  EXPECT_NE(declaration_of(text, "RotationPlayerStats")
                .find(R"(  current_role_state: "unknown" | "first_man" | "second_man" | "third_man" | "ambiguous";)"),
            std::string::npos);
  // The core records' goal-time lists are read but never written.
  const std::string core = declaration_of(text, "CorePlayerStats");
  EXPECT_NE(core.find("  last_goal_against_position: GoalContextPosition | null;\n"), std::string::npos);
  EXPECT_NE(core.find("  header_corrections: Array<string>;\n"), std::string::npos);
  EXPECT_EQ(core.find("goal_times"), std::string::npos);
  // Each module names its record under its payload key; records shared by
  // modules are declared once.
  EXPECT_NE(text.find("  doubleTapStats: CountTeamStats;\n"), std::string::npos);
  EXPECT_NE(text.find("  ballHalfStats: BallHalfTeamView;\n"), std::string::npos);
  EXPECT_NE(text.find("  wavedashStats: WavedashStats;\n"), std::string::npos);
  EXPECT_EQ(text.find("export interface CountTeamStats {"), text.rfind("export interface CountTeamStats {"));
}

}  // namespace
}  // namespace corvane
