#include "containers/hashset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "capture.h"

namespace quarn::homology {
namespace {

struct key {
  int v = 0;
  bool operator==(const key& o) const { return v == o.v; }
};
int hashvalue(const key& k) { return k.v; }
int hashstep(const key& k) { return static_cast<int>(static_cast<unsigned>(k.v) * 2654435761u); }

// Every key collides with every other: the probe sequence alone must find them.
struct clash {
  int v = 0;
  bool operator==(const clash& o) const { return v == o.v; }
};
int hashvalue(const clash&) { return -7; }
int hashstep(const clash&) { return 12345; }

using testing::thrown;

template <class T>
std::vector<int> contents(const hashset<T>& s) {
  std::vector<int> out;
  for (int i = 0; i < s.size(); ++i) out.push_back(s.element(i).v);
  return out;
}

TEST(Hashset, NewSetIsEmpty) {
  for (int initial : {-3, 0, 1, 1000}) {
    hashset<key> s(initial);
    EXPECT_EQ(s.size(), 0);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.find(key{1}), -1);
    EXPECT_EQ(thrown([&] { (void)s.element(0); }), "Trying to get an element out of range.");
    EXPECT_EQ(thrown([&] { (void)s.element(-1); }), "Trying to get an element out of range.");
  }
}

TEST(Hashset, HashingSwitchesOnAtThirtyWith227Slots) {
  hashset<key> s(1);
  for (int i = 0; i < 29; ++i) EXPECT_EQ(s.insert(key{i * 10}), i);
  EXPECT_FALSE(s.hashed());
  EXPECT_EQ(s.insert(key{290}), 29);
  EXPECT_TRUE(s.hashed());
  EXPECT_EQ(s.slotcount(), 227);
  EXPECT_EQ(s.tombstonecount(), 0);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(s.find(key{i * 10}), i);
  EXPECT_EQ(s.find(key{5}), -1);
}

TEST(Hashset, InsertingAPresentElementReturnsItsNumber) {
  for (int n : {5, 40}) {  // hashing off, hashing on
    hashset<key> s;
    for (int i = 0; i < n; ++i) s.insert(key{i});
    EXPECT_EQ(s.insert(key{3}), 3);
    EXPECT_EQ(s.size(), n);
    EXPECT_TRUE(s.contains(key{3}));
  }
}

TEST(Hashset, RemovalGivesTheLastElementTheFreedNumber) {
  for (int n : {10, 40}) {
    hashset<key> s;
    for (int i = 0; i < n; ++i) s.insert(key{i});
    EXPECT_EQ(s.erasenumber(3), 0);
    EXPECT_EQ(s.find(key{n - 1}), 3);
    EXPECT_EQ(s.find(key{3}), -1);
    EXPECT_EQ(s.erase(key{n - 2}), 0);  // the last element: no other number changes
    std::vector<int> expected;
    for (int i = 0; i < n - 2; ++i) expected.push_back(i == 3 ? n - 1 : i);
    EXPECT_EQ(contents(s), expected);
  }
}

TEST(Hashset, FailedRemovalsChangeNothing) {
  hashset<key> s;
  for (int i = 0; i < 3; ++i) s.insert(key{i});
  EXPECT_EQ(s.erasenumber(3), -1);
  EXPECT_EQ(s.erasenumber(-1), -1);
  EXPECT_EQ(s.erase(key{9}), -1);
  EXPECT_EQ(contents(s), (std::vector<int>{0, 1, 2}));
}

TEST(Hashset, HashingSwitchesOffAtFourteenAndOnAgainAtThirty) {
  hashset<key> s;
  for (int i = 0; i < 30; ++i) s.insert(key{i});
  while (s.size() > 15) s.erase(key{s.element(s.size() - 1).v});
  EXPECT_TRUE(s.hashed());
  s.erase(key{0});  // 14 left; the last element (14) takes number 0
  EXPECT_FALSE(s.hashed());
  EXPECT_EQ(s.find(key{14}), 0);
  EXPECT_EQ(s.insert(key{14}), 0);  // linear search still finds it
  for (int i = 100; s.size() < 29; ++i) s.insert(key{i});
  EXPECT_FALSE(s.hashed());
  s.insert(key{1000});
  EXPECT_TRUE(s.hashed());
  EXPECT_EQ(s.slotcount(), 227);
  for (int i = 0; i < s.size(); ++i) EXPECT_EQ(s.find(s.element(i)), i);
}

// All `clash` elements share one probe sequence, so a removed mark lies on the way of every later
// search: an insert, and a toggle that appends, must take the mark, not the empty slot after
// the last element. `tombstones` counts the marks made, so only the table shows the reuse.
TEST(Hashset, AppendsReuseTheFirstRemovedMark) {
  hashset<clash> s;
  for (int i = 0; i < 40; ++i) s.insert(clash{i});
  ASSERT_TRUE(s.hashed());
  EXPECT_EQ(s.removedmarkcount(), 0);
  EXPECT_EQ(s.erase(clash{5}), 0);
  EXPECT_EQ(s.erase(clash{20}), 0);
  EXPECT_EQ(s.removedmarkcount(), 2);
  EXPECT_EQ(s.tombstonecount(), 2);
  EXPECT_EQ(s.insert(clash{100}), 38);
  EXPECT_EQ(s.removedmarkcount(), 1);
  s.toggle(clash{101});
  EXPECT_EQ(s.removedmarkcount(), 0);
  EXPECT_EQ(s.tombstonecount(), 2);  // reusing a mark leaves the count of marks made unchanged
  s.insert(clash{102});              // no mark left: the empty slot after the last element
  EXPECT_EQ(s.removedmarkcount(), 0);
  for (int i = 0; i < s.size(); ++i) EXPECT_EQ(s.find(s.element(i)), i);
  EXPECT_EQ(s.find(clash{5}), -1);
}

TEST(Hashset, RemovedMarksAreReusedAndClearedByARebuild) {
  hashset<key> s;
  for (int i = 0; i < 100; ++i) s.insert(key{i});
  int slots = s.slotcount();
  EXPECT_EQ(s.erase(key{7}), 0);
  EXPECT_EQ(s.tombstonecount(), 1);
  bool rebuilt = false;
  for (int round = 0; round < 2000; ++round) {
    int before = s.tombstonecount();
    s.erase(s.element(round % s.size()));
    s.insert(key{1000 + round});
    if (s.tombstonecount() < before) rebuilt = true;
    EXPECT_LE(s.tombstonecount(), s.size() + 20);
    ASSERT_EQ(s.size(), 99);
  }
  EXPECT_TRUE(rebuilt);
  EXPECT_GT(s.slotcount(), slots);  // rebuilt for about 100 elements: 3 x 98 + 137 or more
  EXPECT_GE(s.slotcount(), 3 * 98 + 137);
  for (int i = 0; i < s.size(); ++i) EXPECT_EQ(s.find(s.element(i)), i);
}

// A plain model of the numbering rule: append on insert, the last element fills the hole; a
// toggle is an insert or an erase.
template <class T>
void differential(unsigned seed, int range) {
  std::mt19937 random(seed);
  hashset<T> s(seed % 3);
  std::vector<int> model;
  for (int step = 0; step < 20000; ++step) {
    int v = static_cast<int>(random() % range) - range / 2;
    auto at = std::find(model.begin(), model.end(), v);
    if (random() % 3 == 0) {  // toggle: erase if present, else insert
      if (at == model.end()) {
        model.push_back(v);
      } else {
        *at = model.back();
        model.pop_back();
      }
      s.toggle(T{v});
    } else if (random() % 2) {
      int expected = static_cast<int>(at - model.begin());
      if (at == model.end()) model.push_back(v);
      ASSERT_EQ(s.insert(T{v}), expected);
    } else if (at == model.end()) {
      ASSERT_EQ(s.erase(T{v}), -1);
    } else {
      int n = static_cast<int>(at - model.begin());
      *at = model.back();
      model.pop_back();
      ASSERT_EQ(random() % 2 ? s.erase(T{v}) : s.erasenumber(n), 0);
    }
    ASSERT_EQ(s.size(), static_cast<int>(model.size()));
  }
  EXPECT_EQ(contents(s), model);
  for (int i = 0; i < s.size(); ++i) EXPECT_EQ(s.find(s.element(i)), i);
}

TEST(Hashset, AgreesWithAModelOfTheNumberingRule) {
  differential<key>(1, 60);     // hovers around the hashing switch
  differential<key>(2, 400);    // mostly hashed, many rebuilds
  differential<clash>(3, 100);  // every element collides
}

TEST(Hashset, CopiesAreExactAndSwapExchanges) {
  hashset<key> a;
  for (int i = 0; i < 50; ++i) a.insert(key{i});
  a.erase(key{10});
  hashset<key> b(a);
  EXPECT_EQ(contents(b), contents(a));
  EXPECT_EQ(b.find(key{49}), 10);
  b.insert(key{77});
  EXPECT_FALSE(a.contains(key{77}));
  hashset<key> c;
  c.insert(key{5});
  c = a;
  EXPECT_EQ(contents(c), contents(a));
  c.swap(b);
  EXPECT_TRUE(c.contains(key{77}));
  EXPECT_FALSE(b.contains(key{77}));
  EXPECT_EQ(b.size(), 49);
}

// Elements appended without a search are found after `reindex`, keep their numbers, and are not
// appended again; a set handed over by `moveitems` is empty and usable.
TEST(Hashset, AppendedWithoutSearchAreFoundAfterReindex) {
  hashset<clash> s(4);
  for (int i = 0; i < 40; ++i) s.appenddistinct(clash{i});
  EXPECT_FALSE(s.hashed());
  EXPECT_EQ(s.find(clash{39}), 39);  // linear until the table is made
  s.reindex();
  EXPECT_TRUE(s.hashed());
  for (int i = 0; i < 40; ++i) EXPECT_EQ(s.find(clash{i}), i);
  EXPECT_EQ(s.insert(clash{7}), 7);
  EXPECT_EQ(s.insert(clash{40}), 40);
  EXPECT_EQ(s.size(), 41);
  multitable<clash> to;
  s.moveitems(to);
  EXPECT_EQ(s.size(), 0);
  EXPECT_EQ(s.find(clash{7}), -1);
  EXPECT_EQ(to[40].v, 40);
  EXPECT_EQ(s.insert(clash{3}), 0);
}

}  // namespace
}  // namespace quarn::homology
