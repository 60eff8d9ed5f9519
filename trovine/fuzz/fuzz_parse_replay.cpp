// libFuzzer target: parse_replay_bytes on arbitrary bytes. The first byte
// chooses the CRC and frame policies (including values outside the named
// ones), the rest is the file.

#include <cstddef>
#include <cstdint>
#include <span>

#include "trovine/replay.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr std::uint8_t kCrc[] = {0, 1, 2, 255};
  static constexpr std::uint8_t kFrames[] = {0, 1, 2, 255};
  const std::uint8_t selector = data[0];
  const auto crc = static_cast<trovine::CrcPolicy>(kCrc[selector & 3]);
  const auto frames = static_cast<trovine::FramePolicy>(kFrames[(selector >> 2) & 3]);
  // A replay file as written by the game starts with a small header size, so
  // the seed corpus of real files also works unchanged: the selector byte then
  // is the low byte of the header size.
  const std::span<const std::uint8_t> file(data + 1, size - 1);
  auto r = trovine::parse_replay_bytes({file, crc, frames});
  if (!r) (void)r.error().to_string();
  return 0;
}
