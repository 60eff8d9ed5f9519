// read_replay_header, read_file_bytes and read_file_buffer on files on disk.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "model/huge_pages.hpp"
#include "replay_writer.hpp"
#include "trovine/file_buffer.hpp"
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

// Sizes around the smallest file given a block of its own and around the
// block's huge pages (a file of exactly one huge page reads to the end with
// the block full).
TEST(ReadFileBuffer, HoldsTheBytesOfTheFile) {
  TempDir dir;
  constexpr std::size_t kHuge = huge_pages::kPageSize;
  const struct {
    std::size_t size;
    bool mapped;
  } cases[] = {{0, false},         {1000, false},    {(256 << 10) - 1, false}, {256 << 10, true},
               {kHuge - 1, true}, {kHuge, true},    {kHuge + 1, true},        {3 * kHuge + 12345, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<std::uint8_t> contents(c.size);
    for (std::size_t i = 0; i < c.size; ++i) contents[i] = static_cast<std::uint8_t>(i * 131 + i / 4099);
    const fs::path p = dir.file("f" + std::to_string(c.size), contents);
    auto buffer = read_file_buffer(p.string());
    ASSERT_TRUE(buffer) << buffer.error();
    // A regular file of the mapped sizes is the file's own mapping.
    EXPECT_EQ(buffer->mapped(), c.mapped);
    EXPECT_EQ(buffer->file_mapped(), c.mapped);
    const auto bytes = buffer->bytes();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), contents.begin(), contents.end()));
    // Moved, the bytes stay where they are and the source holds none.
    FileBuffer moved = std::move(*buffer);
    EXPECT_EQ(moved.bytes().data(), bytes.data());
    EXPECT_TRUE(buffer->bytes().empty());
  }
}

TEST(ReadFileBuffer, FailsAsReadFileBytesDoes) {
  TempDir dir;
  const fs::path huge = dir.file("huge.replay", {});
  ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(kMaxReplayFileSize + 1)), 0);
  for (const fs::path& p : {dir.path() / "none.replay", dir.path(), huge}) {
    SCOPED_TRACE(p.string());
    auto buffer = read_file_buffer(p.string());
    auto bytes = read_file_bytes(p.string());
    ASSERT_FALSE(buffer);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(buffer.error(), bytes.error());
  }
}

// A file whose size isn't known up front (a pipe) is read to its end on the heap.
TEST(ReadFileBuffer, ReadsAStreamToItsEnd) {
  TempDir dir;
  const fs::path fifo = dir.path() / "stream";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string text(300000, 'x');
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << text; });
  auto buffer = read_file_buffer(fifo.string());
  writer.join();
  ASSERT_TRUE(buffer) << buffer.error();
  EXPECT_FALSE(buffer->mapped());
  EXPECT_EQ(std::string(buffer->bytes().begin(), buffer->bytes().end()), text);
}

}  // namespace
}  // namespace trovine
