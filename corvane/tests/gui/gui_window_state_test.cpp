// The window-state file: what is kept, what is refused on reading, and the
// replacement by rename.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "corvane/gui/window_state.hpp"

namespace {

using namespace corvane::shell;
namespace fs = std::filesystem;

// Saves and loads window states in a scratch folder of the test's own, and feeds raw text to the
// parser where only the reading rules matter. SetUp leaves the folder absent, so a test starts
// without any state, and either write() or a save has to create it. Bad content reads as a missing
// entry or an empty set, while a failed save is told by its return value.
class GuiWindowState : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep apart runs that share the temporary folder.
    folder_ = fs::temp_directory_path() /
              ("corvane-window-state-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  void write(const std::string& text) {
    fs::create_directories(folder_);
    // The stream is a temporary and closes at the end of the statement, so the text is in the file
    // before a test loads it.
    std::ofstream(folder_ / kWindowStateFileName) << text;
  }
  fs::path folder_;
};

TEST_F(GuiWindowState, RoundTripsThroughTheFile) {
  WindowStates states;
  states["main"] = WindowGeometry{900, 700, 40, 60, true, false, true, false};
  states["other"] = WindowGeometry{1024, 768, std::nullopt, std::nullopt, false, true, false, true};
  // Neither folder_ nor "nested" exists yet, so the save has to create both levels.
  ASSERT_TRUE(save_window_states(folder_ / "nested", states));
  auto loaded = load_window_states(folder_ / "nested");
  ASSERT_EQ(loaded.size(), 2u);
  const auto& main = loaded.at("main");
  EXPECT_EQ(main.width, 900);
  EXPECT_EQ(main.height, 700);
  EXPECT_EQ(main.x, 40);
  EXPECT_EQ(main.y, 60);
  EXPECT_TRUE(main.maximized);
  EXPECT_FALSE(main.decorated);
  const auto& other = loaded.at("other");
  // The absent position has to come back absent and not as 0, which would be a real place on the
  // screen.
  EXPECT_FALSE(other.x);
  EXPECT_TRUE(other.fullscreen);
  EXPECT_FALSE(other.visible);
}

TEST_F(GuiWindowState, LeavesOutEntriesThatDontFit) {
  // A width of 199 is too small and a height of 16385 too large. Numbers must be whole and not
  // quoted, and text that is cut short gives no entries.
  const std::vector<std::pair<std::string, bool>> cases{
      {R"({"main":{"width":900,"height":700}})", true},
      {R"({"main":{"width":199,"height":700}})", false},
      {R"({"main":{"width":900,"height":16385}})", false},
      {R"({"main":{"width":900.5,"height":700}})", false},
      {R"({"main":{"width":"900","height":700}})", false},
      {R"({"main":{"height":700}})", false},
      {R"({"main":[900,700]})", false},
      {R"([{"width":900,"height":700}])", false},
      {R"({"main":{"width":900,"height":700)", false},
      {"", false},
  };
  for (const auto& [text, kept] : cases) {
    EXPECT_EQ(window_states_from_json(text).count("main"), kept ? 1u : 0u) << text;
  }
  // A position far off any screen, or only half of one, is not restored.
  auto states = window_states_from_json(R"({"main":{"width":900,"height":700,"x":5,"y":99999999,"maximized":"yes"}})");
  ASSERT_EQ(states.count("main"), 1u);
  EXPECT_FALSE(states.at("main").x);
  // "yes" is no boolean, so the flag falls back to false, but the entry itself is kept.
  EXPECT_FALSE(states.at("main").maximized);
}

TEST_F(GuiWindowState, MissingOrOversizedFilesReadAsNoState) {
  EXPECT_TRUE(load_window_states(folder_).empty());
  // Appended, not `std::string(n, ' ') + "..."`: GCC 12 sees an overflow in
  // that sum's inlined copy when other tests share the unity source.
  std::string oversized(2 << 20, ' ');
  // JSON allows leading blanks, so this entry would be read if the 2 << 20 = 2097152 blanks before
  // it didn't make the file too large.
  oversized += R"({"main":{"width":900,"height":700}})";
  write(oversized);
  EXPECT_TRUE(load_window_states(folder_).empty());
}

TEST_F(GuiWindowState, ReplacesTheFileWhole) {
  write("old contents");
  WindowStates states;
  WindowGeometry geometry;
  geometry.width = 1000;
  geometry.height = 750;
  states["main"] = geometry;
  ASSERT_TRUE(save_window_states(folder_, states));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
  // One name in the folder means that no temporary file was left beside the new one.
  EXPECT_EQ(names, std::vector<std::string>{std::string(kWindowStateFileName)});
  EXPECT_EQ(load_window_states(folder_).at("main").width, 1000);

  // When the new file can't take the old one's place, the old one stays and
  // the new one is removed.
  fs::remove(folder_ / kWindowStateFileName);
  // A folder with something in it now holds the file's name, and a file can't be renamed over it.
  fs::create_directories(folder_ / kWindowStateFileName / "blocker");
  EXPECT_FALSE(save_window_states(folder_, states));
  names.clear();
  for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{std::string(kWindowStateFileName)});
}

}  // namespace
