#pragma once
// A chain c_1 g(n_1) + ... + c_k g(n_k) of numbered generators with nonzero coefficients of the
// current ring (algebra/modint.h): the row and column type of the sparse matrices. The numbers are
// kept strictly increasing in one array and the coefficients in a parallel one, both of exactly
// the chain's length, so a term costs 6 bytes and an empty chain owns nothing. Every change of
// length reallocates both arrays; lookups are linear scans. Copying is deep; moving ("taking
// over") hands the arrays to the target and leaves the source empty and usable.
//
// A sparse matrix that builds its lines in bulk lets them view arrays of its own (see `view`)
// instead of allocating two arrays a line, the coefficients of many lines in one array. Such a
// line is freed with the matrix and never written through: its first change gives it arrays of
// its own, as any other chain has.
//
// A "table" given to `findpivot` is the transposed view of the matrix this chain belongs to: an
// array of chains indexed by generator number (the row chains, for a column). `addterms` lets a
// caller that makes many operations rewrite each chain of that view once, with all the entries
// they change in it, rather than once per entry (a row of 20000 entries would be copied for each).

#include <memory>
#include <new>

#include "algebra/modint.h"

namespace quarn::homology {

class sparsematrix;

class chain {
 public:
  // An empty chain.
  chain() noexcept = default;

  // A deep copy with arrays of exactly the same length.
  chain(const chain& other) { copyfrom(other); }

  // The n terms (terms[i], coefs[i]) at once, where adding them one by one would reallocate n
  // times; the numbers must increase strictly and the coefficients be nonzero.
  chain(const int* terms, const modint* coefs, int n) { copyfrom(terms, coefs, n); }

  // Takes over the other chain's arrays; the other becomes empty.
  chain(chain&& other) noexcept
      : length(other.length),
        viewed(other.viewed),
        numbers(other.numbers),
        coefficients(other.coefficients) {
    other.length = 0;
    other.viewed = false;
    other.numbers = nullptr;
    other.coefficients = nullptr;
  }

  // A deep copy; this chain is unchanged if the allocation fails.
  chain& operator=(const chain& other) {
    if (this != &other) {
      chain fresh(other);
      *this = std::move(fresh);
    }
    return *this;
  }

  // Frees this chain's arrays and takes over the other's; the other becomes empty.
  chain& operator=(chain&& other) noexcept {
    if (this != &other) {
      release();
      length = other.length;
      viewed = other.viewed;
      numbers = other.numbers;
      coefficients = other.coefficients;
      other.length = 0;
      other.viewed = false;
      other.numbers = nullptr;
      other.coefficients = nullptr;
    }
    return *this;
  }

  ~chain() { release(); }

  // The number of terms.
  int size() const { return length; }
  bool empty() const { return length == 0; }

  // Generator number of the term at position i; i must be in 0 .. size()-1, or it throws.
  int num(int i) const {
    if (i < 0 || i >= length) throw "Wrong number requested from a chain.";
    return numbers[i];
  }

  // Coefficient of the term at position i; i must be in 0 .. size()-1, or it throws.
  modint coef(int i) const {
    if (i < 0 || i >= length) throw "Wrong coefficient requested from a chain.";
    return coefficients[i];
  }

  // Position of generator n, or -1. Linear scan, stopping at the first larger number.
  int findnumber(int n) const {
    for (int i = 0; i < length && numbers[i] <= n; ++i)
      if (numbers[i] == n) return i;
    return -1;
  }

  // Adds c g(n); a term whose coefficient becomes 0 is deleted. Linear, plus one reallocation
  // when the length changes.
  void add(int n, modint c) {
    if (c.value() == 0) return;
    int i = 0;
    while (i < length && numbers[i] < n) ++i;
    if (i == length || numbers[i] != n) {
      insertat(i, n, c);
      return;
    }
    modint s = coefficients[i] + c;
    if (s.value() == 0) {
      removeat(i);
      return;
    }
    if (viewed) *this = chain(*this);  // the viewed arrays are shared
    coefficients[i] = s;
  }

