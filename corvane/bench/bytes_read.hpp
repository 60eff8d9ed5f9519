#pragma once
// What the benchmarks count of file reads: the bytes a process has read, and
// the size of a replay's header section.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

// The bytes this process has read through read calls so far, as the kernel
// counts them ("rchar" of /proc/self/io), whether from the disk or the page
// cache; -1 when the count can't be read.
inline long long io_count(const std::string& wanted) {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == wanted) return value;
  }
  return -1;
}
inline long long bytes_read_so_far() { return io_count("rchar:"); }

// The bytes this process made the system fetch from the disk so far
// ("read_bytes"): what its reads cost the disk, read-ahead included; -1 when
// the count can't be read.
inline long long disk_bytes_so_far() { return io_count("read_bytes:"); }

// The header section of a replay file as it frames it: its size and CRC
// words and header_size bytes.
inline std::uint64_t header_section_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char word[4] = {};
  in.read(reinterpret_cast<char*>(word), 4);
  const auto header_size = static_cast<std::int32_t>(static_cast<std::uint32_t>(word[0]) | word[1] << 8 |
                                                     word[2] << 16 | static_cast<std::uint32_t>(word[3]) << 24);
  return 8 + static_cast<std::uint64_t>(std::max(header_size, 0));
}

}  // namespace bench
