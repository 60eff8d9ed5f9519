#pragma once
// The value of one attribute update as a frame keeps it. A decoded stream is
// mostly floats, bytes, ints and actor links, with rigid bodies the one large
// frequent kind; an AttributeValue is as large as its largest alternative, so
// held inline it made every update the size of a rigid body. A CompactAttribute
// holds the small plain alternatives (8 bytes at most, nothing to destroy) in
// the record itself and any other out of line as a bare alternative (a rigid
// body takes its own 64 bytes, not a variant's): in the frame arena for the
// values the frame decoder makes, on the heap for every other one. A frame's
// update record is then 24 bytes, plus the boxed value for the rare kinds and
// the rigid bodies.
//
// Reading: index() as the variant's, get_if<T>() as std::get_if on it,
// visit(f) as std::visit, attribute_as<T>() looking through boxes as for an
// AttributeValue, and value() or assign_to() for an owning AttributeValue.
// A copy, and a move of a value placed in an arena, is a value of its own on
// the heap: a record taken out of its list never refers to the arena.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <variant>

#include "trovine/attribute_value.hpp"

namespace trovine {

namespace detail {
template <class T>
inline constexpr bool kInlineAttributeType =
    std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T> && sizeof(T) <= 8 && alignof(T) <= 4;

template <std::size_t... I>
constexpr std::array<bool, sizeof...(I)> inline_alternatives(std::index_sequence<I...>) {
  return {kInlineAttributeType<std::variant_alternative_t<I, AttributeVariant>>...};
}
template <std::size_t... I>
constexpr std::array<bool, sizeof...(I)> trivially_destructible_alternatives(std::index_sequence<I...>) {
  return {std::is_trivially_destructible_v<std::variant_alternative_t<I, AttributeVariant>>...};
}
inline constexpr auto kInlineAttribute = inline_alternatives(std::make_index_sequence<kAttributeVariantCount>{});
inline constexpr auto kTriviallyDestructibleAttribute =
    trivially_destructible_alternatives(std::make_index_sequence<kAttributeVariantCount>{});

// The index of T among the variant's alternatives (each appears once).
template <class T, std::size_t... I>
constexpr std::size_t alternative_index(std::index_sequence<I...>) {
  constexpr bool same[] = {std::is_same_v<T, std::variant_alternative_t<I, AttributeVariant>>...};
  for (std::size_t i = 0; i < sizeof...(I); ++i) {
    if (same[i]) return i;
  }
  return sizeof...(I);
}
template <class T>
inline constexpr std::size_t kAlternativeIndex =
    alternative_index<T>(std::make_index_sequence<kAttributeVariantCount>{});
template <class T>
concept AttributeAlternative = kAlternativeIndex<T> < kAttributeVariantCount;
}  // namespace detail

class CompactAttribute {
 public:
  CompactAttribute() noexcept : CompactAttribute(attr::Boolean{}) {}

  template <class T>
    requires detail::AttributeAlternative<std::remove_cvref_t<T>>
  CompactAttribute(T&& value) {  // NOLINT: converts like the variant does
    using V = std::remove_cvref_t<T>;
    constexpr std::size_t I = detail::kAlternativeIndex<V>;
    index_ = static_cast<std::uint8_t>(I);
    if constexpr (detail::kInlineAttribute[I]) {
      ::new (static_cast<void*>(bytes_)) V(value);
    } else {
      set_box(new V(std::forward<T>(value)), Place::Heap);
    }
  }
  CompactAttribute(const AttributeValue& value);  // NOLINT: a value converts as its alternative does
  CompactAttribute(AttributeValue&& value);       // NOLINT

  CompactAttribute(const CompactAttribute& other);
  // Not noexcept: a value placed in an arena moves by copying to the heap.
  CompactAttribute(CompactAttribute&& other);
  CompactAttribute& operator=(const CompactAttribute& other);
  CompactAttribute& operator=(CompactAttribute&& other);
  ~CompactAttribute() {
    if (place_ != Place::Inline) release();
  }

