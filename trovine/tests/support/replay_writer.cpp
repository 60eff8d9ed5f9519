/*
 * Serialises a ReplayContents into replay bytes for tests. The header and content sections are
 * built separately, because each is preceded by its own size and CRC, which frame_replay computes
 * from the finished bytes or takes from the overrides. Property lists are written recursively: a
 * list writes its properties, and a struct or array value writes lists again. ByteWriter gathers
 * the bytes throughout, and take() moves them out at the end of each section.
 */
#include "replay_writer.hpp"

#include <cstring>

#include "trovine/crc.hpp"

namespace trovine::test {

ByteWriter& ByteWriter::u8(std::uint8_t v) {
  data_.push_back(v);
  return *this;
}
ByteWriter& ByteWriter::i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
ByteWriter& ByteWriter::u32(std::uint32_t v) {
  // Shifting out the lowest byte first gives little-endian output whatever the byte order of the
  // host.
  for (int i = 0; i < 4; ++i) data_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}
ByteWriter& ByteWriter::f32(float v) {
  std::uint32_t bits;
  // Copies the bit pattern of the float; a cast would convert the number instead.
  std::memcpy(&bits, &v, 4);
  return u32(bits);
}
ByteWriter& ByteWriter::u64(std::uint64_t v) {
  for (int i = 0; i < 8; ++i) data_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}
ByteWriter& ByteWriter::bytes(std::span<const std::uint8_t> b) {
  data_.insert(data_.end(), b.begin(), b.end());
  return *this;
}
ByteWriter& ByteWriter::bytes(std::string_view b) {
  data_.insert(data_.end(), b.begin(), b.end());
  return *this;
}
ByteWriter& ByteWriter::zeros(std::size_t n) {
  data_.insert(data_.end(), n, 0);
  return *this;
}
ByteWriter& ByteWriter::text(std::string_view cp1252) {
  i32(static_cast<std::int32_t>(cp1252.size() + 1));
  bytes(cp1252);
  return u8(0);
}
ByteWriter& ByteWriter::text_utf16(std::u16string_view units) {
  // Two units give a length of -3 and six bytes, terminator included. The negative sign is what
  // marks the text as UTF-16, and a surrogate pair counts as two units.
  i32(-static_cast<std::int32_t>(units.size() + 1));
  for (char16_t u : units) {
    u8(static_cast<std::uint8_t>(u & 0xFF));
    u8(static_cast<std::uint8_t>(u >> 8));
  }
  return u8(0).u8(0);
}
ByteWriter& ByteWriter::utf8(std::string_view text) {
  i32(static_cast<std::int32_t>(text.size() + 1));
  bytes(text);
  return u8(0);
}

namespace {

// Indexed by the position of the held alternative, so the words must stay in the order of the
// variant's types. Reordering those types would label values with the wrong kind, and a tenth one
// would read past the table.
const char* kind_word(const HeaderProperty& v) {
  static constexpr const char* kWords[] = {"ArrayProperty", "BoolProperty", "ByteProperty",
                                           "FloatProperty", "IntProperty",  "NameProperty",
                                           "QWordProperty", "StrProperty",  "StructProperty"};
  return kWords[v.variant().index()];
}

// Writes only the value, without key, kind word or size. The zero_version flag is handed down to
// nested lists so that a whole tree uses one form.
void write_value(ByteWriter& w, const HeaderProperty& v, bool zero_version) {
  std::visit(
      [&](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, prop::Array>) {
          w.i32(static_cast<std::int32_t>(p.lists.size()));
          // The count covers the lists, not their properties; each list ends with its own "None".
          for (const auto& list : p.lists) write_property_list(w, list, zero_version);
        } else if constexpr (std::is_same_v<P, prop::Bool>) {
          w.u8(p.value ? 1 : 0);
          if (zero_version) w.zeros(3);
        } else if constexpr (std::is_same_v<P, prop::Byte>) {
          if (zero_version) {
            w.text(p.kind);
          } else {
            w.utf8(p.kind);
            // The normal form always has two texts, so an absent value becomes an empty text
            // rather than being left out. The zero-version form drops the value even when it is
            // set.
            w.utf8(p.value.value_or(""));
          }
        } else if constexpr (std::is_same_v<P, prop::Float>) {
          w.f32(p.value);
        } else if constexpr (std::is_same_v<P, prop::Int>) {
          w.i32(p.value);
        } else if constexpr (std::is_same_v<P, prop::Name> || std::is_same_v<P, prop::Str>) {
          w.text(p.value);
        } else if constexpr (std::is_same_v<P, prop::QWord>) {
          w.u64(p.value);
        } else if constexpr (std::is_same_v<P, prop::Struct>) {
          // A struct has no field count; the "None" after its fields is what ends it.
          w.utf8(p.name);
          write_property_list(w, p.fields, zero_version);
        }
      },
      v.variant());
}

}  // namespace

