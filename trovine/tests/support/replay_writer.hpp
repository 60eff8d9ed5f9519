#pragma once
// Test-only writer of replay bytes: the little-endian primitives and texts of
// the format, property lists of every kind (normal and zero-version form),
// every body section, and the two CRC-framed sections with correct or
// deliberately wrong sizes and CRCs.
//
// The network data is an opaque byte vector here; a bit writer for frames
// produces those bytes and plugs in through ReplayContents::network_data.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "trovine/header_property.hpp"
#include "trovine/replay.hpp"

namespace trovine::test {

class ByteWriter {
 public:
  ByteWriter& u8(std::uint8_t v);
  ByteWriter& i32(std::int32_t v);
  ByteWriter& u32(std::uint32_t v);
  ByteWriter& f32(float v);
  ByteWriter& u64(std::uint64_t v);
  ByteWriter& bytes(std::span<const std::uint8_t> b);
  ByteWriter& bytes(std::string_view b);
  ByteWriter& zeros(std::size_t n);

  // Limited text in the one-byte form: length = size + 1, the bytes as given
  // (Windows-1252), then a 0 terminator.
  ByteWriter& text(std::string_view cp1252);
  // Limited text in the UTF-16LE form: length = -(units + 1), the units, then a 0 unit.
  ByteWriter& text_utf16(std::u16string_view units);
  // Strict UTF-8 text: length = size + 1, the bytes, then a 0 terminator.
  ByteWriter& utf8(std::string_view text);

  const std::vector<std::uint8_t>& data() const { return data_; }
  std::vector<std::uint8_t> take() { return std::move(data_); }
  std::size_t size() const { return data_.size(); }

 private:
  std::vector<std::uint8_t> data_;
};

// Writes one property list and its "None" terminator. Texts of Str and Name
// values are written in the one-byte form; in the zero-version form a Bool is
// 4 bytes and a Byte a single limited text holding its kind.
void write_property_list(ByteWriter& w, const PropertyList& list, bool zero_version = false);
// One (key, kind word, size, value) entry without the terminator.
void write_property(ByteWriter& w, const Property& p, bool zero_version = false);

// Property construction helpers.
Property int_prop(std::string key, std::int32_t v);
Property str_prop(std::string key, std::string v);
Property name_prop(std::string key, std::string v);
Property qword_prop(std::string key, std::uint64_t v);
Property float_prop(std::string key, float v);
Property bool_prop(std::string key, bool v);
Property byte_prop(std::string key, std::string kind, std::optional<std::string> value);
Property struct_prop(std::string key, std::string name, PropertyList fields);
Property array_prop(std::string key, std::vector<PropertyList> lists);

struct ReplayContents {
  std::int32_t major_version = 868;
  std::int32_t minor_version = 32;
  // Written whenever present, whatever the versions say.
  std::optional<std::int32_t> net_version = 10;
  std::string game_type = "TAGame.Replay_Soccar_TA";
  PropertyList properties;

  std::vector<std::string> levels;
  std::vector<KeyframeEntry> keyframes;
  std::vector<std::uint8_t> network_data;
  std::vector<DebugLogEntry> debug_info;
  std::vector<TimelineMark> tick_marks;
  std::vector<std::string> packages;
  std::vector<std::string> objects;
  std::vector<std::string> names;
  std::vector<ClassIndexEntry> class_indices;
  std::vector<NetCacheEntry> net_cache;

  // True when the header's versions select the zero-version property form.
  bool zero_version() const { return !net_version && major_version == 0 && minor_version == 0; }
};

// The bytes the header CRC covers: versions, game type, properties.
std::vector<std::uint8_t> header_section(const ReplayContents& contents);
// The bytes the content CRC covers: the eleven body sections.
std::vector<std::uint8_t> content_section(const ReplayContents& contents);

// Overrides of the framing fields; absent fields are computed from the sections.
struct Framing {
  std::optional<std::int32_t> header_size;
  std::optional<std::uint32_t> header_crc;
  std::optional<std::int32_t> content_size;
  std::optional<std::uint32_t> content_crc;

  Framing& with_header_size(std::int32_t v) { header_size = v; return *this; }
  Framing& with_header_crc(std::uint32_t v) { header_crc = v; return *this; }
  Framing& with_content_size(std::int32_t v) { content_size = v; return *this; }
  Framing& with_content_crc(std::uint32_t v) { content_crc = v; return *this; }
};

std::vector<std::uint8_t> frame_replay(std::span<const std::uint8_t> header, std::span<const std::uint8_t> content,
                                       const Framing& framing = {});
std::vector<std::uint8_t> write_replay(const ReplayContents& contents, const Framing& framing = {});

// A small replay that exercises every section and every property kind.
ReplayContents sample_replay_contents();

}  // namespace trovine::test
