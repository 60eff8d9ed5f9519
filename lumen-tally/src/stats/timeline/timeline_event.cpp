/*
 * Turns detected plays into timeline entries, each a payload paired with a record that holds its
 * id, label, timing and class. A push fetches the label and the partly computed hash for its kind,
 * looks up a counter for that kind and frame, and builds the id from all three. Labels come from a
 * sorted catalogue, or are made from the kind text when it has no row there. The run kept for the
 * latest kind saves that work while pushes of one kind follow each other, so kind_run comes first
 * in each push.
 */
#include "lumen_tally/stats/timeline_event.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace lumen_tally {
namespace {

// Rows are found by position, so their order must match the enum values. A row put in the wrong
// place still compiles and gives its neighbours the wrong name and class.
struct PayloadKindRow {
  std::string_view name;
  std::uint8_t event_class;
};

// Indexed by TimelinePayloadKind.
constexpr std::array<PayloadKindRow, kTimelinePayloadKindCount> kPayloadKinds{{
    {"timeline", 0},
    {"core_player", 0},
    {"possession", 1},
    {"loose_possession", 1},
    {"player_possession", 2},
    {"ball_half", 1},
    {"ball_third", 2},
    {"territorial_pressure", 1},
    {"movement", 2},
    {"player_activity", 2},
    {"field_third", 2},
    {"field_half", 2},
    {"ball_depth", 2},
    {"depth_role", 2},
    {"ball_proximity", 2},
    {"shadow_defense", 2},
    {"rotation_role", 2},
    {"first_man_change", 2},
    {"goal_context", 0},
    {"backboard", 2},
    {"ceiling_shot", 2},
    {"wall_aerial", 2},
    {"wall_aerial_shot", 2},
    {"center", 2},
    {"flick", 2},
    {"dodge_reset", 2},
    {"flip_reset", 2},
    {"double_tap", 2},
    {"fifty_fifty", 1},
    {"kickoff", 2},
    {"one_timer", 2},
    {"pass", 2},
    {"ball_carry", 2},
    {"controlled_play", 1},
    {"rush", 1},
    {"dodge", 2},
    {"speed_flip", 2},
    {"half_flip", 2},
    {"half_volley", 2},
    {"wavedash", 2},
    {"whiff", 2},
    {"beaten_to_ball", 2},
    {"powerslide", 2},
    {"touch", 2},
    {"boost_pickups", 2},
    {"boost_respawn", 2},
    {"bump", 2},
    {"demolition", 2},
}};

// Not every payload kind has a row here: "loose_possession" has none, so its label is built from
// the text instead.
struct LabelRow {
  std::string_view kind;
  std::string_view label;
};

// The event-kind catalogue, sorted by kind bytes for binary search.
constexpr std::array<LabelRow, 48> kLabels{{
    {"air_dribble", "Air dribble"},
    {"backboard", "Backboard"},
    {"ball_carry", "Ball carry"},
    {"ball_depth", "Ball depth"},
    {"ball_half", "Ball Half"},
    {"ball_proximity", "Ball proximity"},
    {"ball_third", "Ball Third"},
    {"beaten_to_ball", "Beaten to ball"},
    {"boost_pickups", "Boost pickup"},
    {"boost_respawn", "Respawn"},
    {"bump", "Bump"},
    {"ceiling_shot", "Ceiling shot"},
    {"center", "Center"},
    {"controlled_play", "Controlled play"},
    {"core_player", "Core player"},
    {"demolition", "Demolition"},
    {"depth_role", "Depth role"},
    {"dodge", "Dodge"},
    {"dodge_reset", "Dodge reset"},
    {"double_tap", "Double tap"},
    {"field_half", "Field half"},
    {"field_third", "Field third"},
    {"fifty_fifty", "50/50"},
    {"first_man_change", "First-man change"},
    {"flick", "Flick"},
    {"flip_reset", "Flip reset"},
    {"goal_context", "Goal context"},
    {"half_flip", "Half flip"},
    {"half_volley", "Half-volley"},
    {"kickoff", "Kickoff"},
    {"movement", "Movement"},
    {"one_timer", "One-timer"},
    {"pass", "Pass"},
    {"player_activity", "Player activity"},
    {"player_possession", "Player possession"},
    {"possession", "Possession"},
    {"powerslide", "Powerslide"},
    {"rotation_role", "Rotation role"},
    {"rush", "Rush"},
    {"shadow_defense", "Shadow defense"},
    {"speed_flip", "Speed flip"},
    {"territorial_pressure", "Territorial pressure"},
    {"timeline", "Timeline"},
    {"touch", "Touch"},
    {"wall_aerial", "Wall aerial"},
    {"wall_aerial_shot", "Wall shot"},
    {"wavedash", "Wavedash"},
    {"whiff", "Whiff"},
}};

// The strict comparison also rejects two rows with the same kind, of which the binary search could
// only ever find the first.
constexpr bool labels_sorted() {
  for (std::size_t i = 1; i < kLabels.size(); ++i)
    if (!(kLabels[i - 1].kind < kLabels[i].kind)) return false;
  return true;
}
// A row added out of order stops the build here, instead of making some lookups miss at run time.
static_assert(labels_sorted(), "the label catalogue must stay sorted by kind");

// The decimal digits of a number, on the stack.
struct Decimal {
  // The conversion cannot fail because the buffer fits the largest value, so only the end pointer
  // is used. No terminator is written: readers must go by size.
  explicit Decimal(std::uint64_t value) noexcept
      : size(static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits)) {}
  char digits[20];  // enough for any 64-bit value
  std::size_t size;
};

