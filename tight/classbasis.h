#pragma once
// Classes in homology over Z_2 as sparse vectors (sorted generator indices), and Gaussian
// elimination over them: a class is kept when it is independent of those kept before.

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quarn::homology {

using classvector = std::vector<int>;  // the generators of a class, increasing

// a + b over Z_2, both increasing.
inline classvector addclasses(const classvector& a, const classvector& b) {
  classvector sum;
  sum.reserve(a.size() + b.size());
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i] < b[j])) {
      sum.push_back(a[i++]);
    } else if (i == a.size() || b[j] < a[i]) {
      sum.push_back(b[j++]);
    } else {
      ++i;
      ++j;
    }
  }
  return sum;
}

class classbasis {
 public:
  // The number of independent classes kept.
  int rank() const { return static_cast<int>(rows.size()); }

  // Whether v is independent of the classes kept; if so it is kept.
  bool add(classvector v) {
    reduce(v);
    if (v.empty()) return false;
    const int lead = v.front();
    rows.emplace(lead, std::move(v));
    return true;
  }

  // Whether v is independent of the classes kept, without keeping it.
  bool independent(classvector v) const {
    reduce(v);
    return !v.empty();
  }

 private:
  // Eliminates the leading generator of v while a kept row starts with it. The rows keep their
  // lead as the least element, so every step raises v's lead and the loop ends.
  void reduce(classvector& v) const {
    while (!v.empty()) {
      const auto row = rows.find(v.front());
      if (row == rows.end()) return;
      v = addclasses(v, row->second);
    }
  }

  std::unordered_map<int, classvector> rows;  // by their least generator
};

}  // namespace quarn::homology
