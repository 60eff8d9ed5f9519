// save_json_file: the dialog's answer decides; the file is replaced whole.
#include <gtest/gtest.h>

#include "corvane/library/library_commands.hpp"
#include "library_test_support.hpp"

namespace corvane::library {
namespace {

namespace fs = std::filesystem;

TEST(LibrarySaveJson, CancelWriteReplaceAndFailures) {
  testing::TempFolder temp;
  testing::RecordingApp app;

  // Cancelled: false, nothing written.
  auto cancelled = save_json_file_job(app, "stats.json", "{}");
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(*cancelled);
  EXPECT_EQ(app.asked(), std::vector<std::string>{"stats.json"});
  EXPECT_TRUE(fs::is_empty(temp.path()));

  // Written exactly as received, an existing file replaced whole; no temporary left.
  const fs::path target = temp / "out.json";
  testing::write_file(target, std::string(5000, 'o'));
  app.save_answer = target;
  const std::string contents = "{\"name\":\"Zoë ⚽\"}";
  auto written = save_json_file_job(app, "ignored.json", contents);
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_TRUE(*written);
  EXPECT_EQ(testing::read_file(target), contents);
  ASSERT_TRUE(save_json_file_job(app, "x.json", ""));
  EXPECT_EQ(testing::read_file(target), "");
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);

  // A folder where the file should go fails, and a failed write leaves the old file.
  fs::create_directory(temp / "dir.json");
  app.save_answer = temp / "dir.json";
  auto into_folder = save_json_file_job(app, "x.json", "{}");
  ASSERT_FALSE(into_folder);
  EXPECT_EQ(into_folder.error().kind, ErrorKind::Io);
  EXPECT_EQ(into_folder.error().message.rfind("couldn't write file \"" + (temp / "dir.json").string() + "\": ", 0), 0u)
      << into_folder.error().message;
  app.save_answer = temp / "missing" / "x.json";
  auto no_folder = save_json_file_job(app, "x.json", "{}");
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error().message, "couldn't write file \"" + (temp / "missing" / "x.json").string() +
                                   "\": No such file or directory (os error 2)");

  // Read-only folder: the system's text, the existing file untouched.
  const fs::path locked = temp / "locked";
  fs::create_directory(locked);
  testing::write_file(locked / "keep.json", "old");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  app.save_answer = locked / "keep.json";
  const auto denied = testing::as_unprivileged_user([&] {
    auto result = save_json_file_job(app, "keep.json", "new");
    return result ? std::string("written") : result.error().message;
  });
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(denied, "couldn't write file \"" + (locked / "keep.json").string() + "\": Permission denied (os error 13)");
  EXPECT_EQ(testing::read_file(locked / "keep.json"), "old");

  // A chosen location that is no local path.
  app.save_error = "not a local file: https://example.org/x.json";
  auto invalid = save_json_file_job(app, "x.json", "{}");
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error(), (CommandError{ErrorKind::InvalidArgument,
                                                  "invalid path: not a local file: https://example.org/x.json"}));
}

}  // namespace
}  // namespace corvane::library
