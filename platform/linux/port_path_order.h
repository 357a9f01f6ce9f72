// SPDX-License-Identifier: LGPL-2.1-or-later
// The order of the Linux backends' device lists: by USB port path ("1-1", "1-2", "1-10", "1-2.3"),
// numbers compared as numbers, so that the k-th card is the same card in every list.
#pragma once

#include <cstddef>
#include <string_view>

namespace torvel::linux_backend {

// True when port path `a` sorts before `b`: runs of digits compare by value, other characters by
// code. An empty path (the port could not be read) sorts after every other.
inline bool PortPathLess(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return !a.empty() && b.empty();
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      std::size_t iEnd = i, jEnd = j;
      while (iEnd < a.size() && a[iEnd] == '0') ++iEnd;  // leading zeros do not count
      while (jEnd < b.size() && b[jEnd] == '0') ++jEnd;
      std::size_t iStart = iEnd, jStart = jEnd;
      while (iEnd < a.size() && isDigit(a[iEnd])) ++iEnd;
      while (jEnd < b.size() && isDigit(b[jEnd])) ++jEnd;
      std::string_view x = a.substr(iStart, iEnd - iStart), y = b.substr(jStart, jEnd - jStart);
      if (x.size() != y.size()) return x.size() < y.size();
      if (x != y) return x < y;
      i = iEnd;
      j = jEnd;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  return a.size() - i < b.size() - j;
}

}  // namespace torvel::linux_backend
