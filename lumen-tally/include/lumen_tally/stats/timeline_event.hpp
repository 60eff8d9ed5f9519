#pragma once
// Timeline events: the entry that nodes report from project_timeline_events,
// the buffer in which a node builds its list (ids "kind:frame:n", display
// labels), the 48 payload kinds with their event class, and the event-kind
// label catalogue.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "lumen_tally/stats/keyed_hash.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

using trovine::PlayerId;
using trovine::Vector3f;

// The payload variants, one per event record type, in their fixed order. The
// ball-carry variant serves both kinds "ball_carry" and "air_dribble".
enum class TimelinePayloadKind : std::uint8_t {
  Timeline,
  CorePlayer,
  Possession,
  LoosePossession,
  PlayerPossession,
  BallHalf,
  BallThird,
  TerritorialPressure,
  Movement,
  PlayerActivity,
  FieldThird,
  FieldHalf,
  BallDepth,
  DepthRole,
  BallProximity,
  ShadowDefense,
  RotationRole,
  FirstManChange,
  GoalContext,
  Backboard,
  CeilingShot,
  WallAerial,
  WallAerialShot,
  Center,
  Flick,
  DodgeReset,
  FlipReset,
  DoubleTap,
  FiftyFifty,
  Kickoff,
  OneTimer,
  Pass,
  BallCarry,
  ControlledPlay,
  Rush,
  Dodge,
  SpeedFlip,
  HalfFlip,
  HalfVolley,
  Wavedash,
  Whiff,
  BeatenToBall,
  Powerslide,
  Touch,
  BoostPickups,
  BoostRespawn,
  Bump,
  Demolition,
};
inline constexpr std::size_t kTimelinePayloadKindCount = 48;

// The snake_case name of the variant ("ball_carry" for the ball-carry variant).
std::string_view timeline_payload_kind_name(TimelinePayloadKind kind) noexcept;

// 0 for timeline, core_player and goal_context; 1 for possession,
// loose_possession, ball_half, territorial_pressure, fifty_fifty,
// controlled_play and rush; 2 for every other variant.
std::uint8_t timeline_event_class(TimelinePayloadKind kind) noexcept;

// Event record types name their variant by specialising this trait:
//   template <> struct TimelinePayloadKindOf<PassEvent> {
//     static constexpr TimelinePayloadKind value = TimelinePayloadKind::Pass; };
template <class Record>
struct TimelinePayloadKindOf;

// The emitting node's event record, held by value on the heap and deep-copied
// with the entry. Which record type a payload holds is known from its variant
// and confirmed on access.
class TimelineEventPayload {
 public:
  // A payload of the record's own variant (TimelinePayloadKindOf<Record>).
  template <class Record>
  static TimelineEventPayload of(Record record) {
    return TimelineEventPayload(TimelinePayloadKindOf<Record>::value, std::move(record));
  }

  template <class Record>
  TimelineEventPayload(TimelinePayloadKind kind, Record record)
      : kind_(kind), holder_(std::make_unique<Holder<Record>>(std::move(record))) {}

  TimelineEventPayload(const TimelineEventPayload& other)
      : kind_(other.kind_), holder_(other.holder_ ? other.holder_->clone() : nullptr) {}
  TimelineEventPayload(TimelineEventPayload&&) noexcept = default;
  TimelineEventPayload& operator=(const TimelineEventPayload& other) {
    if (this != &other) *this = TimelineEventPayload(other);
    return *this;
  }
  TimelineEventPayload& operator=(TimelineEventPayload&&) noexcept = default;
  ~TimelineEventPayload() = default;

  TimelinePayloadKind kind() const noexcept { return kind_; }

  // The record when it is a Record, else null.
  template <class Record>
  const Record* get() const noexcept {
    if (!holder_ || holder_->tag() != &record_tag<Record>) return nullptr;
    return &static_cast<const Holder<Record>*>(holder_.get())->record;
  }

 private:
  template <class Record>
  static constexpr char record_tag = 0;

  struct HolderBase {
    virtual ~HolderBase() = default;
    virtual std::unique_ptr<HolderBase> clone() const = 0;
    virtual const void* tag() const noexcept = 0;
  };
  template <class Record>
  struct Holder final : HolderBase {
    explicit Holder(Record r) : record(std::move(r)) {}
    std::unique_ptr<HolderBase> clone() const override { return std::make_unique<Holder>(record); }
    const void* tag() const noexcept override { return &record_tag<Record>; }
    Record record;
  };

  TimelinePayloadKind kind_;
  std::unique_ptr<HolderBase> holder_;
};

