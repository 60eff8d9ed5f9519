#pragma once
// A car's height band: the vertical state's classification and a label
// dimension of the statistics. The numeric codes are stored and compared by
// readers.

#include <cstdint>

namespace lumen_tally {

enum class HeightBand : std::uint8_t {
  Ground = 0,   // height <= 20
  LowAir = 1,   // between the two, and any height that is not a number
  HighAir = 2,  // height >= 735.525
};

}  // namespace lumen_tally
