#include "network/frame_decoder.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <type_traits>
#include <variant>
#include <memory>
#include <new>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "network/bit_reader.hpp"
#include "network/fnv1a.hpp"
#include "network/inline_attributes.hpp"

namespace trovine {
namespace {

// Live actors: the ids the channel width can express (up to 2^16 of them) in
// a directly indexed array, any other id (negative ids included, tested
// unsigned) in a hash map.
class ActorTable {
 public:
  struct Entry {
    ObjectId object;
    const ObjectStreamTable* table = nullptr;  // null marks a free slot
  };

  static constexpr std::uint32_t kMaxDirectSlots = 1u << 16;

  // Actor ids are read as channel_bits bits and at most one more.
  explicit ActorTable(unsigned channel_bits)
      : direct_slots_(channel_bits < 16 ? std::uint32_t{2} << channel_bits : kMaxDirectSlots),
        direct_(direct_slots_) {}

  void insert(ActorId id, Entry entry) {
    if (is_direct(id)) {
      direct_[static_cast<std::uint32_t>(id.value)] = entry;
    } else {
      others_[id.value] = entry;
    }
  }

  void erase(ActorId id) {
    if (is_direct(id)) {
      direct_[static_cast<std::uint32_t>(id.value)] = Entry{};
    } else if (!others_.empty()) {
      others_.erase(id.value);
    }
  }

  const Entry* find(ActorId id) const {
    if (is_direct(id)) {
      const Entry& e = direct_[static_cast<std::uint32_t>(id.value)];
      return e.table ? &e : nullptr;
    }
    if (others_.empty()) return nullptr;
    auto it = others_.find(id.value);
    return it == others_.end() ? nullptr : &it->second;
  }

  std::unordered_map<ActorId, ObjectId> live_objects() const {
    std::unordered_map<ActorId, ObjectId> out;
    for (std::uint32_t i = 0; i < direct_.size(); ++i) {
      if (direct_[i].table) out.emplace(ActorId{static_cast<std::int32_t>(i)}, direct_[i].object);
    }
    for (const auto& [id, e] : others_) out.emplace(ActorId{static_cast<std::int32_t>(id)}, e.object);
    return out;
  }

 private:
  bool is_direct(ActorId id) const noexcept { return static_cast<std::uint32_t>(id.value) < direct_slots_; }

  std::uint32_t direct_slots_;  // direct_.size(), kept for the test of every look-up
  std::vector<Entry> direct_;
  std::unordered_map<std::int64_t, Entry, Fnv1aIntHash> others_;
};

// Moves a frame's working list into `out` (empty) as a list of exactly its
// length in the arena, and empties the working list, which keeps its capacity
// for the next frame. An empty list stays off the arena.
template <class T>
void settle(std::vector<T>& list, FrameVector<T>& out, FrameArena& arena) {
  if (list.empty()) return;
  out.reserve_in(arena, list.size());
  for (T& e : list) out.emplace_back(std::move(e));
  list.clear();
}

// A value of the frame being decoded, held as plain data until the frame
// ends: one of the frequent small kinds; a rigid body, decoded straight into
// the frame arena where the frame's record will point; or for any other kind
// the place of its value in the frame's list of those.
struct PlacedBody {
  RigidBody* body = nullptr;
};
struct OtherValue {
  std::size_t index = 0;
};
using PendingValue = std::variant<attr::Boolean, attr::Byte, attr::Float, attr::Int, ActiveActor, PlacedBody, OtherValue>;
static_assert(std::is_trivially_copyable_v<PendingValue>, "pending values are copied as plain data");

struct PendingUpdate {
  ActorId actor;
  StreamId stream;
  ObjectId object;
  PendingValue value;
};

// The updates of the frame being decoded. The entries outlive the frame: the
// next one overwrites them in order, and both lists keep their capacity.
class PendingUpdates {
 public:
  // An entry holding `value`.
  template <class V>
  void add(ActorId actor, StreamId stream, ObjectId object, const V& value) {
    next_entry(actor, stream, object).value.template emplace<V>(value);
  }
  // An entry holding a default V, to be filled in place.
  template <class V>
  V& add(ActorId actor, StreamId stream, ObjectId object) {
    return next_entry(actor, stream, object).value.template emplace<V>();
  }
  // A rigid body to be filled in place, in `arena` (not sealed).
  RigidBody& add_body(ActorId actor, StreamId stream, ObjectId object, FrameArena& arena) {
    void* at = arena.allocate(sizeof(RigidBody), alignof(RigidBody));
    if (!at) throw std::bad_alloc();
    auto* body = ::new (at) RigidBody;
    add(actor, stream, object, PlacedBody{body});
    return *body;
  }
  void add_other(ActorId actor, StreamId stream, ObjectId object, AttributeValue&& value) {
    add(actor, stream, object, OtherValue{others_.size()});
    others_.push_back(std::move(value));
  }

