#include "lumen_tally/stats/analysis_context.hpp"

#include <utility>

namespace lumen_tally {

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

void AnalysisContext::reserve(std::size_t entries) {
  std::size_t want = 8;
  while (want < entries * 2) want *= 2;
  if (want > slots_.size()) grow(want);
  used_.reserve(entries);
}

void AnalysisContext::clear() noexcept {
  for (std::uint32_t i : used_) slots_[i].used = false;
  used_.clear();
  size_ = 0;
}

void AnalysisContext::grow(std::size_t min_slots) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(min_slots, Slot{});
  used_.clear();
  size_ = 0;
  for (const Slot& slot : old)
    if (slot.used) state_map_insert(slot.id, slot.state);
}

void AnalysisContext::state_map_insert(StateTypeId id, StateRef state) {
  if ((size_ + 1) * 2 > slots_.size()) grow(slots_.empty() ? 8 : slots_.size() * 2);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = probe_start(id);; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (!slot.used) {
      slot = Slot{id, state, true};
      used_.push_back(static_cast<std::uint32_t>(i));
      ++size_;
      return;
    }
    if (slot.id == id) {
      slot.state = state;
      return;
    }
  }
}

const StateRef* AnalysisContext::find(StateTypeId id) const noexcept {
  if (size_ == 0) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = probe_start(id);; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (!slot.used) return nullptr;
    if (slot.id == id) return &slot.state;
  }
}

}  // namespace lumen_tally
