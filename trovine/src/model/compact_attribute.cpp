/*
 * Copies, moves, destroys and compares attribute values kept either in a small inline buffer or in
 * a box on the heap or in an arena. The variant index picks the box's entry in kBoxOps, and the
 * place says who frees its memory. Heap boxes change owner on a move, while arena boxes are cloned
 * to the heap, so a value moved elsewhere does not depend on the arena.
 */
#include "trovine/compact_attribute.hpp"

namespace trovine {

namespace {

template <std::size_t I>
using Alternative = std::variant_alternative_t<I, AttributeVariant>;

// What a boxed value of each alternative needs done, by variant index.
struct BoxOps {
  void* (*copy)(const void*);
  void (*destroy)(void*) noexcept;  // in place, for the arena's boxes
  void (*destroy_and_free)(void*) noexcept;
};

// The lambdas cast an untyped pointer back to alternative I, so a box may only be used with the
// entry of the index it was made under.
template <std::size_t I>
constexpr BoxOps box_ops() {
  using T = Alternative<I>;
  return {[](const void* p) -> void* { return new T(*static_cast<const T*>(p)); },
          [](void* p) noexcept { static_cast<T*>(p)->~T(); },
          [](void* p) noexcept { delete static_cast<T*>(p); }};
}

template <std::size_t... I>
constexpr std::array<BoxOps, sizeof...(I)> all_box_ops(std::index_sequence<I...>) {
  return {box_ops<I>()...};
}

constexpr auto kBoxOps = all_box_ops(std::make_index_sequence<kAttributeVariantCount>{});

template <std::size_t I>
void put_alternative(AttributeValue& out, const Alternative<I>& v) {
  // Assigning to the alternative already held lets it reuse its storage, such as a string's
  // capacity; emplace would destroy it first.
  if (out.index() == I) {
    std::get<I>(out.variant()) = v;
  } else {
    out.variant().template emplace<I>(v);
  }
}

}  // namespace

CompactAttribute::CompactAttribute(const AttributeValue& value) {
  std::visit([this](const auto& v) { *this = CompactAttribute(v); }, value.variant());
}

CompactAttribute::CompactAttribute(AttributeValue&& value) {
  std::visit([this](auto& v) { *this = CompactAttribute(std::move(v)); }, value.variant());
}

CompactAttribute::CompactAttribute(const CompactAttribute& other) { copy_from(other); }

CompactAttribute::CompactAttribute(CompactAttribute&& other) {
  if (other.place_ != Place::Heap) {
    copy_from(other);
    return;
  }
  index_ = other.index_;
  set_box(other.box(), Place::Heap);
  // The source falls back to an inline Boolean, so that the box now has a single owner and is not
  // freed twice.
  other.place_ = Place::Inline;
  other.index_ = 0;
  ::new (static_cast<void*>(other.bytes_)) attr::Boolean{};
}

CompactAttribute& CompactAttribute::operator=(const CompactAttribute& other) {
  if (this != &other) {
    // The copy is made first: if it throws, this value is unchanged.
    CompactAttribute copy(other);
    *this = std::move(copy);
  }
  return *this;
}

CompactAttribute& CompactAttribute::operator=(CompactAttribute&& other) {
  if (this == &other) return *this;
  // The clone lands on the heap, so the nested call takes the path below and goes no deeper.
  if (other.place_ == Place::Arena) {
    CompactAttribute copy(other);
    return *this = std::move(copy);
  }
  // Must come before index_ and place_ change, since release reads both to find the right
  // destructor.
  if (place_ != Place::Inline) release();
  index_ = other.index_;
  place_ = other.place_;
  std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  if (other.place_ == Place::Heap) {
    other.place_ = Place::Inline;
    other.index_ = 0;
    ::new (static_cast<void*>(other.bytes_)) attr::Boolean{};
  }
  return *this;
}

// Overwrites without releasing, so this object must not own a box yet.
void CompactAttribute::copy_from(const CompactAttribute& other) {
  index_ = other.index_;
  if (other.place_ == Place::Inline) {
    place_ = Place::Inline;
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  } else {
    set_box(kBoxOps[index_].copy(other.box()), Place::Heap);
  }
}

// For boxed values only. It leaves index_ and bytes_ stale, and the caller must fill them in next.
void CompactAttribute::release() noexcept {
  if (place_ == Place::Heap) {
    kBoxOps[index_].destroy_and_free(box());
  } else if (!detail::kTriviallyDestructibleAttribute[index_]) {
    kBoxOps[index_].destroy(box());  // the arena frees the memory
  }
  place_ = Place::Inline;
}

AttributeValue CompactAttribute::value() const {
  return visit([](const auto& v) {
    return AttributeValue(std::in_place_index<detail::kAlternativeIndex<std::decay_t<decltype(v)>>>, v);
  });
}

void CompactAttribute::assign_to(AttributeValue& out) const {
  visit([&](const auto& v) { put_alternative<detail::kAlternativeIndex<std::decay_t<decltype(v)>>>(out, v); });
}

bool operator==(const CompactAttribute& a, const CompactAttribute& b) {
  if (a.index() != b.index()) return false;
  // The equal indexes checked above guarantee that get_if finds the same alternative and is not
  // null.
  return a.visit([&](const auto& x) { return x == *b.get_if<std::decay_t<decltype(x)>>(); });
}

bool operator==(const CompactAttribute& a, const AttributeValue& b) {
  if (a.index() != b.index()) return false;
  return a.visit([&](const auto& x) { return x == *std::get_if<std::decay_t<decltype(x)>>(&b.variant()); });
}

}  // namespace trovine