  bool empty() const noexcept { return count_ == 0; }
  std::size_t size() const noexcept { return count_; }

  // Appends the frame's updates to `out` in order, each entry made in place,
  // and empties the lists. A value not held inline is placed in `arena`, the
  // arena of `out`'s storage; without one (a list that does not keep the
  // arena alive) it is copied to the heap. (Flattened: the loop makes an entry
  // without a call.)
  template <class List>
  [[gnu::flatten]] void move_into(List& out, FrameArena* arena) {
    for (const PendingUpdate& p : std::span(list_.data(), count_)) out.emplace_back(Settled{p, others_, arena});
    count_ = 0;
    others_.clear();
  }

 private:
  PendingUpdate& next_entry(ActorId actor, StreamId stream, ObjectId object) {
    if (count_ == capacity_) [[unlikely]] {
      list_.resize(2 * capacity_ + 64);
      capacity_ = list_.size();
    }
    PendingUpdate& p = list_[count_++];
    p.actor = actor;
    p.stream = stream;
    p.object = object;
    return p;
  }

  // The arena keeps a boxed value next to the lists of its frame: no heap
  // allocation per value, and one release for all of them.
  static CompactAttribute boxed(AttributeValue&& value, FrameArena* arena) {
    return std::visit(
        [arena](auto& v) -> CompactAttribute {
          using V = std::decay_t<decltype(v)>;
          if constexpr (!detail::kInlineAttribute[detail::kAlternativeIndex<V>]) {
            if (void* at = arena ? arena->allocate(sizeof(V), alignof(V)) : nullptr) {
              return CompactAttribute::placed_in_arena(::new (at) V(std::move(v)));
            }
          }
          return CompactAttribute(std::move(v));
        },
        value.variant());
  }

  // An entry of the frame's list made from a pending one. The list makes its
  // new element straight from the conversion's result (GCC and Clang elide the
  // move there), so the value is constructed once, in place.
  struct Settled {
    const PendingUpdate& p;
    std::vector<AttributeValue>& others;
    FrameArena* arena;

    operator UpdatedAttribute() const {
      return std::visit(
          [this](const auto& v) -> UpdatedAttribute {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, OtherValue>) {
              return UpdatedAttribute{p.actor, p.stream, p.object, boxed(std::move(others[v.index]), arena)};
            } else if constexpr (std::is_same_v<V, PlacedBody>) {
              if (!arena) return UpdatedAttribute{p.actor, p.stream, p.object, *v.body};
              return UpdatedAttribute{p.actor, p.stream, p.object, CompactAttribute::placed_in_arena(v.body)};
            } else {
              return UpdatedAttribute{p.actor, p.stream, p.object, v};
            }
          },
          p.value);
    }
  };

  std::vector<PendingUpdate> list_;
  std::size_t capacity_ = 0;  // list_.size(), kept for the check of every add
  std::size_t count_ = 0;     // the entries of this frame; the rest are stale
  std::vector<AttributeValue> others_;
};

// The arena's first block: the frame records reserved up front and room for
// the lists of a typical stream, which holds about 4 to 8 bytes of lists per
// byte of network data. Only the pages written to are ever backed.
std::size_t expected_arena_bytes(std::size_t frames, std::size_t network_bytes) {
  return frames * sizeof(ReplayFrame) + network_bytes * 8;
}

// A bit count no data holds: has_bits(kNeverThere) is always false.
constexpr std::uint64_t kNeverThere = std::numeric_limits<std::uint64_t>::max();

bool bad_time(float t) noexcept {
  // NaN passes; -0 passes.
  return t < 0.0f || (t > 0.0f && t < 1e-10f);
}

class Decoder {
 public:
  explicit Decoder(const FrameDecoderSetup& setup)
      : s_(setup),
        bits_(setup.network_data),
        scratch_(std::make_unique<std::uint8_t[]>(kAttributeScratchSize)),
        net_version_(setup.version.net),
        name_ids_(setup.version >= ReplayVersion{868, 20, 0} ||
                  (setup.version >= ReplayVersion{868, 14, 0} && !setup.is_lan)),
        actors_(setup.channel_bits) {}

  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // The frame list holds its own reference; later growth goes to the heap.
  ~Decoder() {
    if (arena_) arena_->seal();
  }

