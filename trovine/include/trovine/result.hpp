#pragma once
// A small expected-style result: a value or an error, never both.

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace trovine {

template <class E>
class Unexpected {
 public:
  explicit Unexpected(E error) : error_(std::move(error)) {}
  E& error() & { return error_; }
  const E& error() const& { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  E error_;
};

template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
  return Unexpected<std::decay_t<E>>(std::forward<E>(error));
}

template <class T, class E>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  Result(const T& value) : storage_(std::in_place_index<0>, value) {}
  Result(T&& value) : storage_(std::in_place_index<0>, std::move(value)) {}
  template <class G>
  Result(const Unexpected<G>& e) : storage_(std::in_place_index<1>, e.error()) {}
  template <class G>
  Result(Unexpected<G>&& e) : storage_(std::in_place_index<1>, std::move(e).error()) {}

  bool has_value() const noexcept { return storage_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  T& value() & { assert(has_value()); return *std::get_if<0>(&storage_); }
  const T& value() const& { assert(has_value()); return *std::get_if<0>(&storage_); }
  T&& value() && { assert(has_value()); return std::move(*std::get_if<0>(&storage_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & { assert(!has_value()); return *std::get_if<1>(&storage_); }
  const E& error() const& { assert(!has_value()); return *std::get_if<1>(&storage_); }
  E&& error() && { assert(!has_value()); return std::move(*std::get_if<1>(&storage_)); }

 private:
  std::variant<T, E> storage_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  // A success holds no error at all: most results are successes, and a
  // success is made and dropped without touching an error's members. The
  // constructor is the class's own so that `return {}` only marks the error
  // absent: a defaulted one would have the whole error's storage zeroed first.
  Result() noexcept {}
  template <class G>
  Result(const Unexpected<G>& e) : error_(std::in_place, e.error()) {}
  template <class G>
  Result(Unexpected<G>&& e) : error_(std::in_place, std::move(e).error()) {}

  bool has_value() const noexcept { return !error_.has_value(); }
  explicit operator bool() const noexcept { return has_value(); }
  void value() const { assert(has_value()); }

  E& error() & { assert(!has_value()); return *error_; }
  const E& error() const& { assert(!has_value()); return *error_; }
  E&& error() && { assert(!has_value()); return std::move(*error_); }

 private:
  std::optional<E> error_;
};

}  // namespace trovine
