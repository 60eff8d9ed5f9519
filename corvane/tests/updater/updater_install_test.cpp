// Which file an update replaces, where it may, and the replacement itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "corvane/updater/install.hpp"
#include "updater_test_support.hpp"

namespace {

using namespace corvane::updater;
using namespace corvane::updater::testing;
namespace fs = std::filesystem;

// Sets a variable, or unsets it for a null value, and puts the earlier state back at the end of
// the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the string literals used here
  // do.
  const char* name_;
  std::optional<std::string> old_;
};

// The head of the running test program, which carries a real executable header for this machine.
std::string own_bytes(std::size_t count) {
  std::string bytes = read_text("/proc/self/exe");
  return bytes.substr(0, count);
}

TEST(UpdaterInstall, TheProgramsFileIsTheAppImageOnlyWhenRunFromItsMount) {
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  ScratchFolder folder;
  const fs::path image = folder.path() / "Corvane.AppImage";
  write_text(image, "image");
  {
    ScopedEnv appimage("APPIMAGE", nullptr);
    ScopedEnv appdir("APPDIR", nullptr);
    auto file = own_program_file();
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(*file, exe);
  }
  {
    ScopedEnv appimage("APPIMAGE", image.c_str());
    // With APPDIR naming the folder of the test binary, the program appears to run from inside the
    // image's mount, so the image file is the one to replace. In the next block APPDIR names
    // another folder, and the same APPIMAGE is ignored.
    ScopedEnv appdir("APPDIR", exe.parent_path().c_str());
    EXPECT_EQ(own_program_file().value(), image);
  }
  {
    // Variables inherited from elsewhere don't count.
    ScopedEnv appimage("APPIMAGE", image.c_str());
    ScopedEnv appdir("APPDIR", folder.path().c_str());
    EXPECT_EQ(own_program_file().value(), exe);
  }
}

TEST(UpdaterInstall, SystemFoldersAreLeftToThePackageManager) {
  for (const char* path : {"/usr/bin/env", "/bin/sh"}) {
    // Not every system has both files; a missing one would be refused for another reason.
    if (!fs::exists(path)) continue;
    auto checked = replaceable_path(path);
    ASSERT_FALSE(checked) << path;
    EXPECT_NE(checked.error().find("the update must come from the system's package manager"), std::string::npos)
        << checked.error();
  }
  ScratchFolder folder;
  const fs::path mine = folder.path() / "corvane";
  write_text(mine, "old");
  // Compared with the canonical path, since the temporary folder may itself lie behind a link.
  EXPECT_EQ(replaceable_path(mine).value(), fs::canonical(mine));
  // A link to the program resolves to the file itself.
  fs::create_symlink(mine, folder.path() / "link");
  EXPECT_EQ(replaceable_path(folder.path() / "link").value(), fs::canonical(mine));
  EXPECT_FALSE(replaceable_path(folder.path()));  // not a regular file
  EXPECT_FALSE(replaceable_path(folder.path() / "missing"));
}

TEST(UpdaterInstall, AFolderThisUserCantWriteIsLeftToThePackageManager) {
  // Root passes permission checks, so the locked folder below wouldn't be locked.
  if (::geteuid() == 0) GTEST_SKIP() << "running as root, every folder is writable";
  ScratchFolder folder;
  const fs::path locked = folder.path() / "locked";
  fs::create_directory(locked);
  write_text(locked / "corvane", "old");
  // Read and search remain but write is gone: the program can be found, yet no file can be created
  // or renamed beside it.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  auto checked = replaceable_path(locked / "corvane");
  // Unlocked before the assertions, because a failing ASSERT returns at once and would leave a
  // folder that can't be emptied.
  fs::permissions(locked, fs::perms::owner_all);
  ASSERT_FALSE(checked);
  EXPECT_NE(checked.error().find("package manager"), std::string::npos);
}

TEST(UpdaterInstall, ReplacesTheFileWholeKeepingItsModeWithoutSetuidBits) {
  ScratchFolder folder;
  const fs::path target = folder.path() / "corvane";
  write_text(target, "old program");
  // Mode 06755 is setuid and setgid on top of 0755. The replacement must drop the two special bits
  // and keep the rest, giving 0755 below.
  ASSERT_EQ(::chmod(target.c_str(), 06755), 0);
  // Named like the updater's own temporary files, so the replacement is expected to clear it away;
  // the count of one entry at the end depends on that.
  write_text(folder.path() / ".corvane-update-Ab12Cd", "left by an install that was cut short");
  const std::string update = own_bytes(4096) + std::string(100000, 'u');
  ASSERT_TRUE(replace_file(target, update));
  EXPECT_EQ(read_text(target), update);
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  // Only the target is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(UpdaterInstall, AFailedReplacementLeavesTheFileAndNoStrayFile) {
  ScratchFolder folder;
  // There is no file to replace, so the call must fail and must not create the target or leave a
  // temporary file.
  EXPECT_FALSE(replace_file(folder.path() / "missing", "bytes"));
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(UpdaterInstall, OnlyProgramsForThisMachineAreInstalled) {
  EXPECT_TRUE(runs_here(own_bytes(4096)));
  std::string other_machine = own_bytes(4096);
  // Bytes 18 and 19 of an ELF header hold the machine, low byte first on a little-endian system.
  other_machine[18] = 40;  // an ARM 32-bit program
  other_machine[19] = 0;
  EXPECT_FALSE(runs_here(other_machine));
  std::string thirty_two = own_bytes(4096);
  // Byte 4 is the ELF class, where 1 means 32-bit; the machine field stays as it was.
  thirty_two[4] = 1;
  EXPECT_FALSE(runs_here(thirty_two));
  EXPECT_FALSE(runs_here("PK\x03\x04 an archive"));
  // The right magic but only four bytes, so the class and machine fields can't be read. The
  // literal is split because "E" would otherwise count as part of the hex escape.
  EXPECT_FALSE(runs_here("\x7f" "ELF"));
  EXPECT_FALSE(runs_here(""));
}

}  // namespace
