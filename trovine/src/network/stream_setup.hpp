#pragma once
// Network stream setup: the per-replay tables the frame decoder needs, built
// from the body's objects and net cache and the static tables, and the decoder
// flags derived from the header properties.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "trovine/header_property.hpp"
#include "network/attribute_decoder.hpp"
#include "network/errors.hpp"
#include "network/fnv1a.hpp"
#include "network/stream_table.hpp"
#include "trovine/network/tables.hpp"
#include "trovine/replay.hpp"
#include "trovine/result.hpp"

namespace trovine {

// Object name -> index of its first occurrence in the objects list. Borrows the names.
class ObjectNameIndex {
 public:
  explicit ObjectNameIndex(std::span<const std::string> objects);
  std::optional<std::int32_t> find(std::string_view name) const noexcept;

 private:
  std::unordered_map<std::string_view, std::int32_t, Fnv1aTextHash> map_;
};

// The object indices on the class chain of a name: the name's own index first
// (when its normalised name has a class table entry), then each ancestor class
// that has an entry and is itself an object of the replay. A name without an
// entry ends the chain.
class ClassChain {
 public:
  ClassChain(std::string_view name, const ObjectNameIndex& index) noexcept : walk_(name), index_(&index) {}
  std::optional<std::int32_t> next() noexcept;

 private:
  ClassChainWalk walk_;
  const ObjectNameIndex* index_;
};

// One entry per object index.
struct StreamTables {
  std::vector<PlacementKind> placements;
  std::vector<std::optional<ObjectStreamTable>> tables;
};

// Placement kinds and cumulative stream tables. Fails with StreamObjectOutOfRange
// when a net cache property names an object index outside the list.
Result<StreamTables, NetworkParseError> build_stream_tables(std::span<const std::string> objects,
                                                            std::span<const NetCacheEntry> net_cache);
// The same with an index of the same objects built by the caller.
Result<StreamTables, NetworkParseError> build_stream_tables(std::span<const std::string> objects,
                                                            const ObjectNameIndex& index,
                                                            std::span<const NetCacheEntry> net_cache);

// The decoder flags read from the header properties.
struct DecoderFlags {
  std::uint32_t max_channels = 1023;       // "MaxChannels" Int, else 1023
  std::uint32_t channel_bits = 9;          // floor(log2(max_channels)), 0 for 0
  std::optional<std::int64_t> frame_limit;  // "NumFrames" Int
  bool is_lan = false;                     // "MatchType" text exactly "Lan"
  bool qword_as_string = false;            // "BuildVersion" text at least "221120.42953.406184"
  friend bool operator==(const DecoderFlags&, const DecoderFlags&) = default;
};

DecoderFlags read_decoder_flags(const PropertyList& properties);

// Byte-wise text comparison of a build version with the first build whose
// QWordString properties are texts.
bool build_decodes_qword_as_string(std::string_view build_version) noexcept;

// The product decoder of a replay: the first indices of the six product
// attribute classes (0 when absent) with the version.
ProductValueDecoder make_product_value_decoder(const ObjectNameIndex& index, ReplayVersion version);

}  // namespace trovine
