#include "corvane/jobs/replay_file.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <variant>

#include "corvane/platform/files.hpp"
#include "corvane/text/message_text.hpp"
#include "trovine/parse_error.hpp"
#include "trovine/replay.hpp"

namespace corvane {
namespace {

// The contexts of the header's framing and section: a failure in one of them
// says nothing about a replay, only that the file's first bytes aren't one.
constexpr std::array<std::string_view, 8> kHeaderSections = {
    "header size", "header crc", "header data", "major version", "minor version", "net version", "game type",
    "header properties"};

bool fails_in_the_header(const trovine::ReplayParseError& error) {
  if (const auto* failure = std::get_if<trovine::parse_error::SectionFailure>(&error.variant())) {
    for (std::string_view section : kHeaderSections) {
      if (section == failure->section) return true;
    }
    return false;
  }
  if (const auto* corrupt = std::get_if<trovine::parse_error::CorruptSection>(&error.variant())) {
    return corrupt->section == "header";
  }
  return false;
}

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The kind named after "variant: " in an analysis error's debug text.
std::string_view error_kind(std::string_view debug_text) {
  constexpr std::string_view kVariant = ", variant: ";
  const auto at = debug_text.find(kVariant);
  if (at == std::string_view::npos) return {};
  std::string_view rest = debug_text.substr(at + kVariant.size());
  std::size_t n = 0;
  while (n < rest.size() && (is_upper(rest[n]) || is_lower_or_digit(rest[n]))) ++n;
  return rest.substr(0, n);
}

std::string starting_with(std::string_view what, std::string_view path, std::string_view reason) {
  std::string out(what);
  out.append(" ").append(text::in_quotes(path)).append(": ").append(reason);
  return out;
}

std::uint32_t le32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// The header section's size and CRC words, and the body section's, which
// follow the header section.
constexpr std::uint64_t kSectionWords = 8;
constexpr std::uint64_t kBodyWords = 8;

// The header section's length as the file frames it (its size and CRC words
// and header_size bytes), when the file is long enough to hold it and
// `after` bytes more.
std::optional<std::uint64_t> header_section_size(std::span<const std::uint8_t> words, std::uint64_t file_size,
                                                 std::uint64_t after) {
  if (words.size() < 4) return std::nullopt;
  const auto header_size = static_cast<std::int32_t>(le32(words.data()));
  if (header_size < 0) return std::nullopt;
  const std::uint64_t section = kSectionWords + static_cast<std::uint64_t>(header_size);
  if (section + after > file_size) return std::nullopt;
  return section;
}

// Whether the body section announced after the header section fits in the
// file: a file cut short says so here, without its body being read.
bool body_fits(std::span<const std::uint8_t> bytes, std::uint64_t section, std::uint64_t file_size) {
  const auto body_size = static_cast<std::int32_t>(le32(bytes.data() + section));
  return body_size >= 0 && section + kBodyWords + static_cast<std::uint64_t>(body_size) <= file_size;
}

// A body section that stands in for the file's unread one: its size word, a
// CRC word that marks it, and the body's ten counted lists (levels,
// keyframes, network data, debug info, tick marks, packages, objects, names,
// class index, net cache), each empty.
constexpr std::uint32_t kStandInMark = 0x44485643;  // "CVHD"
constexpr std::size_t kStandInLists = 10;

std::vector<std::uint8_t> stand_in_body() {
  std::vector<std::uint8_t> body(kBodyWords + 4 * kStandInLists, 0);
  const std::uint32_t words[2] = {4 * kStandInLists, kStandInMark};
  for (std::size_t w = 0; w < 2; ++w) {
    for (std::size_t b = 0; b < 4; ++b) body[4 * w + b] = static_cast<std::uint8_t>(words[w] >> (8 * b));
  }
  return body;
}

// The header pass of the parser over the header section followed by the
// stand-in body, so that the header is read by the parser's own rules and
// limits. The parser reads the body section from where the header's
// properties end; finding the stand-in's mark there shows that they ended
// exactly at the section's end, as in a sound file, and so that the header
// read is the one the whole file would give. None when the header doesn't
// parse or ends elsewhere: the caller then reads the whole file.
std::optional<trovine::ParsedReplay> parse_header_section(std::vector<std::uint8_t>& bytes, std::uint64_t section,
                                                          const trovine::PropertyKeys* keep) {
  static const std::vector<std::uint8_t> stand_in = stand_in_body();
  bytes.resize(static_cast<std::size_t>(section));
  bytes.insert(bytes.end(), stand_in.begin(), stand_in.end());
  auto options = trovine::ParseOptions::from_policy_word(bytes, trovine::kHeaderOnlyPolicyWord);
  options.header_keys = keep;
  auto parsed = trovine::parse_replay_bytes(options);
  bytes.resize(static_cast<std::size_t>(section));
  if (!parsed || parsed->content_crc != kStandInMark || parsed->content_size != static_cast<std::int32_t>(4 * kStandInLists)) {
    return std::nullopt;
  }
  return std::move(*parsed);
}

}  // namespace

std::string kind_in_words(std::string_view kind) {
  std::string out;
  for (std::size_t i = 0; i < kind.size(); ++i) {
    const char c = kind[i];
    if (is_upper(c) && i > 0) {
      const bool after_word = is_lower_or_digit(kind[i - 1]);
      const bool ends_capitals = is_upper(kind[i - 1]) && i + 1 < kind.size() && is_lower_or_digit(kind[i + 1]);
      if (after_word || ends_capitals) out.push_back(' ');
    }
    out.push_back(is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

ReplayFailureText read_failure(std::string_view path, std::string_view reason) {
  return {ErrorKind::Io, starting_with("couldn't read file", path, reason),
          "couldn't read file: " + std::string(reason)};
}

ReplayFailureText parse_failure(std::string_view path, const trovine::ReplayParseError& error) {
  const std::string parser_text = error.to_string();
  const std::string reason = fails_in_the_header(error) ? std::string("it isn't a replay file") : parser_text;
  return {ErrorKind::NotAReplay, starting_with("couldn't parse replay", path, reason),
          "couldn't parse replay: " + parser_text};
}

ReplayFailureText stats_failure(std::string_view path, std::string_view collection_text) {
  constexpr std::string_view kComputed = "couldn't compute stats: ";
  constexpr std::string_view kSerialized = "couldn't serialize collected stats: ";
  std::string reason;
  if (collection_text.starts_with(kComputed)) {
    const std::string_view kind = error_kind(collection_text);
    reason = kind.empty() ? std::string("the analysis failed")
                          : "the analysis can't follow its frames (" + kind_in_words(kind) + ")";
  } else if (collection_text.starts_with(kSerialized)) {
    std::string_view detail = collection_text.substr(kSerialized.size());
    // The JSON library's messages begin with its own tag, "[json.exception.…] ".
    if (detail.starts_with("[")) {
      if (const auto end = detail.find("] "); end != std::string_view::npos) detail.remove_prefix(end + 2);
    }
    reason = "its statistics couldn't be written as JSON (" + std::string(detail) + ")";
  } else {
    reason = std::string(collection_text);
  }
  return {ErrorKind::Analysis, starting_with("couldn't compute stats for", path, reason),
          std::string(collection_text)};
}

ReplayFailureText conversion_failure(std::string_view path, std::string_view conversion_text) {
  return {ErrorKind::Analysis, starting_with("couldn't convert the stats of", path, conversion_text),
          std::string(conversion_text)};
}

trovine::Result<std::vector<std::uint8_t>, ReplayFailureText> read_replay_bytes(const std::string& path) {
  auto bytes = platform::read_whole_file(path, trovine::kMaxReplayFileSize);
  if (!bytes) return trovine::unexpected(read_failure(path, bytes.error()));
  return std::move(*bytes);
}

trovine::Result<trovine::ParsedReplay, ReplayFailureText> parse_replay_header(std::string_view path,
                                                                             std::span<const std::uint8_t> bytes) {
  auto parsed =
      trovine::parse_replay_bytes(trovine::ParseOptions::from_policy_word(bytes, trovine::kHeaderOnlyPolicyWord));
  if (!parsed) return trovine::unexpected(parse_failure(path, parsed.error()));
  return std::move(*parsed);
}

trovine::Result<ReplayHead, ReplayHeadFailure> read_replay_head(const std::string& path, HeadCheck check) {
  auto file = platform::ReadableFile::open(path, trovine::kMaxReplayFileSize);
  if (!file) return trovine::unexpected(ReplayHeadFailure{read_failure(path, file.error()), false});
  return read_replay_head(*file, path, check);
}

trovine::Result<ReplayHead, ReplayHeadFailure> read_replay_head(const platform::ReadableFile& file,
                                                                std::string_view path, HeadCheck check,
                                                                std::uint64_t first_read,
                                                                const trovine::PropertyKeys* keep) {
  ReplayHead head;
  head.file_size = file.size();
  // Only the head is wanted: the system's read-ahead would otherwise fetch
  // far more of the file from the disk than the header (megabytes, with a
  // large read-ahead setting) for every header read.
  file.advise_random_access();
  auto read = file.read_into(head.bytes, 0, std::min(head.file_size, std::max(first_read, kSectionWords)));
  if (!read) return trovine::unexpected(ReplayHeadFailure{read_failure(path, read.error()), false});
  const std::uint64_t after = check == HeadCheck::BodySize ? kBodyWords : 0;
  if (const auto section = header_section_size(head.bytes, head.file_size, after)) {
    const std::uint64_t wanted = *section + after;
    if (head.bytes.size() < wanted) {
      read = file.read_into(head.bytes, head.bytes.size(), wanted - head.bytes.size());
      if (!read) return trovine::unexpected(ReplayHeadFailure{read_failure(path, read.error()), false});
    }
    // Short when the file shrank while being read.
    const bool framed = head.bytes.size() >= wanted && (after == 0 || body_fits(head.bytes, *section, head.file_size));
    if (framed) {
      if (auto header = parse_header_section(head.bytes, *section, keep)) {
        head.header = std::move(*header);
        return head;
      }
    }
  }
  head.bytes.clear();
  read = file.read_into(head.bytes, 0, head.file_size);
  if (!read) return trovine::unexpected(ReplayHeadFailure{read_failure(path, read.error()), false});
  auto header = parse_replay_header(path, head.bytes);
  if (!header) return trovine::unexpected(ReplayHeadFailure{std::move(header.error()), true});
  head.header = std::move(*header);
  head.whole = true;
  return head;
}

}  // namespace corvane
