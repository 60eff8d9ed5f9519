/*
 * Keeps the states of one evaluation pass in an open-addressing hash table keyed by state type id,
 * with linear probing. A per-slot stamp tells whether a state belongs to the current pass, so ids
 * can stay in place while their states expire. The generation stands for one slot layout: growing,
 * or copying a table that has slots, takes a new one, and a move carries it along.
 */
#include "lumen_tally/stats/analysis_context.hpp"

#include <atomic>
#include <utility>

namespace lumen_tally {

namespace {

// Generations are unique across contexts, so that a reader's slot indices
// bound to one generation can never be taken for another context's.
std::uint64_t fresh_context_generation() noexcept {
  static std::atomic<std::uint64_t> last{0};
  // The first value is 1, which leaves 0 for a table without slots. Relaxed order is enough
  // because only uniqueness matters.
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

AnalysisContext::AnalysisContext(const AnalysisContext& other)
    : slots_(other.slots_),
      keyed_(other.keyed_),
      size_(other.size_),
      pass_(other.pass_),
      generation_(slots_.empty() ? 0 : fresh_context_generation()) {}

AnalysisContext& AnalysisContext::operator=(const AnalysisContext& other) {
  if (this == &other) return *this;
  slots_ = other.slots_;
  keyed_ = other.keyed_;
  size_ = other.size_;
  pass_ = other.pass_;
  generation_ = slots_.empty() ? 0 : fresh_context_generation();
  return *this;
}

// The slots keep their positions, so the generation moves with them and indices bound to it stay
// valid for the new owner.
AnalysisContext::AnalysisContext(AnalysisContext&& other) noexcept
    : slots_(std::move(other.slots_)),
      keyed_(std::exchange(other.keyed_, 0)),
      size_(std::exchange(other.size_, 0)),
      pass_(other.pass_),
      generation_(std::exchange(other.generation_, 0)) {
  other.slots_.clear();
}

AnalysisContext& AnalysisContext::operator=(AnalysisContext&& other) noexcept {
  if (this == &other) return *this;
  slots_ = std::move(other.slots_);
  other.slots_.clear();
  keyed_ = std::exchange(other.keyed_, 0);
  size_ = std::exchange(other.size_, 0);
  pass_ = other.pass_;
  generation_ = std::exchange(other.generation_, 0);
  return *this;
}

LumenTallyError graph_error_to_error(std::string_view message) {
  std::string text;
  text.reserve(27 + message.size());
  text.append("analysis node graph error: ");
  text.append(message);
  return make_lumen_tally_error(error_kind::CallbackError{std::move(text)});
}

LumenTallyError missing_state_error(std::string_view state_type_name) {
  std::string message;
  message.reserve(state_type_name.size() + 36);
  message.append("Missing state ");
  message.append(state_type_name);
  message.append(" in analysis context");
  return graph_error_to_error(message);
}

// Keeps the size a power of two with room for twice the entries: 5 entries need 10 slots and get
// 16.
void AnalysisContext::reserve(std::size_t entries) {
  std::size_t want = 8;
  while (want < entries * 2) want *= 2;
  if (want > slots_.size()) grow(want);
}

// Stamp 0 differs from the restarted pass 1, so old states read as absent while their ids keep
// their slots.
void AnalysisContext::restamp() noexcept {
  for (Slot& slot : slots_) {
    slot.pass = 0;
    slot.typed_pass = 0;
    slot.plain_pass = 0;
  }
  pass_ = 1;
}

// min_slots must be a power of two, as the mask depends on it. Whole slots are copied, so states
// of the current pass survive.
void AnalysisContext::grow(std::size_t min_slots) {
  generation_ = fresh_context_generation();
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(min_slots, Slot{});
  const std::size_t mask = min_slots - 1;
  for (const Slot& slot : old) {
    if (!slot.keyed) continue;
    std::size_t i = probe_start(slot.id);
    while (slots_[i].keyed) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

// With 4 of 8 slots keyed, (4 + 1) * 2 = 10 exceeds 8 and the table doubles, even if id is already
// present. The free slots guarantee that probing ends.
std::size_t AnalysisContext::slot_of(StateTypeId id) {
  if ((keyed_ + 1) * 2 > slots_.size()) grow(slots_.empty() ? 8 : slots_.size() * 2);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = probe_start(id);; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (!slot.keyed) {
      slot.id = id;
      slot.keyed = true;
      ++keyed_;
      return i;
    }
    if (slot.id == id) return i;
  }
}

void AnalysisContext::insert_probing(StateTypeId id, StateRef state) {
  if ((keyed_ + 1) * 2 > slots_.size()) grow(slots_.empty() ? 8 : slots_.size() * 2);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = probe_start(id);; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (!slot.keyed) {
      slot.id = id;
      slot.keyed = true;
      ++keyed_;
      put(slot, state);
      return;
    }
    if (slot.id == id) {
      put(slot, state);
      return;
    }
  }
}

// A stale state gives null but still sets hint, since the slot belongs to id. Growing the table
// voids the returned pointer.
const StateRef* AnalysisContext::find_probing(StateTypeId id, std::size_t& hint) const noexcept {
  if (slots_.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = probe_start(id);; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (!slot.keyed) return nullptr;
    if (slot.id == id) {
      hint = i;
      return slot.pass == pass_ ? &slot.state : nullptr;
    }
  }
}

}  // namespace lumen_tally
