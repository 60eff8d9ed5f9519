// Header reads that leave the body unread: held against the header pass over
// the whole file, on the shared replays and on damaged files; and reads of a
// file that changes while it is read.

#include <gtest/gtest.h>
#include <unistd.h>

#include <tuple>

#include "cache_test_support.hpp"
#include "corvane/jobs/replay_file.hpp"
#include "corvane/platform/files.hpp"
#include "replay_walk.hpp"
#include "replay_writer.hpp"

namespace corvane::head_test {
namespace {

using testing::ScratchDir;
using testing::read_bytes;
using testing::write_bytes;

std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::uint64_t framed_header_size(const std::string& file) {
  std::uint32_t header_size = 0;
  for (int b = 3; b >= 0; --b) header_size = header_size << 8 | static_cast<unsigned char>(file[b]);
  return 8 + header_size;
}

// The plain road: the whole file read, then the header pass over all of it.
trovine::Result<trovine::ParsedReplay, ReplayFailureText> whole_header_pass(const std::string& path) {
  auto bytes = read_replay_bytes(path);
  if (!bytes) return trovine::unexpected(std::move(bytes.error()));
  return parse_replay_header(path, *bytes);
}

void expect_same_header(const trovine::ParsedReplay& head, const trovine::ParsedReplay& whole) {
  EXPECT_EQ(head.header_size, whole.header_size);
  EXPECT_EQ(head.header_crc, whole.header_crc);
  EXPECT_EQ(head.major_version, whole.major_version);
  EXPECT_EQ(head.minor_version, whole.minor_version);
  EXPECT_EQ(head.net_version, whole.net_version);
  EXPECT_EQ(head.game_type, whole.game_type);
  EXPECT_TRUE(head.properties == whole.properties);
}

std::vector<std::filesystem::path> shared_and_labelled_replays() {
  const std::filesystem::path dir = CORVANE_REPLAY_DIR;
  auto files = lumen_tally::testing::replay_files(dir);
  for (const auto& file : lumen_tally::testing::replay_files(dir / "labelled")) files.push_back(file);
  return files;
}

TEST(ReplayHead, RealReplaysAreReadOnlyAsFarAsTheirHeaderSection) {
  const auto files = shared_and_labelled_replays();
  if (files.empty()) GTEST_SKIP() << "no shared replays at " << CORVANE_REPLAY_DIR;
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    const std::string content = read_bytes(file);
    const auto whole = whole_header_pass(file.string());
    ASSERT_TRUE(whole) << whole.error().message;
    for (const auto check : {HeadCheck::HeaderOnly, HeadCheck::BodySize}) {
      const auto head = read_replay_head(file.string(), check);
      ASSERT_TRUE(head) << head.error().text.message;
      EXPECT_FALSE(head->whole);
      EXPECT_EQ(head->file_size, content.size());
      EXPECT_EQ(as_text(head->bytes), content.substr(0, framed_header_size(content)));
      expect_same_header(head->header, *whole);
    }
  }
}

// With the body's size checked, every damaged file answers as the header
// pass over the whole file does, having been read whole to find out; only a
// sound framing is read no further than the header section. Without it, a
// file cut inside its body reads its header.
TEST(ReplayHead, DamagedFilesAnswerAsTheWholeHeaderPass) {
  const auto contents = trovine::test::sample_replay_contents();
  const auto header = trovine::test::header_section(contents);
  const auto body = trovine::test::content_section(contents);
  const std::string sound = as_text(trovine::test::write_replay(contents));
  const auto framed = [&](const trovine::test::Framing& framing) {
    return as_text(trovine::test::frame_replay(header, body, framing));
  };
  const auto size = static_cast<std::int32_t>(header.size());
  struct Case {
    const char* what;
    std::string bytes;
    bool read_whole;
  };
  const std::vector<Case> cases = {
      {"sound", sound, false},
      {"bytes after the body", sound + "tail", false},
      {"cut inside the body", sound.substr(0, sound.size() - 3), true},
      {"cut right after the body's size word", sound.substr(0, header.size() + 12), true},
      {"cut inside the header section", sound.substr(0, header.size() / 2), true},
      {"only the size word", sound.substr(0, 4), true},
      {"empty", "", true},
      {"header size too small: the properties run on past it", framed(trovine::test::Framing().with_header_size(size - 6)), true},
      {"header size too large: bytes left after the properties", framed(trovine::test::Framing().with_header_size(size + 4)), true},
      {"header size beyond the file", framed(trovine::test::Framing().with_header_size(1 << 30)), true},
      {"negative header size", framed(trovine::test::Framing().with_header_size(-1)), true},
      {"body size beyond the file", framed(trovine::test::Framing().with_content_size(1 << 30)), true},
      {"negative body size", framed(trovine::test::Framing().with_content_size(-8)), true},
      {"damaged header and a wrong header CRC", sound.substr(0, 30) + std::string(40, '\xff') + sound.substr(70), true},
      {"no replay at all", std::string(5000, '\x7f'), true},
  };
  ScratchDir scratch;
  const std::string path = (scratch.path() / "x.replay").string();
  // However much the first read takes (the size words alone, the header
  // section to the byte, the section and the body's size word, more than the
  // file), the answer is the same.
  const std::uint64_t section = header.size() + 8;
  for (const std::uint64_t first_read : {std::uint64_t{8}, section - 1, section, section + 8, std::uint64_t{1} << 16}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.what << ", first read " << first_read);
      write_bytes(path, c.bytes);
      const auto file = platform::ReadableFile::open(path, trovine::kMaxReplayFileSize);
      ASSERT_TRUE(file) << file.error();
      const auto head = read_replay_head(*file, path, HeadCheck::BodySize, first_read);
      const auto whole = whole_header_pass(path);
      ASSERT_EQ(bool(head), bool(whole)) << (whole ? "" : whole.error().message);
      if (whole) {
        EXPECT_EQ(head->whole, c.read_whole);
        EXPECT_EQ(head->file_size, c.bytes.size());
        EXPECT_EQ(as_text(head->bytes), c.read_whole ? c.bytes : c.bytes.substr(0, header.size() + 8));
        expect_same_header(head->header, *whole);
      } else {
        EXPECT_TRUE(head.error().parsed);
        EXPECT_EQ(head.error().text.message, whole.error().message);
        EXPECT_EQ(head.error().text.report, whole.error().report);
      }
    }
  }

  // A body that is damaged inside a size that fits is the one difference:
  // nothing of it is read, so the header answers; and so does the header of
  // a cut file when the body's size isn't checked.
  std::string damaged_body = sound;
  std::fill(damaged_body.begin() + static_cast<std::ptrdiff_t>(header.size() + 16), damaged_body.end(), '\xff');
  for (const auto& [what, bytes, check] : std::vector<std::tuple<const char*, std::string, HeadCheck>>{
           {"damaged body", damaged_body, HeadCheck::BodySize},
           {"cut body, header only", sound.substr(0, sound.size() - 3), HeadCheck::HeaderOnly}}) {
    SCOPED_TRACE(what);
    write_bytes(path, bytes);
    ASSERT_FALSE(whole_header_pass(path));
    const auto head = read_replay_head(path, check);
    ASSERT_TRUE(head) << head.error().text.message;
    EXPECT_FALSE(head->whole);
    EXPECT_EQ(as_text(head->bytes), sound.substr(0, header.size() + 8));
    EXPECT_EQ(trovine::property_text(head->header.properties, "Id"), trovine::property_text(contents.properties, "Id"));
  }
}

