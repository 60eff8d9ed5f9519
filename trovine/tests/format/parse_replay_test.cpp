// The parser entry over files from the replay writer: every section read back,
// version gates, CRC and frame policies, and hostile input.

#include <gtest/gtest.h>

#include <random>

#include "replay_writer.hpp"
#include "trovine/crc.hpp"
#include "network/errors.hpp"
#include "trovine/replay.hpp"

namespace trovine {
namespace {

using namespace trovine::test;

// Writes replay files with the test writer, parses them and compares the result with the contents
// they were written from. This helper verifies CRCs and skips frames unless a test asks otherwise,
// so a file with altered bytes needs a recomputed CRC or a looser policy to get as far as the
// parser. The tests go from full and empty files through version differences to the CRC and frame
// policies, and end with truncated and randomly altered input.
Result<ParsedReplay, ReplayParseError> parse(const std::vector<std::uint8_t>& file, CrcPolicy crc = CrcPolicy::VerifyAlways,
                                             FramePolicy frames = FramePolicy::DecodeSkip) {
  return parse_replay_bytes({file, crc, frames});
}

TEST(ParseReplay, ReadsEverySectionBack) {
  const ReplayContents contents = sample_replay_contents();
  auto file = write_replay(contents);
  const auto header = header_section(contents);
  const auto content = content_section(contents);
  // Appended after framing, so neither the stored size nor the CRC covers these bytes; the content
  // checks below would notice if they were counted.
  file.insert(file.end(), {9, 9, 9});  // bytes after the last body section are ignored
  auto r = parse(file);
  ASSERT_TRUE(r) << r.error().to_string();
  const ParsedReplay& p = *r;
  EXPECT_EQ(p.header_size, static_cast<std::int32_t>(header.size()));
  EXPECT_EQ(p.header_crc, replay_crc32(header));
  EXPECT_EQ(p.content_size, static_cast<std::int32_t>(content.size()));
  EXPECT_EQ(p.content_crc, replay_crc32(content));
  EXPECT_EQ(p.major_version, 868);
  EXPECT_EQ(p.minor_version, 32);
  EXPECT_EQ(p.net_version, 10);
  EXPECT_EQ(p.game_type, contents.game_type);
  EXPECT_EQ(p.properties, contents.properties);
  // No frames are expected because the helper's default policy skips decoding them.
  EXPECT_FALSE(p.network_frames.has_value());
  EXPECT_EQ(p.levels, contents.levels);
  EXPECT_EQ(p.keyframes, contents.keyframes);
  EXPECT_EQ(p.debug_info, contents.debug_info);
  EXPECT_EQ(p.tick_marks, contents.tick_marks);
  EXPECT_EQ(p.packages, contents.packages);
  EXPECT_EQ(p.objects, contents.objects);
  EXPECT_EQ(p.names, contents.names);
  EXPECT_EQ(p.class_indices, contents.class_indices);
  EXPECT_EQ(p.net_cache, contents.net_cache);
}

TEST(ParseReplay, EmptySectionsAndTextForms) {
  ReplayContents contents;
  // An empty list still has to be written and read as a properly ended one; nothing is left out of
  // the header.
  contents.properties = {};
  auto r = parse(write_replay(contents));
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_TRUE(r->properties.empty());
  EXPECT_TRUE(r->objects.empty());
  EXPECT_TRUE(r->net_cache.empty());

  // A UTF-16 object name and a Windows-1252 one that would not be valid UTF-8.
  ByteWriter body;
  // The six zeros stand for levels, keyframes, network data, debug info, tick marks and packages,
  // so the next word is the object count.
  body.i32(0).i32(0).i32(0).i32(0).i32(0).i32(0);
  // Both forms must come out as UTF-8: the UTF-16 text ends in U+00E9, and the byte 0xE9 is the
  // same letter in Windows-1252.
  body.i32(2).text_utf16(u"Ball\u00E9").text("\xE9t\xE9");
  body.i32(0).i32(0).i32(0);
  r = parse(frame_replay(header_section(contents), body.data()));
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->objects, (std::vector<std::string>{"Ball\u00E9", "\u00E9t\u00E9"}));
}

TEST(ParseReplay, NetVersionGate) {
  struct Case {
    std::int32_t major, minor;
    bool has_net;
  };
  // Major and minor are tested separately, not as one ordered version: 866.18 has the field, while
  // 868.17 lacks it despite the higher major and 865.30 lacks it despite the higher minor.
  for (const Case& c : {Case{866, 18, true}, Case{868, 17, false}, Case{865, 30, false}, Case{868, 32, true}}) {
    ReplayContents contents;
    contents.major_version = c.major;
    contents.minor_version = c.minor;
    contents.net_version = c.has_net ? std::optional<std::int32_t>(7) : std::nullopt;
    // A property after the gated field makes a wrong decision visible, since reading or skipping 4
    // bytes too many would shift the game type and everything behind it.
    contents.properties = {int_prop("NumFrames", 3)};
    auto r = parse(write_replay(contents));
    ASSERT_TRUE(r) << c.major << "." << c.minor << ": " << r.error().to_string();
    EXPECT_EQ(r->net_version, contents.net_version) << c.major << "." << c.minor;
    EXPECT_EQ(r->properties, contents.properties);
  }
}

TEST(ParseReplay, ZeroVersionForm) {
  ReplayContents contents;
  contents.major_version = 0;
  contents.minor_version = 0;
  contents.net_version.reset();
  // The nested list matters as well as the top level: the properties inside the array have to be
  // read in the zero-version form too.
  contents.properties = {bool_prop("b", true), byte_prop("Platform", "OnlinePlatform_Steam", std::nullopt),
                     array_prop("PlayerStats", {{bool_prop("bBot", false)}})};
  auto r = parse(write_replay(contents));
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->properties, contents.properties);
  // Read in the normal form (major version 1), the same property bytes fail.
  auto bytes = header_section(contents);
  // The version is little-endian, so changing its first byte turns 0.0 into 1.0. That is still
  // below the net version gate, so only the way properties are read changes. frame_replay is given
  // the changed header and makes a new CRC, which leaves the parse itself as the cause of the
  // failure.
  bytes[0] = 1;
  EXPECT_FALSE(parse(frame_replay(bytes, content_section(contents))));
}