struct TimelineAt {
  float time = 0.0f;
  std::uint64_t frame = 0;
  friend bool operator==(const TimelineAt&, const TimelineAt&) = default;
};
struct TimelineRange {
  float start_time = 0.0f;
  float end_time = 0.0f;
  std::uint64_t start_frame = 0;
  std::uint64_t end_frame = 0;
  friend bool operator==(const TimelineRange&, const TimelineRange&) = default;
};
using TimelineEventTiming = std::variant<TimelineAt, TimelineRange>;

enum class TimelineEventStatus : std::uint8_t { Confirmed = 0, Finalized = 1 };
// "Confirmed" or "Finalized".
std::string_view timeline_event_status_text(TimelineEventStatus status) noexcept;

using TimelineDetailValue = std::variant<std::string, std::int32_t, float, bool>;
struct TimelineEventDetail {
  std::string label;
  TimelineDetailValue value;
  friend bool operator==(const TimelineEventDetail&, const TimelineEventDetail&) = default;
};

// The fields shared by every kind.
struct TimelineEventRecord {
  std::string id;
  std::string kind;
  std::string label;
  std::vector<TimelineEventDetail> details;
  std::optional<PlayerId> player;
  std::optional<PlayerId> other_player;
  TimelineEventTiming timing;
  std::optional<Vector3f> player_position;
  std::optional<Vector3f> ball_position;
  std::optional<float> confidence;
  TimelineEventStatus status = TimelineEventStatus::Finalized;
  std::uint8_t event_class = 2;
  std::optional<bool> is_team_0;
};

struct TimelineEventEntry {
  TimelineEventPayload payload;
  TimelineEventRecord record;
};

// A deep copy of an entry (texts, details, player ids and the payload record).
TimelineEventEntry clone_timeline_event_entry(const TimelineEventEntry& entry);

// The display label of an event kind: the catalogue's label, or, for a kind
// without a catalogue row, the kind split at "_" with the first character of
// each piece upper-cased, joined by single spaces.
std::string timeline_event_label(std::string_view kind);
// The catalogue's label only (null when the kind has no row).
std::optional<std::string_view> timeline_catalogue_label(std::string_view kind) noexcept;

// The index key's hash: the kind's bytes, one byte 0xFF, the frame as eight
// little-endian bytes.
std::uint64_t hash_text_u64_key(SipKeys keys, std::string_view kind, std::uint64_t frame) noexcept;

namespace detail {
// The buffer's index key: the kind (borrowed), the frame, and the key's hash
// (hash_text_u64_key), worked out once when the key is made: the index asks
// for it again for every key it holds whenever it grows.
struct TimelineIndexKey {
  std::string_view kind;
  std::uint64_t frame;
  std::size_t hash;
  friend bool operator==(const TimelineIndexKey& a, const TimelineIndexKey& b) noexcept {
    return a.frame == b.frame && a.kind == b.kind;
  }
};
struct TimelineIndexHash {
  std::size_t operator()(const TimelineIndexKey& k) const noexcept { return k.hash; }
};
}  // namespace detail

// Collects one node's entries while it builds them inside one call of
// project_timeline_events. Each push numbers the event among those pushed
// with the same kind and frame.
class TimelineEventBuffer {
 public:
  TimelineEventBuffer() = default;

  // kind must be a static text: the index borrows it. frame is the event's
  // frame (a session's start frame).
  void push_timeline_event(std::string_view kind, std::uint64_t frame, TimelineEventStatus status,
                           const TimelineEventTiming& timing, TimelineEventPayload payload,
                           std::optional<PlayerId> player, std::optional<PlayerId> other_player,
                           std::optional<bool> is_team_0, const std::optional<Vector3f>& player_position,
                           const std::optional<Vector3f>& ball_position, std::optional<float> confidence);

  const std::vector<TimelineEventEntry>& entries() const noexcept { return entries_; }
  // Moves the entries out; the buffer is left empty.
  std::vector<TimelineEventEntry> take_entries() noexcept { return std::move(entries_); }
  // Room for `count` more events, for a node that knows its total up front.
  void reserve(std::size_t count);

 private:
  using Key = detail::TimelineIndexKey;
  // What a run of pushes of one kind shares: the kind (borrowed, as the
  // index's kinds), its display label, and the key hash with the kind's bytes
  // already written.
  struct KindRun {
    std::string_view kind;
    std::string label;
    SipHasher13 hash_prefix;
  };
  const KindRun& kind_run(std::string_view kind);

  std::vector<TimelineEventEntry> entries_;
  std::unordered_map<Key, std::uint64_t, detail::TimelineIndexHash> index_;
  SipKeys keys_ = random_sip_keys();
  std::optional<KindRun> run_;
};

}  // namespace lumen_tally