  Result<FrameList, network_error::FrameDecodeFailed> run() {
    const std::uint64_t limit = s_.frame_limit > 0 ? static_cast<std::uint64_t>(s_.frame_limit) : 0;
    // Every frame takes at least 65 bits, so a crafted frame count never
    // reserves more than the data can hold.
    const auto frames = static_cast<std::size_t>(std::min<std::uint64_t>(limit, bits_.remaining_bits() / 65 + 1));
    arena_ = FrameArenaRef::adopt(FrameArena::create(expected_arena_bytes(frames, s_.network_data.size())));
    out_.arena = arena_;
    out_.frames.reserve_in(*arena_, frames);

    while (!bits_.is_empty() && out_.frames.size() < limit) {
      if (!bits_.has_bits(32)) return fail(frame_error::DataExhausted{"Time"});
      const float time = std::bit_cast<float>(bits_.read_bits_unchecked(32));
      if (bad_time(time)) return fail(frame_error::BadFrameTime{time});
      if (!bits_.has_bits(32)) return fail(frame_error::DataExhausted{"Delta"});
      const float delta = std::bit_cast<float>(bits_.read_bits_unchecked(32));
      if (bad_time(delta)) return fail(frame_error::BadFrameDelta{delta});
      if (time == 0.0f && delta == 0.0f) break;

      if (auto error = decode_actors()) return fail(std::move(*error));

      ReplayFrame& frame = out_.frames.emplace_back();
      frame.time = time;
      frame.delta = delta;
      settle(new_actors_, frame.new_actors, *arena_);
      settle(deleted_actors_, frame.deleted_actors, *arena_);
      if (!updates_.empty()) {
        frame.updated_actors.reserve_in(*arena_, updates_.size());
        updates_.move_into(frame.updated_actors, arena_.get());
      }
    }
    return std::move(out_);
  }

 private:
  std::optional<FrameDecodeError> decode_actors() {
    const unsigned channel_bits = s_.channel_bits;
    const std::int64_t max_channels = s_.max_channels;
    // The flag, the id with its extra bit and the two bits of the actor's
    // state, when they can come from one load.
    const std::uint64_t one_load = channel_bits <= 31 ? channel_bits + 4 : kNeverThere;
    for (;;) {
      ActorId actor;
      bool open = false;    // the channel stays open: the actor is new or updated
      bool is_new = false;  // read only for an open channel
      if (bits_.has_bits(one_load)) {
        const std::uint64_t word = bits_.peek_bits();
        if ((word & 1) == 0) {
          bits_.skip_bits_unchecked(1);
          return std::nullopt;
        }
        const auto id = BitReader::bounded_field(word >> 1, channel_bits, max_channels);
        actor = ActorId{static_cast<std::int32_t>(id.value)};
        const std::uint64_t state = word >> (1 + id.width);
        open = (state & 1) != 0;
        is_new = open && (state & 2) != 0;
        bits_.skip_bits_unchecked(1 + id.width + (open ? 2 : 1));
      } else {
        if (bits_.is_empty()) return frame_error::DataExhausted{"Actor data"};
        if (!bits_.read_bit_unchecked()) return std::nullopt;
        // The id and its extra bit, and the bit after them, are all there.
        if (channel_bits > 31 || !bits_.has_bits(std::uint64_t{channel_bits} + 2)) {
          return frame_error::DataExhausted{"Actor Id"};
        }
        actor = ActorId{static_cast<std::int32_t>(bits_.read_bounded_unchecked(channel_bits, max_channels))};
        open = bits_.read_bit_unchecked();
        if (open) {
          if (bits_.is_empty()) return frame_error::DataExhausted{"Is new actor"};
          is_new = bits_.read_bit_unchecked();
        }
      }
      if (!open) {
        deleted_actors_.push_back(actor);
        actors_.erase(actor);
      } else if (is_new) {
        if (auto error = decode_spawn(actor)) return error;
      } else {
        if (auto error = decode_updates(actor)) return error;
      }
    }
  }