TEST(ParseReplay, HeaderSizeZero) {
  // The header fields are read from offset 8 anyway; the CRC covers no bytes.
  const ReplayContents contents = sample_replay_contents();
  // The helper verifies CRCs, so the stored word has to be the checksum of an empty range. Parsing
  // on to the content also shows that its position comes from where the header fields ended, not
  // from the declared size.
  auto file = write_replay(contents, Framing().with_header_size(0).with_header_crc(0xEFCBF201u));
  auto r = parse(file);
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->header_size, 0);
  EXPECT_EQ(r->properties, contents.properties);
}

TEST(ParseReplay, CrcPolicies) {
  const ReplayContents contents = sample_replay_contents();
  auto file = write_replay(contents);
  // Alter one character of the game type: the header still parses.
  const std::size_t game_type_at = 8 + 12 + 4;
  ASSERT_EQ(file[game_type_at], 'T');
  // Changed in the finished file, so the stored CRC still belongs to the original header.
  file[game_type_at] = 'X';
  auto altered = header_section(contents);
  altered[12 + 4] = 'X';

  auto always = parse(file, CrcPolicy::VerifyAlways);
  ASSERT_FALSE(always);
  EXPECT_EQ(always.error().to_string(), "Crc mismatch. Expected " + std::to_string(replay_crc32(header_section(contents))) +
                                            " but received " + std::to_string(replay_crc32(altered)));
  // Each of these accepts the file because its sections parse. The cast value 7 checks that a
  // number outside the named policies does not start verifying either.
  for (CrcPolicy p : {CrcPolicy::Unset, CrcPolicy::VerifyNever, CrcPolicy::VerifyOnFailure, static_cast<CrcPolicy>(7)}) {
    auto r = parse(file, p);
    ASSERT_TRUE(r) << static_cast<int>(p);
    EXPECT_EQ(r->game_type, "XAGame.Replay_Soccar_TA");
  }
}