  // A value the caller has built in memory of an arena that outlives this
  // record (the frame decoder's): destroyed with the record, freed with the
  // arena. Only for an alternative that is not held inline.
  template <detail::AttributeAlternative T>
  static CompactAttribute placed_in_arena(T* value) noexcept {
    static_assert(!detail::kInlineAttribute[detail::kAlternativeIndex<T>], "held inline");
    return CompactAttribute(detail::kAlternativeIndex<T>, value, Place::Arena);
  }

  std::size_t index() const noexcept { return index_; }
  // Whether the value lives out of line.
  bool boxed() const noexcept { return place_ != Place::Inline; }

  template <class T>
  const T* get_if() const noexcept {
    constexpr std::size_t I = detail::kAlternativeIndex<T>;
    static_assert(I < kAttributeVariantCount, "not an attribute alternative");
    if (index_ != I) return nullptr;
    if constexpr (detail::kInlineAttribute[I]) {
      return inline_value<T>();
    } else {
      return static_cast<const T*>(box());
    }
  }

  // Calls f with the value's alternative, as std::visit does.
  template <class F>
  decltype(auto) visit(F&& f) const {
    using R = decltype(std::forward<F>(f)(std::declval<const std::variant_alternative_t<0, AttributeVariant>&>()));
    return visit_as<R>(std::forward<F>(f), std::make_index_sequence<kAttributeVariantCount>{});
  }

  // An owning copy; assign_to assigns in place as AttributeValue's assignment
  // does (a text keeps its capacity, a boxed record its box).
  AttributeValue value() const;
  void assign_to(AttributeValue& out) const;

  friend bool operator==(const CompactAttribute& a, const CompactAttribute& b);
  friend bool operator==(const CompactAttribute& a, const AttributeValue& b);

 private:
  enum class Place : std::uint8_t { Inline, Heap, Arena };

  CompactAttribute(std::size_t index, void* box, Place place) noexcept : index_(static_cast<std::uint8_t>(index)) {
    set_box(box, place);
  }

  template <class T>
  const T* inline_value() const noexcept {
    return std::launder(reinterpret_cast<const T*>(bytes_));
  }
  void* box() const noexcept {
    void* p;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  void set_box(void* p, Place place) noexcept {
    std::memcpy(bytes_, &p, sizeof p);
    place_ = place;
  }
  void release() noexcept;
  void copy_from(const CompactAttribute& other);

  template <class R, class F, std::size_t... I>
  R visit_as(F&& f, std::index_sequence<I...>) const {
    using Call = R (*)(F&&, const CompactAttribute&);
    static constexpr Call kCalls[] = {&call_as<I, R, F>...};
    return kCalls[index_](std::forward<F>(f), *this);
  }
  template <std::size_t I, class R, class F>
  static R call_as(F&& f, const CompactAttribute& a) {
    return std::forward<F>(f)(*a.template get_if<std::variant_alternative_t<I, AttributeVariant>>());
  }

  std::uint8_t index_ = 0;
  Place place_ = Place::Inline;
  // The inline value, or the box's address (4-aligned, so read by copying).
  alignas(4) unsigned char bytes_[8] = {};
};

static_assert(sizeof(CompactAttribute) == 12, "a record stays 24 bytes with its three ids");

template <class T>
const T* attribute_as(const CompactAttribute& value) noexcept {
  if constexpr (detail::variant_holds_type<Box<T>, AttributeVariant>::value) {
    if (auto* boxed = value.get_if<Box<T>>()) return boxed->get();
  }
  if constexpr (detail::variant_holds_type<T, AttributeVariant>::value) {
    return value.get_if<T>();
  }
  return nullptr;
}

inline const char* attribute_variant_name(const CompactAttribute& value) noexcept {
  return attribute_variant_name(value.index());
}

}  // namespace trovine
