// read_replay_header and read_file_bytes on files on disk.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "replay_writer.hpp"
#include "trovine/replay.hpp"

namespace trovine {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "trovine-read-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  fs::path file(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const fs::path p = path_ / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(ReadReplayHeader, ParsesWithFramesSkipped) {
  TempDir dir;
  const auto contents = test::sample_replay_contents();
  auto r = read_replay_header(dir.file("a.replay", test::write_replay(contents)).string());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->properties, contents.properties);
  EXPECT_FALSE(r->network_frames);
  // The unset CRC policy: a wrong stored CRC on a sound file does not matter.
  r = read_replay_header(dir.file("b.replay", test::write_replay(contents, test::Framing().with_header_crc(3))).string());
  ASSERT_TRUE(r) << r.error();
}

TEST(ReadReplayHeader, Failures) {
  TempDir dir;
  auto missing = read_replay_header((dir.path() / "none.replay").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::string("couldn't read file: ") + std::strerror(ENOENT));

  auto directory = read_replay_header(dir.path().string());
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error(), std::string("couldn't read file: ") + std::strerror(EISDIR));

  const std::string text = "not a replay at all";
  auto not_replay = read_replay_header(dir.file("x.replay", {text.begin(), text.end()}).string());
  ASSERT_FALSE(not_replay);
  EXPECT_EQ(not_replay.error(),
            "couldn't parse replay: Could not decode replay header data at offset (8): Insufficient data. Expected "
            "544501614 bytes, but only 11 left");
}

TEST(ReadReplayHeader, RefusesFilesAboveTheSizeCapBeforeReading) {
  TempDir dir;
  const fs::path p = dir.file("huge.replay", {});
  // A sparse file: the size check must come before any read.
  ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(kMaxReplayFileSize + 1)), 0);
  auto r = read_replay_header(p.string());
  ASSERT_FALSE(r);
  // Appended, not a chain of operator+: GCC 12 at -O3 reports a false
  // -Warray-bounds on the inlined chain.
  std::string expected = "couldn't read file: file is too large (";
  expected += std::to_string(kMaxReplayFileSize + 1);
  expected += " bytes)";
  EXPECT_EQ(r.error(), expected);
}

}  // namespace
}  // namespace trovine
