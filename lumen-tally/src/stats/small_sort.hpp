#pragma once
// A stable insertion sort for the short lists of the analysis (label sets,
// a frame's touches or open spans): the order std::stable_sort gives, without
// the buffer std::stable_sort allocates on every call.

#include <iterator>
#include <utility>

namespace lumen_tally {

template <class It, class Less>
void stable_insertion_sort(It first, It last, Less less) {
  if (first == last) return;
  for (It i = std::next(first); i != last; ++i) {
    if (!less(*i, *std::prev(i))) continue;
    auto moving = std::move(*i);
    It j = i;
    do {
      *j = std::move(*std::prev(j));
      --j;
    } while (j != first && less(moving, *std::prev(j)));
    *j = std::move(moving);
  }
}

}  // namespace lumen_tally
