#pragma once
// The analysis context: for one pass over the graph's nodes, a map from state
// type id to a read-only reference to that state. The graph fills it as the
// pass goes (inputs first, then each node's state right after the node ran),
// so a node sees the inputs and the states of the nodes before it.
//
// Nodes read it only through the typed lookups: the read of the inputs a node
// declares (NodeInputs, node_inputs.hpp) or get_state<State>(context), the
// state known by its identity header (lumen_tally/stats/state_ids/). A lookup
// confirms the referenced state's own type before handing it out; an absent
// or mistyped state fails with
//   "analysis node graph error: Missing state <full type path> in analysis context".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lumen_tally/error.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

// The graph's own failures: kind CallbackError with the text
// "analysis node graph error: " followed by the message.
LumenTallyError graph_error_to_error(std::string_view message);

// The failed lookup's error for the state type of that full path.
LumenTallyError missing_state_error(std::string_view state_type_name);

// Open-addressing table whose storage is kept across passes. A slot keeps
// its id once keyed, and an entry counts only when stamped with the current
// pass: clear() starts a new pass, and the same ids filled in again land in
// their old slots, so a pass allocates and re-keys nothing.
class AnalysisContext {
 public:
  AnalysisContext() = default;
  explicit AnalysisContext(std::size_t capacity) { reserve(capacity); }
  // A copy has a generation of its own (its keying goes its own way from
  // here); a move hands its generation over and leaves its source empty.
  AnalysisContext(const AnalysisContext& other);
  AnalysisContext& operator=(const AnalysisContext& other);
  AnalysisContext(AnalysisContext&& other) noexcept;
  AnalysisContext& operator=(AnalysisContext&& other) noexcept;
  ~AnalysisContext() = default;

  // Room for at least that many entries without growing.
  void reserve(std::size_t entries);
  // Removes every entry and keeps the storage.
  void clear() noexcept {
    if (++pass_ == 0) restamp();
    size_ = 0;
  }

  // Stores the reference under the id; an entry already under it is replaced.
  void state_map_insert(StateTypeId id, StateRef state) {
    if (!slots_.empty()) {
      // The common case: the id was keyed by an earlier pass at its first probe.
      Slot& slot = slots_[probe_start(id)];
      if (slot.keyed && slot.id == id) {
        put(slot, state);
        return;
      }
    }
    insert_probing(id, state);
  }

  // The slot that holds the id's entries, keyed now when the id is new. It
  // stays the id's slot until the table grows, which changes generation().
  std::size_t slot_of(StateTypeId id);
  // Names the table's layout among those of every context: while it stays
  // the same, so does the id of every keyed slot. Zero while the table has
  // no slots; a growth and a copy take a value no context had before.
  std::uint64_t generation() const noexcept { return generation_; }
  // Stores the reference in a slot that slot_of gave in this generation: the
  // same as state_map_insert under that slot's id, without the probe.
  void store_in_slot(std::size_t slot_index, StateRef state) noexcept { put(slots_[slot_index], state); }

  // Puts the reference in a slot that slot_of gave in this generation
  // without making it an entry of the current pass.
  void fill_slot(std::size_t slot_index, StateRef state) noexcept {
    Slot& slot = slots_[slot_index];
    slot.state = state;
    mark_type(slot, slot.pass == pass_);
  }
  // Makes the reference the slot holds an entry of the current pass: the same
  // as store_in_slot with the reference that is already there.
  void enter_slot(std::size_t slot_index) noexcept {
    Slot& slot = slots_[slot_index];
    if (slot.pass != pass_) ++size_;
    slot.pass = pass_;
    slot.typed_pass = slot.typed ? pass_ : 0;
    slot.plain_pass = slot.plain ? pass_ : 0;
  }

