#pragma once

// Internal to src/merging: the stable time order of a list of optional times.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "model/time_value.h"

namespace km::merging_detail {

// The permutation that sorts items 0..n-1 stably by time_of(i) (untimed first, then ascending
// time): element j of the result is the index of the item that belongs at position j. Sorting
// small keys with the index as the last tie-break is stable without moving the items themselves.
template <typename TimeOf>
std::vector<std::size_t> stable_time_order(std::size_t n, TimeOf time_of) {
  struct Key {
    bool timed;
    TimeValue time;
    std::size_t index;
  };
  std::vector<Key> keys;
  keys.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::optional<TimeValue>& t = time_of(i);
    keys.push_back(Key{t.has_value(), t.value_or(TimeValue{}), i});
  }
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.timed != b.timed) return !a.timed;
    if (a.timed && a.time != b.time) return a.time < b.time;
    return a.index < b.index;
  });
  std::vector<std::size_t> order;
  order.reserve(n);
  for (const Key& key : keys) order.push_back(key.index);
  return order;
}

}  // namespace km::merging_detail