  std::optional<FrameDecodeError> decode_spawn(ActorId actor) {
    static constexpr frame_error::DataExhausted kExhausted{"New Actor"};
    ActorSpawn spawn;
    spawn.actor_id = actor;
    if (name_ids_) {
      if (!bits_.has_bits(32)) return kExhausted;
      spawn.name_id = static_cast<std::int32_t>(bits_.read_bits_unchecked(32));
    }
    if (!bits_.has_bits(33)) return kExhausted;
    (void)bits_.read_bit_unchecked();
    const auto object = static_cast<std::int32_t>(bits_.read_bits_unchecked(32));
    if (object < 0 || static_cast<std::size_t>(object) >= s_.objects.size()) {
      return frame_error::SpawnObjectOutOfRange{ObjectId{object}};
    }
    spawn.object_id = ObjectId{object};
    const auto index = static_cast<std::size_t>(object);

    const PlacementKind placement = index < s_.placements.size() ? s_.placements[index] : PlacementKind::Unplaced;
    if (placement != PlacementKind::Unplaced) {
      auto location = decode_vector3i(bits_, net_version_);
      if (!location) return kExhausted;
      spawn.initial_trajectory.location = *location;
      if (placement == PlacementKind::LocatedAndRotated) {
        auto rotation = decode_rotation(bits_);
        if (!rotation) return kExhausted;
        spawn.initial_trajectory.rotation = *rotation;
      }
    }

    const ObjectStreamTable* table =
        index < s_.stream_tables.size() && s_.stream_tables[index] ? &*s_.stream_tables[index] : nullptr;
    if (!table) return frame_error::ObjectWithoutAttributes{actor, spawn.object_id};

    actors_.insert(actor, ActorTable::Entry{spawn.object_id, table});
    new_actors_.push_back(std::move(spawn));
    return std::nullopt;
  }

  std::optional<FrameDecodeError> decode_updates(ActorId actor) {
    const ActorTable::Entry* entry = actors_.find(actor);
    if (!entry) return frame_error::UpdateForUnknownActor{actor};
    const ObjectId object = entry->object;
    const ObjectStreamTable& table = *entry->table;
    const unsigned stream_bits = table.stream_bits();
    const std::int64_t stream_limit = table.stream_limit();
    // The flag, the id and the bit after them, when they can come from one load.
    const std::uint64_t one_load = stream_bits <= 31 ? stream_bits + 2 : kNeverThere;

    for (;;) {
      StreamId stream;
      if (bits_.has_bits(one_load)) {
        // Far from the end: the flag and the id from one load.
        const std::uint64_t word = bits_.peek_bits();
        if ((word & 1) == 0) {
          bits_.skip_bits_unchecked(1);
          return std::nullopt;
        }
        const auto id = BitReader::bounded_field(word >> 1, stream_bits, stream_limit);
        bits_.skip_bits_unchecked(1 + id.width);
        stream = StreamId{static_cast<std::int32_t>(id.value)};
      } else {
        if (bits_.is_empty()) return frame_error::DataExhausted{"Is prop present"};
        if (!bits_.read_bit_unchecked()) return std::nullopt;
        if (stream_bits > 31 || !bits_.has_bits(std::uint64_t{stream_bits} + 1)) {
          return frame_error::DataExhausted{"Prop id"};
        }
        stream = StreamId{static_cast<std::int32_t>(bits_.read_bounded_unchecked(stream_bits, stream_limit))};
      }
      const StreamBinding* binding = table.find(stream);
      if (!binding) return frame_error::UnknownStream{actor, object, stream};

      if (auto error = decode_value(actor, object, stream, *binding)) return error;
    }
  }

