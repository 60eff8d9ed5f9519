/*
 * Turns a replay's parsed body and properties into decoded frames. Object names are indexed first,
 * because class chains, placement kinds and product attribute ids are all resolved through that
 * index. From it come per-object placements and cumulative stream tables, which are handed with
 * the property-derived flags to the frame decoder. Failures in the tables, the frame count or the
 * frames themselves come back as a NetworkParseError.
 */
#include "network/stream.hpp"

#include <bit>
#include <utility>

#include "network/frame_decoder.hpp"
#include "network/stream_setup.hpp"

namespace trovine {
namespace {

constexpr std::string_view kFirstTextQWordBuild = "221120.42953.406184";

// A property declaration held under its owner's index until the cumulative tables are built.
struct Declared {
  StreamId stream;
  StreamBinding binding;
};

// 1023 has bit width 10 and gives 9, while 1024 gives 10. Zero is handled apart because 0 - 1
// would not be a usable bit count.
std::uint32_t floor_log2(std::uint32_t v) noexcept {
  return v == 0 ? 0 : static_cast<std::uint32_t>(std::bit_width(v) - 1);
}

}  // namespace

ObjectNameIndex::ObjectNameIndex(std::span<const std::string> objects) {
  map_.reserve(objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // try_emplace keeps the first index of a repeated name: for A, B, A the name A stays at 0, and
    // index 2 is never returned by find.
    map_.try_emplace(std::string_view(objects[i]), static_cast<std::int32_t>(i));
  }
}

std::optional<std::int32_t> ObjectNameIndex::find(std::string_view name) const noexcept {
  auto it = map_.find(name);
  if (it == map_.end()) return std::nullopt;
  return it->second;
}

// Names on the chain that are not in the object list are skipped, so a gap does not end the walk.
// Each call resumes where the last one stopped.
std::optional<std::int32_t> ClassChain::next() noexcept {
  while (const std::optional<ClassChainWalk::Step> step = walk_.next()) {
    if (auto index = index_->find(step->name)) return index;
  }
  return std::nullopt;
}

Result<StreamTables, NetworkParseError> build_stream_tables(std::span<const std::string> objects,
                                                            std::span<const NetCacheEntry> net_cache) {
  return build_stream_tables(objects, ObjectNameIndex(objects), net_cache);
}

// The index has to be built from the same objects: what it returns subscripts vectors of size n
// without a range check.
Result<StreamTables, NetworkParseError> build_stream_tables(std::span<const std::string> objects,
                                                            const ObjectNameIndex& index,
                                                            std::span<const NetCacheEntry> net_cache) {
  const std::size_t n = objects.size();
  StreamTables out;

  // Placement kinds: the listed classes first, then every object takes the kind
  // of the nearest resolved index on its chain.
  std::vector<std::optional<PlacementKind>> placement(n);
  for (const auto& p : placement_class_list()) {
    // Listed classes this replay does not contain are passed over.
    if (auto i = index.find(p.class_name)) placement[static_cast<std::size_t>(*i)] = p.kind;
  }
  std::vector<std::int32_t> collected;
  for (std::size_t i = 0; i < n; ++i) {
    collected.clear();
    PlacementKind kind = PlacementKind::Unplaced;
    ClassChain chain(objects[i], index);
    while (auto yielded = chain.next()) {
      const auto& entry = placement[static_cast<std::size_t>(*yielded)];
      if (entry) {
        kind = *entry;
        break;
      }
      collected.push_back(*yielded);
    }
    // Every index passed on the way takes the kind found, or Unplaced if the chain ran out, so
    // later chains stop at the first of them.
    for (auto c : collected) placement[static_cast<std::size_t>(c)] = kind;
  }
  out.placements.reserve(n);
  // Entries still empty here were never yielded by a chain, such as the second copy of a repeated
  // name.
  for (const auto& p : placement) out.placements.push_back(p.value_or(PlacementKind::Unplaced));

  // Declared properties per net cache object index, in file order.
  std::vector<std::vector<Declared>> declared(n);
  for (const auto& entry : net_cache) {
    const bool owner_inside = entry.object_ind >= 0 && static_cast<std::size_t>(entry.object_ind) < n;
    for (const auto& prop : entry.properties) {
      // This check precedes the owner check, so a bad property index fails the whole build even
      // under an owner that would be skipped.
      if (prop.object_ind < 0 || static_cast<std::size_t>(prop.object_ind) >= n) {
        return unexpected(NetworkParseError(network_error::StreamObjectOutOfRange{prop.stream_id, prop.object_ind}));
      }
      // An owner outside the list is never reached by a class chain.
      if (!owner_inside) continue;
      // A property without a known kind is still bound, as NotImplemented, and does not stop the
      // build.
      const auto kind = find_attribute_kind(objects[static_cast<std::size_t>(prop.object_ind)])
                            .value_or(AttributeKind::NotImplemented);
      declared[static_cast<std::size_t>(entry.object_ind)].push_back(
          Declared{StreamId{prop.stream_id}, StreamBinding{ObjectId{prop.object_ind}, kind}});
    }
  }

  // Cumulative tables: each class on a chain owns its ancestors' bindings plus
  // its own declarations, its own winning on a shared stream id. The finished
  // tables are shared through `tables`, so each class's table is built once.
  out.tables.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    collected.clear();
    ObjectStreamTable table;
    ClassChain chain(objects[i], index);
    while (auto yielded = chain.next()) {
      const auto& finished = out.tables[static_cast<std::size_t>(*yielded)];
      if (finished) {
        table = *finished;
        break;
      }
      collected.push_back(*yielded);
    }
    // The chain yields the nearest class first, so going backwards binds ancestors before
    // descendants. With C, B, A collected, A's table is stored first, then A plus B, then A plus B
    // plus C. Had A been finished already, the loop would start from a copy of its table with only
    // B and C left.
    for (auto it = collected.rbegin(); it != collected.rend(); ++it) {
      for (const auto& d : declared[static_cast<std::size_t>(*it)]) table.bind(d.stream, d.binding);
      out.tables[static_cast<std::size_t>(*it)] = table;
    }
  }
  return out;
}

