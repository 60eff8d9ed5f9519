#pragma once
// A time-ordered list of samples that new samples join at the back and old
// ones leave from the front. The front is left by a start index, and the
// storage is compacted once the samples left behind are many, so that a
// frame moves no samples and a steady list allocates nothing.

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace lumen_tally::calculators_detail {

template <class T>
class SampleQueue {
 public:
  using const_iterator = typename std::vector<T>::const_iterator;

  std::span<const T> samples() const noexcept { return std::span<const T>(samples_).subspan(first_); }
  std::size_t size() const noexcept { return samples_.size() - first_; }
  bool empty() const noexcept { return size() == 0; }
  const T& operator[](std::size_t i) const noexcept { return samples_[first_ + i]; }
  const T& front() const noexcept { return samples_[first_]; }
  const T& back() const noexcept { return samples_.back(); }
  const_iterator begin() const noexcept { return samples_.begin() + static_cast<std::ptrdiff_t>(first_); }
  const_iterator end() const noexcept { return samples_.end(); }

  void push_back(const T& sample) { samples_.push_back(sample); }
  // Appends the sample made of these members. Braced, as the samples are
  // aggregates, which not every compiler builds from parentheses yet.
  template <class... Members>
  void emplace_back(Members&&... members) {
    samples_.push_back(T{std::forward<Members>(members)...});
  }
  // Drops the n oldest samples (n at most size()).
  void drop_front(std::size_t n) {
    first_ += n;
    if (first_ >= kCompactAt && 2 * first_ >= samples_.size()) {
      samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(first_));
      first_ = 0;
    }
  }
  void pop_front() { drop_front(1); }
  // Empties the list, keeping the storage.
  void clear() noexcept {
    samples_.clear();
    first_ = 0;
  }

  friend bool operator==(const SampleQueue& a, const SampleQueue& b) {
    const std::span<const T> x = a.samples();
    const std::span<const T> y = b.samples();
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin());
  }

 private:
  static constexpr std::size_t kCompactAt = 64;
  std::vector<T> samples_;
  std::size_t first_ = 0;
};

}  // namespace lumen_tally::calculators_detail
