/*
 * Looks up header properties by key and returns them as plain typed values. Each getter goes
 * through the linear scan of find_property, and an absent key and a property of another type give
 * the same empty result. Returned pointers and text views point into the list, so they must not
 * outlive it or a change to it.
 */
#include "trovine/header_property.hpp"

namespace trovine {

// The first of several equal keys wins here, while property_list_to_json keeps the last.
const HeaderProperty* find_property(const PropertyList& list, std::string_view key) noexcept {
  for (const auto& p : list) {
    if (p.key == key) return &p.value;
  }
  return nullptr;
}

namespace {
// No conversion takes place: an Int property asked for through property_float gives nullopt.
template <class P>
const P* find_as(const PropertyList& list, std::string_view key) noexcept {
  const HeaderProperty* p = find_property(list, key);
  return p ? std::get_if<P>(&p->variant()) : nullptr;
}
}  // namespace

std::optional<std::int32_t> property_int(const PropertyList& list, std::string_view key) noexcept {
  if (const auto* p = find_as<prop::Int>(list, key)) return p->value;
  return std::nullopt;
}

std::optional<float> property_float(const PropertyList& list, std::string_view key) noexcept {
  if (const auto* p = find_as<prop::Float>(list, key)) return p->value;
  return std::nullopt;
}

std::optional<std::uint64_t> property_qword(const PropertyList& list, std::string_view key) noexcept {
  if (const auto* p = find_as<prop::QWord>(list, key)) return p->value;
  return std::nullopt;
}

std::optional<bool> property_bool(const PropertyList& list, std::string_view key) noexcept {
  if (const auto* p = find_as<prop::Bool>(list, key)) return p->value;
  return std::nullopt;
}

std::optional<std::string_view> property_text(const PropertyList& list, std::string_view key) noexcept {
  const HeaderProperty* p = find_property(list, key);
  if (!p) return std::nullopt;
  if (const auto* s = std::get_if<prop::Str>(&p->variant())) return std::string_view(s->value);
  if (const auto* n = std::get_if<prop::Name>(&p->variant())) return std::string_view(n->value);
  return std::nullopt;
}

const std::vector<PropertyList>* property_array(const PropertyList& list, std::string_view key) noexcept {
  if (const auto* p = find_as<prop::Array>(list, key)) return &p->lists;
  return nullptr;
}

bool header_online_id_matches(std::uint64_t id, const PropertyList& list) noexcept {
  const auto v = property_qword(list, "OnlineID");
  // An absent or non-QWord OnlineID matches nothing, not even id 0.
  return v && *v == id;
}

}  // namespace trovine
