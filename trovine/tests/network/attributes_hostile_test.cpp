#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "attributes_test_support.hpp"
#include "network/inline_attributes.hpp"

namespace trovine {
namespace {

// Every kind over random bytes of every short length, under several versions:
// each call yields a value or an error and never reads past the data. Bytes of
// 0xFF make every length and count field as large as it gets.
TEST(AttributesHostile, RandomAndSaturatedDataNeverOverrun) {
  std::mt19937 rng(7);
  const ReplayVersion versions[] = {{0, 0, 0}, {868, 11, 0}, {868, 20, 6}, {868, 34, 12}};
  std::array<std::uint8_t, kAttributeScratchSize> scratch{};
  for (int round = 0; round < 200; ++round) {
    const std::size_t size = static_cast<std::size_t>(rng() % 96);
    std::vector<std::uint8_t> data(size);
    for (auto& b : data) b = round % 5 == 0 ? 0xFF : static_cast<std::uint8_t>(rng());
    for (const auto& version : versions) {
      AttributeDecoder d = test::decoder_for(version, round % 2 == 0);
      d.product_decoder.user_color = 1;
      d.product_decoder.title = 0xFFFFFFFF;
      for (int k = 0; k < kAttributeKindCount; ++k) {
        BitReader r(data);
        const auto result = decode_attribute(static_cast<AttributeKind>(k), r, d, scratch);
        ASSERT_LE(r.bit_position(), size * 8) << "kind " << k;
        if (!result) {
          ASSERT_FALSE(result.error().to_string().empty());
        }
      }
    }
  }
}

}  // namespace
}  // namespace trovine
