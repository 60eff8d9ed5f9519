#include "trovine/player_id.hpp"

#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

#include "trovine/debug_text.hpp"

namespace trovine {
namespace {

constexpr const char* kPlayerIdVariantNames[] = {"PlayStation", "PsyNet", "SplitScreen", "Steam",
                                                 "Switch",      "Xbox",   "QQ",          "Epic"};

// Seeded FNV-1a over the field bytes, finished with a 64-bit avalanche so that
// the low bits that hash tables use depend on every input byte.
class KeyedHasher {
 public:
  explicit KeyedHasher(std::uint64_t seed) noexcept : state_(kOffset ^ mix(seed)) {}

  // Eight bytes a step (read little-endian, so the result is the same on any
  // host), then the tail byte by byte.
  void bytes(const void* data, std::size_t n) noexcept {
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t word = 0;
      for (std::size_t k = 0; k < 8; ++k) word |= static_cast<std::uint64_t>(p[i + k]) << (8 * k);
      state_ = mix(state_ ^ word);
    }
    for (; i < n; ++i) {
      state_ ^= p[i];
      state_ *= kPrime;
    }
  }
  // Integers are fed little-endian by their width, independent of the host.
  template <class U>
  void integer(U v) noexcept {
    unsigned char buf[sizeof(U)];
    auto u = static_cast<std::uint64_t>(v);
    for (std::size_t i = 0; i < sizeof(U); ++i) buf[i] = static_cast<unsigned char>(u >> (8 * i));
    bytes(buf, sizeof buf);
  }
  void text(std::string_view s) noexcept {
    bytes(s.data(), s.size());
    const unsigned char end = 0xFF;
    bytes(&end, 1);
  }
  void byte_list(const std::vector<std::uint8_t>& v) noexcept {
    integer(static_cast<std::uint64_t>(v.size()));
    bytes(v.data(), v.size());
  }
  std::uint64_t finish() const noexcept { return mix(state_); }

 private:
  static constexpr std::uint64_t kOffset = 0xcbf29ce484222325ull;
  static constexpr std::uint64_t kPrime = 0x100000001b3ull;
  static std::uint64_t mix(std::uint64_t z) noexcept {
    z += 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  std::uint64_t state_;
};

struct HashFields {
  KeyedHasher& h;
  void operator()(const Ps4Id& v) const noexcept {
    h.integer(v.online_id);
    h.text(v.name);
    h.byte_list(v.unknown1);
  }
  void operator()(const PsyNetId& v) const noexcept {
    h.integer(v.online_id);
    h.byte_list(v.unknown1);
  }
  void operator()(const pid::SplitScreen& v) const noexcept { h.integer(v.id); }
  void operator()(const pid::Steam& v) const noexcept { h.integer(v.id); }
  void operator()(const SwitchId& v) const noexcept {
    h.integer(v.online_id);
    h.byte_list(v.unknown1);
  }
  void operator()(const pid::Xbox& v) const noexcept { h.integer(v.id); }
  void operator()(const pid::QQ& v) const noexcept { h.integer(v.id); }
  void operator()(const pid::Epic& v) const noexcept { h.text(v.id); }
};

// The number of an id of a number-only kind.
std::optional<std::uint64_t> number_of(const PlayerId& id) noexcept {
  if (const auto* v = std::get_if<pid::SplitScreen>(&id.variant())) return v->id;
  if (const auto* v = std::get_if<pid::Steam>(&id.variant())) return v->id;
  if (const auto* v = std::get_if<pid::Xbox>(&id.variant())) return v->id;
  if (const auto* v = std::get_if<pid::QQ>(&id.variant())) return v->id;
  return std::nullopt;
}

// The online id of an id of a record kind (PlayStation, PsyNet, Switch).
std::optional<std::uint64_t> online_id_of(const PlayerId& id) noexcept {
  if (const auto* v = std::get_if<Ps4Id>(&id.variant())) return v->online_id;
  if (const auto* v = std::get_if<PsyNetId>(&id.variant())) return v->online_id;
  if (const auto* v = std::get_if<SwitchId>(&id.variant())) return v->online_id;
  return std::nullopt;
}

// Whether the decimal text of `a` sorts before that of `b`, a prefix first.
bool decimal_less(std::uint64_t a, std::uint64_t b) noexcept {
  char text_a[20];
  char text_b[20];
  const char* end_a = std::to_chars(text_a, text_a + sizeof text_a, a).ptr;
  const char* end_b = std::to_chars(text_b, text_b + sizeof text_b, b).ptr;
  return std::string_view(text_a, static_cast<std::size_t>(end_a - text_a)) <
         std::string_view(text_b, static_cast<std::size_t>(end_b - text_b));
}

}  // namespace

const char* player_id_variant_name(PlayerId::Kind kind) noexcept {
  const auto i = static_cast<std::size_t>(kind);
  return i < std::size(kPlayerIdVariantNames) ? kPlayerIdVariantNames[i] : "";
}

std::uint64_t player_id_hash(const PlayerId& id, std::uint64_t seed) noexcept {
  KeyedHasher h(seed);
  h.integer(static_cast<std::uint64_t>(id.index()));
  std::visit(HashFields{h}, id.variant());
  if (id.split_screen_index != 0) h.integer(id.split_screen_index);
  return h.finish();
}

std::string player_id_debug(const PlayerId& id) { return debug_string(id); }

std::string split_screen_suffix(std::uint8_t index) {
  return index == 0 ? std::string() : "#" + std::to_string(index);
}

bool player_id_less(const PlayerId& a, const PlayerId& b) {
  // No variant name is a prefix of another, so ids of different variants are
  // ordered by their names alone.
  if (a.kind() != b.kind()) {
    return std::strcmp(player_id_variant_name(a.kind()), player_id_variant_name(b.kind())) < 0;
  }
  // The number kinds print as "Kind(<decimal>)": their texts differ first in
  // the digits, and ')' sorts before every digit, so comparing the digit
  // strings (a prefix first) orders them as their texts, with no text built.
  // Equal numbers leave the split-screen suffix to decide.
  if (const auto number = number_of(a)) {
    const std::uint64_t other = *number_of(b);
    if (*number != other) return decimal_less(*number, other);
    return split_screen_suffix(a.split_screen_index) < split_screen_suffix(b.split_screen_index);
  }
  // The record kinds print as "Kind(XId { online_id: <decimal>, ...": unequal
  // numbers decide as above (',' too sorts before every digit).
  if (const auto online = online_id_of(a)) {
    const std::uint64_t other = *online_id_of(b);
    if (*online != other) return decimal_less(*online, other);
  }
  // std::string compares its bytes as unsigned char, a prefix first.
  return player_id_debug(a) < player_id_debug(b);
}

}  // namespace trovine
