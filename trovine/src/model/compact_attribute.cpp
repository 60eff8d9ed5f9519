#include "trovine/compact_attribute.hpp"

namespace trovine {

namespace {

template <std::size_t I>
void put_alternative(AttributeValue& out, const std::variant_alternative_t<I, AttributeVariant>& v) {
  if (out.index() == I) {
    std::get<I>(out.variant()) = v;
  } else {
    out.variant().template emplace<I>(v);
  }
}

}  // namespace

CompactAttribute::CompactAttribute(const AttributeValue& value) : index_(static_cast<std::uint8_t>(value.index())) {
  std::visit([this](const auto& v) { *this = CompactAttribute(v); }, value.variant());
}

CompactAttribute::CompactAttribute(AttributeValue&& value) : index_(static_cast<std::uint8_t>(value.index())) {
  if (detail::kInlineAttribute[index_]) {
    std::visit([this](const auto& v) { *this = CompactAttribute(v); }, value.variant());
  } else {
    set_box(new AttributeValue(std::move(value)), Place::Heap);
  }
}

CompactAttribute::CompactAttribute(const CompactAttribute& other) { copy_from(other); }

CompactAttribute::CompactAttribute(CompactAttribute&& other) {
  if (other.place_ == Place::Heap) {
    index_ = other.index_;
    set_box(other.box(), Place::Heap);
    other.place_ = Place::Inline;
    other.index_ = 0;
    ::new (static_cast<void*>(other.bytes_)) attr::Boolean{};
  } else {
    copy_from(other);
  }
}

CompactAttribute& CompactAttribute::operator=(const CompactAttribute& other) {
  if (this != &other) {
    CompactAttribute copy(other);
    *this = std::move(copy);
  }
  return *this;
}

CompactAttribute& CompactAttribute::operator=(CompactAttribute&& other) {
  if (this == &other) return *this;
  if (other.place_ == Place::Arena) {
    CompactAttribute copy(other);
    return *this = std::move(copy);
  }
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

void CompactAttribute::copy_from(const CompactAttribute& other) {
  index_ = other.index_;
  if (other.place_ == Place::Inline) {
    place_ = Place::Inline;
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  } else {
    set_box(new AttributeValue(*other.box()), Place::Heap);
  }
}

void CompactAttribute::release() noexcept {
  AttributeValue* p = box();
  if (place_ == Place::Heap) {
    delete p;
  } else if (!detail::kTriviallyDestructibleAttribute[index_]) {
    p->~AttributeValue();  // the arena frees the memory
  }
  place_ = Place::Inline;
}

AttributeValue CompactAttribute::value() const {
  if (place_ != Place::Inline) return *box();
  return visit([](const auto& v) { return AttributeValue(v); });
}

void CompactAttribute::assign_to(AttributeValue& out) const {
  if (place_ != Place::Inline) {
    out = *box();
    return;
  }
  visit([&](const auto& v) { put_alternative<detail::kAlternativeIndex<std::decay_t<decltype(v)>>>(out, v); });
}

bool operator==(const CompactAttribute& a, const CompactAttribute& b) {
  if (a.index() != b.index()) return false;
  return a.visit([&](const auto& x) { return x == *b.get_if<std::decay_t<decltype(x)>>(); });
}

bool operator==(const CompactAttribute& a, const AttributeValue& b) {
  if (a.index() != b.index()) return false;
  return a.visit([&](const auto& x) { return x == *std::get_if<std::decay_t<decltype(x)>>(&b.variant()); });
}

}  // namespace trovine