  // The entry under the id, or null.
  const StateRef* find(StateTypeId id) const noexcept {
    if (size_ == 0) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = probe_start(id);; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (!slot.keyed) return nullptr;
      if (slot.id == id) return slot.pass == pass_ ? &slot.state : nullptr;
    }
  }

  // The same, trying first the slot `hint` names (any value will do); when
  // the id is keyed elsewhere its slot is left in `hint`. A reader that keeps
  // one hint per id it reads finds each by one comparison from pass to pass.
  // The hit is in line: every node makes several of these a frame, and the
  // call cost more than the comparison; a miss probes out of line.
  [[gnu::always_inline]] const StateRef* find(StateTypeId id, std::size_t& hint) const noexcept {
    if (hint < slots_.size()) {
      const Slot& slot = slots_[hint];
      if (slot.keyed && slot.id == id) [[likely]] return slot.pass == pass_ ? &slot.state : nullptr;
    }
    return find_probing(id, hint);
  }

  // The entry of the current pass under the id when the slot is the id's, or
  // null (look it up then).
  [[gnu::always_inline]] const StateRef* entry_at(std::size_t slot_index, StateTypeId id) const noexcept {
    if (slot_index >= slots_.size()) return nullptr;
    const Slot& slot = slots_[slot_index];
    return slot.pass == pass_ && slot.id == id ? &slot.state : nullptr;
  }

  // For a reader that found its state in this slot earlier in this
  // generation (so the slot is the state's id's): the entry's state, settled,
  // when the current pass has one of the slot's own type; else null (look it
  // up then). What entry_at and as<State>() would give, without comparing ids.
  [[gnu::always_inline]] const void* own_type_entry_at(std::size_t slot_index) const {
    const Slot& slot = slots_[slot_index];
    if (slot.plain_pass == pass_) [[likely]] return slot.state.address();
    if (slot.typed_pass != pass_) return nullptr;
    slot.state.settle();
    return slot.state.address();
  }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

 private:
  struct Slot {
    StateTypeId id;
    StateRef state;
    std::uint32_t pass = 0;  // the pass that stored the entry
    // `pass` when `typed` (`plain`), else 0: an own-typed entry of the pass
    // (one not settled on read) is found by one comparison.
    std::uint32_t typed_pass = 0;
    std::uint32_t plain_pass = 0;
    bool keyed = false;
    bool typed = false;  // the reference is to a state of the slot's id's type
    bool plain = false;  // typed, and not settled on read
  };
  // Notes the reference's type, `entered` when the slot's entry is of the
  // current pass.
  void mark_type(Slot& slot, bool entered) noexcept {
    slot.typed = !slot.state.empty() && slot.state.type_id() == slot.id;
    slot.plain = slot.typed && !slot.state.settled_on_read();
    slot.typed_pass = entered && slot.typed ? pass_ : 0;
    slot.plain_pass = entered && slot.plain ? pass_ : 0;
  }
  void put(Slot& slot, StateRef state) noexcept {
    if (slot.pass != pass_) ++size_;
    slot.state = state;
    slot.pass = pass_;
    mark_type(slot, true);
  }
  std::size_t probe_start(StateTypeId id) const noexcept {
    return static_cast<std::size_t>(id.lo ^ (id.hi >> 7)) & (slots_.size() - 1);
  }
  void insert_probing(StateTypeId id, StateRef state);
  const StateRef* find_probing(StateTypeId id, std::size_t& hint) const noexcept;
  void grow(std::size_t min_slots);
  // After the pass counter wraps: every entry of earlier passes is dropped.
  void restamp() noexcept;

  std::vector<Slot> slots_;  // size is 0 or a power of two, keyed slots at most half
  std::size_t keyed_ = 0;
  std::size_t size_ = 0;     // entries of the current pass
  std::uint32_t pass_ = 1;
  std::uint64_t generation_ = 0;  // counts the growths
};

// The state of type State in the context, its type confirmed, or the
// missing-state error. Allocates nothing when it succeeds.
template <class State>
Result<const State*> get_state(const AnalysisContext& context) {
  if (const StateRef* ref = context.find(state_type_id_v<State>)) {
    if (const State* state = ref->template as<State>()) return state;
  }
  return trovine::unexpected(missing_state_error(state_type_name_v<State>));
}

}  // namespace lumen_tally
