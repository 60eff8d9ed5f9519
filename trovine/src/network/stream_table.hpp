#pragma once
// ObjectStreamTable: the replicated properties an actor of one object can
// update, keyed by the small per-object stream id that an update carries.

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "trovine/attribute_value.hpp"
#include "trovine/ids.hpp"
#include "network/fnv1a.hpp"

namespace trovine {

// What one stream id of an object stands for.
struct StreamBinding {
  ObjectId object_id;  // index in the objects list of the property's Class:Property name
  AttributeKind kind = AttributeKind::NotImplemented;
  friend bool operator==(const StreamBinding&, const StreamBinding&) = default;
};

class ObjectStreamTable {
 public:
  // Stream ids 0..63 live in a directly indexed array (as long as the largest
  // of them needs); any other id in a map.
  static constexpr std::int32_t kDirectSlots = 64;

  // Adds or replaces the binding of a stream id.
  void bind(StreamId id, StreamBinding binding) {
    if (is_direct(id.value)) {
      const auto slot = static_cast<std::size_t>(id.value);
      if (slot >= direct_.size()) direct_.resize(slot + 1);
      direct_[slot] = binding;
      present_ |= std::uint64_t{1} << id.value;
    } else {
      sparse_[id.value] = binding;
    }
    if (count_ == 0 || id.value > max_id_) max_id_ = id.value;
    count_ = static_cast<std::uint32_t>(std::popcount(present_) + sparse_.size());
    update_limits();
  }

  const StreamBinding* find(StreamId id) const noexcept {
    if (is_direct(id.value)) {
      const auto slot = static_cast<std::size_t>(id.value);
      return (present_ >> slot) & 1u ? &direct_[slot] : nullptr;
    }
    if (sparse_.empty()) return nullptr;
    auto it = sparse_.find(id.value);
    return it == sparse_.end() ? nullptr : &it->second;
  }

  // Exclusive upper bound of the stream ids: the largest bound id + 1
  // (saturating at 2147483647), or 3 for an empty table.
  std::int32_t stream_limit() const noexcept { return stream_limit_; }
  // floor(log2(stream_limit)), 0 when the limit is not positive.
  std::uint32_t stream_bits() const noexcept { return stream_bits_; }
  std::size_t size() const noexcept { return count_; }
  bool empty() const noexcept { return count_ == 0; }

  // Every binding, ordered by stream id.
  std::vector<std::pair<StreamId, StreamBinding>> bindings() const {
    std::vector<std::pair<StreamId, StreamBinding>> out;
    out.reserve(count_);
    for (const auto& [id, b] : sparse_) {
      if (id < 0) out.emplace_back(StreamId{static_cast<std::int32_t>(id)}, b);
    }
    for (std::int32_t i = 0; i < kDirectSlots; ++i) {
      if ((present_ >> i) & 1u) out.emplace_back(StreamId{i}, direct_[static_cast<std::size_t>(i)]);
    }
    for (const auto& [id, b] : sparse_) {
      if (id >= kDirectSlots) out.emplace_back(StreamId{static_cast<std::int32_t>(id)}, b);
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
  }

  friend bool operator==(const ObjectStreamTable& a, const ObjectStreamTable& b) {
    return a.stream_limit_ == b.stream_limit_ && a.count_ == b.count_ && a.bindings() == b.bindings();
  }

 private:
  static constexpr bool is_direct(std::int32_t id) noexcept {
    return static_cast<std::uint32_t>(id) < static_cast<std::uint32_t>(kDirectSlots);
  }

  void update_limits() noexcept {
    if (count_ == 0) {
      stream_limit_ = 3;
    } else {
      stream_limit_ = max_id_ == INT32_MAX ? INT32_MAX : max_id_ + 1;
    }
    stream_bits_ = stream_limit_ > 0 ? static_cast<std::uint32_t>(std::bit_width(static_cast<std::uint32_t>(stream_limit_)) - 1) : 0;
  }

  std::vector<StreamBinding> direct_;
  std::uint64_t present_ = 0;
  std::unordered_map<std::int64_t, StreamBinding, Fnv1aIntHash> sparse_;
  std::int32_t max_id_ = 0;
  std::uint32_t count_ = 0;
  std::int32_t stream_limit_ = 3;
  std::uint32_t stream_bits_ = 1;
};

}  // namespace trovine
