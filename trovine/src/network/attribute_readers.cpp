// The readers shared by several attribute kinds: texts, unique ids, loadouts
// and online loadouts.

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "network/attribute_decoder.hpp"
#include "trovine/text_encoding.hpp"

namespace trovine {

namespace {

// Labels for not_enough(): a text cut off inside its length field is reported as "Not enough data
// to decode attribute text string".
constexpr std::string_view kTextLabel = "text string";
constexpr std::string_view kSystemIdLabel = "System id";
constexpr std::string_view kLocalIdLabel = "UniqueId local_id";

AttributeDecodeError not_enough(std::string_view label) { return AttributeDecodeError::not_enough_data_for(label); }

// Reads n bytes (n <= scratch size) into the record's own list.
bool read_byte_list(BitReader& bits, std::size_t n, std::vector<std::uint8_t>& out) {
  // The size is set first because read_bytes takes its count from the span. On failure the list
  // keeps n bytes with nothing read into them, and the callers drop the whole id.
  out.resize(n);
  return bits.read_bytes(std::span<std::uint8_t>(out));
}

}  // namespace

std::string AttributeDecodeError::to_string() const {
  // The last branch has no type test, so an alternative added to the error variant lands there. It
  // then fails to compile without a size member, or prints the string message if it has one.
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, attribute_error::NotEnoughDataFor>) {
          return "Not enough data to decode attribute " + std::string(e.label);
        } else if constexpr (std::is_same_v<T, attribute_error::UnrecognizedRemoteId>) {
          return "Unrecognized remote id of " + std::to_string(static_cast<unsigned>(e.system_id));
        } else if constexpr (std::is_same_v<T, attribute_error::Unimplemented>) {
          return "Does not have an attribute implementation";
        } else {
          return "Unexpected size for string: " + std::to_string(e.size);
        }
      },
      variant());
}

// The two optionals mean different things: an empty outer one says the data ran out, an empty
// inner one says the stream holds no instigator. The field takes 1 bit when absent and 33 when
// present.
std::optional<std::optional<ActorId>> decode_pickup_instigator(BitReader& bits) noexcept {
  const auto present = bits.read_bit();
  if (!present) return std::nullopt;
  // The inner type is spelled out because a plain nullopt here would report a failed read.
  if (!*present) return std::optional<ActorId>{};
  const auto actor = bits.read_i32();
  if (!actor) return std::nullopt;
  return std::optional<ActorId>{ActorId{*actor}};
}

// The sign of the length selects the encoding and its magnitude counts characters with the
// terminator. A length of 6 takes 6 bytes and decodes 5 as Windows-1252; -6 takes 12 bytes and
// decodes 10 as UTF-16.
Result<std::string, AttributeDecodeError> decode_text(BitReader& bits, AttributeScratch scratch) {
  const auto length = bits.read_i32();
  if (!length) return unexpected(not_enough(kTextLabel));
  const std::int32_t l = *length;
  // An empty text has no terminator, so nothing follows the length. Leaving here also keeps n - 1
  // below from wrapping.
  if (l == 0) return std::string();
  const std::uint64_t available = bits.remaining_bits() / 8;
  if (l > 0) {
    const auto n = static_cast<std::uint64_t>(l);
    // Both limits must hold before the unchecked read: the first keeps the write inside scratch,
    // the second keeps the read inside the data. Either one failing gives the size error, with the
    // 32 length bits already consumed.
    if (n > scratch.size() || n > available) return unexpected(AttributeDecodeError::too_big_string(l));
    bits.read_bytes_unchecked(scratch.data(), static_cast<std::size_t>(n));
    // The last byte is the terminator.
    return decode_windows1252(std::span<const std::uint8_t>(scratch.data(), static_cast<std::size_t>(n - 1)));
  }
  // UTF-16: -2L bytes, which must fit in int32.
  const std::int64_t count = -2 * static_cast<std::int64_t>(l);
  // The product is formed in 64 bits, so even the lowest int32 gives 2^32 instead of overflowing.
  // The lowest length to pass the first test is -1073741823, which makes 2147483646 bytes.
  if (count > std::numeric_limits<std::int32_t>::max() || static_cast<std::uint64_t>(count) > scratch.size() ||
      static_cast<std::uint64_t>(count) > available) {
    return unexpected(AttributeDecodeError::too_big_string(l));
  }
  // The length is at most -1 here, so n is at least 2 and n - 2 cannot wrap.
  const auto n = static_cast<std::size_t>(count);
  bits.read_bytes_unchecked(scratch.data(), n);
  // The last two bytes are the terminator.
  return decode_utf16le(std::span<const std::uint8_t>(scratch.data(), n - 2));
}

