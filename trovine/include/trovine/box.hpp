#pragma once
// Box<T>: an owning pointer with value semantics (deep copy, deep compare).
// Large, rare payloads live behind one so the values that hold them stay small.
// A default-constructed Box is empty; only optional payloads use that state.

#include <memory>
#include <utility>

namespace trovine {

template <class T>
class Box {
 public:
  Box() = default;
  Box(T value) : ptr_(std::make_unique<T>(std::move(value))) {}
  Box(const Box& other) : ptr_(other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr) {}
  Box(Box&&) noexcept = default;
  // A box that holds a value takes the other's by assignment, keeping its
  // storage (and that of the value's own texts and lists).
  Box& operator=(const Box& other) {
    if (this == &other) return *this;
    if (ptr_ && other.ptr_) {
      *ptr_ = *other.ptr_;
    } else {
      ptr_ = other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr;
    }
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;

  bool has_value() const noexcept { return ptr_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  T& operator*() { return *ptr_; }
  const T& operator*() const { return *ptr_; }
  T* operator->() { return ptr_.get(); }
  const T* operator->() const { return ptr_.get(); }
  T* get() { return ptr_.get(); }
  const T* get() const { return ptr_.get(); }

  friend bool operator==(const Box& a, const Box& b) {
    if (!a.ptr_ || !b.ptr_) return !a.ptr_ && !b.ptr_;
    return *a.ptr_ == *b.ptr_;
  }

 private:
  std::unique_ptr<T> ptr_;
};

}  // namespace trovine
