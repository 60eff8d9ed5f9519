/*
 * Reads the content part of a replay from one shared cursor into a BodySections. The sections
 * carry no offsets of their own: each one begins where the previous one ended, so the order of the
 * calls is the format itself and cannot be changed. The small readers decode one list entry each,
 * and read_section runs a reader and labels its failure with the section's name. The first failure
 * ends the read, and the partly filled result is dropped.
 */
#include "trovine/body_sections.hpp"

namespace trovine {

namespace {

// Reads one section; a failure is wrapped in the section's context with the
// offset at which it surfaced.
template <class T, class F>
bool read_section(ByteCursor& cursor, const char* context, T& out, ReplayParseError& error, F&& reader) {
  auto r = reader(cursor);
  if (!r) {
    // The offset is taken after the reader has run, so it tells where reading stopped inside the
    // section, not where the section began.
    error = ReplayParseError::section(context, cursor.offset(), std::move(r).error());
    return false;
  }
  out = std::move(r).value();
  return true;
}

Result<std::vector<std::string>, ReplayParseError> read_text_list(ByteCursor& c) {
  // The 4 is the smallest size of one entry: an empty text is just its length word of zero. The
  // other lists pass the same kind of number for their own entries.
  return read_list<std::string>(c, read_text, 4);
}

Result<KeyframeEntry, ReplayParseError> read_keyframe(ByteCursor& c) {
  auto time = c.read_f32();
  if (!time) return unexpected(std::move(time).error());
  auto frame = c.read_i32();
  if (!frame) return unexpected(std::move(frame).error());
  auto position = c.read_i32();
  if (!position) return unexpected(std::move(position).error());
  return KeyframeEntry{*time, *frame, *position};
}

Result<DebugLogEntry, ReplayParseError> read_debug_entry(ByteCursor& c) {
  auto frame = c.read_i32();
  if (!frame) return unexpected(std::move(frame).error());
  auto user = read_text(c);
  if (!user) return unexpected(std::move(user).error());
  auto text = read_text(c);
  if (!text) return unexpected(std::move(text).error());
  return DebugLogEntry{*frame, std::move(user).value(), std::move(text).value()};
}

Result<TimelineMark, ReplayParseError> read_tick_mark(ByteCursor& c) {
  auto description = read_text(c);
  if (!description) return unexpected(std::move(description).error());
  auto frame = c.read_i32();
  if (!frame) return unexpected(std::move(frame).error());
  return TimelineMark{std::move(description).value(), *frame};
}

Result<ClassIndexEntry, ReplayParseError> read_class_index(ByteCursor& c) {
  // Class names go through the strict UTF-8 reader, unlike the texts of the other lists here:
  // bytes that are not valid UTF-8 fail the section instead of being decoded as Windows-1252.
  auto name = read_utf8_text(c);
  if (!name) return unexpected(std::move(name).error());
  auto index = c.read_i32();
  if (!index) return unexpected(std::move(index).error());
  return ClassIndexEntry{std::move(name).value(), *index};
}

Result<NetCacheProperty, ReplayParseError> read_net_cache_property(ByteCursor& c) {
  auto object_ind = c.read_i32();
  if (!object_ind) return unexpected(std::move(object_ind).error());
  auto stream_id = c.read_i32();
  if (!stream_id) return unexpected(std::move(stream_id).error());
  return NetCacheProperty{*object_ind, *stream_id};
}

Result<NetCacheEntry, ReplayParseError> read_net_cache_entry(ByteCursor& c) {
  NetCacheEntry e;
  // The pointers are listed in the order the fields are stored, so reordering them would put
  // values into the wrong members.
  for (std::int32_t* field : {&e.object_ind, &e.parent_id, &e.cache_id}) {
    auto v = c.read_i32();
    if (!v) return unexpected(std::move(v).error());
    *field = *v;
  }
  // A property is two four-byte numbers, hence 8.
  auto props = read_list<NetCacheProperty>(c, read_net_cache_property, 8);
  if (!props) return unexpected(std::move(props).error());
  e.properties = std::move(props).value();
  return e;
}

}  // namespace

Result<BodySections, ReplayParseError> read_body_sections(ByteCursor& cursor) {
  BodySections b;
  // One error object serves all the sections. It is written just before a failed read_section
  // returns false, and each such return leaves the function at once, so no stale error can be
  // passed on.
  ReplayParseError error;
  if (!read_section(cursor, "levels", b.levels, error, read_text_list)) return unexpected(std::move(error));
  // A keyframe is three four-byte values, so an entry takes 12 bytes. A debug entry also needs at
  // least 12: a frame number and two texts of at least one length word each.
  if (!read_section(cursor, "keyframes", b.keyframes, error,
                    [](ByteCursor& c) { return read_list<KeyframeEntry>(c, read_keyframe, 12); })) {
    return unexpected(std::move(error));
  }
  std::int32_t network_size = 0;
  if (!read_section(cursor, "network size", network_size, error, [](ByteCursor& c) { return c.read_i32(); })) {
    return unexpected(std::move(error));
  }
  // The size read just before decides how far the cursor moves. A negative size is refused by take
  // as truncated data, so the failure is reported under "network data" and not under "network
  // size". take returns a view rather than a copy, so the input buffer must outlive what is stored
  // here.
  if (!read_section(cursor, "network data", b.network_data, error,
                    [network_size](ByteCursor& c) { return c.take(network_size); })) {
    return unexpected(std::move(error));
  }
  if (!read_section(cursor, "debug info", b.debug_info, error,
                    [](ByteCursor& c) { return read_list<DebugLogEntry>(c, read_debug_entry, 12); })) {
    return unexpected(std::move(error));
  }
  if (!read_section(cursor, "tickmarks", b.tick_marks, error,
                    [](ByteCursor& c) { return read_list<TimelineMark>(c, read_tick_mark, 8); })) {
    return unexpected(std::move(error));
  }
  if (!read_section(cursor, "packages", b.packages, error, read_text_list)) return unexpected(std::move(error));
  if (!read_section(cursor, "objects", b.objects, error, read_text_list)) return unexpected(std::move(error));
  if (!read_section(cursor, "names", b.names, error, read_text_list)) return unexpected(std::move(error));
  if (!read_section(cursor, "class index", b.class_indices, error,
                    [](ByteCursor& c) { return read_list<ClassIndexEntry>(c, read_class_index, 8); })) {
    return unexpected(std::move(error));
  }
  if (!read_section(cursor, "net cache", b.net_cache, error,
                    [](ByteCursor& c) { return read_list<NetCacheEntry>(c, read_net_cache_entry, 16); })) {
    return unexpected(std::move(error));
  }
  return b;
}

}  // namespace trovine
