#pragma once
// Platform player identifiers. The debug text of a PlayerId is exact: it is
// also the key by which players are ordered everywhere in the analysis.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace trovine {

struct Ps4Id {
  std::uint64_t online_id = 0;
  std::string name;
  std::vector<std::uint8_t> unknown1;
  friend bool operator==(const Ps4Id&, const Ps4Id&) = default;
};

struct PsyNetId {
  std::uint64_t online_id = 0;
  std::vector<std::uint8_t> unknown1;
  friend bool operator==(const PsyNetId&, const PsyNetId&) = default;
};

struct SwitchId {
  std::uint64_t online_id = 0;
  std::vector<std::uint8_t> unknown1;
  friend bool operator==(const SwitchId&, const SwitchId&) = default;
};

// Payloads of the number and text variants.
namespace pid {
struct SplitScreen {
  std::uint32_t id = 0;
  friend bool operator==(const SplitScreen&, const SplitScreen&) = default;
};
struct Steam {
  std::uint64_t id = 0;
  friend bool operator==(const Steam&, const Steam&) = default;
};
struct Xbox {
  std::uint64_t id = 0;
  friend bool operator==(const Xbox&, const Xbox&) = default;
};
struct QQ {
  std::uint64_t id = 0;
  friend bool operator==(const QQ&, const QQ&) = default;
};
struct Epic {
  std::string id;
  friend bool operator==(const Epic&, const Epic&) = default;
};
}  // namespace pid

// Variant order is fixed: PlayStation, PsyNet, SplitScreen, Steam, Switch, Xbox, QQ, Epic.
using PlayerIdVariant =
    std::variant<Ps4Id, PsyNetId, pid::SplitScreen, pid::Steam, SwitchId, pid::Xbox, pid::QQ, pid::Epic>;

class PlayerId : public PlayerIdVariant {
 public:
  enum class Kind : std::uint8_t { PlayStation, PsyNet, SplitScreen, Steam, Switch, Xbox, QQ, Epic };

  PlayerId() : PlayerIdVariant(pid::SplitScreen{}) {}
  using PlayerIdVariant::PlayerIdVariant;
  using PlayerIdVariant::operator=;

  // Which of the players signed in on one console this is: 0 for the
  // console's own player, 1 to 3 for the split-screen guests, who play under
  // its platform id. It takes part in equality, hash, debug text and JSON
  // form; an id with index 0 has exactly the forms of its platform id.
  std::uint8_t split_screen_index = 0;

  Kind kind() const noexcept { return static_cast<Kind>(index()); }
  const PlayerIdVariant& variant() const noexcept { return *this; }

  static PlayerId steam(std::uint64_t id) { return PlayerId(pid::Steam{id}); }
  static PlayerId xbox(std::uint64_t id) { return PlayerId(pid::Xbox{id}); }
  static PlayerId qq(std::uint64_t id) { return PlayerId(pid::QQ{id}); }
  static PlayerId split_screen(std::uint32_t id) { return PlayerId(pid::SplitScreen{id}); }
  static PlayerId epic(std::string id) { return PlayerId(pid::Epic{std::move(id)}); }

  // Member-wise equality of the same kind, the numbers before the texts and
  // byte lists. Ids are compared in every map lookup and player search of
  // the analysis, so the number-only kinds are compared here, inline; the
  // kinds that carry texts or byte lists go to same_kind_equal.
  friend bool operator==(const PlayerId& a, const PlayerId& b) noexcept {
    if (a.index() != b.index() || a.split_screen_index != b.split_screen_index) return false;
    switch (a.kind()) {
      case Kind::SplitScreen: return a.get<pid::SplitScreen>().id == b.get<pid::SplitScreen>().id;
      case Kind::Steam: return a.get<pid::Steam>().id == b.get<pid::Steam>().id;
      case Kind::Xbox: return a.get<pid::Xbox>().id == b.get<pid::Xbox>().id;
      case Kind::QQ: return a.get<pid::QQ>().id == b.get<pid::QQ>().id;
      default: return same_kind_equal(a, b);
    }
  }

 private:
  // The alternative of a kind already checked by index().
  template <class T>
  const T& get() const noexcept {
    return *std::get_if<T>(static_cast<const PlayerIdVariant*>(this));
  }
  // Equality of two ids of the same kind that carries texts or byte lists
  // (PlayStation, PsyNet, Switch, Epic); valueless ids are equal. Inline
  // too: the analysis confirms players by one comparison per list entry.
  static bool same_kind_equal(const PlayerId& a, const PlayerId& b) noexcept {
    switch (a.kind()) {
      case Kind::PlayStation: {
        const Ps4Id& x = a.get<Ps4Id>();
        const Ps4Id& y = b.get<Ps4Id>();
        return x.online_id == y.online_id && x.name == y.name && x.unknown1 == y.unknown1;
      }
      case Kind::PsyNet: {
        const PsyNetId& x = a.get<PsyNetId>();
        const PsyNetId& y = b.get<PsyNetId>();
        return x.online_id == y.online_id && x.unknown1 == y.unknown1;
      }
      case Kind::Switch: {
        const SwitchId& x = a.get<SwitchId>();
        const SwitchId& y = b.get<SwitchId>();
        return x.online_id == y.online_id && x.unknown1 == y.unknown1;
      }
      case Kind::Epic: return a.get<pid::Epic>().id == b.get<pid::Epic>().id;
      default: return true;  // both valueless (the number kinds are compared inline)
    }
  }
};

// "PlayStation", "PsyNet", ... for a variant index.
const char* player_id_variant_name(PlayerId::Kind kind) noexcept;

// Equality, a stable content hash, and the exact one-line debug text.
inline bool player_id_eq(const PlayerId& a, const PlayerId& b) { return a == b; }
std::uint64_t player_id_hash(const PlayerId& id, std::uint64_t seed = 0) noexcept;
std::string player_id_debug(const PlayerId& id);

// What follows the platform id in the debug text: nothing for index 0, else
// "#" and the index in decimal ("Steam(5)#1"), so that a console's guests
// order right after its own player.
std::string split_screen_suffix(std::uint8_t index);

// The JSON member that carries a nonzero split-screen index beside the
// platform member: {"Steam": "5", "split_screen": 1}.
inline constexpr std::string_view kSplitScreenMember = "split_screen";

// Orders by the bytes of the debug text (the ordering used for players everywhere).
bool player_id_less(const PlayerId& a, const PlayerId& b);

// The platform id with the system id and local id it was decoded with.
// remote_id always has split-screen index 0; player_of_unique_id gives the
// player, whose index is the local id.
struct UniqueId {
  std::uint8_t system_id = 0;
  PlayerId remote_id;
  std::uint8_t local_id = 0;
  friend bool operator==(const UniqueId&, const UniqueId&) = default;
};

inline PlayerId player_of_unique_id(const UniqueId& id) {
  PlayerId player = id.remote_id;
  player.split_screen_index = id.local_id;
  return player;
}

struct PlayerIdHash {
  std::size_t operator()(const PlayerId& id) const noexcept { return static_cast<std::size_t>(player_id_hash(id)); }
};

}  // namespace trovine

template <>
struct std::hash<trovine::PlayerId> {
  std::size_t operator()(const trovine::PlayerId& id) const noexcept { return trovine::PlayerIdHash{}(id); }
};