void write_property(ByteWriter& w, const Property& p, bool zero_version) {
  w.utf8(p.key);
  w.utf8(kind_word(p.value));
  // The value is built in a buffer of its own because its size comes before it. A Str of "Fast"
  // gives 9: four length bytes, four letters and the terminator. For a struct or array the size
  // includes all nested entries and terminators.
  ByteWriter value;
  write_value(value, p.value, zero_version);
  // The stored size is the value's byte count; readers do not rely on it.
  w.u32(static_cast<std::uint32_t>(value.size())).u32(0);
  w.bytes(value.data());
}

void write_property_list(ByteWriter& w, const PropertyList& list, bool zero_version) {
  for (const auto& p : list) write_property(w, p, zero_version);
  // The terminator stands where the next key would be and has no kind, size or value, so an empty
  // list takes 9 bytes. A property whose key is "None" would look like the end of the list.
  w.utf8("None");
}

// These helpers name the alternative explicitly, which decides the kind word and the layout.
// name_prop and str_prop both hold a string and differ only in that choice.
Property int_prop(std::string key, std::int32_t v) { return {std::move(key), prop::Int{v}}; }
Property str_prop(std::string key, std::string v) { return {std::move(key), prop::Str{std::move(v)}}; }
Property name_prop(std::string key, std::string v) { return {std::move(key), prop::Name{std::move(v)}}; }
Property qword_prop(std::string key, std::uint64_t v) { return {std::move(key), prop::QWord{v}}; }
Property float_prop(std::string key, float v) { return {std::move(key), prop::Float{v}}; }
Property bool_prop(std::string key, bool v) { return {std::move(key), prop::Bool{v}}; }
Property byte_prop(std::string key, std::string kind, std::optional<std::string> value) {
  return {std::move(key), prop::Byte{std::move(kind), std::move(value)}};
}
Property struct_prop(std::string key, std::string name, PropertyList fields) {
  return {std::move(key), prop::Struct{std::move(name), std::move(fields)}};
}
Property array_prop(std::string key, std::vector<PropertyList> lists) {
  return {std::move(key), prop::Array{std::move(lists)}};
}

std::vector<std::uint8_t> header_section(const ReplayContents& contents) {
  ByteWriter w;
  w.i32(contents.major_version).i32(contents.minor_version);
  if (contents.net_version) w.i32(*contents.net_version);
  w.text(contents.game_type);
  // The property form follows from the versions written above: it is the zero-version form only
  // when both are 0 and net_version is absent. Setting net_version, even to 0, selects the normal
  // form.
  write_property_list(w, contents.properties, contents.zero_version());
  return w.take();
}

namespace {
void text_list(ByteWriter& w, const std::vector<std::string>& list) {
  w.i32(static_cast<std::int32_t>(list.size()));
  for (const auto& s : list) w.text(s);
}
}  // namespace

