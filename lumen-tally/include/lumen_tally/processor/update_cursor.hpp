#pragma once
// Where the forward searches of one actor in an attribute's update index
// (AttributeUpdateIndex::next_update, beside the processor's sources) stand:
// a walk that asks again from later and later frames moves on from the last
// answer instead of searching the actor's lists afresh. Only the index reads
// or writes the fields; a default cursor, or one of another actor or index,
// is started afresh.

#include <cstddef>

#include "trovine/ids.hpp"

namespace lumen_tally {

class AttributeUpdateIndex;

struct AttributeUpdateCursor {
  const AttributeUpdateIndex* index = nullptr;
  trovine::ActorId actor;
  const void* track = nullptr;  // the actor's lists; null: it has none
  std::size_t update = 0;       // the first update after the last frame asked
  std::size_t boundary = 0;     // the first boundary after it
};

}  // namespace lumen_tally