  // Deletes the term of g(n), if any. Linear.
  void remove(int n) {
    int i = 0;
    while (i < length && numbers[i] < n) ++i;
    if (i < length && numbers[i] == n) removeat(i);
  }

  // Inserts the term (n, c) at position i in 0 .. size(); the caller keeps the numbers increasing
  // and c nonzero. A position outside that range throws rather than writing out of bounds.
  void insertat(int i, int n, modint c) {
    if (i < 0 || i > length) throw "Wrong position for inserting into a chain.";
    if (length == 2147483647) throw "Cannot add an element to a chain.";
    int* newnumbers = new (std::nothrow) int[length + 1];
    modint* newcoefficients = new (std::nothrow) modint[length + 1];
    if (!newnumbers || !newcoefficients) {
      delete[] newnumbers;
      delete[] newcoefficients;
      throw "Cannot add an element to a chain.";
    }
    for (int j = 0; j < i; ++j) {
      newnumbers[j] = numbers[j];
      newcoefficients[j] = coefficients[j];
    }
    newnumbers[i] = n;
    newcoefficients[i] = c;
    for (int j = i; j < length; ++j) {
      newnumbers[j + 1] = numbers[j];
      newcoefficients[j + 1] = coefficients[j];
    }
    const int newlength = length + 1;
    release();
    numbers = newnumbers;
    coefficients = newcoefficients;
    length = newlength;
  }

  // Deletes the term at position i in 0 .. size()-1; an empty chain stays as it is. A position
  // outside that range in a nonempty chain throws rather than reading out of bounds.
  void removeat(int i) {
    if (length == 0) return;
    if (i < 0 || i >= length) throw "Wrong position for removing from a chain.";
    if (length == 1) {
      release();
      return;
    }
    int* newnumbers = new (std::nothrow) int[length - 1];
    modint* newcoefficients = new (std::nothrow) modint[length - 1];
    if (!newnumbers || !newcoefficients) {
      delete[] newnumbers;
      delete[] newcoefficients;
      throw "Cannot remove a pair from a chain.";
    }
    for (int j = 0, k = 0; j < length; ++j) {
      if (j == i) continue;
      newnumbers[k] = numbers[j];
      newcoefficients[k] = coefficients[j];
      ++k;
    }
    const int newlength = length - 1;
    release();
    numbers = newnumbers;
    coefficients = newcoefficients;
    length = newlength;
  }

  // this += e * other by one merge, at most two allocations.
  void addmultiple(const chain& other, modint e) {
    if (e.value() == 0 || other.length == 0) return;
    addterms(other.numbers, other.coefficients, e, other.length);
  }

  // this += e * (values[0] g(terms[0]) + ... + values[n-1] g(terms[n-1])) by one merge, as `add`
  // would term by term; the numbers must increase strictly. Terms whose product is 0 are skipped.
  void addterms(const int* terms, const modint* values, modint e, int n) {
    if (e.value() == 0 || n <= 0) return;
    if (static_cast<long long>(length) + n > 2147483647LL) throw "Not enough memory to add chains.";
    const int total = length + n;
    std::unique_ptr<int[]> sumnumbers(new (std::nothrow) int[total]);
    std::unique_ptr<modint[]> sumcoefficients(new (std::nothrow) modint[total]);
    if (!sumnumbers || !sumcoefficients) throw "Not enough memory to add chains.";

    int i = 0, j = 0, k = 0;
    while (i < length || j < n) {
      if (i == length || (j < n && terms[j] < numbers[i])) {
        const modint t = e * values[j];
        if (t.value() != 0) {
          sumnumbers[k] = terms[j];
          sumcoefficients[k++] = t;
        }
        ++j;
      } else if (j == n || numbers[i] < terms[j]) {
        sumnumbers[k] = numbers[i];
        sumcoefficients[k++] = coefficients[i++];
      } else {
        const modint s = coefficients[i] + e * values[j];
        if (s.value() != 0) {
          sumnumbers[k] = numbers[i];
          sumcoefficients[k++] = s;
        }
        ++i;
        ++j;
      }
    }
    takesum(sumnumbers, sumcoefficients, k, total);
  }

