#pragma once
// Classes in homology over Z_2 as sparse vectors (sorted generator indices), and Gaussian
// elimination over them: a class is kept when it is independent of those kept before.

#include <cstddef>
#include <cstdint>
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
  int rank() const { return kept; }

  // Whether v is independent of the classes kept; if so it is kept.
  bool add(classvector v) {
    reduce(v);
    if (v.empty()) return false;
    const auto lead = static_cast<std::size_t>(v.back());
    if (lead >= rows.size()) rows.resize(lead + 1);
    rows[lead] = std::move(v);
    ++kept;
    return true;
  }

  // Whether a kept class has the greatest generator j. The kept classes have distinct greatest
  // generators, so with the unit classes of the generators that are no such lead they form a
  // basis: those unit classes complete the kept ones.
  bool haslead(int j) const {
    return j >= 0 && static_cast<std::size_t>(j) < rows.size() &&
           !rows[static_cast<std::size_t>(j)].empty();
  }

 private:
  // Eliminates the leading (greatest) generator of v while a kept row has the same lead; every
  // step lowers v's lead, so the loop ends.
  void reduce(classvector& v) {
    while (!v.empty()) {
      const auto lead = static_cast<std::size_t>(v.back());
      if (lead >= rows.size() || rows[lead].empty()) return;
      const classvector& r = rows[lead];
      addclasses(v.data(), v.data() + v.size(), r.data(), r.data() + r.size(), sum);
      v.swap(sum);
    }
  }

  // By their greatest generator, empty where no kept class leads: the leads are generator
  // indices, so an index is cheaper than a hashed lookup at every step of the elimination.
  std::vector<classvector> rows;
  int kept = 0;
  classvector sum;  // scratch of `reduce`, kept for its capacity
};

}  // namespace quarn::homology