TEST(ParseReplay, FramePolicies) {
  // More frames than network data bytes: the frame stage must fail.
  ReplayContents contents = sample_replay_contents();
  // Appended before the erase so that index 9 still points at the sample's entry. If the sample's
  // property order changes, that index has to follow.
  contents.properties.push_back(int_prop("NumFrames", 1000));
  contents.properties.erase(contents.properties.begin() + 9);  // the sample's own NumFrames 0
  const auto file = write_replay(contents);

  auto skip = parse(file, CrcPolicy::VerifyAlways, FramePolicy::DecodeSkip);
  ASSERT_TRUE(skip);
  EXPECT_FALSE(skip->network_frames);
  // Under these two policies a frame failure costs only the frames: the parse succeeds,
  // network_frames stays empty and the body is still returned.
  for (FramePolicy p : {FramePolicy::DecodeBestEffort, FramePolicy::Unset}) {
    auto r = parse(file, CrcPolicy::VerifyAlways, p);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_FALSE(r->network_frames);
    EXPECT_EQ(r->objects, contents.objects);
  }
  // The same file fails as a whole once frames are required.
  auto required = parse(file, CrcPolicy::VerifyAlways, FramePolicy::DecodeRequired);
  ASSERT_FALSE(required);
  ASSERT_EQ(required.error().kind(), ReplayParseError::Kind::FrameFailure);
  // The network error's own text, without a prefix.
  const auto& failure = std::get<parse_error::FrameFailure>(required.error().variant());
  ASSERT_TRUE(failure.error);
  EXPECT_EQ(required.error().to_string(), failure.error->to_string());
  EXPECT_FALSE(required.error().to_string().empty());
}

// Both words leave the CRC policy unset and differ only in whether frames are skipped or required.
TEST(ParseReplay, PolicyWord) {
  const std::vector<std::uint8_t> none;
  const auto header_only = ParseOptions::from_policy_word(none, kHeaderOnlyPolicyWord);
  EXPECT_EQ(header_only.crc_policy, CrcPolicy::Unset);
  EXPECT_EQ(header_only.frame_policy, FramePolicy::DecodeSkip);
  const auto full = ParseOptions::from_policy_word(none, kFullParsePolicyWord);
  EXPECT_EQ(full.crc_policy, CrcPolicy::Unset);
  EXPECT_EQ(full.frame_policy, FramePolicy::DecodeRequired);
}

// Every prefix and thousands of single-byte changes of a small valid replay
// give a value or an error, never a crash (the sanitizer build runs this too).
TEST(ParseReplay, HostileInputNeverCrashes) {
  const auto file = write_replay(sample_replay_contents());
  const CrcPolicy crcs[] = {CrcPolicy::VerifyAlways, CrcPolicy::VerifyNever, CrcPolicy::Unset};
  // The bound leaves out the full file, so every prefix must be an error, starting with the empty
  // one. CRC settings differ because they decide which check meets the cut first.
  for (std::size_t n = 0; n < file.size(); ++n) {
    const std::vector<std::uint8_t> prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
    for (CrcPolicy c : crcs) {
      auto r = parse_replay_bytes({prefix, c, FramePolicy::DecodeBestEffort});
      ASSERT_FALSE(r) << "prefix " << n;
      EXPECT_FALSE(r.error().to_string().empty());
    }
  }
  // A fixed seed gives the same sequence on each run, so a failing mutation can be reproduced.
  std::mt19937 rng(12345);
  std::size_t accepted = 0;
  for (int i = 0; i < 4000; ++i) {
    auto mutated = file;
    const int changes = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < changes; ++k) {
      // A position can be drawn twice and a new byte can equal the old one, so a file may have
      // fewer real changes than drawn, or none.
      mutated[rng() % mutated.size()] = static_cast<std::uint8_t>(rng());
    }
    // With verification on, nearly all altered files would stop at the CRC check and never
    // exercise the section readers or the frame decoder.
    auto r = parse_replay_bytes({mutated, CrcPolicy::VerifyNever, FramePolicy::DecodeBestEffort});
    if (r) {
      ++accepted;
    } else {
      EXPECT_FALSE(r.error().to_string().empty());
    }
  }
  // Changes inside texts and numbers parse; the rest fail cleanly.
  EXPECT_GT(accepted, 0u);
}

}  // namespace
}  // namespace trovine