// Covers every stride-th code point from first to last, both included. With stride 2, first and
// first + 2 are shifted by delta while first + 1 is left as it is.
struct UpperRange {
  char32_t first;
  char32_t last;
  std::int32_t delta;
  std::uint32_t stride;
};
// For code points whose upper-case form may be several code points; unused places in upper hold 0
// and are skipped.
struct UpperSpecial {
  char32_t code;
  char32_t upper[3];
};
#include "unicode_upper_table.inc"

// Encodes in one to four bytes by the size of the value, without checking that it is a valid code
// point. For example 0xE9 gives 0xC3 (0xC0 | 3) and then 0xA9 (0x80 | 0x29).
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one well-formed UTF-8 code point at the start of text; 0 bytes
// consumed when the sequence is malformed.
std::size_t decode_utf8(std::string_view text, char32_t& cp) {
  // The text must not be empty, since its first byte is read before any size check.
  const auto b0 = static_cast<unsigned char>(text[0]);
  std::size_t len = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Checked before the loop so that a sequence cut short at the end of the text is not read past
  // its end.
  if (text.size() < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The minimum rejects overlong forms: 0xC0 0x80 decodes to 0, which is below 0x80. Surrogates
  // and values above 0x10FFFF are refused too. By now cp has been written, so callers must go by
  // the returned length.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Appends the full upper-case form of one code point.
void append_upper(std::string& out, char32_t cp) {
  if (cp >= U'a' && cp <= U'z') {
    out.push_back(static_cast<char>(cp - 0x20));
    return;
  }
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
    return;
  }
  // Specials are tried before the ranges, so a code point found in both takes its special form.
  // The search needs kUpperSpecials sorted by code.
  auto special = std::lower_bound(std::begin(kUpperSpecials), std::end(kUpperSpecials), cp,
                                  [](const UpperSpecial& row, char32_t c) { return row.code < c; });
  if (special != std::end(kUpperSpecials) && special->code == cp) {
    for (char32_t u : special->upper)
      if (u != 0) append_utf8(out, u);
    return;
  }
  // Finds the first range that starts after cp, so the one before it is the only candidate. This
  // needs the ranges sorted by first and not overlapping.
  auto range = std::upper_bound(std::begin(kUpperRanges), std::end(kUpperRanges), cp,
                                [](char32_t c, const UpperRange& row) { return c < row.first; });
  // No earlier range exists when cp lies below them all, and stepping back would then leave the
  // table.
  if (range != std::begin(kUpperRanges)) {
    --range;
    if (cp <= range->last && (cp - range->first) % range->stride == 0) {
      // The sum is done in signed arithmetic because delta may be negative, as it is when the
      // upper-case form has the lower code.
      append_utf8(out, static_cast<char32_t>(static_cast<std::int32_t>(cp) + range->delta));
      return;
    }
  }
  append_utf8(out, cp);
}

// Appends the piece with its first character upper-cased and the rest as is.
void append_upper_first(std::string& out, std::string_view piece) {
  if (piece.empty()) return;
  char32_t cp = 0;
  const std::size_t used = decode_utf8(piece, cp);
  // A malformed start is copied through byte for byte, so the label keeps the text it was given.
  if (used == 0) {
    out.append(piece);
    return;
  }
  append_upper(out, cp);
  out.append(piece.substr(used));
}

}  // namespace

std::string_view timeline_payload_kind_name(TimelinePayloadKind kind) noexcept {
  const auto i = static_cast<std::size_t>(kind);
  // A value outside the table gives an empty name rather than a read past the end.
  return i < kPayloadKinds.size() ? kPayloadKinds[i].name : std::string_view();
}

std::uint8_t timeline_event_class(TimelinePayloadKind kind) noexcept {
  const auto i = static_cast<std::size_t>(kind);
  // Unknown kinds fall into class 2, the one most rows of the table have.
  return i < kPayloadKinds.size() ? kPayloadKinds[i].event_class : 2;
}

