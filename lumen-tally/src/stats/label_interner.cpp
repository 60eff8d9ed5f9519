#include "lumen_tally/stats/label_interner.hpp"

#include <mutex>
#include <unordered_set>
#include <utility>

#include "stats/keyed_hash.hpp"

namespace lumen_tally {
namespace {

struct TextHash {
  using is_transparent = void;
  SipKeys keys = random_sip_keys();
  std::size_t operator()(std::string_view text) const noexcept {
    return static_cast<std::size_t>(sip_hash_text(keys, text));
  }
};

struct TextEq {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

// A node-based set: a stored string never moves once inserted, so views of
// it stay valid however much the set grows. Never destroyed, so the views
// outlive static destruction as well.
struct Interner {
  std::mutex lock;
  std::unordered_set<std::string, TextHash, TextEq> texts;
};

Interner& interner() {
  static Interner* const instance = new Interner();
  return *instance;
}

}  // namespace

std::string_view intern_static_str(std::string text) {
  if (text.empty()) return std::string_view();
  Interner& in = interner();
  std::lock_guard<std::mutex> guard(in.lock);
  auto found = in.texts.find(std::string_view(text));
  if (found != in.texts.end()) return std::string_view(*found);
  text.shrink_to_fit();
  auto [inserted, ok] = in.texts.insert(std::move(text));
  (void)ok;
  return std::string_view(*inserted);
}

std::size_t interned_text_count() {
  Interner& in = interner();
  std::lock_guard<std::mutex> guard(in.lock);
  return in.texts.size();
}

}  // namespace lumen_tally
