#pragma once
// Typed replay header properties: ordered (key, value) lists, read by key.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace trovine {

struct Property;
// A property list in file order; a key may occur more than once and every
// occurrence stays. Where one value is read by key, the first occurrence counts.
using PropertyList = std::vector<Property>;

namespace prop {
struct Array {
  std::vector<PropertyList> lists;
  friend bool operator==(const Array&, const Array&) = default;
};
struct Bool { bool value = false; friend bool operator==(const Bool&, const Bool&) = default; };
// In the zero-version form only `kind` is stored and `value` is absent.
struct Byte {
  std::string kind;
  std::optional<std::string> value;
  friend bool operator==(const Byte&, const Byte&) = default;
};
struct Float { float value = 0; friend bool operator==(const Float&, const Float&) = default; };
struct Int { std::int32_t value = 0; friend bool operator==(const Int&, const Int&) = default; };
struct Name { std::string value; friend bool operator==(const Name&, const Name&) = default; };
struct QWord { std::uint64_t value = 0; friend bool operator==(const QWord&, const QWord&) = default; };
struct Str { std::string value; friend bool operator==(const Str&, const Str&) = default; };
struct Struct {
  std::string name;
  PropertyList fields;
  friend bool operator==(const Struct&, const Struct&) = default;
};
}  // namespace prop

// Variant order: Array, Bool, Byte, Float, Int, Name, QWord, Str, Struct.
using HeaderPropertyVariant =
    std::variant<prop::Array, prop::Bool, prop::Byte, prop::Float, prop::Int, prop::Name, prop::QWord, prop::Str,
                 prop::Struct>;

class HeaderProperty : public HeaderPropertyVariant {
 public:
  // Both defined below Property: they instantiate the variant, which needs
  // Property complete (clang checks at the point of definition).
  HeaderProperty();
  using HeaderPropertyVariant::HeaderPropertyVariant;
  using HeaderPropertyVariant::operator=;
  const HeaderPropertyVariant& variant() const noexcept { return *this; }
  friend bool operator==(const HeaderProperty& a, const HeaderProperty& b);
};

struct Property {
  std::string key;
  HeaderProperty value;
  friend bool operator==(const Property&, const Property&) = default;
};

inline HeaderProperty::HeaderProperty() : HeaderPropertyVariant(prop::Bool{}) {}
inline bool operator==(const HeaderProperty& a, const HeaderProperty& b) { return a.variant() == b.variant(); }

// The first property with the key, or null.
const HeaderProperty* find_property(const PropertyList& list, std::string_view key) noexcept;

// Typed reads of the first property with the key; nullopt when missing or of another variant.
std::optional<std::int32_t> property_int(const PropertyList& list, std::string_view key) noexcept;
std::optional<float> property_float(const PropertyList& list, std::string_view key) noexcept;
std::optional<std::uint64_t> property_qword(const PropertyList& list, std::string_view key) noexcept;
std::optional<bool> property_bool(const PropertyList& list, std::string_view key) noexcept;
// Str or Name.
std::optional<std::string_view> property_text(const PropertyList& list, std::string_view key) noexcept;
const std::vector<PropertyList>* property_array(const PropertyList& list, std::string_view key) noexcept;

// True when the list's first "OnlineID" is a QWord equal to the id.
bool header_online_id_matches(std::uint64_t id, const PropertyList& list) noexcept;

}  // namespace trovine