// Decodes what follows the system id byte, which the caller has already read: a payload whose
// layout depends on system_id, then an 8-bit local id.
Result<UniqueId, AttributeDecodeError> decode_unique_id(BitReader& bits, std::int32_t net_version,
                                                        std::uint8_t system_id, AttributeScratch scratch) {
  UniqueId id;
  id.system_id = system_id;
  const auto u64 = [&bits](std::string_view label) -> Result<std::uint64_t, AttributeDecodeError> {
    const auto v = bits.read_u64();
    if (!v) return unexpected(not_enough(label));
    return *v;
  };
  switch (system_id) {
    case 0: {
      // A split-screen id is 24 bits wide, unlike the 64-bit ids below. decode_reservation later
      // tests it for zero to learn whether a name follows.
      const auto v = bits.read_bits(24);
      if (!v) return unexpected(not_enough("SplitScreen"));
      id.remote_id = PlayerId::split_screen(*v);
      break;
    }
    case 1: {
      auto v = u64("Steam");
      if (!v) return unexpected(std::move(v).error());
      id.remote_id = PlayerId::steam(*v);
      break;
    }
    case 2: {
      Ps4Id ps4;
      // The scratch must hold at least 16 bytes. The name field has a fixed width, so all 16 are
      // consumed even when the name ends sooner.
      if (!bits.read_bytes(std::span<std::uint8_t>(scratch.data(), 16))) return unexpected(not_enough("PS4 Name"));
      // The name ends at the first 0 byte, if any.
      const auto* end = std::find(scratch.data(), scratch.data() + 16, std::uint8_t{0});
      ps4.name = decode_windows1252(
          std::span<const std::uint8_t>(scratch.data(), static_cast<std::size_t>(end - scratch.data())));
      // The block's width follows the net version: with the name and the online id the payload is
      // 40 bytes above version 0, otherwise 32.
      if (!read_byte_list(bits, net_version > 0 ? 16 : 8, ps4.unknown1)) return unexpected(not_enough("PS4 Unknown"));
      auto online = u64("PS4 ID");
      if (!online) return unexpected(std::move(online).error());
      ps4.online_id = *online;
      id.remote_id = PlayerId(std::move(ps4));
      break;
    }
    case 4: {
      auto v = u64("Xbox");
      if (!v) return unexpected(std::move(v).error());
      id.remote_id = PlayerId::xbox(*v);
      break;
    }
    case 5: {
      auto v = u64("QQ ID");
      if (!v) return unexpected(std::move(v).error());
      id.remote_id = PlayerId::qq(*v);
      break;
    }
    case 6: {
      SwitchId sw;
      auto online = u64("Switch ID");
      if (!online) return unexpected(std::move(online).error());
      sw.online_id = *online;
      if (!read_byte_list(bits, 24, sw.unknown1)) return unexpected(not_enough("Switch ID Unknown"));
      id.remote_id = PlayerId(std::move(sw));
      break;
    }
    case 7: {
      PsyNetId psy;
      auto online = u64("PsyNet ID");
      if (!online) return unexpected(std::move(online).error());
      psy.online_id = *online;
      // The extra 24 bytes exist only below net version 10. From 10 on the test short-circuits,
      // nothing is read and unknown1 stays empty.
      if (net_version < 10 && !read_byte_list(bits, 24, psy.unknown1)) {
        return unexpected(not_enough("PsyNet ID Unknown"));
      }
      id.remote_id = PlayerId(std::move(psy));
      break;
    }
    case 11: {
      // This reuses the scratch and passes the text's own error on, so a cut-off length is
      // labelled as a text, not as an id.
      auto text = decode_text(bits, scratch);
      if (!text) return unexpected(std::move(text).error());
      id.remote_id = PlayerId::epic(std::move(text).value());
      break;
    }
    default:
      // The payload's width is known only through the system id, so with an unknown one the local
      // id cannot be located.
      return unexpected(AttributeDecodeError::unrecognized_remote_id(system_id));
  }
  const auto local = bits.read_u8();
  if (!local) return unexpected(not_enough(kLocalIdLabel));
  id.local_id = *local;
  return id;
}

Result<UniqueId, AttributeDecodeError> decode_full_unique_id(BitReader& bits, std::int32_t net_version,
                                                             AttributeScratch scratch) {
  const auto system_id = bits.read_u8();
  if (!system_id) return unexpected(not_enough(kSystemIdLabel));
  return decode_unique_id(bits, net_version, *system_id, scratch);
}

