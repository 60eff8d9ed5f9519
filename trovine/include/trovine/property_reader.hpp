#pragma once
// Reader of the header's self-describing property lists.

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "trovine/byte_cursor.hpp"
#include "trovine/header_property.hpp"
#include "trovine/parse_error.hpp"
#include "trovine/result.hpp"

namespace trovine {

// Property lists nest through Struct fields and Array elements. The format sets
// no limit; the reader allows this many levels, the header's own list being
// level 1, so that crafted input can neither exhaust the stack nor make many
// nested lists reserve storage.
inline constexpr int kMaxPropertyNesting = 32;

// The keys a reader keeps, at every level of nesting. A property of another
// key is read and checked exactly as a kept one, so that a list fails or
// succeeds the same way whatever is kept, and then dropped with all it
// nests; the kept properties stay in file order. A reader after a few known
// fields of a large header (a replay listing) so builds only those.
class PropertyKeys {
 public:
  // The texts must outlive the set.
  PropertyKeys(std::initializer_list<std::string_view> keys) : PropertyKeys(std::vector<std::string_view>(keys)) {}
  explicit PropertyKeys(std::vector<std::string_view> keys) {
    for (const auto key : keys) by_length_[std::min(key.size(), kLongest)].push_back(key);
  }
  bool contains(std::string_view key) const noexcept {
    // Only the keys of the same length are compared: every property of a
    // list is looked up.
    for (const auto k : by_length_[std::min(key.size(), kLongest)]) {
      if (k == key) return true;
    }
    return false;
  }

 private:
  static constexpr std::size_t kLongest = 32;  // and longer
  std::array<std::vector<std::string_view>, kLongest + 1> by_length_;
};

// Reads one property list up to its "None" key. `zero_version` selects the
// form of replays whose major and minor versions are both 0 (4-byte Bool, a
// single limited text for Byte) and applies to every nested list. With
// `keep`, only the properties of those keys are kept (see PropertyKeys).
Result<PropertyList, ReplayParseError> read_property_list(ByteCursor& cursor, bool zero_version,
                                                          const PropertyKeys* keep = nullptr);

}  // namespace trovine
