#pragma once
// Keyed SipHash for the analysis package's hash maps: SipHash-1-3, seeded per
// map with random keys so that nothing can come to depend on iteration order.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lumen_tally {

struct SipKeys {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// Two fresh random keys.
SipKeys random_sip_keys();

// Incremental SipHash-c-d: write bytes, then finish (which may be called at
// any point and does not change the hasher).
template <int CompressionRounds, int FinalRounds>
class SipHasher {
 public:
  explicit SipHasher(SipKeys keys) noexcept
      : v0_(keys.k0 ^ 0x736f6d6570736575ULL),
        v1_(keys.k1 ^ 0x646f72616e646f6dULL),
        v2_(keys.k0 ^ 0x6c7967656e657261ULL),
        v3_(keys.k1 ^ 0x7465646279746573ULL) {}

  void write(const void* data, std::size_t size) noexcept {
    const auto* bytes = static_cast<const unsigned char*>(data);
    length_ += size;
    for (std::size_t i = 0; i < size; ++i) {
      tail_ |= static_cast<std::uint64_t>(bytes[i]) << (8 * ntail_);
      if (++ntail_ == 8) {
        compress(tail_);
        tail_ = 0;
        ntail_ = 0;
      }
    }
  }
  void write_u8(std::uint8_t byte) noexcept { write(&byte, 1); }
  void write_u64_le(std::uint64_t value) noexcept {
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    write(bytes, 8);
  }

  std::uint64_t finish() const noexcept {
    SipHasher s = *this;
    s.compress(((s.length_ & 0xff) << 56) | s.tail_);
    s.v2_ ^= 0xff;
    for (int i = 0; i < FinalRounds; ++i) s.round();
    return s.v0_ ^ s.v1_ ^ s.v2_ ^ s.v3_;
  }

 private:
  static constexpr std::uint64_t rotl(std::uint64_t x, int b) noexcept { return (x << b) | (x >> (64 - b)); }
  void round() noexcept {
    v0_ += v1_;
    v1_ = rotl(v1_, 13);
    v1_ ^= v0_;
    v0_ = rotl(v0_, 32);
    v2_ += v3_;
    v3_ = rotl(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = rotl(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = rotl(v1_, 17);
    v1_ ^= v2_;
    v2_ = rotl(v2_, 32);
  }
  void compress(std::uint64_t m) noexcept {
    v3_ ^= m;
    for (int i = 0; i < CompressionRounds; ++i) round();
    v0_ ^= m;
  }

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;
  std::size_t ntail_ = 0;
  std::uint64_t length_ = 0;
};

using SipHasher13 = SipHasher<1, 3>;

// A text as a map key: its bytes, then one byte 0xFF.
std::uint64_t sip_hash_text(SipKeys keys, std::string_view text) noexcept;

}  // namespace lumen_tally
