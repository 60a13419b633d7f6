#pragma once
// Classes in homology over Z_2 as sparse vectors (sorted generator indices), and Gaussian
// elimination over them: a class is kept when it is independent of those kept before.

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quarn::homology {

using classvector = std::vector<int>;  // the generators of a class, increasing

// out = a + b over Z_2, for the increasing ranges [a, aend) and [b, bend).
inline void addclasses(const int* a, const int* aend, const int* b, const int* bend,
                       classvector& out) {
  out.clear();
  while (a != aend && b != bend) {
    if (*a < *b) {
      out.push_back(*a++);
    } else if (*b < *a) {
      out.push_back(*b++);
    } else {
      ++a;
      ++b;
    }
  }
  out.insert(out.end(), a, aend);
  out.insert(out.end(), b, bend);
}

// a + b over Z_2, both increasing.
inline classvector addclasses(const classvector& a, const classvector& b) {
  classvector sum;
  sum.reserve(a.size() + b.size());
  addclasses(a.data(), a.data() + a.size(), b.data(), b.data() + b.size(), sum);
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
    const int lead = v.back();
    rows.emplace(lead, std::move(v));
    return true;
  }

  // Whether a kept class has the greatest generator j. The kept classes have distinct greatest
  // generators, so with the unit classes of the generators that are no such lead they form a
  // basis: those unit classes complete the kept ones.
  bool haslead(int j) const { return rows.count(j) > 0; }

 private:
  // Eliminates the leading (greatest) generator of v while a kept row has the same lead; every
  // step lowers v's lead, so the loop ends.
  void reduce(classvector& v) {
    while (!v.empty()) {
      const auto row = rows.find(v.back());
      if (row == rows.end()) return;
      const classvector& r = row->second;
      addclasses(v.data(), v.data() + v.size(), r.data(), r.data() + r.size(), sum);
      v.swap(sum);
    }
  }

  std::unordered_map<int, classvector> rows;  // by their greatest generator
  classvector sum;                            // scratch of `reduce`, kept for its capacity
};

}  // namespace quarn::homology
