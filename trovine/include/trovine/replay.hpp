#pragma once
// The parsed replay and the parser entry.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "trovine/frames.hpp"
#include "trovine/header_property.hpp"
#include "trovine/parse_error.hpp"
#include "trovine/result.hpp"

namespace trovine {

class PropertyKeys;

struct KeyframeEntry {
  float time = 0;
  std::int32_t frame = 0;
  std::int32_t position = 0;
  friend bool operator==(const KeyframeEntry&, const KeyframeEntry&) = default;
};

struct DebugLogEntry {
  std::int32_t frame = 0;
  std::string user;
  std::string text;
  friend bool operator==(const DebugLogEntry&, const DebugLogEntry&) = default;
};

struct TimelineMark {
  std::string description;
  std::int32_t frame = 0;
  friend bool operator==(const TimelineMark&, const TimelineMark&) = default;
};

struct ClassIndexEntry {
  std::string class_name;  // "class" in the file format and the JSON form
  std::int32_t index = 0;
  friend bool operator==(const ClassIndexEntry&, const ClassIndexEntry&) = default;
};

struct NetCacheProperty {
  std::int32_t object_ind = 0;
  std::int32_t stream_id = 0;
  friend bool operator==(const NetCacheProperty&, const NetCacheProperty&) = default;
};

struct NetCacheEntry {
  std::int32_t object_ind = 0;
  std::int32_t parent_id = 0;
  std::int32_t cache_id = 0;
  std::vector<NetCacheProperty> properties;
  friend bool operator==(const NetCacheEntry&, const NetCacheEntry&) = default;
};

// The body sections of the content section, in file order. The network data is
// only located here (a view into the input) and is not kept in ParsedReplay.
struct BodySections {
  std::vector<std::string> levels;
  std::vector<KeyframeEntry> keyframes;
  std::span<const std::uint8_t> network_data;
  std::vector<DebugLogEntry> debug_info;
  std::vector<TimelineMark> tick_marks;
  std::vector<std::string> packages;
  std::vector<std::string> objects;
  std::vector<std::string> names;
  std::vector<ClassIndexEntry> class_indices;
  std::vector<NetCacheEntry> net_cache;
};

struct ParsedReplay {
  std::int32_t header_size = 0;
  std::uint32_t header_crc = 0;
  std::int32_t major_version = 0;
  std::int32_t minor_version = 0;
  std::optional<std::int32_t> net_version;
  std::string game_type;
  PropertyList properties;
  std::int32_t content_size = 0;
  std::uint32_t content_crc = 0;
  std::optional<FrameList> network_frames;
  std::vector<std::string> levels;
  std::vector<KeyframeEntry> keyframes;
  std::vector<DebugLogEntry> debug_info;
  std::vector<TimelineMark> tick_marks;
  std::vector<std::string> packages;
  std::vector<std::string> objects;
  std::vector<std::string> names;
  std::vector<ClassIndexEntry> class_indices;
  std::vector<NetCacheEntry> net_cache;
};

// (major, minor, net) compared lexicographically as signed numbers; net 0 when absent.
struct ReplayVersion {
  std::int32_t major = 0;
  std::int32_t minor = 0;
  std::int32_t net = 0;
  friend auto operator<=>(const ReplayVersion&, const ReplayVersion&) = default;
};

enum class CrcPolicy : std::uint8_t { VerifyAlways = 0, VerifyNever = 1, VerifyOnFailure = 2, Unset = 255 };
enum class FramePolicy : std::uint8_t { DecodeRequired = 0, DecodeSkip = 1, DecodeBestEffort = 2, Unset = 255 };

struct ParseOptions {
  std::span<const std::uint8_t> bytes;
  CrcPolicy crc_policy = CrcPolicy::Unset;
  FramePolicy frame_policy = FramePolicy::Unset;
  // The header properties kept (see PropertyKeys); null: all. The parse
  // succeeds or fails the same way whatever is kept.
  const PropertyKeys* header_keys = nullptr;

  // The two policies as one little-endian word, CRC policy in the low byte
  // (0x01FF: CRC unset, frames skipped; 0x00FF: CRC unset, frames required).
  static ParseOptions from_policy_word(std::span<const std::uint8_t> bytes, std::uint16_t word) {
    return ParseOptions{bytes, static_cast<CrcPolicy>(word & 0xFF), static_cast<FramePolicy>(word >> 8), nullptr};
  }
};

inline constexpr std::uint16_t kHeaderOnlyPolicyWord = 0x01FF;
inline constexpr std::uint16_t kFullParsePolicyWord = 0x00FF;

// Pure and reentrant; the input buffer is not retained.
Result<ParsedReplay, ReplayParseError> parse_replay_bytes(const ParseOptions& options);

// Reads the file whole and parses it with frames skipped. Errors are the
// application's message texts: "couldn't read file: {}" or "couldn't parse replay: {}".
Result<ParsedReplay, std::string> read_replay_header(const std::string& path);

// Files above this size are refused with "couldn't read file: ..." before being read.
inline constexpr std::uint64_t kMaxReplayFileSize = 512ull * 1024 * 1024;

// Reads a whole file; the error is the operating system's message text.
Result<std::vector<std::uint8_t>, std::string> read_file_bytes(const std::string& path);

}  // namespace trovine