bool build_decodes_qword_as_string(std::string_view build_version) noexcept {
  // This compares text, not numbers, character by character. It orders builds correctly while
  // their fields have equal widths: one starting 221119 sorts before the constant, and the
  // constant itself gives true.
  return build_version >= kFirstTextQWordBuild;
}

// Properties that are absent leave the DecoderFlags defaults in place. The channel bits are
// derived after the MaxChannels override so that the two agree.
DecoderFlags read_decoder_flags(const PropertyList& properties) {
  DecoderFlags flags;
  if (auto channels = property_int(properties, "MaxChannels")) flags.max_channels = static_cast<std::uint32_t>(*channels);
  flags.channel_bits = floor_log2(flags.max_channels);
  if (auto frames = property_int(properties, "NumFrames")) flags.frame_limit = *frames;
  if (auto match_type = property_text(properties, "MatchType")) flags.is_lan = *match_type == "Lan";
  if (auto build = property_text(properties, "BuildVersion")) flags.qword_as_string = build_decodes_qword_as_string(*build);
  return flags;
}

ProductValueDecoder make_product_value_decoder(const ObjectNameIndex& index, ReplayVersion version) {
  auto id = [&index](std::string_view name) {
    // A name missing from the object list gives id 0.
    return static_cast<std::uint32_t>(index.find(name).value_or(0));
  };
  ProductValueDecoder d;
  d.version = version;
  d.user_color = id("TAGame.ProductAttribute_UserColor_TA");
  d.painted = id("TAGame.ProductAttribute_Painted_TA");
  d.special_edition = id("TAGame.ProductAttribute_SpecialEdition_TA");
  d.team_edition = id("TAGame.ProductAttribute_TeamEdition_TA");
  d.title = id("TAGame.ProductAttribute_TitleID_TA");
  d.certified = id("TAGame.ProductAttribute_Certified_TA");
  return d;
}

Result<FrameList, NetworkParseError> decode_network_stream(const NetworkStreamInput& input) {
  // Null inputs are replaced by empty ones. Without properties there is no NumFrames, so the
  // result is an empty frame list.
  static const PropertyList kNoProperties;
  static const BodySections kNoBody;
  const PropertyList& properties = input.properties ? *input.properties : kNoProperties;
  const BodySections& body = input.body ? *input.body : kNoBody;

  const ObjectNameIndex index(body.objects);
  auto tables = build_stream_tables(body.objects, index, body.net_cache);
  // Table errors are reported before the frame count is looked at, so they surface even when
  // NumFrames is absent.
  if (!tables) return unexpected(std::move(tables).error());

  const ReplayVersion version{input.major_version, input.minor_version, input.net_version.value_or(0)};
  const DecoderFlags flags = read_decoder_flags(properties);
  if (!flags.frame_limit) return FrameList{};
  // Rejects counts above the number of data bytes: 1000 frames pass with 1000 bytes but not with
  // 999. The unsigned cast turns a negative count into a huge one, which is rejected here too.
  if (static_cast<std::uint64_t>(*flags.frame_limit) > body.network_data.size()) {
    return unexpected(
        NetworkParseError(network_error::FrameCountTooLarge{static_cast<std::int32_t>(*flags.frame_limit)}));
  }

  FrameDecoderSetup setup;
  setup.network_data = body.network_data;
  setup.objects = body.objects;
  // These spans point into `tables`, which has to stay alive and unmodified until decode_frames
  // returns.
  setup.placements = tables->placements;
  setup.stream_tables = tables->tables;
  setup.frame_limit = *flags.frame_limit;
  setup.version = version;
  setup.max_channels = flags.max_channels;
  setup.channel_bits = flags.channel_bits;
  setup.is_lan = flags.is_lan;
  setup.attribute_decoder.version = version;
  setup.attribute_decoder.product_decoder = make_product_value_decoder(index, version);
  setup.attribute_decoder.qword_as_string = flags.qword_as_string;

  auto frames = decode_frames(setup);
  if (!frames) return unexpected(NetworkParseError(std::move(frames).error()));
  return std::move(frames).value();
}

}  // namespace trovine