// The sections carry no tags, so their order and their leading counts are all a reader has to find
// them. Moving one shifts everything behind it.
std::vector<std::uint8_t> content_section(const ReplayContents& contents) {
  ByteWriter w;
  text_list(w, contents.levels);
  w.i32(static_cast<std::int32_t>(contents.keyframes.size()));
  for (const auto& k : contents.keyframes) w.f32(k.time).i32(k.frame).i32(k.position);
  // This count is in bytes, and the data follows as it is.
  w.i32(static_cast<std::int32_t>(contents.network_data.size())).bytes(contents.network_data);
  w.i32(static_cast<std::int32_t>(contents.debug_info.size()));
  for (const auto& d : contents.debug_info) w.i32(d.frame).text(d.user).text(d.text);
  w.i32(static_cast<std::int32_t>(contents.tick_marks.size()));
  for (const auto& t : contents.tick_marks) w.text(t.description).i32(t.frame);
  text_list(w, contents.packages);
  text_list(w, contents.objects);
  text_list(w, contents.names);
  w.i32(static_cast<std::int32_t>(contents.class_indices.size()));
  for (const auto& c : contents.class_indices) w.utf8(c.class_name).i32(c.index);
  w.i32(static_cast<std::int32_t>(contents.net_cache.size()));
  for (const auto& e : contents.net_cache) {
    // The property count closes the fixed part of the entry, ahead of the index pairs it counts.
    w.i32(e.object_ind).i32(e.parent_id).i32(e.cache_id).i32(static_cast<std::int32_t>(e.properties.size()));
    for (const auto& p : e.properties) w.i32(p.object_ind).i32(p.stream_id);
  }
  return w.take();
}

std::vector<std::uint8_t> frame_replay(std::span<const std::uint8_t> header, std::span<const std::uint8_t> content,
                                       const Framing& framing) {
  ByteWriter w;
  // An override changes only the number written; the section's real bytes still follow in full. A
  // test can therefore claim a wrong size or CRC while the data stays intact. The computed CRC
  // covers the section alone, not the size field before it.
  w.i32(framing.header_size.value_or(static_cast<std::int32_t>(header.size())));
  w.u32(framing.header_crc.value_or(replay_crc32(header)));
  w.bytes(header);
  w.i32(framing.content_size.value_or(static_cast<std::int32_t>(content.size())));
  w.u32(framing.content_crc.value_or(replay_crc32(content)));
  w.bytes(content);
  return w.take();
}

std::vector<std::uint8_t> write_replay(const ReplayContents& contents, const Framing& framing) {
  return frame_replay(header_section(contents), content_section(contents), framing);
}

// The versions keep their defaults, so the normal property form is used.
ReplayContents sample_replay_contents() {
  ReplayContents s;
  s.properties = {
      int_prop("TeamSize", 3),
      str_prop("Id", "0123456789ABCDEF0123456789ABCDEF"),
      name_prop("MapName", "Stadium_P"),
      float_prop("RecordFPS", 30.0f),
      qword_prop("OnlineID", 76561198000000000ull),
      bool_prop("bForfeit", true),
      byte_prop("Platform", "OnlinePlatform", "OnlinePlatform_Steam"),
      struct_prop("Settings", "Mutators", {int_prop("Speed", 2), str_prop("Mode", "Fast")}),
      array_prop("PlayerStats", {{str_prop("Name", "alpha"), int_prop("Goals", 1)},
                                 {str_prop("Name", "beta"), int_prop("Goals", 0)}}),
      int_prop("NumFrames", 0),
  };
  s.levels = {"stadium_p"};
  s.keyframes = {{0.5f, 1, 100}, {10.0f, 300, 4000}};
  // Arbitrary bytes that only fill the section; NumFrames above is 0.
  s.network_data = {0x01, 0x02, 0x03, 0x04, 0x05};
  s.debug_info = {{7, "user", "message"}};
  s.tick_marks = {{"Team0Goal", 250}};
  s.packages = {"Core", "Engine"};
  s.objects = {"Core.Object", "Engine.Actor", "TAGame.Ball_TA"};
  s.names = {"Ball_TA_0"};
  // The index agrees with the zero-based position of TAGame.Ball_TA in objects, so a change to
  // that list must be carried over here and to net_cache.
  s.class_indices = {{"TAGame.Ball_TA", 2}};
  // The first entry is for object 2 with cache id 5 and maps object 1 to stream id 3 and object 0
  // to stream id 4. The second has no properties, which covers a zero count.
  s.net_cache = {{2, 0, 5, {{1, 3}, {0, 4}}}, {1, 0, 1, {}}};
  return s;
}

}  // namespace trovine::test
