#pragma once
// Helpers shared by the attribute decoder tests: decode a hand-built stream and
// report the value or error with the number of bits consumed.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bit_writer.hpp"
#include "network/attribute_decoder.hpp"

namespace trovine {
// Failure messages show the error's text.
inline void PrintTo(const AttributeDecodeError& e, std::ostream* os) { *os << e.to_string(); }
}  // namespace trovine

namespace trovine::test {

struct Decoded {
  Result<AttributeValue, AttributeDecodeError> result;
  std::uint64_t consumed = 0;
};

inline AttributeDecoder decoder_for(ReplayVersion version, bool qword_as_string = false) {
  AttributeDecoder d;
  d.version = version;
  d.product_decoder.version = version;
  d.qword_as_string = qword_as_string;
  return d;
}

// Decodes `kind` from the writer's bytes; with `byte_limit` only that many
// leading bytes are given to the reader.
inline Decoded decode_with(AttributeKind kind, const BitWriter& w, const AttributeDecoder& d,
                           std::optional<std::size_t> byte_limit = std::nullopt) {
  std::vector<std::uint8_t> data = w.bytes();
  if (byte_limit && *byte_limit < data.size()) data.resize(*byte_limit);
  BitReader r(data);
  std::array<std::uint8_t, kAttributeScratchSize> scratch{};
  auto result = decode_attribute(kind, r, d, scratch);
  return Decoded{std::move(result), r.bit_position()};
}

inline std::string error_text(const Decoded& d) {
  if (d.result) return "(no error)";
  return d.result.error().to_string();
}

inline AttributeDecodeError not_enough(std::string_view label) {
  return AttributeDecodeError::not_enough_data_for(label);
}

}  // namespace trovine::test
