/*
 * Parses a whole replay from a byte buffer: header, content sections, then the network frames.
 * Both the header and the content start with a size and a checksum, and their bytes are peeked for
 * the checksum before the same cursor parses them. apply_crc then decides, under the caller's
 * policy, which failure ends the parse. Frames are decoded last because they need the header's
 * versions and properties as well as the body sections. The result is filled by moving the parsed
 * parts into it.
 */
#include <optional>

#include "trovine/body_sections.hpp"
#include "trovine/byte_cursor.hpp"
#include "trovine/crc.hpp"
#include "network/stream.hpp"
#include "trovine/property_reader.hpp"
#include "trovine/replay.hpp"

namespace trovine {

namespace {

// A policy byte outside the three named values (unset is 255) behaves as value 2.
CrcPolicy resolve(CrcPolicy p) {
  return (p == CrcPolicy::VerifyAlways || p == CrcPolicy::VerifyNever) ? p : CrcPolicy::VerifyOnFailure;
}
// The fallback for frames is best effort, so an unrecognised value lets a replay through even when
// its frames cannot be decoded.
FramePolicy resolve(FramePolicy p) {
  return (p == FramePolicy::DecodeRequired || p == FramePolicy::DecodeSkip) ? p : FramePolicy::DecodeBestEffort;
}

// Reads one field under its context; a failure is wrapped with the offset at
// which it surfaced.
template <class T, class F>
std::optional<T> field(ByteCursor& cursor, const char* context, std::optional<ReplayParseError>& error, F&& read) {
  // An empty return means that error has been set; on success error is left untouched. Callers can
  // therefore test the returned value alone and then pass the error on.
  auto r = read(cursor);
  if (!r) {
    error = ReplayParseError::section(context, cursor.offset(), std::move(r).error());
    return std::nullopt;
  }
  return std::move(r).value();
}

// Applies the CRC policy to a parsed section: `failure` is the section's own
// failure (if any); the result is the failure that ends the parse, if any.
std::optional<ReplayParseError> apply_crc(CrcPolicy policy, std::span<const std::uint8_t> bytes, std::uint32_t stored,
                                          std::optional<ReplayParseError> failure, const char* section) {
  switch (policy) {
    case CrcPolicy::VerifyAlways: {
      // A mismatch takes precedence over the section's own failure, since damaged bytes would
      // explain that failure. If the checksum matches, the failure, or its absence, passes
      // through.
      const std::uint32_t computed = replay_crc32(bytes);
      if (computed != stored) return ReplayParseError(parse_error::ChecksumMismatch{stored, computed});
      return failure;
    }
    case CrcPolicy::VerifyNever:
      return failure;
    default:
      // The checksum is computed only once parsing has failed, so a replay that parses pays
      // nothing for it. A mismatch then wraps the original failure as corruption. A match means
      // the bytes are as stored, and the original failure is returned unchanged.
      if (failure && replay_crc32(bytes) != stored) {
        return ReplayParseError(parse_error::CorruptSection{
            std::make_shared<const ReplayParseError>(std::move(*failure)), section});
      }
      return failure;
  }
}

// Holds the header fields until the frames are decoded; they are moved into the result afterwards.
struct Header {
  std::int32_t major_version = 0;
  std::int32_t minor_version = 0;
  std::optional<std::int32_t> net_version;
  std::string game_type;
  PropertyList properties;
};

std::optional<ReplayParseError> read_header(ByteCursor& cursor, Header& h, const PropertyKeys* keep) {
  std::optional<ReplayParseError> error;
  auto i32 = [](ByteCursor& c) { return c.read_i32(); };
  auto major = field<std::int32_t>(cursor, "major version", error, i32);
  if (!major) return error;
  auto minor = field<std::int32_t>(cursor, "minor version", error, i32);
  if (!minor) return error;
  h.major_version = *major;
  h.minor_version = *minor;
  // The net version's gate is conjunctive on purpose, unlike the
  // lexicographic version comparisons elsewhere in the format.
  if (h.major_version >= 866 && h.minor_version >= 18) {
    // Versions 866.18 and 868.20 carry this field, while 867.17 does not, although it would pass a
    // lexicographic comparison with 866.18.
    h.net_version = field<std::int32_t>(cursor, "net version", error, i32);
    if (!h.net_version) return error;
  }
  // Version 0.0 changes how properties are laid out: a bool takes four bytes instead of one, and a
  // byte property is a single text with no kind before it.
  const bool zero_version = !h.net_version && h.major_version == 0 && h.minor_version == 0;
  auto game_type = field<std::string>(cursor, "game type", error, [](ByteCursor& c) { return read_text(c); });
  if (!game_type) return error;
  h.game_type = std::move(*game_type);
  auto properties = field<PropertyList>(cursor, "header properties", error,
                                        [zero_version, keep](ByteCursor& c) { return read_property_list(c, zero_version, keep); });
  if (!properties) return error;
  h.properties = std::move(*properties);
  return std::nullopt;
}

}  // namespace

Result<ParsedReplay, ReplayParseError> parse_replay_bytes(const ParseOptions& options) {
  const CrcPolicy crc_policy = resolve(options.crc_policy);
  const FramePolicy frame_policy = resolve(options.frame_policy);
  ByteCursor cursor(options.bytes);
  std::optional<ReplayParseError> error;
  auto i32 = [](ByteCursor& c) { return c.read_i32(); };
  auto u32 = [](ByteCursor& c) { return c.read_u32(); };

  ParsedReplay out;

  // Header section.
  auto header_size = field<std::int32_t>(cursor, "header size", error, i32);
  // field has set the error whenever it returns nothing, so it can be dereferenced here and in the
  // checks that follow.
  if (!header_size) return unexpected(std::move(*error));
  auto header_crc = field<std::uint32_t>(cursor, "header crc", error, u32);
  if (!header_crc) return unexpected(std::move(*error));
  const std::int32_t hs = *header_size;
  // The bytes are peeked, not taken: the span serves the checksum, and read_header must start from
  // the same position. Peeking also fails early when the input is shorter than the declared size.
  auto header_bytes = field<std::span<const std::uint8_t>>(cursor, "header data", error,
                                                           [hs](ByteCursor& c) { return c.peek(hs); });
  if (!header_bytes) return unexpected(std::move(*error));

  Header header;
  // A null header_keys keeps every property; otherwise unlisted ones are still read past but not
  // stored.
  error = read_header(cursor, header, options.header_keys);
  error = apply_crc(crc_policy, *header_bytes, *header_crc, std::move(error), "header");
  if (error) return unexpected(std::move(*error));

  // Content section, from where the header properties ended.
  auto content_size = field<std::int32_t>(cursor, "content size", error, i32);
  if (!content_size) return unexpected(std::move(*error));
  auto content_crc = field<std::uint32_t>(cursor, "content crc", error, u32);
  if (!content_crc) return unexpected(std::move(*error));
  const std::int32_t cs = *content_size;
  auto content_bytes = field<std::span<const std::uint8_t>>(cursor, "content data", error,
                                                            [cs](ByteCursor& c) { return c.peek(cs); });
  if (!content_bytes) return unexpected(std::move(*error));

  // As with the header, the sections are read from the start of the peeked range, and the cursor
  // moves by what they contain, not by the content size.
  auto body = read_body_sections(cursor);
  std::optional<ReplayParseError> body_error;
  // The failure is moved out first so that apply_crc can replace or wrap it.
  if (!body) body_error = std::move(body).error();
  body_error = apply_crc(crc_policy, *content_bytes, *content_crc, std::move(body_error), "body");
  if (body_error) return unexpected(std::move(*body_error));
  // body holds a value here: apply_crc never turns a failure into success, so a failed read has
  // already returned.
  BodySections& sections = *body;

  // Frames.
  if (frame_policy != FramePolicy::DecodeSkip) {
    // The input points at the header's properties and the sections, so decoding has to run before
    // they are moved out below. The decoder sees only the properties that header_keys kept.
    NetworkStreamInput input{header.major_version, header.minor_version, header.net_version, &header.properties,
                             &sections};
    auto frames = decode_network_stream(input);
    // Under best effort a decoding failure is dropped, and network_frames stays as it was
    // default-constructed. Only DecodeRequired turns it into a parse failure.
    if (frames) {
      out.network_frames = std::move(frames).value();
    } else if (frame_policy == FramePolicy::DecodeRequired) {
      return unexpected(ReplayParseError::from_network(std::move(frames).error()));
    }
  }

  // From here on nothing can fail. The raw network data is the one body section not carried into
  // the result.
  out.header_size = hs;
  out.header_crc = *header_crc;
  out.major_version = header.major_version;
  out.minor_version = header.minor_version;
  out.net_version = header.net_version;
  out.game_type = std::move(header.game_type);
  out.properties = std::move(header.properties);
  out.content_size = cs;
  out.content_crc = *content_crc;
  out.levels = std::move(sections.levels);
  out.keyframes = std::move(sections.keyframes);
  out.debug_info = std::move(sections.debug_info);
  out.tick_marks = std::move(sections.tick_marks);
  out.packages = std::move(sections.packages);
  out.objects = std::move(sections.objects);
  out.names = std::move(sections.names);
  out.class_indices = std::move(sections.class_indices);
  out.net_cache = std::move(sections.net_cache);
  return out;
}

}  // namespace trovine