std::string_view timeline_event_status_text(TimelineEventStatus status) noexcept {
  // Any status other than Confirmed reads as "Finalized".
  return status == TimelineEventStatus::Confirmed ? "Confirmed" : "Finalized";
}

std::optional<std::string_view> timeline_catalogue_label(std::string_view kind) noexcept {
  auto it = std::lower_bound(kLabels.begin(), kLabels.end(), kind,
                             [](const LabelRow& row, std::string_view k) { return row.kind < k; });
  // The search stops at the first row not less than kind, which may be a different kind, so
  // equality has to be checked.
  if (it != kLabels.end() && it->kind == kind) return it->label;
  return std::nullopt;
}

// Without a catalogue row, splits the kind at underscores and capitalises every piece:
// "loose_possession" becomes "Loose Possession". Empty pieces still get their space, so "a__b"
// becomes "A  B" with two spaces, and an empty kind gives an empty label.
std::string timeline_event_label(std::string_view kind) {
  if (auto label = timeline_catalogue_label(kind)) return std::string(*label);
  std::string out;
  out.reserve(kind.size());
  std::size_t start = 0;
  while (true) {
    const std::size_t cut = kind.find('_', start);
    const std::string_view piece = kind.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start);
    if (start != 0) out.push_back(' ');
    append_upper_first(out, piece);
    if (cut == std::string_view::npos) break;
    start = cut + 1;
  }
  return out;
}

std::uint64_t hash_text_u64_key(SipKeys keys, std::string_view kind, std::uint64_t frame) noexcept {
  SipHasher13 h(keys);
  h.write(kind.data(), kind.size());
  // Marks where the kind ends and the frame begins; 0xff never occurs in well-formed UTF-8.
  // kind_run and push_timeline_event repeat these writes in two halves, so a change here must be
  // made there too.
  h.write_u8(0xff);
  h.write_u64_le(frame);
  return h.finish();
}

TimelineEventEntry clone_timeline_event_entry(const TimelineEventEntry& entry) { return entry; }

void TimelineEventBuffer::reserve(std::size_t count) {
  // The count is for entries still to come, on top of those already held.
  entries_.reserve(entries_.size() + count);
  index_.reserve(index_.size() + count);
}

// Remembers only the latest kind. A call with another kind replaces the run, so the returned
// reference must not be kept across such a call.
const TimelineEventBuffer::KindRun& TimelineEventBuffer::kind_run(std::string_view kind) {
  if (!run_ || run_->kind != kind) {
    // The first part of hash_text_u64_key.
    SipHasher13 prefix(keys_);
    prefix.write(kind.data(), kind.size());
    prefix.write_u8(0xff);
    run_.emplace(KindRun{kind, timeline_event_label(kind), prefix});
  }
  return *run_;
}

void TimelineEventBuffer::push_timeline_event(std::string_view kind, std::uint64_t frame, TimelineEventStatus status,
                                              const TimelineEventTiming& timing, TimelineEventPayload payload,
                                              std::optional<PlayerId> player, std::optional<PlayerId> other_player,
                                              std::optional<bool> is_team_0,
                                              const std::optional<Vector3f>& player_position,
                                              const std::optional<Vector3f>& ball_position,
                                              std::optional<float> confidence) {
  const KindRun& run = kind_run(kind);
  // Works on a copy, so the stored prefix stays ready for the next event of this kind.
  SipHasher13 hash = run.hash_prefix;  // the rest of hash_text_u64_key
  hash.write_u64_le(frame);
  const Key key{kind, frame, static_cast<std::size_t>(hash.finish())};
  // Starts at 0 for a new kind and frame; an existing counter is left as it is and returned.
  std::uint64_t& counter = index_.try_emplace(key, 0).first->second;

  const Decimal frame_text(frame);
  const Decimal count_text(counter);
  // Raised only after its text is taken, so numbering starts at 0: two "pass" events at frame 120
  // get "pass:120:0" and "pass:120:1".
  ++counter;

  TimelineEventRecord record;
  // The extra 2 is for the two colons.
  record.id.reserve(kind.size() + frame_text.size + count_text.size + 2);
  record.id.append(kind).append(1, ':').append(frame_text.digits, frame_text.size);
  record.id.append(1, ':').append(count_text.digits, count_text.size);
  record.kind.assign(kind);
  record.label = run.label;
  record.player = std::move(player);
  record.other_player = std::move(other_player);
  record.timing = timing;
  record.player_position = player_position;
  record.ball_position = ball_position;
  record.confidence = confidence;
  record.status = status;
  // The class follows the payload's own kind, not the kind text that gives the id and label. It
  // must be read before the payload is moved away below.
  record.event_class = timeline_event_class(payload.kind());
  record.is_team_0 = is_team_0;

  entries_.push_back(TimelineEventEntry{std::move(payload), std::move(record)});
}

}  // namespace lumen_tally
