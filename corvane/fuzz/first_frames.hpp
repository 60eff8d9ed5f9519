#pragma once
// The fuzz targets' replays: the small replays of a folder, and (the
// whole-road target's seeds) a real replay cut to its first frames. The
// header's "NumFrames" says how many and the network data ends after them
// (sizes and both CRCs written again), so the cut is a well-formed replay a
// fraction of the size, every part but the network data kept byte for byte.
// The decoder stops after NumFrames frames and needs every byte up to the
// last one's last bit: the cut keeps the fewest bytes that decode them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "trovine/body_sections.hpp"
#include "trovine/byte_cursor.hpp"
#include "trovine/crc.hpp"
#include "trovine/replay.hpp"

namespace corvane::fuzz {

using Bytes = std::vector<std::uint8_t>;

// The replay folder: CORVANE_REPLAY_DIR from the environment, else the build's.
inline std::filesystem::path replay_dir() {
  if (const char* env = std::getenv("CORVANE_REPLAY_DIR")) return env;
  return CORVANE_REPLAY_DIR;
}

// The small replays of a folder (the replay folder unless named), sorted.
// The larger ones carry tens of kilobytes of object and class tables that
// every input would parse and set up again, which under the sanitizers costs
// more than the frames.
inline constexpr std::uintmax_t kMaxReplayBytes = 80000;
inline std::vector<std::filesystem::path> replay_files(const std::filesystem::path& dir = replay_dir()) {
  std::vector<std::filesystem::path> paths;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    if (e.path().extension() == ".replay" && e.file_size(ec) <= kMaxReplayBytes) paths.push_back(e.path());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

namespace detail {

inline void put_u32(Bytes& bytes, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::uint32_t get_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 4; i-- > 0;) v = v << 8 | bytes[at + i];
  return v;
}

// Where a replay's parts lie: the header section after its size and CRC, the
// content section after its own, the network data inside it (its 4-byte
// length just before it) and the value of the header's NumFrames Int.
struct Layout {
  std::size_t header_begin = 8, header_end = 0;
  std::size_t content_begin = 0, content_end = 0;
  std::size_t network_begin = 0, network_end = 0;
  std::size_t num_frames_at = 0;
};

inline std::optional<Layout> layout_of(std::span<const std::uint8_t> file) {
  if (file.size() < 8) return std::nullopt;
  Layout l;
  l.header_end = l.header_begin + get_u32(file, 0);
  if (l.header_end + 8 > file.size()) return std::nullopt;
  l.content_begin = l.header_end + 8;
  l.content_end = l.content_begin + get_u32(file, l.header_end);
  if (l.content_end > file.size()) return std::nullopt;
  trovine::ByteCursor cursor(file.subspan(l.content_begin, l.content_end - l.content_begin));
  auto body = trovine::read_body_sections(cursor);
  if (!body) return std::nullopt;
  l.network_begin = static_cast<std::size_t>(body->network_data.data() - file.data());
  l.network_end = l.network_begin + body->network_data.size();
  // The property as the header writes it: key, kind, the 8-byte size, the value.
  static constexpr std::string_view kNumFrames("\x0a\0\0\0NumFrames\0\x0c\0\0\0IntProperty\0", 30);
  const auto header = file.subspan(l.header_begin, l.header_end - l.header_begin);
  const auto found = std::search(header.begin(), header.end(), kNumFrames.begin(), kNumFrames.end());
  if (header.end() - found < static_cast<std::ptrdiff_t>(kNumFrames.size() + 12)) return std::nullopt;
  l.num_frames_at = l.header_begin + static_cast<std::size_t>(found - header.begin()) + kNumFrames.size() + 8;
  return l;
}

inline Bytes cut(std::span<const std::uint8_t> file, const Layout& l, std::uint32_t frames, std::size_t network_bytes) {
  Bytes out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(l.network_begin + network_bytes));
  out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(l.network_end),
             file.begin() + static_cast<std::ptrdiff_t>(l.content_end));
  const std::size_t content_end = out.size();
  put_u32(out, l.network_begin - 4, static_cast<std::uint32_t>(network_bytes));
  put_u32(out, l.num_frames_at, frames);
  const std::span<const std::uint8_t> view(out);
  put_u32(out, 4, trovine::replay_crc32(view.subspan(l.header_begin, l.header_end - l.header_begin)));
  put_u32(out, l.header_end, static_cast<std::uint32_t>(content_end - l.content_begin));
  put_u32(out, l.header_end + 4, trovine::replay_crc32(view.subspan(l.content_begin, content_end - l.content_begin)));
  return out;
}

inline std::optional<trovine::ParsedReplay> parse_frames(std::span<const std::uint8_t> bytes, std::size_t frames) {
  auto parsed = trovine::parse_replay_bytes(trovine::ParseOptions::from_policy_word(bytes, trovine::kFullParsePolicyWord));
  if (!parsed || !parsed->network_frames || parsed->network_frames->frames.size() != frames) return std::nullopt;
  return std::move(*parsed);
}

}  // namespace detail

// The replay parsed with only its first `frames` frames (at least one)
// decoded; none when it has fewer or they do not decode.
inline std::optional<trovine::ParsedReplay> first_frames_parsed(std::span<const std::uint8_t> file,
                                                                std::uint32_t frames) {
  const auto l = detail::layout_of(file);
  if (!l || frames == 0) return std::nullopt;
  return detail::parse_frames(detail::cut(file, *l, frames, l->network_end - l->network_begin), frames);
}

// The replay's bytes cut to its first `frames` frames, with the fewest
// network bytes that decode them; none when first_frames_parsed has none.
inline std::optional<Bytes> first_frames_replay(std::span<const std::uint8_t> file, std::uint32_t frames) {
  if (!first_frames_parsed(file, frames)) return std::nullopt;
  const auto l = detail::layout_of(file);
  // The lengths that decode are those from the last frame's last byte up.
  std::size_t fails = 0, decodes = l->network_end - l->network_begin;
  while (decodes - fails > 1) {
    const std::size_t mid = fails + (decodes - fails) / 2;
    if (detail::parse_frames(detail::cut(file, *l, frames, mid), frames)) decodes = mid;
    else fails = mid;
  }
  return detail::cut(file, *l, frames, decodes);
}

}  // namespace corvane::fuzz
