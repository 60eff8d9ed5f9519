// The exact display texts of framing, header and body failures, over
// hand-built files.

#include <gtest/gtest.h>

#include "replay_writer.hpp"
#include "trovine/crc.hpp"
#include "trovine/replay.hpp"

namespace trovine {
namespace {

using namespace trovine::test;

// Builds hand-made replay files that each break at one known place and compares the parser's error
// text with an exact string. error_cases lists the file bytes, the CRC policy and the expected
// text, and the ExactTexts test runs the list through parse_replay_bytes with frame decoding
// skipped. Offsets in the texts count from the start of the file, so a header begins at 8, after
// its size and CRC words. A second test looks inside a corrupt-section error to show that it keeps
// the failure that caused it.
struct ErrorCase {
  std::string name;
  std::vector<std::uint8_t> file;
  CrcPolicy crc;
  std::string text;
};

// Expected offsets are computed from file sizes rather than written out, so the texts stay right
// when the sample contents change length.
std::string off(std::size_t n) { return std::to_string(n); }

// A header section whose property list is cut short by `tail` (no terminator).
std::vector<std::uint8_t> header_with_raw_properties(const ByteWriter& tail) {
  // The three versions take 12 bytes and the game type follows, so the bytes of `tail` are read as
  // the first property.
  ByteWriter w;
  w.i32(868).i32(32).i32(10).text("TAGame.Replay_Soccar_TA").bytes(tail.data());
  return w.take();
}

// A file made of the framing and the header only, so that the cursor's
// remaining bytes are exactly what the header leaves.
std::vector<std::uint8_t> header_only_file(const std::vector<std::uint8_t>& header) {
  ByteWriter w;
  // The stored CRC is the true one for these header bytes. That matters under the unset policy,
  // where a failed header with a wrong CRC is reported as corrupt and the specific text would be
  // lost.
  w.i32(static_cast<std::int32_t>(header.size())).u32(replay_crc32(header)).bytes(header);
  return w.take();
}

// Cases run in file order: framing, header, content framing, then body. Blocks that build several
// files from the same bytes keep them together so that only the CRC or the policy differs between
// them.
std::vector<ErrorCase> error_cases() {
  std::vector<ErrorCase> cases;
  const ReplayContents contents = sample_replay_contents();
  const auto header = header_section(contents);
  const auto content = content_section(contents);
  const auto good = write_replay(contents);

  // Too short for even the first word: the size needs 4 bytes at offset 0 and 3 exist.
  cases.push_back({"3-byte file", {1, 2, 3}, CrcPolicy::Unset,
                   "Could not decode replay header size at offset (0): Insufficient data. Expected 4 bytes, but only "
                   "3 left"});
  cases.push_back({"6-byte file", {1, 0, 0, 0, 5, 6}, CrcPolicy::Unset,
                   "Could not decode replay header crc at offset (4): Insufficient data. Expected 4 bytes, but only 2 "
                   "left"});
  // The size is reported as an unsigned 32-bit number, so -1 appears as 4294967295. The bytes left
  // are the file less the 8 bytes of size and CRC.
  cases.push_back({"negative header size", write_replay(contents, Framing().with_header_size(-1)), CrcPolicy::VerifyNever,
                   "Could not decode replay header data at offset (8): Insufficient data. Expected 4294967295 bytes, but only " +
                       off(good.size() - 8) + " left"});
  // 1 << 30 is 1073741824, far more than the sample holds, and the request has to fail against the
  // bytes left.
  cases.push_back({"header size beyond the file", write_replay(contents, Framing().with_header_size(1 << 30)), CrcPolicy::Unset,
                   "Could not decode replay header data at offset (8): Insufficient data. Expected 1073741824 bytes, "
                   "but only " + off(good.size() - 8) + " left"});
  // "Expected" is the word stored in the file, here 0xFFFFFFFF or 4294967295, and "received" is
  // the CRC computed over the section. Swapping them would still read plausibly, so the order is
  // pinned here.
  cases.push_back({"header CRC mismatch", write_replay(contents, Framing().with_header_crc(0xFFFFFFFFu)), CrcPolicy::VerifyAlways,
                   "Crc mismatch. Expected 4294967295 but received " + std::to_string(replay_crc32(header))});
  cases.push_back({"content CRC mismatch", write_replay(contents, Framing().with_content_crc(7)), CrcPolicy::VerifyAlways,
                   "Crc mismatch. Expected 7 but received " + std::to_string(replay_crc32(content))});
  {
    // The header fails and its CRC does not match: corrupt under the unset policy.
    ByteWriter tail;
    // The key and kind are complete, but only two bytes follow where the 4-byte property size
    // belongs.
    tail.utf8("K").utf8("IntProperty").u8(1).u8(2);
    const auto h = header_with_raw_properties(tail);
    auto file = header_only_file(h);
    // The same offset appears twice because the property failure is wrapped in the context of the
    // whole property list, and both point at the two bytes that remain.
    const std::string inner = "Could not decode replay header properties at offset (" + off(file.size() - 2) +
                              "): Could not decode replay property size at offset (" + off(file.size() - 2) +
                              "): Insufficient data. Expected 4 bytes, but only 2 left";
    cases.push_back({"nested property size context", file, CrcPolicy::Unset, inner});
    // Flipping one bit is enough to make the stored CRC wrong while the header bytes, and so the
    // parse failure itself, stay the same. `file` was copied into the case above before this
    // change, so that case keeps the good CRC.
    file[4] ^= 1;  // stored header CRC
    cases.push_back({"header failure with a bad CRC", file, CrcPolicy::Unset,
                     "Failed to parse header and crc check failed. Replay is corrupt"});
    // Without verification the bad CRC goes unnoticed and the property error comes through
    // unchanged.
    cases.push_back({"header failure with a bad CRC, never verified", file, CrcPolicy::VerifyNever, inner});
  }
  {
    ByteWriter tail;
    // A list count of -1 is widened to 64 bits before it is reported, giving 18446744073709551615,
    // unlike the section sizes, which show as 32-bit values. The offset is the end of the file
    // because the count has already been consumed.
    tail.utf8("P").utf8("ArrayProperty").u32(0).u32(0).i32(-1);
    const auto file = header_only_file(header_with_raw_properties(tail));
    cases.push_back({"array count -1", file, CrcPolicy::Unset,
                     "Could not decode replay header properties at offset (" + off(file.size()) +
                         "): list of size 18446744073709551615 is too large"});
  }
  {
    ByteWriter tail;
    // The 20,000 bytes really are present, so the failure comes from the length limit and not from
    // running out of data. The offset stands after the length word and before the text, hence file
    // size less 20000.
    tail.utf8("P").utf8("ByteProperty").u32(0).u32(0).i32(20000).zeros(20000);
    ByteWriter h;
    // Only two version words are written: with version 0.0 there is no net version, and the game
    // type follows at once.
    h.i32(0).i32(0).text("TAGame.Replay_Soccar_TA").bytes(tail.data());
    const auto file = header_only_file(h.data());
    cases.push_back({"zero-version byte text of 20,000", file, CrcPolicy::Unset,
                     "Could not decode replay header properties at offset (" + off(file.size() - 20000) +
                         "): Text of size 20000 is too large"});
  }
  {
    ByteWriter h;
    // Offset 24 is 8 bytes of framing, 12 of versions and the 4-byte length. The text is refused
    // before any of its bytes are consumed.
    h.i32(868).i32(32).i32(10).i32(10001).zeros(10001);
    const auto file = header_only_file(h.data());
    cases.push_back({"game type too long", file, CrcPolicy::Unset,
                     "Could not decode replay game type at offset (24): Text of size 10001 is too large"});
  }
  {
    ByteWriter tail;
    // 0xC3 opens a two-byte sequence, but 0x28 cannot continue it, so one byte is invalid at index
    // 0. The length 3 counts the terminating zero.
    tail.i32(3).u8(0xC3).u8(0x28).u8(0);
    const auto file = header_only_file(header_with_raw_properties(tail));
    cases.push_back({"invalid UTF-8 key", file, CrcPolicy::Unset,
                     "Could not decode replay header properties at offset (" + off(file.size()) +
                         "): Unable decode data as utf8: invalid utf-8 sequence of 1 bytes from index 0"});
  }
  {
    ByteWriter tail;
    // Both words after the kind are present, and the expected offset is the end of the file: the
    // kind is rejected only after they are read.
    tail.utf8("K").utf8("MapProperty").u32(0).u32(0);
    const auto file = header_only_file(header_with_raw_properties(tail));
    cases.push_back({"unknown property kind", file, CrcPolicy::Unset,
                     "Could not decode replay header properties at offset (" + off(file.size()) +
                         "): Did not expect a property of: MapProperty"});
  }
  {
    ByteWriter h;
    // The versions 868.32 call for a net version, and a single byte is left for it at offset 8 + 8
    // = 16.
    h.i32(868).i32(32).u8(1);
    const auto file = header_only_file(h.data());
    cases.push_back({"short net version", file, CrcPolicy::Unset,
                     "Could not decode replay net version at offset (16): Insufficient data. Expected 4 bytes, but "
                     "only 1 left"});
  }
  {
    // A valid header with nothing after it, so the next read, the content size, finds 0 bytes.
    const auto file = header_only_file(header);
    cases.push_back({"missing content size", file, CrcPolicy::Unset,
                     "Could not decode replay content size at offset (" + off(file.size()) +
                         "): Insufficient data. Expected 4 bytes, but only 0 left"});
  }
  {
    auto file = header_only_file(header);
    ByteWriter w;
    // The content size 5 is read without complaint; the failure is in the CRC word 4 bytes further
    // on, where 2 bytes remain.
    w.bytes(file).i32(5).u8(1).u8(2);
    cases.push_back({"short content crc", w.data(), CrcPolicy::Unset,
                     "Could not decode replay content crc at offset (" + off(file.size() + 4) +
                         "): Insufficient data. Expected 4 bytes, but only 2 left"});
  }
  // -5 is reported as 4294967291. The expected offset is where the content starts, found by
  // counting back from the end of the file by the content's length.
  cases.push_back({"negative content size", write_replay(contents, Framing().with_content_size(-5)), CrcPolicy::Unset,
                   "Could not decode replay content data at offset (" + off(good.size() - content.size()) +
                       "): Insufficient data. Expected 4294967291 bytes, but only " + off(content.size()) + " left"});
  {
    // The file ends right after the network data and the content size covers
    // exactly what is there.
    ReplayContents s = contents;
    auto full_content = content_section(s);
    // The first three body sections are rewritten by hand in file order, each with a leading count
    // or size, so the cut falls exactly between the network data and the debug info count.
    ByteWriter cut;
    cut.i32(static_cast<std::int32_t>(s.levels.size()));
    for (const auto& l : s.levels) cut.text(l);
    cut.i32(static_cast<std::int32_t>(s.keyframes.size()));
    for (const auto& k : s.keyframes) cut.f32(k.time).i32(k.frame).i32(k.position);
    cut.i32(static_cast<std::int32_t>(s.network_data.size())).bytes(s.network_data);
    const auto truncated = cut.take();
    // Storing the CRC of the uncut content models a file that lost its tail: the size agrees with
    // what is there but the checksum does not.
    const auto file_never = frame_replay(header, truncated, Framing().with_content_crc(replay_crc32(full_content)));
    const std::string debug_info = "Could not decode replay debug info at offset (" + off(file_never.size()) +
                                   "): Insufficient data. Expected 4 bytes, but only 0 left";
    cases.push_back({"body cut after network data, never verified", file_never, CrcPolicy::VerifyNever, debug_info});
    cases.push_back({"body cut after network data, CRC mismatch", file_never, CrcPolicy::Unset,
                     "Failed to parse body and crc check failed. Replay is corrupt"});
    cases.push_back({"body cut after network data, on-failure policy", file_never, CrcPolicy::VerifyOnFailure,
                     "Failed to parse body and crc check failed. Replay is corrupt"});
    // The same cut with a CRC made for the cut bytes. The checksum now agrees, so the unset policy
    // reports the debug info failure instead of a corrupt body.
    cases.push_back({"body cut after network data, CRC matches", frame_replay(header, truncated), CrcPolicy::Unset,
                     debug_info});
  }
  {
    ReplayContents s = contents;
    ByteWriter body;
    // No levels, then a keyframe count of 25001. No keyframe follows, yet the text names the size:
    // the limit is checked before any entry is read.
    body.i32(0).i32(25001);
    const auto file = frame_replay(header, body.data());
    cases.push_back({"keyframe count above the limit", file, CrcPolicy::Unset,
                     "Could not decode replay keyframes at offset (" + off(file.size()) +
                         "): list of size 25001 is too large"});
    ByteWriter body2;
    // With no levels and no keyframes, the third word is the network data size, and -1 is reported
    // as an unsigned 32-bit number.
    body2.i32(0).i32(0).i32(-1);
    const auto file2 = frame_replay(header, body2.data());
    cases.push_back({"negative network size", file2, CrcPolicy::Unset,
                     "Could not decode replay network data at offset (" + off(file2.size()) +
                         "): Insufficient data. Expected 4294967295 bytes, but only 0 left"});
  }
  {
    ReplayContents s = contents;
    // The valid first entry shows that the error belongs to the second one. Index 3 in the text is
    // the 0xC3 after "bad", which the following bracket cannot continue.
    s.class_indices = {{"ok", 1}, {"bad\xC3(", 2}};
    auto content_bytes = content_section(s);
    const auto file = frame_replay(header, content_bytes);
    // The failure surfaces after the bad class name's bytes were consumed.
    const std::size_t net_cache_bytes = 4 + (12 + 4 + 16) + (12 + 4);
    cases.push_back({"invalid UTF-8 class name", file, CrcPolicy::Unset,
                     "Could not decode replay class index at offset (" + off(file.size() - net_cache_bytes - 4) +
                         "): Unable decode data as utf8: invalid utf-8 sequence of 1 bytes from index 3"});
  }
  return cases;
}

TEST(ParseErrors, ExactTexts) {
  for (const auto& c : error_cases()) {
    // Frames are skipped so that a failure can come only from framing, header or body.
    auto r = parse_replay_bytes({c.file, c.crc, FramePolicy::DecodeSkip});
    // An accepted file ends the test here, since error() has nothing to compare; a wrong text
    // below only marks the case and lets the rest run.
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().to_string(), c.text) << c.name;
  }
}

// Checks both sides of the unset policy: a wrong CRC is ignored when the body parses, and turns
// the error into CorruptSection when it does not.
TEST(ParseErrors, CorruptSectionKeepsTheSectionFailure) {
  const auto contents = sample_replay_contents();
  // A body that parses is accepted under the unset policy although its CRC is
  // wrong and it runs beyond the declared content size: the CRC is only
  // consulted when the section failed.
  auto file = write_replay(contents, Framing().with_content_size(10).with_content_crc(1));
  ASSERT_TRUE(parse_replay_bytes({file, CrcPolicy::Unset, FramePolicy::DecodeSkip}));
  // The same bytes are refused once verification is unconditional, which shows that the stored CRC
  // really is wrong.
  EXPECT_FALSE(parse_replay_bytes({file, CrcPolicy::VerifyAlways, FramePolicy::DecodeSkip}));

  // Cut inside the net cache, with the content size adjusted to what is left.
  const auto header = header_section(contents);
  auto content = content_section(contents);
  // Erased, not resized: GCC 12 (-O1 with ASan) cannot see that resize()
  // only shrinks here and warns about the growing path (-Wstringop-overflow).
  ASSERT_GT(content.size(), 6u);
  // Six bytes take away one whole 4-byte value and half of the one before it, which leaves the 2
  // bytes named in the expected text.
  content.erase(content.end() - 6, content.end());
  file = frame_replay(header, content, Framing().with_content_crc(1));
  auto r = parse_replay_bytes({file, CrcPolicy::Unset, FramePolicy::DecodeSkip});
  ASSERT_FALSE(r);
  // The kind is asserted first because std::get throws when the variant holds another alternative.
  ASSERT_EQ(r.error().kind(), ReplayParseError::Kind::CorruptSection);
  const auto& corrupt = std::get<parse_error::CorruptSection>(r.error().variant());
  EXPECT_EQ(corrupt.section, "body");
  ASSERT_TRUE(corrupt.inner);
  // The inner error keeps its own offset and text, although the outer error only says that the
  // section is corrupt.
  EXPECT_EQ(corrupt.inner->to_string(), "Could not decode replay net cache at offset (" + off(file.size() - 2) +
                                            "): Insufficient data. Expected 4 bytes, but only 2 left");
}

}  // namespace
}  // namespace trovine