TEST(ReplayHead, FilesThatCantBeReadAreNotParsed) {
  ScratchDir scratch;
  const auto large = scratch.path() / "large.replay";
  write_bytes(large, "");
  ASSERT_EQ(::truncate(large.c_str(), static_cast<off_t>(trovine::kMaxReplayFileSize + 1)), 0);
  const auto missing = scratch.path() / "missing.replay";
  for (const auto& [path, reason] : std::vector<std::pair<std::filesystem::path, std::string>>{
           {large, "file of " + std::to_string(trovine::kMaxReplayFileSize + 1) + " bytes is larger than the limit of " +
                       std::to_string(trovine::kMaxReplayFileSize) + " bytes"},
           {missing, "No such file or directory (os error 2)"},
           {scratch.path(), "Is a directory (os error 21)"}}) {
    const auto head = read_replay_head(path.string(), HeadCheck::HeaderOnly);
    ASSERT_FALSE(head) << path;
    EXPECT_FALSE(head.error().parsed);
    EXPECT_EQ(head.error().text.message, "couldn't read file \"" + path.string() + "\": " + reason);
  }
}

// A file that shrinks after it was opened reads as far as it now goes; one
// that grows reads no further than the size it was opened with.
TEST(ReadableFile, ReadsStopAtTheFilesEndAndAtTheSizeItWasOpenedWith) {
  ScratchDir scratch;
  const auto path = scratch.path() / "f";
  write_bytes(path, "0123456789");
  auto file = platform::ReadableFile::open(path, 100);
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->size(), 10u);
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(file->read_into(out, 2, 3));
  ASSERT_TRUE(file->read_into(out, 8, 5));   // cut at the end
  ASSERT_TRUE(file->read_into(out, 12, 5));  // past the end: nothing
  EXPECT_EQ(as_text(out), "23489");

  ASSERT_EQ(::truncate(path.c_str(), 4), 0);
  out.clear();
  ASSERT_TRUE(file->read_into(out, 0, 10));
  EXPECT_EQ(as_text(out), "0123");
  write_bytes(path, "abcdefghijklmnop");
  out.clear();
  ASSERT_TRUE(file->read_into(out, 0, 100));
  EXPECT_EQ(as_text(out), "abcdefghij");

  EXPECT_EQ(platform::ReadableFile::open(path, 15).error(),
            "file of 16 bytes is larger than the limit of 15 bytes");
}

}  // namespace
}  // namespace corvane::head_test