// The version byte decides how many 32-bit words follow: 7 up to version 10, 8 for 11 to 15, 11
// for 16, 12 for 17 and 18, 13 for 19 to 21, and 16 from 22 on.
std::optional<Loadout> decode_loadout(BitReader& bits) noexcept {
  Loadout l;
  const auto version = bits.read_u8();
  if (!version) return std::nullopt;
  l.version = *version;
  const std::uint8_t v = l.version;
  // Everything this version holds, as one bounded read.
  std::uint64_t words = 7;
  // These conditions must match the ones guarding the reads below, since word() checks nothing
  // itself. A field added below needs its word counted here.
  if (v > 10) words += 1;
  if (v >= 16) words += 3;
  if (v >= 17) words += 1;
  if (v >= 19) words += 1;
  if (v >= 22) words += 3;
  if (!bits.has_bits(words * 32)) return std::nullopt;
  const auto word = [&bits] { return bits.read_bits_unchecked(32); };
  l.body = word();
  l.decal = word();
  l.wheels = word();
  l.rocket_trail = word();
  l.antenna = word();
  l.topper = word();
  l.unknown1 = word();
  if (v > 10) l.unknown2 = word();
  if (v >= 16) {
    l.engine_audio = word();
    l.trail = word();
    l.goal_explosion = word();
  }
  if (v >= 17) l.banner = word();
  if (v >= 19) l.product_id = word();
  // The result can be ignored because the sum above already includes these three words.
  if (v >= 22) bits.skip_bits(96);  // three values the format reserves
  return l;
}

// Which layout is read depends on the decoder index that object_ind equals, tested in order. An
// empty result means a failed read; an object with no match is Absent.
std::optional<ProductValue> decode_product_value(BitReader& bits, const ProductValueDecoder& decoder,
                                                 std::uint32_t object_ind, AttributeScratch scratch) {
  constexpr ReplayVersion kNewColor{868, 23, 8};
  constexpr ReplayVersion kNewPaint{868, 18, 0};
  if (object_ind == decoder.user_color) {
    // From this version on a color is a plain 32-bit number. Before it, a presence bit comes first
    // and 31 bits follow only when it is set.
    if (decoder.version >= kNewColor) {
      const auto v = bits.read_u32();
      if (!v) return std::nullopt;
      return product::NewColor{*v};
    }
    const auto has_color = bits.read_bit();
    if (!has_color) return std::nullopt;
    if (!*has_color) return product::NoColor{};
    const auto v = bits.read_bits(31);
    if (!v) return std::nullopt;
    return product::OldColor{*v};
  }
  if (object_ind == decoder.painted) {
    if (decoder.version >= kNewPaint) {
      const auto v = bits.read_bits(31);
      if (!v) return std::nullopt;
      return product::NewPaint{*v};
    }
    // Yields 0 to 13 in 3 or 4 bits: a first part of 5 satisfies 5 + 8 < 14, so a fourth bit is
    // read and may make it 13, while 6 and 7 end after three bits.
    const auto v = bits.read_bounded(3, 14);
    if (!v) return std::nullopt;
    return product::OldPaint{*v};
  }
  if (object_ind == decoder.title) {
    auto text = decode_text(bits, scratch);
    // The text's error is dropped, so an oversized title looks the same to the caller as missing
    // data.
    if (!text) return std::nullopt;
    return product::Title{std::move(text).value()};
  }
  if (object_ind == decoder.special_edition) {
    const auto v = bits.read_bits(31);
    if (!v) return std::nullopt;
    return product::SpecialEdition{*v};
  }
  if (object_ind == decoder.team_edition) {
    if (decoder.version >= kNewPaint) {
      const auto v = bits.read_bits(31);
      if (!v) return std::nullopt;
      return product::NewTeamEdition{*v};
    }
    const auto v = bits.read_bounded(3, 14);
    if (!v) return std::nullopt;
    return product::OldTeamEdition{*v};
  }
  if (object_ind == decoder.certified) {
    const auto stat = bits.read_bits(31);
    if (!stat) return std::nullopt;
    const auto value = bits.read_u32();
    if (!value) return std::nullopt;
    return product::Certified{*stat, *value};
  }
  // No bits are consumed, so the next product starts right after this object index.
  return product::Absent{};
}

// The layout is nested: an 8-bit count of lists, then for each list an 8-bit count and its
// products. A failure anywhere discards the lists read so far.
std::optional<ProductLists> decode_online_loadout(BitReader& bits, const ProductValueDecoder& decoder,
                                                  AttributeScratch scratch) {
  const auto outer = bits.read_u8();
  if (!outer) return std::nullopt;
  // The lists are made empty at once and filled in place; most of them stay empty.
  std::optional<ProductLists> lists(std::in_place, *outer);
  for (std::vector<Product>& products : *lists) {
    const auto inner = bits.read_u8();
    if (!inner) return std::nullopt;
    if (*inner == 0) continue;
    // Every product takes at least 33 bits, which bounds the reservation by the data.
    products.reserve(std::min<std::uint64_t>(*inner, bits.remaining_bits() / 33));
    for (unsigned j = 0; j < *inner; ++j) {
      // One check covers both unchecked reads below, the flag bit and the 32-bit index.
      if (!bits.has_bits(33)) return std::nullopt;
      // The reference stays valid until the value is stored, since nothing else is added to this
      // list in between.
      Product& p = products.emplace_back();
      p.unknown = bits.read_bit_unchecked();
      p.object_ind = bits.read_bits_unchecked(32);
      auto value = decode_product_value(bits, decoder, p.object_ind, scratch);
      if (!value) return std::nullopt;
      p.value = std::move(*value);
    }
  }
  return lists;
}

}  // namespace trovine
