#pragma once
// AttributeRecords: the stored records of a few attributes of one actor,
// found once and looked up again only when the actor's attribute table
// changes size.
//
// While its actor lives, records move only when one is added (the actor
// map assigns updates in place and never removes a record), so an unchanged
// size means the same records in the same places. The holder must drop the records (reset) whenever the actor
// may have been deleted or replaced; PlayerSlots' generation tells when.

#include <array>
#include <cstddef>
#include <optional>

#include "lumen_tally/processor/actor_state.hpp"
#include "lumen_tally/processor/frame_reader.hpp"

namespace lumen_tally {

template <std::size_t N>
class AttributeRecords {
 public:
  void reset() noexcept { state_ = nullptr; }

  // The records of the ids on the link's actor, in the ids' order; null for
  // an absent id or record, or when the actor has no live record.
  const std::array<const StoredAttribute*, N>& find(const ActorLink& link,
                                                    const std::array<std::optional<ObjectId>, N>& ids) {
    if (link.state != nullptr && link.state == state_ && link.state->attributes.size() == size_) return found_;
    return find_again(link, ids);
  }

 private:
  const std::array<const StoredAttribute*, N>& find_again(const ActorLink& link,
                                                          const std::array<std::optional<ObjectId>, N>& ids) {
    if (link.state == nullptr) {
      state_ = nullptr;
      found_.fill(nullptr);
      return found_;
    }
    state_ = link.state;
    size_ = link.state->attributes.size();
    for (std::size_t k = 0; k < N; ++k) {
      found_[k] = nullptr;
      if (!ids[k]) continue;
      auto at = state_->attributes.find(*ids[k]);
      if (at != state_->attributes.end()) found_[k] = &at->second;
    }
    return found_;
  }

  const ActorState* state_ = nullptr;
  std::size_t size_ = 0;
  std::array<const StoredAttribute*, N> found_{};
};

// The value of a record of payload type T (the reader's typed reads): absent
// for no record or another type.
template <class V, class T>
std::optional<V> record_value(const StoredAttribute* record) noexcept {
  if (record == nullptr) return std::nullopt;
  if (const T* value = trovine::attribute_as<T>(record->value)) return static_cast<V>(value->value);
  return std::nullopt;
}

}  // namespace lumen_tally
