#include "trovine/crc.hpp"

#include <array>
#include <bit>
#include <cstring>

namespace trovine {

namespace {

// tables[0][b] advances the register by byte b; tables[k][b] by byte b
// followed by k zero bytes. Sixteen tables let one step fold 16 input bytes.
// The tables and the register are held byte-swapped, so that the input is
// loaded as little-endian words and the byte indices fall out in order.
constexpr std::uint32_t bswap32(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

struct CrcTables {
  std::array<std::array<std::uint32_t, 256>, 16> t{};
  constexpr CrcTables() {
    std::array<std::array<std::uint32_t, 256>, 16> plain{};
    for (std::uint32_t b = 0; b < 256; ++b) {
      std::uint32_t r = b << 24;
      for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ kReplayCrcPolynomial : (r << 1);
      plain[0][b] = r;
    }
    for (std::size_t k = 1; k < 16; ++k) {
      for (std::uint32_t b = 0; b < 256; ++b) {
        const std::uint32_t prev = plain[k - 1][b];
        plain[k][b] = (prev << 8) ^ plain[0][prev >> 24];
      }
    }
    for (std::size_t k = 0; k < 16; ++k) {
      for (std::size_t b = 0; b < 256; ++b) t[k][b] = bswap32(plain[k][b]);
    }
  }
};

constexpr CrcTables kTables{};

inline std::uint32_t load_le32(const std::uint8_t* p) noexcept {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = bswap32(v);
  return v;
}

}  // namespace

std::uint32_t replay_crc32(std::span<const std::uint8_t> bytes) noexcept {
  const auto& t = kTables.t;
  std::uint32_t crc = bswap32(kReplayCrcInit);
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  while (n >= 16) {
    const std::uint32_t w0 = crc ^ load_le32(p);
    const std::uint32_t w1 = load_le32(p + 4);
    const std::uint32_t w2 = load_le32(p + 8);
    const std::uint32_t w3 = load_le32(p + 12);
    crc = t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^ t[12][w0 >> 24] ^
          t[11][w1 & 0xFF] ^ t[10][(w1 >> 8) & 0xFF] ^ t[9][(w1 >> 16) & 0xFF] ^ t[8][w1 >> 24] ^
          t[7][w2 & 0xFF] ^ t[6][(w2 >> 8) & 0xFF] ^ t[5][(w2 >> 16) & 0xFF] ^ t[4][w2 >> 24] ^
          t[3][w3 & 0xFF] ^ t[2][(w3 >> 8) & 0xFF] ^ t[1][(w3 >> 16) & 0xFF] ^ t[0][w3 >> 24];
    p += 16;
    n -= 16;
  }
  while (n--) crc = (crc >> 8) ^ t[0][(crc & 0xFF) ^ *p++];
  return bswap32(crc) ^ 0xFFFFFFFFu;
}

std::uint32_t replay_crc32_bitwise(std::span<const std::uint8_t> bytes) noexcept {
  std::uint32_t crc = kReplayCrcInit;
  for (std::uint8_t b : bytes) {
    crc ^= static_cast<std::uint32_t>(b) << 24;
    for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ kReplayCrcPolynomial : (crc << 1);
  }
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace trovine