  // Position of the best pivot: smallest `delta`, then (with a table) the shortest chain
  // table[generator], then the lowest position; -1 for an empty chain. Without a table the first
  // unit is taken at once. Chains of at most one term never consult the table. Linear.
  int findpivot(const chain* table = nullptr) const {
    if (length <= 1) return length - 1;
    int best = 0;
    int bestdelta = delta(coefficients[0]);
    if (!table) {
      for (int i = 0; i < length; ++i) {
        const int d = delta(coefficients[i]);
        if (d == 1) return i;
        if (d < bestdelta) {
          best = i;
          bestdelta = d;
        }
      }
      return best;
    }
    int bestlength = table[numbers[0]].size();
    for (int i = 1; i < length; ++i) {
      const int d = delta(coefficients[i]);
      if (d < bestdelta) {
        best = i;
        bestdelta = d;
        bestlength = table[numbers[i]].size();
      } else if (d == bestdelta && table[numbers[i]].size() < bestlength) {
        best = i;
        bestlength = table[numbers[i]].size();
      }
    }
    return best;
  }

 private:
  // A matrix that builds its lines in bulk has them view its arrays (see `view`).
  friend class sparsematrix;

  // Gives this empty chain arrays for n terms, uninitialised, which the caller must fill (numbers
  // increasing strictly, coefficients nonzero) before any other use; n = 0 allocates nothing.
  void allocate(int n) {
    if (n <= 0) return;
    numbers = new (std::nothrow) int[n];
    coefficients = new (std::nothrow) modint[n];
    if (!numbers || !coefficients) {
      release();
      throw "Not enough memory to create a chain copy.";
    }
    length = n;
  }

  // Makes this empty chain the n terms at terms[0 ..) and coefs[0 ..), arrays that stay the
  // owner's (a matrix's), are not written through this chain and must outlive it; n = 0 views
  // nothing.
  void view(int* terms, modint* coefs, int n) noexcept {
    if (n <= 0) return;
    numbers = terms;
    coefficients = coefs;
    length = n;
    viewed = true;
  }

  // Makes the first k of the `total` merged terms this chain's terms.
  void takesum(std::unique_ptr<int[]>& sumnumbers, std::unique_ptr<modint[]>& sumcoefficients,
               int k, int total) {
    if (length > 0 && length == k && k < total && !viewed) {  // same length: reuse the arrays
      for (int x = 0; x < k; ++x) {
        numbers[x] = sumnumbers[x];
        coefficients[x] = sumcoefficients[x];
      }
      return;
    }
    if (k == 0) {
      release();
      return;
    }
    if (k == total) {
      release();
      numbers = sumnumbers.release();
      coefficients = sumcoefficients.release();
      length = k;
      return;
    }
    // Allocated before the old arrays go, so a failure leaves this chain as it was.
    int* newnumbers = new (std::nothrow) int[k];
    modint* newcoefficients = new (std::nothrow) modint[k];
    if (!newnumbers || !newcoefficients) {
      delete[] newnumbers;
      delete[] newcoefficients;
      throw "Cannot shorten a sum of chains.";
    }
    for (int x = 0; x < k; ++x) {
      newnumbers[x] = sumnumbers[x];
      newcoefficients[x] = sumcoefficients[x];
    }
    release();
    numbers = newnumbers;
    coefficients = newcoefficients;
    length = k;
  }

  void copyfrom(const chain& other) { copyfrom(other.numbers, other.coefficients, other.length); }
  void copyfrom(const int* terms, const modint* coefs, int n) {
    if (n <= 0) return;
    allocate(n);
    for (int i = 0; i < n; ++i) {
      numbers[i] = terms[i];
      coefficients[i] = coefs[i];
    }
  }

  void release() noexcept {
    if (!viewed) {
      delete[] numbers;
      delete[] coefficients;
    }
    numbers = nullptr;
    coefficients = nullptr;
    length = 0;
    viewed = false;
  }

  int length = 0;
  bool viewed = false;  // the arrays are a matrix's shared ones, not this chain's
  int* numbers = nullptr;
  modint* coefficients = nullptr;
};

}  // namespace quarn::homology