  // Decodes one value into the frame's updates. The frequent kinds are read
  // here, a rigid body here only far from the end of the data; every other
  // case goes to decode_other_value.
  std::optional<FrameDecodeError> decode_value(ActorId actor, ObjectId object, StreamId stream,
                                               const StreamBinding& binding) {
    const ObjectId property = binding.object_id;
    switch (binding.kind) {
      case AttributeKind::Boolean:
        if (bits_.is_empty()) return value_failure(actor, object, stream, kBooleanLabel);
        updates_.add(actor, stream, property, attr::Boolean{bits_.read_bit_unchecked()});
        return std::nullopt;
      case AttributeKind::Byte:
        if (!bits_.has_bits(8)) return value_failure(actor, object, stream, kByteLabel);
        updates_.add(actor, stream, property, attr::Byte{static_cast<std::uint8_t>(bits_.read_bits_unchecked(8))});
        return std::nullopt;
      case AttributeKind::Float:
        if (!bits_.has_bits(32)) return value_failure(actor, object, stream, kFloatLabel);
        updates_.add(actor, stream, property, attr::Float{std::bit_cast<float>(bits_.read_bits_unchecked(32))});
        return std::nullopt;
      case AttributeKind::Int:
        if (!bits_.has_bits(32)) return value_failure(actor, object, stream, kIntLabel);
        updates_.add(actor, stream, property, attr::Int{static_cast<std::int32_t>(bits_.read_bits_unchecked(32))});
        return std::nullopt;
      case AttributeKind::ActiveActor: {
        if (!bits_.has_bits(33)) return value_failure(actor, object, stream, kActiveActorLabel);
        ActiveActor a;
        a.active = bits_.read_bit_unchecked();
        a.actor = ActorId{static_cast<std::int32_t>(bits_.read_bits_unchecked(32))};
        updates_.add(actor, stream, property, a);
        return std::nullopt;
      }
      case AttributeKind::RigidBody:
        if (!bits_.has_bits(kMaxRigidBodyBits)) break;
        decode_rigid_body_unchecked(bits_, net_version_, updates_.add_body(actor, stream, property, *arena_));
        return std::nullopt;
      default:
        break;
    }
    return decode_other_value(actor, object, stream, binding);
  }

  // A rigid body near the end of the data, and every kind the frame decoder
  // does not read itself.
  [[gnu::noinline]] std::optional<FrameDecodeError> decode_other_value(ActorId actor, ObjectId object,
                                                                      StreamId stream,
                                                                      const StreamBinding& binding) {
    if (binding.kind == AttributeKind::RigidBody) {
      auto body = decode_rigid_body(bits_, net_version_);
      if (!body) return value_failure(actor, object, stream, std::move(body).error());
      updates_.add_body(actor, stream, binding.object_id, *arena_) = *body;
      return std::nullopt;
    }
    auto value = decode_attribute(binding.kind, bits_, s_.attribute_decoder,
                                  AttributeScratch(scratch_.get(), kAttributeScratchSize));
    if (!value) return value_failure(actor, object, stream, std::move(value).error());
    updates_.add_other(actor, stream, binding.object_id, std::move(value).value());
    return std::nullopt;
  }

  // A value that could not be read: the data ended inside a value of the kind
  // `label` names, or another failure of the value's decoder.
  [[gnu::noinline]] static FrameDecodeError value_failure(ActorId actor, ObjectId object, StreamId stream,
                                                          std::string_view label) {
    return value_failure(actor, object, stream, AttributeDecodeError::not_enough_data_for(label));
  }
  [[gnu::noinline]] static FrameDecodeError value_failure(ActorId actor, ObjectId object, StreamId stream,
                                                          AttributeDecodeError e) {
    if (e.is_unimplemented()) return frame_error::UnknownStream{actor, object, stream};
    return frame_error::AttributeFailure{actor, object, stream, std::move(e)};
  }

  Unexpected<network_error::FrameDecodeFailed> fail(FrameDecodeError error) {
    auto snapshot = std::make_shared<DecodeFailureSnapshot>();
    snapshot->objects.assign(s_.objects.begin(), s_.objects.end());
    snapshot->stream_tables.assign(s_.stream_tables.begin(), s_.stream_tables.end());
    snapshot->arena = arena_;
    snapshot->frames.take_storage(out_.frames);
    snapshot->new_actors = std::move(new_actors_);
    snapshot->updated_actors.reserve(updates_.size());
    updates_.move_into(snapshot->updated_actors, nullptr);
    snapshot->actors = actors_.live_objects();
    return unexpected(network_error::FrameDecodeFailed{std::move(error), std::move(snapshot)});
  }

  const FrameDecoderSetup& s_;
  FrameArenaRef arena_;
  BitReader bits_;
  std::unique_ptr<std::uint8_t[]> scratch_;  // zeroed, lent to the attribute decoder for texts
  std::int32_t net_version_;
  bool name_ids_;
  ActorTable actors_;
  FrameList out_;
  std::vector<ActorSpawn> new_actors_;
  std::vector<ActorId> deleted_actors_;
  PendingUpdates updates_;
};

}  // namespace

Result<FrameList, network_error::FrameDecodeFailed> decode_frames(const FrameDecoderSetup& setup) {
  Decoder decoder(setup);
  return decoder.run();
}

}  // namespace trovine
