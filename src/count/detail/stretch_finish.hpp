#pragma once
// Finishing an order that a sort by leading bits left: each stretch of
// items that share those bits put in order by insertion, or sorted whole
// where insertion would cost more than linear time.

#include <cstddef>

namespace zufra::detail {

// Orders items 0 .. n - 1, which are in order by their stretch (the
// leading bits of their keys), in full. An item in order after the one
// before costs one comparison; an item out of order lies in the same
// stretch (the items of earlier stretches all go before it) and moves back
// by insertion, which never crosses into an earlier stretch. An item that
// would move back more than `inserted` places instead has its whole stretch
// sorted by `items.sort_stretch(begin, end)`, once, so no stretch costs more
// than linear time plus its sort.
//
// `items` gives: out_of_order(i) (item i goes before item i - 1);
// hold(i), a copy of item i; goes_before(held, j); move_up(j) (item j becomes
// item j - 1); put(j, held); in_stretch(k, held) (item k shares held's
// stretch); and sort_stretch(begin, end).
template <std::size_t inserted, class Items>
[[gnu::always_inline]] inline void finish_stretches_by_insertion(std::size_t n, Items& items) {
  for (std::size_t i = 1; i < n; ++i) {
    if (!items.out_of_order(i)) continue;
    const auto held = items.hold(i);
    std::size_t j = i;
    for (; j > 0 && i - j < inserted && items.goes_before(held, j - 1); --j) items.move_up(j);
    items.put(j, held);
    if (i - j < inserted || j == 0 || !items.goes_before(held, j - 1)) continue;
    std::size_t begin = j;
    while (begin > 0 && items.in_stretch(begin - 1, held)) --begin;
    std::size_t end = i + 1;
    while (end < n && items.in_stretch(end, held)) ++end;
    items.sort_stretch(begin, end);
    i = end - 1;
  }
}

}  // namespace zufra::detail
