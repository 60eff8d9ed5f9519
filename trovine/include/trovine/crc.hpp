#pragma once
// The replay format's CRC-32 over the header and content sections: MSB-first
// (neither input nor output reflected), polynomial 0x04C11DB7, initial
// register 0x10340DFE, final XOR 0xFFFFFFFF.
// Check values: "123456789" -> 0xDBFA7673, "" -> 0xEFCBF201, "abc" -> 0x7479044C.

#include <cstdint>
#include <span>

namespace trovine {

inline constexpr std::uint32_t kReplayCrcPolynomial = 0x04C11DB7u;
inline constexpr std::uint32_t kReplayCrcInit = 0x10340DFEu;

// Table-driven, 16 bytes per step.
std::uint32_t replay_crc32(std::span<const std::uint8_t> bytes) noexcept;

// One bit at a time; the reference the fast form is checked against.
std::uint32_t replay_crc32_bitwise(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace trovine
