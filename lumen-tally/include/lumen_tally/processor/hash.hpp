#pragma once
// Hashing for the processor's maps. Every map gets its own random seed, so
// iteration order differs from map to map and from run to run: any output that
// followed map order would show up as run-to-run differences. Code that picks
// one of several map entries therefore always uses an explicit rule (smallest
// id, debug-text order), never "the first one visited".

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "trovine/ids.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

// A fresh random 64-bit seed (a per-thread generator seeded from the system).
std::uint64_t fresh_hash_seed() noexcept;

// The splitmix64 finaliser: a cheap bijective mix of 64 bits.
constexpr std::uint64_t mix_hash(std::uint64_t x) noexcept {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// One multiply and a fold of the high half into the low: enough to spread
// ids and player keys over the prime bucket counts of the standard maps, at
// half the cost of mix_hash (the maps hash every key they visit, not only
// the one looked up). The seed still gives each map its own order.
constexpr std::uint64_t bucket_mix(std::uint64_t x) noexcept {
  x *= 0x9E3779B97F4A7C15ull;
  return x ^ (x >> 32);
}

// Seeded hash of the int32 id types (ActorId, ObjectId, StreamId).
template <class Id>
struct SeededIdHash {
  std::uint64_t seed = fresh_hash_seed();
  std::size_t operator()(Id id) const noexcept {
    return static_cast<std::size_t>(bucket_mix(seed ^ static_cast<std::uint32_t>(id.value)));
  }
};

// A cheap hash of a short text, eight bytes at a time.
inline std::uint64_t text_map_key(std::string_view text) noexcept {
  std::uint64_t key = text.size();
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, 8);
    key = mix_hash(key ^ word);
  }
  if (at < text.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, text.size() - at);
    key = mix_hash(key ^ word);
  }
  return key;
}

// A cheaper key of a longer text, from its length and its first and last
// eight bytes: an Epic id's 32 hex digits vary from id to id at both ends
// as much as anywhere, so the ends part ids as well as the whole text does,
// at a quarter of the mixing. Texts that share their length and ends share
// a key, which costs a comparison, not a wrong lookup.
inline std::uint64_t text_ends_map_key(std::string_view text) noexcept {
  if (text.size() < 16) return text_map_key(text);
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::memcpy(&first, text.data(), 8);
  std::memcpy(&last, text.data() + text.size() - 8, 8);
  return mix_hash(first ^ text.size()) ^ last;
}

// A cheap key of a player id for the maps' hash: its variant and its number,
// or its text (a PlayStation id's name besides its number). Equal ids give
// equal keys; ids that differ only in the byte lists share one, which costs
// a comparison, not a wrong lookup.
inline std::uint64_t player_id_map_key(const trovine::PlayerId& id) noexcept {
  // The kind's salt is a constant of the build, not mixed per call.
  using Kind = trovine::PlayerId::Kind;
  constexpr auto salt = [](Kind kind) { return mix_hash(static_cast<std::uint64_t>(kind)); };
  const trovine::PlayerIdVariant& v = id.variant();
  switch (id.kind()) {
    case Kind::PlayStation: {
      const trovine::Ps4Id& ps4 = *std::get_if<trovine::Ps4Id>(&v);
      return salt(Kind::PlayStation) ^ ps4.online_id ^ text_map_key(ps4.name);
    }
    case Kind::PsyNet: return salt(Kind::PsyNet) ^ std::get_if<trovine::PsyNetId>(&v)->online_id;
    case Kind::SplitScreen: return salt(Kind::SplitScreen) ^ std::get_if<trovine::pid::SplitScreen>(&v)->id;
    case Kind::Steam: return salt(Kind::Steam) ^ std::get_if<trovine::pid::Steam>(&v)->id;
    case Kind::Switch: return salt(Kind::Switch) ^ std::get_if<trovine::SwitchId>(&v)->online_id;
    case Kind::Xbox: return salt(Kind::Xbox) ^ std::get_if<trovine::pid::Xbox>(&v)->id;
    case Kind::QQ: return salt(Kind::QQ) ^ std::get_if<trovine::pid::QQ>(&v)->id;
    case Kind::Epic: return salt(Kind::Epic) ^ text_ends_map_key(std::get_if<trovine::pid::Epic>(&v)->id);
  }
  return 0;  // valueless
}

struct SeededPlayerIdHash {
  std::uint64_t seed = fresh_hash_seed();
  std::size_t operator()(const trovine::PlayerId& id) const noexcept {
    return static_cast<std::size_t>(bucket_mix(seed ^ player_id_map_key(id)));
  }
};

// Texts, with lookup by string_view without building a std::string.
struct SeededTextHash {
  using is_transparent = void;
  std::uint64_t seed = fresh_hash_seed();
  std::size_t operator()(std::string_view text) const noexcept;
};
struct TextEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

template <class V>
using ActorMap = std::unordered_map<trovine::ActorId, V, SeededIdHash<trovine::ActorId>>;
template <class V>
using ObjectMap = std::unordered_map<trovine::ObjectId, V, SeededIdHash<trovine::ObjectId>>;
template <class V>
using PlayerMap = std::unordered_map<trovine::PlayerId, V, SeededPlayerIdHash>;
template <class V>
using TextMap = std::unordered_map<std::string, V, SeededTextHash, TextEqual>;
using ActorSet = std::unordered_set<trovine::ActorId, SeededIdHash<trovine::ActorId>>;
using PlayerSet = std::unordered_set<trovine::PlayerId, SeededPlayerIdHash>;

// Makes `out` hold the entries of `in`: values under keys in both are
// assigned (so their strings and lists keep their storage), keys only in
// `out` are erased and keys only in `in` inserted. The same contents as
// `out = in`, which would copy every entry afresh, but iteration order may
// differ; nothing follows map order (see above).
template <class Map>
void assign_map_entries(Map& out, const Map& in) {
  for (auto it = out.begin(); it != out.end();) {
    const auto found = in.find(it->first);
    if (found == in.end()) {
      it = out.erase(it);
    } else {
      it->second = found->second;
      ++it;
    }
  }
  if (out.size() != in.size()) {
    for (const auto& [key, value] : in) out.try_emplace(key, value);
  }
}

}  // namespace lumen_tally
